#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer (preset
# "asan") and runs it. The sanitizers of every process, the tests and the programs they start
# (zanmodem-sim, zanflash-cli, zanpack), write their reports to build-asan/sanitizer-reports/;
# a failing test or any report there fails the run. Leaks inside Qt and the libraries below it
# are suppressed by tests/lsan.supp; leaks of our own code never are.
# Usage: scripts/asan.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh asan

reports=$PWD/build-asan/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

status=0
ctest --preset asan ${JOBS:+-j "$JOBS"} "$@" || status=$?

shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
  for report in "${found[@]}"; do
    echo "---- $report" >&2
    head -80 "$report" >&2
  done
  echo "asan: ${#found[@]} sanitizer report(s) in $reports" >&2
  status=1
fi
if ((status == 0)); then
  echo "asan: the whole suite passed with AddressSanitizer and UndefinedBehaviorSanitizer, no report"
fi
exit "$status"
