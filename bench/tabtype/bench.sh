#!/usr/bin/env bash
# Times tabtype beside `expand -t 8` and `cat` on one 200 MB text file with tabs, in one
# hyperfine run. Each command has a pseudo-terminal as standard input, so tabtype's keyboard
# check after every line runs for real, and /dev/null as standard output.
# Usage: bench/tabtype/bench.sh [tabtype binary]   (default: the default preset's build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tabtype=${1:-$root/build/default/bin/tabtype}
out=$root/bench/out/tabtype
mkdir -p "$out"

c++ -O2 -std=c++20 -o "$out/ptyrun" "$here/ptyrun.cpp" -lutil
c++ -O2 -std=c++20 -o "$out/make_text" "$here/make_text.cpp"
text=$out/text.txt
[ -s "$text" ] || "$out/make_text" 200 > "$text"

# The same text as expand gives, apart from the CR of each line end.
cmp <("$tabtype" "$text" < /dev/null | tr -d '\r') <(expand -t 8 "$text") && echo "output agrees with expand -t 8"

hyperfine --warmup 2 --runs 15 --export-markdown "$out/results.md" \
  -n tabtype "$out/ptyrun $tabtype $text" \
  -n "expand -t 8" "$out/ptyrun expand -t 8 $text" \
  -n cat "$out/ptyrun cat $text"

# Memory stays flat whatever the file's size: compare with a file of 1 MB.
"$out/make_text" 1 > "$out/small.txt"
echo "200 MB file: $("$out/ptyrun" -m "$tabtype" "$text" 2>&1)"
echo "1 MB file: $("$out/ptyrun" -m "$tabtype" "$out/small.txt" 2>&1)"
