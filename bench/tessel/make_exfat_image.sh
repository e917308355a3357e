#!/usr/bin/env bash
# Makes the exFAT bench's image in DIR, or keeps the one already there when it was made by this
# same recipe and the same mkfs.exfat: exfat.img, a sparse 256 GiB exFAT volume (mkfs.exfat with
# its default cluster for that size, 128 KB), holding 100,000 files in 5,000 directories four
# levels deep below a root of 60 files: short names, long ones and long ones with accents, one
# directory of 10,000 files and four of 2,000 (directories of several clusters), one file in five
# holding a line of text; then every fourth file of each directory deleted, 25,000 in all, so that
# every directory has gaps before live entries. Written through the FUSE exFAT driver on a loop
# device, eight directories at a time (one writer to a directory, so that each directory's
# entries come in a fixed order; where the clusters of growing directories and of files land,
# and the times, differ from one making to the next). Also writes exfat.txt beside it: the
# volume's geometry from its boot sector and the largest directory's length.
#   bench/tessel/make_exfat_image.sh DIR
# Needs root, a loop device and FUSE; mkfs.exfat and fsck.exfat (exfatprogs), mount.exfat-fuse
# (exfat-fuse), losetup. Takes about a minute.
set -euo pipefail
dir=${1:?usage: make_exfat_image.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
image=$dir/exfat.img
maker=$(mkfs.exfat -V 2>&1 || true)  # it tells its version and stops with status 1
recipe=$({ cat "$0"; echo "$maker"; } | sha256sum | cut -c 1-16)
if [ -f "$image" ] && [ -f "$dir/exfat.txt" ] && [ "$(cat "$dir/exfat.recipe" 2>/dev/null)" = "$recipe" ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/loop-control ] || [ ! -e /dev/fuse ]; then
  echo "$0: the exFAT image is written through a loop device and FUSE, which need root, /dev/loop-control and /dev/fuse" >&2
  exit 1
fi
rm -f "$dir/exfat.recipe" "$image" "$dir/exfat.txt"
mount_dir=$dir/exfat-mount
lists=$dir/exfat-lists
loop=
# On any ending: the writers still at work stopped, the volume unmounted and the loop device let
# go, the half-made image removed.
cleanup() {
  local pid
  for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
  wait
  if mountpoint -q "$mount_dir"; then umount "$mount_dir" || umount -l "$mount_dir"; fi
  [ -z "$loop" ] || losetup -d "$loop" || true
  rm -rf "$lists" "$image.new"
  rmdir "$mount_dir" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Four levels: 8 + 32 + 160 + 4,800 = 5,000 directories, every parent listed before its children.
directories=()
for ((a = 1; a <= 8; a++)); do
  directories+=("TOP$a")
  for ((b = 1; b <= 4; b++)); do
    directories+=("TOP$a/Section $b of the top")
    for ((c = 1; c <= 5; c++)); do
      directories+=("TOP$a/Section $b of the top/PART$c")
      for ((d = 1; d <= 30; d++)); do
        directories+=("TOP$a/Section $b of the top/PART$c/Folder number $d")
      done
    done
  done
done

# Files a directory holds, each a multiple of four so that deleting every fourth takes a quarter
# exactly: 4 to 32, a few large ones, and the root's 60 besides; the ordinary ones evened out
# so that the whole tree holds 100,000.
total=100000
root_files=60
counts=()
sum=$root_files
for ((i = 0; i < ${#directories[@]}; i++)); do
  case $i in
    2500) k=10000 ;;
    500 | 1500 | 3500 | 4500) k=2000 ;;
    *) k=$((4 * (1 + i % 8))) ;;
  esac
  counts+=("$k")
  sum=$((sum + k))
done
for ((i = 0; sum != total; i = (i + 1) % ${#directories[@]})); do
  if [ "${counts[i]}" -ge 1000 ]; then
    continue
  elif [ "$sum" -lt "$total" ]; then
    counts[i]=$((counts[i] + 4)) sum=$((sum + 4))
  elif [ "${counts[i]}" -gt 4 ]; then
    counts[i]=$((counts[i] - 4)) sum=$((sum - 4))
  fi
done

# fill PATH COUNT LIST: the directory's files, by turns an 8.3 name, a lower-case one and a long
# one (every other long one with accents: UTF-16 names beyond ASCII); every fifth holds its path,
# and every fourth, from the second on, is added to LIST for deletion.
fill() {
  local path=$1 count=$2 list=$3 f name
  local at=$mount_dir${path:+/$path}
  for ((f = 0; f < count; f++)); do
    case $((f % 6)) in
      0 | 3) name=F$f.DAT ;;
      1 | 4) name=note$f.txt ;;
      2) printf -v name 'R%05d, a report with a longer name.text' "$f" ;;
      5) printf -v name "R%05d, un rapport d'été au nom bien plus long.text" "$f" ;;
    esac
    if ((f % 5 == 0)); then
      printf '%s\n' "${path:+$path/}$name" >"$at/$name"
    else
      : >"$at/$name"
    fi
    if ((f % 4 == 1)); then
      printf '%s\0' "$at/$name" >>"$list"
    fi
  done
}

truncate -s 256G "$image.new"
mkfs.exfat -L TESSELBENCH "$image.new" >/dev/null
loop=$(losetup -f --show "$image.new")
mkdir -p "$mount_dir" "$lists"
mount.exfat-fuse "$loop" "$mount_dir"
mountpoint -q "$mount_dir" || { echo "$0: the FUSE exFAT driver did not mount $loop" >&2; exit 1; }

# The directories first, in one process, so that every directory's subdirectories come before
# its files; then eight writers, each with its share of the directories, and the root's files.
(cd "$mount_dir" && printf '%s\0' "${directories[@]}" | xargs -0 mkdir)
shards=8
# wait_all PID...: waits for each, failing when one failed.
wait_all() {
  local pid
  for pid in "$@"; do wait "$pid"; done
}
fill "" "$root_files" "$lists/root"
pids=()
for ((s = 0; s < shards; s++)); do
  (
    : >"$lists/$s"
    for ((i = s; i < ${#directories[@]}; i += shards)); do
      fill "${directories[i]}" "${counts[i]}" "$lists/$s"
    done
  ) &
  pids+=($!)
done
wait_all "${pids[@]}"
# Deleted once every file is there, each writer deleting in its own directories.
xargs -0 rm <"$lists/root"
pids=()
for ((s = 0; s < shards; s++)); do
  xargs -0 -n 2000 rm <"$lists/$s" &
  pids+=($!)
done
wait_all "${pids[@]}"
largest=$(stat -c %s "$mount_dir/${directories[2500]}")
umount "$mount_dir"
losetup -d "$loop"
loop=
fsck.exfat -n "$image.new" >"$lists/fsck.txt" 2>&1 || {
  cat "$lists/fsck.txt" >&2
  echo "$0: fsck.exfat -n found the made volume unsound" >&2
  exit 1
}

# field OFFSET BYTES: a number of the boot sector (little-endian, as od reads on this machine).
field() { od -An -t "u$2" -j "$1" -N "$2" "$image.new" | tr -d ' '; }
sector_shift=$(field 108 1) cluster_shift=$(field 109 1)
clusters=$(field 92 4)
{
  echo "sector: $((1 << sector_shift)) bytes"
  echo "cluster: $((1 << (sector_shift + cluster_shift))) bytes"
  echo "clusters: $clusters"
  echo "FAT: $(field 84 4) sectors from sector $(field 80 4)"
  echo "cluster heap: from sector $(field 88 4)"
  echo "root directory: cluster $(field 96 4)"
  echo "bitmap: $(((clusters + 7) / 8)) bytes"
  echo "largest directory: $largest bytes (${directories[2500]})"
  echo "fsck.exfat -n: $(grep -o 'clean.*' "$lists/fsck.txt")"
} >"$dir/exfat.txt"
mv "$image.new" "$image"
echo "$recipe" >"$dir/exfat.recipe"
