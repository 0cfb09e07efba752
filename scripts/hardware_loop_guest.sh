#!/bin/sh
# The checks inside the guest of scripts/hardware-loop.sh, run as root by the guest's first
# process with its output on the console (which the host reads line by line). The flash runs
# themselves run as the user zan (group dialout), as a user would run them. Every step is framed
# by "@@hwloop STEP begin" and "@@hwloop STEP end status=N"; the host unplugs and plugs the USB
# adapter when it reads "@@hwloop unplug begin" plus the upload's progress and "@@hwloop replug
# wait". Files go to /mnt/host/out.
set -u
share=/mnt/host
out=$share/out
mkdir -p "$out"
mark() { echo "@@hwloop $*"; }
# The steps to run: those the host listed in $share/steps, else all.
wanted() { [ ! -s "$share/steps" ] || grep -qx "$1" "$share/steps"; }

mark boot uptime="$(cut -d' ' -f1 /proc/uptime)" kernel="$(uname -r)"

# What the machine has: the tty devices with their UART type and driver, the by-id links, what
# udev knows of the adapter.
facts() {
  for tty in /sys/class/tty/ttyS* /sys/class/tty/ttyUSB*; do
    [ -e "$tty" ] || continue
    driver=
    [ -e "$tty/device/driver" ] && driver=$(basename "$(readlink -f "$tty/device/driver")")
    echo "$(basename "$tty") type=$(cat "$tty/type" 2>/dev/null || echo -) driver=${driver:--}"
  done
  ls -l /dev/serial/by-id/ 2>&1
}
facts >"$out/ttys.txt"
cat "$out/ttys.txt"

usb_device() { ls /dev/serial/by-id/usb-* 2>/dev/null | head -n 1; }
usb=$(usb_device)
uart=/dev/ttyS1
[ -n "$usb" ] && udevadm info --query=property --name="$usb" >"$out/udev-usb.txt" 2>&1

release=/home/zan/zanflash-demo
runuser -u zan -- zanpack build --program /usr/bin/zanflash-cli --main "$share/ZANQ3.HEX" \
  --ati3 "ZAN 56K q3" --main-model ZQ3M56 --built-for "Demo release" --language en \
  --country 0 -o "$release"

# step NAME DEVICES COMMAND...: runs COMMAND as zan with the output queue of each device in
# DEVICES (blank-separated) sampled meanwhile; the output goes to the console and to NAME.log.
step() {
  name=$1
  devices=$2
  shift 2
  wanted "$name" || return 0
  mark "$name" begin
  samplers=
  n=0
  for device in $devices; do
    n=$((n + 1))
    python3 "$share/outq.py" "$device" "$out/$name.outq.$n" &
    samplers="$samplers $!"
    echo "$device" >"$out/$name.outq.$n.device"
    # The sampler holds the device before the program opens it (see outq.py).
    for _ in $(seq 1 100); do
      [ -s "$out/$name.outq.$n" ] && break
      sleep 0.1
    done
  done
  for device in $devices; do
    echo "$device: $(stty -F "$device" -a 2>&1 | tr '\n' ' ')" >>"$out/$name.stty"
  done
  (
    "$@" 2>&1
    echo $? >"$out/$name.status"
  ) | tee "$out/$name.log"
  for pid in $samplers; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  mark "$name" end status="$(cat "$out/$name.status")"
}
as_zan() { runuser -u zan -- "$@"; }

step list-ports "" as_zan zanflash-cli --list-ports
step flash-usb "$usb" as_zan zanflash-cli --build "$release" --flash --port "$usb" \
  --log "$out/flash-usb.runlog"
step flash-uart "$uart" as_zan zanflash-cli --build "$release" --flash --port "$uart" \
  --log "$out/flash-uart.runlog"
step flash-all "$usb $uart" as_zan zanflash-cli --build "$release" --flash --all --port "$usb" \
  --port "$uart"
# The unplug: under strace, to see what the program's calls return once the device is gone.
step unplug "$usb" strace -f --seccomp-bpf -tt -u zan -o "$out/unplug.strace" \
  -e trace=openat,close,read,write,ioctl,poll,ppoll -e signal=none \
  env HOME=/home/zan USER=zan LOGNAME=zan zanflash-cli --build "$release" --flash --port "$usb" \
  --log "$out/unplug.runlog"
wanted unplug || { dmesg >"$out/dmesg.txt"; mark done; exit 0; }
dmesg >"$out/dmesg-unplug.txt"

mark replug wait
for _ in $(seq 1 120); do
  usb=$(usb_device)
  [ -n "$usb" ] && break
  sleep 0.5
done
udevadm settle --timeout=30
usb=$(usb_device)
mark replug done device="${usb:-none}"
if [ -n "$usb" ]; then
  step recover "$usb" as_zan zanflash-cli --build "$release" --flash --port "$usb" \
    --log "$out/recover.runlog"
fi
dmesg >"$out/dmesg.txt"
mark done
