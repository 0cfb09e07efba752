#!/usr/bin/env bash
# The manual pages as man-db and mandoc read them: each passes mandoc's lint without a word,
# renders without a warning, has every section a page of ours has, has the NAME line that
# lexgrog (and so apropos and whatis) takes from it, names every option its program's --help
# names, and (the two flash programs) every ZANFLASH_ variable their sources read.
# Usage: man_pages_test.sh MAN_DIR SOURCE_DIR PROGRAM...   (each PROGRAM the built program)
# Exit status 77 (skipped) when man, lexgrog or mandoc is missing.
set -euo pipefail
dir=${1:?usage: man_pages_test.sh MAN_DIR SOURCE_DIR PROGRAM...}
source_dir=${2:?usage: man_pages_test.sh MAN_DIR SOURCE_DIR PROGRAM...}
shift 2
for tool in man lexgrog mandoc; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs man-db and mandoc)"
    exit 77
  fi
done

sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO")
failed=0
fail() { echo "FAIL: $*"; failed=1; }
for binary in "$@"; do
  program=$(basename "$binary")
  page=$dir/$program.1.gz
  [ -f "$page" ] || { fail "$page is missing"; continue; }
  lint=$(zcat "$page" | mandoc -Tlint -W style 2>&1 || true)
  [ -z "$lint" ] || fail "$program: mandoc -Tlint: $lint"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$program: man warns: $warnings"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in "${sections[@]}"; do
    grep -q "^$section\$" <<<"$text" || fail "$program: no $section section"
  done
  # The sections in the order a reader expects them.
  order=$(grep -E "^($(IFS='|'; echo "${sections[*]}"))\$" <<<"$text" | paste -sd '|')
  [ "$order" = "$(IFS='|'; echo "${sections[*]}")" ] || fail "$program: sections out of order: $order"
  whatis=$(lexgrog "$page" || true)
  case "$whatis" in
    *"\"$program - "*) ;;
    *) fail "$program: lexgrog reads no NAME line: $whatis" ;;
  esac
  # Every option of --help is in the page (the page is written by hand, so it can fall behind).
  help=$(QT_QPA_PLATFORM=offscreen "$binary" --help)
  options=$(grep -oE -- "(^|[ [|,])--?[a-zA-Z][a-zA-Z0-9-]*" <<<"$help" | sed 's/^[ [|,]//' | sort -u)
  [ -n "$options" ] || fail "$program: no option read from --help"
  for option in $options; do
    grep -qF -- "$option" <<<"$text" || fail "$program: $option is in --help but not in the page"
  done
  # Every ZANFLASH_ variable the flash programs' sources name is under ENVIRONMENT.
  case "$program" in
    zanflash) folders=(platform payload modem engine window) ;;
    zanflash-cli) folders=(platform payload modem engine terminal supervisor) ;;
    *) continue ;;
  esac
  environment=$(sed -n '/^ENVIRONMENT$/,/^FILES$/p' <<<"$text")
  variables=$(cd "$source_dir" && grep -rhoE --include='*.cpp' --include='*.h' \
    '"ZANFLASH_[A-Z0-9_]+' "${folders[@]}" | tr -d '"' | sort -u)
  [ -n "$variables" ] || fail "$program: no ZANFLASH_ variable found in the sources"
  for variable in $variables; do
    grep -q "$variable" <<<"$environment" ||
      fail "$program: reads $variable, which ENVIRONMENT does not name"
  done
done
# Every form of the command line is in SYNOPSIS.
synopsis() { MANWIDTH=200 man -l "$dir/$1.1.gz" 2>/dev/null | sed -n '/^SYNOPSIS$/,/^DESCRIPTION$/p'; }
cli=$(synopsis zanflash-cli)
for form in "--flash --all" "--list-ports" "-V|--version" "-h|--help" "--json"; do
  grep -qF -- "$form" <<<"$cli" || fail "zanflash-cli: SYNOPSIS has no $form"
done
grep -qF "zanflash [/ud] [RELEASE]" <<<"$(synopsis zanflash)" || fail "zanflash: no synopsis with RELEASE"
pack=$(synopsis zanpack)
for form in "zanpack build" "zanpack info" "zanpack compress" "zanpack expand"; do
  grep -qF -- "$form" <<<"$pack" || fail "zanpack: SYNOPSIS has no $form"
done
# The exit statuses: the table of the single run and of the bench, signals included.
status=$(MANWIDTH=80 man -l "$dir/zanflash-cli.1.gz" 2>/dev/null | sed -n '/^EXIT STATUS$/,/^ENVIRONMENT$/p')
for code in 0 1 2 3 4 5 "129, 130, 143"; do
  grep -qE "^       $code\b" <<<"$status" || fail "zanflash-cli: EXIT STATUS has no $code"
done
[ "$(grep -c "^       129, 130, 143" <<<"$status")" = 2 ] ||
  fail "zanflash-cli: EXIT STATUS lacks the signals of the single run or of the bench"
[ "$failed" = 0 ] && echo "manual pages: all read well"
exit "$failed"
