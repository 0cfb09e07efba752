#!/usr/bin/env python3
"""The host's side of scripts/hardware-loop.sh: simulators, the guest, the checks, the report.

Usage: hardware_loop.py --build BUILD --guest GUEST --run RUN [--timeout SECONDS]

BUILD is the build folder (zanflash-cli, zanpack, zanmodem-sim), GUEST the folder with the
guest's vmlinuz, initrd.img and disk.img, RUN the folder for this run's files (emptied first).

First a comparison run on this machine: zanflash-cli flashes a zanmodem-sim through a
pseudo-terminal. Then the guest boots in qemu-system-x86_64 (TCG, two virtual CPUs) with an
ISA 16550 (its ttyS1) and a usb-serial FT232 on qemu-xhci, each a QEMU serial character device
on the pseudo-terminal of a zanmodem-sim here (--baud 115200). The guest's console is a socket
read here line by line, each line stamped on arrival; the simulators' transcripts are read the
same way, so that the guest's "upload sent" and a simulator's last byte are timed on one clock.
QEMU's monitor (QMP) unplugs the adapter when the guest's unplug run reports 30 % of its
upload, and plugs it in again when the guest asks. Writes RUN/report.md and exits 0 when every
check passed, 1 otherwise.
"""

import argparse
import atexit
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = "ZQ3M56"
PRODUCT = "ZAN 56K q3"
USB_SERIAL = "ZQ3A0001"
SENT = "Flash file upload sent successfully."
LINE_RATE = 11520  # 115200 bit/s, ten bits a byte


CHILDREN = []


def spawn(command, **options):
    """Popen, and the child is ended with this script however it ends."""
    child = subprocess.Popen(command, **options)
    CHILDREN.append(child)
    return child


def end_children():
    for child in CHILDREN:
        if child.poll() is None:
            child.kill()
            child.wait()


class Stamped:
    """Lines of a growing file or socket, each with the time.monotonic() of its arrival."""

    def __init__(self):
        self.lines = []
        self.lock = threading.Lock()
        self.cond = threading.Condition(self.lock)

    def add(self, text):
        with self.cond:
            self.lines.append((time.monotonic(), text))
            self.cond.notify_all()

    def snapshot(self):
        with self.lock:
            return list(self.lines)


def tail_file(path, sink, stop):
    """Follows path (which may not exist yet) every 5 ms until stop is set."""
    pending = b""
    handle = None
    while not stop.is_set():
        if handle is None:
            try:
                handle = open(path, "rb")
            except OSError:
                time.sleep(0.005)
                continue
        chunk = handle.read()
        if chunk:
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                sink.add(line.decode("utf-8", "replace"))
        else:
            time.sleep(0.005)
    if handle is not None:
        handle.close()


def read_socket(conn, sink, log):
    pending = b""
    while True:
        try:
            chunk = conn.recv(4096)
        except OSError:
            break
        if not chunk:
            break
        log.write(chunk)
        log.flush()
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            sink.add(line.decode("utf-8", "replace").rstrip("\r"))


