# Sourced by the tests: start_emulator SCENARIO [OPTION...] starts the installed crate-emulator on
# a free loopback port and sets $server to its address; it is stopped when the test exits.
set -eu
work=${AUTOPKGTEST_TMP:-$(mktemp -d)}
emulator=
stop_emulator() {
    if [ -n "$emulator" ]; then
        kill "$emulator" 2>/dev/null || true
        wait "$emulator" 2>/dev/null || true
    fi
}
trap stop_emulator EXIT
start_emulator() {
    crate-emulator --scenario "$1" --listen 127.0.0.1:0 --quiet "${@:2}" \
        >"$work/emulator.out" 2>"$work/emulator.err" &
    emulator=$!
    for _ in $(seq 1 100); do
        server=$(sed -n 's/^listening on //p' "$work/emulator.out")
        [ -n "$server" ] && return 0
        kill -0 "$emulator" 2>/dev/null || break
        sleep 0.1
    done
    echo "the installed crate-emulator did not start: $(cat "$work/emulator.err")" >&2
    exit 1
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
