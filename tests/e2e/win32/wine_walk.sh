#!/usr/bin/env bash
# The Windows window under Wine, inside an X server of its own (xvfb-run), measuring the Linux
# emulator as an operator would: driven from outside with xdotool (real X input, which Wine turns
# into Win32 input), read through window-probe (the texts of Win32 controls are out of an X
# client's reach), pictured with import. Crate EMU000001 and slot 2 chosen, SEC. UP, START, eight
# seconds, then DATA/SYNCH, MIN and MAX must show 3125; STOP brings back the idle state, RESET
# afterwards changes nothing and opens no box, and Alt+F4 closes the window with status 0.
# The window finds the emulator only through LTR_SERVER, so the run also proves the client
# library reads it on Windows.
# The window shows the program's icon (PROGRAM_ICO, the .ico linked into it) in its title bar.
# Usage: wine_walk.sh WINE64 WINDOW_EXE PROBE_EXE NATIVE_EMULATOR SCREENSHOT.png PROGRAM_ICO
set -euo pipefail

wine64=$1
window_exe=$2
probe_exe=$3
emulator=$4
shot=$5
program_ico=$6
title="LTR11 and 021 synch test....."

[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (run inside xvfb-run)" >&2; exit 1; }
[ -x "$emulator" ] || { echo "FAIL: no native emulator at $emulator (make build)" >&2; exit 1; }

# A Wine prefix of this test's own: one started for the console tests without a display would
# give this run's programs a desktop that cannot show windows.
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
emulator_pid=""
window_pid=""
cleanup() {
    [ -z "$window_pid" ] || kill "$window_pid" 2>/dev/null || true
    [ -z "$emulator_pid" ] || kill -INT "$emulator_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    wineserver --kill 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -n "$window_pid" ] && [ -f "$work/window.err" ]; then
        echo "--- the window's standard error:" >&2
        tail -n 20 "$work/window.err" >&2
    fi
    exit 1
}

"$wine64" wineboot --init >"$work/wineboot.log" 2>&1
wineserver --wait
# As in the build's own prefix (Makefile): Wine's own MS Sans Serif, the forms' font.
sh "$(dirname "$0")/../../../scripts/wine-own-fonts"
wineserver --persistent
"$wine64" wineboot >>"$work/wineboot.log" 2>&1

"$emulator" --listen 127.0.0.1:0 --quiet >"$work/emulator.out" 2>"$work/emulator.err" &
emulator_pid=$!
for _ in $(seq 1 100); do
    grep -q "^listening on " "$work/emulator.out" 2>/dev/null && break
    sleep 0.1
done
ready=$(head -n 1 "$work/emulator.out")
case "$ready" in
"listening on "*) server=${ready#listening on } ;;
*) fail "the emulator did not start: $ready $(cat "$work/emulator.err")" ;;
esac
echo "emulator: $server"

LTR_SERVER=$server "$wine64" "$window_exe" >"$work/window.out" 2>"$work/window.err" &
window_pid=$!

probe() {
    "$wine64" "$probe_exe" "$@" "$title" 2>>"$work/probe.err" | tr -d '\r'
}
# The probe takes client coordinates of the window: the window definition's.
probe_at() { # COMMAND X Y
    "$wine64" "$probe_exe" "$1" "$title" "$2" "$3" 2>>"$work/probe.err" | tr -d '\r'
}

geometry=""
for _ in $(seq 1 120); do
    geometry=$(probe find || true)
    [ -n "$geometry" ] && break
    kill -0 "$window_pid" 2>/dev/null || fail "the window's program ended before its window showed"
    sleep 0.5
done
[ -n "$geometry" ] || fail "no window titled \"$title\" showed"
read -r origin_x origin_y client_width client_height <<<"$geometry"
echo "window: client area ${client_width}x${client_height} at ${origin_x},${origin_y}"
{ [ "$client_width" = 680 ] && [ "$client_height" = 604 ]; } ||
    fail "the client area is ${client_width}x${client_height}, not the definition's 680x604"
xwindow=$(xdotool search --onlyvisible --name "^${title//./\\.}\$" 2>/dev/null | head -n 1 || true)
[ -n "$xwindow" ] || fail "Wine's X window for \"$title\" is not there"
xdotool windowfocus --sync "$xwindow" 2>/dev/null || xdotool windowfocus "$xwindow"

# The icon the window hands the desktop (title bar, task bar) is the program's own: Wine puts
# the window's icon on its X window as _NET_WM_ICON (ARGB), which must match the .ico's 32-pixel
# image. A window class without the program's icon shows Wine's stock one instead. (Another
# process cannot read a window's class icon under Wine, so the probe cannot.)
icotool --extract --width=32 --output="$work/icon32.png" "$program_ico" ||
    fail "no 32-pixel image in $program_ico"
convert "$work/icon32.png" -depth 8 "rgba:$work/icon32.rgba"
xprop -id "$xwindow" -notype 32c _NET_WM_ICON >"$work/net_wm_icon.txt" ||
    fail "the window's X window has no icon"
python3 - "$work/net_wm_icon.txt" "$work/icon32.rgba" <<'PY' || fail "the window's icon is not the program's"
import sys
values = [int(v) for v in open(sys.argv[1]).read().split("=", 1)[1].replace(",", " ").split()]
rgba = open(sys.argv[2], "rb").read()
images, i = {}, 0
while i + 2 <= len(values):
    w, h = values[i], values[i + 1]
    images[w] = values[i + 2:i + 2 + w * h]
    i += 2 + w * h
