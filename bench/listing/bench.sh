#!/usr/bin/env bash
# Times tabtype or hueloom beside cat and a tool a user would otherwise pick (expand -t 8 for
# tabtype, awk with one gsub for hueloom), in one hyperfine run for each of five files: tab-dense,
# tab-free, long lines, markup-dense and markup-packed (a markup every eight bytes or so). Every
# command has a fresh pseudo-terminal as standard input, so tabtype's key check after every line
# runs for real, and /dev/null as standard output; then cat and the program once more with
# standard output on the terminal too, where the console's stand-in for the PC's screen is at
# work (skipped with LISTING_TERMINAL=no: at 200 MB each run there takes tens of seconds). Then
# gives the program's peak resident memory for each file and for a file of 1 MB.
# Usage: bench/listing/bench.sh tabtype|hueloom [megabytes, default 200] [kind...]
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/../common.sh"
program=${1:?usage: bench.sh tabtype|hueloom [megabytes] [kind...]}
size=${2:-200}
shift $(( $# >= 2 ? 2 : $# ))
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(tab-dense tab-free long-lines markup-dense markup-packed)
case $program in
tabtype) peer_name="expand -t 8"; peer="expand -t 8" ;;
hueloom) peer_name="awk gsub"; peer="awk '{ gsub(/\\\\./, \"\\033[31m \"); print }'" ;;
*) echo "bench.sh: tabtype or hueloom, not $program" >&2; exit 2 ;;
esac

bench_need hyperfine:hyperfine
bench_build "$program" ptyrun make_text
bin=$bench_bin/$program
run=$bench_bin/ptyrun
make_text=$bench_bin/make_text
out=$bench_root/bench/out/listing
mkdir -p "$out"

"$make_text" tab-free 1 > "$out/small.txt"
for kind in "${kinds[@]}"; do
    text=$out/$kind-$size.txt
    [ -s "$text" ] || "$make_text" "$kind" "$size" > "$text"
    if [ "$program" = tabtype ]; then
        # The same text as expand gives, apart from the CR of each line end.
        cmp -s <("$bin" "$text" < /dev/null | tr -d '\r') <(expand -t 8 "$text") ||
            { echo "tabtype's output differs from expand -t 8 on $kind" >&2; exit 1; }
    fi
    echo "== $program, $kind, $size MB"
    bench_time "$out/$program-$kind.md" \
        -n cat "$run cat $text" \
        -n "$peer_name" "$run $peer $text" \
        -n "$program" "$run $bin $text"
    if [ "${LISTING_TERMINAL:-yes}" != no ]; then
        echo "== $program, $kind, $size MB, at a terminal"
        bench_time "$out/$program-$kind-terminal.md" \
            -n cat "$run -t cat $text" \
            -n "$program" "$run -t $bin $text"
    fi
    echo "$program on $kind, $("$run" -m "$bin" "$text" 2>&1 >/dev/null)"
done
echo "$program on a file of 1 MB, $("$run" -m "$bin" "$out/small.txt" 2>&1 >/dev/null)"
