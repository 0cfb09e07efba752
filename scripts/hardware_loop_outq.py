#!/usr/bin/env python3
"""Samples a serial device's output queue while another program uses it.

Usage: hardware_loop_outq.py DEVICE OUT [INTERVAL_MS]

Opens DEVICE a second time (read-only, non-blocking, no controlling terminal; root opens a port
that its user holds with TIOCEXCL) and writes one line every INTERVAL_MS (default 20) to OUT:
"<monotonic seconds> <TIOCOUTQ> <TEMT>", where TEMT is 1 or 0 as TIOCSERGETLSR reports the
transmitter empty, or - where the driver does not answer it. The first line is written at once,
so that a caller may wait for it before it starts the program. Local echo and canonical input
are switched off first: while this descriptor holds the device, a program closing it puts back
the settings it found, and an echoing line would answer the modem's own words back to it. A failing TIOCOUTQ is written as
"<seconds> error <errno name>" once, and the sampling ends: the device went away. Ends on
SIGTERM or SIGINT. Needs only the interpreter's built-in modules (python3-minimal).
"""

import errno
import fcntl
import os
import signal
import struct
import sys
import time

TCGETS = 0x5401
TCSETS = 0x5402
TIOCOUTQ = 0x5411
TIOCSERGETLSR = 0x5459
TIOCSER_TEMT = 0x01

stop = False


def on_signal(_number, _frame):
    global stop
    stop = True


def ioctl_int(fd, request):
    return struct.unpack("i", fcntl.ioctl(fd, request, struct.pack("i", 0)))[0]


def quiet_line(fd):
    """Clears ECHO, ECHONL, ICANON, ISIG and IEXTEN, and ICRNL, INLCR, IGNCR and IXON."""
    attributes = bytearray(fcntl.ioctl(fd, TCGETS, bytes(60)))
    iflag, oflag, cflag, lflag = struct.unpack_from("4I", attributes)
    iflag &= ~(0o400 | 0o100 | 0o200 | 0o2000)
    lflag &= ~(0o10 | 0o100 | 0o2 | 0o1 | 0o100000)
    struct.pack_into("4I", attributes, 0, iflag, oflag, cflag, lflag)
    fcntl.ioctl(fd, TCSETS, bytes(attributes))


def main():
    if len(sys.argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    device, out = sys.argv[1], sys.argv[2]
    interval = (int(sys.argv[3]) if len(sys.argv) == 4 else 20) / 1000.0
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    with open(out, "w") as log:
        try:
            fd = os.open(device, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
        except OSError as error:
            log.write("%.6f open %s\n" % (time.monotonic(), errno.errorcode.get(error.errno, "?")))
            return 1
        quiet_line(fd)
        lsr_works = True
        first = True
        while not stop:
            now = time.monotonic()
            try:
                queued = ioctl_int(fd, TIOCOUTQ)
            except OSError as error:
                log.write("%.6f error %s\n" % (now, errno.errorcode.get(error.errno, "?")))
                break
            temt = "-"
            if lsr_works:
                try:
                    temt = "1" if ioctl_int(fd, TIOCSERGETLSR) & TIOCSER_TEMT else "0"
                except OSError:
                    lsr_works = False
            log.write("%.6f %d %s\n" % (now, queued, temt))
            if first:
                log.flush()
                first = False
            time.sleep(interval)
        os.close(fd)
    return 0


if __name__ == "__main__":
    sys.exit(main())
