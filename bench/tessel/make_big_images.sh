#!/usr/bin/env bash
# Makes the big-volume bench's two images in DIR, or keeps those already there when they were
# made by this same recipe: fat32.img, a sparse 32 GiB FAT32 volume (mkfs.fat -F 32: 16 KB
# clusters), and fat16.img, a 2 GiB FAT16 one (mkfs.fat -F 16: 64 KB clusters, the size 2 GiB
# needs). Each holds the same tree: 100,000 files in 5,000 directories four levels deep below a
# root of 60 files, short names and long ones, one directory of 10,000 files and four of 1,000
# (directories of several clusters), one file in five holding a line of text; then every fourth
# file of each directory deleted. Made by mtools from a tree on the host, with fixed times and
# volume IDs, so that two makings give the same bytes.
#   bench/tessel/make_big_images.sh DIR
# Needs mkfs.fat, mtools and fsck.fat.
set -euo pipefail
dir=${1:?usage: make_big_images.sh DIR}
mkdir -p "$dir"
recipe=$(sha256sum <"$0" | cut -c 1-16)
if [ -f "$dir/fat32.img" ] && [ -f "$dir/fat16.img" ] && [ "$(cat "$dir/recipe" 2>/dev/null)" = "$recipe" ]; then
  exit 0
fi
rm -f "$dir/recipe" "$dir/fat32.img" "$dir/fat16.img"
export MTOOLS_SKIP_CHECK=1
tree=$dir/tree
doomed=$dir/doomed.txt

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

# Files a directory holds: 2 to 32, a few large ones, and the root's 60 besides; the count of
# the ordinary ones is evened out so that the whole tree holds 100,000.
total=100000
root_files=60
counts=()
sum=$root_files
for ((i = 0; i < ${#directories[@]}; i++)); do
  case $i in
    2500) k=10000 ;;
    500 | 1500 | 3500 | 4500) k=1000 ;;
    *) k=$((2 + i % 31)) ;;
  esac
  counts+=("$k")
  sum=$((sum + k))
done
for ((i = 0; sum != total; i = (i + 1) % ${#directories[@]})); do
  if [ "${counts[i]}" -ge 1000 ]; then
    continue
  elif [ "$sum" -lt "$total" ]; then
    counts[i]=$((counts[i] + 1)) sum=$((sum + 1))
  elif [ "${counts[i]}" -gt 2 ]; then
    counts[i]=$((counts[i] - 1)) sum=$((sum - 1))
  fi
done

# fill PATH COUNT: the directory's files, by turns an 8.3 name, a lower-case one and a long one;
# every fifth holds its path, every fourth is listed for deletion. The long names differ in their
# first six characters, so that mtools finds each one's short name at its first try.
fill() {
  local path=$1 count=$2 f name
  local host=$tree${path:+/$path}
  for ((f = 0; f < count; f++)); do
    case $((f % 3)) in
      0) name=F$f.DAT ;;
      1) name=note$f.txt ;;
      2) printf -v name 'R%05d, a report with a longer name.text' "$f" ;;
    esac
    if ((f % 5 == 0)); then
      printf '%s\n' "${path:+$path/}$name" >"$host/$name"
    else
      : >"$host/$name"
    fi
    if ((f % 4 == 1)); then
      printf '::%s\0' "${path:+$path/}$name" >>"$doomed"
    fi
  done
}

rm -rf "$tree"
mkdir -p "$tree"
: >"$doomed"
(cd "$tree" && printf '%s\0' "${directories[@]}" | xargs -0 mkdir)
fill "" "$root_files"
for ((i = 0; i < ${#directories[@]}; i++)); do
  fill "${directories[i]}" "${counts[i]}"
done
find "$tree" -exec touch -h -d '2026-01-02 03:04:05' {} +

# make_image IMAGE FAT-BITS KILOBYTES: the volume, the tree copied in at once, the deletions.
make_image() {
  local image=$1
  mkfs.fat --invariant -i 1D2E3F40 -F "$2" -C "$image.new" "$3" >/dev/null
  (cd "$tree" && mcopy -s -m -i "$image.new" ./* ::)
  xargs -0 -n 5000 mdel -i "$image.new" <"$doomed"
  fsck.fat -n "$image.new" >/dev/null
  mv "$image.new" "$image"
}
# Both at once: each is one mtools process at a time.
make_image "$dir/fat32.img" 32 $((32 * 1024 * 1024)) &
fat32=$!
make_image "$dir/fat16.img" 16 $((2 * 1024 * 1024)) &
fat16=$!
wait "$fat32"
wait "$fat16"
rm -rf "$tree" "$doomed"
echo "$recipe" >"$dir/recipe"
