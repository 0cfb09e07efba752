#!/usr/bin/env bash
# Builds everything and runs the whole test suite, as many tests at once as the machine has
# cores (JOBS=N sets another number).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "test.sh: JOBS must be a positive number, not '$jobs'" >&2
  exit 2
fi
scripts/setup.sh default
export QT_QPA_PLATFORM=offscreen
ctest --preset default -j "$jobs"
