#!/usr/bin/env bash
# Benchmark: `tessel --any-fat` beside fatsort on a sparse 256 GiB exFAT image (mkfs.exfat's
# default 128 KB clusters) with 100,000 files in 5,000 directories and a quarter of the files
# deleted, every directory with gaps (bench/tessel/make_exfat_image.sh makes it, once, under
# bench/out/tessel-images/); each run on a fresh copy of the image. First one run of each shows
# whether it takes exFAT at all: one that refuses is named, its message kept, the image checked
# unchanged, and nothing is timed for it. Then the wall time of those that take it (hyperfine),
# the peak memory of one run (GNU time's maximum resident set), and the volume after a run of
# each: fsck.exfat -n, and for tessel the listing through the FUSE driver (names, sizes, order
# and the files' contents) the same as before. Last, what tessel will need to hold here beside
# its bound of 64 MB: the FAT, the allocation bitmap and the largest directory.
#   bench/tessel/exfat_volume.sh
# Needs root (the image is made and listed through a loop device and FUSE), mkfs.exfat and
# fsck.exfat, the FUSE exFAT driver, hyperfine and GNU time; fatsort where it can be had. 70 s to
# two minutes on a busy machine while tessel refuses exFAT, most of it fatsort's twelve runs; half
# a minute more when the image is made; a minute or so more once tessel takes it (its own runs,
# and the two listings through FUSE, 10 to 30 s each). Results: bench/out/tessel-exfat/.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/../common.sh"
cd "$bench_root"
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: the exFAT image is made and listed through a loop device and FUSE, which need root" >&2
  exit 1
fi
bench_need hyperfine:hyperfine mkfs.exfat:exfatprogs fsck.exfat:exfatprogs mount.exfat-fuse:exfat-fuse \
  losetup:mount /usr/bin/time:time
