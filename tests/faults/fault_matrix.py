#!/usr/bin/env python3
"""The fault matrix: whole runs of zanflash-cli against zanmodem-sim with one fault each.

Every case runs in its own folder (its working directory, its drive-C folder, its simulated
modem on COM2; COM1, COM3 and COM4 name devices that do not exist) and is judged on:
  - the event log (stdout) line for line, and the exit status;
  - no crash (exit status 0 to 5, no signal) and no hang (every run has a time limit);
  - the port closed afterwards (the simulator saw as many closes as opens);
  - no temporary file left after the next start-up (a scan-only run, which must find the modem
    again: the terminal program's stand-in for Start Over);
  - what the case itself must show (a symlink's target untouched, a transcript line, ...).

Usage: fault_matrix.py --build-dir DIR [--jobs N] [--only REGEX] [--list] [--keep]
                       [--markdown FILE]
Exit status 0 when every case behaves (skipped ones included), 1 otherwise, 2 on bad usage.
"""

import argparse
import concurrent.futures
import dataclasses
import fcntl
import os
import re
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time
from typing import Callable, List, Optional

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "scripts"))
import demo_release  # noqa: E402
import make_hex  # noqa: E402
import simulator  # noqa: E402

# The fixed names of the program's temporary files.
CWD_TEMP_NAMES = ["~1~w~1~z.$$$", "~W~T~F~9.WAV"]
# Every run keeps these in a folder of its own inside the drive-C folder ("run-XXXXXX").
DRIVE_TEMP_NAMES = ["~1~Z~6~Z.$$$", "~1~Z~6~X.$$$", "~1~Z~6~1.$$$", "~1~Z~6~2.$$$",
                    "~1~W~1~Z.$$$", "~1~W~1~X.$$$"]

# Event-log lines (English build, modem on COM2).
INIT = "ZAN 56K q3 flash utility initialized..."
DEV2 = "Device present on COM2."
NODEV2 = "No device present on COM2."
FLASHMODE2 = "Modem is in flash mode... resetting COM2."
PRESS = "Press the FLASH! button to begin flashing the currently selected modem."
NOMODEMS = "No modems found to FLASH."
ENSURE = 'Ensure that you have your modem installed and press the "Start Over" button.'
EXTRACT2 = "Flash data integrity check passed..  (2)"
EXTRACT1 = "Flash data integrity check passed..  (1)"
COPY_OPEN_FAILED = "Flash data integrity check failed.  Failure code  -1"
COPY_MALFORMED = "Flash data integrity check failed.  Failure code  -2"
NOT_HEX = "Flash data integrity check failed.  Failure code  -3"
ENTER2 = "Entering FLASH mode on COM2."
NEEDS2 = "Modem needs flash update #1..  (2)"
NOUPDATE2 = "Modem does not need flash update #1..  (2)"
NOFLASH = "Modem does not support FLASH capability."
CANNOT_OPEN = "Could not open COM port -- aborting."
NOT_RESPONDING = "Modem not responding -- aborting."
PROG2 = "Programming FLASHROM on COM2."
SENT = "Flash file upload sent successfully."
NOT_SENT = "Flash file upload did not complete successfully."
CHECKING = "Checking modem integrity..."
STARTED = "Modem responded correctly -- starting modem code."
NO_ANSWER = "Modem is not responding..."
RESETTING = "Resetting modem..."
COMPLETE = "Complete."

SCAN_OK = [INIT, DEV2, PRESS]
SCAN_NONE = [INIT, NOMODEMS, ENSURE, COMPLETE]
UPLOAD_START = SCAN_OK + [EXTRACT2, ENTER2, NEEDS2, PROG2]
FLASH_OK = UPLOAD_START + [SENT, CHECKING, STARTED, RESETTING, COMPLETE]

# Bytes the program sends to the modem before the image: "AT\r" "ATI3\r" in the scan, then
# "ATY14\r" "ATGBOOT5\r" "ATI0\r" "AT{A}\r"; after it "ATGM\r", then the profile rewrite.
BYTES_SCAN = 3 + 5
BYTES_BEFORE_IMAGE = BYTES_SCAN + 6 + 9 + 5 + 6
BYTES_RESTART = 5

# The modem time-outs in ticks of 55 ms: a wait of T ticks ends between 55*T+1 and 55*T+55 ms.
TICK_MS = 55
MARGIN_MS = 250

# Exit statuses of zanflash-cli for an error: inside a flash run (the run ends as failed), and
# before one began.
FLASH_ERROR = 1
STARTUP_ERROR = 4
INCOMPATIBLE = 3
# The boot loader said the modem needs no update, and nothing was programmed.
NOTHING_TO_DO = 5

INTERRUPTED = 130  # SIGINT

RUN_TIME_LIMIT = 120  # seconds for one run of the program: beyond it the run counts as a hang

IS_ROOT = os.geteuid() == 0


def inside_ms(ticks):
    """An answer delay that lands just inside a wait of so many ticks."""
    return TICK_MS * ticks + 1 - MARGIN_MS


def outside_ms(ticks):
    """An answer delay that lands just after a wait of so many ticks has given up."""
    return TICK_MS * ticks + TICK_MS + MARGIN_MS


class Skip(Exception):
    """The case cannot run here; the text says why."""


class Problem(Exception):
    """The case could not be set up."""


@dataclasses.dataclass
class Tools:
    cli: str
    zanpack: str
    sim: str

    @staticmethod
    def find(build_dir):
        tools = Tools(os.path.join(build_dir, "terminal", "zanflash-cli"),
                      os.path.join(build_dir, "tools", "zanpack", "zanpack"),
                      os.path.join(build_dir, "tools", "zanmodem-sim", "zanmodem-sim"))
        for path in (tools.cli, tools.zanpack, tools.sim):
            if not os.access(path, os.X_OK):
                raise SystemExit(f"fault_matrix: {path} is missing: build first")
        return tools


class Fixture:
    """What every case shares: images, release builds and crafted trailers, made once."""

    def __init__(self, tools, root):
        self.tools = tools
        self.root = root
        self.small_hex = self._hex("small.hex", 20000)
        self.big_hex = self._hex("big.hex", None)
        self.big_size = os.path.getsize(self.big_hex)
        self.small_size = os.path.getsize(self.small_hex)
        self.small = self._build("small", self.small_hex, 0)
        self.big = self._build("big", self.big_hex, 0)
        self.country1 = self._build("country1", self.small_hex, 1)
        self.with_boot = self._build("with-boot", self.small_hex, 0, boot=self.small_hex)
        size = os.path.getsize(self.small)
        self.main_past = self._craft("main-past", self.small, main=size)
        self.boot_past = self._craft("boot-past", self.with_boot,
                                     boot=os.path.getsize(self.with_boot))
        self.main_huge = self._craft("main-2g", self.small, main=0x80000000)
        self.main_plus_one = self._craft("main-plus-one", self.small,
                                         main=self.main_length(self.small) + 1)

    def _hex(self, name, size):
        path = os.path.join(self.root, name)
        if size is None:
            make_hex.write_hex(path)
        else:
            make_hex.write_hex(path, size)
        return path

    def _build(self, name, main_hex, country, boot=None):
        return demo_release.build(self.tools.zanpack, self.tools.cli, main_hex,
                                  os.path.join(self.root, "release-" + name), countries=[country],
                                  boot_hex=boot, boot_model="ZQ3B01" if boot else None)

    def _craft(self, name, source, main=None, boot=None):
        data = bytearray(open(source, "rb").read())
        trailer = len(data) - 193
        if boot is not None:
            data[trailer:trailer + 4] = boot.to_bytes(4, "little")
        if main is not None:
            data[trailer + 4:trailer + 8] = main.to_bytes(4, "little")
        out = os.path.join(self.root, "release-" + name)
        with open(out, "wb") as f:
            f.write(data)
        return out

    def main_length(self, release):
        data = open(release, "rb").read()
        return int.from_bytes(data[-193 + 4:-193 + 8], "little")


