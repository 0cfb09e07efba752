#!/usr/bin/env bash
# Builds the Debian packages (zanflash and zanflash-simulator) into build/.
#
# Usage: scripts/package.sh [--lint] [--check-clean]
#   --lint         also checks both packages with lintian (any error fails; warnings are
#                  printed) and validates the AppStream metadata and the desktop entry that
#                  the zanflash package installs
#   --check-clean  also installs the zanflash package into a fresh minimal Debian 12 system
#                  (made with debootstrap in a temporary folder; needs root and the Debian
#                  mirror) and runs there: zanflash-cli --help, zanpack --help, man
#                  zanflash-cli, the completion of "zanflash-cli --p" through bash-completion,
#                  and appstreamcli validate on the installed metadata
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
lint=0
for arg in "$@"; do
  case "$arg" in
    --check-clean) check=1 ;;
    --lint) lint=1 ;;
    *) echo "usage: $0 [--lint] [--check-clean]" >&2; exit 2 ;;
  esac
done

scripts/setup.sh default
rm -f build/zanflash*_amd64.deb
(cd build && cpack -G DEB >/dev/null)
ls -1 build/zanflash*_amd64.deb

if [ "$lint" = 1 ]; then
  status=0
  lintian --fail-on error build/zanflash_*_amd64.deb build/zanflash-simulator_*_amd64.deb ||
    status=$?
  [ "$status" = 0 ] || { echo "package: lintian found errors" >&2; exit 1; }
  unpacked=$(mktemp -d "${TMPDIR:-/tmp}/zanflash-deb.XXXXXX")
  dpkg-deb -x build/zanflash_*_amd64.deb "$unpacked"
  status=0
  appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml || status=$?
  desktop-file-validate "$unpacked/usr/share/applications/zanflash.desktop" || status=$?
  rm -rf -- "$unpacked"
  [ "$status" = 0 ] || { echo "package: the metadata or the desktop entry is not valid" >&2; exit 1; }
  echo "package: lintian without errors; metadata and desktop entry valid"
fi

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
  test -f /usr/share/icons/hicolor/scalable/apps/zanflash.svg
  # What a desktop user reaches for: the manual, Tab, the software centre.
  apt-get install -y -qq --no-install-recommends man-db bash-completion appstream >/dev/null 2>&1
  MANWIDTH=80 man zanflash-cli | grep -q "^NAME"
  echo "man zanflash-cli: $(MANWIDTH=80 man zanflash-cli | sed -n "/^NAME/{n;p;q}" | sed "s/^ *//")"
  completed=$(bash -c '"'"'
    source /usr/share/bash-completion/bash_completion
    _completion_loader zanflash-cli
    function=$(complete -p zanflash-cli | sed -n "s/.*-F \([^ ]*\).*/\1/p")
    COMP_WORDS=(zanflash-cli --p); COMP_CWORD=1; COMP_LINE="zanflash-cli --p"
    COMP_POINT=${#COMP_LINE}
    "$function" zanflash-cli --p zanflash-cli
    printf "%s\n" "${COMPREPLY[@]}"
  '"'"')
  echo "zanflash-cli --p<Tab>: $completed"
  test "$completed" = --port
  appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml
  status=0
  ZANFLASH_DRIVE_C=/tmp/drive-c timeout 20 zanflash-cli --build /nonexistent >/dev/null 2>&1 || status=$?
  echo "zanflash-cli --build of a file that is no release: exit status $status"
  test "$status" -eq 4
'
echo "package: installed and ran on a clean Debian 12 system"
