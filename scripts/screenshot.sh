#!/usr/bin/env bash
# Runs a window program under a virtual X server and keeps the picture that its main window
# saves of itself (the window writes a PNG to $ZANFLASH_SCREENSHOT each time Start Over becomes
# enabled, that is at the end of a scan and at the end of a flash run; the last one stays).
#
# Usage: scripts/screenshot.sh [--timeout SECONDS] OUT.png PROGRAM [ARGS...]
#        scripts/screenshot.sh [--timeout SECONDS] --mid-upload OUT.png
#   --timeout     stop the program after this many seconds if it has not ended (default 120)
#   --mid-upload  the README's picture: makes a demo release of the window program (as
#                 scripts/demo.sh does, from build/), puts a ZAN 56K q3 that needs the update on
#                 COM2 and a modem of another product on COM4 (simulated, at 115200 bit/s),
#                 presses FLASH! and saves the window once the gauge is past half way
# The environment is passed on, so ZANFLASH_COM1..4, ZANFLASH_DRIVE_C etc. reach the program.
# Exit status: 0 when OUT.png was written, 1 otherwise, 2 bad usage.
set -euo pipefail

timeout_s=120
if [ "${1:-}" = "--timeout" ]; then
  timeout_s=${2:?--timeout needs a number}
  shift 2
fi
mid_upload=0
if [ "${1:-}" = "--mid-upload" ]; then
  mid_upload=1
  shift
fi
if [ $# -lt $((2 - mid_upload)) ]; then
  echo "usage: $0 [--timeout SECONDS] OUT.png PROGRAM [ARGS...]" >&2
  echo "       $0 [--timeout SECONDS] --mid-upload OUT.png" >&2
  exit 2
fi
out=$1
shift
case "$out" in
  /*) ;;
  *) out="$PWD/$out" ;;
esac

if [ "$mid_upload" = 1 ]; then
  top=$(cd "$(dirname "$0")/.." && pwd)
  bin=$top/build
  demo=$(mktemp -d "${TMPDIR:-/tmp}/zanflash-shot.XXXXXX")
  pids=()
  cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf -- "$demo"
  }
  trap cleanup EXIT
  python3 "$top/scripts/make_hex.py" "$demo/ZANQ3.HEX" --bytes 438079
  "$bin/tools/zanpack/zanpack" build --program "$bin/app/zanflash" --main "$demo/ZANQ3.HEX" \
    --ati3 "ZAN 56K q3" --main-model ZQ3M56 --built-for "Demo release" --language en \
    --country 0 -o "$demo/zanflash"
  sim=$bin/tools/zanmodem-sim/zanmodem-sim
  "$sim" --link "$demo/COM2" --ati3 "ZAN 56K q3" --model ZQ3M56 --baud 115200 &
  pids+=($!)
  "$sim" --link "$demo/COM4" --ati3 "QX 33.6 Voice" --model QX336 &
  pids+=($!)
  for link in "$demo/COM2" "$demo/COM4"; do
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
  done
  export ZANFLASH_COM1=$demo/COM1 ZANFLASH_COM2=$demo/COM2
  export ZANFLASH_COM3=$demo/COM3 ZANFLASH_COM4=$demo/COM4
  export ZANFLASH_DRIVE_C=$demo/drive-c ZANFLASH_AUTOMATE=flash-shot
  mkdir -p "$demo/work"
  cd "$demo/work"
  set -- "$demo/zanflash"
fi

rm -f -- "$out"
status=0
ZANFLASH_SCREENSHOT="$out" QT_QPA_PLATFORM=xcb \
  timeout --kill-after=5 "$timeout_s" \
  xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96" "$@" || status=$?

if [ ! -s "$out" ]; then
  echo "screenshot: no picture was saved (the program ended with status $status)" >&2
  exit 1
fi
echo "screenshot: $out"
