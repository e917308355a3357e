#!/usr/bin/env bash
# Builds the suite and runs its main job: tessel repacks the directories of a sample floppy image.
# The sample is made here (no mtools needed); drive A: is given to it through a drive table named
# by MTOOLSRC. The directory slots are shown before and after, side by side in 80 columns, and the
# volume is listed with mdir where it is installed.
set -euo pipefail
cd "$(dirname "$0")"
# The default build; it leaves the tests out, saying so, where GoogleTest or MPFR is missing.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset default >/dev/null
cmake --build --preset default --target tessel tessel_sample_image
bin=build/default/bin

work=$PWD/build/demo
mkdir -p "$work"
rm -f "$work/sample.img"
"$bin/tessel_sample_image" make "$work/sample.img"
printf 'drive a: file="%s"\n' "$work/sample.img" >"$work/mtoolsrc"
export MTOOLSRC=$work/mtoolsrc

cp "$work/sample.img" "$work/sample-before.img"
have_mdir=false
if command -v mdir >/dev/null; then
  have_mdir=true
  mdir -/ -a a: >"$work/mdir-before.txt"
fi

# The drive is named on the command line, so tessel asks for no key.
status=0
"$bin/tessel" a </dev/null || status=$?

echo
echo "Directory slots before and after the repack:"
"$bin/tessel_sample_image" compare "$work/sample-before.img" "$work/sample.img"
if $have_mdir; then
  mdir -/ -a a: >"$work/mdir-after.txt"
  echo
  echo "mdir -/ -a a: after the repack:"
  cat "$work/mdir-after.txt"
  if cmp -s "$work/mdir-before.txt" "$work/mdir-after.txt"; then
    echo "(the same listing as before the repack: entries and their order are kept)"
  else
    echo "(the listing differs from the one before the repack:)"
    diff "$work/mdir-before.txt" "$work/mdir-after.txt" || true
  fi
else
  echo "(install mtools to see the volume listed by mdir as well)"
fi
exit "$status"
