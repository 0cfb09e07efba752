#!/usr/bin/env bash
# zanflash [/ud] [RELEASE] from the outside, offscreen: a release named on the command line is
# read and the scan runs to its end (ZANFLASH_AUTOMATE=exit then chooses Exit: "exit" on
# stderr, status 0); the bare program, with no RELEASE, asks for a release first and starts no
# scan while the box is up; --help and --version (-h, -V) need no display.
# Usage: zanflash_command_line_test.sh ZANFLASH ZANPACK DEMO_RELEASE
set -euo pipefail
zanflash=${1:?usage: zanflash_command_line_test.sh ZANFLASH ZANPACK DEMO_RELEASE}
zanpack=${2:?}
demo_release=${3:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/zanflash-args.XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf -- "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen ZANFLASH_AUTOMATE=exit ZANFLASH_DRIVE_C=$work/drive
for n in 1 2 3 4; do export "ZANFLASH_COM$n=$work/absent-com$n"; done
mkdir -p "$work/drive"
cd "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

python3 "$demo_release" --zanpack "$zanpack" --program "$zanflash" --hex "$work/image.hex" \
  --bytes 2000 -o "$work/release"

status=0
timeout 60 "$zanflash" /ud "$work/release" 2>"$work/release.err" >/dev/null || status=$?
[ "$status" = 0 ] || fail "zanflash /ud RELEASE ended with status $status"
grep -q "^exit " "$work/release.err" || fail "zanflash /ud RELEASE did not get to the end of its scan"

# The bare program: the box is up, so no scan ends and nothing chooses Exit.
"$zanflash" 2>"$work/bare.err" >/dev/null &
pid=$!
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the bare zanflash ended instead of asking for a release"
grep -q "^exit " "$work/bare.err" && fail "the bare zanflash ran its scan without a release"

for option in --version -V; do
  "$zanflash" "$option" | grep -Eq "^zanflash [0-9]+\.[0-9]+" || fail "$option: no version line"
  "$zanflash" "$option" | sed -n 2p | grep -qx "no firmware" ||
    fail "$option: the bare program names no firmware"
done
for option in --help -h; do
  "$zanflash" "$option" | grep -q "^Usage: zanflash \[/ud\] \[RELEASE\]" || fail "$option: no usage line"
done
help=$("$zanflash" --help | tr '\n' ' ')
for status in "0 flashed" "1 a flash run" "3 an incompatible" "4 no release" "5 nothing to do"; do
  grep -qF "$status" <<<"$help" || fail "--help has no exit status $status"
done
[ "$failed" = 0 ] && echo "zanflash: RELEASE is read, the bare program asks, --help and --version"
exit "$failed"
