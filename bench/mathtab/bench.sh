#!/usr/bin/env bash
# Benchmark: mathtab's peak memory and time on a number of 200 MB of digits, from a file and
# through a pipe, and on digits without end for ten seconds, whose read must stay in the same
# few megabytes however long it runs.
#   bench/mathtab/bench.sh [size in MB]
# Needs GNU time. Results: bench/out/mathtab/memory.md.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/../common.sh"
cd "$bench_root"
bench_need /usr/bin/time:time
bench_build mathtab
out=$PWD/bench/out/mathtab
rm -rf "$out"
mkdir -p "$out"
megabytes=${1:-200}
mathtab=$bench_bin/mathtab

# A million zeros after the point, then the digits, then an exponent that brings the first
# significant one before the point: 5.1111...
number=$out/number.txt
{
  printf '0.'
  head -c 1000000 /dev/zero | tr '\0' 0
  printf 5
  head -c $((megabytes * 1000000 - 1000000)) /dev/zero | tr '\0' 1
  printf 'e1000001\n'
} >"$number"

# measure label command...: the command's wall time and peak resident memory, as a table row;
# the command reads the standard input measure is given.
measure() {
  local label=$1
  shift
  /usr/bin/time -o "$out/time.txt" -f '%e %M' "$@" >"$out/output.txt" || true
  # The figures are the last line; a status other than 0 is reported on the one before.
  read -r seconds kilobytes < <(tail -n 1 "$out/time.txt")
  printf '| %s | %s s | %s KB | %s |\n' "$label" "$seconds" "$kilobytes" \
    "$(sed -n 's/^Enter argument: //p' "$out/output.txt" | tr -d '\r')"
}

{
  echo "| Input | Time | Peak memory | Argument line |"
  echo "|:---|---:|---:|:---|"
  measure "$megabytes MB number, from a file" "$mathtab" <"$number"
  measure "$megabytes MB number, through a pipe" "$mathtab" < <(cat "$number")
  measure "digits without end, stopped after 10 s" timeout 10 "$mathtab" < <(yes 1 | tr -d '\n')
} | tee "$out/memory.md"
