#!/usr/bin/env python3
"""The capture training signal at 48 kHz: sweeps, noise bursts at several
levels, plucked-string riffs and silence, with a held-out validation part.

Every sample goes through the soft clip that conditions the capture's input in
the plug-in, so the signal never leaves the range the network sees there
(|x| < 0.98). Deterministic for a given seed.

Writes WORK/signal.npz (train, validation, both float32) and
WORK/input.txt (time and value per line, for the circuit simulator)."""
import argparse
import os

import numpy as np

RATE = 48000


def soft_clip(y):
    a = np.abs(y)
    over = a - 0.78
    clipped = 0.78 + 0.2 * over / (over + 0.2)
    return np.where(a > 0.78, np.sign(y) * clipped, y)


def silence(seconds):
    return np.zeros(int(seconds * RATE))


def sweep(seconds, peak, f0=40.0, f1=12000.0):
    t = np.arange(int(seconds * RATE)) / RATE
    k = np.log(f1 / f0)
    phase = 2 * np.pi * f0 * seconds / k * (np.exp(t / seconds * k) - 1)
    fade = np.minimum(1, np.minimum(t, seconds - t) / 0.02)
    return peak * np.sin(phase) * fade


def band_noise(rng, n, low=70.0, high=6000.0):
    bins = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1 / RATE)
    shape = 1 / np.sqrt(np.maximum(f, 20) / 200)  # pink-ish, like strings
    shape *= (f > low) * (f < high)
    x = np.fft.irfft(bins * shape, n)
    return x / (np.max(np.abs(x)) + 1e-12)


def noise_bursts(rng, count, levels_db):
    parts = []
    for i in range(count):
        level = 10 ** (rng.uniform(*levels_db) / 20)
        n = int(rng.uniform(0.15, 0.4) * RATE)
        env = np.minimum(1, np.arange(n)[::-1] / (0.01 * RATE)) * np.minimum(1, np.arange(n) / (0.002 * RATE))
        parts.append(level * band_noise(rng, n) * env)
        parts.append(silence(rng.uniform(0.03, 0.12)))
    return np.concatenate(parts)


def pluck(rng, frequency, seconds, brightness):
    """Karplus-Strong string with a fractional delay and a pluck-position comb."""
    n = int(seconds * RATE)
    period = RATE / frequency
    length = int(period)
    frac = period - length
    buffer = rng.uniform(-1, 1, length)
    # Darker plucks: smooth the excitation.
    for _ in range(int((1 - brightness) * 6)):
        buffer = 0.5 * (buffer + np.roll(buffer, 1))
    position = max(1, int(length * rng.uniform(0.1, 0.3)))
    buffer = buffer - np.roll(buffer, position)
    out = np.zeros(n)
    decay = 0.996 + 0.0035 * rng.uniform()
    previous = 0.0
    index = 0
    for i in range(n):
        a = buffer[index]
        b = buffer[(index + 1) % length]
        v = (1 - frac) * a + frac * b
        new = decay * 0.5 * (v + previous)
        previous = v
        out[i] = a
        buffer[index] = new
        index = (index + 1) % length
    return out


NOTES = [82.41, 87.31, 98.0, 110.0, 123.47, 130.81, 146.83, 164.81, 196.0, 220.0, 246.94, 293.66, 329.63, 392.0, 440.0]


def riff(rng, seconds, peak, drive):
    """Single notes and power chords at a tempo; `drive` pushes the result into
    the soft clip as the plug-in's drive gain does."""
    n = int(seconds * RATE)
    out = np.zeros(n + RATE * 2)
    t = 0.0
    while t < seconds:
        step = rng.choice([0.125, 0.25, 0.25, 0.375, 0.5])
        root = rng.choice(NOTES[:9])
        chord = [root, root * 1.4983] if rng.uniform() < 0.5 else [root * rng.choice([1, 2])]
        if rng.uniform() < 0.2:
            chord.append(root * 2)
        length = step + rng.uniform(0.05, 0.6)
        start = int(t * RATE)
        velocity = rng.uniform(0.5, 1.0)
        for f in chord:
            s = pluck(rng, f, length, rng.uniform(0.3, 1.0))
            fade = np.minimum(1, (len(s) - np.arange(len(s))) / (0.01 * RATE))
            out[start:start + len(s)] += velocity * s * fade
        t += step
    out = out[:n]
    out *= peak / (np.max(np.abs(out)) + 1e-12)
    return out * drive


def train_part(rng):
    parts = [silence(0.3)]
    for peak in (0.02, 0.12, 0.4, 0.97):
        parts += [sweep(1.6, peak), silence(0.1)]
    parts.append(noise_bursts(rng, 22, (-42, 2)))
    for peak, drive in ((0.05, 1), (0.15, 1), (0.35, 1), (0.6, 1), (0.9, 1), (0.8, 2.5), (0.8, 6)):
        parts += [riff(rng, 2.2, peak, drive), silence(0.15)]
    parts.append(noise_bursts(rng, 10, (-20, 8)))
    parts.append(silence(0.4))
    return np.concatenate(parts)


def validation_part(rng):
    parts = [silence(0.2)]
    for peak, drive in ((0.1, 1), (0.45, 1), (0.85, 1), (0.8, 3.5)):
        parts += [riff(rng, 1.4, peak, drive), silence(0.1)]
    parts += [sweep(1.0, 0.3), silence(0.1), noise_bursts(rng, 6, (-30, 0)), silence(0.3)]
    return np.concatenate(parts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = np.random.default_rng(args.seed)
    train = soft_clip(train_part(rng)).astype(np.float32)
    validation = soft_clip(validation_part(rng)).astype(np.float32)
    os.makedirs(args.work, exist_ok=True)
    np.savez(os.path.join(args.work, "signal.npz"), train=train, validation=validation)
    # One stream for the simulator: training, a gap of silence, validation.
    gap = np.zeros(RATE // 2, dtype=np.float32)
    whole = np.concatenate([train, gap, validation]).astype(np.float64)
    t = np.arange(len(whole)) / RATE
    np.savetxt(os.path.join(args.work, "input.txt"), np.column_stack([t, whole]), fmt="%.9e")
    print(f"signal: {len(train) / RATE:.1f} s training, {len(validation) / RATE:.1f} s validation")


if __name__ == "__main__":
    main()
