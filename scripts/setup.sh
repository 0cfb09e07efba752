#!/usr/bin/env bash
# Installs what the build and the tests need (Debian 12 / Ubuntu packages, only those missing),
# then configures and builds with the given CMake preset (default: "default"): everything, or
# only the given targets.
# Usage: scripts/setup.sh [preset [target...]]
# JOBS=N (or CMAKE_BUILD_PARALLEL_LEVEL=N) limits the build to N jobs at once; by default it
# takes every core.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
targets=("${@:2}")
if [ -n "${JOBS:-}" ]; then
  export CMAKE_BUILD_PARALLEL_LEVEL=$JOBS
fi

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  xvfb xauth fonts-dejavu-core openbox x11-utils
  mandoc man-db bash-completion appstream desktop-file-utils lintian
  minicom python3 python3-jsonschema strace
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake --preset "$preset" >/dev/null
if ((${#targets[@]})); then
  cmake --build --preset "$preset" --target "${targets[@]}"
else
  cmake --build --preset "$preset"
fi
