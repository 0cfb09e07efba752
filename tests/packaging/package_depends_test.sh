#!/usr/bin/env bash
# The packages by role, as apt resolves them on a system that has nothing installed yet: the
# terminal package pulls Qt Core and Qt SerialPort and no display, GUI, audio or multimedia
# library; the window package does pull the GUI (so that the check is seen to find it), and
# zanflash-tools needs no Qt at all. The packages are made afresh with cpack into a folder of the
# test's own, and apt-get only simulates, against an empty list of installed packages.
# Usage: package_depends_test.sh BUILD_DIR
# Exit status 77 (skipped) without cpack, dpkg-deb or apt's package lists.
set -euo pipefail
build=${1:?usage: package_depends_test.sh BUILD_DIR}
for tool in cpack apt-get dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if ! apt-cache show libqt6core6 >/dev/null 2>&1; then
  echo "SKIP: apt knows no package libqt6core6 (run apt-get update)"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zan-depends.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
: >"$work/status"

failed=0
fail() { echo "FAIL: $*"; failed=1; }
# The packages apt would install for the given local packages, one name a line.
pulled() {
  local debs=()
  for package in "$@"; do debs+=("$work/debs/${package}_"*_amd64.deb); done
  apt-get install --simulate --no-install-recommends -o Dir::State::status="$work/status" \
    -o Debug::NoLocking=1 "${debs[@]}" 2>"$work/apt.err" | awk '$1 == "Inst" { print $2 }' ||
    { cat "$work/apt.err"; return 1; }
}
display_or_sound='^(libx11|libxcb|libxkb|libwayland|libgl(1|x|es|vnd)|libegl|libopengl|libvulkan|libdrm|libqt6gui|libqt6widgets|libqt6multimedia|libqt6network|libpulse|libasound|libpipewire|libgstreamer|gstreamer|libavcodec|libfontconfig|libfreetype)'

cli=$(pulled zanflash-cli)
for needed in libqt6core6 libqt6serialport6 zanflash-cli; do
  grep -qx "$needed" <<<"$cli" || fail "zanflash-cli does not pull $needed: $cli"
done
if grep -E "$display_or_sound" <<<"$cli" >"$work/bad"; then
  fail "zanflash-cli pulls a display, GUI or sound library: $(paste -sd ' ' "$work/bad")"
fi
grep -q zanflash-sound <<<"$cli" && fail "zanflash-cli pulls zanflash-sound without recommends"

window=$(pulled zanflash zanflash-cli zanflash-sound)
for needed in libqt6gui6 libx11-6 libqt6multimedia6 zanflash-cli zanflash-sound; do
  grep -qx "$needed" <<<"$window" || fail "zanflash does not pull $needed"
done

tools=$(pulled zanflash-tools)
grep -q '^libqt6' <<<"$tools" && fail "zanflash-tools pulls Qt: $(grep '^libqt6' <<<"$tools" | paste -sd ' ')"

[ "$failed" = 0 ] && echo "zanflash-cli pulls $(wc -l <<<"$cli") packages on an empty system, none for display or sound"
exit "$failed"
