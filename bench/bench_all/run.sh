#!/usr/bin/env bash
# Benches of 1, 8, 32 and 128 modems flashed at once (zanflash-cli --flash --all) on a
# pseudo-terminal, each simulated modem on its own paced 115200 bit/s line, against one modem's
# run measured in the same benchmark run: wall times and their ratio (goal: at most 1.02), every
# image byte-exact, CPU per modem (goal: below 0.5 % of one core), PSS per modem (goal: below
# 8 MiB), the supervisor's CPU and its bytes to the terminal. A machine too small to pace a size
# is told so and the sizes stop there. Prints the figures as JSON and a table for
# docs/performance.md; exits 1 when a goal is missed. About five minutes; not part of CI.
#
# Usage: bench/bench_all/run.sh [BUILD_DIR] [SIZES]
#   BUILD_DIR  a configured build folder (default: build); its programs are brought up to date
#   SIZES      the benches' numbers of modems, comma-separated (default 1,8,32,128)
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
build=${1:-build}
sizes=${2:-1,8,32,128}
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

echo "bench_all: one modem, then $sizes at once (about a minute each)" >&2
python3 bench/bench_all/bench_all.py "$build/tools/zanmodem-sim/zanmodem-sim" \
  "$work/release" "$work/release" "$work/main.hex" "$work" "$sizes"
