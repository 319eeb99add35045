#!/usr/bin/env bash
# prefix_test.sh BUILD SOURCE CONSUMER BUILD_TYPE CC CXX CFLAGS CXXFLAGS LDFLAGS
# Installs BUILD into a temporary prefix, then uses nothing but that prefix (and, for the window,
# the tool's own sources) to build and run programs against the client library.
set -euo pipefail
build=$1 source=$2 consumer=$3 build_type=${4:-RelWithDebInfo}
cc=$5 cxx=$6 cflags=$7 cxxflags=$8 ldflags=$9

work=$(mktemp -d "${TMPDIR:-/tmp}/synctest-prefix.XXXXXX")
emu_pid=
cleanup() {
    if [ -n "$emu_pid" ]; then
        kill "$emu_pid" 2>/dev/null || true
        wait "$emu_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "prefix test: $*" >&2
    exit 1
}
prefix=$work/prefix

echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log"
    fail "install failed"
}
for f in bin/crate-emulator bin/ltr11-synch-test include/synctest-crate/ltrapi.h \
    include/synctest-crate/ltrclient.h share/crate-emulator/scenarios/default.json; do
    [ -e "$prefix/$f" ] || fail "missing $f after install"
done
libdir=$(dirname "$(find "$prefix" -name 'libsynctest-crate.so.0' | head -n 1)")
[ -n "$libdir" ] || fail "no libsynctest-crate.so.0 installed"

# The emulator from the prefix, on a free port.
"$prefix/bin/crate-emulator" --listen 127.0.0.1:0 --quiet >"$work/emulator.out" 2>"$work/emulator.err" &
emu_pid=$!
address=
for _ in $(seq 1 300); do
    address=$(sed -n 's/^listening on //p' "$work/emulator.out")
    [ -n "$address" ] && break
    kill -0 "$emu_pid" 2>/dev/null || { cat "$work/emulator.err" >&2; fail "emulator did not start"; }
    sleep 0.1
done
[ -n "$address" ] || fail "emulator never said where it listens"
echo "== emulator from the prefix listening on $address"

# A ready scenario named without its folder is found among the installed ones.
"$prefix/bin/crate-emulator" --scenario steady --listen 127.0.0.1:0 --quiet >"$work/steady.out" 2>&1 &
steady_pid=$!
for _ in $(seq 1 100); do
    grep -q "^listening on " "$work/steady.out" && break
    kill -0 "$steady_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "^listening on " "$work/steady.out" || fail "--scenario steady: $(cat "$work/steady.out")"
kill "$steady_pid"
wait "$steady_pid" || true
echo "== the installed emulator found --scenario steady"

expected=$'EMU000001\nEMU000002'
# The consumer's sources are copied out, so no path of the source tree is near the compiler.
cp -r "$consumer" "$work/consumer"

echo "== C program through the CMake package SyncTestCrate"
cmake -S "$work/consumer" -B "$work/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/consumer.log" 2>&1 ||
    { cat "$work/consumer.log"; fail "consumer configure failed"; }
cmake --build "$work/consumer-build" >>"$work/consumer.log" 2>&1 ||
    { cat "$work/consumer.log"; fail "consumer build failed"; }
if grep -q -- "$source" "$work/consumer-build/compile_commands.json"; then
    fail "the consumer's compile line reaches into the source tree"
fi
out=$(LTR_SERVER=$address "$work/consumer-build/list-crates")
[ "$out" = "$expected" ] || fail "list-crates (CMake package) printed '$out'"
echo "$out"

echo "== C program through pkg-config synctest-crate"
pcdir=$libdir/pkgconfig
# shellcheck disable=SC2046
"$cc" $cflags -std=c99 -Wall -Wextra -Werror -o "$work/list-crates-pc" "$work/consumer/list_crates.c" \
    $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs synctest-crate) $ldflags
out=$(LTR_SERVER=$address LD_LIBRARY_PATH=$libdir "$work/list-crates-pc")
[ "$out" = "$expected" ] || fail "list-crates (pkg-config) printed '$out'"
echo "$out"

echo "== the installed example examples/list-crates, from share/doc, through its CMake project"
example=$prefix/share/doc/libsynctest-crate-dev/examples/list-crates
for f in list_crates.c CMakeLists.txt README.md; do
    [ -f "$example/$f" ] || fail "the example's $f is not installed in $example"
done
cp -r "$example" "$work/example"
cmake -S "$work/example" -B "$work/example-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags -Werror" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >"$work/example.log" 2>&1 ||
    { cat "$work/example.log"; fail "example configure failed"; }
