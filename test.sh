#!/usr/bin/env bash
# Builds the suite and runs every test, in the default and in the sanitizer build. Installs the
# test tools that are missing when run as root; otherwise names the packages to install.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake g++ libgtest-dev mtools dosfstools libmpfr-dev clang libclang-rt-14-dev groff-base lintian mandoc dpkg-dev file strace exfatprogs exfat-fuse)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "test.sh: these packages are needed: ${missing[*]}" >&2
    echo "test.sh: install them with: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

# Builds and tests run on every core unless the environment sets how many.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
cmake --workflow --preset default
cmake --workflow --preset sanitize
# Every fuzz target, built with clang and both sanitizers: a fixed number of inputs from a fixed
# seed, the same each time (with FUZZ_SECONDS set, at random for that long each instead).
cmake --workflow --preset fuzz
echo "Executions per fuzz target:"
awk '/^[0-9]+\/[0-9]+ Test: / { target = $3 } /^stat::number_of_executed_units/ { print "  " target ": " $2 }' \
  build/fuzz/Testing/Temporary/LastTest.log
