#!/usr/bin/env python3
"""How long the window program takes to end after Exit or Quit.

The window program is started from a release file with ZANFLASH_AUTOMATE set: once the scan is
over it writes "exit <seconds>" (CLOCK_MONOTONIC) to stderr and chooses Exit ("exit") or
presses Quit ("quit"); with "flash-exit" it presses FLASH! and chooses Exit a second into the
upload. The time is taken from that line to the moment the process has ended, on the same
clock: a pidfd of the process becomes readable when it ends, and poll sleeps on it until then
(where there is no pidfd, a blocking waitpid), so the figure is the process's own and not a
step of a polling loop. Under a virtual X server with a window manager when xvfb-run and openbox are
there (the program on the xcb platform, as on a desktop), else with QT_QPA_PLATFORM=offscreen.

At rest no modem answers (all four ports point at paths that do not exist); for the mid-run
case one simulated modem at 115200 bit/s sits on COM2.

Usage: exit_time.py RELEASE SIMULATOR RUNS
Prints one line per case: case, median and slowest in ms, runs, platform; exit status 1 when
a run at rest took 200 ms or more.
"""
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "scripts"))
import simulator as modem_sim  # noqa: E402


def wait_for_end(child, timeout):
    """Sleeps until the child has ended and returns the CLOCK_MONOTONIC time it ended at; the
    child is reaped afterwards."""
    try:
        pidfd = os.pidfd_open(child.pid)
    except (AttributeError, OSError):
        os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT)
        ended = time.monotonic()
        child.wait()
        return ended
    try:
        poller = select.poll()
        poller.register(pidfd, select.POLLIN)
        if not poller.poll(timeout * 1000):
            child.kill()
            child.wait()
            raise SystemExit("exit_time: the program did not end within %d s" % timeout)
        ended = time.monotonic()
    finally:
        os.close(pidfd)
    child.wait()
    return ended


def timed_run(release, work, how, com2):
    env = dict(os.environ)
    for n in range(1, 5):
        env["ZANFLASH_COM%d" % n] = os.path.join(work, "absent-com%d" % n)
    if com2:
        env["ZANFLASH_COM2"] = com2
    env["ZANFLASH_DRIVE_C"] = os.path.join(work, "drive")
    env["ZANFLASH_AUTOMATE"] = how
    os.makedirs(env["ZANFLASH_DRIVE_C"], exist_ok=True)
    child = subprocess.Popen([release], cwd=work, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
    clicked = None
    for line in child.stderr:
        if line.startswith("exit "):
            clicked = float(line.split()[1])
            break
    ended = wait_for_end(child, 120)
    child.stderr.close()
    if clicked is None:
        raise SystemExit("exit_time: the program never chose Exit (%s)" % how)
    return (ended - clicked) * 1000.0


def start_simulator(sim, work):
    link = os.path.join(work, "com2")
    try:
        return modem_sim.start([sim, "--link", link, "--ati3", "ZAN 56K q3", "--model",
                                "ZQ3M56", "--country", "000", "--baud", "115200"], link,
                               stderr=subprocess.DEVNULL), link
    except modem_sim.NotStarted as error:
        raise SystemExit("exit_time: %s" % error)


def measure(release, simulator, runs):
    results = {}
    with tempfile.TemporaryDirectory(prefix="zan-exit.") as work:
        for how in ("exit", "quit"):
            results[how] = [timed_run(release, work, how, None) for _ in range(runs)]
        times = []
        for _ in range(runs):
            sim, link = start_simulator(simulator, work)
            try:
                times.append(timed_run(release, work, "flash-exit", link))
            finally:
                sim.kill()
                sim.wait()
        results["flash-exit"] = times
    return results


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--inside":
        release, simulator, runs = sys.argv[2], sys.argv[3], int(sys.argv[4])
        wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        try:
            results = measure(release, simulator, runs)
        finally:
            wm.kill()
            wm.wait()
        report(results, "xcb under Xvfb with openbox")
        return
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    release, simulator, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if shutil.which("xvfb-run") and shutil.which("openbox"):
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        status = subprocess.call(["xvfb-run", "--auto-servernum",
                                  "--server-args=-screen 0 1024x768x24", sys.executable,
                                  os.path.abspath(__file__), "--inside", release, simulator,
                                  str(runs)], env=env)
        sys.exit(status)
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    report(measure(release, simulator, runs), "offscreen")


def report(results, platform):
    slow = False
    for how, label in (("exit", "Exit at rest"), ("quit", "Quit at rest"),
                       ("flash-exit", "Exit during the upload")):
        times = results[how]
        print("%-24s median %6.1f ms  slowest %6.1f ms  (%d runs, %s)" %
              (label, statistics.median(times), max(times), len(times), platform))
        if how != "flash-exit" and max(times) >= 200.0:
            slow = True
    sys.exit(1 if slow else 0)


if __name__ == "__main__":
    main()
