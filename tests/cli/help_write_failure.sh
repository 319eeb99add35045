#!/usr/bin/env bash
# help_write_failure.sh PROGRAM STATUS: --help and --version written to a full device (/dev/full)
# end with STATUS and say why on standard error, not with 0.
set -uo pipefail
program=$1
expected=$2
name=$(basename "$program")
failures=0
for option in --help --version; do
    err=$("$program" "$option" 2>&1 >/dev/full)
    status=$?
    if [ "$status" -ne "$expected" ] ||
        [[ "$err" != *"$name: cannot write to standard output: No space left on device"* ]]; then
        echo "FAIL: $name $option > /dev/full: status $status (expected $expected), stderr: $err"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "ok: $name --help and --version to a full device end with $expected"
exit $((failures > 0))
