#!/usr/bin/env python3
"""Builds a demo release: a generated Intel HEX image (make_hex.py) and, with zanpack build, a
program carrying it for the product "ZAN 56K q3", model ZQ3M56. The one way the demo, the
benchmarks and the fault matrix make their releases.

As a module (put scripts/ on sys.path):
  build(zanpack, program, main_hex, out, countries=(0,), language="en", boot_hex=None,
        boot_model=None, built_for=None, strip=False) -> out
      a main_hex that does not exist yet is made first (the demo's image of about 438 KB);
      strip: from a stripped copy of the program (zanpack build --strip);
      raises subprocess.CalledProcessError when zanpack refuses.
As a command:
  demo_release.py --zanpack ZANPACK --program PROGRAM --hex FILE [--bytes N] [--seed S]
                  [--boot FILE [--boot-bytes N]] [--language en|de|fr|it|es]
                  [--country INDEX]... [--built-for TEXT] [--strip] -o OUT
      --hex FILE and --boot FILE are made (N bytes of HEX text) unless they exist.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_hex import write_hex  # noqa: E402

PRODUCT = "ZAN 56K q3"
MODEL = "ZQ3M56"


def build(zanpack, program, main_hex, out, countries=(0,), language="en", boot_hex=None,
          boot_model=None, built_for=None, strip=False):
    if not os.path.exists(main_hex):
        write_hex(main_hex)
    command = [zanpack, "build", "--program", program, "--main", main_hex, "--ati3", PRODUCT,
               "--main-model", MODEL, "--language", language]
    for country in countries:
        command += ["--country", str(country)]
    if boot_hex is not None:
        command += ["--boot", boot_hex, "--boot-model", boot_model or MODEL]
    if built_for is not None:
        command += ["--built-for", built_for]
    if strip:
        command.append("--strip")
    subprocess.run(command + ["-o", out], check=True, stdout=subprocess.DEVNULL)
    return out


def main():
    parser = argparse.ArgumentParser(description="Builds a demo release.")
    parser.add_argument("--zanpack", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--hex", required=True)
    parser.add_argument("--bytes", type=int, default=438079)
    parser.add_argument("--seed", type=int, default=56)
    parser.add_argument("--boot")
    parser.add_argument("--boot-bytes", type=int, default=24000)
    parser.add_argument("--language", default="en")
    parser.add_argument("--country", type=int, action="append")
    parser.add_argument("--built-for")
    parser.add_argument("--strip", action="store_true")
    parser.add_argument("-o", dest="out", required=True)
    args = parser.parse_args()
    if not os.path.exists(args.hex):
        write_hex(args.hex, args.bytes, args.seed)
    if args.boot and not os.path.exists(args.boot):
        write_hex(args.boot, args.boot_bytes, 7)
    try:
        build(args.zanpack, args.program, args.hex, args.out, args.country or [0],
              args.language, args.boot, None, args.built_for, args.strip)
    except subprocess.CalledProcessError as error:
        return error.returncode or 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
