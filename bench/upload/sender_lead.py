#!/usr/bin/env python3
"""How far the sender kept ahead of the line during an upload: the bytes it had handed to the
system (write() calls that returned) but the simulated modem had not yet read, sampled at every
read of the modem. When this lead stays well above zero, the gaps in which the sender waits for
its buffer to empty cost no line time.

Inputs: the sender's write() calls on the port, recorded with
`strace -f -ttt -T -e trace=write -o SENDER_TRACE PROGRAM ...` (-T gives each call's duration,
so that a write that blocked counts from the moment it returned), the simulator's reads recorded as
line_trace.py expects them, and the file sent. Both traces must come from the same run.
Prints JSON: min_lead_bytes and max_lead_bytes from one second into the upload to the sender's
last write, min_lead_line_s (the smallest lead in seconds of line time at 115200 bit/s), writes
(the sender's writes that carried the file), longest_write_pause_s (the longest time between
two writes returning: for a sender that blocks in write(), the time it was held there).

Usage: sender_lead.py SENDER_TRACE SIMULATOR_TRACE SENT_FILE
"""
import bisect
import json
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from line_trace import reads_by_fd  # noqa: E402  pylint: disable=wrong-import-position

WRITE = re.compile(
    r'^(?:\d+ +)?(\d+\.\d+) write\((\d+), "(.*?)"(?:\.\.\.)?, \d+\) += (\d+)(?: <(\d+\.\d+)>)?')
LINE_LIMIT = 115200 / 10


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    with open(sys.argv[3], "rb") as f:
        sent = f.read()
    head = "".join("\\x%02x" % b for b in sent[:8])
    head_plain = sent[:8].decode("latin-1")

    writes = []
    with open(sys.argv[1], encoding="latin-1") as f:
        for line in f:
            m = WRITE.match(line)
            if m and int(m.group(4)) > 0:
                # The time the call returned: a blocking write may wait long in the kernel.
                returned = float(m.group(1)) + float(m.group(5) or 0)
                writes.append((returned, int(m.group(2)), int(m.group(4)), m.group(3)))
    # Every descriptor that was written the file from its first bytes on: the port, and the
    # temporary copy of the image on disk. The port is the one that took long to take it all.
    candidates = {}
    for t, fd, n, data in writes:
        if fd not in candidates:
            if not (data.startswith(head) or data.startswith(head_plain)):
                continue
            candidates[fd] = []
        written = candidates[fd]
        total = written[-1][1] if written else 0
        if total < len(sent):
            written.append((t, total + n))
    complete = [w for w in candidates.values() if w[-1][1] >= len(sent)]
    if not complete:
        sys.exit("sender_lead: the sender never wrote the whole file")
    file_writes = max(complete, key=lambda w: w[-1][0] - w[0][0])
    write_times = [t for t, _ in file_writes]

    for reads in reads_by_fd(sys.argv[2]).values():
        stream = b"".join(d for _, d, _ in reads)
        offset = stream.find(sent)
        if offset >= 0:
            break
    else:
        sys.exit("sender_lead: the simulator never read the whole file")
    samples = []
    position = 0
    for t, data, _ in reads:
        position += len(data)
        taken = min(max(position - offset, 0), len(sent))
        if taken == 0:
            continue
        k = bisect.bisect_right(write_times, t) - 1
        handed = file_writes[k][1] if k >= 0 else 0
        samples.append((t, handed - taken))
        if taken == len(sent):
            break
    # From one second in to the sender's last write; after it the lead can only drain.
    t0, t1 = samples[0][0], write_times[-1]
    middle = [lead for t, lead in samples if t0 + 1 <= t <= t1]
    pauses = [b - a for a, b in zip(write_times, write_times[1:])]
    json.dump({
        "min_lead_bytes": min(middle),
        "max_lead_bytes": max(middle),
        "min_lead_line_s": min(middle) / LINE_LIMIT,
        "writes": len(file_writes),
        "longest_write_pause_s": max(pauses) if pauses else 0.0,
    }, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
