#!/usr/bin/env python3
"""Packs a trained capture with the capture-file tool, checks that the plug-in
accepts it, and checks that the plug-in's inference (the tool's `run`) and the
trainer's forward pass agree on the validation signal.

Writes content/Captures/NAME-a2lite.a2cap, the check data the test suite
compares against (tests/capture/data/) and WORK/export-NAME.json."""
import argparse
import json
import os
import struct
import subprocess
import sys

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a2lite  # noqa: E402
from profiles import PROFILES  # noqa: E402

RATE = 48000
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK_DIR = os.path.join(ROOT, "tests", "capture", "data")
# The excerpt of the validation part that the suite replays: the loud, driven riff.
CHECK_START, CHECK_LENGTH = int(3.3 * RATE), int(0.4 * RATE)


def write_wav(path, samples):
    data = np.asarray(samples, dtype="<f4").tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, RATE, RATE * 4, 4, 32)
    header += b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    at = 12
    while at < len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if tag == b"data":
            return np.frombuffer(data[at + 8:at + 8 + size], dtype="<f4")
        at += 8 + size + (size & 1)
    raise RuntimeError(f"{path}: no data chunk")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("name")
    parser.add_argument("--tool", required=True, help="the gnasher-capture program")
    args = parser.parse_args()
    torch.set_num_threads(4)
    # The trained weights with the profile's level and polarity folded into
    # the head scale (the output, and the output for silence, scale with it).
    level = 10 ** (PROFILES[args.name]["level"] / 20) * PROFILES[args.name].get("polarity", 1)
    values = a2lite.read_weights(os.path.join(args.work, f"weights-{args.name}.txt"))
    values[-1] *= level
    weights_path = os.path.join(args.work, f"export-weights-{args.name}.txt")
    with open(weights_path, "w") as f:
        f.writelines(f"{np.float32(v).item()!r}\n" for v in values)
    capture = os.path.join(ROOT, "content", "Captures", f"{args.name}-a2lite.a2cap")
    os.makedirs(os.path.dirname(capture), exist_ok=True)
    subprocess.run([args.tool, "pack", weights_path, capture], check=True)
    info = subprocess.run([args.tool, "info", capture], capture_output=True, text=True)
    if info.returncode != 0 or "verdict: valid" not in info.stdout:
        sys.exit(f"{capture} is not accepted:\n{info.stdout}{info.stderr}")

    signal = np.load(os.path.join(args.work, "signal.npz"))
    reference = np.load(os.path.join(args.work, f"reference-{args.name}.npz"))
    x = signal["validation"]
    model = a2lite.from_file_order(a2lite.read_weights(weights_path))
    trainer = a2lite.run_from_silence(model, x).numpy()
    wav_in = os.path.join(args.work, "validation.wav")
    wav_out = os.path.join(args.work, f"validation-{args.name}.wav")
    write_wav(wav_in, x)
    subprocess.run([args.tool, "run", capture, wav_in, wav_out], check=True)
    plugin = read_wav(wav_out)
    difference = float(np.max(np.abs(plugin - trainer)))
    scale = float(np.max(np.abs(trainer)))
    y = reference["validation"] * np.float32(level)
    plugin_esr = float(np.sum((plugin - y) ** 2) / np.sum(y ** 2))
    # Float rounding: the two sum in other orders, the plug-in with fused
    # multiply-adds, through 23 layers.
    agree = difference <= 1e-4 * max(scale, 1e-3)
    result = {"name": args.name, "max_difference": difference, "peak": scale,
              "plugin_validation_esr": plugin_esr, "agree": agree}
    with open(os.path.join(args.work, f"export-{args.name}.json"), "w") as f:
        json.dump(result, f)
    print(f"{args.name}: plug-in vs trainer max difference {difference:.3g} (peak {scale:.3g}), "
          f"plug-in validation ESR {plugin_esr:.4f}", flush=True)

    os.makedirs(CHECK_DIR, exist_ok=True)
    excerpt = x[CHECK_START:CHECK_START + CHECK_LENGTH]
    excerpt.astype("<f4").tofile(os.path.join(CHECK_DIR, "check-input.f32"))
    a2lite.run_from_silence(model, excerpt).numpy().astype("<f4").tofile(
        os.path.join(CHECK_DIR, f"check-{args.name}.f32"))
    if not agree:
        sys.exit(f"{args.name}: the plug-in and the trainer disagree")


if __name__ == "__main__":
    main()
