#!/usr/bin/env python3
"""Turns one diagnostics session folder into a picture and a short summary.

Usage: tools/session-report.py SESSION_FOLDER [--png FILE] [--summary FILE]

The session folder is one "Session-..." folder below "Gnasher Diagnostics" on
the card. By default the picture goes to report.png and the summary to
report.txt inside that folder; the summary is printed as well.
"""
import argparse
import csv
import os
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

BANNER = re.compile(r"\| (\d+) Hz \|.*\| host max (-?\d+)")
SNAPSHOT = re.compile(r"^\[(\d+) us\] queued drops (\d+)$", re.M)
READING = re.compile(r"  (/(?:proc|sys)/\S+) ")
THERMAL = re.compile(r"/sys/class/thermal/thermal_zone(\d+)/temp")
CLOCK = re.compile(r"/sys/devices/system/cpu/cpu(\d+)/cpufreq/scaling_cur_freq")
FINAL = re.compile(r"Audio frames written: (\d+) \| Queue dropped frames: (\d+)")
MESSAGES = ("Audio recording hit a write error or the 30-minute cap.",
            "Stopped diagnostics to keep 512 MiB free on the card.")


def read_csv(path):
    if not os.path.exists(path):
        return []
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def first_number(text):
    m = re.search(r"-?\d+(?:\.\d+)?", text)
    return float(m.group(0)) if m else None


def parse_snapshot(body):
    """The readings of one snapshot: source path -> text."""
    readings = {}
    marks = list(READING.finditer(body))
    for i, m in enumerate(marks):
        end = marks[i + 1].start() if i + 1 < len(marks) else len(body)
        text = body[m.end():end].strip()
        readings.setdefault(m.group(1), []).append(text)
    return readings


def cpu_busy_percent(previous, current):
    """CPU load between two first lines of /proc/stat."""
    def fields(line):
        values = [int(v) for v in line.split()[1:] if v.isdigit()]
        idle = values[3] + (values[4] if len(values) > 4 else 0)
        return sum(values), idle
    try:
        total0, idle0 = fields(previous)
        total1, idle1 = fields(current)
    except (IndexError, ValueError):
        return None
    if total1 <= total0:
        return None
    return 100.0 * (1.0 - (idle1 - idle0) / (total1 - total0))


def read_hardware(path):
    info = {"rate": None, "host_max": None, "snapshots": [], "messages": [], "final": None}
    if not os.path.exists(path):
        return info
    with open(path, errors="replace") as f:
        text = f.read()
    m = BANNER.search(text)
    if m:
        info["rate"], info["host_max"] = int(m.group(1)), int(m.group(2))
    info["messages"] = [line for line in MESSAGES if line in text]
    m = FINAL.search(text)
    if m:
        info["final"] = (int(m.group(1)), int(m.group(2)))
    heads = list(SNAPSHOT.finditer(text))
    previous_stat = None
    for i, h in enumerate(heads):
        end = heads[i + 1].start() if i + 1 < len(heads) else len(text)
        body = text[h.end():end]
        for message in MESSAGES + ("Audio frames written:",):
            cut = body.find(message)
            if cut >= 0:
                body = body[:cut]
        readings = parse_snapshot(body)
        snap = {"t": int(h.group(1)) / 1e6, "drops": int(h.group(2)), "temps": {}, "clocks": {}}
        for source, texts in readings.items():
            value = first_number(texts[0])
            t = THERMAL.fullmatch(source)
            c = CLOCK.fullmatch(source)
            if t and value is not None:
                snap["temps"][int(t.group(1))] = value / 1000.0
            elif c and value is not None:
                snap["clocks"][int(c.group(1))] = value / 1000.0
        for line in readings.get("/proc/meminfo", []):
            if line.startswith("MemAvailable:"):
                snap["mem_available_mib"] = first_number(line) / 1024.0
        for line in readings.get("/proc/self/status", []):
            if line.startswith("VmRSS:"):
                snap["rss_mib"] = first_number(line) / 1024.0
        stat = readings.get("/proc/stat", [None])[0]
        if stat and previous_stat:
            snap["cpu_percent"] = cpu_busy_percent(previous_stat, stat)
        previous_stat = stat or previous_stat
        info["snapshots"].append(snap)
    return info


def column(rows, name, kind=float):
    return [kind(r[name]) for r in rows]


