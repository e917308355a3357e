#!/usr/bin/env bash
# Benchmark: `tessel --any-fat` on the tree shapes whose cost once grew faster than the tree, each
# run on a fresh copy: a directory of 2,500 and of 10,000 subdirectories, chains of 1,000 and
# 4,096 nested directories (tree_shapes makes them), with GNU time's peak memory of one run of
# each; then the peak memory on sparse volumes mkfs.fat makes with the largest FATs, a 2 TiB FAT32
# (32 KB clusters) and a 1 TiB one of 4 KB clusters, each with a few directories, beside the size
# of the FAT the run reads.
#   bench/tessel/tree_shapes.sh
# Needs hyperfine, GNU time, mkfs.fat and mtools; the sparse images take 2.5 GB of disk while
# they exist. Results: bench/out/tessel-shapes/.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/../common.sh"
cd "$bench_root"
bench_need hyperfine:hyperfine /usr/bin/time:time mkfs.fat:dosfstools mmd:mtools
bench_build tessel tree_shapes
tessel=$bench_bin/tessel
out=$PWD/bench/out/tessel-shapes
rm -rf "$out"
mkdir -p "$out"
export MTOOLS_SKIP_CHECK=1

# peak label image: one run's wall time and maximum resident set, as a row.
peak() {
  /usr/bin/time -o "$out/time.txt" -f '%e %M' "$tessel" --any-fat "$2" </dev/null >/dev/null 2>&1 || echo "$1: status $?" >&2
  read -r seconds kilobytes < <(tail -n 1 "$out/time.txt")
  printf '| %s | %s s | %s KB |\n' "$1" "$seconds" "$kilobytes"
}

shapes=("wide 2500" "wide 10000" "deep 1000" "deep 4096")
for shape in "${shapes[@]}"; do
  read -r kind count <<<"$shape"
  "$bench_bin/tree_shapes" "$out/$kind-$count.img" "$kind" "$count"
  bench_time "$out/$kind-$count.md" \
    --prepare "cp --sparse=always $out/$kind-$count.img $out/work.img" -n "tessel --any-fat, $kind $count" \
    "$tessel --any-fat $out/work.img </dev/null >/dev/null"
done
{
  echo "| Run | Time | Peak memory |"
  echo "|:---|---:|---:|"
  for shape in "${shapes[@]}"; do
    read -r kind count <<<"$shape"
    cp --sparse=always "$out/$kind-$count.img" "$out/work.img"
    peak "$kind $count" "$out/work.img"
  done
} | tee "$out/memory.md"
rm -f "$out"/*.img

# large label size mkfs-options...: a sparse volume with three directories; the FAT's size and
# the run's peak memory, as a row.
large() {
  local label=$1 size=$2
  shift 2
  truncate -s "$size" "$out/large.img"
  mkfs.fat "$@" "$out/large.img" >/dev/null
  mmd -i "$out/large.img" ::A ::B ::A/C
  local fat_kb
  fat_kb=$(od -An -tu4 -j36 -N4 "$out/large.img" | awk '{print $1 / 2}')
  /usr/bin/time -o "$out/time.txt" -f '%e %M' "$tessel" --any-fat "$out/large.img" </dev/null >/dev/null 2>&1 ||
    echo "$label: status $?" >&2
  read -r seconds kilobytes < <(tail -n 1 "$out/time.txt")
  printf '| %s | %s KB | %s s | %s KB |\n' "$label" "$fat_kb" "$seconds" "$kilobytes"
  rm -f "$out/large.img"
}
{
  echo "| Volume | FAT | Time | Peak memory |"
  echo "|:---|---:|---:|---:|"
  large "2 TiB FAT32, 32 KB clusters" 2T -F 32
  large "1 TiB FAT32, 4 KB clusters" 1T -F 32 -s 8
} | tee "$out/large.md"
cat "$out"/*.md