assert 32 in images, "no 32-pixel image among %s" % sorted(images)
shown = images[32]
worst = 0
for n, argb in enumerate(shown):
    r, g, b, a = rgba[4 * n:4 * n + 4]
    sa = argb >> 24
    worst = max(worst, abs(sa - a))
    if a >= 128:  # colours of clearly visible pixels; faint ones round differently
        worst = max(worst, abs(((argb >> 16) & 255) - r), abs(((argb >> 8) & 255) - g),
                    abs((argb & 255) - b))
assert worst <= 8, "the shown icon differs from the program's by up to %d per channel" % worst
print("icon: the window shows the program's icon (32 pixels, within %d per channel)" % worst)
PY

# Input goes through the X server's input path (XTEST) to where the pointer or focus is, as a
# person's would; nothing is sent to a window directly.
click() { # X Y in client coordinates
    xdotool mousemove --sync $((origin_x + $1)) $((origin_y + $2)) click 1
    sleep 0.4
}
# A list's entry chosen as with the mouse: its drop button near the field's right end, then the
# first entry of the list that opens below the field (the crate and the slot looked for are the
# first the emulator offers).
choose_first() { # DROP_X FIELD_Y FIELD_BOTTOM
    click "$1" "$2"
    sleep 0.4
    click $(($1 - 40)) $(($3 + 8))
    sleep 0.6
}
expect_text() { # X Y EXPECTED NAME
    local got
    got=$(probe_at text "$1" "$2") || fail "$4: the probe could not read it"
    [ "$got" = "$3" ] || fail "$4 shows \"$got\", not \"$3\""
    echo "$4: $got"
}
expect_usable() { # X Y 0|1 NAME
    local got
    got=$(probe_at usable "$1" "$2") || fail "$4: the probe could not find it"
    [ "$got" = "$3" ] || fail "$4: usable is $got, not $3"
}
# Points inside the controls, from the window definition: Panel1 at 0,0, RadioGroup1 at 0,57,
# GroupBox2 at 0,121 holding GroupBox1 (2,81) and GroupBox4 (2,154).
crate_list=(180 26)   # ComboBox1 at 128,16, 145 wide, 21 high
crate_drop=(265 26 37)
slot_list=(440 26)    # ComboBox2 at 392,16
slot_drop=(529 26 37)
sec_up=(318 94)       # the caption of RadioGroup1's fourth entry
start=(127 238)       # Button2 at 88,24 in GroupBox1
stop=(255 238)        # Button3 at 216,24 in GroupBox1
channel1=(102 309)    # Edit1 at 40,24 in GroupBox4
sec_mark=(606 333)    # Edit34 at 544,48
data_synch=(606 381)  # Edit35 at 544,96, under DATA/SYNCH
minimum=(606 405)     # Edit37 at 544,120, beside MIN
maximum=(606 429)     # Edit36 at 544,144, beside MAX
reset=(606 455)       # Button4 at 544,168

# The search at start found the emulator's crates through LTR_SERVER.
choose_first "${crate_drop[@]}"
expect_text "${crate_list[@]}" EMU000001 "the crate list"
choose_first "${slot_drop[@]}"
expect_text "${slot_list[@]}" 2 "the slot list"
click "${sec_up[@]}"
click "${start[@]}"
expect_usable "${start[@]}" 0 "START during the run"
expect_usable "${stop[@]}" 1 "STOP during the run"
expect_usable "${crate_list[@]}" 0 "the crate list during the run"

# The first five changes of the marks are not counted; after eight seconds MIN and MAX show.
sleep 8
for _ in $(seq 1 40); do
    [ -n "$(probe_at text "${maximum[@]}")" ] && break
    sleep 0.5
done
import -window "$xwindow" "$shot" || fail "no screenshot of the window"
echo "screenshot: $shot"
channel=$(probe_at text "${channel1[@]}")
[[ "$channel" =~ ^-?[0-9]+[.,][0-9]{6}$ ]] || fail "CH1 shows \"$channel\", no sample value"
echo "CH1: $channel"
expect_text "${data_synch[@]}" 3125 "DATA/SYNCH"
expect_text "${minimum[@]}" 3125 "MIN"
expect_text "${maximum[@]}" 3125 "MAX"

click "${stop[@]}"
expect_usable "${start[@]}" 1 "START after STOP"
expect_usable "${stop[@]}" 0 "STOP after STOP"
expect_usable "${crate_list[@]}" 1 "the crate list after STOP"
# Nothing arrives any more: the second mark stays as it was.
sec_before=$(probe_at text "${sec_mark[@]}")
sleep 1.5
expect_text "${sec_mark[@]}" "$sec_before" "SEC after STOP"

click "${reset[@]}"
expect_text "${minimum[@]}" 3125 "MIN after RESET"
expect_text "${maximum[@]}" 3125 "MAX after RESET"
others=$(probe others)
[ -z "$others" ] || fail "another window opened: $others"
kill -0 "$window_pid" 2>/dev/null || fail "the window's program ended"

# Alt+F4, as an operator closes the window: the program ends by itself, with status 0.
xdotool windowfocus "$xwindow" 2>/dev/null || true
xdotool key alt+F4
for _ in $(seq 1 100); do
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$window_pid" 2>/dev/null && fail "Alt+F4 did not close the window"
status=0
wait "$window_pid" || status=$?
window_pid=""
[ "$status" -eq 0 ] || fail "the window's program ended with status $status"
echo "walk under Wine: EMU000001 slot 2, SEC. UP: DATA/SYNCH = MIN = MAX = 3125; STOP, RESET, closed"
