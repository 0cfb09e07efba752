#!/usr/bin/env bash
# Flashes simulated modems through the kernel's own serial drivers: a Debian 12 guest in
# qemu-system-x86_64 (software emulation, no KVM) with one 16550 UART (the 8250 driver) and one
# FTDI FT232 USB adapter on an emulated xHCI controller (ftdi_sio), each wired to a zanmodem-sim
# on this machine paced at 115200 bit/s. In the guest, as a user: --list-ports, a flash through
# /dev/serial/by-id/usb-..., one through the UART, --flash --all of both, the adapter unplugged
# in the middle of an upload and a second run after it is plugged in again. Every image the
# simulators receive is compared with the one the release carries. Before the guest, the same
# flash runs on this machine through a pseudo-terminal, for comparison.
#
# The guest is made once and kept in build/hardware-loop/ (never committed): debootstrap of
# Debian 12 from the mirror apt uses here, Debian's stock kernel and its modules, udev,
# python3-minimal and strace, then the project's .deb (made by scripts/package.sh) installed
# with its dependencies. A new .deb is installed into the kept system; the disk image is made
# again only when the system changed. The guest runs on a throw-away overlay (-snapshot).
#
# Usage: scripts/hardware-loop.sh [--rebuild] [--timeout SECONDS] [--only STEPS] [--no-pty]
#   --rebuild   make the guest system from scratch (debootstrap again)
#   --timeout   give up on the guest after so many seconds (default 900)
#   --only      run only these guest steps (comma-separated: list-ports, flash-usb,
#               flash-uart, flash-all, unplug, recover)
#   --no-pty    leave out the comparison run through a pseudo-terminal
# Needs root (debootstrap, chroot). Installs qemu-system-x86, debootstrap, e2fsprogs and socat
# with apt-get when they are missing. The results, the report and the guest's console log are left
# in build/hardware-loop/run/. Exit status 0 when every check passed.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

rebuild=0
timeout=900
driver_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rebuild) rebuild=1; shift ;;
    --timeout) timeout=${2:?--timeout needs a number of seconds}; shift 2 ;;
    --only) driver_args+=(--only "${2:?--only needs a list of steps}"); shift 2 ;;
    --no-pty) driver_args+=(--no-pty); shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "hardware-loop: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  echo "hardware-loop: needs root (debootstrap and chroot build the guest)" >&2
  exit 1
fi

started=$(date +%s)
say() { echo "hardware-loop: $* ($(($(date +%s) - started)) s)"; }

missing=()
for tool in qemu-system-x86_64:qemu-system-x86 debootstrap:debootstrap mkfs.ext4:e2fsprogs \
            python3:python3 socat:socat; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if ((${#missing[@]})); then
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The programs for this machine's side (simulators, the comparison run) and the .deb.
scripts/package.sh >/dev/null
debs=()
for deb in build/zanflash*_amd64.deb; do
  case "$deb" in *simulator*) ;; *) debs+=("$deb") ;; esac
done
[ ${#debs[@]} -gt 0 ] || { echo "hardware-loop: scripts/package.sh made no .deb" >&2; exit 1; }

cache=$top/build/hardware-loop
root=$cache/root
mkdir -p "$cache"
# The mirror apt is set up with here, for debootstrap.
mirror=$(scripts/debian_mirror.sh)

trap 'umount "$root/proc" 2>/dev/null || true' EXIT
in_root() {
  mount -t proc proc "$root/proc"
  local status=0
  chroot "$root" /bin/sh -ec "$1" || status=$?
  umount "$root/proc"
  return "$status"
}

base_packages=linux-image-amd64,udev,kmod,util-linux,procps,python3-minimal,strace
if [ "$rebuild" = 1 ] || [ "$(cat "$cache/base.stamp" 2>/dev/null)" != "$base_packages" ]; then
  say "making the guest system with debootstrap"
  rm -rf -- "$root" "$cache/root.new" "$cache/deb.stamp" "$cache/disk.img"
  debootstrap --variant=minbase --include="$base_packages" bookworm "$cache/root.new" "$mirror" \
    >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log" >&2; exit 1; }
  mv "$cache/root.new" "$root"
  # A user of the machine, in the group that may open serial devices.
  chroot "$root" useradd --create-home --groups dialout --shell /bin/sh zan
  echo hwloop >"$root/etc/hostname"
  install -m 0755 /dev/stdin "$root/usr/local/sbin/hwloop-init" <<'EOF'
#!/bin/sh
# First process of the guest: the file systems, udev (for /dev/serial/by-id), the host's share,
# then the checks it holds; the machine powers off when they end.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc 2>/dev/null
mount -t sysfs sysfs /sys 2>/dev/null
mount -t devtmpfs devtmpfs /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
mount -o remount,rw /
hostname hwloop
/lib/systemd/systemd-udevd --daemon
udevadm trigger --type=subsystems --action=add
udevadm trigger --type=devices --action=add
udevadm settle --timeout=60
modprobe 9pnet_virtio
mkdir -p /mnt/host
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 hostshare /mnt/host
sh /mnt/host/guest.sh </dev/null >/dev/ttyS0 2>&1
sync
echo 1 >/proc/sys/kernel/sysrq
echo o >/proc/sysrq-trigger
sleep 60
EOF
  echo "$base_packages" >"$cache/base.stamp"
fi

# What the packages hold (their control files and the sums of their files), not the .deb's own
# bytes, which change with every build's time stamps.
deb_sums=$(for deb in "${debs[@]}"; do dpkg-deb --info "$deb" control md5sums; done | sha256sum |
           cut -d' ' -f1)
if [ "$(cat "$cache/deb.stamp" 2>/dev/null)" != "$deb_sums" ]; then
  say "installing ${debs[*]} into the guest system"
  rm -f "$root"/tmp/*.deb
  cp "${debs[@]}" "$root/tmp/"
  in_root 'export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends --reinstall /tmp/*.deb >/dev/null
    apt-get clean
    rm -f /tmp/*.deb'
  echo "$deb_sums" >"$cache/deb.stamp"
  rm -f "$cache/disk.img"
fi

if [ ! -f "$cache/disk.img" ]; then
  say "making the disk image"
  size_mb=$(($(du -sm "$root" | cut -f1) + 512))
  rm -f "$cache/disk.img.new"
  truncate -s "${size_mb}M" "$cache/disk.img.new"
  mkfs.ext4 -q -F -L hwloop -d "$root" "$cache/disk.img.new"
  cp "$root"/boot/vmlinuz-* "$cache/vmlinuz"
  cp "$root"/boot/initrd.img-* "$cache/initrd.img"
  mv "$cache/disk.img.new" "$cache/disk.img"
fi
say "guest ready"
status=0

python3 scripts/hardware_loop.py --build "$top/build" --guest "$cache" --run "$cache/run" \
  --timeout "$timeout" "${driver_args[@]}" || status=$?
say "done"
exit "$status"
