#!/usr/bin/env bash
# The bash completions as bash-completion loads them: each file is found by bash-completion's
# own loader (from BASH_COMPLETION_USER_DIR, as it finds the installed ones in
# /usr/share/bash-completion/completions), and the function that `complete -p` names for the
# command is run on a command line, as pressing Tab does.
# Usage: completion_test.sh COMPLETION_DIR   Exit status 77 (skipped) without bash-completion.
set -euo pipefail
source_dir=${1:?usage: completion_test.sh COMPLETION_DIR}
main=/usr/share/bash-completion/bash_completion
if [ ! -f "$main" ]; then
  echo "SKIP: bash-completion is not installed (scripts/setup.sh installs it)"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zan-completion.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/user/completions" "$work/files"
for file in "$source_dir"/*; do
  ln -s "$(cd "$(dirname "$file")" && pwd)/$(basename "$file")" "$work/user/completions/"
done
touch "$work/files/ZANQ3-EU" "$work/files/ZANQ3-DE"

# Prints the candidates for the command line given as words; the last word is the one being
# completed.
candidates() {
  (cd "$work/files" && BASH_COMPLETION_USER_DIR="$work/user" bash --norc --noprofile -c '
    source "$0"
    _completion_loader "$1" || true
    registered=$(complete -p "$1" 2>/dev/null) || { echo "no completion for $1" >&2; exit 1; }
    read -r -a parts <<<"$registered"
    function=
    for ((i = 0; i < ${#parts[@]}; i++)); do
      [[ ${parts[i]} == -F ]] && function=${parts[i + 1]}
    done
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' "$main" "$@")
}

failed=0
expect() {  # WANTED... -- WORDS...
  local wanted=() got
  while [ "$1" != -- ]; do wanted+=("$1"); shift; done
  shift
  got=$(candidates "$@" | sort | tr '\n' ' ')
  local want
  want=$(printf '%s\n' "${wanted[@]}" | sort | tr '\n' ' ')
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$*' completes to '$got', expected '$want'"
    failed=1
  fi
}
by_id=()
for device in /dev/serial/by-id/*; do [ -e "$device" ] && by_id+=("$device"); done

expect --port -- zanflash-cli --p
expect --build -- zanflash-cli --bu
expect --list-ports --log -- zanflash-cli --l
expect --json -- zanflash-cli --j
expect --identify -- zanflash-cli --i
expect 1 2 3 4 "${by_id[@]}" -- zanflash-cli --port ""
expect 1 2 3 4 "${by_id[@]}" -- zanflash-cli -q -p ""
expect --quiet -- zanflash-cli --q
expect --all --build --com --debug --flash --help --identify --json --list-ports --log --port --quiet \
  --version -V -h -p -q -v -- zanflash-cli -
expect --help --version -V -h -- zanflash -
expect --help --version -V -h -- zanpack -
expect --verbose --verdict --version -- zanmodem-sim --ver
expect ZANQ3-DE ZANQ3-EU -- zanflash-cli --build ZAN
expect ZANQ3-DE ZANQ3-EU -- zanflash-cli --flash --log ZANQ3
expect build -- zanpack b
expect --boot --boot-model --built-for -- zanpack build --b
expect ZANQ3-DE ZANQ3-EU -- zanpack info ZAN
expect de -- zanpack build --language d
expect --sound --strip -- zanpack build --s
expect auto success rx-timeout silent -- zanmodem-sim --verdict ""
expect --link --lowercase -- zanmodem-sim --l
expect /ud /usr -- zanflash /u
expect ZANQ3-DE ZANQ3-EU -- zanflash /ud ZAN
[ "$failed" = 0 ] && echo "completion: every case completes as expected"
exit "$failed"
