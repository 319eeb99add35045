#!/usr/bin/env bash
# The Windows check, under Wine, measures the Linux emulator: the steady scenario gives 3125 words
# between every two second marks, and the check's document reaches the Linux side without a CR.
# Usage: interop_windows_check.sh WINE64 CHECK_EXE NATIVE_EMULATOR SCENARIO
set -euo pipefail

wine64=$1
check=$2
emulator=$3
scenario=$4
[ -x "$emulator" ] || { echo "no native emulator at $emulator (make windows builds it first)" >&2; exit 1; }

work=$(mktemp -d)
"$emulator" --scenario "$scenario" --listen 127.0.0.1:0 --speed 10 --quiet >"$work/emulator.out" &
emulator_pid=$!
trap 'kill "$emulator_pid" 2>/dev/null || true; wait "$emulator_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do
    grep -q "^listening on " "$work/emulator.out" && break
    sleep 0.1
done
server=$(sed -n 's/^listening on //p' "$work/emulator.out")
[ -n "$server" ] || { echo "the native emulator did not start" >&2; exit 1; }

"$wine64" "$check" --server "$server" --crate STEADY01 --sync "SEC. UP" --changes 4 --skip 2 \
    --duration 60s --expect 3125 --json --quiet >"$work/check.json"
if grep -q $'\r' "$work/check.json"; then
    echo "the Windows check's output holds CR line ends" >&2
    exit 1
fi
python3 - "$work/check.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["verdict"] == "pass", doc
assert doc["min"] == 3125 and doc["max"] == 3125 and doc["counted"] == 4, doc
print("the Windows check measured the Linux emulator: MIN = MAX = 3125")
PY
