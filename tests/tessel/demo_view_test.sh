#!/bin/sh
# The demo's before/after view of the sample floppy, repacked by tessel, fits an 80-column
# terminal: no line longer than 80 columns, no tab to widen one.
# Usage: demo_view_test.sh SAMPLE_IMAGE_TOOL TESSEL
set -eu
sample=$1
tessel=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$sample" make "$work/before.img"
cp "$work/before.img" "$work/after.img"
printf 'drive a: file="%s"\n' "$work/after.img" >"$work/mtoolsrc"
MTOOLSRC=$work/mtoolsrc "$tessel" a </dev/null >/dev/null
"$sample" compare "$work/before.img" "$work/after.img" >"$work/view"

# The view must show the repack: a slot whose before and after differ.
grep -q '"m the meeting" deleted long name  "86.wks"        long name' "$work/view" || {
  echo "the view does not show the root's repacked slots:"; cat "$work/view"; exit 1; }
if grep -n "$(printf '\t')" "$work/view"; then
  echo "tabs in the view"; exit 1
fi
awk 'length > 80 { print "line " NR " has " length " columns: " $0; wide = 1 } END { exit wide }' "$work/view"
