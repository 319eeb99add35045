#!/bin/sh
# Runs a program that shows windows on an X screen made for it alone: an Xvfb of the given size on
# a free display (the server picks it and reports it through -displayfd), kept from resetting
# when a client leaves, whose root window carries the work area a desktop's bars would leave
# (_NET_WORKAREA, which Qt and Wine both read); the work area is also given to the program as
# SYNCTEST_WORK_AREA. With --wine, the program runs under Wine in the prefix named, made on first
# use, whose server and desktop process start on this display and end with the run.
#   on_screen.sh WIDTHxHEIGHT LEFT,TOP,WIDTH,HEIGHT [--wine WINE64 PREFIX] PROGRAM [ARGS...]
set -eu
size=$1
work=$2
shift 2
wine64=""
if [ "${1:-}" = "--wine" ]; then
    wine64=$2
    # From here on every Wine command, the end's too, is this prefix's: never the one the
    # caller's environment names.
    export WINEPREFIX="$3" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    shift 3
fi

fifo_dir=$(mktemp -d)
xvfb=""
cleanup() {
    if [ -n "$wine64" ]; then
        wineserver --kill 2>/dev/null || true
        wineserver --wait 2>/dev/null || true
    fi
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true
    rm -rf "$fifo_dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset -nolisten tcp 3>"$fifo_dir/display" \
    2>/dev/null &
xvfb=$!
i=0
while [ ! -s "$fifo_dir/display" ]; do
    i=$((i + 1))
    if [ "$i" -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "on_screen.sh: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
done
DISPLAY=":$(head -n 1 "$fifo_dir/display")"
export DISPLAY
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$work"
SYNCTEST_WORK_AREA=$work
export SYNCTEST_WORK_AREA

if [ -z "$wine64" ]; then
    "$@"
    exit
fi

if [ ! -d "$WINEPREFIX" ]; then
    env -u DISPLAY "$wine64" wineboot --init >"$WINEPREFIX.log" 2>&1
    wineserver --wait
fi
# One server for the run, so that it does not end between the desktop process and the program;
# the desktop process learns the screen and its work area from this display. A server left over
# from a run that was killed would keep a desktop on a display that is gone.
wineserver --kill 2>/dev/null || true
wineserver --wait 2>/dev/null || true
wineserver --persistent
"$wine64" wineboot >>"$WINEPREFIX.log" 2>&1
"$wine64" "$@"
