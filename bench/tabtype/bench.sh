#!/usr/bin/env bash
# tabtype beside cat and expand -t 8 on the four benchmark files: see bench/listing/bench.sh.
# Usage: bench/tabtype/bench.sh [megabytes, default 200] [kind...]
exec "$(dirname "$0")/../listing/bench.sh" tabtype "$@"
