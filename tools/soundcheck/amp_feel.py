#!/usr/bin/python3
"""How the amplifier sounds feel: compression, sustain, small-signal response,
the riff's spectral balance and the loudness of every factory sound.

Everything is rendered through the built plug-in file with gnasher-render (the
tool loads the plug-in as a host does and picks sounds with the page and slot
parameters). The feel figures are taken dry: "Dly+Rev", "Harm Mix" and
"Cho Mix" at 0 on the Mix page. The loudness table plays the sounds as they
are, with their effects, because that is what a player hears when switching.

Guitarix's amplifiers (Debian guitarix-lv2) run beside them as a reference
when they are installed, through lv2_peer.c beside this script (a small host
on liblilv with a URID map and a worker, built into the build folder on first
use; it needs a C compiler, lv2-dev, liblilv-dev and libsndfile), else
through lv2apply (lilv-utils), which hosts fewer of them.

  tools/soundcheck/amp_feel.py [--build build] [--sounds Anarchy Modern ...]
                               [--loudness] [--no-peers]

Figures:
  span     output level range (dB RMS) of a 220 Hz sine stepped from -40 to
           -6 dBFS peak in six steps (a 34 dB input range);
  sustain  decay in dB/s of the output of a plucked E2 whose input decays at
           1.9 dB/s (slope of the short-term level from 0.5 s to 4.5 s);
  100/3k/8k  small-signal response: the fundamental of a -40 dBFS tone at
           100 Hz, 3 kHz and 8 kHz against the one at 1 kHz (dB);
  lo/mid/fizz  band energies of the render tool's demo riff (80-250 Hz,
           2.5-6 kHz, 6-10 kHz) in dB, and fizz-mid, the 6-10 kHz band
           against 2.5-6 kHz;
  thd-40   harmonic distortion of the -40 dBFS step (%);
  -12dB    how much quieter (LU) the riff comes out when played 12 dB softer;
  LUFS     ITU-R BS.1770-4 integrated loudness of the demo riff.
The peers play at their own output levels, so their absolute band energies
are not comparable with the plug-in's; their differences are.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import warnings

import numpy as np
from scipy.io import wavfile
from scipy.signal import lfilter, welch

RATE = 48000
warnings.simplefilter("ignore", wavfile.WavFileWarning)  # the tool's extra chunks
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEFAULT_SOUNDS = ["Anarchy", "Anthem", "BladOfDaw", "Modern", "DropDRff", "PolyMtl", "DarkLead", "Imperial",
                  "Sear", "BritRiff", "RockRiff", "BeefRhy", "Arch80s"]
FAMILIES = ["Acoustic", "Clean", "Chorus", "Echo", "Swells", "Harmony", "Synth", "Breakup", "Brit Rock",
            "Drive", "Heavy", "Chug", "Lead", "Wide Lead"]
GX = "http://guitarix.sourceforge.net/plugins/"
# Guitarix amplifiers that lv2apply can host, with the settings of a
# high-gain rhythm sound.
PEERS = [
    ("gx amp", GX + "gx_amp#GUITARIX", {"Distortion": 60.0, "Drive": 0.6}),
    ("gx metal amp", GX + "gxmetal_amp#metal_amp", {"DRIVE": 30.0, "TONE": 0.5}),
    ("gx metal head", GX + "gxmetal_head#metal_head", {"DRIVE": 0.6, "TONE": 0.5}),
    ("gx jcm800 pre", GX + "gx_jcm800pre_#_jcm800pre_", {}),
    ("gx big chump", GX + "gx_redeye#bigchump", {}),
]


# ----------------------------------------------------------------------------
# ITU-R BS.1770-4 loudness.
def k_weighting(rate):
    """The two K-weighting biquads for a sample rate: the high shelf of the
    head's acoustic effect and the RLB high-pass, from their analog
    prototypes through the bilinear transform; at 48 kHz they give the
    coefficients the standard publishes."""
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = np.tan(np.pi * f0 / rate)
    vh = 10 ** (gain_db / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf = (np.array([(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]),
             np.array([1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]))
    f0, q = 38.13547087602444, 0.5003270373238773
    k = np.tan(np.pi * f0 / rate)
    a0 = 1 + k / q + k * k
    highpass = (np.array([1.0, -2.0, 1.0]), np.array([1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]))
    return shelf, highpass


def integrated_loudness(x, rate=RATE):
    """Integrated loudness in LUFS of a (frames, channels) array: K-weighted
    mean square in 400 ms blocks every 100 ms, absolute gate -70 LUFS,
    relative gate 10 LU below the mean of the blocks above it."""
    x = np.atleast_2d(np.asarray(x, dtype=np.float64).T).T
    (b1, a1), (b2, a2) = k_weighting(rate)
    y = lfilter(b2, a2, lfilter(b1, a1, x, axis=0), axis=0)
    block, step = int(round(0.4 * rate)), int(round(0.1 * rate))
    if len(y) < block:
        return -np.inf
    squares = np.cumsum(np.concatenate([np.zeros((1, y.shape[1])), y * y]), axis=0)
    starts = np.arange(0, len(y) - block + 1, step)
    power = ((squares[starts + block] - squares[starts]) / block).sum(axis=1)
    loud = -0.691 + 10 * np.log10(power + 1e-30)
    kept = power[loud > -70]
    if len(kept) == 0:
        return -np.inf
    relative = -0.691 + 10 * np.log10(kept.mean()) - 10
    kept = power[(loud > -70) & (loud > relative)]
    return -0.691 + 10 * np.log10(kept.mean())


# ----------------------------------------------------------------------------
# Test signals, mono at 48 kHz.
def db(x):
    return 20 * np.log10(np.maximum(x, 1e-12))


STEP_LEVELS = [-40, -34, -27, -20, -13, -6]
STEP_SECONDS = 0.8


def stepped_sine():
    t = np.arange(int(STEP_SECONDS * RATE)) / RATE
    parts = [10 ** (level / 20) * np.sin(2 * np.pi * 220 * (t + i * STEP_SECONDS))
             for i, level in enumerate(STEP_LEVELS)]
    return np.concatenate(parts)


def plucked_e2(seconds=5.0, decay_db_per_s=1.9, peak_dbfs=-12.0):
    """A low E string: harmonics falling off with their order and decaying
    the faster the higher they are, as a string's do; the rates are scaled so
    that the note as a whole (the level the sustain figure measures) decays
    at the given rate."""
    t = np.arange(int(seconds * RATE)) / RATE

    def note(rate):
        x = np.zeros_like(t)
        for k in range(1, 16):
            x += np.sin(2 * np.pi * 82.41 * k * t + 0.7 * k) / k ** 1.1 * 10 ** (-rate * k ** 0.6 * t / 20)
        return x * np.minimum(1, t / 0.002)

    low, high = 0.2, decay_db_per_s
    for _ in range(30):  # the fundamental's rate that gives the note's rate
        mid = 0.5 * (low + high)
        low, high = (mid, high) if sustain_of(note(mid)) < decay_db_per_s else (low, mid)
    x = note(0.5 * (low + high))
    return x * 10 ** (peak_dbfs / 20) / np.max(np.abs(x))


RESPONSE_FREQUENCIES = [100, 1000, 3000, 8000]
RESPONSE_SECONDS = 0.6


def response_tones(level_dbfs=-40.0):
    t = np.arange(int(RESPONSE_SECONDS * RATE)) / RATE
    return np.concatenate([10 ** (level_dbfs / 20) * np.sin(2 * np.pi * f * t) for f in RESPONSE_FREQUENCIES])


# ----------------------------------------------------------------------------
# Measurements on a rendered output (frames, channels).
def mono(y):
    return y.mean(axis=1) if y.ndim == 2 else y


def thd_of_quietest_step(y):
    """Harmonic distortion (%, harmonics 2 to 10 against the fundamental) of
    the -40 dBFS step of the stepped sine."""
    y = mono(y)
    n = int(STEP_SECONDS * RATE)
    part = y[n // 2:n]
    t = np.arange(len(part)) / RATE
    amp = [np.abs(np.mean(part * np.exp(-2j * np.pi * 220 * k * t))) for k in range(1, 11)]
    return 100 * np.sqrt(np.sum(np.square(amp[1:]))) / max(amp[0], 1e-30)


def span_of(y):
    y = mono(y)
    n = int(STEP_SECONDS * RATE)
    levels = [10 * np.log10(np.mean(y[i * n + n // 2:(i + 1) * n] ** 2) + 1e-30) for i in range(len(STEP_LEVELS))]
    return max(levels) - min(levels), levels


def sustain_of(y):
    y = mono(y)
    w = int(0.1 * RATE)
    times, levels = [], []
    for start in range(int(0.5 * RATE), int(4.5 * RATE) - w, w):
        times.append(start / RATE)
        levels.append(10 * np.log10(np.mean(y[start:start + w] ** 2) + 1e-30))
    slope = np.polyfit(times, levels, 1)[0]
    return -slope


def response_of(y):
    y = mono(y)
    n = int(RESPONSE_SECONDS * RATE)
    out = []
    for i, f in enumerate(RESPONSE_FREQUENCIES):
        part = y[i * n + n // 2:(i + 1) * n]
        t = np.arange(len(part)) / RATE
        amp = 2 * np.abs(np.mean(part * np.exp(-2j * np.pi * f * t)))
        out.append(db(amp))
    ref = out[RESPONSE_FREQUENCIES.index(1000)]
    return [v - ref for v in out]


BANDS = [(80, 250), (2500, 6000), (6000, 10000)]


def bands_of(y):
    f, p = welch(mono(y), RATE, nperseg=8192)
    return [10 * np.log10(np.sum(p[(f >= lo) & (f < hi)]) * (f[1] - f[0]) + 1e-30) for lo, hi in BANDS]


# ----------------------------------------------------------------------------
class Renderer:
    def __init__(self, build, folder, turns=()):
        self.turns = list(turns)
        self.tool = os.path.join(build, "tools", "gnasher-render")
        self.plugin = os.path.join(build, "PurrvexGnash", "gnasher-plugin.so")
        self.folder = folder
        self.count = 0

    def _path(self, stem):
        self.count += 1
        return os.path.join(self.folder, "%s-%d.wav" % (stem, self.count))

    def write(self, x):
        path = self._path("in")
        wavfile.write(path, RATE, x.astype(np.float32))
        return path

    def sound(self, name, x=None, dry=True, grid=None):
        """Renders x (an array or a file; the demo riff when None) through a
        sound. The tool turns the slots of one page per run, so further pages
        (the --turn tries) go through saved state chunks."""
        steps = []
        if dry:
            steps.append(("Mix", ["b=0", "c=0", "d=0"]))
        for page, slot in self.turns:
            if steps and steps[-1][0] == page:
                steps[-1][1].append(slot)
            else:
                steps.append((page, [slot]))
        base = [self.tool, "-p", self.plugin, "-q", "--format", "float"]
        pick = ["-g", str(grid)] if grid is not None else ["-s", name]
        state = None
        for page, slots in steps[:-1]:
            cmd = base + (["--load-state", state] if state else pick) + ["--page", page]
            for slot in slots:
                cmd += ["--slot", slot]
            state = self._path("state")
            cmd += ["--tail", "0", "--save-state", state, "-o", self._path("scratch"), self._silence()]
            subprocess.run(cmd, check=True)
        out = self._path("out")
        cmd = base + (["--load-state", state] if state else pick) + ["-o", out, "--tail", "0.5"]
        if steps:
            cmd += ["--page", steps[-1][0]]
            for slot in steps[-1][1]:
                cmd += ["--slot", slot]
        if x is not None:
            cmd.append(self.write(x) if isinstance(x, np.ndarray) else x)
        subprocess.run(cmd, check=True)
        rate, y = wavfile.read(out)
        os.remove(out)
        return y.astype(np.float64)

    def _silence(self):
        path = os.path.join(self.folder, "silence.wav")
        if not os.path.exists(path):
            wavfile.write(path, RATE, np.zeros(RATE // 10, dtype=np.float32))
        return path

    def peer_host(self):
        """lv2_peer built into the build folder, or None."""
        host = os.path.join(os.path.dirname(self.tool), "lv2_peer")
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lv2_peer.c")
        if not os.path.exists(host) or os.path.getmtime(host) < os.path.getmtime(source):
            try:
                flags = subprocess.run(["pkg-config", "--cflags", "--libs", "lilv-0", "sndfile"], check=True,
                                       capture_output=True, text=True).stdout.split()
                subprocess.run(["cc", "-O2", "-o", host, source] + flags, check=True, capture_output=True)
            except (subprocess.CalledProcessError, FileNotFoundError):
                return None
        return host

    def peer(self, uri, controls, x):
        inp = self.write(x) if isinstance(x, np.ndarray) else x
        out = self._path("peer")
        host = self.peer_host()
        if host:
            cmd = [host, uri, inp, out] + ["%s=%s" % kv for kv in controls.items()]
        else:
            cmd = ["lv2apply", "-i", inp, "-o", out]
            for k, v in controls.items():
                cmd += ["-c", k, str(v)]
            cmd.append(uri)
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rate, y = wavfile.read(out)
        os.remove(out)
        return y.astype(np.float64)


def feel(render_one, signals):
    y = render_one(signals["step"])
    span, _ = span_of(y)
    thd = thd_of_quietest_step(y)
    sustain = sustain_of(render_one(signals["pluck"]))
    resp = response_of(render_one(signals["tones"]))
    riff = render_one(signals["riff"])
    lo, mid, fizz = bands_of(riff)
    quieter = integrated_loudness(riff) - integrated_loudness(render_one(signals["quiet riff"]))
    return {"span": span, "sustain": sustain, "resp": resp, "bands": (lo, mid, fizz), "thd": thd,
            "quieter": quieter}


def print_feel(label, r):
    lo, mid, fizz = r["bands"]
    print("%-14s %6.1f %8.2f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %9.1f %7.2f %7.1f" % (
        label, r["span"], r["sustain"], r["resp"][0], r["resp"][2], r["resp"][3], lo, mid, fizz, fizz - mid,
        r["thd"], r["quieter"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--sounds", nargs="*", default=None, help="sounds by name (default: a few of each driven family)")
    parser.add_argument("--families", nargs="*", default=[], help="every sound of these families (names or rows)")
    parser.add_argument("--loudness", action="store_true", help="the loudness table of all 168 grid sounds")
    parser.add_argument("--no-feel", action="store_true", help="only the loudness table")
    parser.add_argument("--no-peers", action="store_true")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--turn", action="append", default=[], metavar="PAGE:X=V",
                        help="also turn a slot after picking the sound (a voicing try), e.g. 'High Gain:e=0.5'")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="amp-feel-")
    renderer = Renderer(args.build, folder, [t.split(":", 1) for t in args.turn])
    try:
        riff_input = os.path.join(folder, "riff-input.wav")
        riff = riff_signal()
        wavfile.write(riff_input, RATE, riff.astype(np.float32))
        signals = {"step": stepped_sine(), "pluck": plucked_e2(), "tones": response_tones(), "riff": riff_input,
                   "quiet riff": riff * 10 ** (-12 / 20)}
        if not args.no_feel:
            print("%-14s %6s %8s %7s %7s %7s %7s %7s %7s %9s %7s %7s" % (
                "sound", "span", "sustain", "100Hz", "3kHz", "8kHz", "lo", "mid", "fizz", "fizz-mid", "thd-40",
                "-12dB"))
            print("%-14s %6s %8s %7s %7s %7s %7s %7s %7s %9s %7s %7s" % (
                "", "dB", "dB/s", "dB", "dB", "dB", "dB", "dB", "dB", "dB", "%", "LU"))
            print_feel("(the input)", feel(lambda x: x if isinstance(x, np.ndarray) else
                                           wavfile.read(x)[1].astype(np.float64), signals))
            picks = [(name, None) for name in (args.sounds if args.sounds is not None else
                                               ([] if args.families else DEFAULT_SOUNDS))]
            for family in args.families:
                row = int(family) if family.isdigit() else FAMILIES.index(family)
                picks += [("%s %d" % (FAMILIES[row], column), row * 12 + column) for column in range(12)]
            for label, grid in picks:
                print_feel(label, feel(lambda x, n=label, g=grid: renderer.sound(n, x, grid=g), signals))
            if not args.no_peers and shutil.which("lv2ls"):
                for label, uri, controls in PEERS:
                    try:
                        print_feel(label, feel(lambda x, u=uri, c=controls: renderer.peer(u, c, x), signals))
                    except (subprocess.CalledProcessError, FileNotFoundError):
                        print("%-14s not installed or not hostable" % label)
            print("input: the pluck decays at 1.9 dB/s; the step spans 34 dB")
        if args.loudness:
            loudness_table(renderer, riff_input, args.jobs)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


TEMPO = 132.0
EIGHTH = 30.0 / TEMPO


def riff_signal():
    """The render tool's demo riff (tools/render/DemoRiff.cpp), rebuilt here so
    that the peers play it too: E minor, C, G, D arpeggios, then palm-muted E5
    eighths with accented power chords and a held E5; peak -6 dBFS."""
    notes = []
    t = 0.0
    for chord in ((40, 47, 52, 55), (48, 52, 55, 60), (43, 50, 55, 59), (50, 54, 57, 62)):
        for step in range(4):
            notes.append((t, 4.0 * EIGHTH - step * EIGHTH + 0.3, chord[step], 0.6 if step == 0 else 0.45, 0.35))
            t += EIGHTH
    chugs = [(40, 1), (40, 0), (40, 0), (43, 1), (40, 0), (40, 0), (45, 1), (45, 0),
             (40, 1), (40, 0), (40, 0), (43, 1), (40, 0), (46, 1), (45, 1), (43, 1)]
    for root, accent in chugs:
        for interval in (0, 7, 12):
            notes.append((t, (0.9 if accent else 0.35) * EIGHTH, root + interval, 0.9 if accent else 0.6,
                          0.9 if accent else 0.6))
        t += EIGHTH
    for interval in (0, 7, 12):
        notes.append((t, 1.3, 40 + interval, 1.0, 0.95))
    out = np.zeros(int((32 * EIGHTH + 1.3) * RATE))
    seed = [12345]
    for n in notes:
        pluck(out, n, seed)
    return out * 0.5 / np.max(np.abs(out))


def pluck(out, note, seed):
    """Karplus-Strong string tuned by a first-order allpass, excited by
    filtered noise, damped at the note's end."""
    start, length_s, midi, velocity, brightness = note
    period = RATE / (440.0 * 2 ** ((midi - 69) / 12))
    length = max(2, int(period - 0.5))
    fraction = period - 0.5 - length
    allpass = (1 - fraction) / (1 + fraction)
    line = np.empty(length)
    smooth = 0.25 + 0.7 * (1 - brightness)
    state = 0.0
    for i in range(length):
        seed[0] = (seed[0] * 1664525 + 1013904223) & 0xFFFFFFFF
        white = (seed[0] >> 8) / 8388608.0 - 1.0
        state += (1 - smooth) * (white - state)
        line[i] = state * velocity
    line = list(line)
    first, held, tail = int(start * RATE), int(length_s * RATE), int(0.08 * RATE)
    previous = ap_in = ap_out = 0.0
    index = 0
    total = min(held + tail, len(out) - first)
    for i in range(total):
        current = line[index]
        filtered = (0.9985 if i < held else 0.93) * 0.5 * (current + previous)
        previous = current
        tuned = allpass * (filtered - ap_out) + ap_in
        ap_in, ap_out = filtered, tuned
        line[index] = tuned
        index = index + 1 if index + 1 < length else 0
        out[first + i] += current


def loudness_table(renderer, riff_input, jobs):
    def one(g):
        return g, integrated_loudness(renderer.sound(None, riff_input, dry=False, grid=g))
    with ThreadPoolExecutor(jobs) as pool:
        results = dict(pool.map(one, range(168)))
    means = []
    print()
    print("BS.1770 integrated loudness of the riff (LUFS), sounds as they play")
    for row, family in enumerate(FAMILIES):
        values = [results[row * 12 + c] for c in range(12)]
        means.append(np.mean(values))
        print("%-10s mean %6.1f  spread %4.1f  (%s)" % (family, means[-1], max(values) - min(values),
                                                       " ".join("%.1f" % v for v in values)))
    print("family means %.1f .. %.1f LUFS: span %.1f dB" % (min(means), max(means), max(means) - min(means)))


if __name__ == "__main__":
    main()
