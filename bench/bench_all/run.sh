#!/usr/bin/env bash
# A bench of eight modems flashed at once (zanflash-cli --flash --all), each simulated modem on
# its own paced 115200 bit/s line, against one modem's run measured in the same benchmark run:
# wall times and their ratio (goal: at most 1.10), every image byte-exact, CPU per modem (goal:
# below 1 % of one core), memory per modem (goal: below 40 MB). Prints the figures as JSON and
# one table line for docs/performance.md; exits 1 when a goal is missed. About two minutes; not
# part of CI.
#
# Usage: bench/bench_all/run.sh [BUILD_DIR] [MODEMS]
#   BUILD_DIR  a configured build folder (default: build); its programs are brought up to date
#   MODEMS     the number of simulated modems of the bench (default 8)
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
build=${1:-build}
modems=${2:-8}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
[ -f "$build/CMakeCache.txt" ] || { echo "bench_all: $build is not a configured build folder" >&2; exit 1; }
cmake --build "$build" --target zanflash-cli zanpack zanmodem-sim >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/zan-bench-all.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
trap 'exit 130' INT TERM

# The image of the demo (438049 bytes) and a release carrying it.
python3 scripts/demo_release.py --zanpack "$build/tools/zanpack/zanpack" \
  --program "$build/terminal/zanflash-cli" --hex "$work/main.hex" --bytes 438049 \
  -o "$work/release"

echo "bench_all: one modem, then $modems at once (about two minutes)" >&2
python3 bench/bench_all/bench_all.py "$build/tools/zanmodem-sim/zanmodem-sim" \
  "$work/release" "$work/release" "$work/main.hex" "$work" "$modems"