class Simulator:
    def __init__(self, build, run, name, extra=()):
        self.name = name
        self.link = os.path.join(run, name + "-line")
        self.images = os.path.join(run, name + "-images")
        self.transcript_path = os.path.join(run, name + ".transcript")
        os.makedirs(self.images)
        self.transcript = Stamped()
        self.stop = threading.Event()
        sim = os.path.join(build, "tools/zanmodem-sim/zanmodem-sim")
        self.log = open(os.path.join(run, name + ".sim.log"), "wb")
        self.proc = spawn(
            [sim, "--link", self.link, "--ati3", PRODUCT, "--model", MODEL, "--country", "000",
             "--baud", "115200", "--image-dir", self.images, "--transcript",
             self.transcript_path, "--verbose", *extra],
            stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while not os.path.islink(self.link):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("zanmodem-sim for %s did not come up" % name)
            time.sleep(0.01)
        self.thread = threading.Thread(
            target=tail_file, args=(self.transcript_path, self.transcript, self.stop), daemon=True)
        self.thread.start()

    def bridge(self, run):
        """A socket for QEMU's serial character device, joined to the simulator's line by
        socat. QEMU's own serial back end on a tty reads the modem lines with TIOCMGET, which
        a pseudo-terminal does not answer: the guest's 16550 then sees CTS low and, with
        RTS/CTS flow control on, never sends. On a socket QEMU keeps CTS, DSR and DCD up, as a
        modem does. The emulated 16550 writes the socket a byte at a time, so the socket holds
        a few hundred bytes at most and the line's buffer stays that of the pseudo-terminal,
        as in the comparison run. (The USB adapter stays on QEMU's tty back end: it writes
        whole 64-byte packets, of which a socket would hold another 15 KB or so, more than a
        second of line time after the guest's queue is empty; and its modem status does not
        come from the back end.)"""
        self.socket = os.path.join(run, self.name + ".sock")
        self.bridge_proc = spawn(
            ["socat", "-b", "256", "UNIX-LISTEN:%s" % self.socket,
             "FILE:%s,raw,echo=0" % os.path.realpath(self.link)],
            stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.socket):
            if time.monotonic() > deadline or self.bridge_proc.poll() is not None:
                raise RuntimeError("socat for %s did not come up" % self.name)
            time.sleep(0.01)
        return self.socket

    def close(self):
        if getattr(self, "bridge_proc", None) is not None:
            self.bridge_proc.terminate()
            self.bridge_proc.wait()
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        time.sleep(0.05)
        self.stop.set()
        self.thread.join()
        self.log.close()

    def uploads(self):
        """(arrival, transcript ms, bytes, verdict, image path) of each upload line, and the
        (arrival, ms) of each "boot AT{A}" before it."""
        result = []
        start = None
        for arrival, text in self.transcript.snapshot():
            ms, _, rest = text.partition(" ")
            if rest == "boot AT{A}":
                start = int(ms)
            match = re.match(r"upload bytes=(\d+) .*verdict=(\S+)(?: image=(\S+))?", rest)
            if match:
                result.append({"arrival": arrival, "ms": int(ms), "start_ms": start,
                               "bytes": int(match.group(1)), "verdict": match.group(2),
                               "image": match.group(3)})
                start = None
        return result

    def clock_offset(self):
        """time.monotonic() minus the transcript's milliseconds: the smallest difference seen,
        since a line is read at most a poll interval after it was written."""
        offsets = [arrival - int(text.split(" ", 1)[0]) / 1000.0
                   for arrival, text in self.transcript.snapshot()]
        return min(offsets) if offsets else None


class Qmp:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        deadline = time.monotonic() + 30
        while True:
            try:
                self.sock.connect(path)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.file = self.sock.makefile("rwb")
        self._read()  # the greeting
        self.command("qmp_capabilities")

    def _read(self):
        while True:
            line = self.file.readline()
            if not line:
                raise RuntimeError("QMP closed")
            message = json.loads(line)
            if "event" not in message:
                return message

    def command(self, name, **arguments):
        request = {"execute": name}
        if arguments:
            request["arguments"] = arguments
        self.file.write((json.dumps(request) + "\n").encode())
        self.file.flush()
        answer = self._read()
        if "error" in answer:
            raise RuntimeError("QMP %s: %s" % (name, answer["error"]))
        return answer.get("return")


def outq_summary(path):
    """TIOCOUTQ samples of one device during one run: the figures while the upload runs."""
    values = []
    temt = []
    error = None
    try:
        with open(path) as handle:
            for line in handle:
                fields = line.split()
                if len(fields) >= 2 and fields[1] in ("error", "open"):
                    error = fields[2] if len(fields) > 2 else "?"
                    continue
                if len(fields) == 3:
                    values.append(int(fields[1]))
                    temt.append(fields[2])
    except OSError:
        return None
    busy = [v for v in values if v > 0]
    return {
        "samples": len(values),
        "max": max(values) if values else 0,
        "median_busy": int(statistics.median(busy)) if busy else 0,
        "busy": len(busy),
        "temt": "not answered" if temt and temt[0] == "-" else (
            "answered" if temt else "no samples"),
        "temt_zero_while_empty": sum(1 for v, t in zip(values, temt) if v == 0 and t == "0"),
        "error": error,
    }


def sha(data):
    return hashlib.sha256(data).hexdigest()[:16]


class Checks:
    def __init__(self):
        self.rows = []

    def add(self, name, ok, detail=""):
        self.rows.append((name, bool(ok), detail))
        print("hardware-loop: %s %s%s" % ("ok  " if ok else "FAIL", name,
                                         (": " + detail) if detail else ""), flush=True)

    def passed(self):
        return all(ok for _, ok, _ in self.rows)


def first_after(lines, t0, pattern):
    for arrival, text in lines:
        if arrival >= t0 and re.search(pattern, text):
            return arrival, text
    return None, None


def pty_comparison(args, run, image, checks):
    """zanflash-cli on this machine through a pseudo-terminal, measured like the guest's runs."""
    host = os.path.join(run, "pty")
    os.makedirs(host)
    sim = Simulator(args.build, host, "pty")
    release = os.path.join(host, "zanflash-demo")
    subprocess.run([os.path.join(args.build, "tools/zanpack/zanpack"), "build", "--program",
                    os.path.join(args.build, "terminal/zanflash-cli"), "--main",
                    os.path.join(run, "share/ZANQ3.HEX"), "--ati3", PRODUCT, "--main-model",
                    MODEL, "--built-for", "Demo release", "--language", "en", "--country", "0",
                    "-o", release], check=True, stdout=subprocess.DEVNULL)
    device = os.path.realpath(sim.link)
    sampler = spawn([sys.executable, os.path.join(HERE, "hardware_loop_outq.py"),
                                device, os.path.join(host, "outq")])
    env = dict(os.environ, ZANFLASH_DRIVE_C=os.path.join(host, "drive-c"))
    for n in range(1, 5):
        env.pop("ZANFLASH_COM%d" % n, None)
    os.makedirs(env["ZANFLASH_DRIVE_C"])
    out = Stamped()
    proc = spawn([os.path.join(args.build, "terminal/zanflash-cli"), "--build",
                             release, "--flash", "--port", sim.link, "--log",
                             os.path.join(host, "run.log")],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=host)
    with open(os.path.join(host, "flash.log"), "w") as log:
        for raw in proc.stdout:
            text = raw.decode("utf-8", "replace").rstrip("\n")
            out.add(text)
            log.write(text + "\n")
    status = proc.wait()
    sampler.terminate()
    sampler.wait()
    sim.close()
    checks.add("pty: flash", status == 0, "exit status %d" % status)
    return measure_run("pty", out.snapshot(), 0, float("inf"),
                       [(sim, os.path.join(host, "outq"), "")], image, checks)


def measure_run(name, lines, t0, t1, sims, image, checks):
    """Figures of one flash run: per simulator the upload's bytes, rate, lag after "upload
    sent" and the sampled output queue; each received image compared with the release's.
    sims holds (simulator, sampler file, prefix): with --all each line of the event log
    begins with its device's name and ": "."""
    figures = []
    for sim, outq, prefix in sims:
        sent_lines = [(a, t) for a, t in lines
                      if t0 <= a <= t1 and t == prefix + SENT]
        uploads = [u for u in sim.uploads() if t0 <= u["arrival"] <= t1]
        if not uploads:
            checks.add("%s: an upload reached %s" % (name, sim.name), False)
            continue
        upload = uploads[-1]
        offset = sim.clock_offset()
        last_byte = upload["ms"] / 1000.0 + offset
        data = open(upload["image"], "rb").read() if upload["image"] else b""
        checks.add("%s: %s received the image byte-exact" % (name, sim.name), data == image,
                   "%d bytes, sha256 %s (image %s)" % (len(data), sha(data), sha(image)))
        seconds = (upload["ms"] - upload["start_ms"]) / 1000.0 if upload["start_ms"] else None
        lag = last_byte - sent_lines[-1][0] if sent_lines else None
        figures.append({"run": name, "line": sim.name, "bytes": upload["bytes"],
                        "seconds": seconds,
                        "rate": upload["bytes"] / seconds if seconds else None,
                        "lag": lag, "outq": outq_summary(outq) if outq else None})
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--guest", required=True)
    parser.add_argument("--run", required=True)
    parser.add_argument("--timeout", type=int, default=900)
    parser.add_argument("--only", default="",
                        help="comma-separated guest steps to run (list-ports, flash-usb, "
                             "flash-uart, flash-all, unplug, recover); default all")
    parser.add_argument("--no-pty", action="store_true",
                        help="leave out the comparison run through a pseudo-terminal")
    args = parser.parse_args()
    atexit.register(end_children)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    args.build = os.path.abspath(args.build)
    run = os.path.abspath(args.run)
    shutil.rmtree(run, ignore_errors=True)
    share = os.path.join(run, "share")
    os.makedirs(os.path.join(share, "out"))
    # The guest's user writes its run logs there.
    os.chmod(os.path.join(share, "out"), 0o1777)
    if args.only:
        with open(os.path.join(share, "steps"), "w") as handle:
            handle.write("\n".join(args.only.split(",")) + "\n")
    shutil.copy(os.path.join(HERE, "hardware_loop_guest.sh"), os.path.join(share, "guest.sh"))
    shutil.copy(os.path.join(HERE, "hardware_loop_outq.py"), os.path.join(share, "outq.py"))
    subprocess.run([sys.executable, os.path.join(HERE, "make_hex.py"),
                    os.path.join(share, "ZANQ3.HEX"), "--bytes", "438079"], check=True)
    image = open(os.path.join(share, "ZANQ3.HEX"), "rb").read()
    checks = Checks()
    figures = [] if args.no_pty else pty_comparison(args, run, image, checks)

    usb = Simulator(args.build, run, "usb")
    uart = Simulator(args.build, run, "uart")
    console = Stamped()
    console_path = os.path.join(run, "console.sock")
    qmp_path = os.path.join(run, "qmp.sock")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(console_path)
    listener.listen(1)
    guest = args.guest
    qemu_command = [
        "qemu-system-x86_64", "-machine", "pc", "-accel", "tcg,thread=multi", "-smp", "2",
        "-m", "1024", "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
        "-snapshot",
        "-kernel", os.path.join(guest, "vmlinuz"), "-initrd", os.path.join(guest, "initrd.img"),
        "-append", "root=/dev/vda rw console=ttyS0,115200 init=/usr/local/sbin/hwloop-init "
                   "panic=-1 loglevel=4",
        "-drive", "file=%s,format=raw,if=virtio" % os.path.join(guest, "disk.img"),
        "-chardev", "socket,id=console,path=%s" % console_path, "-serial", "chardev:console",
        "-chardev", "socket,id=uartline,path=%s" % uart.bridge(run),
        "-serial", "chardev:uartline",
        "-device", "qemu-xhci,id=xhci",
        "-chardev", "serial,id=usbline,path=%s" % os.path.realpath(usb.link),
        "-device", "usb-serial,id=usbmodem,bus=xhci.0,chardev=usbline,serial=%s" % USB_SERIAL,
        "-virtfs", "local,path=%s,mount_tag=hostshare,security_model=none,id=share" % share,
        "-qmp", "unix:%s,server=on,wait=off" % qmp_path,
    ]
    with open(os.path.join(run, "qemu.cmd"), "w") as handle:
        handle.write(" ".join(qemu_command) + "\n")
    qemu_log = open(os.path.join(run, "qemu.log"), "wb")
    booted_at = time.monotonic()
    qemu = spawn(qemu_command, stdout=qemu_log, stderr=subprocess.STDOUT)
    listener.settimeout(30)
    conn, _ = listener.accept()
    console_log = open(os.path.join(run, "console.log"), "wb")
    reader = threading.Thread(target=read_socket, args=(conn, console, console_log), daemon=True)
    reader.start()
    qmp = Qmp(qmp_path)

    steps = {}
    events = {}
    seen = 0
    step = None
    unplugged = replugged = replug_asked = False
    deadline = time.monotonic() + args.timeout
    while qemu.poll() is None and time.monotonic() < deadline:
        with console.cond:
            console.cond.wait(0.1)
        lines = console.snapshot()
        for arrival, text in lines[seen:]:
            match = re.match(r"@@hwloop (\S+) ?(\S*)(.*)", text)
            if match:
                name, what, rest = match.groups()
                steps.setdefault(name, {})[what] = (arrival, rest.strip())
                step = name if what == "begin" else None
                if name == "replug" and what == "wait":
                    replug_asked = True
                continue
            progress = re.match(r"upload (\d+)% ", text)
            if step == "unplug" and progress and int(progress.group(1)) >= 30 and not unplugged:
                qmp.command("device_del", id="usbmodem")
                events["device_del"] = time.monotonic()
                events["device_del_at"] = text
                unplugged = True
        seen = len(lines)
        # The user plugs the adapter in again once the modem has given up on the broken
        # upload: the boot loader's "No RX data timeout" is in the simulator's transcript.
        if replug_asked and not replugged and "device_del" in events and any(
                u["arrival"] > events["device_del"] for u in usb.uploads()):
            qmp.command("device_add", driver="usb-serial", id="usbmodem", bus="xhci.0",
                        chardev="usbline", serial=USB_SERIAL)
            events["device_add"] = time.monotonic()
            replugged = True
    timed_out = qemu.poll() is None
    if timed_out:
        qemu.kill()
    qemu.wait()
    guest_seconds = time.monotonic() - booted_at
    time.sleep(0.2)
    usb.close()
    uart.close()
    console_log.close()
    qemu_log.close()
    checks.add("guest ran to its end and powered off", not timed_out and "done" in steps,
               "%.0f s" % guest_seconds)
    lines = console.snapshot()
    out = os.path.join(share, "out")

    def status_of(name):
        try:
            return int(open(os.path.join(out, name + ".status")).read().strip())
        except (OSError, ValueError):
            return None

    def log_of(name):
        try:
            return open(os.path.join(out, name + ".log"), errors="replace").read()
        except OSError:
            return ""

    def begin(name):
        return steps.get(name, {}).get("begin", (float("inf"), ""))[0]

    def end(name):
        return steps.get(name, {}).get("end", (float("inf"), ""))[0] + 1.0

    if "list-ports" in steps:
        ports = log_of("list-ports")
        found = ports.partition("Serial devices found:")[2]
        # The adapter's block: its device line and the indented lines under it.
        block = re.search(r"^  (/dev/ttyUSB\d+) .*\n((?:    .*\n)*)", found, re.M)
        block_text = block.group(0) if block else ""
        checks.add("list-ports: the FTDI adapter with VID:PID 0403:6001, its serial number "
                   "and by-id name",
                   re.search(r"VID:PID +0403:6001", block_text) is not None and
                   re.search(r"serial number +%s" % USB_SERIAL, block_text) is not None and
                   re.search(r"by-id +/dev/serial/by-id/usb-\S*%s" % USB_SERIAL, block_text)
                   is not None, " / ".join(l.strip() for l in block_text.splitlines()))
        uart_line = next((l for l in found.splitlines() if re.match(r"  /dev/ttyS1 ", l)), "")
        checks.add("list-ports: the 16550 (ttyS1) as a port with hardware behind it",
                   "on-board" in uart_line, uart_line.strip())
        checks.add("list-ports: ttyS2 and ttyS3 (no UART behind them) are not offered",
                   "/dev/ttyS2" not in ports and "/dev/ttyS3" not in ports)
        mapping = ports.partition("Serial devices found:")[0]
        checks.add("list-ports: COM1 is the USB adapter (USB first)",
                   re.search(r"COM1 +/dev/ttyUSB\d", mapping) is not None,
                   next((l.strip() for l in mapping.splitlines() if "COM1" in l), ""))

    usb_prefix = "usb-QEMU_QEMU_USB_SERIAL_%s-if00-port0: " % USB_SERIAL
    for name, sims in (("flash-usb", [(usb, 1, "")]), ("flash-uart", [(uart, 1, "")]),
                       ("flash-all", [(usb, 1, usb_prefix), (uart, 2, "ttyS1: ")]),
                       ("recover", [(usb, 1, "")])):
        if name not in steps:
            continue
        status = status_of(name)
        checks.add("%s: exit status 0" % name, status == 0, "exit status %s" % status)
        figures += measure_run(name, lines, begin(name), end(name),
                               [(sim, os.path.join(out, "%s.outq.%d" % (name, n)), prefix)
                                for sim, n, prefix in sims], image, checks)
    if "recover" in steps:
        # Before the run the modem sat in its boot loader with its code damaged: the transcript
        # shows the boot loader's words, not the modem's, until the new image is programmed.
        recovered = [t for a, t in usb.transcript.snapshot() if begin("recover") <= a <= end("recover")]
        checks.add("recover: the modem is flashed from its boot loader",
                   status_of("recover") == 0 and any("verdict=success" in t for t in recovered),
                   " / ".join(t.split(" ", 1)[1] for t in recovered if " boot :" not in t)[:300])

    if "unplug" in steps:
        # The unplug.
        unplug_log = log_of("unplug")
        status = status_of("unplug")
        verdict = [l for l in unplug_log.splitlines() if "flash failed" in l]
        checks.add("unplug: device_del during the upload", unplugged, events.get("device_del_at", ""))
        checks.add("unplug: exit status 1 and the verdict of a port that went away",
                   status == 1 and bool(verdict) and "went away" in verdict[-1],
                   verdict[-1] if verdict else "exit status %s" % status)
        partial = [u for u in usb.uploads() if u["arrival"] >= begin("unplug")
                   and u["arrival"] < begin("recover")]
        if partial and partial[0]["image"]:
            data = open(partial[0]["image"], "rb").read()
            checks.add("unplug: what arrived is the beginning of the image",
                       0 < len(data) < len(image) and image.startswith(data),
                       "%d of %d bytes, verdict %s" % (len(data), len(image), partial[0]["verdict"]))
        else:
            checks.add("unplug: what arrived is the beginning of the image", False, "no upload line")
    unplug_outq = outq_summary(os.path.join(out, "unplug.outq.1"))
    unplug_calls = unplug_evidence(os.path.join(out, "unplug.strace"))
    if "device_del" in events:
        ended = steps.get("unplug", {}).get("end", (None,))[0]
        events["unplug_to_end"] = (ended - events["device_del"]) if ended else None

    report = write_report(run, checks, figures, unplug_outq, unplug_calls, events, guest_seconds,
                          steps)
    print(report)
    return 0 if checks.passed() else 1


def unplug_evidence(path):
    """The first unusual results on the port's descriptor in the unplug run's strace."""
    try:
        lines = open(path, errors="replace").read().splitlines()
    except OSError:
        return ["no strace output"]
    fds = set()
    found = []
    kinds = set()
    for line in lines:
        opened = re.search(r'openat\(.*"(/dev/ttyUSB\d+)".*\) = (\d+)', line)
        if opened:
            fds.add(opened.group(2))
            continue
        call = re.search(r"(\w+)\((\d+)[,)].*\) += (.*)$", line)
        if call and call.group(2) in fds:
            what, result = call.group(1), call.group(3)
            kind = None
            if result.startswith("-1 "):
                kind = "%s %s" % (what, result.split()[1])
            elif what == "read" and result == "0":
                kind = "read 0"
            if kind and kind not in kinds:
                kinds.add(kind)
                found.append(line.strip()[:200])
        polled = re.search(r"poll\(\[(.*)\].*= \d+ \(\[(.*)\]", line)
        if polled:
            for fd, revents in re.findall(r"\{fd=(\d+), revents=([A-Z|]+)\}", polled.group(2)):
                if fd in fds and ("HUP" in revents or "ERR" in revents):
                    kind = "poll " + revents
                    if kind not in kinds:
                        kinds.add(kind)
                        found.append(line.strip()[:200])
    return found or ["nothing unusual on the port's descriptor"]


def fmt(value, form, missing="-"):
    return missing if value is None else format(value, form)


def write_report(run, checks, figures, unplug_outq, unplug_calls, events, guest_seconds, steps):
    lines = ["# Hardware loop", "",
             "Guest: %.0f s from start to power-off." % guest_seconds, "",
             "| run | line | bytes | upload s | B/s | of 11520 | lag after \"upload sent\" s | "
             "TIOCOUTQ max | TIOCOUTQ median while busy | TEMT (TIOCSERGETLSR) |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|---|"]
    for f in figures:
        q = f["outq"] or {}
        lines.append("| %s | %s | %d | %s | %s | %s | %s | %s | %s | %s |" % (
            f["run"], f["line"], f["bytes"], fmt(f["seconds"], ".2f"), fmt(f["rate"], ".0f"),
            fmt(f["rate"] / LINE_RATE * 100 if f["rate"] else None, ".1f") + " %",
            fmt(f["lag"], ".3f"), q.get("max", "-"), q.get("median_busy", "-"),
            q.get("temt", "-") + (", %d samples with TIOCOUTQ 0 and TEMT 0" %
                                  q["temt_zero_while_empty"] if q.get("temt") == "answered"
                                  else "")))
    lines += ["", "Unplug: device_del at %s; the run ended %s s later." % (
        events.get("device_del_at", "-"), fmt(events.get("unplug_to_end"), ".2f"))]
    if unplug_outq:
        lines.append("TIOCOUTQ sampler on the adapter: %s after %d samples (max %d)." % (
            unplug_outq["error"] or "no error", unplug_outq["samples"], unplug_outq["max"]))
    lines += ["The program's calls on the port's descriptor that first failed or saw the end:"]
    lines += ["    " + call for call in unplug_calls]
    lines += ["", "| check | result | detail |", "|---|---|---|"]
    for name, ok, detail in checks.rows:
        lines.append("| %s | %s | %s |" % (name, "ok" if ok else "FAILED",
                                           detail.replace("|", "/")))
    text = "\n".join(lines) + "\n"
    with open(os.path.join(run, "report.md"), "w") as handle:
        handle.write(text)
    return text


if __name__ == "__main__":
    sys.exit(main())
