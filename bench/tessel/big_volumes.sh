#!/usr/bin/env bash
# Benchmark: `tessel --any-fat` beside fatsort on today's volumes, a sparse 32 GiB FAT32 image and
# a 2 GiB FAT16 one, each with 100,000 files in 5,000 directories and a quarter of the files
# deleted (bench/tessel/make_big_images.sh makes them, once, under bench/out/tessel-images/);
# each run on a fresh copy of the image. Then tessel's peak memory on each (GNU time's maximum
# resident set, one run, fatsort's beside it), and its reads and writes, seen by strace, set
# against the image's FAT sectors and directory clusters by transfer_census: each directory
# cluster should be read once and the FAT once. Last, the volume after the run: fsck.fat -n,
# and mtools' listing the same as before. Beside them all, floor_repack: the least a repack can
# do (the FAT and each directory cluster read once, each directory compacted in one pass, only
# the changed sectors written), whose image tessel's must equal byte for byte.
#   bench/tessel/big_volumes.sh
# Needs mkfs.fat, fsck.fat, mtools, hyperfine, GNU time and strace; fatsort where it can be had
# (without it tessel is timed alone). Results: bench/out/tessel-big/.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/../common.sh"
cd "$bench_root"
bench_need hyperfine:hyperfine mkfs.fat:dosfstools fsck.fat:dosfstools mcopy:mtools /usr/bin/time:time strace:strace
if ! command -v fatsort >/dev/null && [ "$(id -u)" -eq 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq fatsort >/dev/null 2>&1 || true
fi
bench_build tessel transfer_census floor_repack
tessel=$bench_bin/tessel
if ! grep -q -e '--any-fat' <<<"$("$tessel" --help)"; then
  echo "$0: this tessel has no --any-fat, which FAT16 and FAT32 volumes need; nothing was run" >&2
  exit 1
fi
images=$PWD/bench/out/tessel-images
out=$PWD/bench/out/tessel-big
rm -rf "$out"
mkdir -p "$out"
"$(dirname "$0")/make_big_images.sh" "$images"
export MTOOLS_SKIP_CHECK=1
have_fatsort=$(command -v fatsort >/dev/null && echo yes || echo no)
[ "$have_fatsort" = yes ] || echo "fatsort is not installed and could not be; tessel is timed alone" | tee "$out/no-fatsort.txt"

names=(fat32 fat16)
for name in "${names[@]}"; do
  image=$images/$name.img
  tessel_run=(--prepare "cp --sparse=always $image $out/work-$name.img" -n "tessel $name"
    "$tessel --any-fat $out/work-$name.img </dev/null >/dev/null")
  floor_run=(--prepare "cp --sparse=always $image $out/floor-$name.img" -n "floor $name"
    "$bench_bin/floor_repack $out/floor-$name.img 2>/dev/null")
  fatsort_run=()
  [ "$have_fatsort" = yes ] && fatsort_run=(--prepare "cp --sparse=always $image $out/fatsort-$name.img"
    -n "fatsort $name" "fatsort $out/fatsort-$name.img >/dev/null 2>&1")
  bench_time "$out/$name.md" "${floor_run[@]}" "${tessel_run[@]}" "${fatsort_run[@]}"
done

# peak label command...: the command's wall time and GNU time's maximum resident set, as a row.
peak() {
  local label=$1
  shift
  /usr/bin/time -o "$out/time.txt" -f '%e %M' "$@" </dev/null >/dev/null 2>&1 || echo "$label: status $?" >&2
  read -r seconds kilobytes < <(tail -n 1 "$out/time.txt")
  printf '| %s | %s s | %s KB |\n' "$label" "$seconds" "$kilobytes"
}
{
  echo "| Run | Time | Peak memory |"
  echo "|:---|---:|---:|"
  for name in "${names[@]}"; do
    cp --sparse=always "$images/$name.img" "$out/floor-$name.img"
    peak "floor_repack, $name" "$bench_bin/floor_repack" "$out/floor-$name.img"
    cp --sparse=always "$images/$name.img" "$out/work-$name.img"
    peak "tessel --any-fat, $name" "$tessel" --any-fat "$out/work-$name.img"
    if [ "$have_fatsort" = yes ]; then
      cp --sparse=always "$images/$name.img" "$out/fatsort-$name.img"
      peak "fatsort, $name" fatsort "$out/fatsort-$name.img"
    fi
  done
} | tee "$out/memory.md"

# The reads and writes on the image, "r offset bytes" and "w offset bytes" each, counted; then the
# volume checked.
for name in "${names[@]}"; do
  work=$out/work-$name.img
  cp --sparse=always "$images/$name.img" "$work"
  strace -y -o "$out/$name.strace" -e trace=pread64,pwrite64 "$tessel" --any-fat "$work" </dev/null >/dev/null
  {
    echo "$name:"
    grep -F "$work>" "$out/$name.strace" |
      sed -n 's/^pread64(.*, \([0-9]*\)) = \([0-9]*\)$/r \1 \2/p; s/^pwrite64(.*, \([0-9]*\)) = \([0-9]*\)$/w \1 \2/p' |
      "$bench_bin/transfer_census" "$images/$name.img"
    fsck.fat -n "$work" >/dev/null && echo "fsck.fat -n after the run: clean" || echo "fsck.fat -n after the run: FAILED"
    if cmp -s <(mdir -/ -a -i "$images/$name.img" ::) <(mdir -/ -a -i "$work" ::); then
      echo "mdir -/ -a after the run: the same as before"
    else
      echo "mdir -/ -a after the run: DIFFERS"
    fi
    if cmp -s "$work" "$out/floor-$name.img"; then
      echo "the image after the run: the same as floor_repack's"
    else
      echo "the image after the run: DIFFERS from floor_repack's"
    fi
    echo
  } | tee "$out/$name-transfers.txt"
done
rm -f "$out"/work-*.img "$out"/fatsort-*.img "$out"/floor-*.img

cat "$out"/fat32.md "$out"/fat16.md "$out"/memory.md "$out"/fat32-transfers.txt "$out"/fat16-transfers.txt
