#!/usr/bin/env bash
# The main job: builds the programs and shows the vendor's tool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh default
build/tools/zanpack/zanpack --help
