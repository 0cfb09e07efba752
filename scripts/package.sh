#!/usr/bin/env bash
# Builds the Debian packages (zanflash and zanflash-simulator) into build/.
#
# Usage: scripts/package.sh [--check-clean]
#   --check-clean  also installs the zanflash package into a fresh minimal Debian 12 system
#                  (made with debootstrap in a temporary folder; needs root and the Debian
#                  mirror) and runs its zanflash-cli --help and zanpack --help there
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
case "${1:-}" in
  --check-clean) check=1 ;;
  "") ;;
  *) echo "usage: $0 [--check-clean]" >&2; exit 2 ;;
esac

scripts/setup.sh default
(cd build && cpack -G DEB >/dev/null)
ls -1 build/zanflash*_amd64.deb

[ "$check" = 1 ] || exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "package: --check-clean needs root (debootstrap and chroot)" >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/zanflash-clean.XXXXXX")
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf -- "$root"
}
trap cleanup EXIT
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null 2>&1
cp build/zanflash_*_amd64.deb "$root/tmp/"
mount -t proc proc "$root/proc"
chroot "$root" /bin/sh -ec '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq /tmp/zanflash_*_amd64.deb >/dev/null 2>&1
  zanflash-cli --help | head -n 3
  zanpack --help | head -n 1
  test -f /usr/share/applications/zanflash.desktop
  test -f /usr/share/icons/hicolor/64x64/apps/zanflash.png
  status=0
  ZANFLASH_DRIVE_C=/tmp/drive-c timeout 20 zanflash-cli --build /nonexistent >/dev/null 2>&1 || status=$?
  echo "zanflash-cli --build of a file that is no release: exit status $status"
  test "$status" -eq 4
'
echo "package: installed and ran on a clean Debian 12 system"
