#!/usr/bin/env python3
"""Benches of modems against one: for each size N asked for, N simulated modems, each on its own
paced line (zanmodem-sim --baud 115200), flashed at once by `zanflash-cli --flash --all` with a
pseudo-terminal of 24 lines by 80 columns as its terminal (stdout and stderr), held against one
modem's whole run (`zanflash-cli --flash`) measured first in the same benchmark run.

Figures per size: the wall time and its ratio to the single run's (goal at most 1.02); whether
every modem received the image byte for byte; the CPU time of the supervisor and all its runs
(the kernel's accounting of the reaped process tree, wait4) as % of one core per modem over the
bench's wall time (goal below 0.5 %); memory per modem: the peak proportional set size (Pss of
/proc/PID/smaps_rollup, read every 0.5 s) of every run and of the supervisor, summed, over N
(goal below 8 MiB; shared pages count once over the processes that share them, where the peak
resident memory counted the program's and Qt's pages again in every run); the supervisor's own
CPU time (utime and stime of /proc/PID/stat, read every 50 ms, the last reading before it ended);
the bytes it wrote to the terminal; and the simulators' CPU per modem, which is more than the
flashers' own.

Before each size the benchmark checks that the machine can pace it: the simulators and the runs
of the size before, scaled to N, must need less than half of the cores the load average leaves
free. Otherwise it says how many modems it could pace and stops there.

Usage: bench_all.py SIM CLI RELEASE IMAGE WORK [SIZES]
  SIZES  the bench sizes, comma-separated (default 8)
"""
import fcntl
import json
import os
import struct
import subprocess
import sys
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "scripts"))
import simulator  # noqa: E402

GOAL_RATIO = 1.02
GOAL_CPU_PERCENT = 0.5
GOAL_PSS_MIB = 8.0
TERMINAL = (24, 80)
TICKS = os.sysconf("SC_CLK_TCK")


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
    log.close()
    return process, link, images


def stop_sims(sims):
    """Ends the simulators; returns their CPU time in seconds (wait4)."""
    for process, _, _ in sims:
        process.terminate()
    cpu = 0.0
    for process, _, _ in sims:
        _, _, usage = os.wait4(process.pid, 0)
        process.returncode = 0
        cpu += usage.ru_utime + usage.ru_stime
    return cpu


