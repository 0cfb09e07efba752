#!/usr/bin/env bash
# zanflash from the outside, offscreen, against a simulated modem: FLASH! pressed by the
# program's automation (ZANFLASH_AUTOMATE=flash), the run's closing line on stderr and the exit
# status by zanflash-cli's table, for a modem that takes the image and one whose boot loader
# answers "No RX data timeout".
# Usage: zanflash_verdict_test.sh ZANFLASH ZANPACK ZANMODEM_SIM MAKE_HEX
set -euo pipefail
zanflash=${1:?usage: zanflash_verdict_test.sh ZANFLASH ZANPACK ZANMODEM_SIM MAKE_HEX}
zanpack=${2:?}
sim=${3:?}
make_hex=${4:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/zanflash-verdict.XXXXXX")
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf -- "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen ZANFLASH_AUTOMATE=flash ZANFLASH_DRIVE_C=$work/drive
export XDG_STATE_HOME=$work/state
for n in 1 3 4; do export "ZANFLASH_COM$n=$work/absent-com$n"; done
export ZANFLASH_COM2=$work/com2
mkdir -p "$work/drive"
cd "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

python3 "$make_hex" "$work/image.hex" --bytes 20000
"$zanpack" build --program "$zanflash" --main "$work/image.hex" --ati3 "ZAN 56K q3" \
  --main-model ZQ3M56 --country 0 -o "$work/release" >/dev/null

# verdict option, expected status, expected closing line after "zanflash: COM2 (DEVICE): "
while IFS='|' read -r verdict want_status want_line; do
  "$sim" --link "$work/com2" --verdict "$verdict" &
  sim_pid=$!
  for _ in $(seq 50); do [ -e "$work/com2" ] && break; sleep 0.1; done
  status=0
  timeout 120 "$zanflash" "$work/release" 2>"$work/$verdict.err" >/dev/null || status=$?
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  [ "$status" = "$want_status" ] || fail "--verdict $verdict: exit status $status, not $want_status"
  line=$(grep '^zanflash: ' "$work/$verdict.err" | tail -n 1 || true)
  case "$line" in
    "zanflash: COM2 ($work/com2): $want_line"*) ;;
    *) fail "--verdict $verdict: the closing line on stderr is '$line'"; cat "$work/$verdict.err" ;;
  esac
  # The run log ends with the same verdict.
  log=$(ls "$work/state/zanflash"/run-*.log 2>/dev/null | tail -n 1 || true)
  if [ -z "$log" ] || ! grep -qF "verdict:  ${line#zanflash: }" "$log"; then
    fail "--verdict $verdict: the run log does not hold the verdict"
  fi
  rm -rf "$work/state"
done <<'CASES'
success|0|flashed main image
rx-timeout|1|flash failed: the boot loader answered "No RX data timeout" to the main image
CASES
[ "$failed" = 0 ] && echo "zanflash: the verdict line on stderr and the exit status, flashed and failed"
exit "$failed"
