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

# Without address space randomisation, where the system allows it: a target's coverage may
# depend on where two blocks of memory lie, which would make two runs with one seed differ. Nor
# does the fuzzer read its folder again each second: what it found there would depend on time.
same_addresses=""
if setarch "$(uname -m)" -R true 2>/dev/null; then
  same_addresses="setarch $(uname -m) -R"
fi

scratch=$found.runs${mode:+.$mode}
rm -rf "$scratch"
mkdir -p "$scratch/inputs"
# A target that needs files of its own (tessel_run's volume and undo files) makes them here.
export FUZZ_SCRATCH="$scratch/files"
if [ -z "$mode" ]; then
  exec $same_addresses "$fuzzer" -seed=1 -runs="$runs" -reload=0 $limits "$scratch/inputs" "$seeds"
fi

# The alarms begin once the fuzzer has set its handlers, which it has before it reads the seeds.
log=$scratch/log
$same_addresses "$fuzzer" -seed=1 -runs="$runs" -reload=0 $limits "$scratch/inputs" "$seeds" 2>"$log" &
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
