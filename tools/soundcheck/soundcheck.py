#!/usr/bin/env python3
"""Sound check of the plug-in file: the harmony and shimmer tuning table and
the capture path's aliasing at several host rates.

  tuning    held harmonic tones E2..E5 through the fixed-interval sounds
            ("Float5" +7 and +12, "FunSyntFm" +12 and -12) and the diatonic
            "DMinPentD"; each voice is isolated as the harmony-on render minus
            the harmony-off render (the dry bus scaled as the mix scales it),
            with both voices set to the one measured interval. The line nearest
            the intended pitch is read to a fraction of a cent; "2nd" is the
            strongest other line within +-100 cents, relative to it.
  shimmer   sines from 82 to 1000 Hz and two held chords through the shimmer
            of "FunSyntFm" (harmony off): the shimmer term (Oct Mix on minus
            off) and the share of its energy on the octave lines within
            +-5 cents.
  aliasing  sines at -20 dBFS from 1 to 5 kHz through the JC-style clean sound
            "GlassTap": energy of the harmonics against everything else from
            20 Hz to 20 kHz (signal-to-aliasing ratio), and the strongest
            inharmonic line relative to the fundamental.

Usage: soundcheck.py [--build DIR] [--plugin FILE] [--rates 44100,48000,96000]
                     [--jobs N] [tuning] [shimmer] [aliasing]
"""
import argparse
import math
import os
import sys
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import scipy.signal as signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plugin_render as pr  # noqa: E402

warnings.filterwarnings("ignore", message="Chunk .* not understood")

NOTE_SECONDS = 1.5
ANALYSIS_START = 0.5  # seconds into each note
HARMONY_TEST_MIX = 0.5
# The output 26 dB down, far from the limiter, so that on minus off leaves only
# the term under test.
QUIET_OUTPUT = {pr.OUT_VOL: 0.0, pr.TRIM: 0.0}

SCALES = [[0, 2, 4, 5, 7, 9, 11], [0, 2, 3, 5, 7, 8, 10], [0, 2, 3, 5, 7, 9, 10], [0, 2, 3, 5, 7, 8, 11]]
VOICE_DEGREES = [(2, 4), (2, 6), (4, 7), (-7, 7), (3, 5), (-1, 2)]


