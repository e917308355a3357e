#!/bin/sh
# Runs one fuzz target: run_target.sh FUZZER FOUND SEEDS RUNS [alarmed]
#
# By default the run is the same every time: a fixed seed and RUNS inputs from the seed corpus
# in SEEDS, what it finds kept in a scratch folder emptied first, so that a failure reproduces.
# With FUZZ_SECONDS set it fuzzes at random for that long instead, adding what it finds to FOUND
# and starting from it the next time. Crash files go to FOUND in either case.
#
# "alarmed" sends the fuzzer SIGALRM every millisecond while it runs, as its own hang timer
# does now and then: a target must leave the fuzzer's signals to it.
set -eu
fuzzer=$1
found=$2
seeds=$3
runs=$4
mode=${5:-}

limits="-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$found/"
if [ -n "${FUZZ_SECONDS:-}" ] && [ -z "$mode" ]; then
  exec "$fuzzer" -max_total_time="$FUZZ_SECONDS" $limits "$found" "$seeds"
fi

scratch=$found.runs${mode:+.$mode}
rm -rf "$scratch"
mkdir -p "$scratch"
if [ -z "$mode" ]; then
  exec "$fuzzer" -seed=1 -runs="$runs" $limits "$scratch" "$seeds"
fi

# The alarms begin once the fuzzer has set its handlers, which it has before it reads the seeds.
log=$scratch/log
"$fuzzer" -seed=1 -runs="$runs" $limits "$scratch" "$seeds" 2>"$log" &
pid=$!
running() {
  state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null || true)
  [ -n "$state" ] && [ "$state" != Z ]
}
while running && ! grep -q 'seed corpus' "$log"; do sleep 0.01; done
while running; do
  kill -ALRM "$pid" 2>/dev/null || true
  sleep 0.001
done
status=0
wait "$pid" || status=$?
cat "$log" >&2
exit "$status"
