#!/usr/bin/env python3
"""Reference outputs of the five circuits for the training signal, simulated
with ngspice.

The signal is cut into pieces that are simulated side by side; each piece
starts a second early (its pre-roll, dropped afterwards), longer than any
time constant of the circuits, so the stitched result matches one long run.
Each output is scaled so that the capture, after the plug-in's fixed output
gain for its profile, peaks near the built-in amplifier's level.

Writes WORK/reference-NAME.npz (train, validation)."""
import argparse
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from profiles import PROFILES  # noqa: E402

RATE = 48000
HERE = os.path.dirname(os.path.abspath(__file__))

PIECE_SECONDS = 5.0
PREROLL_SECONDS = 1.0
TARGET_PEAK = 0.8  # after the profile's output gain


def simulate_piece(name, volts, samples, work, index):
    base = os.path.join(work, "spice", f"{name}-{index:02d}")
    t = np.arange(len(samples)) / RATE
    np.savetxt(base + ".in", np.column_stack([t, samples]), fmt="%.9e")
    with open(os.path.join(HERE, "circuits", name + ".cir")) as f:
        netlist = f.read()
    netlist = (netlist.replace("{INPUT}", base + ".in").replace("{SCALE}", repr(volts))
               .replace("{STEP}", "20.833333333u").replace("{STOP}", repr((len(samples) - 1) / RATE))
               .replace("{OUTPUT}", base + ".out")
               .replace(".include tubes.lib", ".include " + os.path.join(HERE, "circuits", "tubes.lib")))
    with open(base + ".cir", "w") as f:
        f.write(netlist)
    with open(base + ".log", "w") as log:
        # ngspice ends batch runs with status 1 even when they succeed; the
        # output length is the check.
        subprocess.run(["ngspice", "-b", base + ".cir"], stdout=log, stderr=subprocess.STDOUT)
    y = np.loadtxt(base + ".out")[:, 1]
    if len(y) < len(samples) - 1:
        raise RuntimeError(f"{base}: {len(y)} samples, expected {len(samples)}")
    y = np.concatenate([y, np.zeros(max(0, len(samples) - len(y)))])[:len(samples)]
    return y


def simulate(name, whole, work, jobs):
    volts = PROFILES[name]["volts"]
    piece = int(PIECE_SECONDS * RATE)
    preroll = int(PREROLL_SECONDS * RATE)
    starts = list(range(0, len(whole), piece))
    padded = np.concatenate([np.zeros(preroll), whole])
    pieces = [padded[s:s + preroll + piece] for s in starts]
    with ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(lambda a: simulate_piece(name, volts, a[1], work, a[0]), enumerate(pieces)))
    return np.concatenate([r[preroll:] for r in results])[:len(whole)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("--profiles", nargs="*", default=list(PROFILES))
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    os.makedirs(os.path.join(args.work, "spice"), exist_ok=True)
    signal = np.load(os.path.join(args.work, "signal.npz"))
    train, validation = signal["train"].astype(np.float64), signal["validation"].astype(np.float64)
    gap = np.zeros(RATE // 2)
    whole = np.concatenate([train, gap, validation])
    for name in args.profiles:
        y = simulate(name, whole, args.work, args.jobs)
        y -= np.mean(y[:RATE // 10])  # the output's resting value before the first note
        peak = np.percentile(np.abs(y), 99.95)
        scale = TARGET_PEAK / PROFILES[name]["gain"] / peak
        y *= scale
        out_train = y[:len(train)].astype(np.float32)
        out_validation = y[len(train) + len(gap):].astype(np.float32)
        np.savez(os.path.join(args.work, f"reference-{name}.npz"), train=out_train, validation=out_validation)
        print(f"{name}: simulated {len(whole) / RATE:.1f} s, scale {scale:.4g}",
              flush=True)


if __name__ == "__main__":
    sys.exit(main())
