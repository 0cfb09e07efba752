#!/usr/bin/env python3
"""Writes a firmware image as Intel HEX text for demos and tests: data records of 16 bytes of
deterministic pseudo-random content, an extended linear address record for every 64 KB, and the
end record; CR LF after each record.

Usage: make_hex.py OUT [--bytes N] [--seed S]
  --bytes N   size of the HEX text to aim for (default 438079); the result is within one
              record of it
"""
import argparse
import random


def record(address, rtype, data):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, rtype]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return ":" + body.hex().upper() + "%02X" % checksum + "\r\n"


def write_hex(out, size=438079, seed=56):
    """Writes the image to out, about size bytes of HEX text."""
    rng = random.Random(seed)
    end = record(0, 1, b"")
    lines = []
    total = len(end)
    address = 0
    while True:
        if address % 0x10000 == 0:
            ext = record(0, 4, [(address >> 24) & 0xFF, (address >> 16) & 0xFF])
            lines.append(ext)
            total += len(ext)
        line = record(address & 0xFFFF, 0, [rng.randrange(256) for _ in range(16)])
        if total + len(line) > size and lines:
            break
        lines.append(line)
        total += len(line)
        address += 16
    lines.append(end)
    with open(out, "w", newline="") as f:
        f.write("".join(lines))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--bytes", type=int, default=438079)
    parser.add_argument("--seed", type=int, default=56)
    args = parser.parse_args()
    write_hex(args.out, args.bytes, args.seed)


if __name__ == "__main__":
    main()
