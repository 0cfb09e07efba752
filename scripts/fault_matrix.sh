#!/usr/bin/env bash
# The fault matrix: whole runs of zanflash-cli against zanmodem-sim, each with one fault (the
# modem unplugged at every step, a line held too long, noise, late answers at every time-out, a
# port held by another program, a drive-C folder that is read-only, full or not the user's, a
# missing program file, a bad trailer, symlinks, hard links and FIFOs under the temporary files'
# names, a drive-C folder others may write, a release renamed over mid-run, a damaged member,
# files that are no release, SIGINT during the upload, a member
# whose stored name holds a path). Prints a table of case and outcome; exit status 1 when any
# case misbehaves.
#
# Usage: scripts/fault_matrix.sh [--jobs N] [--only REGEX] [--list] [--keep] [--markdown FILE]
# Builds with scripts/setup.sh (preset "default", folder build/) unless BUILD_DIR names a build
# folder to use instead; then only the three programs the matrix runs are brought up to date.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${BUILD_DIR:-}" ]]; then
  scripts/setup.sh default
  BUILD_DIR=build
else
  cmake --build "$BUILD_DIR" ${JOBS:+--parallel "$JOBS"} --target zanflash-cli zanpack zanmodem-sim
fi

matrix=(python3 tests/faults/fault_matrix.py --build-dir "$BUILD_DIR" "$@")
# As root the drive-C cases mount a read-only bind and small tmpfs folders. In a mount namespace
# of its own those mounts vanish with the matrix, however it ends.
if [[ $(id -u) -eq 0 ]] && unshare --mount --propagation private true 2>/dev/null; then
  exec unshare --mount --propagation private "${matrix[@]}"
fi
exec "${matrix[@]}"
