#!/usr/bin/env bash
# Runs a test program on a virtual X server with a window manager (openbox), on the xcb
# platform, as a desktop would. Exit status 77 (skipped) when Xvfb, openbox or xprop is missing.
# Usage: under_xvfb.sh PROGRAM [ARGS...]
set -euo pipefail
for tool in xvfb-run openbox xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs xvfb, openbox and x11-utils)"
    exit 77
  fi
done
export QT_QPA_PLATFORM=xcb
exec xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  # Until the window manager has taken the screen.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
  status=0
  "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  exit "$status"
' bash "$@"
