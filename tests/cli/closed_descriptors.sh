#!/usr/bin/env bash
# closed_descriptors.sh EMULATOR CHECK WINDOW: programs started with standard input, output or
# error closed (`<&-`, `>&-`, `2>&-`) keep those numbers for /dev/null, so nothing of theirs ever
# reaches a peer's socket: the check ends with status 4 and says why where it can, the emulator
# and the window carry on. Every port is the kernel's pick, except inside a network namespace of
# this test's own.
set -uo pipefail
emulator=$1 check=$2 window=$3
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

"$emulator" --listen 127.0.0.1:0 --speed 10 >"$work/emulator.out" 2>"$work/emulator.log" &
pids+=($!)
for _ in $(seq 100); do
    server=$(sed -n 's/^listening on //p' "$work/emulator.out")
    [ -n "$server" ] && break
    sleep 0.1
done
[ -n "$server" ] || { echo "FAIL: no emulator"; exit 1; }

# The check: a report nobody can get is status 4, and the server sees only its frames.
run=("$check" --server "$server" --slot 2 --sync "INT. SEC" --changes 3 --skip 0 --json --quiet)
for closed in '>&-' '2>&-' '<&- >&- 2>&-'; do
    eval '"${run[@]}"' "$closed" >"$work/out" 2>"$work/err"
    status=$?
    # The redirections above are the defaults the closing ones override.
    [ "$status" -eq 4 ] || fail "check $closed: status $status, not 4"
done
"${run[@]}" 2>"$work/err" >&-
grep -q "^ltr11-synch-check: cannot write to standard output: Bad file descriptor$" "$work/err" ||
    fail "check >&-: $(cat "$work/err")"
"${run[@]}" >"$work/out" 2>&-
grep -q '"verdict": "pass"' "$work/out" || fail "check 2>&-: no report on standard output"
grep -q "bad frame" "$work/emulator.log" && fail "the check wrote into its connection: $(grep 'bad frame' "$work/emulator.log")"

# The window, offscreen, with all three closed: it lists the crates and runs on, 0-2 on /dev/null.
LTR_SERVER=$server QT_QPA_PLATFORM=offscreen "$window" <&- >&- 2>&- &
window_pid=$!
pids+=("$window_pid")
sleep 3
if kill -0 "$window_pid" 2>/dev/null; then
    for fd in 0 1 2; do
        target=$(readlink "/proc/$window_pid/fd/$fd")
        [ "$target" = /dev/null ] || fail "the window's descriptor $fd is $target"
    done
else
    fail "the window ended"
fi
kill "$window_pid" 2>/dev/null
grep -q "module list of EMU000001" "$work/emulator.log" || fail "the window did not list the crate"

# The emulator with all three closed prints nothing, so it serves a fixed port in a network
# namespace of its own, where the check measures through it and its 0-2 are /dev/null.
inner='ip link set lo up || exit 77
"$1" --listen 127.0.0.1:40711 --speed 10 <&- >&- 2>&- &
emulator=$!
for _ in $(seq 50); do
    "$2" --server 127.0.0.1:40711 --list --quiet >/dev/null 2>&1 && break
    sleep 0.1
done
"$2" --server 127.0.0.1:40711 --slot 2 --sync "INT. SEC" --changes 3 --skip 0 --json --quiet
status=$?
kill -0 $emulator || status=99
for fd in 0 1 2; do
    target=$(readlink /proc/$emulator/fd/$fd)
    [ "$target" = /dev/null ] || { echo "the emulator'"'"'s descriptor $fd is $target"; status=98; }
done
kill $emulator
exit $status'
if unshare -rn true 2>/dev/null; then
    out=$(unshare -rn bash -c "$inner" inner "$emulator" "$check" 2>&1)
    status=$?
    if [ "$status" -ne 77 ]; then
        [ "$status" -eq 0 ] || fail "a check through the emulator without its streams: status $status: $out"
    else
        echo "no loopback in a private network namespace here: the emulator part is left out"
    fi
else
    echo "no private network namespace here: the emulator part is left out"
fi

[ "$failures" -eq 0 ] && echo "ok: closed standard streams reach no socket"
exit $((failures > 0))
