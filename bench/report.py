#!/usr/bin/env python3
"""Puts the results of bench/run_all.sh together as Markdown tables.

Reads from RESULTS (the folder run_all.sh filled): lz.json and wait.json (Google Benchmark
output), flash.json (timed_run.py), ours-line.json and peer-line.json (line_trace.py),
ours-lead.json and peer-lead.json (sender_lead.py),
ours-transcript.txt and peer-transcript.txt (the simulator's), ours-image.ok and
peer-image.ok (present when the saved image equals the file sent), startup.json
(first_line.py), command.txt (the command that made them).

With --doc FILE, the tables replace what stands between the lines
"<!-- bench:begin -->" and "<!-- bench:end -->" in FILE; otherwise they go to standard output.

Usage: report.py RESULTS [--doc FILE]
"""
import datetime
import json
import os
import platform
import re
import statistics
import sys

LINE_LIMIT = 115200 / 10  # bytes a second at 115200 bit/s with 8N1 framing
BEGIN = "<!-- bench:begin -->"
END = "<!-- bench:end -->"


def load(results, name):
    with open(os.path.join(results, name), encoding="utf-8") as f:
        return json.load(f)


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/loadavg", encoding="utf-8") as f:
        load_average = f.read().split()[0]
    return model, os.cpu_count(), platform.release(), load_average


def benchmarks_by_name(data):
    return {b["name"]: b for b in data["benchmarks"]}


def lz_table(results):
    marks = benchmarks_by_name(load(results, "lz.json"))
    rows = [
        ("Intel HEX text, 438079 bytes (the image's size)", 0),
        ("Intel HEX text, 50 MB", 1),
        ("random bytes, 50 MB (nearly all literals)", 2),
    ]

    def rate(name, arg):
        mark = (marks.get("%s/input:%d" % (name, arg))
                or marks.get("%s/input:%d/process_time/real_time" % (name, arg)))
        return "%.1f" % mark["MB/s"] if mark else "–"

    out = [
        "| Input | Decode, memory to memory | Decode, member file to file | Encode, memory to"
        " memory | Compressed / plain |",
        "|---|---:|---:|---:|---:|",
    ]
    for label, arg in rows:
        decode = marks.get("BM_LZDecode/input:%d" % arg)
        ratio = "%.3f" % decode["ratio"] if decode else "–"
        out.append("| %s | %s | %s | %s | %s |" % (
            label, rate("BM_LZDecode", arg), rate("BM_LZDecompressFile", arg),
            rate("BM_LZEncode", arg), ratio))
    return out


def encoder_table(results):
    """The library's encoder beside the binary-tree encoder whose stream it writes and a plain
    hash-chain LZSS of the same window, longest reference and literal rule: rates by the clock on
    the wall, and the CPU time of every thread of the process."""
    marks = benchmarks_by_name(load(results, "lz.json"))
    rows = [
        ("Intel HEX text, 438079 bytes", 0),
        ("Intel HEX text, 1 MB", 3),
        ("Intel HEX text, 50 MB", 1),
        ("mixed data, 1 MB", 4),
        ("mixed data, 50 MB", 5),
    ]

    def mark(name, arg):
        # Timed by the wall clock, with the process's CPU time beside it.
        return (marks.get("%s/input:%d/process_time/real_time" % (name, arg))
                or marks.get("%s/input:%d" % (name, arg)))

    def rate(name, arg):
        found = mark(name, arg)
        return "%.1f" % found["MB/s"] if found else "–"

    def cpu(name, arg):
        found = mark(name, arg)
        return "%.1f" % found["cpu_time"] if found else "–"

    out = [
        "| Input | `LZEncode` | the binary tree (same stream) | plain hash chain | `LZEncode` /"
        " hash chain | CPU ms, `LZEncode` and the hash chain | Compressed / plain, ours and the"
        " hash chain's |",
        "|---|---:|---:|---:|---:|---:|---|",
    ]
    for label, arg in rows:
        ours, chain = mark("BM_LZEncode", arg), mark("BM_HashChainEncode", arg)
        speed = "%.2f" % (ours["MB/s"] / chain["MB/s"]) if ours and chain else "–"
        ratios = "%.4f, %.4f" % (ours["ratio"], chain["ratio"]) if ours and chain else "–"
        out.append("| %s | %s | %s | %s | %s | %s, %s | %s |" % (
            label, rate("BM_LZEncode", arg), rate("BM_TreeEncode", arg),
            rate("BM_HashChainEncode", arg), speed, cpu("BM_LZEncode", arg),
            cpu("BM_HashChainEncode", arg), ratios))
    return out


def wait_table(results):
    marks = load(results, "wait.json")["benchmarks"]
    labels = {
        "BM_Delay2s": "`Delay`(2000)",
        "BM_WaitForAnswer2sNothingReceived": "`WaitForAnswer`, 2 s, nothing received",
    }
    out = [
        "| Wait | Wall time per wait | CPU time per wait | CPU, % of one core | Goal |",
        "|---|---:|---:|---:|---|",
    ]
    for mark in marks:
        base = mark["name"].split("/")[0]
        out.append("| %s | %.1f ms | %.3f ms | %.3f %% | under 1 %% |" % (
            labels.get(base, base), mark["real_time"], mark["cpu_ms_per_wait"],
            mark["cpu_percent"]))
    return out


