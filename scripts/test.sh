#!/usr/bin/env bash
# Builds everything and runs the whole test suite. JOBS=N limits the build and the tests to N
# jobs at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh default
export QT_QPA_PLATFORM=offscreen
ctest --preset default ${JOBS:+-j "$JOBS"}
