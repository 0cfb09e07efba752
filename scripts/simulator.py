#!/usr/bin/env python3
"""Starts a simulated modem (zanmodem-sim) and waits until its link is there: the one way the
demo, the benchmarks, the fault matrix and the window timing bring a modem up.

As a module (put scripts/ on sys.path):
  start(command, link, timeout=5.0, **popen_args) -> subprocess.Popen
      runs command (the simulator's command line, or a wrapper's such as strace with the
      simulator in it) and returns once link, the path its --link names, is a symbolic link;
      raises NotStarted, with the reason, when the process ends first or the time runs out
      (the process is then killed).
As a command, for shell scripts that start the simulator themselves so that it stays their
own child:
  simulator.py wait LINK PID [SECONDS]
      exit status 0 once LINK is a symbolic link, 1 (with a line on stderr) when process PID
      ended first or SECONDS (default 5) went by, 2 on bad usage.
"""
import os
import subprocess
import sys
import time


class NotStarted(Exception):
    """The simulator did not bring its link up."""


def _alive(pid):
    """Whether the process runs (a zombie that its parent has not reaped yet does not)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def wait_for_link(link, alive, timeout=5.0):
    """Waits until link is a symbolic link: True, or False once alive() is false or the time
    is up."""
    deadline = time.monotonic() + timeout
    while not os.path.islink(link):
        if not alive() or time.monotonic() > deadline:
            return os.path.islink(link)
        time.sleep(0.02)
    return True


def start(command, link, timeout=5.0, **popen_args):
    popen_args.setdefault("stdout", subprocess.DEVNULL)
    process = subprocess.Popen(command, **popen_args)
    if not wait_for_link(link, lambda: process.poll() is None, timeout):
        ended = process.poll()
        if ended is None:
            process.kill()
            process.wait()
        raise NotStarted("the simulator for %s %s" % (
            link, "ended with status %d" % ended if ended is not None
            else "made no link in %g s" % timeout))
    return process


def main(argv):
    if len(argv) not in (3, 4) or argv[0] != "wait" or not argv[2].isdigit():
        sys.stderr.write(__doc__)
        return 2
    link, pid = argv[1], int(argv[2])
    timeout = float(argv[3]) if len(argv) == 4 else 5.0
    if wait_for_link(link, lambda: _alive(pid), timeout):
        return 0
    print("simulator: no link at %s: %s" % (
        link, "the simulator ended" if not _alive(pid) else "none within %g s" % timeout),
        file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
