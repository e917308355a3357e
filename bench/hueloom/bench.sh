#!/usr/bin/env bash
# hueloom beside cat and awk on the four benchmark files: see bench/listing/bench.sh.
# Usage: bench/hueloom/bench.sh [megabytes, default 200] [kind...]
exec "$(dirname "$0")/../listing/bench.sh" hueloom "$@"