def note_frequency(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def harmonic_tone(f0, rate, seconds, level=0.25):
    n = int(rate * seconds)
    t = np.arange(n) / rate
    x = np.zeros(n)
    for k in range(1, 9):
        if k * f0 < 0.45 * rate:
            x += np.sin(2 * np.pi * k * f0 * t + 0.7 * k * k) / k
    fade = np.minimum(1.0, np.arange(n) / (0.005 * rate))
    return level * x * fade / np.max(np.abs(x))


def diatonic_interval(note, key, scale, offset):
    degrees = SCALES[scale]
    rel = (note - key) % 12
    deg = min(range(7), key=lambda j: (abs(degrees[j] - rel), j))
    t = deg + offset
    k = t % 7
    return degrees[k] - rel + 12 * ((t - k) // 7)


def spectrum(x, rate, pad=8):
    """Power spectrum (Kaiser window, beta 20: side lobes far below -150 dB; zero-padded); a stereo signal
    (frames, 2) gives the sum of its channels' powers, so that a term the
    reverb spreads in opposite phase over the channels is not lost."""
    x = np.asarray(x)
    frames = x.shape[0]
    window = signal.windows.kaiser(frames, 20.0)
    size = 1 << int(math.ceil(math.log2(frames * pad)))
    channels = x.reshape(frames, -1)
    power = sum(np.abs(np.fft.rfft(channels[:, c] * window, size)) ** 2 for c in range(channels.shape[1]))
    return power, rate / size, frames


def peak_near(power, bin_hz, frequency, cents):
    """Strongest line within +-cents of `frequency`: (Hz, power)."""
    lo = int(frequency * 2 ** (-cents / 1200) / bin_hz)
    hi = int(math.ceil(frequency * 2 ** (cents / 1200) / bin_hz)) + 1
    lo = max(lo, 1)
    i = lo + int(np.argmax(power[lo:hi]))
    a, b, c = (np.log(power[j] + 1e-30) for j in (i - 1, i, i + 1))
    shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c < 0 else 0.0
    return (i + shift) * bin_hz, power[i]


def lobe_bins(frames, bin_hz, rate):
    return int(math.ceil(8.0 * rate / frames / bin_hz))  # the window's main lobe, +-6.5 bins


def read_voice(x, rate, intended):
    power, bin_hz, frames = spectrum(x, rate)
    f, p = peak_near(power, bin_hz, intended, 150)
    cents = 1200 * math.log2(f / intended)
    # Strongest other line within +-100 cents, outside the main lobe.
    lobe = lobe_bins(frames, bin_hz, rate)
    lo = max(int(intended * 2 ** (-100 / 1200) / bin_hz), 1)
    hi = int(intended * 2 ** (100 / 1200) / bin_hz) + 1
    centre = int(round(f / bin_hz))
    others = [power[j] for j in range(lo, hi) if abs(j - centre) > lobe and power[j] >= power[j - 1]
              and power[j] >= power[j + 1]]
    second = 10 * math.log10(max(others) / p) if others else -200.0
    return cents, second


# ---------------------------------------------------------------- tuning

def tuning_cases(r):
    """(sound, label, edits, interval of note) per measured voice."""
    cases = []
    for sound, shifts in (("Float5", (+7, +12)), ("FunSyntFm", (+12, -12))):
        for semis in shifts:
            code = (semis + 25) / 49.0
            cases.append((sound, f"fixed {semis:+d}", {pr.SHIFT1: code, pr.SHIFT2: code},
                          lambda note, s=semis: s))
    s = r.settings("DMinPentD")
    key, scale, voice = pr.step(s[pr.KEY], 12), pr.step(s[pr.SCALE], 5), pr.step(s[pr.VOICE], 6)
    for i, offset in enumerate(VOICE_DEGREES[voice]):
        code = (offset + 15) / 29.0
        cases.append(("DMinPentD", f"diatonic v{i + 1} ({offset:+d} deg)", {pr.DEGREE1: code, pr.DEGREE2: code},
                      lambda note, o=offset: diatonic_interval(note, key, scale, o)))
    return cases


def isolate_harmony(r, sound, edits, x, rate):
    base = {**QUIET_OUTPUT, pr.DLY_REV: 0.0, pr.CHO_MIX: 0.0}
    base.update(edits)
    on = r.render(sound, x, rate, {**base, pr.HARM_MIX: HARMONY_TEST_MIX})
    off = r.render(sound, x, rate, {**base, pr.HARM_MIX: 0.0})
    return on - (1 - 0.126 * HARMONY_TEST_MIX) * off


def run_tuning(r, rates, notes, jobs):
    cases = tuning_cases(r)
    results = {}

    def one(rate, case):
        sound, label, edits, interval = case
        x = np.concatenate([harmonic_tone(note_frequency(n), rate, NOTE_SECONDS) for n in notes])
        h = isolate_harmony(r, sound, edits, x, rate)
        rows = []
        for i, note in enumerate(notes):
            start = int((i * NOTE_SECONDS + ANALYSIS_START) * rate)
            stop = int((i + 1) * NOTE_SECONDS * rate)
            semis = interval(note)
            rows.append((note, semis) + read_voice(h[start:stop], rate, note_frequency(note) * 2 ** (semis / 12)))
        return rate, label, sound, rows

    with ThreadPoolExecutor(jobs) as pool:
        for rate, label, sound, rows in pool.map(lambda a: one(*a), [(q, c) for q in rates for c in cases]):
            results[(rate, sound, label)] = (sound, rows)
    names = ("C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B")
    print("\nTuning: cents off the intended interval per note (2nd: strongest other line within +-100 cents, dB)")
    worst_all = 0.0
    for rate in rates:
        for sound, label, _, _ in cases:
            sound, rows = results[(rate, sound, label)]
            cents = np.array([row[2] for row in rows])
            seconds = np.array([row[3] for row in rows])
            worst_all = max(worst_all, float(np.max(np.abs(cents))))
            print(f"\n{rate} Hz  {sound:10s} {label:22s} median |c| {np.median(np.abs(cents)):5.2f}  "
                  f"worst {cents[np.argmax(np.abs(cents))]:+7.2f}  2nd worst {np.max(seconds):6.1f} dB")
            line = "  "
            for (note, semis, c, s) in rows:
                line += f"{names[note % 12]}{note // 12 - 1}:{c:+.1f}/{s:.0f} "
                if len(line) > 110:
                    print(line)
                    line = "  "
            if line.strip():
                print(line)
    return results


# ---------------------------------------------------------------- shimmer

SHIMMER_SOUND = "FunSyntFm"
SHIMMER_SINES = [82.4, 98.0, 110.0, 147.0, 196.0, 220.0, 261.6, 330.0, 440.0, 523.3, 659.3, 800.0, 1000.0]
SHIMMER_CHORDS = {"E major (open)": [82.41, 123.47, 164.81, 207.65, 246.94, 329.63],
                  "A5 power chord": [110.0, 164.81, 220.0]}


def shimmer_term(r, x, rate):
    base = {**QUIET_OUTPUT, pr.HARM_MIX: 0.0, pr.CHO_MIX: 0.0}
    on = r.render(SHIMMER_SOUND, x, rate, dict(base))
    off = r.render(SHIMMER_SOUND, x, rate, {**base, pr.OCT_MIX: 0.0})
    return on - off


def octave_share(y, rate, tones, cents=5.0):
    power, bin_hz, frames = spectrum(y, rate)
    lobe = lobe_bins(frames, bin_hz, rate)
    total = power[int(20 / bin_hz):].sum()
    good = 0.0
    peaks = []
    for f in tones:
        target = 2 * f
        fp, _ = peak_near(power, bin_hz, target, 60)
        peaks.append(1200 * math.log2(fp / target))
        lo = int(target * 2 ** (-cents / 1200) / bin_hz) - lobe
        hi = int(target * 2 ** (cents / 1200) / bin_hz) + lobe + 1
        good += power[lo:hi].sum()
    return good / total, peaks


def run_shimmer(r, rates, jobs):
    seconds = 3.0
    tasks = []
    for rate in rates:
        for f in SHIMMER_SINES:
            tasks.append((rate, f"{f:g} Hz", [f]))
        for name, tones in SHIMMER_CHORDS.items():
            tasks.append((rate, name, tones))

    def one(rate, label, tones):
        n = int(seconds * rate)
        t = np.arange(n) / rate
        x = sum(np.sin(2 * np.pi * f * t + i) for i, f in enumerate(tones)) * (0.2 / len(tones) ** 0.5)
        y = shimmer_term(r, x, rate)[int(1.5 * rate):]
        share, peaks = octave_share(y, rate, tones)
        return rate, label, share, peaks

    print("\nShimmer: share of the shimmer term on the octave lines (+-5 cents), and the octave line's offset")
    with ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(lambda a: one(*a), tasks))
    for rate, label, share, peaks in results:
        print(f"  {rate} Hz  {label:16s} {100 * share:6.1f} %   line at 2f {'/'.join(f'{c:+.1f}' for c in peaks)} c")
    return results


# ---------------------------------------------------------------- aliasing

ALIASING_SOUND = "GlassTap"
# Tones that divide neither 44.1 nor 48 kHz: a tone that divides the rate puts
# every alias on a harmonic, where the ratio cannot see it.
ALIASING_TONES = [1031.0, 2063.0, 3089.0, 4111.0, 4987.0]
# Chorus, echo and reverb off: they move no line, and a steady output keeps
# the window's skirts off the spurs.
STEADY = {pr.CHO_MIX: 0.0, pr.DLY_REV: 0.0}


def aliasing_figures(y, rate, f0):
    power, bin_hz, frames = spectrum(y, rate)
    lobe = lobe_bins(frames, bin_hz, rate)
    band = np.zeros(len(power), dtype=bool)
    band[int(20 / bin_hz):int(min(20000, 0.5 * rate) / bin_hz)] = True
    harmonic = np.zeros(len(power), dtype=bool)
    k = 1
    while k * f0 < min(20000, 0.5 * rate):
        c = int(round(k * f0 / bin_hz))
        harmonic[max(c - lobe, 0):c + lobe + 1] = True
        k += 1
    fundamental = power[int(round(f0 / bin_hz)) - lobe:int(round(f0 / bin_hz)) + lobe + 1].max()
    signal_energy = power[band & harmonic].sum()
    alias = power[band & ~harmonic]
    sar = 10 * math.log10(signal_energy / max(alias.sum(), 1e-300))
    worst = 10 * math.log10(max(alias.max(), 1e-300) / fundamental)
    worst_hz = np.flatnonzero(band & ~harmonic)[int(np.argmax(alias))] * bin_hz
    return sar, worst, worst_hz


def run_aliasing(r, rates, jobs, tones=ALIASING_TONES):
    seconds = 3.0
    tasks = [(rate, f) for rate in rates for f in tones]

    def one(rate, f):
        n = int(seconds * rate)
        x = 0.1 * np.sin(2 * np.pi * f * np.arange(n) / rate)
        y = r.render(ALIASING_SOUND, x, rate, STEADY)[int(1.5 * rate):]
        return rate, f, aliasing_figures(y, rate, f)

    print(f"\nAliasing through \"{ALIASING_SOUND}\", sines at -20 dBFS: signal-to-aliasing ratio (dB), "
          "worst inharmonic line (dBc) at (Hz)")
    with ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(lambda a: one(*a), tasks))
    for rate in rates:
        line = f"  {rate:6d} Hz"
        for q, f, (sar, worst, at) in results:
            if q == rate:
                line += f"  {f / 1000:g}k: {sar:5.1f} / {worst:6.1f} @{at:7.0f}"
        print(line)
    return results


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--plugin", default=None, help="plug-in file (default: the one of the build)")
    parser.add_argument("--rates", default="44100,48000,96000")
    parser.add_argument("--notes", default="40-76", help="MIDI notes of the tuning table, first-last")
    parser.add_argument("--jobs", type=int, default=max(1, min(6, (os.cpu_count() or 2))))
    parser.add_argument("--tones", default=",".join(f"{f:g}" for f in ALIASING_TONES),
                        help="aliasing tones in Hz (tones that divide a rate evenly fold their aliases "
                             "onto harmonics at that rate, where they are not seen)")
    parser.add_argument("checks", nargs="*", default=["tuning", "shimmer", "aliasing"])
    a = parser.parse_args()
    rates = [int(q) for q in a.rates.split(",")]
    first, last = (int(v) for v in a.notes.split("-"))
    r = pr.Renderer(os.path.abspath(a.build), a.plugin)
    for sound in ("Float5", "FunSyntFm", "DMinPentD", SHIMMER_SOUND, ALIASING_SOUND):
        r.state(sound)  # saved once, before the renders run side by side
    if "tuning" in a.checks:
        run_tuning(r, rates, list(range(first, last + 1)), a.jobs)
    if "shimmer" in a.checks:
        run_shimmer(r, rates, a.jobs)
    if "aliasing" in a.checks:
        run_aliasing(r, rates, a.jobs, [float(f) for f in a.tones.split(",")])


if __name__ == "__main__":
    main()
