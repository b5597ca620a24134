#!/usr/bin/env python3
"""Turns one diagnostics session folder into a picture and a short summary.

Usage: tools/session-report.py SESSION_FOLDER [--png FILE] [--summary FILE]

The session folder is one "Session-..." folder below "Gnasher Diagnostics" on
the card. By default the picture goes to report.png and the summary to
report.txt inside that folder; the summary is printed as well.

Exit codes: 0 done, 1 nothing to report, 2 bad arguments, 3 numpy or
matplotlib missing, 4 the picture or the summary cannot be written.
"""
import argparse
import csv
import os
import re
import sys

from array import array

EXIT_NOTHING = 1
EXIT_MISSING_MODULE = 3
EXIT_CANNOT_WRITE = 4

try:
    import matplotlib
    import numpy as np
except ImportError as missing:
    # Debian's python3 has Debian's packages; another python3 earlier on the
    # path (pyenv, a virtual environment) may not.
    print(f"session-report.py: the Python module {missing.name or 'matplotlib'} is missing for {sys.executable}: "
          "install python3-matplotlib (Debian; it brings numpy) or run the tool with a Python that has it, "
          "such as /usr/bin/python3", file=sys.stderr)
    sys.exit(EXIT_MISSING_MODULE)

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


def read_blocks(path):
    """blocks.csv as one numeric array per column (a 30-minute session has
    hundreds of thousands of rows, so no row objects are kept)."""
    if not os.path.exists(path):
        return {}
    with open(path, newline="") as f:
        reader = csv.reader(f)
        names = next(reader, [])
        columns = [array("d") for _ in names]
        for row in reader:
            if len(row) != len(names):
                continue  # a row cut short when the session did not end in order
            try:
                values = [float(v) for v in row]
            except ValueError:
                continue
            for c, v in zip(columns, values):
                c.append(v)
    return {n: np.frombuffer(c, dtype=np.float64) if len(c) else np.zeros(0) for n, c in zip(names, columns)}


def read_patches(path):
    """(frame, revision) of every row of patch-values.csv."""
    if not os.path.exists(path):
        return []
    with open(path, newline="") as f:
        reader = csv.reader(f)
        next(reader, None)
        return [(int(r[0]), r[1]) for r in reader if len(r) >= 2 and r[0].isdigit()]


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


MAX_POINTS = 3000


