#!/usr/bin/env bash
# A provider given as headers plus import libraries, on Windows: the installed layout (staged by
# the installer's target) serves
#   - ltr11-synch-check cross-built with SYNCTEST_CRATE_INTERFACE=external against the installed
#     headers and the MinGW import library, which then measures the Linux emulator under Wine
#     through the installed DLL (MIN = MAX = 3125);
#   - a plain C program linked against the import library made for MSVC's linker (the .lib),
#     which lists that emulator's crates.
# Usage: windows_external.sh SOURCE_DIR STAGE TOOLCHAIN WINE64 NATIVE_EMULATOR
set -euo pipefail

source_dir=$1
stage=$2
toolchain=$3
wine64=$4
emulator=$5
for f in "$stage/include/synctest-crate/ltrapi.h" "$stage/lib/libsynctest-crate.dll.a" \
    "$stage/lib/synctest-crate.lib" "$stage/bin/libsynctest-crate-0.dll"; do
    [ -f "$f" ] || { echo "not staged: $f (build the windows-package target)" >&2; exit 1; }
done
[ -x "$emulator" ] || { echo "no native emulator at $emulator" >&2; exit 1; }

work=$(mktemp -d)
emulator_pid=
cleanup() {
    [ -z "$emulator_pid" ] || kill "$emulator_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake -S "$source_dir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYNCTEST_WERROR=ON -DSYNCTEST_BUILD_TESTS=OFF \
    -DSYNCTEST_CRATE_INTERFACE=external \
    -DSYNCTEST_CRATE_INCLUDE_DIR="$stage/include/synctest-crate" \
    -DSYNCTEST_CRATE_LIBRARIES="$stage/lib/libsynctest-crate.dll.a" >"$work/configure.log" 2>&1 ||
    fail "configuring against the installed library: $(tail -n 20 "$work/configure.log")"
cmake --build "$work/build" -j "$(nproc)" --target ltr11-synch-check >"$work/build.log" 2>&1 ||
    fail "building against the installed library: $(tail -n 30 "$work/build.log")"
x86_64-w64-mingw32-objdump -p "$work/build/bin/ltr11-synch-check.exe" >"$work/imports.txt"
grep -q "DLL Name: libsynctest-crate-0.dll" "$work/imports.txt" ||
    fail "the check does not import the client DLL"

x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Werror -I"$stage/include/synctest-crate" \
    -o "$work/list_crates.exe" "$source_dir/tests/install/consumer/list_crates.c" \
    "$stage/lib/synctest-crate.lib" || fail "a C program does not link against the .lib"

mkdir -p "$work/run"
cp "$work/build/bin/ltr11-synch-check.exe" "$work/list_crates.exe" \
    "$stage/bin/libsynctest-crate-0.dll" "$work/run/"

"$emulator" --scenario "$source_dir/emulator/scenarios/steady.json" --listen 127.0.0.1:0 \
    --speed 10 --quiet >"$work/emulator.out" &
emulator_pid=$!
for _ in $(seq 1 100); do
    grep -q "^listening on " "$work/emulator.out" && break
    sleep 0.1
done
server=$(sed -n 's/^listening on //p' "$work/emulator.out")
[ -n "$server" ] || fail "the native emulator did not start"

LTR_SERVER=$server "$wine64" "$work/run/list_crates.exe" >"$work/crates.txt" 2>&1 ||
    fail "list_crates: $(cat "$work/crates.txt")"
[ "$(tr -d '\r' <"$work/crates.txt")" = "STEADY01" ] || fail "list_crates printed $(cat "$work/crates.txt")"

"$wine64" "$work/run/ltr11-synch-check.exe" --server "$server" --crate STEADY01 --sync "SEC. UP" \
    --changes 3 --skip 2 --duration 60s --expect 3125 --json --quiet >"$work/check.json" ||
    fail "the externally built check: $(cat "$work/check.json")"
python3 - "$work/check.json" <<'PY' || fail "its counts: $(cat "$work/check.json")"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["verdict"] == "pass" and doc["min"] == 3125 and doc["max"] == 3125, doc
PY
echo "built against the installed headers and import libraries: the check measured 3125, the C program listed STEADY01"
