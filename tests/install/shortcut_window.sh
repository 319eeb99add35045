#!/usr/bin/env bash
# What the installer's Start-menu shortcut gives a user who follows doc\README.txt: with the
# installed emulator started without options (its default scenario on 127.0.0.1:40711), the
# shortcut opens the installed window, whose search at start finds the emulator's crates there,
# the default server, with no LTR_SERVER set.
# Run by msi_roundtrip.sh on the prefix it installed into (WINEPREFIX), with no Wine server
# running, under `unshare -rn` (`unshare -n` as root): a network namespace of its own, whose
# loopback has the default port free whatever the machine runs; Wine's server, which makes the
# programs' sockets, starts inside it, on an X server of this script's own, and is ended before
# the script returns.
# Usage: shortcut_window.sh WINE64 SHORTCUT.lnk INSTALL_DIR PROBE_EXE
set -euo pipefail
wine64=$1
link=$2
dir=$3
probe_exe=$4
title="LTR11 and 021 synch test....."
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ "${SHORTCUT_WINDOW_DISPLAY:-}" != own ]; then
    ip link set lo up || fail "no loopback in the network namespace (run under unshare -rn)"
    SHORTCUT_WINDOW_DISPLAY=own exec "$here/../../scripts/with-xvfb" bash "$0" "$@"
fi
unset LTR_SERVER LTR_LOG
work=$(mktemp -d)
emulator=""
cleanup() {
    wineserver --kill 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
    [ -z "$emulator" ] || wait "$emulator" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$wine64" "$dir/bin/crate-emulator.exe" >"$work/emulator.out" 2>"$work/emulator.err" &
emulator=$!
for _ in $(seq 1 300); do
    grep -q "^listening on " "$work/emulator.out" 2>/dev/null && break
    kill -0 "$emulator" 2>/dev/null || break
    sleep 0.1
done
ready=$(head -n 1 "$work/emulator.out" | tr -d '\r')
[ "$ready" = "listening on 127.0.0.1:40711" ] ||
    fail "the installed emulator without options: \"$ready\" $(cat "$work/emulator.err")"

# As the desktop starts a Start-menu entry: Wine's own menu entries run `start /unix LINK`, which
# opens the shortcut through the shell (its target, in its working folder).
"$wine64" start /unix "$link" >"$work/start.log" 2>&1 || fail "start $link: $(cat "$work/start.log")"
probe() {
    "$wine64" "$probe_exe" "$@" 2>>"$work/probe.err" | tr -d '\r'
}
shown=""
for _ in $(seq 1 120); do
    shown=$(probe find "$title" || true)
    [ -n "$shown" ] && break
    sleep 0.5
done
[ -n "$shown" ] || fail "the shortcut opened no window titled \"$title\""
# The crate list at 128,16 and the slot list at 392,16, as the window's search at start left them.
crate=$(probe text "$title" 180 26) || fail "the crate list could not be read"
slot=$(probe text "$title" 440 26) || fail "the slot list could not be read"
{ [ "$crate" = EMU000001 ] && [ "$slot" = 2 ]; } ||
    fail "the window opened by the shortcut shows crate \"$crate\", slot \"$slot\", not the default server's EMU000001, slot 2"
echo "shortcut: opens the window, which finds crate $crate, slot $slot on 127.0.0.1:40711"
