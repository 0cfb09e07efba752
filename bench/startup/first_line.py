#!/usr/bin/env python3
"""Time from start to the first event-log line, for the terminal and the window program.

The terminal program writes every event-log line to standard output as it is logged: the time
is taken when its first line arrives. The window program runs under QT_QPA_PLATFORM=offscreen
with the first_log_hook library preloaded, which notes the monotonic time at which the first
line reaches the event log; the window is then ended. Both start from a release file (the
program with its payload) in a fresh folder, with no modem on any port, RUNS times each.
Prints JSON: {"cli": [seconds...], "window": [seconds...]}.

Usage: first_line.py WORK_DIR CLI_RELEASE WINDOW_RELEASE HOOK_LIBRARY RUNS
"""
import json
import os
import signal
import subprocess
import sys
import time


def environment(work):
    env = dict(os.environ)
    for n in range(1, 5):
        env["ZANFLASH_COM%d" % n] = os.path.join(work, "absent-com%d" % n)
    env["ZANFLASH_DRIVE_C"] = os.path.join(work, "drive")
    env["XDG_STATE_HOME"] = os.path.join(work, "state")
    os.makedirs(env["ZANFLASH_DRIVE_C"], exist_ok=True)
    return env


def cli_run(work, release):
    env = environment(work)
    start = time.monotonic()
    child = subprocess.Popen([release], cwd=work, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    child.stdout.readline()
    seconds = time.monotonic() - start
    child.stdout.read()
    child.wait()
    return seconds


def window_run(work, release, hook):
    env = environment(work)
    note = os.path.join(work, "first-line.txt")
    if os.path.exists(note):
        os.remove(note)
    env.update({"QT_QPA_PLATFORM": "offscreen", "LD_PRELOAD": hook,
                "ZANFLASH_BENCH_FIRST_LINE": note})
    start = time.monotonic()
    child = subprocess.Popen([release], cwd=work, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    deadline = start + 30
    text = ""
    while time.monotonic() < deadline and child.poll() is None:
        if os.path.exists(note):
            with open(note, encoding="utf-8") as f:
                text = f.read()
            if text.endswith("\n"):
                break
        time.sleep(0.005)
    if child.poll() is None:
        child.send_signal(signal.SIGTERM)
    child.wait()
    if not text:
        sys.exit("first_line: the window program logged nothing")
    return float(text.split(" ", 1)[0]) - start


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    work, cli, window, hook, runs = sys.argv[1:6]
    result = {"cli": [], "window": []}
    for i in range(int(runs)):
        folder = os.path.join(work, "start-%d" % i)
        os.makedirs(folder, exist_ok=True)
        result["cli"].append(cli_run(folder, cli))
        result["window"].append(window_run(folder, window, hook))
    json.dump(result, sys.stdout)
    print()


if __name__ == "__main__":
    main()
