#!/usr/bin/env bash
# Builds the suite and runs its main job: tessel repacks the directories of a sample floppy image.
set -euo pipefail
cd "$(dirname "$0")"
cmake --preset default >/dev/null
cmake --build --preset default
