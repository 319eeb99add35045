#!/usr/bin/env bash
# A real Prometheus scrapes a watch against the emulator, with the shipped rules: after pulses of
# the crate's sync input go missing (the emulator's control port), its query API shows the
# outside-the-band counter risen and the missing-marks alert firing; after an outage of a few
# seconds the module reopens without it.
#   scrape_watch.sh PROMETHEUS CHECK EMULATOR SCENARIO RULES
# Every port is picked by the kernel; every wait has a generous limit and only prevents a hang.
set -euo pipefail
prometheus=$1 check=$2 emulator=$3 scenario=$4 rules=$5
crate=PROM01

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log "$work"/*.out; do
        [ -f "$log" ] && { echo "--- $log" >&2; tail -n 30 "$log" >&2; }
    done
    exit 1
}

# The text after PREFIX on the first line of FILE that has it, within LIMIT seconds.
wait_for_line() {
    local file=$1 prefix=$2 limit=$3 line
    for _ in $(seq $((limit * 10))); do
        line=$(grep -m1 -oE "$prefix[^ ]+" "$file" 2>/dev/null || true)
        if [ -n "$line" ]; then
            echo "${line#"$prefix"}"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

"$emulator" --listen 127.0.0.1:0 --control 127.0.0.1:0 --scenario "$scenario" \
    >"$work/emulator.out" 2>"$work/emulator.log" &
pids+=($!)
server=$(wait_for_line "$work/emulator.out" "listening on " 30) || fail "no emulator"
control=$(wait_for_line "$work/emulator.out" "control on " 30) || fail "no control port"

# 3125 words a second at the default clock, one mark change a second from the sync input.
"$check" --server "$server" --crate "$crate" --slot 2 --sync "SEC. UP" --watch \
    --metrics-listen 127.0.0.1:0 --expect 3125 --tolerance 1 \
    >"$work/watch.out" 2>"$work/watch.log" &
pids+=($!)
metrics=$(wait_for_line "$work/watch.out" "metrics on " 30) || fail "the watch did not listen"

cat >"$work/prometheus.yml" <<CONFIG
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $rules
scrape_configs:
  - job_name: ltr11-synch-check
    static_configs:
      - targets: ['$metrics']
CONFIG
"$prometheus" --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
    --web.listen-address=127.0.0.1:0 >"$work/prometheus.log" 2>&1 &
pids+=($!)
# Its web server logs the address it got: msg="Listening on" address=127.0.0.1:PORT
api=$(wait_for_line "$work/prometheus.log" 'msg="Listening on" address=' 60) ||
    fail "Prometheus did not say where it listens"

# One HTTP GET of the query API; the JSON on standard output.
get() {
    python3 - "$api" "$1" <<'PY'
import sys, urllib.request
with urllib.request.urlopen("http://" + sys.argv[1] + sys.argv[2], timeout=10) as reply:
    sys.stdout.write(reply.read().decode())
PY
}
# The value of an instant query's one sample, empty while it has none.
value_of() {
    get "/api/v1/query?query=$1" | python3 -c '
import json, sys
result = json.load(sys.stdin)["data"]["result"]
print(result[0]["value"][1] if len(result) == 1 else "")'
}
# The state of alert NAME, empty while it is neither pending nor firing.
alert_state() {
    get /api/v1/alerts | python3 -c '
import json, sys
states = [a["state"] for a in json.load(sys.stdin)["data"]["alerts"]
          if a["labels"]["alertname"] == sys.argv[1] and a["labels"].get("crate") == sys.argv[2]]
print(states[0] if states else "")' "$1" "$crate"
}
# Waits up to LIMIT seconds for COMMAND's output to be EXPECTED.
wait_until() {
    local limit=$1 expected=$2 got=""
    shift 2
    for _ in $(seq $((limit * 4))); do
        got=$("$@" 2>/dev/null || true)
        [ "$got" = "$expected" ] && return 0
        sleep 0.25
    done
    echo "last: '$got'" >&2
    return 1
}
counted_beyond_five() {
    local v
    v=$(value_of 'ltr11_synch_mark_changes_counted_total{slot="2"}')
    [ -n "$v" ] && python3 -c "import sys; print('yes' if float(sys.argv[1]) >= 3 else 'no')" "$v"
}

# Prometheus scrapes the watch, the module is up and marks are counted, all in the band.
wait_until 60 yes counted_beyond_five || fail "Prometheus never saw counted mark changes"
[ "$(value_of 'ltr11_synch_module_up{slot="2"}')" = 1 ] || fail "the module is not up"
[ "$(value_of 'ltr11_synch_mark_changes_outside_band_total{slot="2"}')" = 0 ] ||
    fail "counts outside the band before any fault"
[ -z "$(alert_state LTR11SynchMarksMissing)" ] || fail "missing marks before any fault"

# One command to the emulator's control port, which must answer ok.
control() {
    local reply
    exec 3<>"/dev/tcp/${control%:*}/${control##*:}"
    echo "$1" >&3
    read -r -t 10 reply <&3 || fail "no reply from the control port to $1"
    exec 3<&- 3>&-
    case $reply in ok*) ;; *) fail "$1: $reply" ;; esac
}

# Eight pulses do not come: no mark change for nine seconds, then one count of 9 x 3125 words.
control "drop-pulses $crate 8"

wait_until 60 firing alert_state LTR11SynchMarksMissing ||
    fail "LTR11SynchMarksMissing did not fire"
wait_until 60 1 value_of 'ltr11_synch_mark_changes_outside_band_total{slot="2"}' ||
    fail "the outside-the-band counter did not rise to 1"
wait_until 60 firing alert_state LTR11SynchMarksOutsideBand ||
    fail "LTR11SynchMarksOutsideBand did not fire"
# The marks come back: the missing-marks alert ends.
wait_until 60 "" alert_state LTR11SynchMarksMissing || fail "LTR11SynchMarksMissing did not end"

# An outage of a few seconds: the data connection dropped while new connections are refused,
# so the watch reopens the module after its backoff. The last change is from before the
# outage, but the marks are awaited from the reopen: no missing-marks alert while they resume.
sleep 2 # past the end of the alert above
outage=$(date +%s)
control "refuse 3"
control "drop-connections $crate"
wait_until 60 1 value_of 'ltr11_synch_reopens_total{slot="2"}' || fail "the module did not reopen"
sleep 5
[ "$(value_of 'ltr11_synch_module_up{slot="2"}')" = 1 ] || fail "the module is not up again"
# Every evaluation since the outage began, as Prometheus keeps them in its ALERTS series.
since=$(($(date +%s) - outage + 1))
[ -z "$(value_of "count_over_time(ALERTS{alertname=\"LTR11SynchMarksMissing\",crate=\"$crate\"}[${since}s])")" ] ||
    fail "LTR11SynchMarksMissing fired over the reopen"
echo "Prometheus saw the missing marks, the count outside the band, and a reopen without alarm"
