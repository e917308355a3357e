# shellcheck shell=bash
# Sourced by every bench: the build of what it runs, the tools it needs, and one way of timing.
# What it makes goes under bench/out/.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The default preset's optimised build, the one bench/README.md's figures come from.
# shellcheck disable=SC2034  # read by the benches that source this
bench_bin=$bench_root/build/default/bin

# bench_build target...: builds the targets (programs and bench tools) with the default preset.
bench_build() {
  (cd "$bench_root" && cmake --preset default >/dev/null && cmake --build --preset default --target "$@")
}

# bench_need command:package...: the commands a bench cannot do without. Names the packages of
# those missing and stops; as root, installs them with apt-get instead.
bench_need() {
  local missing=() pair
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "$0: these packages are needed: ${missing[*]}" >&2
    echo "$0: install them with: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# bench_time table.md hyperfine-arguments...: one timing, as every bench takes it: two warm-up
# runs, at least ten timed ones, plain output, and the table written as markdown.
bench_time() {
  local table=$1
  shift
  hyperfine --warmup 2 --min-runs 10 --style basic --export-markdown "$table" "$@"
}
