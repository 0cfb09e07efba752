#!/usr/bin/env python3
"""A bench of modems against one: eight simulated modems, each on its own paced line
(zanmodem-sim --baud 115200), flashed at once by `zanflash-cli --flash --all`, held against one
modem's whole run (`zanflash-cli --flash`) measured in the same benchmark run.

Figures: the wall time of each; the bench's time over the single run's (goal at most 1.10);
whether every modem received the image byte for byte; CPU time of the supervisor and all its
runs (the kernel's accounting of the reaped process tree, wait4) as % of one core per modem over
the bench's wall time (goal below 1 %); memory per modem: the peak resident memory (VmHWM) of
every run and of the supervisor, summed, over the number of modems (goal below 40 MB). VmHWM is
read from /proc every 50 ms while each process lives, so growth in a run's last 50 ms would be
missed; a run's memory is flat by then (it only closes its port and prints "Complete.").

Usage: bench_all.py SIM CLI RELEASE IMAGE WORK [MODEMS]
"""
import json
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "scripts"))
import simulator  # noqa: E402


def start_sim(sim, work, name):
    link = os.path.join(work, name + "-com")
    images = os.path.join(work, name + "-images")
    os.makedirs(images, exist_ok=True)
    log = open(os.path.join(work, name + "-sim.log"), "wb")
    try:
        process = simulator.start([sim, "--link", link, "--baud", "115200", "--image-dir", images],
                                  link, stdout=log, stderr=log)
    except simulator.NotStarted as error:
        sys.exit("bench_all: %s" % error)
    return process, link, images


def vm_hwm_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # The fields after the command's closing parenthesis: state, ppid, ...
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def timed(command, env, cwd, out_path, watch):
    """Runs command to its end; returns wall time, rusage and the peak memory of it and of
    every child it had (pid -> kB), sampled while watch is true."""
    peaks = {}
    done = threading.Event()
    with open(out_path + ".stdout", "wb") as out, open(out_path + ".stderr", "wb") as err:
        start = time.monotonic()
        process = subprocess.Popen(command, env=env, cwd=cwd, stdout=out, stderr=err)

        def sample():
            while not done.is_set():
                for pid in [process.pid] + (children_of(process.pid) if watch else []):
                    kb = vm_hwm_kb(pid)
                    if kb is not None:
                        peaks[pid] = max(peaks.get(pid, 0), kb)
                done.wait(0.05)

        sampler = threading.Thread(target=sample)
        sampler.start()
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - start
        done.set()
        sampler.join()
    return wall, os.waitstatus_to_exitcode(status), usage, peaks


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    sim, cli, release, image, work = sys.argv[1:6]
    modems = int(sys.argv[6]) if len(sys.argv) > 6 else 8
    with open(image, "rb") as f:
        want = f.read()
    base = dict(os.environ)
    base.pop("ZANFLASH_PROGRESS", None)

    # One modem alone, as COM1; the other ports lead nowhere.
    single_sim, link, single_images = start_sim(sim, work, "single")
    run = os.path.join(work, "single-run")
    os.makedirs(os.path.join(run, "drive"), exist_ok=True)
    env = dict(base, ZANFLASH_COM1=link, ZANFLASH_COM2=run + "/absent",
               ZANFLASH_COM3=run + "/absent", ZANFLASH_COM4=run + "/absent",
               ZANFLASH_DRIVE_C=run + "/drive")
    single_wall, single_exit, single_usage, single_peaks = timed(
        [cli, "--build", release, "--flash"], env, run, os.path.join(work, "single"), False)
    single_sim.terminate()
    single_sim.wait()

    # The bench.
    sims = [start_sim(sim, work, "m%d" % i) for i in range(1, modems + 1)]
    run = os.path.join(work, "bench-run")
    os.makedirs(os.path.join(run, "drive"), exist_ok=True)
    env = dict(base, ZANFLASH_DRIVE_C=run + "/drive")
    command = [cli, "--build", release, "--flash", "--all"]
    for _, link, _ in sims:
        command += ["--port", link]
    bench_wall, bench_exit, bench_usage, bench_peaks = timed(
        command, env, run, os.path.join(work, "bench"), True)
    for process, _, _ in sims:
        process.terminate()
        process.wait()

    def exact(folder):
        names = sorted(os.listdir(folder))
        if len(names) != 1:
            return False
        with open(os.path.join(folder, names[0]), "rb") as f:
            return f.read() == want

    exact_count = sum(1 for _, _, images in sims if exact(images))
    cpu = bench_usage.ru_utime + bench_usage.ru_stime
    single_cpu = single_usage.ru_utime + single_usage.ru_stime
    memory_mb = sum(bench_peaks.values()) / 1024.0 / modems
    figures = {
        "modems": modems,
        "image_bytes": len(want),
        "single_exit": single_exit,
        "single_wall_s": single_wall,
        "single_image_exact": exact(single_images),
        "single_cpu_percent": 100.0 * single_cpu / single_wall,
        "single_max_rss_mb": max(single_peaks.values()) / 1024.0,
        "bench_exit": bench_exit,
        "bench_wall_s": bench_wall,
        "ratio": bench_wall / single_wall,
        "images_exact": exact_count,
        "bench_cpu_s": cpu,
        "cpu_percent_per_modem": 100.0 * cpu / bench_wall / modems,
        "processes_measured": len(bench_peaks),
        "memory_mb_per_modem": memory_mb,
    }
    figures["goals_met"] = (bench_exit == 0 and single_exit == 0 and exact_count == modems
                            and figures["ratio"] <= 1.10
                            and figures["cpu_percent_per_modem"] < 1.0
                            and memory_mb < 40.0 and len(bench_peaks) == modems + 1)
    json.dump(figures, sys.stdout, indent=1)
    print()
    print("| %d modems, %d-byte image | one modem %.2f s | bench %.2f s (%.3f x; goal <= 1.10) | "
          "%d of %d images byte-exact | CPU %.3f %% of one core per modem (goal < 1 %%) | "
          "memory %.1f MB per modem (goal < 40 MB) |"
          % (modems, len(want), single_wall, bench_wall, figures["ratio"], exact_count, modems,
             figures["cpu_percent_per_modem"], memory_mb))
    sys.exit(0 if figures["goals_met"] else 1)


if __name__ == "__main__":
    main()
