#!/usr/bin/env bash
# Builds everything and runs the whole test suite, as many tests at once as the machine has
# cores (JOBS=N sets another number, for the build too).
# Usage: scripts/test.sh [--hardware-loop]
#   --hardware-loop  afterwards, also flash through the kernel's own serial drivers in an
#                    emulated machine (scripts/hardware-loop.sh: needs root; the first run makes
#                    the guest system, about two minutes more)
set -euo pipefail
cd "$(dirname "$0")/.."
hardware_loop=0
for arg in "$@"; do
  case "$arg" in
    --hardware-loop) hardware_loop=1 ;;
    *) echo "usage: $0 [--hardware-loop]" >&2; exit 2 ;;
  esac
done
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "test.sh: JOBS must be a positive number, not '$jobs'" >&2
  exit 2
fi
scripts/setup.sh default
export QT_QPA_PLATFORM=offscreen
ctest --preset default -j "$jobs"
if [ "$hardware_loop" = 1 ]; then
  scripts/hardware-loop.sh
fi
