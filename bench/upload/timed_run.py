#!/usr/bin/env python3
"""Runs one program to its end and reports what it cost: wall time, CPU time (user and system,
from the kernel's accounting of the child), peak resident memory, and the time from the start
to its first line on standard output (the flash utility's first event-log line).

Standard output is kept in OUT.stdout, standard error in OUT.stderr; the figures go to OUT as
JSON: wall_s, user_s, sys_s, cpu_s, cpu_percent (of one core, over the wall time), max_rss_kb,
first_line_s, first_line, exit.

Usage: timed_run.py OUT -- PROGRAM [ARGUMENT...]
"""
import json
import os
import subprocess
import sys
import threading
import time


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit(__doc__)
    out = sys.argv[1]
    command = sys.argv[3:]
    first = {}
    lines = []
    with open(out + ".stderr", "wb") as stderr:
        start = time.monotonic()
        child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=stderr)

        def read_stdout():
            for line in child.stdout:
                if not first:
                    first["s"] = time.monotonic() - start
                    first["line"] = line.decode("utf-8", "replace").rstrip("\r\n")
                lines.append(line)

        reader = threading.Thread(target=read_stdout)
        reader.start()
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
        reader.join()
        child.returncode = os.waitstatus_to_exitcode(status)
    with open(out + ".stdout", "wb") as stdout:
        stdout.writelines(lines)
    cpu = usage.ru_utime + usage.ru_stime
    figures = {
        "wall_s": wall,
        "user_s": usage.ru_utime,
        "sys_s": usage.ru_stime,
        "cpu_s": cpu,
        "cpu_percent": 100.0 * cpu / wall if wall > 0 else 0.0,
        "max_rss_kb": usage.ru_maxrss,
        "first_line_s": first.get("s"),
        "first_line": first.get("line"),
        "exit": child.returncode,
    }
    with open(out, "w", encoding="utf-8") as f:
        json.dump(figures, f, indent=1)
    sys.exit(0 if child.returncode >= 0 else 1)


if __name__ == "__main__":
    main()
