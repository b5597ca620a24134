#!/usr/bin/env python3
"""Harmonic distortion of a 220 Hz tone at several levels, through a profile's
circuit (ngspice) and, when given, through its trained network: the figures
the README quotes for each circuit.

    distortion.py WORK NAME [--weights WORK/weights-NAME.txt] [--levels 0.03 0.1 0.3 0.9]

Levels are peaks at the network's input (the circuit sees them times the
profile's volts). The distortion is the power of harmonics 2 to 10 against
the fundamental's, as a percentage of amplitude, over the last 0.25 s of each
0.5 s tone."""
import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from profiles import PROFILES  # noqa: E402
from simulate import PREROLL_SECONDS, RATE, simulate_piece  # noqa: E402

TONE_HZ = 220.0
TONE_SECONDS = 0.5
MEASURED_SECONDS = 0.25


def tone(level):
    t = np.arange(int(TONE_SECONDS * RATE)) / RATE
    return level * np.sin(2.0 * np.pi * TONE_HZ * t)


def harmonic_distortion(y):
    n = int(MEASURED_SECONDS * RATE)
    segment = y[-n:] - np.mean(y[-n:])
    spectrum = np.abs(np.fft.rfft(segment * np.hanning(n))) ** 2
    bin_width = RATE / n

    def power(harmonic):
        k = int(round(harmonic * TONE_HZ / bin_width))
        return np.sum(spectrum[max(k - 3, 0):k + 4])

    fundamental = power(1)
    return 100.0 * np.sqrt(sum(power(h) for h in range(2, 11)) / fundamental)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("name")
    parser.add_argument("--weights")
    parser.add_argument("--levels", type=float, nargs="*", default=[0.03, 0.1, 0.3, 0.9])
    args = parser.parse_args()
    os.makedirs(os.path.join(args.work, "spice"), exist_ok=True)
    preroll = np.zeros(int(PREROLL_SECONDS * RATE))
    model = None
    if args.weights:
        import torch
        import a2lite
        torch.set_num_threads(2)
        model = a2lite.from_file_order(a2lite.read_weights(args.weights))
    for index, level in enumerate(args.levels):
        x = tone(level)
        y = simulate_piece(args.name, PROFILES[args.name]["volts"], np.concatenate([preroll, x]), args.work,
                           90 + index)[len(preroll):]
        line = f"{args.name} at {level:g}: circuit {harmonic_distortion(y):.1f} %"
        if model is not None:
            import torch
            import a2lite
            with torch.no_grad():
                p = a2lite.run_from_silence(model, x.astype(np.float32)).numpy()
            line += f", capture {harmonic_distortion(p):.1f} %"
        print(line, flush=True)


if __name__ == "__main__":
    sys.exit(main())
