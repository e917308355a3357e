#!/usr/bin/env bash
# hueloom's throughput: a 200 MB file with markup every few words, listed to /dev/null beside
# cat, sed and awk doing one markup substitution, and hueloom again with the printer copy on.
# Usage: bench/hueloom/bench.sh [size in MB, default 200]
set -euo pipefail
cd "$(dirname "$0")/../.."

size_mb=${1:-200}
build=build/bench-hueloom
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j8 --target hueloom >/dev/null

# Lines of plain words with a markup letter every few words; about 70 bytes a line.
awk -v bytes=$((size_mb * 1000 * 1000)) 'BEGIN {
    split("the quick brown fox jumps over a lazy dog while seven grey owls watch it", w, " ")
    split("r g b p o n q", m, " ")
    total = 0
    for (i = 0; total < bytes; i++) {
        line = ""
        for (j = 0; j < 12; j++) {
            if (j % 3 == 1) line = line "\\" m[(i + j) % 7 + 1]
            line = line w[(i * 7 + j) % 15 + 1] " "
        }
        print line
        total += length(line) + 1
    }
}' > "$work/text.txt"

cmd="$build/bin/hueloom"
hyperfine --warmup 1 --runs 10 -N \
    --command-name cat "cat $work/text.txt" \
    --command-name sed "sed 's/\\\\r/\\x1b[31m/g' $work/text.txt" \
    --command-name awk "awk '{ gsub(/\\\\r/, \"\\033[31m\"); print }' $work/text.txt" \
    --command-name hueloom "$cmd $work/text.txt" \
    --command-name "hueloom -p" "env LPT1=$work/printer.out $cmd -p $work/text.txt" \
    --prepare "rm -f $work/printer.out" \
    --output /dev/null

# Peak memory of the printer run, in KB.
rm -f "$work/printer.out"
/usr/bin/time -f "hueloom -p: maximum resident set %M KB" env LPT1="$work/printer.out" "$cmd" -p "$work/text.txt" >/dev/null