def plot(session, rows, patches, hw, png):
    rate = hw["rate"] or 48000
    t0 = int(rows[0]["start_us"]) if rows else 0
    t = [(int(r["start_us"]) - t0) / 1e6 for r in rows]
    finals = [i for i, r in enumerate(rows) if r["final_part"] == "1"]
    ft = [t[i] for i in finals]

    fig, axes = plt.subplots(8, 1, figsize=(12, 22), sharex=True)
    fig.suptitle(f"{os.path.basename(os.path.normpath(session))}  ({rate} Hz, host max {hw['host_max']})")

    ax = axes[0]
    work = [max(int(rows[i]["callback_work_us"]), 1) for i in finals]
    budget = [int(rows[i]["callback_frames"]) * 1e6 / rate for i in finals]
    ax.plot(ft, work, ".", ms=3, label="callback work")
    ax.plot(ft, budget, "-", lw=1, color="tab:red", label="block time budget")
    ax.set_yscale("log")
    ax.set_ylabel("µs (log)")
    ax.set_title("Callback work time against the block's time budget")
    ax.legend(loc="upper right")

    ax = axes[1]
    for name, label in (("input_peak", "input"), ("prelimit_peak", "pre-limit"), ("output_peak", "output")):
        ax.plot(t, column(rows, name), lw=0.8, label=label)
    ax.set_ylabel("peak")
    ax.set_title("Peaks per part")
    ax.legend(loc="upper right")

    ax = axes[2]
    for name, label in (("limiter_samples", "limited samples"), ("invalid_samples", "invalid samples"),
                        ("amp_input_clamps", "amp input clamps")):
        ax.plot(t, column(rows, name, int), lw=0.8, label=label)
    ax.set_ylabel("per part")
    ax2 = ax.twinx()
    ax2.plot(t, column(rows, "queue_dropped_frames", int), color="black", lw=1.2, label="dropped frames (total)")
    ax2.set_ylabel("dropped frames")
    ax2.set_ylim(bottom=0, top=max(1, max(column(rows, "queue_dropped_frames", int), default=0) * 1.1))
    ax.set_title("Limiter, invalid samples, clamps and queue drops")
    lines = ax.get_legend_handles_labels()
    lines2 = ax2.get_legend_handles_labels()
    ax.legend(lines[0] + lines2[0], lines[1] + lines2[1], loc="upper left")

    ax = axes[3]
    notes = [(t[i], int(rows[i]["note"])) for i in finals if int(rows[i]["note"]) >= 0]
    if notes:
        ax.plot([n[0] for n in notes], [n[1] for n in notes], ".", ms=3, label="detected note")
    frame_to_time = {int(r["frame"]): t[i] for i, r in enumerate(rows)}
    for p in patches:
        x = frame_to_time.get(int(p["frame"]), int(p["frame"]) / rate)
        ax.axvline(x, color="tab:purple", lw=0.8, alpha=0.7)
        ax.annotate(f"rev {p['revision']}", (x, 1.0), xycoords=("data", "axes fraction"),
                    rotation=90, va="top", ha="right", fontsize=7, color="tab:purple")
    ax.set_ylabel("MIDI note")
    ax.set_title("Detected note and patch revisions")

    snaps = hw["snapshots"]
    st = [s["t"] for s in snaps]
    ax = axes[4]
    for zone in sorted({z for s in snaps for z in s["temps"]}):
        ax.plot(st, [s["temps"].get(zone) for s in snaps], "o-", ms=3, label=f"zone {zone}")
    ax.set_ylabel("°C")
    ax.set_title("Temperatures")
    if ax.lines:
        ax.legend(loc="upper right", fontsize=7)
    else:
        ax.text(0.5, 0.5, "no thermal zones on this device", transform=ax.transAxes, ha="center")

    ax = axes[5]
    for cpu in sorted({c for s in snaps for c in s["clocks"]}):
        ax.plot(st, [s["clocks"].get(cpu) for s in snaps], "o-", ms=3, label=f"cpu {cpu}")
    ax.set_ylabel("MHz")
    ax.set_title("Clock rates")
    if ax.lines:
        ax.legend(loc="upper right", fontsize=7, ncol=4)
    else:
        ax.text(0.5, 0.5, "no clock rates on this device", transform=ax.transAxes, ha="center")

    ax = axes[6]
    ax.plot(st, [s.get("mem_available_mib") for s in snaps], "o-", ms=3, label="available memory")
    ax.set_ylabel("available MiB")
    ax4 = ax.twinx()
    ax4.plot(st, [s.get("rss_mib") for s in snaps], "o-", ms=3, color="tab:orange", label="host resident memory")
    ax4.set_ylabel("resident MiB")
    ax.set_title("Memory from the snapshots")
    lines = ax.get_legend_handles_labels()
    lines4 = ax4.get_legend_handles_labels()
    ax.legend(lines[0] + lines4[0], lines[1] + lines4[1], loc="upper right")

    ax = axes[7]
    ax.plot(st, [s.get("cpu_percent") for s in snaps], "s-", ms=3, color="tab:gray", label="CPU busy")
    ax.set_ylim(0, 105)
    ax.set_ylabel("CPU busy %")
    ax.set_title("Device CPU load between snapshots")
    ax.set_xlabel("session time (s)")

    fig.tight_layout(rect=(0, 0, 1, 0.985))
    fig.savefig(png, dpi=80)
    plt.close(fig)


