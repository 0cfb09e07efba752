#!/usr/bin/env python3
"""What the release's sealed copy costs in memory: for the demo image (438049 bytes of Intel
HEX) and for a 100 MB one, the size of the release, of its sealed copy (the memory file
/memfd:zanflash-release that a run reads everything from), and the run's resident and
proportional set sizes, taken while the run waits in its scan; then the same for a bench of two
(zanflash-cli --flash --all), whose runs all read the supervisor's one copy.

Usage: bench/release_copy/memory.py [BUILD_DIR] [--sizes N,N...]
Prints a Markdown table. Needs python3 alone; the 100 MB image takes about a minute to make and
pack.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "scripts"))
import demo_release  # noqa: E402
import simulator  # noqa: E402
from make_hex import write_hex  # noqa: E402

COPY_NAME = "/memfd:zanflash-release"


def memfds(pid):
    """{inode: (size, allocated bytes)} of the sealed copies the process holds open."""
    found = {}
    fd_dir = "/proc/%d/fd" % pid
    try:
        names = os.listdir(fd_dir)
    except OSError:
        return found
    for name in names:
        path = os.path.join(fd_dir, name)
        try:
            if os.readlink(path).startswith(COPY_NAME):
                st = os.stat(path)
                found[st.st_ino] = (st.st_size, st.st_blocks * 512)
        except OSError:
            pass
    return found


def memory(pid):
    """Rss and Pss of the process, and the shared memory it maps, in bytes."""
    values = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 and parts[0] in ("Rss:", "Pss:", "Pss_Shmem:"):
                values[parts[0][:-1]] = int(parts[1]) * 1024
    return values


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def transcript_has(path, text):
    try:
        with open(path, errors="replace") as f:
            return text in f.read()
    except OSError:
        return False


def wait_until(condition, seconds=60):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit("memory.py: the run did not reach its scan in %d s" % seconds)
        time.sleep(0.05)


def measure(build, release, work, devices):
    """Starts a run (devices == 1) or a bench of `devices` runs that wait three seconds in their
    scan, and measures them there."""
    sim = os.path.join(build, "tools/zanmodem-sim/zanmodem-sim")
    cli = os.path.join(build, "terminal/zanflash-cli")
    run = tempfile.mkdtemp(dir=work)
    sims, links, transcripts = [], [], []
    for n in range(devices):
        link = os.path.join(run, "com%d" % n)
        transcript = os.path.join(run, "transcript%d" % n)
        sims.append(simulator.start([sim, "--link", link, "--answer-delay-ms", "ATI3=3000",
                                     "--transcript", transcript], link))
        links.append(link)
        transcripts.append(transcript)
    os.mkdir(os.path.join(run, "drive"))
    env = dict(os.environ, ZANFLASH_DRIVE_C=os.path.join(run, "drive"),
               XDG_STATE_HOME=os.path.join(run, "state"))
    for n in range(1, 5):
        env["ZANFLASH_COM%d" % n] = links[0] if n == 1 else os.path.join(run, "absent")
    command = [cli, "--build", release]
    if devices > 1:
        command += ["--flash", "--all"]
        for link in links:
            command += ["--port", link]
    program = subprocess.Popen(command, cwd=run, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: all(transcript_has(t, "ATI3") for t in transcripts))
        processes = [program.pid] + (children(program.pid) if devices > 1 else [])
        copies = {}
        rss = pss = 0
        for pid in processes:
            copies.update(memfds(pid))
            values = memory(pid)
            rss += values.get("Rss", 0)
            pss += values.get("Pss", 0)
        return {"processes": len(processes), "copies": copies, "rss": rss, "pss": pss}
    finally:
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(20)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        for process in sims:
            process.terminate()
            process.wait()
        shutil.rmtree(run, ignore_errors=True)


def mb(n):
    return "%.2f MB" % (n / 1e6)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(TOP, "build"))
    parser.add_argument("--sizes", default="438049,100000000")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    zanpack = os.path.join(build, "tools/zanpack/zanpack")
    work = tempfile.mkdtemp(prefix="zan-release-copy.")
    try:
        print("| Image | Release | Sealed copy (size, allocated) | Copies | Processes | Rss, all "
              "processes | Pss, all processes |")
        print("|---|---:|---:|---:|---:|---:|---:|")
        for size in [int(s) for s in args.sizes.split(",")]:
            hex_path = os.path.join(work, "image-%d.hex" % size)
            write_hex(hex_path, size)
            release = demo_release.build(zanpack, os.path.join(build, "terminal/zanflash-cli"),
                                         hex_path, os.path.join(work, "release-%d" % size))
            for devices in (1, 2):
                result = measure(build, release, work, devices)
                copies = result["copies"]
                size_sum = sum(s for s, _ in copies.values())
                allocated = sum(a for _, a in copies.values())
                print("| %s of Intel HEX, %s | %s | %s, %s | %d | %d | %s | %s |" % (
                    mb(os.path.getsize(hex_path)),
                    "one run" if devices == 1 else "a bench of two",
                    mb(os.path.getsize(release)), mb(size_sum), mb(allocated), len(copies),
                    result["processes"], mb(result["rss"]), mb(result["pss"])))
                sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