class Sim:
    """One zanmodem-sim on a link, with its verbose log and transcript."""

    def __init__(self, tools, link, options, folder, tag):
        self.link = link
        self.log_path = os.path.join(folder, f"sim-{tag}.log")
        self.transcript = os.path.join(folder, f"sim-{tag}.transcript")
        images = os.path.join(folder, f"images-{tag}")
        os.makedirs(images, exist_ok=True)
        self.log = open(self.log_path, "wb")
        args = [tools.sim, "--link", link, "--verbose", "--transcript", self.transcript,
                "--image-dir", images]
        args += [os.fsencode(o) if isinstance(o, str) else o for o in options]
        try:
            self.proc = simulator.start(args, link, stderr=self.log)
        except simulator.NotStarted as error:
            raise Problem(f"{error}: {self.read_log()[-300:]}")

    def alive(self):
        return self.proc.poll() is None

    def read_log(self):
        try:
            return open(self.log_path, "rb").read().decode("utf-8", "replace")
        except OSError:
            return ""

    def read_transcript(self):
        try:
            return open(self.transcript, "rb").read().decode("utf-8", "replace")
        except OSError:
            return ""

    def device(self):
        m = re.search(r"serving (\S+)", self.read_log())
        return m.group(1) if m else None

    def clients(self):
        """Opens minus closes seen so far, or None when the log says nothing of clients."""
        events = re.findall(r"port (opened|closed) \((\d+) open\)", self.read_log())
        return int(events[-1][1]) if events else None

    def wait_port_closed(self, others=0, timeout=3.0):
        """Waits until only `others` clients (programs besides ours) hold the device."""
        deadline = time.monotonic() + timeout
        while True:
            count = self.clients()
            if count == others or not self.alive():
                return count
            if time.monotonic() > deadline:
                return count
            time.sleep(0.05)

    def stop(self):
        """Stops the simulator; its exit status (0 when it ended as it should)."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                self.log.close()
                return -1
        self.log.close()
        return self.proc.returncode


class PortHolder:
    """Another program holding the device: it opens it, makes it exclusive (TIOCEXCL) and, unless
    told not to, takes the serial-port lock file the way Qt programs do (LCK..<name> in the first
    lock folder it may write, with its PID, name and host, flock'ed)."""

    LOCK_FOLDERS = ["/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp"]

    def __init__(self, device, lock_file=True):
        self.device = os.path.realpath(device)
        self.fd = os.open(self.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        fcntl.ioctl(self.fd, termios.TIOCEXCL)
        self.lock_path = None
        self.lock_fd = None
        if lock_file:
            name = "LCK.." + self.device[len("/dev/"):].replace("/", "_")
            for folder in self.LOCK_FOLDERS:
                if os.access(folder, os.R_OK | os.W_OK):
                    self.lock_path = os.path.join(folder, name)
                    break
            if self.lock_path is None:
                raise Problem("no lock folder can be written")
            self._remove_stale_lock()
            self.lock_fd = os.open(self.lock_path, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o644)
            exe = os.path.basename(os.path.realpath("/proc/self/exe"))
            os.write(self.lock_fd, f"{os.getpid()}\n{exe}\n{socket.gethostname()}\n".encode())
            fcntl.flock(self.lock_fd, fcntl.LOCK_EX | fcntl.LOCK_NB)

    def _remove_stale_lock(self):
        """A lock file left by a program that has ended (the device numbers come round again)."""
        try:
            pid = int(open(self.lock_path).readline().strip() or "0")
        except (OSError, ValueError):
            return
        try:
            if pid > 0:
                os.kill(pid, 0)
                return  # its owner still runs: the device is really held
        except ProcessLookupError:
            pass
        except PermissionError:
            return
        os.unlink(self.lock_path)

    def release(self):
        if self.lock_fd is not None:
            os.unlink(self.lock_path)
            os.close(self.lock_fd)
            self.lock_fd = None
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


@dataclasses.dataclass
class RunResult:
    status: Optional[int]  # None: hung and killed
    lines: List[str]
    times: List[float]  # seconds since the start, one per line
    err: str
    seconds: float
    # The devices the program held open when it logged "Complete." (None: it had already gone).
    open_at_complete: Optional[List[str]] = None

    def time_of(self, line):
        for text, when in zip(self.lines, self.times):
            if text == line:
                return when
        return None


def run_program(tools, args, env, cwd, hooks=(), on_start=None):
    """Runs zanflash-cli; hooks are (line, action) pairs: action() runs once that stdout line
    has been read."""
    start = time.monotonic()
    proc = subprocess.Popen([tools.cli] + args, cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True)
    if on_start is not None:
        on_start(proc)
    lines, times, err_chunks = [], [], []
    pending = list(hooks)
    hook_errors = []
    open_at_complete = []

    def open_devices():
        folder = f"/proc/{proc.pid}/fd"
        try:
            names = os.listdir(folder)
            targets = [os.readlink(os.path.join(folder, name)) for name in names]
        except OSError:
            return None
        return [t for t in targets if t.startswith("/dev/")]

    def read_out():
        for raw in proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            lines.append(line)
            times.append(time.monotonic() - start)
            if line == COMPLETE and not open_at_complete:
                open_at_complete.append(open_devices())
            for hook in list(pending):
                if hook[0] == line:
                    pending.remove(hook)
                    try:
                        hook[1]()
                    except Exception as error:  # reported with the case
                        hook_errors.append(f"hook on '{line}': {error}")

    def read_err():
        err_chunks.append(proc.stderr.read())

    readers = [threading.Thread(target=read_out), threading.Thread(target=read_err)]
    for reader in readers:
        reader.start()
    try:
        status = proc.wait(RUN_TIME_LIMIT)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        status = None
    for reader in readers:
        reader.join()
    err = b"".join(err_chunks).decode("utf-8", "replace")
    for text in hook_errors:
        err += f"\n[fault_matrix] {text}"
    return RunResult(status, lines, times, err, time.monotonic() - start,
                     open_at_complete[0] if open_at_complete else None)


@dataclasses.dataclass
class Case:
    name: str
    group: str
    fault: str  # what is done to the run, for the table
    expect_status: int
    expect_lines: Optional[List[str]]  # the whole event log; None: not looked at
    sim: Optional[List] = dataclasses.field(default_factory=list)  # options; None: no modem
    build: str = "small"  # attribute of Fixture
    args: List[str] = dataclasses.field(default_factory=lambda: ["--flash"])
    env: dict = dataclasses.field(default_factory=dict)
    err_has: List[str] = dataclasses.field(default_factory=list)  # texts stderr must hold
    transcript_has: List[str] = dataclasses.field(default_factory=list)  # regexes
    # "same": the re-run talks to the same simulator; "fresh": to a new, healthy one on the same
    # link (the modem was unplugged, or its fault is one of the scan's); None: no re-run.
    rerun: Optional[str] = "same"
    # Hooks, each called with the case's Context.
    setup: Optional[Callable] = None  # before the run
    on_line: Optional[tuple] = None  # (line, fn): during the run, once that line is logged
    check: Optional[Callable] = None  # after the run; returns a list of problems
    before_rerun: Optional[Callable] = None  # after check, before the re-run
    cleanup: Optional[Callable] = None  # always, at the end
    run: Optional[Callable] = None  # a case that is no run of the program: returns problems
    summary: str = ""  # the outcome, filled in when the case runs
    log: List[str] = dataclasses.field(default_factory=list)  # the event log of the run
    err: str = ""  # its stderr


class Context:
    """The folders and processes of one case."""

    def __init__(self, case, tools, fixture, root):
        self.case = case
        self.tools = tools
        self.fixture = fixture
        self.folder = os.path.join(root, re.sub(r"[^A-Za-z0-9]+", "-", case.name).strip("-"))
        os.makedirs(self.folder)
        self.cwd = os.path.join(self.folder, "cwd")
        self.drive = os.path.join(self.folder, "drive")
        os.makedirs(self.cwd)
        os.makedirs(self.drive)
        self.link = os.path.join(self.folder, "com2")
        self.sim = None
        self.sims = []
        self.build = getattr(fixture, case.build) if case.build else None
        self.mounts = []
        self.holder = None
        self.proc = None  # the program while it runs
        self.notes = []
        self.extra = {}

    def env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("ZANFLASH_")}
        env.update({
            "ZANFLASH_COM1": os.path.join(self.folder, "none1"),
            "ZANFLASH_COM2": self.link,
            "ZANFLASH_COM3": os.path.join(self.folder, "none3"),
            "ZANFLASH_COM4": os.path.join(self.folder, "none4"),
            "ZANFLASH_DRIVE_C": self.drive,
            "XDG_STATE_HOME": os.path.join(self.folder, "state"),
        })
        env.update(self.case.env)
        return env

    def start_sim(self, options, tag):
        sim = Sim(self.tools, self.link, options, self.folder, tag)
        self.sims.append(sim)
        self.sim = sim
        return sim

    def mount(self, *args):
        target = args[-1]
        result = subprocess.run(["mount", *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode != 0:
            raise Skip("skipped (cannot mount: " + result.stdout.decode().strip() + ")")
        self.mounts.append(target)

    def close(self):
        if self.holder is not None:
            self.holder.release()
        for sim in self.sims:
            sim.stop()
        for target in reversed(self.mounts):
            subprocess.run(["umount", "-l", target], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)


def run_folders(ctx):
    """The run folders in the drive-C folder (a planted link under such a name included)."""
    try:
        return sorted(os.path.join(ctx.drive, n) for n in os.listdir(ctx.drive)
                      if n.startswith("run-"))
    except OSError:
        return []


def temp_files_in(ctx):
    """What the program left: its fixed names in the working and drive-C folders, and every run
    folder, with what it holds (a program that ended removes its own)."""
    found = [n for n in CWD_TEMP_NAMES if os.path.lexists(os.path.join(ctx.cwd, n))]
    found += ["c:\\" + n for n in DRIVE_TEMP_NAMES if os.path.lexists(os.path.join(ctx.drive, n))]
    for folder in run_folders(ctx):
        name = os.path.basename(folder)
        if os.path.islink(folder) or not os.path.isdir(folder):
            found.append("c:\\" + name)
            continue
        # The run's marker belongs to the folder itself.
        inside = sorted(n for n in os.listdir(folder) if n != ".zanflash-run")
        found += ["c:\\" + name + "\\" + n for n in inside] or ["c:\\" + name]
    return found


def check_log(result, expected):
    if expected is None or result.lines == expected:
        return []
    for i, (got, want) in enumerate(zip(result.lines, expected)):
        if got != want:
            return [f"log line {i + 1}: got '{got}', want '{want}'"]
    if len(result.lines) < len(expected):
        return [f"log ends after line {len(result.lines)}; missing '{expected[len(result.lines)]}'"]
    return [f"unexpected log line {len(expected) + 1}: '{result.lines[len(expected)]}'"]


def describe_status(status):
    if status is None:
        return "hang (killed)"
    if status < 0:
        return f"crash (signal {-status})"
    return f"exit {status}"


def run_case(case, tools, fixture, root):
    """Runs one case; returns (verdict, details): verdict PASS, FAIL or SKIP."""
    ctx = Context(case, tools, fixture, root)
    problems = []
    try:
        if case.run is not None:
            problems += case.run(ctx)
            case.summary = "; ".join(ctx.notes)
            return ("FAIL" if problems else "PASS"), problems
        if case.sim is not None:
            ctx.start_sim(case.sim, "run")
        if case.setup is not None:
            case.setup(ctx)
        hooks = []
        if case.on_line is not None:
            line, fn = case.on_line
            hooks.append((line, lambda: fn(ctx)))
        args = (["--build", ctx.build] if ctx.build else []) + case.args
        result = run_program(tools, args, ctx.env(), ctx.cwd, hooks,
                             on_start=lambda proc: setattr(ctx, "proc", proc))
        ctx.result = result
        case.log = list(result.lines)
        case.err = result.err
        ctx.notes.insert(0, f"run {result.seconds:.0f} s")
        last = result.lines[-1] if result.lines else "(no log)"
        case.summary = f"{describe_status(result.status)}, log ends '{last}'"
        # The last line on stderr is the verdict; a message before it is the error box.
        err_lines = [line for line in result.err.splitlines() if line.strip()]
        verdict = None
        if err_lines and err_lines[-1].startswith("zanflash-cli: "):
            verdict = err_lines.pop()[len("zanflash-cli: "):]
        for line in err_lines:
            if line.startswith("zanflash-cli: "):
                case.summary += f"; error box '{line[len('zanflash-cli: '):]}'"
                break
            if line == "Incorrect flash utility for modem.":
                case.summary += "; refusal box"
                break
        if verdict is not None:
            case.summary += f"; verdict '{verdict}'"

        # No crash, no hang; the stated status and log.
        if result.status is None or result.status < 0 or (
                result.status > NOTHING_TO_DO and result.status != case.expect_status):
            problems.append(describe_status(result.status))
        elif result.status != case.expect_status:
            problems.append(f"exit {result.status}, want {case.expect_status}")
        problems += check_log(result, case.expect_lines)
        for text in case.err_has:
            if text.startswith("COM2  "):
                # The port table names each row's device after the port, in a column as wide as
                # the longest of them (none1, none3, none4).
                device = ctx.link.ljust(len(os.path.join(ctx.folder, "none1")))
                text = text.replace("COM2  ", f"COM2  {device}  ", 1)
            if text not in result.err:
                problems.append(f"stderr lacks '{text}'")
        if "[fault_matrix]" in result.err:
            problems.append(result.err[result.err.index("[fault_matrix]"):].strip())
        if ctx.sim is not None:
            transcript = ctx.sim.read_transcript()
            for pattern in case.transcript_has:
                if not re.search(pattern, transcript):
                    problems.append(f"transcript lacks /{pattern}/")
            # The port closed: at "Complete." the program no longer holds the device, and every
            # open the simulator saw was followed by a close.
            device = ctx.sim.device()
            if result.open_at_complete is not None and device in result.open_at_complete:
                problems.append("the port was still open at 'Complete.'")
            if ctx.sim.alive():
                others = 1 if ctx.holder is not None else 0
                clients = ctx.sim.wait_port_closed(others)
                if clients not in (others, None):
                    problems.append(f"port left open ({clients - others} clients)")
                elif clients == others:
                    case.summary += "; port closed"
            elif os.path.lexists(ctx.link):
                problems.append("the unplugged modem left its link")
            else:
                case.summary += "; modem gone"
        planted = {link for link, _, _ in ctx.extra.get("links", [])}
        planted |= set(ctx.extra.get("fifos", []))
        left = [n for n in temp_files_in(ctx)
                if os.path.join(ctx.cwd, n) not in planted
                and os.path.join(ctx.drive, n[3:].replace("\\", "/")) not in planted]
        if left:
            case.summary += "; left " + " ".join(left)
        if case.check is not None:
            problems += case.check(ctx)

        # The next start-up: the scan runs again, finds the modem and leaves no temporary file.
        if case.rerun is not None and not problems:
            if case.before_rerun is not None:
                case.before_rerun(ctx)
            if case.rerun == "fresh" or ctx.sim is None or not ctx.sim.alive():
                if ctx.sim is not None:
                    ctx.sim.stop()
                ctx.start_sim([], "rerun")
            again = run_program(tools, ["--build", fixture.small], ctx.env(), ctx.cwd)
            if again.status != 0 or PRESS not in again.lines:
                problems.append(f"re-run: {describe_status(again.status)}, log {again.lines}")
            else:
                case.summary += "; re-run finds the modem"
            left = temp_files_in(ctx)
            if left:
                problems.append("left after the next start-up: " + " ".join(left))
            clients = ctx.sim.wait_port_closed()
            if clients not in (0, None):
                problems.append(f"re-run left the port open ({clients} clients)")
            if again.open_at_complete and ctx.sim.device() in again.open_at_complete:
                problems.append("re-run: the port was still open at 'Complete.'")
        for sim in ctx.sims:
            if sim.alive() and sim.stop() != 0:
                problems.append("the simulator did not stop cleanly")
        if ctx.notes:
            case.summary += "; " + "; ".join(ctx.notes)
        # Paths and device numbers change from run to run: the table names the folders.
        case.summary = case.summary.replace(ctx.folder + "/", "")
        case.summary = re.sub(r"/dev/pts/\d+", "/dev/pts/N", case.summary)
        if problems and result.err.strip():
            problems.append("stderr: " + " | ".join(
                l for l in result.err.strip().splitlines() if not l.startswith("upload "))[-400:])
        return ("FAIL" if problems else "PASS"), problems
    except Skip as skip:
        case.summary = str(skip)
        return "SKIP", []
    except Problem as problem:
        return "FAIL", [f"set-up: {problem}"]
    finally:
        if case.cleanup is not None:
            try:
                case.cleanup(ctx)
            except Exception as error:
                problems.append(f"cleanup: {error}")
        ctx.close()


# --- helpers used by the cases -------------------------------------------------------------


def need_root(what):
    if not IS_ROOT:
        raise Skip(f"skipped (not root: {what})")


def skip_as_root(why):
    if IS_ROOT:
        raise Skip(f"skipped (root: {why})")


def hold_port(lock_file=True):
    def setup(ctx):
        ctx.holder = PortHolder(ctx.link, lock_file)
    return setup


def release_port(ctx):
    if ctx.holder is not None:
        ctx.holder.release()
        ctx.holder = None


def mount_read_only(ctx):
    if IS_ROOT:
        ctx.mount("--bind", ctx.drive, ctx.drive)
        ctx.mount("-o", "remount,bind,ro", ctx.drive)
    else:
        os.chmod(ctx.drive, 0o500)


def unmount_or_restore(ctx):
    if not IS_ROOT:
        os.chmod(ctx.drive, 0o700)


def writable_again(ctx):
    """The drive-C folder made writable again for the next start-up (it needs its run folder)."""
    for target in reversed(ctx.mounts):
        subprocess.run(["umount", "-l", target], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    ctx.mounts = []
    unmount_or_restore(ctx)


def mount_small_tmpfs(size_fn):
    def setup(ctx):
        need_root("a small tmpfs needs mount")
        size = size_fn(ctx)
        ctx.mount("-t", "tmpfs", "-o", f"size={size},mode=0700", "tmpfs", ctx.drive)
        ctx.notes.append(f"tmpfs of {size // 1024} KiB")
    return setup


def drive_empty(ctx):
    left = sorted(os.listdir(ctx.drive))
    return [f"the drive-C folder holds {left}"] if left else []


def round_pages(n):
    return (n + 4095) // 4096 * 4096


VICTIM_TEXT = b"precious: not to be touched\n"


def plant_link(where, name, dangling):
    """Plants a symlink under a temporary file's name: to a file of the user's (its content and
    mode must stay), or to a name that must not come into being."""
    def plant(ctx):
        folder = {"cwd": ctx.cwd, "drive": ctx.drive}.get(where) or the_run_folder(ctx)
        if dangling:
            target = os.path.join(ctx.folder, "not-to-be-created")
        else:
            target = os.path.join(ctx.folder, "victim")
            if not os.path.exists(target):
                with open(target, "wb") as f:
                    f.write(VICTIM_TEXT)
                os.chmod(target, 0o600)
        ctx.extra.setdefault("links", []).append((os.path.join(folder, name), target, dangling))
        os.symlink(target, os.path.join(folder, name))
    return plant


def the_run_folder(ctx):
    folders = [f for f in run_folders(ctx) if not os.path.islink(f)]
    if len(folders) != 1:
        raise Problem(f"want one run folder, found {folders}")
    return folders[0]


def plant_file(where, name, kind):
    """Plants a hard link to a file of the user's (0600), or a FIFO, under a temporary name."""
    def plant(ctx):
        folder = ctx.cwd if where == "cwd" else the_run_folder(ctx)
        path = os.path.join(folder, name)
        if kind == "fifo":
            os.mkfifo(path, 0o600)
            ctx.extra.setdefault("fifos", []).append(path)
            return
        target = os.path.join(ctx.folder, "victim")
        if not os.path.exists(target):
            with open(target, "wb") as f:
                f.write(VICTIM_TEXT)
            os.chmod(target, 0o600)
        os.link(target, path)
        ctx.extra.setdefault("links", []).append((path, target, False))
    return plant


def remove_planted(ctx):
    remove_links(ctx)
    for link, _, _ in ctx.extra.get("links", []):
        if os.path.lexists(link):
            os.unlink(link)
    for fifo in ctx.extra.get("fifos", []):
        if os.path.lexists(fifo):
            os.unlink(fifo)


def open_drive(ctx):
    os.chmod(ctx.drive, 0o777)


def close_drive(ctx):
    os.chmod(ctx.drive, 0o700)


def build_is(make):
    def setup(ctx):
        ctx.build = make(ctx)
    return setup


def fifo_build(ctx):
    path = os.path.join(ctx.folder, "release-fifo")
    os.mkfifo(path, 0o600)
    return path


def rename_other_release_over(ctx):
    """Another release (another image) renamed over the program's file during the scan."""
    other = os.path.join(ctx.folder, "other-release")
    shutil.copy(ctx.fixture.big, other)
    os.rename(other, ctx.build)


def modem_got_small_image(ctx):
    images = sorted(os.listdir(os.path.join(ctx.folder, "images-run")))
    if len(images) != 1:
        return [f"the modem saved {len(images)} images"]
    got = open(os.path.join(ctx.folder, "images-run", images[0]), "rb").read()
    want = open(ctx.fixture.small_hex, "rb").read().replace(b"\r\n", b"\n").replace(b"\n",
                                                                                    b"\r\n")
    if got != want:
        return ["the modem received another image than the release's own"]
    ctx.notes.append("the modem got the release's own image")
    return []


def interrupt(signal_number):
    def fn(ctx):
        time.sleep(1.0)  # the upload is under way
        ctx.proc.send_signal(signal_number)
    return fn


def zanpack_on_fifo(ctx):
    """zanpack info FIFO and zanpack expand FIFO OUT end at once with an error."""
    fifo = os.path.join(ctx.folder, "fifo")
    os.mkfifo(fifo, 0o600)
    problems = []
    for args in (["info", fifo], ["expand", fifo, os.path.join(ctx.folder, "out")]):
        try:
            result = subprocess.run([ctx.tools.zanpack, *args], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=10)
        except subprocess.TimeoutExpired:
            problems.append(f"zanpack {args[0]} FIFO hangs")
            continue
        if result.returncode != 1:
            problems.append(f"zanpack {args[0]} FIFO: exit {result.returncode}, want 1")
        else:
            ctx.notes.append(f"zanpack {args[0]}: exit 1, '{result.stderr.decode().strip()}'")
    return problems


def no_boot_loader(ctx):
    transcript = ctx.sim.read_transcript()
    if "ATGBOOT5" in transcript:
        return ["the boot loader was entered"]
    ctx.notes.append("boot loader never entered")
    return []


def targets_untouched(ctx):
    problems = []
    for link, target, dangling in ctx.extra.get("links", []):
        if dangling:
            if os.path.lexists(target):
                problems.append(f"{os.path.basename(link)} was followed: {target} was created")
        else:
            st = os.stat(target)
            if open(target, "rb").read() != VICTIM_TEXT or (st.st_mode & 0o777) != 0o600:
                problems.append(f"{os.path.basename(link)} was followed: {target} changed")
    if not problems:
        ctx.notes.append("link not followed")
    return problems


def remove_links(ctx):
    for link, _, _ in ctx.extra.get("links", []):
        if os.path.islink(link):
            os.unlink(link)


def links_gone_targets_untouched(ctx):
    problems = targets_untouched(ctx)
    for link, _, _ in ctx.extra.get("links", []):
        if os.path.lexists(link):
            problems.append(f"{os.path.basename(link)} is still there")
    return problems


def copy_build(ctx):
    path = os.path.join(ctx.folder, "release-copy")
    shutil.copy(ctx.build, path)
    ctx.build = path


def remove_build(ctx):
    os.unlink(ctx.build)


def chmod_build_000(ctx):
    skip_as_root("mode 000 does not stop root")
    copy_build(ctx)
    os.chmod(ctx.build, 0)


def held_line_took(low, high):
    def check(ctx):
        started = ctx.result.time_of(PROG2)
        failed = ctx.result.time_of(NOT_SENT)
        if started is None or failed is None:
            return []
        took = failed - started
        ctx.notes.append(f"upload gave up after {took:.1f} s")
        return [] if low <= took <= high else [f"upload gave up after {took:.1f} s, "
                                                f"want {low} to {high} s"]
    return check


def foreign_drive(ctx):
    need_root("chown to another user")
    os.chown(ctx.drive, 65534, 65534)


def drive_is_link(ctx):
    real = os.path.join(ctx.folder, "real-drive")
    os.rename(ctx.drive, real)
    os.symlink(real, ctx.drive)
    ctx.extra["real_drive"] = real


def real_drive_empty(ctx):
    left = os.listdir(ctx.extra["real_drive"])
    return [f"the link's target holds {left}"] if left else []


def unlink_drive_link(ctx):
    os.unlink(ctx.drive)
    os.rename(ctx.extra["real_drive"], ctx.drive)


# --- the run log, the sweep and the bench --------------------------------------------------


def log_file_is(kind):
    """--log FILE where FILE is `kind`: the release itself, a device node, a FIFO or a symlink
    to a file of the user's."""
    def setup(ctx):
        if kind == "release":
            copy_build(ctx)
            target = ctx.build
        elif kind == "device":
            target = "/dev/null"
        elif kind == "fifo":
            target = os.path.join(ctx.folder, "fifo")
            os.mkfifo(target, 0o600)
        else:
            victim = os.path.join(ctx.folder, "victim")
            with open(victim, "w") as f:
                f.write("precious")
            target = os.path.join(ctx.folder, "link")
            os.symlink(victim, target)
        st = os.lstat(target)
        ctx.extra["log_target"] = (target, st.st_mode, st.st_ino,
                                   open(target, "rb").read() if kind in ("release", "link")
                                   else None)
        ctx.case.args = ["--flash", "--log", target]
    return setup


def log_target_untouched(ctx):
    target, mode, inode, content = ctx.extra["log_target"]
    st = os.lstat(target)
    problems = []
    if st.st_mode != mode or st.st_ino != inode:
        problems.append(f"{target} was replaced")
    elif content is not None and open(target, "rb").read() != content:
        problems.append(f"{target} was written")
    if ctx.sim is not None and ctx.sim.read_transcript().strip():
        problems.append("a port was probed")
    ctx.notes.append("the file is as it was; no port probed")
    return problems


def user_run_folders(ctx):
    """Folders of the user's in the drive-C folder under run-like names, with a file each."""
    for name in ("run-2024-results", "run-A", "run-abc123"):
        os.makedirs(os.path.join(ctx.drive, name))
        with open(os.path.join(ctx.drive, name, "results.txt"), "w") as f:
            f.write("the user's")


def user_run_folders_kept(ctx):
    problems = []
    for name in ("run-2024-results", "run-A", "run-abc123"):
        path = os.path.join(ctx.drive, name, "results.txt")
        if not os.path.exists(path) or open(path).read() != "the user's":
            problems.append(f"{name} was emptied or removed")
    ctx.notes.append("run-2024-results, run-A, run-abc123 kept")
    return problems


def remove_user_run_folders(ctx):
    for name in ("run-2024-results", "run-A", "run-abc123"):
        shutil.rmtree(os.path.join(ctx.drive, name), ignore_errors=True)


def state_folder(ctx):
    return os.path.join(ctx.folder, "state", "zanflash")


def full_state_folder(ctx):
    need_root("a small tmpfs needs mount")
    folder = state_folder(ctx)
    os.makedirs(folder)
    ctx.mount("-t", "tmpfs", "-o", "size=4096,mode=0700", "tmpfs", folder)
    with open(os.path.join(folder, "filler"), "wb") as f:
        try:
            f.write(b"x" * 4096)
        except OSError:
            pass
    ctx.notes.append("tmpfs of 4 KiB, full")


def no_partial_log(ctx):
    left = sorted(os.listdir(state_folder(ctx)))
    if left != ["filler"]:
        return [f"left in the run-log folder: {left}"]
    ctx.notes.append("no log left in the folder")
    return []


def state_folder_is_link(ctx):
    notes = os.path.join(ctx.folder, "notes")
    os.makedirs(notes)
    os.chmod(notes, 0o755)
    with open(os.path.join(notes, "run-0-notes.log"), "w") as f:
        f.write("mine")
    os.makedirs(os.path.dirname(state_folder(ctx)), exist_ok=True)
    os.symlink(notes, state_folder(ctx))


def linked_notes_untouched(ctx):
    notes = os.path.join(ctx.folder, "notes")
    problems = []
    if os.stat(notes).st_mode & 0o7777 != 0o755:
        problems.append("the linked folder's mode changed")
    if sorted(os.listdir(notes)) != ["run-0-notes.log"]:
        problems.append(f"the linked folder holds {sorted(os.listdir(notes))}")
    ctx.notes.append("the linked folder and run-0-notes.log as they were")
    return problems


def bench_without_devices(ctx):
    """zanflash-cli --flash --all with no device, and --all --port 1 with COM1 unset: both must
    end at once, exit 2, "no modem found"."""
    env = ctx.env()
    env.update({f"ZANFLASH_COM{n}": "" for n in range(1, 5)})
    env["ZANFLASH_TEST_SERIAL_DEVICES"] = "/dev/null"
    problems = []
    for extra in ([], ["--port", "1"]):
        args = ["--build", ctx.build, "--flash", "--all"] + extra
        started = time.monotonic()
        try:
            result = subprocess.run([ctx.tools.cli] + args, env=env, cwd=ctx.cwd,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        except subprocess.TimeoutExpired:
            problems.append(f"{' '.join(['--all'] + extra)}: hang (killed after 30 s)")
            continue
        took = time.monotonic() - started
        err = result.stderr.decode(errors="replace")
        if result.returncode != 2 or "no modem found" not in err:
            problems.append(f"{' '.join(['--all'] + extra)}: exit {result.returncode}, {err.strip()}")
        ctx.notes.append(f"--all {' '.join(extra)}: exit {result.returncode} in {took:.1f} s, "
                         f"'{err.strip()}'")
    return problems


def expand_refuses_paths(ctx):
    """zanpack expand IN: a member's stored name decides the output, next to the member; one that
    holds a path is refused and nothing is written anywhere."""
    tools = ctx.tools
    plain = os.path.join(ctx.folder, "plain.hex")
    shutil.copy(ctx.fixture.small_hex, plain)
    member = os.path.join(ctx.folder, "member.hx_")
    subprocess.run([tools.zanpack, "compress", plain, member], check=True,
                   stdout=subprocess.DEVNULL)
    original = open(member, "rb").read()
    work = os.path.join(ctx.folder, "work")
    os.makedirs(work)
    absolute = "/tmp/z" + secrets.token_hex(3)  # 12 characters, the width of the name field
    names = ["../escape.hx", absolute, "sub/x.hex", "sub\\x.hex", "c:x.hex", "..", "."]
    problems = []
    for stored in names:
        data = bytearray(original)
        encoded = stored.encode()
        data[0] = len(encoded)
        data[1:13] = encoded.ljust(12, b"\0")
        crafted = os.path.join(work, "crafted.hx_")
        with open(crafted, "wb") as f:
            f.write(data)
        before = set(os.listdir(work)) | set(os.listdir(ctx.folder))
        result = subprocess.run([tools.zanpack, "expand", crafted], cwd=work,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        after = set(os.listdir(work)) | set(os.listdir(ctx.folder))
        if result.returncode != 1 or b"must not hold a path" not in result.stderr:
            problems.append(f"'{stored}': exit {result.returncode}, "
                            f"{result.stderr.decode(errors='replace').strip()}")
        if after != before or os.path.lexists(absolute) or os.path.lexists(
                os.path.join(work, "sub")):
            problems.append(f"'{stored}': something was written ({sorted(after - before)})")
        os.unlink(crafted)
    # The same member with its own plain name expands next to itself: the refusal is the
    # path's doing.
    os.unlink(plain)
    result = subprocess.run([tools.zanpack, "expand", member], cwd=work, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    if result.returncode != 0 or not os.path.exists(plain) or open(plain, "rb").read() != open(
            ctx.fixture.small_hex, "rb").read():
        problems.append(f"the plain member did not expand: {result.stderr.decode().strip()}")
    ctx.notes.append(f"{len(names)} stored names refused with exit 1, nothing written; "
                     "the plain name expands")
    return problems


def rel_upload_case(percent, fixture_size):
    return BYTES_BEFORE_IMAGE + fixture_size * percent // 100


# --- the cases -----------------------------------------------------------------------------


def make_cases(fixture):
    big = fixture.big_size
    small = fixture.small_size
    cases = []

    def add(*args, **kwargs):
        cases.append(Case(*args, **kwargs))

    # Modem unplugged (zanmodem-sim --unplug-after BYTES, counted from the first byte received).
    add("unplugged during the scan (AT)", "unplug", "--unplug-after 1", 2, SCAN_NONE,
        sim=["--unplug-after", "1"], err_has=["COM2  No modem found.  (the port failed"],
        rerun="fresh")
    add("unplugged during the scan (ATI3)", "unplug", "--unplug-after 5", 2,
        [INIT, DEV2, NOMODEMS, ENSURE, COMPLETE], sim=["--unplug-after", "5"],
        err_has=["COM2  No modem found.  (the port failed"], rerun="fresh")
    add("unplugged during the country check", "unplug", f"--unplug-after {BYTES_SCAN + 2}",
        FLASH_ERROR, SCAN_OK + [COMPLETE], sim=["--unplug-after", str(BYTES_SCAN + 2)],
        err_has=["the device went away"], rerun="fresh")
    add("unplugged at boot-loader entry", "unplug", f"--unplug-after {BYTES_SCAN + 6 + 3}", 1,
        SCAN_OK + [EXTRACT2, CANNOT_OPEN, COMPLETE], sim=["--unplug-after", str(BYTES_SCAN + 9)],
        rerun="fresh")
    for percent in (10, 50, 90):
        count = rel_upload_case(percent, big)
        add(f"unplugged during the upload at {percent} %", "unplug",
            f"--unplug-after {count} (438 KB image)", FLASH_ERROR,
            UPLOAD_START + [NOT_SENT, COMPLETE],
            sim=["--unplug-after", str(count)], build="big",
            transcript_has=[rf"upload bytes={count - BYTES_BEFORE_IMAGE} .*check=no-end-record "
                            r"verdict=unplugged"], rerun="fresh")
    count = BYTES_BEFORE_IMAGE + small
    add("unplugged during the verdict wait", "unplug",
        f"--unplug-after {count} --verdict silent", FLASH_ERROR, UPLOAD_START + [SENT, COMPLETE],
        sim=["--unplug-after", str(count), "--verdict", "silent"],
        transcript_has=[r"check=good verdict=silent", rf"unplugged bytes={count}"], rerun="fresh")
    count = BYTES_BEFORE_IMAGE + small + 2
    add("unplugged during the restart (ATGM)", "unplug", f"--unplug-after {count}", FLASH_ERROR,
        UPLOAD_START + [SENT, CHECKING, COMPLETE], sim=["--unplug-after", str(count)],
        transcript_has=[r"check=good verdict=success", rf"unplugged bytes={count}"], rerun="fresh")
    count = BYTES_BEFORE_IMAGE + small + BYTES_RESTART + 10
    add("unplugged during the profile rewrite", "unplug", f"--unplug-after {count}", 0, FLASH_OK,
        sim=["--unplug-after", str(count)], transcript_has=[rf"unplugged bytes={count}"],
        rerun="fresh")

    # The line held (CTS) longer than the transmit time-out, shortened to 20 ticks (1.1 s).
    short_timeout = {"ZANFLASH_TEST_TRANSMIT_TIMEOUT_TICKS": "20"}
    add("line held past the transmit time-out", "line",
        "--write-stall-ms 3000 per record, time-out 20 ticks", 1,
        UPLOAD_START + [NOT_SENT, CHECKING, NO_ANSWER, RESETTING, COMPLETE],
        sim=["--write-stall-ms", "3000"], build="big", env=short_timeout,
        check=held_line_took(1.1, 15.0), rerun="fresh")
    add("line held within the transmit time-out", "line",
        "--write-stall-ms 1 per record, time-out 20 ticks", 0, FLASH_OK,
        sim=["--write-stall-ms", "1"], build="big", env=short_timeout,
        transcript_has=[r"check=good verdict=success"])

    # Garbage on the line: noise (control characters, high bytes, broken-off answers, unsolicited
    # result codes) before every answer and prompt.
    noise = b"\x07\x1b[0m#~^%\xff\xfe\x80Sta Prog Boo Er\r\nRING\r\nNO CARRIER\r\n"
    add("garbage between answers", "line", "--noise (bells, escapes, high bytes, RING, broken "
        "answers)", 0, FLASH_OK, sim=[b"--noise", noise],
        transcript_has=[r"check=good verdict=success"])

    # Answers just inside and just outside each time-out (--answer-delay-ms CMD=MS).
    timing = [
        # command, ticks, scan only?, build, sim extra, log inside, log outside, status outside
        ("AT", 36, True, "small", [], SCAN_OK, [INIT, NODEV2, NOMODEMS, ENSURE, COMPLETE], 2),
        ("ATI3", 36, True, "small", [], SCAN_OK, [INIT, DEV2, NOMODEMS, ENSURE, COMPLETE], 2),
        ("ATGM", 72, True, "small", ["--start", "boot"], [INIT, FLASHMODE2, PRESS],
         [INIT, FLASHMODE2, NOMODEMS, ENSURE, COMPLETE], 2),
        ("ATY14", 12, False, "country1", ["--country", "001"], FLASH_OK, SCAN_OK, 3),
        ("ATGBOOT5", 36, False, "small", [], FLASH_OK,
         SCAN_OK + [EXTRACT2, NOFLASH, COMPLETE], 1),
        ("ATI0", 27, False, "small", [], FLASH_OK,
         SCAN_OK + [EXTRACT2, ENTER2, NOUPDATE2, COMPLETE], NOTHING_TO_DO),
        ("AT{A}", 36, False, "small", [], FLASH_OK,
         SCAN_OK + [EXTRACT2, ENTER2, NEEDS2, NOT_RESPONDING, COMPLETE], 1),
        ("verdict", 36, False, "small", [], FLASH_OK, FLASH_OK, 1),
        ("ATGM", 72, False, "small", [], FLASH_OK,
         UPLOAD_START + [SENT, CHECKING, NO_ANSWER, RESETTING, COMPLETE], 1),
    ]
    for command, ticks, scan_only, build, extra, log_in, log_out, status_out in timing:
        what = command if command != "verdict" else "the verdict"
        where = " in the scan" if command == "ATGM" and scan_only else (
            " after the upload" if command == "ATGM" else "")
        low, high = TICK_MS * ticks + 1, TICK_MS * ticks + TICK_MS
        # The verdict wait starts one timer interval (200 ms) after the upload's end, which is
        # when the modem takes the end record.
        shift = 200 if command == "verdict" else 0
        for side, delay, log, status in (("inside", inside_ms(ticks) + shift, log_in, 0),
                                         ("outside", outside_ms(ticks) + shift, log_out,
                                          status_out)):
            err = []
            if command == "ATI3" and side == "outside":
                err = ["COM2  Modem is not a ZAN 56K q3."]
            if command == "ATY14" and side == "outside":
                err = ["Incorrect flash utility for modem."]
            add(f"{what}{where} answered just {side} {ticks} ticks", "timing",
                f"--answer-delay-ms {command}={delay} (wait {low}-{high} ms)", status, log,
                sim=["--answer-delay-ms", f"{command}={delay}", *extra], build=build,
                args=[] if scan_only else ["--flash"], err_has=err,
                rerun="fresh" if scan_only or command == "AT{A}" else "same")

    # The port held by another program.
    add("port held by another program", "port",
        "a holder with the device open, TIOCEXCL and Qt's flock'ed lock file", 2, SCAN_NONE,
        setup=hold_port(True), err_has=["COM2  No modem found.  (busy: held by another program)"],
        before_rerun=release_port)
    add("port taken by another program after the scan", "port",
        "the same holder, from the moment FLASH! is pressed", FLASH_ERROR, SCAN_OK + [COMPLETE],
        on_line=(PRESS, hold_port(True)), err_has=["in use by another program"],
        before_rerun=release_port)

    def tiocexcl_only(ctx):
        hold_port(False)(ctx)
    add("port held exclusively, without a lock file", "port", "TIOCEXCL only", 2, SCAN_NONE,
        setup=tiocexcl_only, err_has=["COM2  No modem found.  (busy"],
        before_rerun=release_port)

    # The drive-C folder and the program file.
    # Start-up and the scan need no file in it: the member copy is where it fails.
    add("drive-C folder unwritable", "files",
        "read-only bind mount" if IS_ROOT else "mode 0500", FLASH_ERROR,
        SCAN_OK + [EXTRACT2, COMPLETE],
        setup=mount_read_only, cleanup=unmount_or_restore,
        err_has=["cannot take a folder for this run"], check=drive_empty,
        before_rerun=writable_again)
    add("drive-C folder full at the member copy", "files", "tmpfs of 64 KiB (438 KB image)",
        FLASH_ERROR,
        SCAN_OK + [EXTRACT2, COMPLETE], build="big",
        setup=mount_small_tmpfs(lambda ctx: 64 * 1024), err_has=["cannot write"],
        check=drive_empty)
    add("drive-C folder full at the unpack", "files",
        "tmpfs that holds the copy, not the image (438 KB image)", FLASH_ERROR,
        SCAN_OK + [EXTRACT2, COMPLETE], build="big",
        setup=mount_small_tmpfs(lambda ctx: round_pages(
            ctx.fixture.main_length(ctx.build) + ctx.fixture.big_size // 2)),
        err_has=["cannot write"], check=drive_empty)
    add("program file missing", "files", "--build names no file", STARTUP_ERROR, [],
        setup=lambda ctx: setattr(ctx, "build", os.path.join(ctx.folder, "no-such-release")),
        err_has=["not a release: ", "No such file or directory"])
    add("program file unreadable", "files", "--build FILE of mode 000", STARTUP_ERROR, [],
        setup=chmod_build_000, err_has=["not a release: ", "Permission denied"])
    # The release is read through the descriptor opened at start-up.
    add("program file gone before the member copy", "files",
        "the release deleted once the scan has begun", 0, FLASH_OK, setup=copy_build,
        on_line=(DEV2, remove_build))
    add("trailer: main-code length past the file", "files", "MainLength = file size",
        STARTUP_ERROR, [], build="main_past", err_has=["not a release: ", "do not fit"])
    add("trailer: boot-code length past the file", "files",
        "BootLength = file size (build with boot code)", STARTUP_ERROR, [], build="boot_past",
        err_has=["not a release: ", "do not fit"])
    add("trailer: length of 2^31", "files", "MainLength = 0x80000000", STARTUP_ERROR, [],
        build="main_huge", err_has=["not a release: ", "2^31"])

    # Security cases. The current folder is never written: names planted there stay as they
    # are. In the run's own folder a planted name is removed and a new file made in its place.
    for where, name, on_line, build in (
            ("cwd", "~1~w~1~z.$$$", None, "small"),
            ("cwd", "~W~T~F~9.WAV", None, "country1"),
            ("drive", "~1~Z~6~1.$$$", None, "small"),
            ("run", "~1~Z~6~1.$$$", DEV2, "small"),
            ("run", "~1~Z~6~2.$$$", DEV2, "small"),
            ("run", "~W~T~F~9.WAV", DEV2, "country1")):
        status, lines, expected_err = 0, FLASH_OK, []
        if build == "country1":
            status, lines = INCOMPATIBLE, SCAN_OK
            expected_err = ["Incorrect flash utility for modem."]
        for dangling in (False, True):
            plant = plant_link(where, name, dangling)
            shown = {"cwd": name, "drive": "c:\\" + name}.get(where, "the run's " + name)
            moment = "before start-up" if on_line is None else "after the start-up clean-up"
            add(f"symlink under {shown} ({'dangling' if dangling else 'to a file'})", "security",
                f"planted {moment}" + (", modem of another country" if build == "country1"
                                       else ""),
                status, lines, build=build, setup=plant if on_line is None else None,
                on_line=(on_line, plant) if on_line else None, err_has=expected_err,
                check=targets_untouched, before_rerun=remove_planted)
    for where, name, kind in (("cwd", "~1~w~1~z.$$$", "hard link"), ("cwd", "~1~w~1~z.$$$", "fifo"),
                              ("run", "~1~Z~6~1.$$$", "hard link"), ("run", "~1~Z~6~2.$$$", "fifo"),
                              ("run", "~1~Z~6~2.$$$", "hard link")):
        plant = plant_file(where, name, kind)
        shown = name if where == "cwd" else "the run's " + name
        add(f"{kind} under {shown}", "security",
            "planted " + ("before start-up" if where == "cwd" else "after the start-up clean-up")
            + (" (to a 0600 file of the user's)" if kind == "hard link" else ""),
            0, FLASH_OK, setup=plant if where == "cwd" else None,
            on_line=(DEV2, plant) if where == "run" else None,
            check=targets_untouched if kind == "hard link" else None,
            before_rerun=remove_planted)

    def plant_all(ctx):
        plant_link("cwd", "~W~T~F~9.WAV", False)(ctx)
        for name in ("~1~Z~6~1.$$$", "~1~Z~6~2.$$$", "~1~Z~6~Z.$$$", "~1~Z~6~X.$$$"):
            plant_link("drive", name, name.endswith("2.$$$") or name.endswith("X.$$$"))(ctx)
    add("symlinks under the WAV and drive-C names before start-up", "security",
        "five links in the shared places; the run never touches them", 0, FLASH_OK,
        setup=plant_all, check=targets_untouched, before_rerun=remove_planted)
    # The run log writes only what it owns; the sweep touches only its own folders.
    for kind, shown in (("release", "the release itself"), ("device", "/dev/null"),
                        ("fifo", "a FIFO"), ("link", "a symlink to a file of the user's")):
        add(f"--log names {shown}", "security", "zanflash-cli --flash --log FILE", STARTUP_ERROR,
            [], setup=log_file_is(kind), err_has=["zanflash-cli: refusing --log "],
            check=log_target_untouched)
    add("drive-C folder holds the user's run-* folders", "security",
        "run-2024-results/, run-A/, run-abc123/ (no marker), each with a file", 0, FLASH_OK,
        setup=user_run_folders, check=user_run_folders_kept, before_rerun=remove_user_run_folders)
    add("run-log folder is a symlink", "security",
        "$XDG_STATE_HOME/zanflash a link to a 0755 folder holding run-0-notes.log", 0, FLASH_OK,
        setup=state_folder_is_link, err_has=["no run log: the folder", "is a symbolic link"],
        check=linked_notes_untouched)
    add("run-log folder full", "files", "tmpfs of 4 KiB at $XDG_STATE_HOME/zanflash, full", 0,
        FLASH_OK, setup=full_state_folder, err_has=["no run log: cannot write"],
        check=no_partial_log)
    add("bench with no device", "attack", "--flash --all, no COMn, nothing discovered; and "
        "--all --port 1", 0, None, run=bench_without_devices)
    add("member whose stored name carries a path", "security",
        "zanpack expand IN on crafted members", 0, None, run=expand_refuses_paths)
    # A refused drive-C folder lets start-up and the scan run; the member copy is refused.
    add("drive-C folder owned by someone else", "security", "chown nobody", FLASH_ERROR,
        SCAN_OK + [EXTRACT2, COMPLETE], setup=foreign_drive, err_has=["belongs to another user"],
        check=drive_empty,
        before_rerun=lambda ctx: os.chown(ctx.drive, os.geteuid(), os.getegid()))
    add("drive-C folder is a symlink", "security", "a link to a folder of the user's",
        FLASH_ERROR, SCAN_OK + [EXTRACT2, COMPLETE], setup=drive_is_link,
        err_has=["is a symbolic link"], check=real_drive_empty, before_rerun=unlink_drive_link)
    add("drive-C folder writable by others", "security", "mode 0777", FLASH_ERROR,
        SCAN_OK + [EXTRACT2, COMPLETE], setup=open_drive,
        err_has=["may be written by other users"], check=drive_empty, before_rerun=close_drive)

    # Attacks on the image and the run.
    add("release renamed over between scan and FLASH!", "attack",
        "another release (another image) renamed over the file once the scan has begun", 0,
        FLASH_OK, setup=copy_build, on_line=(DEV2, rename_other_release_over),
        check=modem_got_small_image)
    add("damaged member: main length off by one", "attack",
        "MainLength + 1: the member is no LZ member and no Intel HEX", FLASH_ERROR,
        SCAN_OK + [EXTRACT2, NOT_HEX, COMPLETE], build="main_plus_one",
        transcript_has=[r"command ATY14$"], check=no_boot_loader)
    for what, make in (("a FIFO", fifo_build), ("/dev/zero", lambda ctx: "/dev/zero"),
                       ("a folder", lambda ctx: ctx.folder),
                       ("the HEX image", lambda ctx: ctx.fixture.small_hex)):
        add(f"--build names {what}", "attack", "a file that is no release", STARTUP_ERROR, [],
            setup=build_is(make), err_has=["zanflash-cli: not a release: "])
    add("SIGINT during the upload", "attack", "kill -INT once the upload has begun",
        INTERRUPTED, UPLOAD_START, build="big", sim=["--baud", "115200"],
        on_line=(PROG2, interrupt(signal.SIGINT)),
        err_has=["stopped by SIGINT during the flash run", "left in its boot loader",
                 "its scan finds the modem in flash mode and flashes it"], rerun="fresh")
    add("zanpack on a FIFO", "attack", "zanpack info FIFO; zanpack expand FIFO OUT", 0, None,
        run=zanpack_on_fifo)
    return cases


def markdown_tables(rows):
    """The fault cases, then the security cases, as two Markdown tables."""
    def cell(text):
        for special in "\\|$~":
            text = text.replace(special, "\\" + special)
        return text

    def table(selected):
        out = ["| # | Case | Fault | Outcome | Result |", "|---|---|---|---|---|"]
        for number, case, verdict, problems in selected:
            result = verdict if verdict != "FAIL" else "FAIL: " + "; ".join(problems)
            out.append(f"| {number} | {cell(case.name)} | {cell(case.fault)} | "
                       f"{cell(case.summary)} | {cell(result)} |")
        return "\n".join(out) + "\n"

    def logs(selected):
        out = []
        for number, case, _, _ in selected:
            out.append(f"{number}. {cell(case.name)}\n")
            out.append("   ```")
            out += ["   " + line for line in case.log] or ["   (no event log)"]
            out += ["   stderr: " + line for line in case.err.splitlines()
                    if not line.startswith("upload ") and not line.startswith("COM")]
            out.append("   ```\n")
        return "\n".join(out) + "\n"

    faults = [row for row in rows if row[1].group not in ("security", "attack")]
    security = [row for row in rows if row[1].group == "security"]
    attacks = [row for row in rows if row[1].group == "attack"]
    return (table(faults) + "\nSecurity cases:\n\n" + table(security) + "\nAttacks:\n\n" +
            table(attacks) + "\nThe full log of each security case and attack:\n\n" +
            logs(security + attacks))


def main():
    parser = argparse.ArgumentParser(description="Runs the fault matrix.")
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    parser.add_argument("--only", help="run the cases whose name matches this regex")
    parser.add_argument("--list", action="store_true", help="list the cases and stop")
    parser.add_argument("--keep", action="store_true", help="keep the case folders")
    parser.add_argument("--markdown", help="also write the table as Markdown to this file")
    options = parser.parse_args()

    tools = Tools.find(os.path.abspath(options.build_dir))
    root = tempfile.mkdtemp(prefix="zan-faults-")
    started = time.monotonic()
    try:
        fixture = Fixture(tools, root)
        cases = make_cases(fixture)
        if options.only:
            cases = [c for c in cases if re.search(options.only, c.name)]
        if options.list:
            for case in cases:
                print(f"{case.group:9} {case.name}")
            return 0
        print(f"fault matrix: {len(cases)} cases, {options.jobs} at a time, in {root}",
              flush=True)
        results = {}
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            futures = {pool.submit(run_case, case, tools, fixture, root): case for case in cases}
            for future in concurrent.futures.as_completed(futures):
                case = futures[future]
                try:
                    verdict, problems = future.result()
                except Exception as error:  # a fault of the matrix itself
                    verdict, problems = "FAIL", [f"matrix error: {error!r}"]
                results[case.name] = (verdict, problems)
                print(f"  {verdict:4} {case.name}", flush=True)
        rows = [(i + 1, case, *results[case.name]) for i, case in enumerate(cases)]
        width = max(len(case.name) for case in cases)
        print()
        print(f"{'#':>2}  {'case':{width}}  result  outcome")
        for number, case, verdict, problems in rows:
            print(f"{number:2}  {case.name:{width}}  {verdict:6}  {case.summary}")
            for problem in problems:
                print(f"{'':{width + 14}}! {problem}")
        failed = sum(1 for row in rows if row[2] == "FAIL")
        skipped = sum(1 for row in rows if row[2] == "SKIP")
        elapsed = time.monotonic() - started
        print(f"\n{len(rows) - failed - skipped} passed, {failed} failed, {skipped} skipped "
              f"in {elapsed:.0f} s")
        if options.markdown:
            with open(options.markdown, "w") as f:
                f.write(markdown_tables(rows))
        return 1 if failed else 0
    finally:
        if options.keep:
            print(f"case folders kept in {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