cmake --build "$work/example-build" >>"$work/example.log" 2>&1 ||
    { cat "$work/example.log"; fail "example build failed"; }
# The default scenario: an unknown module (4660) in slot 4 is shown by its identifier.
listing=$'EMU000001\n   1  LTR021\n   2  LTR11\n   4  module 0x1234\n   7  LTR11\nEMU000002\n   3  LTR11'
out=$(LTR_SERVER=$address "$work/example-build/list-crates")
[ "$out" = "$listing" ] || fail "the example (CMake) printed '$out'"
echo "$out"

echo "== the example through pkg-config, with the library's folder as its rpath"
# shellcheck disable=SC2046
"$cc" $cflags -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/example-pc" "$work/example/list_crates.c" \
    $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs synctest-crate) -Wl,-rpath,"$libdir" $ldflags
out=$(LTR_SERVER=$address "$work/example-pc")
[ "$out" = "$listing" ] || fail "the example (pkg-config, rpath) printed '$out'"
# As its README says: without the rpath nor LD_LIBRARY_PATH the loader does not find a private
# prefix's library (unless this machine has one installed where it looks).
if ! ldconfig -p 2>/dev/null | grep -q 'libsynctest-crate\.so\.0'; then
    if "$work/list-crates-pc" >"$work/norpath.out" 2>&1; then
        fail "a program linked without rpath found the prefix's library by itself"
    fi
    grep -q "libsynctest-crate.so.0" "$work/norpath.out" ||
        fail "without rpath: $(cat "$work/norpath.out")"
fi
# A port that was free a moment ago, so nothing answers there.
closed=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
LTR_SERVER=127.0.0.1:$closed "$work/example-pc" >"$work/noserver.out" 2>&1 && fail "the example without a server exited 0"
grep -q "^list-crates: cannot reach the crate server" "$work/noserver.out" ||
    fail "the example without a server said: $(cat "$work/noserver.out")"

echo "== the window against the prefix (SYNCTEST_CRATE_INTERFACE=external)"
cmake -S "$source" -B "$work/tool-build" -DSYNCTEST_CRATE_INTERFACE=external \
    -DCMAKE_PREFIX_PATH="$prefix" -DSYNCTEST_BUILD_TESTS=OFF -DSYNCTEST_BUILD_BENCH=OFF \
    -DSYNCTEST_WERROR=ON -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >"$work/tool.log" 2>&1 ||
    { cat "$work/tool.log"; fail "tool configure failed"; }
grep -q "Crate interface: external, from SyncTestCrate" "$work/tool.log" ||
    fail "the tool's build did not take the crate interface from the prefix"
cmake --build "$work/tool-build" --target ltr11-synch-test -j 4 >>"$work/tool.log" 2>&1 ||
    { cat "$work/tool.log"; fail "tool build failed"; }
# Every file of the tool's own code compiles with the prefix's headers and none of the tree's.
python3 - "$work/tool-build/compile_commands.json" "$source" "$prefix" <<'PY'
import json, sys
commands, source, prefix = sys.argv[1], sys.argv[2], sys.argv[3]
seen = 0
for entry in json.load(open(commands)):
    name = entry["file"]
    if not any(f"{source}/{d}/" in name for d in ("app", "ui", "acquisition")):
        continue
    command = entry["command"]
    # The copies built against the in-tree interface serve the in-tree tests, not the tool.
    if "_intree.dir/" in command:
        continue
    for tree in (f"{source}/crate", f"{source}/platform/ltr"):
        if tree in command:
            sys.exit(f"{name} compiles with {tree} on its include path")
    if f"{prefix}/include/synctest-crate" in command:
        seen += 1
    elif name.endswith(("cratestate.cpp", "LTR11RECTHREAD.cpp", "modulereceiver.cpp",
                        "LTR11UNITS_discovery.cpp", "LTR11UNITS_measurement.cpp")):
        sys.exit(f"{name} does not take the prefix's headers")
if seen == 0:
    sys.exit("no file of the tool's own code compiles against the prefix's headers")
print(f"{seen} files of the tool compile against {prefix}/include/synctest-crate, none against the tree's")
PY
tool=$work/tool-build/app/ltr11-synch-test
linked=$(ldd "$tool" | sed -n 's/.*libsynctest-crate.so.0 => \([^ ]*\).*/\1/p')
[ "$linked" = "$libdir/libsynctest-crate.so.0" ] || fail "the window loads '$linked', not the prefix's library"
echo "the window loads $linked"
echo "prefix test: passed"