def binned(t, values, reduce=np.maximum):
    """A long session drawn per time bin (the largest value of each bin by
    default), so that a 30-minute picture still shows its shape."""
    if len(t) <= MAX_POINTS:
        return t, values
    edges = np.linspace(t[0], t[-1], MAX_POINTS // 2)
    starts = np.unique(np.searchsorted(t, edges[:-1]))
    return t[starts], reduce.reduceat(values, starts)


def marker(points):
    return "o-" if points <= 200 else "-"


def plot_per_source(ax, snaps, field, label, ylabel, title, missing, columns=1):
    """One line per thermal zone or processor of a snapshot field; a note when the device has none."""
    st = [s["t"] for s in snaps]
    for source in sorted({k for s in snaps for k in s[field]}):
        ax.plot(st, [s[field].get(source) for s in snaps], marker(len(st)), ms=3, label=f"{label} {source}")
    ax.set_ylabel(ylabel)
    ax.set_title(title)
    if ax.lines:
        ax.legend(loc="upper right", fontsize=7, ncol=columns)
    else:
        ax.text(0.5, 0.5, missing, transform=ax.transAxes, ha="center")


REVISION_ROWS = 3


def place_revision_labels(fig, ax, labels, title):
    """Keeps the revision labels apart: each goes into the first of a few rows
    down from the top where it clears the labels already there; one that finds
    no room is left out, and the title says how many were."""
    if not labels:
        return
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    box = ax.get_window_extent(renderer)
    height = max(label.get_window_extent(renderer).height for label in labels)
    step = min(1.0 / REVISION_ROWS, (height + 4) / box.height)
    rows = [[] for _ in range(REVISION_ROWS)]
    hidden = 0
    for label in labels:
        for row, placed in enumerate(rows):
            # The point and the text (which starts at the point) move together.
            label.xy = label.xyann = (label.xy[0], 1.0 - row * step)
            extent = label.get_window_extent(renderer)
            if all(extent.x0 > other.x1 + 1 or extent.x1 < other.x0 - 1 for other in placed):
                placed.append(extent)
                break
        else:
            label.set_visible(False)
            hidden += 1
    if hidden:
        ax.set_title(f"{title} ({hidden} of {len(labels)} revisions not labelled)")


def figure(session, blocks, patches, hw):
    """The report's picture as a figure (the caller saves and closes it)."""
    rate = hw["rate"] or 48000
    count = len(blocks.get("start_us", []))
    t = (blocks["start_us"] - blocks["start_us"][0]) / 1e6 if count else np.zeros(0)
    final = blocks["final_part"] == 1 if count else np.zeros(0, dtype=bool)
    ft = t[final]

    fig, axes = plt.subplots(8, 1, figsize=(12, 22), sharex=True)
    fig.suptitle(f"{os.path.basename(os.path.normpath(session))}  ({rate} Hz, host max {hw['host_max']})")

    ax = axes[0]
    if count:
        work = np.maximum(blocks["callback_work_us"][final], 1)
        budget = blocks["callback_frames"][final] * 1e6 / rate
        if len(ft) > MAX_POINTS:
            ax.plot(*binned(ft, work), lw=0.8, label="callback work (largest per bin)")
            bt, total = binned(ft, work, np.add)
            _, n = binned(ft, np.ones_like(work), np.add)
            ax.plot(bt, total / n, lw=0.8, label="callback work (mean per bin)")
        else:
            ax.plot(ft, work, ".", ms=3, label="callback work")
        ax.plot(*binned(ft, budget, np.minimum), "-", lw=1, color="tab:red", label="block time budget")
        ax.set_yscale("log")
        ax.legend(loc="upper right")
    ax.set_ylabel("µs (log)")
    ax.set_title("Callback work time against the block's time budget")

    ax = axes[1]
    if count:
        for name, label in (("input_peak", "input"), ("prelimit_peak", "pre-limit"), ("output_peak", "output")):
            ax.plot(*binned(t, blocks[name]), lw=0.8, label=label)
        ax.legend(loc="upper right")
    ax.set_ylabel("peak")
    ax.set_title("Peaks per part")

    ax = axes[2]
    ax2 = ax.twinx()
    if count:
        for name, label in (("limiter_samples", "limited samples"), ("invalid_samples", "invalid samples"),
                            ("amp_input_clamps", "amp input clamps")):
            ax.plot(*binned(t, blocks[name]), lw=0.8, label=label)
        dropped = blocks["queue_dropped_frames"]
        ax2.plot(*binned(t, dropped), color="black", lw=1.2, label="dropped frames (total)")
        ax2.set_ylim(bottom=0, top=max(1.0, float(dropped.max()) * 1.1))
        lines = ax.get_legend_handles_labels()
        lines2 = ax2.get_legend_handles_labels()
        ax.legend(lines[0] + lines2[0], lines[1] + lines2[1], loc="upper left")
    ax.set_ylabel("per part")
    ax2.set_ylabel("dropped frames")
    ax.set_title("Limiter, invalid samples, clamps and queue drops")

    ax = axes[3]
    notes = blocks["note"][final] if count else np.zeros(0)
    if (notes >= 0).any():
        ax.plot(ft[notes >= 0], notes[notes >= 0], ".", ms=3 if len(ft) <= MAX_POINTS else 1,
                label="detected note")
        ax.set_ylabel("MIDI note")
    else:
        # No scale for notes that are not there.
        ax.set_yticks([])
        ax.text(0.5, 0.3, "no note detected", transform=ax.transAxes, ha="center", va="center")  # below the labels
    revision_labels = []
    for frame, revision in patches:
        if count:
            at = min(int(np.searchsorted(blocks["frame"], frame)), count - 1)
            x = t[at]
        else:
            x = frame / rate
        ax.axvline(x, color="tab:purple", lw=0.8, alpha=0.7)
        revision_labels.append(ax.annotate(f"rev {revision}", (x, 1.0), xycoords=("data", "axes fraction"),
                                           rotation=90, va="top", ha="right", fontsize=7, color="tab:purple"))
    note_title = "Detected note and patch revisions"
    ax.set_title(note_title)

    snaps = hw["snapshots"]
    st = [s["t"] for s in snaps]
    plot_per_source(axes[4], snaps, "temps", "zone", "°C", "Temperatures", "no thermal zones on this device")
    plot_per_source(axes[5], snaps, "clocks", "cpu", "MHz", "Clock rates", "no clock rates on this device", 4)

    ax = axes[6]
    ax.plot(st, [s.get("mem_available_mib") for s in snaps], marker(len(st)), ms=3, label="available memory")
    ax.set_ylabel("available MiB")
    ax4 = ax.twinx()
    ax4.plot(st, [s.get("rss_mib") for s in snaps], marker(len(st)), ms=3, color="tab:orange", label="host resident memory")
    ax4.set_ylabel("resident MiB")
    ax.set_title("Memory from the snapshots")
    lines = ax.get_legend_handles_labels()
    lines4 = ax4.get_legend_handles_labels()
    ax.legend(lines[0] + lines4[0], lines[1] + lines4[1], loc="upper right")

    ax = axes[7]
    ax.plot(st, [s.get("cpu_percent") for s in snaps], marker(len(st)), ms=3, color="tab:gray", label="CPU busy")
    ax.set_ylim(0, 105)
    ax.set_ylabel("CPU busy %")
    ax.set_title("Device CPU load between snapshots")
    ax.set_xlabel("session time (s)")

    fig.tight_layout(rect=(0, 0, 1, 0.985))
    place_revision_labels(fig, axes[3], revision_labels, note_title)
    return fig


def plot(session, blocks, patches, hw, png):
    """Draws and saves the picture; False with a message when it cannot be written."""
    fig = figure(session, blocks, patches, hw)
    try:
        fig.savefig(png, dpi=80)
    except (OSError, ValueError) as e:
        reason = e.strerror if isinstance(e, OSError) and e.strerror else str(e)
        print(f"session-report.py: cannot write the picture '{png}': {reason}", file=sys.stderr)
        return False
    finally:
        plt.close(fig)
    return True


def span(values):
    values = [v for v in values if v is not None]
    return (min(values), max(values)) if values else None


def summary(session, blocks, patches, hw):
    rate = hw["rate"] or 48000
    count = len(blocks.get("start_us", []))
    lines = [f"Session {os.path.basename(os.path.normpath(session))}: {rate} Hz, host max {hw['host_max']}"]
    if count:
        final = blocks["final_part"] == 1
        duration = (blocks["start_us"][-1] - blocks["start_us"][0]) / 1e6
        lines.append(f"Rows {count}, callbacks {int(final.sum())}, frames {int(blocks['frames'].sum())}, "
                     f"span {duration:.2f} s")
        if final.any():
            work = blocks["callback_work_us"][final]
            budget = blocks["callback_frames"][final] * 1e6 / rate
            lines.append(f"Callback work: mean {work.mean():.1f} us, max {int(work.max())} us; "
                         f"over budget in {int((work > budget).sum())} of {int(final.sum())} callbacks")
        lines.append(f"Peaks: input {blocks['input_peak'].max():.4g}, pre-limit {blocks['prelimit_peak'].max():.4g}, "
                     f"output {blocks['output_peak'].max():.4g}")
        lines.append("Limited samples {}, invalid samples {}, amp input clamps {}".format(
            *(int(blocks[n].sum()) for n in ("limiter_samples", "invalid_samples", "amp_input_clamps"))))
        notes = sorted({int(n) for n in blocks["note"][final] if n >= 0})
        lines.append(f"Detected notes: {', '.join(map(str, notes)) if notes else 'none'}")
    lines.append(f"Patch revisions: {', '.join(r for _, r in patches) if patches else 'none'}")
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
    blocks = read_blocks(os.path.join(session, "blocks.csv"))
    patches = read_patches(os.path.join(session, "patch-values.csv"))
    hw = read_hardware(os.path.join(session, "hardware.txt"))
    if not len(blocks.get("start_us", [])) and not hw["snapshots"]:
        print(f"{session}: no blocks and no snapshots to report", file=sys.stderr)
        return EXIT_NOTHING
    png = args.png or os.path.join(session, "report.png")
    if not plot(session, blocks, patches, hw, png):
        return EXIT_CANNOT_WRITE
    text = summary(session, blocks, patches, hw)
    summary_path = args.summary or os.path.join(session, "report.txt")
    try:
        with open(summary_path, "w") as f:
            f.write(text)
    except OSError as e:
        print(f"session-report.py: cannot write the summary '{summary_path}': {e.strerror or e}", file=sys.stderr)
        return EXIT_CANNOT_WRITE
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