def span(values):
    values = [v for v in values if v is not None]
    return (min(values), max(values)) if values else None


def summary(session, rows, patches, hw):
    rate = hw["rate"] or 48000
    finals = [r for r in rows if r["final_part"] == "1"]
    lines = [f"Session {os.path.basename(os.path.normpath(session))}: {rate} Hz, host max {hw['host_max']}"]
    if rows:
        duration = (int(rows[-1]["start_us"]) - int(rows[0]["start_us"])) / 1e6
        frames = sum(int(r["frames"]) for r in rows)
        lines.append(f"Rows {len(rows)}, callbacks {len(finals)}, frames {frames}, span {duration:.2f} s")
    if finals:
        over = [r for r in finals if int(r["callback_work_us"]) * rate > int(r["callback_frames"]) * 1e6]
        work = [int(r["callback_work_us"]) for r in finals]
        lines.append(f"Callback work: mean {sum(work) / len(work):.1f} us, max {max(work)} us; "
                     f"over budget in {len(over)} of {len(finals)} callbacks")
    if rows:
        def peak(name):
            return max(float(r[name]) for r in rows)
        lines.append(f"Peaks: input {peak('input_peak'):.4g}, pre-limit {peak('prelimit_peak'):.4g}, "
                     f"output {peak('output_peak'):.4g}")
        lines.append("Limited samples {}, invalid samples {}, amp input clamps {}".format(
            *(sum(int(r[n]) for r in rows) for n in ("limiter_samples", "invalid_samples", "amp_input_clamps"))))
        notes = sorted({int(r["note"]) for r in finals if int(r["note"]) >= 0})
        lines.append(f"Detected notes: {', '.join(map(str, notes)) if notes else 'none'}")
    lines.append(f"Patch revisions: {', '.join(p['revision'] for p in patches) if patches else 'none'}")
    snaps = hw["snapshots"]
    lines.append(f"Snapshots: {len(snaps)}")
    temps = span([v for s in snaps for v in s["temps"].values()])
    clocks = span([v for s in snaps for v in s["clocks"].values()])
    memory = span([s.get("mem_available_mib") for s in snaps])
    if temps:
        lines.append(f"Temperatures {temps[0]:.1f} to {temps[1]:.1f} °C")
    if clocks:
        lines.append(f"Clock rates {clocks[0]:.0f} to {clocks[1]:.0f} MHz")
    if memory:
        lines.append(f"Available memory {memory[0]:.0f} to {memory[1]:.0f} MiB")
    for message in hw["messages"]:
        lines.append(f"Message: {message}")
    if hw["final"]:
        lines.append(f"Audio frames written {hw['final'][0]}, queue dropped frames {hw['final'][1]}")
    else:
        lines.append("No final line: the session did not end in order")
    return "\n".join(lines) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(description="Picture and summary of one diagnostics session.")
    parser.add_argument("session", help="a Session-... folder")
    parser.add_argument("--png", help="picture file (default: SESSION/report.png)")
    parser.add_argument("--summary", help="summary file (default: SESSION/report.txt)")
    args = parser.parse_args(argv)
    session = args.session
    rows = read_csv(os.path.join(session, "blocks.csv"))
    patches = read_csv(os.path.join(session, "patch-values.csv"))
    hw = read_hardware(os.path.join(session, "hardware.txt"))
    if not rows and not hw["snapshots"]:
        print(f"{session}: no blocks and no snapshots to report", file=sys.stderr)
        return 1
    png = args.png or os.path.join(session, "report.png")
    plot(session, rows, patches, hw, png)
    text = summary(session, rows, patches, hw)
    with open(args.summary or os.path.join(session, "report.txt"), "w") as f:
        f.write(text)
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
