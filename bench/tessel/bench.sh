#!/usr/bin/env bash
# Benchmark: tessel beside fatsort on a 1.44 MB floppy with 200 directories, on a 32 MB FAT12
# volume with 1,000 directories, and on a 32 MB one of 1 KB sectors and 16 KB clusters with 1,000
# directories, every directory holding deleted slots; tessel with and without an undo file;
# then the sector transfers tessel makes, counted with strace, against the count the subdirectory
# walk prescribes (the check of the tree before the first write adds one read of each
# subdirectory cluster).
#   bench/tessel/bench.sh
# Last, the peak memory of `tessel --undo` on an undo file, on the same file run on into a hole
# of 3 GB, on a pipe of that file and zeros without end, and on /dev/zero.
# Needs mkfs.fat, mtools, fatsort, hyperfine and GNU time; strace for the counts.
# Results: bench/out/tessel/.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/../common.sh"
cd "$bench_root"
bench_need hyperfine:hyperfine fatsort:fatsort mkfs.fat:dosfstools mcopy:mtools /usr/bin/time:time
bench_build tessel tessel_sample_image
out=$PWD/bench/out/tessel
rm -rf "$out"
mkdir -p "$out"

# top-level directories, subdirectories in each, then mkfs.fat's own options: the tree is made on
# disk and copied in at once
make_volume() {
  local image=$1 kilobytes=$2 tops=$3 subs=$4
  shift 4
  local tree=$out/tree
  rm -rf "$tree" "$image"
  # Without alignment, so that the FAT of the 32 MB volume is as small as FAT12 allows.
  mkfs.fat -a -C -F 12 "$@" "$image" "$kilobytes" >/dev/null
  local doomed=()
  for ((t = 1; t <= tops; t++)); do
    for ((s = 0; s <= subs; s++)); do
      local dir=$tree/TOP$t
      [ "$s" -gt 0 ] && dir=$dir/SUB$s
      mkdir -p "$dir"
      for f in 1 2 3 4 5 6; do
        : >"$dir/FILE$f.TXT"
        [ $((f % 2)) -eq 1 ] && doomed+=("::${dir#"$tree"/}/FILE$f.TXT")
      done
    done
  done
  mcopy -s -i "$image" "$tree"/* ::
  printf '%s\n' "${doomed[@]}" | xargs -n 500 mdel -i "$image"
  rm -rf "$tree"
}

make_volume "$out/floppy.img" 1440 10 19     # 10 + 190 = 200 directories
make_volume "$out/disk32.img" 32767 20 49    # 20 + 980 = 1,000 directories
make_volume "$out/big32.img" 32767 20 49 -S 1024 -s 16

printf 'drive a: file="%s"\ndrive b: file="%s"\ndrive c: file="%s"\n' \
  "$out/work-floppy.img" "$out/work-disk32.img" "$out/work-big32.img" >"$out/mtoolsrc"
export MTOOLSRC=$out/mtoolsrc
tessel=$bench_bin/tessel

letter_of() {
  case $1 in floppy) echo a ;; disk32) echo b ;; big32) echo c ;; esac
}

for name in floppy disk32 big32; do
  letter=$(letter_of $name)
  bench_time "$out/$name.md" \
    --prepare "cp $out/$name.img $out/work-$name.img" -n "tessel $name" "$tessel $letter >/dev/null" \
    --prepare "cp $out/$name.img $out/fatsort-$name.img" -n "fatsort $name" "fatsort $out/fatsort-$name.img >/dev/null"
done

# The cost of an undo file: the same run, each time writing a new undo file beside the image.
for name in floppy disk32 big32; do
  letter=$(letter_of $name)
  bench_time "$out/$name-undo.md" \
    --prepare "cp $out/$name.img $out/work-$name.img" -n "tessel $name" "$tessel $letter >/dev/null" \
    --prepare "cp $out/$name.img $out/work-$name.img; rm -f $out/$name.undo" -n "tessel $name, undo file" \
    "$tessel --undo-file $out/$name.undo $letter >/dev/null"
done

if command -v strace >/dev/null; then
  for name in floppy disk32 big32; do
    letter=$(letter_of $name)
    cp "$out/$name.img" "$out/work-$name.img"
    strace -y -o "$out/$name.strace" -e trace=pread64,pwrite64 "$tessel" "$letter" >/dev/null
    # Transfers on the image only; the platform layer also reads the 2-byte sector size field
    # once before the first transfer, which is no transfer.
    on_image=$(grep -F "work-$name.img>" "$out/$name.strace" | grep -v ', 2, 11) ' || true)
    reads=$(grep -c '^pread64' <<<"$on_image")
    writes=$(grep -c '^pwrite64' <<<"$on_image")
    echo "$name: tessel made $reads reads and $writes writes;" \
      "the walk prescribes: $("$bench_bin/tessel_sample_image" transfers "$out/$name.img")"
  done | tee "$out/transfers.txt"
else
  echo "bench.sh: no strace, so no transfer counts (apt-get install strace)" >&2
fi
# undo_memory label file [input]: the replay's wall time, peak resident memory and last line.
undo_memory() {
  local label=$1 file=$2 input=${3:-/dev/null}
  cp "$out/work-disk32.img" "$out/undo-disk32.img"
  /usr/bin/time -o "$out/time.txt" -f '%e %M' "$tessel" --undo "$file" "$out/undo-disk32.img" \
    <"$input" >"$out/undo-output.txt" || true
  read -r seconds kilobytes < <(tail -n 1 "$out/time.txt")
  printf '| %s | %s s | %s KB | %s |\n' "$label" "$seconds" "$kilobytes" \
    "$(tr -d '\r' <"$out/undo-output.txt" | grep -v '^ *$' | head -n 1 | sed 's/^ *//; s/ *$//')"
}
cp "$out/disk32.img" "$out/work-disk32.img"
rm -f "$out/disk32.undo"
"$tessel" --undo-file "$out/disk32.undo" b >/dev/null
cp "$out/disk32.undo" "$out/long.undo"
truncate -s 3G "$out/long.undo"
{
  echo "| Undo file | Time | Peak memory | First line |"
  echo "|:---|---:|---:|:---|"
  undo_memory "32 MB volume's, $(du -k "$out/disk32.undo" | cut -f 1) KB" "$out/disk32.undo"
  undo_memory "the same run on into a hole of 3 GB" "$out/long.undo"
  undo_memory "the same, then zeros without end, through a pipe" /dev/stdin <(cat "$out/disk32.undo" /dev/zero)
  undo_memory "/dev/zero" /dev/zero
} | tee "$out/undo-memory.md"
rm -f "$out/long.undo"

cat "$out"/floppy.md "$out"/disk32.md "$out"/big32.md "$out"/floppy-undo.md "$out"/disk32-undo.md "$out"/big32-undo.md "$out"/undo-memory.md
