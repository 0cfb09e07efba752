#!/usr/bin/env bash
# Runs a window program under a virtual X server and keeps the picture that its main window
# saves of itself (the window writes a PNG to $ZANFLASH_SCREENSHOT each time Start Over becomes
# enabled, that is at the end of a scan and at the end of a flash run; the last one stays).
#
# Usage: scripts/screenshot.sh [--timeout SECONDS] OUT.png PROGRAM [ARGS...]
#   --timeout     stop the program after this many seconds if it has not ended (default 120)
# scripts/demo.sh --screenshot OUT.png [--mid-upload] makes a demo release and its simulated
# modems and runs this (the README's picture).
# The environment is passed on, so ZANFLASH_COM1..4, ZANFLASH_DRIVE_C etc. reach the program.
# Exit status: 0 when OUT.png was written, 1 otherwise, 2 bad usage.
set -euo pipefail

timeout_s=120
if [ "${1:-}" = "--timeout" ]; then
  timeout_s=${2:?--timeout needs a number}
  shift 2
fi
if [ $# -lt 2 ]; then
  echo "usage: $0 [--timeout SECONDS] OUT.png PROGRAM [ARGS...]" >&2
  exit 2
fi
out=$1
shift
case "$out" in
  /*) ;;
  *) out="$PWD/$out" ;;
esac

rm -f -- "$out"
status=0
# With openbox installed (scripts/setup.sh installs it) the window runs under a window manager,
# as on a desktop: it gets its frame and its boxes open where they would.
ZANFLASH_SCREENSHOT="$out" QT_QPA_PLATFORM=xcb \
  timeout --kill-after=5 "$timeout_s" \
  xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96" bash -c '
    wm=
    if command -v openbox >/dev/null; then
      openbox >/dev/null 2>&1 &
      wm=$!
      for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.05
      done
    fi
    status=0
    "$@" || status=$?
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    exit "$status"
  ' bash "$@" || status=$?

if [ ! -s "$out" ]; then
  echo "screenshot: no picture was saved (the program ended with status $status)" >&2
  exit 1
fi
echo "screenshot: $out"
