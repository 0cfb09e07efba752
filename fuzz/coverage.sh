#!/usr/bin/env bash
# Line and branch coverage that the fuzz corpora reach in the code each target is about: builds
# the targets once more with clang's source coverage (in build-fuzz/coverage), runs every input
# of each corpus once, and prints llvm-cov's report for the files under test.
# Usage: fuzz/coverage.sh [CORPUS_ROOT]   (default build-fuzz/fuzz-run/corpus, the corpora that
#        scripts/fuzz.sh grew; fuzz/corpus gives the seeds' coverage)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(realpath "${1:-build-fuzz/fuzz-run/corpus}")
build=build-fuzz/coverage
profiles=$PWD/$build/profiles

declare -A files=(
  [lz_decode]="lz/decode.cpp"
  [lz_round_trip]="lz/encode.cpp lz/decode.cpp"
  [lz_file]="lz/decompress.cpp lz/engine.cpp lz/finish.cpp lz/names.cpp"
  [lz_header]="lz/header.cpp lz/file_info.cpp"
  [trailer_layout]="payload/trailer.cpp payload/layout.cpp payload/dump.cpp"
  [answer_matcher]="modem/answer_matcher.cpp"
  [intel_hex]="tools/zanpack/intel_hex.cpp"
)
targets=(lz_decode lz_round_trip lz_file lz_header trailer_layout answer_matcher intel_hex)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DZAN_FUZZ=ON -DZAN_BUILD_TESTS=OFF -DZAN_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}" >/dev/null

rm -rf "$profiles"
mkdir -p "$profiles"
for t in "${targets[@]}"; do
  scratch=$(mktemp -d)
  LLVM_PROFILE_FILE="$profiles/$t.profraw" TMPDIR=$scratch \
    "$build/fuzz/fuzz_$t" -runs=0 "$root/$t" >"$profiles/$t.log" 2>&1
  rm -rf "$scratch"
  llvm-profdata merge -sparse "$profiles/$t.profraw" -o "$profiles/$t.profdata"
  echo "== $t ($(find "$root/$t" -type f | wc -l) inputs)"
  # shellcheck disable=SC2086
  llvm-cov report "$build/fuzz/fuzz_$t" -instr-profile="$profiles/$t.profdata" ${files[$t]} |
    grep -v '^-'
done
