#!/usr/bin/env bash
# Benchmark: `tessel --any-fat` on one FAT32 directory of 60,000 slots, once with every slot
# deleted but the last and once with every other one deleted (gapped_directory makes both),
# each run on a fresh copy of the image; then fsck.fat -n on the volume after a run.
#   bench/tessel/gapped_directory.sh
# Needs hyperfine and fsck.fat. Results: bench/out/tessel-gapped/.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/../common.sh"
cd "$bench_root"
bench_need hyperfine:hyperfine fsck.fat:dosfstools
bench_build tessel gapped_directory
tessel=$bench_bin/tessel
out=$PWD/bench/out/tessel-gapped
rm -rf "$out"
mkdir -p "$out"

for kind in all-but-last every-other; do
  "$bench_bin/gapped_directory" "$out/$kind.img" "$kind"
  bench_time "$out/$kind.md" \
    --prepare "cp --sparse=always $out/$kind.img $out/work-$kind.img" -n "tessel --any-fat, $kind" \
    "$tessel --any-fat $out/work-$kind.img </dev/null >/dev/null"
  cp --sparse=always "$out/$kind.img" "$out/work-$kind.img"
  "$tessel" --any-fat "$out/work-$kind.img" </dev/null >/dev/null
  fsck.fat -n "$out/work-$kind.img" | tail -n 1
done | tee "$out/fsck.txt"
cat "$out"/all-but-last.md "$out"/every-other.md
