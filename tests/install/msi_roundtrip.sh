#!/usr/bin/env bash
# The Windows installer, installed and uninstalled silently in a Wine prefix of this test's own:
# the files land in Program Files\ltr11-synch-test\ with an entry in Add/Remove Programs, bin\ is
# not put on PATH, the installed client DLL serves a program placed beside it, and the uninstall
# leaves no folder and no Uninstall key behind. In between, the installed check and the Linux one
# (the native build's) measure the installed emulator, run on an installed scenario.
# With PROGRAM_ICO (the window's .ico, given when the window is built) the window is installed
# too, with a Start-menu shortcut that starts the installed program and shows that icon, and the
# uninstall takes the shortcut away again.
# With OLDER_MSI (the same files as an installer of a lower version) that one is installed first:
# MSI replaces it, leaving one product in Add/Remove Programs; MSI installed again stays one
# product, and its repair (REINSTALL=ALL) brings back deleted files.
# Usage: msi_roundtrip.sh MSI WINE64 LIBRARY_TEST_EXE [NATIVE_CHECK [PROGRAM_ICO [OLDER_MSI]]]
set -euo pipefail

msi=$1
wine64=$2
library_test=$3
native_check=${4:-}
program_ico=${5:-}
older_msi=${6:-}
[ -f "$msi" ] || { echo "no installer at $msi (build the windows-package target)" >&2; exit 1; }
[ -z "$older_msi" ] || [ -f "$older_msi" ] ||
    { echo "no installer at $older_msi (build the windows-package-older target)" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
unset DISPLAY
cleanup() {
    wineserver --kill 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$wine64" wineboot --init >"$work/wineboot.log" 2>&1
wineserver --wait
wineserver --persistent
# Wine's own services, started here so that they do not hold this script's output open.
"$wine64" wineboot >>"$work/wineboot.log" 2>&1

# The shortcut as the installer holds it: in the Start menu's Programs folder, pointing at the
# installed window, with the program's own icon in the installer's Icon table.
shortcut_name="LTR11 and 021 synch test"
if [ -n "$program_ico" ]; then
    msiinfo export "$msi" Shortcut | tr -d '\r' >"$work/shortcut.txt"
    awk -F'\t' -v name="$shortcut_name" '
        $2 == "ProgramMenuFolder" && ($3 == name || $3 ~ ("\\|" name "$")) &&
        $5 == "[INSTALLDIR]bin\\ltr11-synch-test.exe" && $9 == "ProgramIcon.ico" { found = 1 }
        END { exit found ? 0 : 1 }' "$work/shortcut.txt" ||
        fail "no Start-menu shortcut to bin\\ltr11-synch-test.exe with the program's icon: $(cat "$work/shortcut.txt")"
    msiinfo extract "$msi" Icon.ProgramIcon.ico >"$work/shortcut.ico" ||
        fail "the installer holds no icon ProgramIcon.ico"
    cmp -s "$work/shortcut.ico" "$program_ico" ||
        fail "the shortcut's icon is not the program's ($program_ico)"
    msiinfo export "$msi" Property | tr -d '\r' | grep -q "^ARPPRODUCTICON"$'\t'"ProgramIcon.ico$" ||
        fail "Add/Remove Programs shows no icon for the product"
fi

product_code=$(msiinfo export "$msi" Property | awk '$1 == "ProductCode" { print $2 }' | tr -d '\r')
[ -n "$product_code" ] || fail "the installer has no ProductCode"
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code"
dir="$WINEPREFIX/drive_c/Program Files/ltr11-synch-test"

property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v p="$2" '$1 == p { print $2 }'; }
version=$(property "$msi" ProductVersion)
# The products in Add/Remove Programs named ltr11-synch-test, as "CODE VERSION" lines.
products() {
    "$wine64" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
        tr -d '\r' | awk '/^HKEY/ { key = $0; sub(/.*\\/, "", key) }
            $1 == "DisplayName" && $3 == "ltr11-synch-test" { named[key] = 1 }
            $1 == "DisplayVersion" { shown[key] = $3 }
            END { for (k in named) print k, shown[k] }' | sort
}
msiexec_quiet() { # ACTION MSI LOG
    "$wine64" msiexec "$1" "$(winepath -w "$2" 2>/dev/null)" /qn >"$3" 2>&1
}

# Every program and library has its version in the File table.
msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' -v v="$version.0" '
    NR > 3 && $3 ~ /\.(exe|dll)$/ { n++; if ($5 != v) { print $3 " has version \"" $5 "\""; bad = 1 } }
    END { if (n == 0) { print "no program in the File table"; bad = 1 } exit bad }' >"$work/versions.txt" ||
    fail "the File table: $(cat "$work/versions.txt")"

if [ -n "$older_msi" ]; then
    older_version=$(property "$older_msi" ProductVersion)
    msiexec_quiet /i "$older_msi" "$work/older.log" || fail "installing $older_version failed: $(cat "$work/older.log")"
    [ "$(products | awk '{ print $2 }')" = "$older_version" ] ||
        fail "after installing $older_version, Add/Remove Programs holds: $(products)"
fi
msiexec_quiet /i "$msi" "$work/install.log" || fail "silent install failed: $(cat "$work/install.log")"
[ "$(products)" = "$product_code $version" ] ||
    fail "after installing $version over ${older_version:-nothing}, Add/Remove Programs holds: $(products)"
[ -z "$older_msi" ] || echo "$version replaced $older_version: one product in Add/Remove Programs"

for f in doc/README.txt LICENSE-gcc-runtime.txt LICENSE-mingw-w64.txt LICENSE-asio.txt \
    LICENSE-nlohmann-json.txt LICENSE-CLI11.txt LICENSE-GPL-3.txt \
    bin/libsynctest-crate-0.dll lib/libsynctest-crate.dll.a lib/synctest-crate.lib \
    include/synctest-crate/ltrapi.h include/synctest-crate/ltr11api.h \
    include/synctest-crate/ltr021api.h include/synctest-crate/ltrapidefine.h \
    include/synctest-crate/ltrapitypes.h include/synctest-crate/ltrclient.h \
    lib/cmake/SyncTestCrate/SyncTestCrateConfig.cmake lib/pkgconfig/synctest-crate.pc LICENSE.txt; do
    [ -f "$dir/$f" ] || fail "not installed: $f"
done

# The window and its shortcut: a .lnk in the Start menu's Programs folder whose target is the
# installed program, and whose icon is a copy of the program's, kept by the installer in a file
# of its own. Windows puts a per-machine product's shortcut in every user's Start menu; Wine's
# installer resolves ProgramMenuFolder to the installing user's, so either is taken.
link=""
if [ -n "$program_ico" ]; then
    [ -f "$dir/bin/ltr11-synch-test.exe" ] || fail "not installed: bin/ltr11-synch-test.exe"
    for programs in "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
        "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"/Programs; do
        [ -f "$programs/$shortcut_name.lnk" ] && link="$programs/$shortcut_name.lnk"
    done
    [ -n "$link" ] ||
        fail "no shortcut \"$shortcut_name\" in a Start menu: $(find "$WINEPREFIX/drive_c" -name '*.lnk' | head)"
    python3 - "$link" "$WINEPREFIX/drive_c" "$program_ico" <<'PY' || fail "the shortcut $link"
import os, re, sys
link, drive_c, ico = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(link, "rb").read()
# A shell link: header size 0x4C and the shell link class id.
assert data[:4] == b"\x4c\0\0\0", "not a shell link"
assert data[4:20] == bytes.fromhex("0114020000000000c000000000000046"), "not a shell link"
texts = data.decode("latin-1") + data.decode("utf-16-le", "replace") + data[1:].decode("utf-16-le", "replace")
assert re.search(r"Program Files\\ltr11-synch-test\\bin\\ltr11-synch-test\.exe", texts, re.I), \
    "the target is not the installed program"
found = re.search(r"C:\\[^\0]*?ProgramIcon\.ico", texts, re.I)
assert found, "the shortcut names no icon file"
icon = os.path.join(drive_c, *found.group(0)[3:].split("\\"))
assert os.path.isfile(icon), "the shortcut's icon file is not there: " + icon
assert open(icon, "rb").read() == open(ico, "rb").read(), "the shortcut's icon is not the program's"
print("shortcut:", os.path.basename(link), "->", "bin\\ltr11-synch-test.exe, icon", found.group(0))
PY
fi
"$wine64" reg query "$uninstall_key" >"$work/key.txt" 2>&1 ||
    fail "no Add/Remove Programs entry $uninstall_key"
grep -q "ltr11-synch-test" "$work/key.txt" || fail "the Uninstall entry does not name the product"
"$wine64" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH \
    >"$work/path.txt" 2>&1 || true
if grep -qi "ltr11-synch-test" "$work/path.txt"; then
    fail "bin\\ was put on PATH"
fi

# The installed DLL serves a program that finds it beside itself.
mkdir -p "$work/run"
cp "$library_test" "$work/run/"
cp "$dir/bin/libsynctest-crate-0.dll" "$work/run/"
"$wine64" "$work/run/$(basename "$library_test")" >"$work/run.log" 2>&1 ||
    fail "the installed DLL did not serve its test: $(tail -n 20 "$work/run.log")"

if [ -f "$dir/bin/crate-emulator.exe" ]; then
    for f in default.json steady.json dropping.json; do
        [ -f "$dir/share/scenarios/$f" ] || fail "not installed: share/scenarios/$f"
    done
    if [ -n "$native_check" ] && [ -x "$native_check" ]; then
        # A ready scenario by its bare name: found in the installed share\scenarios.
        "$wine64" "$dir/bin/crate-emulator.exe" --scenario steady --listen 127.0.0.1:0 \
            --quiet >"$work/emulator.out" 2>"$work/emulator.err" &
        emulator=$!
        for _ in $(seq 1 300); do
            grep -q "^listening on " "$work/emulator.out" 2>/dev/null && break
            sleep 0.1
        done
        ready=$(head -n 1 "$work/emulator.out")
        case "$ready" in
        *$'\r'*) fail "the installed emulator's ready line ends in CR" ;;
        "listening on "*) ;;
        *) fail "the installed emulator did not start: $ready $(cat "$work/emulator.err")" ;;
        esac
        server=${ready#listening on }
        # The installed check, and the Linux one, against the installed emulator.
        measure() { # NAME COMMAND...
            local name=$1 status=0
            shift
            "$@" --server "$server" --crate STEADY01 --sync "SEC. UP" --changes 3 --skip 2 \
                --duration 60s --expect 3125 --json --quiet >"$work/$name.json" \
                2>"$work/$name.err" || status=$?
            [ "$status" -eq 0 ] ||
                fail "the $name check against the installed emulator: status $status $(cat "$work/$name.err")"
            python3 - "$work/$name.json" <<'PY' || fail "the $name check's counts: $(cat "$work/$name.json")"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["verdict"] == "pass" and doc["min"] == 3125 and doc["max"] == 3125, doc
PY
            echo "the $name check measured the installed emulator: MIN = MAX = 3125"
        }
        [ -f "$dir/bin/ltr11-synch-check.exe" ] || fail "not installed: bin/ltr11-synch-check.exe"
        measure installed "$wine64" "$dir/bin/ltr11-synch-check.exe"
        measure Linux "$native_check"
        kill -INT "$emulator" 2>/dev/null || true
        wait "$emulator" || true
    fi
fi

for program in crate-emulator ltr11-synch-check; do
    [ -f "$dir/bin/$program.exe" ] || continue
    grep -q "^Usage: $program" "$dir/doc/$program-help.txt" 2>/dev/null ||
        fail "doc/$program-help.txt is not the program's help"
done

# The same installer again is the same product, and repairs what is missing.
msiexec_quiet /i "$msi" "$work/again.log" || fail "installing $version again failed: $(cat "$work/again.log")"
[ "$(products)" = "$product_code $version" ] || fail "installing $version again: Add/Remove Programs holds: $(products)"
rm "$dir/doc/README.txt" "$dir/bin/libsynctest-crate-0.dll"
# The repair as Windows' own maintenance runs it (Wine's msiexec does not take /fa).
"$wine64" msiexec /i "$(winepath -w "$msi" 2>/dev/null)" REINSTALL=ALL REINSTALLMODE=vomus /qn \
    >"$work/repair.log" 2>&1 || fail "the repair failed: $(cat "$work/repair.log")"
[ -f "$dir/doc/README.txt" ] && [ -f "$dir/bin/libsynctest-crate-0.dll" ] ||
    fail "the repair did not bring back doc/README.txt and bin/libsynctest-crate-0.dll"
echo "installed again: still one product; the repair brought back the deleted files"

"$wine64" msiexec /x "$(winepath -w "$msi" 2>/dev/null)" /qn >"$work/uninstall.log" 2>&1 ||
    fail "silent uninstall failed: $(cat "$work/uninstall.log")"
[ ! -e "$dir" ] || fail "left behind: $(find "$dir" | head)"
[ -z "$link" ] || [ ! -e "$link" ] || fail "the uninstall left the shortcut $link"
if "$wine64" reg query "$uninstall_key" >/dev/null 2>&1; then
    fail "the Uninstall key is still there"
fi
if "$wine64" reg query 'HKLM\Software\ltr11-synch-test' >/dev/null 2>&1; then
    fail "the product's own registry key is still there"
fi
echo "installer round trip: installed, served, uninstalled without a trace"
