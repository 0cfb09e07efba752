#!/usr/bin/env bash
# The benchmark table of docs/performance.md, from one command:
#  - LZ decoding and encoding speed (bench/lz/lz_bench) on a 438 KB image and on 50 MB;
#  - CPU time of a 2 s Delay and of a 2 s WaitForAnswer that receives nothing
#    (bench/platform/wait_cpu_bench);
#  - the upload's effective rate against zanmodem-sim --baud 115200, for zanflash-cli --flash
#    and for ascii-xfr sending the same file over the same kind of simulated line, both timed
#    from the simulator's side (its read() calls, recorded with strace), and in a second run
#    of each, with the sender's writes traced, how far it stays ahead of the line;
#  - CPU time, wall time and peak memory of that whole flash run;
#  - time from start to the first event-log line of zanflash-cli and of zanflash (offscreen).
# Takes about five minutes; it is not part of CI. Needs strace, ascii-xfr (minicom), python3.
#
# Usage: bench/run_all.sh [BUILD_DIR] [--doc FILE] [--keep]
#   BUILD_DIR  a configured build folder (default: build); its programs are brought up to date
#   --doc      write the tables into FILE between "<!-- bench:begin -->" and "<!-- bench:end -->"
#   --keep     keep the scratch folder with the raw results (its name is printed)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
command_line="bench/run_all.sh $*"

build=build
doc=
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --doc) doc=${2:?--doc needs a file}; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run_all: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
case "$build" in /*) ;; *) build="$top/$build" ;; esac
if [ -n "$doc" ]; then
  case "$doc" in /*) ;; *) doc="$top/$doc" ;; esac
fi
for tool in strace ascii-xfr python3 cmp; do
  command -v "$tool" >/dev/null || { echo "run_all: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -f "$build/CMakeCache.txt" ] || { echo "run_all: $build is not a configured build folder" >&2; exit 1; }

echo "run_all: building in $build" >&2
cmake --build "$build" --target lz_bench wait_cpu_bench zanflash-cli zanflash zanpack \
  zanmodem-sim first_log_hook >/dev/null

sim=$build/tools/zanmodem-sim/zanmodem-sim
work=$(mktemp -d "${TMPDIR:-/tmp}/zan-bench.XXXXXX")
results=$work/results
mkdir -p "$results"
printf '%s\n' "$command_line" >"$results/command.txt"

sim_tracer=
cleanup() {
  if [ -n "$sim_tracer" ]; then
    stop_traced_sim
  fi
  if [ "$keep" = 1 ]; then
    echo "run_all: raw results kept in $work" >&2
  else
    rm -rf -- "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts a simulated modem at 115200 bit/s under strace, which records every read() with its
# time and bytes. Sets sim_tracer to the strace process; the modem is its only child.
start_traced_sim() {  # NAME [simulator options...]
  local name=$1
  shift
  mkdir -p "$work/$name-images"
  strace -f --seccomp-bpf -ttt -xx -s 65536 -e trace=read -o "$results/$name.strace" \
    "$sim" --link "$work/$name-com" --baud 115200 --image-dir "$work/$name-images" \
    --transcript "$results/$name-transcript.txt" "$@" 2>"$work/$name-sim.log" &
  sim_tracer=$!
  python3 scripts/simulator.py wait "$work/$name-com" "$sim_tracer" ||
    { echo "run_all: the simulator for $name did not start" >&2; exit 1; }
}

# Stops the modem started last (strace ends with it).
stop_traced_sim() {
  local child
  for child in $(pgrep -P "$sim_tracer"); do kill "$child" 2>/dev/null || true; done
  wait "$sim_tracer" 2>/dev/null || true
  sim_tracer=
}

# Waits until the simulator has written its upload line.
wait_for_upload_line() {  # TRANSCRIPT
  local _
  for _ in $(seq 200); do
    grep -q ' upload ' "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "run_all: no upload reached the simulator ($1)" >&2
  exit 1
}

# The image and the two release files (the programs with their payload).
for program in terminal/zanflash-cli window/zanflash; do
  python3 scripts/demo_release.py --zanpack "$build/tools/zanpack/zanpack" \
    --program "$build/$program" --hex "$work/main.hex" --bytes 438049 \
    -o "$work/${program#*/}-release"
