#!/usr/bin/env bash
# The main job on one command: installs what is missing, builds, makes a demo release of the
# flash utility and flashes a simulated ZAN 56K q3 modem with it.
#
# A demo release is built with zanpack (a generated Intel HEX image of about 438 KB, product
# text "ZAN 56K q3", English, country 0). Two simulated modems stand in for real ones: COM2 is a
# ZAN 56K q3 that needs the update, paced like a real line at 115200 bit/s, and COM4 is a modem
# of another product; COM1 and COM3 are empty. With a display the window program starts and
# you press FLASH!; without one the terminal program flashes the modem by itself.
# When the program ends, the simulators stop and the demo's files (its run logs too) are removed.
# It builds only the programs it runs (JOBS=N: with N jobs at once).
#
# Usage: scripts/demo.sh [--language en|de|fr|it|es] [--boot] [--window|--terminal]
#                        [--verdict success|rx-timeout|silent] [--unplug-after BYTES] [--dark]
#                        [--screenshot OUT.png [--mid-upload | --end-of-run]]
#   --language     the language of the demo build (default en)
#   --boot         a build that also carries a boot-code image
#   --window       the window program (needs a display); --terminal: zanflash-cli --flash
#   --screenshot   run the window under a virtual display, press FLASH! on its own, and save a
#                  picture of the window at the end of the flash run
#   --mid-upload   with --screenshot: save the picture once the gauge is past half way and end
#                  there (the README's picture)
#   --end-of-run   with --screenshot: save what the screen shows a moment after the flash run
#                  has ended: the window with its frame, its verdict and any box it opened
#   --verdict      what COM2's boot loader answers after the upload (the simulator's --verdict)
#   --unplug-after COM2's modem goes away after this many bytes of the upload
#   --dark         the window on a dark palette
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

language=en
boot=0
mode=auto
screenshot=
automate=flash
verdict=auto
unplug=
dark=
while [ $# -gt 0 ]; do
  case "$1" in
    --language) language=${2:?--language needs a value}; shift 2 ;;
    --boot) boot=1; shift ;;
    --window) mode=window; shift ;;
    --terminal) mode=terminal; shift ;;
    --screenshot) screenshot=${2:?--screenshot needs a file name}; shift 2 ;;
    --mid-upload) automate=flash-shot; shift ;;
    --end-of-run) automate=flash-verdict; shift ;;
    --verdict) verdict=${2:?--verdict needs a value}; shift 2 ;;
    --unplug-after) unplug=${2:?--unplug-after needs a number}; shift 2 ;;
    --dark) dark=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$language" in en|de|fr|it|es) ;; *) echo "demo: --language takes en, de, fr, it or es" >&2; exit 2 ;; esac
if [ -n "$screenshot" ]; then
  mode=screenshot
  case "$screenshot" in /*) ;; *) screenshot="$top/$screenshot" ;; esac
elif [ "$mode" = auto ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then mode=window; else mode=terminal; fi
fi

# Only the programs this demo runs; scripts/test.sh builds the rest.
programs=(zanpack zanmodem-sim zanflash-cli)
[ "$mode" = terminal ] || programs=(zanpack zanmodem-sim zanflash zanflash-sound)
scripts/setup.sh default "${programs[@]}"
bin=$top/build

demo=$(mktemp -d "${TMPDIR:-/tmp}/zanflash-demo.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf -- "$demo"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The demo release: the window program (or the terminal one) with the payload behind it.
program=$bin/window/zanflash
[ "$mode" = terminal ] && program=$bin/terminal/zanflash-cli
# --strip: the programs of a development build carry their debug sections.
release_args=(--zanpack "$bin/tools/zanpack/zanpack" --program "$program" --hex "$demo/ZANQ3.HEX"
              --language "$language" --built-for "Demo release" --strip)
[ "$boot" = 1 ] && release_args+=(--boot "$demo/ZANQ3BT.HEX")
python3 scripts/demo_release.py "${release_args[@]}" -o "$demo/zanflash"

# The modems: COM2 needs the update, COM4 is another product; COM1 and COM3 have no device.
sim=$bin/tools/zanmodem-sim/zanmodem-sim
sim_faults=(--verdict "$verdict")
[ -n "$unplug" ] && sim_faults+=(--unplug-after "$unplug")
"$sim" --link "$demo/COM2" --ati3 "ZAN 56K q3" --model ZQ3M56 --country 000 --baud 115200 \
  "${sim_faults[@]}" &
pids+=($!)
python3 scripts/simulator.py wait "$demo/COM2" "$!"
"$sim" --link "$demo/COM4" --ati3 "QX 33.6 Voice" --model QX336 --country 000 &
pids+=($!)
python3 scripts/simulator.py wait "$demo/COM4" "$!"

export ZANFLASH_COM1=$demo/COM1 ZANFLASH_COM2=$demo/COM2
export ZANFLASH_COM3=$demo/COM3 ZANFLASH_COM4=$demo/COM4
export ZANFLASH_DRIVE_C=$demo/drive-c
# The demo's run logs stay in the demo's own folder, not in the user's state folder.
export XDG_STATE_HOME=$demo/state
export ZANFLASH_SOUND_PLUGIN=$bin/platform/zanflash-sound.so
[ -n "$dark" ] && export ZANFLASH_PALETTE=dark
mkdir -p "$demo/work"
cd "$demo/work"

case "$mode" in
  terminal)
    echo "demo: flashing the simulated modem on COM2 with zanflash-cli"
    status=0
    "$demo/zanflash" --flash || status=$?
    echo "demo: zanflash-cli ended with exit status $status"
    exit "$status"
    ;;
  window)
    echo "demo: the window opens; press FLASH! to flash the simulated modem on COM2"
    "$demo/zanflash"
    ;;
  screenshot)
    ZANFLASH_AUTOMATE=$automate "$top/scripts/screenshot.sh" --timeout 180 "$screenshot" \
      "$demo/zanflash"
    ;;
esac
