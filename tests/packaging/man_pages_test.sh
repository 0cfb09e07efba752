#!/usr/bin/env bash
# The manual pages as man-db reads them: each renders without a warning, has the sections a
# page needs, and has the NAME line that lexgrog (and so apropos and whatis) takes from it.
# Usage: man_pages_test.sh MAN_DIR    Exit status 77 (skipped) when man or lexgrog is missing.
set -euo pipefail
dir=${1:?usage: man_pages_test.sh MAN_DIR}
for tool in man lexgrog; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs man-db)"
    exit 77
  fi
done

failed=0
fail() { echo "FAIL: $*"; failed=1; }
for program in zanflash zanflash-cli zanpack zanmodem-sim; do
  page=$dir/$program.1.gz
  [ -f "$page" ] || { fail "$page is missing"; continue; }
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$program: man warns: $warnings"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || fail "$program: no $section section"
  done
  whatis=$(lexgrog "$page" || true)
  case "$whatis" in
    *"\"$program - "*) ;;
    *) fail "$program: lexgrog reads no NAME line: $whatis" ;;
  esac
done
# The options come from the programs' own --help.
text=$(MANWIDTH=80 man -l "$dir/zanflash-cli.1.gz")
grep -q -- "--build FILE" <<<"$text" || fail "zanflash-cli: --build is not described"
text=$(MANWIDTH=80 man -l "$dir/zanflash.1.gz")
grep -q "zanflash \[/ud\] \[RELEASE\]" <<<"$text" || fail "zanflash: no synopsis with RELEASE"
text=$(MANWIDTH=80 man -l "$dir/zanmodem-sim.1.gz")
grep -q -- "--verdict" <<<"$text" || fail "zanmodem-sim: --verdict is not described"
[ "$failed" = 0 ] && echo "manual pages: all four read well"
exit "$failed"