def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def own_cpu_s(pid):
    """utime + stime of the process itself, its reaped children not included."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except (OSError, IndexError, ValueError):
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


def timed(command, env, cwd, out_path, terminal):
    """Runs command to its end, on a pseudo-terminal when terminal; returns the wall time, the
    exit status, the rusage of the tree, the peak Pss of it and of each child (pid -> kB), its
    own CPU time and the bytes it wrote to the terminal."""
    peaks = {}
    own = [0.0]
    written = [0]
    done = threading.Event()
    threads = []
    with open(out_path + ".out", "wb") as out:
        if terminal:
            master, slave = os.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", TERMINAL[0], TERMINAL[1],
                                                               0, 0))
            streams = dict(stdout=slave, stderr=slave)
        else:
            streams = dict(stdout=out, stderr=out)
        start = time.monotonic()
        process = subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                   **streams)
        if terminal:
            os.close(slave)

            def drain():
                while True:
                    try:
                        data = os.read(master, 65536)
                    except OSError:  # EIO: the last writer has gone
                        break
                    if not data:
                        break
                    written[0] += len(data)
                    out.write(data)
                os.close(master)

            threads.append(threading.Thread(target=drain))

        def sample():
            last_pss = 0.0
            while not done.is_set():
                cpu = own_cpu_s(process.pid)
                if cpu is not None:
                    own[0] = cpu
                if time.monotonic() - last_pss >= 0.5:
                    last_pss = time.monotonic()
                    for pid in [process.pid] + children_of(process.pid):
                        kb = pss_kb(pid)
                        if kb is not None:
                            peaks[pid] = max(peaks.get(pid, 0), kb)
                done.wait(0.05)

        threads.append(threading.Thread(target=sample))
        for thread in threads:
            thread.start()
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - start
        done.set()
        for thread in threads:
            thread.join()
    return wall, os.waitstatus_to_exitcode(status), usage, peaks, own[0], written[0]


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    sim, cli, release, image, work = sys.argv[1:6]
    sizes = [int(n) for n in (sys.argv[6] if len(sys.argv) > 6 else "8").split(",")]
    if not sizes or min(sizes) < 1:
        sys.exit("bench_all: sizes are whole numbers from 1")
    with open(image, "rb") as f:
        want = f.read()
    base = dict(os.environ)
    base.pop("ZANFLASH_PROGRESS", None)

    def exact(folder):
        names = sorted(os.listdir(folder))
        if len(names) != 1:
            return False
        with open(os.path.join(folder, names[0]), "rb") as f:
            return f.read() == want

    # One modem alone, as COM1; the other ports lead nowhere.
    single = start_sim(sim, work, "single")
    run = os.path.join(work, "single-run")
    os.makedirs(os.path.join(run, "drive"), exist_ok=True)
    env = dict(base, ZANFLASH_COM1=single[1], ZANFLASH_COM2=run + "/absent",
               ZANFLASH_COM3=run + "/absent", ZANFLASH_COM4=run + "/absent",
               ZANFLASH_DRIVE_C=run + "/drive", XDG_STATE_HOME=run + "/state")
    single_wall, single_exit, single_usage, single_peaks, _, _ = timed(
        [cli, "--build", release, "--flash"], env, run, os.path.join(work, "single"), False)
    single_sim_cpu = stop_sims([single])
    single_cpu = single_usage.ru_utime + single_usage.ru_stime
    results = {
        "image_bytes": len(want),
        "single": {
            "exit": single_exit,
            "wall_s": single_wall,
            "image_exact": exact(single[2]),
            "cpu_percent": 100.0 * single_cpu / single_wall,
            "pss_mib": max(single_peaks.values()) / 1024.0,
            "sim_cpu_percent": 100.0 * single_sim_cpu / single_wall,
        },
        "benches": [],
        "machine": {"cpus": os.cpu_count(), "load_average_before": os.getloadavg()[0]},
    }
    # Cores one modem takes: its simulator and its run.
    per_modem_cores = (single_sim_cpu + single_cpu) / single_wall
    paced = None
    for modems in sizes:
        load = os.getloadavg()[0]
        free = max(0.0, (os.cpu_count() or 1) - load)
        needed = per_modem_cores * modems
        if needed > free / 2:
            paced = "bench_all: %d modems would take about %.2f cores (simulators and runs), " \
                    "more than half of the %.1f this machine has free (%d CPUs, load %.2f); " \
                    "it could pace %d and stops there" % (
                        modems, needed, free, os.cpu_count(), load,
                        int(free / 2 / per_modem_cores))
            print(paced, file=sys.stderr)
            break
        print("bench_all: %d at once (load average %.2f)" % (modems, load), file=sys.stderr)
        prefix = "n%d-" % modems
        sims = [start_sim(sim, work, "%sm%d" % (prefix, i)) for i in range(1, modems + 1)]
        run = os.path.join(work, prefix + "bench-run")
        os.makedirs(os.path.join(run, "drive"), exist_ok=True)
        env = dict(base, ZANFLASH_DRIVE_C=run + "/drive", XDG_STATE_HOME=run + "/state",
                   ZANFLASH_TEST_SERIAL_DEVICES="/dev/null")
        command = [cli, "--build", release, "--flash", "--all"]
        for _, link, _ in sims:
            command += ["--port", link]
        wall, code, usage, peaks, own_cpu, written = timed(
            command, env, run, os.path.join(work, prefix + "bench"), True)
        sim_cpu = stop_sims(sims)
        exact_count = sum(1 for _, _, images in sims if exact(images))
        cpu = usage.ru_utime + usage.ru_stime
        bench = {
            "modems": modems,
            "exit": code,
            "wall_s": wall,
            "ratio": wall / single_wall,
            "images_exact": exact_count,
            "cpu_s": cpu,
            "cpu_percent_per_modem": 100.0 * cpu / wall / modems,
            "pss_mib_per_modem": sum(peaks.values()) / 1024.0 / modems,
            "processes_measured": len(peaks),
            "supervisor_cpu_s": own_cpu,
            "supervisor_cpu_percent": 100.0 * own_cpu / wall,
            "terminal_bytes": written,
            "sim_cpu_percent_per_modem": 100.0 * sim_cpu / wall / modems,
            "load_average_after": os.getloadavg()[0],
        }
        bench["goals_met"] = (code == 0 and exact_count == modems
                              and bench["ratio"] <= GOAL_RATIO
                              and bench["cpu_percent_per_modem"] < GOAL_CPU_PERCENT
                              and bench["pss_mib_per_modem"] < GOAL_PSS_MIB
                              and len(peaks) == modems + 1)
        results["benches"].append(bench)
        per_modem_cores = max(per_modem_cores, (sim_cpu + cpu) / wall / modems)
    results["stopped"] = paced
    json.dump(results, sys.stdout, indent=1)
    print()
    s = results["single"]
    print("One modem (`zanflash-cli --flash`): %.2f s, image %s, CPU %.3f %% of one core, "
          "PSS %.1f MiB; its simulator %.3f %% of one core."
          % (s["wall_s"], "byte-exact" if s["image_exact"] else "NOT byte-exact",
             s["cpu_percent"], s["pss_mib"], s["sim_cpu_percent"]))
    print()
    print("| modems | wall time | to one modem (goal <= %.2f) | images byte-exact | "
          "CPU per modem (goal < %.1f %%) | PSS per modem (goal < %g MiB) | supervisor CPU | "
          "bytes to the terminal | simulator CPU per modem |" % (GOAL_RATIO, GOAL_CPU_PERCENT,
                                                               GOAL_PSS_MIB))
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for b in results["benches"]:
        print("| %d | %.2f s | %.3f x | %d of %d | %.3f %% | %.2f MiB | %.2f s (%.2f %% of one "
              "core) | %d | %.3f %% |"
              % (b["modems"], b["wall_s"], b["ratio"], b["images_exact"], b["modems"],
                 b["cpu_percent_per_modem"], b["pss_mib_per_modem"], b["supervisor_cpu_s"],
                 b["supervisor_cpu_percent"], b["terminal_bytes"],
                 b["sim_cpu_percent_per_modem"]))
    ok = (single_exit == 0 and s["image_exact"] and results["benches"]
          and all(b["goals_met"] for b in results["benches"]))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