def upload_line(results, who):
    with open(os.path.join(results, who + "-transcript.txt"), encoding="utf-8") as f:
        uploads = [line for line in f if " upload " in line]
    return uploads[-1].split(" ", 2)[2].strip() if uploads else "no upload"


def upload_table(results):
    out = [
        "| Sender | Bytes | First to last byte | Effective rate | Of the line | Opening burst |"
        " From 1 s in | Of the line | Line ran dry | Longest pause between reads |"
        " Simulator's verdict |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|",
    ]
    for who, label in (("ours", "`zanflash-cli --flash`"),
                       ("peer", "`ascii-xfr -s -n -l 0 -c 0`")):
        line = load(results, who + "-line.json")
        verdict = upload_line(results, who)
        check = re.search(r"check=(\S+) verdict=(\S+)", verdict)
        intact = os.path.exists(os.path.join(results, who + "-image.ok"))
        verdict_text = "%s, %s, image %s" % (
            check.group(1) if check else "?", check.group(2) if check else "?",
            "identical" if intact else "DIFFERS")
        out.append(
            "| %s | %d | %.3f s | %.1f B/s | %.2f %% | %d bytes | %.1f B/s | %.3f %% |"
            " %d times | %.1f ms | %s |" % (
                label, line["bytes"], line["span_s"], line["rate"],
                100 * line["rate"] / LINE_LIMIT, line["burst_bytes"], line["steady_rate"],
                100 * line["steady_rate"] / LINE_LIMIT, line["short_reads"],
                1000 * line["longest_gap_s"], verdict_text))
    out.append("| line limit, 115200 bit/s 8N1 | | | %.0f B/s | 100 %% | | | | | | |" % LINE_LIMIT)
    return out


def lead_table(results):
    out = [
        "| Sender | Writes that carried the file | Longest pause between writes |"
        " Least queued ahead of the modem | Most | Least, in line time |",
        "|---|---:|---:|---:|---:|---:|",
    ]
    for who, label in (("ours-lead", "`zanflash-cli --flash`"),
                       ("peer-lead", "`ascii-xfr -s -n -l 0 -c 0`")):
        lead = load(results, who + ".json")
        out.append("| %s | %d | %.0f ms | %d bytes | %d bytes | %.2f s |" % (
            label, lead["writes"], 1000 * lead["longest_write_pause_s"],
            lead["min_lead_bytes"], lead["max_lead_bytes"], lead["min_lead_line_s"]))
    return out


def run_table(results):
    run = load(results, "flash.json")
    return [
        "| Exit status | Wall time | User CPU | System CPU | CPU, % of one core (goal under 1 %)"
        " | Peak memory (max RSS) | First event-log line after |",
        "|---:|---:|---:|---:|---:|---:|---:|",
        "| %d | %.2f s | %.3f s | %.3f s | %.3f %% | %.1f MiB | %.0f ms |" % (
            run["exit"], run["wall_s"], run["user_s"], run["sys_s"], run["cpu_percent"],
            run["max_rss_kb"] / 1024, 1000 * run["first_line_s"]),
    ]


def startup_table(results):
    runs = load(results, "startup.json")
    out = [
        "| Program | Median | Fastest | Slowest | Runs |",
        "|---|---:|---:|---:|---:|",
    ]
    for key, label in (("cli", "`zanflash-cli`"),
                       ("window", "`zanflash` (QT_QPA_PLATFORM=offscreen)")):
        times = [1000 * t for t in runs[key]]
        out.append("| %s | %.0f ms | %.0f ms | %.0f ms | %d |" % (
            label, statistics.median(times), min(times), max(times), len(times)))
    return out


def tables(results):
    model, cpus, kernel, load_average = machine()
    with open(os.path.join(results, "command.txt"), encoding="utf-8") as f:
        command = f.read().strip()
    when = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    out = [
        "Made by `%s` on %s." % (command, when),
        "",
        "Machine: %s, %d CPUs; Linux %s; load average %s when the tables were written." % (
            model, cpus, kernel, load_average),
        "",
        "### LZ coding (MB/s of the uncompressed side)",
        "",
    ]
    out += lz_table(results)
    out += ["", "### The encoder beside others (MB/s of the input by the wall clock, memory to"
            " memory)", ""]
    out += encoder_table(results)
    out += ["", "### CPU time of the waits", ""]
    out += wait_table(results)
    out += ["", "### The upload at 115200 bit/s, against `zanmodem-sim --baud 115200`", ""]
    out += upload_table(results)
    out += ["", "### How far each sender stays ahead of the line (a second upload of each, its"
            " write() calls traced)", ""]
    out += lead_table(results)
    out += ["", "### A whole flash run (`zanflash-cli --flash`, one modem at 115200 bit/s)", ""]
    out += run_table(results)
    out += ["", "### Start-up: time from start to the first event-log line (no modem)", ""]
    out += startup_table(results)
    return "\n".join(out) + "\n"


def main():
    args = sys.argv[1:]
    if len(args) not in (1, 3) or (len(args) == 3 and args[1] != "--doc"):
        sys.exit(__doc__)
    text = tables(args[0])
    if len(args) == 1:
        sys.stdout.write(text)
        return
    with open(args[2], encoding="utf-8") as f:
        doc = f.read()
    if BEGIN not in doc or END not in doc:
        sys.exit("report: %s has no %s ... %s section" % (args[2], BEGIN, END))
    head, rest = doc.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(args[2], "w", encoding="utf-8") as f:
        f.write(head + BEGIN + "\n" + text + END + tail)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