done

echo "run_all: LZ coding" >&2
"$build/bench/lz/lz_bench" --benchmark_filter='^BM_(LZDecode|LZEncode|LZDecompressFile|TreeEncode|HashChainEncode)/' \
  --benchmark_out="$results/lz.json" --benchmark_out_format=json >"$work/lz.log" 2>&1

echo "run_all: CPU time of the waits" >&2
"$build/bench/platform/wait_cpu_bench" --benchmark_out="$results/wait.json" \
  --benchmark_out_format=json >"$work/wait.log" 2>&1

# A whole flash run of zanflash-cli against a simulated modem on COM2. With a second argument,
# the program runs under strace, which records its write() calls there.
flash_run() {  # NAME [SENDER_TRACE]
  local name=$1 sender_trace=${2:-} tracer=()
  if [ -n "$sender_trace" ]; then
    tracer=(strace -f --seccomp-bpf -ttt -T -e trace=write -o "$sender_trace")
  fi
  start_traced_sim "$name"
  mkdir -p "$work/$name-run/drive"
  (
    cd "$work/$name-run"
    ZANFLASH_COM1=$PWD/absent1 ZANFLASH_COM2=$work/$name-com ZANFLASH_COM3=$PWD/absent3 \
      ZANFLASH_COM4=$PWD/absent4 ZANFLASH_DRIVE_C=$PWD/drive XDG_STATE_HOME=$PWD/state \
      python3 "$top/bench/upload/timed_run.py" "$results/$name-run.json" -- \
      "${tracer[@]}" "$work/zanflash-cli-release" --flash
  )
  wait_for_upload_line "$results/$name-transcript.txt"
  stop_traced_sim
  if cmp -s "$work/$name-images/image-001.hex" "$work/main.hex"; then
    touch "$results/$name-image.ok"
  fi
}

# The same image sent by ascii-xfr to a simulated modem waiting in its boot loader.
peer_run() {  # NAME [SENDER_TRACE]
  start_traced_sim "$1" --start boot
  python3 bench/upload/peer_upload.py "$work/$1-com" "$work/main.hex" ${2:+"$2"} \
    >"$results/$1.txt" 2>"$work/$1.log"
  wait_for_upload_line "$results/$1-transcript.txt"
  stop_traced_sim
  if cmp -s "$work/$1-images/image-001.hex" "$work/main.hex"; then touch "$results/$1-image.ok"; fi
}

echo "run_all: a whole flash run at 115200 bit/s (about 55 s)" >&2
flash_run ours
cp "$results/ours-run.json" "$results/flash.json"
echo "run_all: the same image sent by ascii-xfr (about 40 s)" >&2
peer_run peer
for who in ours peer; do
  python3 bench/upload/line_trace.py "$results/$who.strace" "$work/main.hex" >"$results/$who-line.json"
done

# Both senders once more with their writes traced: how far each stays ahead of the line.
echo "run_all: both uploads again, with the senders' writes traced (about 95 s)" >&2
flash_run ours-lead "$results/ours-lead-sender.strace"
peer_run peer-lead "$results/peer-lead-sender.strace"
for who in ours-lead peer-lead; do
  python3 bench/upload/sender_lead.py "$results/$who-sender.strace" "$results/$who.strace" \
    "$work/main.hex" >"$results/$who.json"
done

echo "run_all: start-up time" >&2
python3 bench/startup/first_line.py "$work" "$work/zanflash-cli-release" \
  "$work/zanflash-release" "$build/bench/app/first_log_hook.so" 5 >"$results/startup.json"

if [ -n "$doc" ]; then
  python3 bench/report.py "$results" --doc "$doc"
else
  python3 bench/report.py "$results"
fi
