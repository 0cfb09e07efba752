#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz") and runs each of them for SECONDS seconds (default
# 30), all at once, each on a copy of its seed corpus in fuzz/corpus/. Fails when any target
# finds a crash, a sanitizer error, a broken property, a leak or a time-out; the input that
# did it is kept under build-fuzz/fuzz-run/artifacts/.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi

scripts/setup.sh fuzz

targets=(lz_decode lz_round_trip lz_file lz_header trailer_layout answer_matcher intel_hex
         event_stream)
# Inputs up to this many bytes (the default of 4096 does not reach past a 32000-byte block).
declare -A max_len=([lz_decode]=8192 [lz_round_trip]=8192 [lz_file]=8192)

bin=build-fuzz/fuzz
run=build-fuzz/fuzz-run
rm -rf "$run"
mkdir -p "$run/artifacts"

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$run/corpus/$t" "$run/tmp/$t"
  cp fuzz/corpus/"$t"/* "$run/corpus/$t/"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$run/artifacts/$t-")
  if [[ -n ${max_len[$t]:-} ]]; then
    options+=(-max_len="${max_len[$t]}")
  fi
  # The outer limit only guards against a target that stops answering altogether.
  TMPDIR="$PWD/$run/tmp/$t" timeout -k 10 $((seconds + 60)) "$bin/fuzz_$t" "${options[@]}" \
    "$run/corpus/$t" \
    >"$run/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
printf '%-16s %12s %10s %8s %8s %8s  %s\n' target executions exec/s cov ft corpus result
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  log=$run/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  result=ok
  if ((status != 0)); then
    result="FAILED (exit $status)"
    failed=1
  fi
  printf '%-16s %12s %10s %8s %8s %8s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" \
    "${ft:-?}" "${corp:-?}" "$result"
done

if ((failed)); then
  for t in "${targets[@]}"; do
    if grep -qE 'ERROR: |property broken|SUMMARY: ' "$run/$t.log"; then
      echo "---- $t: $run/$t.log" >&2
      grep -E -A40 'ERROR: |property broken' "$run/$t.log" | head -60 >&2
    fi
  done
  echo "fuzz: a target failed; its input is in $run/artifacts/" >&2
  ls -l "$run/artifacts" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${seconds} s each without a finding"
