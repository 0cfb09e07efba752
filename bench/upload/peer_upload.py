#!/usr/bin/env python3
"""Sends an Intel HEX file to a simulated modem's boot loader with the system's plain-text
sender (ascii-xfr), over the same kind of line the flash utility uses.

The port is opened raw at 115200 bit/s 8N1 with RTS/CTS flow control. The boot loader is asked
to take a HEX upload ("AT{A}", answered "Prog HEX"), then ascii-xfr runs with the port as its
standard input and output, without delays and without line-end translation, so that the bytes
on the line are the file's own. Prints one line: "sender_seconds=S exit=N". With
SENDER_TRACE, ascii-xfr runs under strace, which records its write() calls there (for
sender_lead.py).

Usage: peer_upload.py PORT FILE [SENDER_TRACE]
"""
import os
import subprocess
import sys
import termios
import time


def open_port(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    attrs = termios.tcgetattr(fd)
    # Raw 8N1, receiver on, no modem-control hang-up, hardware flow control.
    attrs[0] = 0
    attrs[1] = 0
    attrs[2] = termios.CS8 | termios.CREAD | termios.CLOCAL | termios.CRTSCTS
    attrs[3] = 0
    attrs[4] = termios.B115200
    attrs[5] = termios.B115200
    attrs[6][termios.VMIN] = 0
    attrs[6][termios.VTIME] = 1
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    return fd


def wait_for(fd, text, seconds):
    seen = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        seen += os.read(fd, 256)
        if text in seen:
            return True
    return False


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    port, file_name = sys.argv[1], sys.argv[2]
    command = ["ascii-xfr", "-s", "-n", "-l", "0", "-c", "0", file_name]
    if len(sys.argv) == 4:
        command = ["strace", "-f", "--seccomp-bpf", "-ttt", "-T", "-e", "trace=write", "-o",
                   sys.argv[3]] + command
    fd = open_port(port)
    os.write(fd, b"AT{A}\r")
    if not wait_for(fd, b"Prog HEX\r\n", 5):
        sys.exit("peer_upload: the boot loader did not answer Prog HEX")
    termios.tcflush(fd, termios.TCIFLUSH)
    start = time.monotonic()
    sender = subprocess.run(command, stdin=fd, stdout=fd, stderr=subprocess.PIPE, check=False)
    seconds = time.monotonic() - start
    os.close(fd)
    print("sender_seconds=%.3f exit=%d" % (seconds, sender.returncode))
    sys.stderr.write(sender.stderr.decode("latin-1"))


if __name__ == "__main__":
    main()
