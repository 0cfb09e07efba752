#!/usr/bin/env python3
"""The upload's effective rate as the simulated modem saw it.

Input: the simulator's read() calls as recorded by `strace -f -ttt -xx -s 65536 -e trace=read`
(every read with its time and all its bytes), and the file that was sent. The bytes the
simulator read from its line are put back together; the file is found in them, and the reads
that carried its first and its last byte give the times.

Figures (JSON on standard output):
  bytes          the file's length (all of it was found on the line, in order)
  span_s         time from the read that took the first byte to the read that took the last
  rate           bytes / span_s: the effective rate from first to last byte
  steady_rate    the same from the first read one second or more after the first byte to the
                 last byte: bytes read after that read / time between the two. The simulator's
                 pacer lets a burst through when the upload starts on an idle line (a full
                 bucket of 50 ms of line time, sometimes two), which rate counts and the line
                 would not have carried; steady_rate leaves the start out
  burst_bytes    bytes the simulator took within 1 ms of the first byte: its opening burst
  reads          the simulator's reads during the upload
  short_reads    reads, except the one that took the last byte, that got fewer bytes than the
                 simulator asked for: the times the line ran dry because the sender lagged
  longest_gap_s  the longest time between two reads during the upload

Usage: line_trace.py STRACE_FILE SENT_FILE
"""
import json
import re
import sys

READ = re.compile(
    r'^(?:\d+ +)?(\d+\.\d+) read\((\d+), "((?:\\x[0-9a-f]{2})*)"(?:\.\.\.)?, (\d+)\) += (\d+)')


def reads_by_fd(path):
    by_fd = {}
    with open(path, encoding="ascii", errors="replace") as f:
        for line in f:
            m = READ.match(line)
            if not m or int(m.group(5)) == 0:
                continue
            data = bytes.fromhex(m.group(3).replace("\\x", ""))
            if len(data) != int(m.group(5)):
                sys.exit("line_trace: a read was cut short in the trace (use -s 65536)")
            by_fd.setdefault(int(m.group(2)), []).append(
                (float(m.group(1)), data, int(m.group(4))))
    return by_fd


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[2], "rb") as f:
        sent = f.read()
    for reads in reads_by_fd(sys.argv[1]).values():
        stream = b"".join(data for _, data, _ in reads)
        start = stream.find(sent)
        if start >= 0:
            break
    else:
        sys.exit("line_trace: the simulator never read the whole file")
    end = start + len(sent)

    # Index of the read holding the first and the last byte of the file.
    first = last = None
    position = 0
    first_position = 0
    for i, (_, data, _) in enumerate(reads):
        if first is None and position + len(data) > start:
            first = i
            first_position = position
        if position + len(data) >= end:
            last = i
            break
        position += len(data)
    upload = reads[first:last + 1]
    t_first, t_last = upload[0][0], upload[-1][0]
    span = t_last - t_first

    steady_from = next(i for i, r in enumerate(upload) if r[0] >= t_first + 1.0)
    steady_bytes = sum(len(d) for _, d, _ in upload[steady_from + 1:])
    # The last read may hold bytes after the file (the next command): count only the file's.
    tail_extra = position + len(upload[-1][1]) - end
    steady_bytes -= tail_extra
    steady_span = t_last - upload[steady_from][0]

    burst = sum(len(d) for t, d, _ in upload if t <= t_first + 0.001) - (start - first_position)
    short = sum(1 for _, data, asked in upload[:-1] if len(data) < asked)
    gaps = [b[0] - a[0] for a, b in zip(upload, upload[1:])]
    json.dump({
        "bytes": len(sent),
        "span_s": span,
        "rate": len(sent) / span,
        "steady_rate": steady_bytes / steady_span,
        "burst_bytes": burst,
        "reads": len(upload),
        "short_reads": short,
        "longest_gap_s": max(gaps) if gaps else 0.0,
    }, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