if ! command -v fatsort >/dev/null && [ "$(id -u)" -eq 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq fatsort >/dev/null 2>&1 || true
fi
bench_build tessel sparse_compare
tessel=$bench_bin/tessel
images=$PWD/bench/out/tessel-images
out=$PWD/bench/out/tessel-exfat
rm -rf "$out"
mkdir -p "$out"
"$(dirname "$0")/make_exfat_image.sh" "$images"
image=$images/exfat.img
mount_dir=$out/mount
loop=
cleanup() {
  if mountpoint -q "$mount_dir"; then umount "$mount_dir" || umount -l "$mount_dir"; fi
  [ -z "$loop" ] || losetup -d "$loop" || true
  rm -f "$out"/work-*.img
  rmdir "$mount_dir" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# fresh NAME: a fresh copy of the image, its path on standard output.
fresh() {
  cp --sparse=always "$image" "$out/work-$1.img"
  echo "$out/work-$1.img"
}

# volume_counts IMAGE: fsck.exfat -n's verdict and counts, or FAILED and its status.
volume_counts() {
  local said status=0
  said=$(fsck.exfat -n "$1" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    grep -o 'clean.*' <<<"$said"
  else
    echo "FAILED (status $status): $(tail -n 1 <<<"$said")"
  fi
}

# listing IMAGE FILE: every path below the root in the directories' own order, with its size,
# then a checksum of every file's contents in that order; read through the FUSE driver, read-only.
listing() {
  loop=$(losetup -r -f --show "$1")
  mkdir -p "$mount_dir"
  mount.exfat-fuse -o ro "$loop" "$mount_dir" 2>/dev/null
  (cd "$mount_dir" && find . -printf '%p %s\n' && find . -type f -exec cat {} + | sha256sum) >"$2"
  umount "$mount_dir"
  losetup -d "$loop"
  loop=
}

# takes NAME COMMAND...: one run on a fresh copy, whose path replaces IMAGE among the words.
# Tells whether the program took the volume; a refusal is told with the program's last words
# and whether the copy is still the image byte for byte.
takes() {
  local name=$1 copy word status=0 args=()
  shift
  copy=$(fresh "$name")
  for word in "$@"; do args+=("${word/#IMAGE/$copy}"); done
  "${args[@]}" </dev/null >"$out/$name-first-run.txt" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    if "$bench_bin/sparse_compare" "$copy" "$image" >/dev/null; then
      echo "$name takes the exFAT image (status 0) and leaves it as it was"
    else
      echo "$name takes the exFAT image (status 0) and changes it"
    fi
    return 0
  fi
  echo "$name REFUSES the exFAT image (status $status); no time or memory is reported for it. Its last words:"
  sed 's/\x1b\[[0-9;]*[A-Za-z]//g; s/\r//g; s/^ *//; s/ *$//' "$out/$name-first-run.txt" | grep -v '^$' | tail -n 2 | sed 's/^/    /'
  if "$bench_bin/sparse_compare" "$copy" "$image" >/dev/null; then
    echo "    the image after the refusal: the same byte for byte"
  else
    echo "    the image after the refusal: CHANGED"
  fi
  return 1
}

{
  have_fatsort=no
  if ! command -v fatsort >/dev/null; then
    echo "fatsort is not installed and could not be"
  elif takes fatsort fatsort IMAGE; then
    have_fatsort=yes
  fi
  have_tessel=no
  if ! grep -q -e '--any-fat' <<<"$("$tessel" --help)"; then
    echo "tessel REFUSES: this tessel has no --any-fat; no time or memory is reported for it"
  elif takes tessel "$tessel" --any-fat IMAGE; then
    have_tessel=yes
  fi
  echo "$have_fatsort $have_tessel" >"$out/taken"
} | tee "$out/taken.txt"
read -r have_fatsort have_tessel <"$out/taken"

runs=()
[ "$have_tessel" = no ] || runs+=(--prepare "cp --sparse=always $image $out/work-tessel.img" -n "tessel --any-fat"
  "$tessel --any-fat $out/work-tessel.img </dev/null >/dev/null")
[ "$have_fatsort" = no ] || runs+=(--prepare "cp --sparse=always $image $out/work-fatsort.img" -n "fatsort"
  "fatsort $out/work-fatsort.img >/dev/null 2>&1")
if [ ${#runs[@]} -gt 0 ]; then
  bench_time "$out/exfat.md" "${runs[@]}"
else
  echo "neither takes the exFAT image: nothing is timed" | tee "$out/exfat.md"
fi

# The peak memory of one run of each on a fresh copy, and the volume after it.
before=$(volume_counts "$image")
echo "| Run | Time | Peak memory | fsck.exfat -n after the run |" >"$out/memory.md"
echo "|:---|---:|---:|:---|" >>"$out/memory.md"
: >"$out/listing.txt"
# peak NAME COMMAND...: one run, its row; the copy is the command's last word.
peak() {
  local name=$1 seconds kilobytes after status=0
  shift
  /usr/bin/time -o "$out/time.txt" -f '%e %M' "$@" </dev/null >/dev/null 2>&1 || status=$?
  read -r seconds kilobytes < <(tail -n 1 "$out/time.txt")
  after=$(volume_counts "${!#}")
  [ "$after" = "$before" ] || after="$after, where the image has $before"
  [ "$status" -eq 0 ] || after="the run FAILED with status $status; $after"
  printf '| %s | %s s | %s KB | %s |\n' "$name" "$seconds" "$kilobytes" "$after" >>"$out/memory.md"
}
if [ "$have_tessel" = yes ]; then
  copy=$(fresh tessel)
  peak "tessel --any-fat" "$tessel" --any-fat "$copy"
  listing "$image" "$out/before.txt"
  listing "$copy" "$out/after-tessel.txt"
  if cmp -s "$out/before.txt" "$out/after-tessel.txt"; then
    echo "tessel: the listing after the run the same as before" >"$out/listing.txt"
  else
    echo "tessel: the listing after the run DIFFERS from before" >"$out/listing.txt"
  fi
fi
if [ "$have_fatsort" = yes ]; then
  peak fatsort fatsort "$(fresh fatsort)"
fi
cat "$out/memory.md" "$out/listing.txt"

# The largest things tessel will hold at once here, from the image's own geometry: the FAT (a
# 32-bit entry a cluster), the bitmap, the check's two bits a cluster, and the largest directory
# twice (as changed and as the disk holds it), as on FAT32; the program and its other tables add
# some 2 MB there (12.2 MB at the peak on the 32 GiB FAT32 image, of an 8 MB FAT).
{
  clusters=$(sed -n 's/^clusters: //p' "$images/exfat.txt")
  bitmap=$(sed -n 's/^bitmap: \([0-9]*\) bytes$/\1/p' "$images/exfat.txt")
  largest=$(sed -n 's/^largest directory: \([0-9]*\) bytes.*/\1/p' "$images/exfat.txt")
  fat=$(((clusters + 2) * 4))
  marks=$(((clusters + 3) / 4))
  sum=$((fat + bitmap + marks + 2 * largest))
  cat "$images/exfat.txt"
  printf "tessel's largest holdings here: %d KB in all, the FAT %d KB, the bitmap %d KB, two bits a cluster %d KB, the largest directory twice %d KB; the bound is 65,536 KB\n" \
    $((sum / 1024)) $((fat / 1024)) $((bitmap / 1024)) $((marks / 1024)) $((2 * largest / 1024))
} | tee "$out/estimate.txt"
rm -f "$out"/work-*.img
