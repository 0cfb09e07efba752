#!/usr/bin/env bash
# Builds the Debian packages into build/, one per role: zanflash-cli (the terminal program and
# the simulator; Qt Core and Qt SerialPort only), zanflash (the window, on top of it),
# zanflash-tools (zanpack) and zanflash-sound (the plug-in that plays a release's sound).
#
# Usage: scripts/package.sh [--lint] [--check-clean]
#   --lint         also checks every package with lintian (any error fails; warnings are
#                  printed) and validates the AppStream metadata and the desktop entry that
#                  the zanflash package installs
#   --check-clean  also installs the packages into a fresh minimal Debian 12 system (made with
#                  debootstrap in a temporary folder; needs root and the Debian mirror), one
#                  role after the other, printing what each pulls and its installed size:
#                  zanflash-cli alone (without recommends: no display or sound library may
#                  come with it), then zanflash-tools, then zanflash with zanflash-sound; and
#                  runs there zanflash-cli --help, zanpack --help, man zanflash-cli, the
#                  completion of "zanflash-cli --p" through bash-completion, and appstreamcli
#                  validate on the installed metadata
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
packages=(zanflash-cli zanflash zanflash-tools zanflash-sound)
rm -f build/zanflash*_amd64.deb
(cd build && cpack -G DEB >/dev/null)
for package in "${packages[@]}"; do ls -1 build/"$package"_*_amd64.deb; done

if [ "$lint" = 1 ]; then
  status=0
  debs=()
  for package in "${packages[@]}"; do debs+=(build/"$package"_*_amd64.deb); done
  lintian --fail-on error "${debs[@]}" || status=$?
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
  umount "$root/dev/pts" 2>/dev/null || true
  umount "$root/proc" 2>/dev/null || true
  rm -rf -- "$root"
}
trap cleanup EXIT
mirror=$(scripts/debian_mirror.sh)  # the mirror apt is set up with here
debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null 2>&1
mkdir -p "$root/tmp/debs"
cp build/zanflash*_amd64.deb "$root/tmp/debs/"
mount -t proc proc "$root/proc"
# The simulated modem opens a pseudo-terminal.
mkdir -p "$root/dev/pts"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
[ -e "$root/dev/ptmx" ] || ln -s pts/ptmx "$root/dev/ptmx"
chroot "$root" /bin/sh -ec '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # One role after the other; apt says what each one pulls and how much room it takes.
  take() {
    label=$1
    shift
    apt-get install -y --no-install-recommends "$@" >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }
    get=$(sed -n "s/^Need to get \([^ ]* [kMG]*B\).*/\1/p" /tmp/apt.log)
    room=$(sed -n "s/^After this operation, \([^ ]* [kMG]*B\) .*/\1/p" /tmp/apt.log)
    new=$(sed -n "s/.* \([0-9]*\) newly installed.*/\1/p" /tmp/apt.log)
    echo "install $label: $new packages, ${get:-0 B} to download, ${room:-0 B} installed"
  }
  own_size() { dpkg-query -W -f="\${Installed-Size} KiB" "$1"; }
  take "zanflash-cli (no recommends)" /tmp/debs/zanflash-cli_*_amd64.deb
  echo "  zanflash-cli itself: $(own_size zanflash-cli)"
  display=$(dpkg-query -W -f="\${Package}\n" | grep -E "^(libx11|libxcb|libwayland|libgl(1|x|es|vnd)|libegl|libqt6gui|libqt6widgets|libqt6multimedia|libpulse|libasound|libgstreamer)" || true)
  if [ -n "$display" ]; then
    echo "package: zanflash-cli pulled display or sound libraries:" $display >&2
    exit 1
  fi
  zanflash-cli --help | head -n 3
  zanflash-cli --version
  take zanflash-tools /tmp/debs/zanflash-tools_*_amd64.deb
  echo "  zanflash-tools itself: $(own_size zanflash-tools)"
  zanpack --help | head -n 1
  # A release for Japan and a simulated modem of the US: the refusal plays the sound, if it can.
  printf ":0100000000FF\n:00000001FF\n" >/tmp/image.hex
  zanpack build --program /usr/bin/zanflash-cli --main /tmp/image.hex --ati3 "ZAN 56K q3" \
    --main-model ZQ3M56 --language en --country 1 -o /tmp/release >/dev/null
  refuse() {
    zanmodem-sim --link /tmp/com1 & sim=$!
    for _ in $(seq 100); do [ -e /tmp/com1 ] && break; sleep 0.1; done
    status=0
    ZANFLASH_COM1=/tmp/com1 ZANFLASH_COM2= ZANFLASH_COM3= ZANFLASH_COM4= \
      ZANFLASH_DRIVE_C=/tmp/drive-c XDG_STATE_HOME=/tmp/state \
      timeout 60 /tmp/release --flash --debug >/dev/null 2>/tmp/refuse.err || status=$?
    kill $sim; wait $sim || true
    test "$status" -eq 3
    echo "  refused modem, $1: $(grep "no sound" /tmp/refuse.err || echo "the sound played")"
  }
  refuse "without zanflash-sound"
  take zanflash-sound /tmp/debs/zanflash-sound_*_amd64.deb
  echo "  zanflash-sound itself: $(own_size zanflash-sound)"
  refuse "with zanflash-sound"
  take zanflash /tmp/debs/zanflash_*_amd64.deb
  echo "  zanflash itself: $(own_size zanflash)"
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
