#!/usr/bin/env python3
"""Designs the seven factory cabinet impulse responses (content/CabIR/*.wav).

Each response starts from a cabinet-like magnitude response: a bass roll-off
below the cabinet's low resonance, the resonance itself, the low-mid and
presence shape of the speaker and microphone, the speaker's break-up peaks
between 1.5 and 5 kHz and a steep roll-off above 5 to 7 kHz. The magnitude is
turned into a minimum-phase response (its energy starts at sample 0), a few
early reflections of the cabinet and the floor are added, and the result is
written as a 48 kHz, 24-bit mono WAV file of 64 ms.

Deterministic: no random numbers; the same numpy gives the same files.
Run from the repository root:  python3 tools/cabinet/generate_cabinets.py
"""
import os
import struct
import sys

import numpy as np

RATE = 48000
LENGTH = 3072          # 64 ms: every host rate gets its full 22 ms
FFT_SIZE = 1 << 16     # fine grid for the minimum-phase design

# Voicings. resonance: (Hz, dB, width in octaves); bells: (Hz, dB, width in
# octaves); highpass/lowpass: (corner Hz, Butterworth order); reflections:
# (delay ms, gain, low-pass corner Hz of the reflected sound).
CABINETS = {
    # Closed-back 4x12 with vintage-style speakers; dynamic mic on the cone
    # edge: mid-forward, bright presence.
    "Bog57": dict(
        highpass=(78, 3), resonance=(108, 5.5, 0.45),
        bells=[(250, -1.5, 1.0), (1150, 2.5, 1.0), (2300, 4.0, 0.5), (4100, 5.0, 0.35), (3200, -2.0, 0.25)],
        lowpass=(6200, 8), reflections=[(0.62, -0.22, 5000), (1.45, 0.14, 3500), (2.9, -0.08, 2500)]),
    # The same cabinet with a large-diaphragm dynamic: darker and fuller.
    "Bog421": dict(
        highpass=(72, 3), resonance=(104, 6.0, 0.5),
        bells=[(280, 3.0, 1.2), (700, 1.0, 1.0), (1900, 2.0, 0.6), (3400, 2.0, 0.45)],
        lowpass=(5200, 8), reflections=[(0.62, -0.24, 4200), (1.45, 0.15, 3000), (2.9, -0.09, 2200)]),
    # Large closed-back 4x12, deep low resonance, scooped low mids.
    "Mesa57": dict(
        highpass=(68, 4), resonance=(92, 7.0, 0.45),
        bells=[(550, -3.5, 1.2), (1500, 1.5, 0.8), (2600, 5.0, 0.45), (4700, 4.0, 0.35)],
        lowpass=(6500, 8), reflections=[(0.71, -0.2, 5200), (1.6, 0.12, 3600), (3.3, -0.07, 2600)]),
    # Tight closed-back 4x12 for high gain: firm low end, upper-mid bite and
    # a steep fall above 5 kHz, where a driven amplifier's fizz lies.
    "ENGL57": dict(
        highpass=(75, 4), resonance=(108, 6.0, 0.45),
        bells=[(400, -2.0, 1.0), (1500, 2.5, 0.7), (3000, 4.0, 0.4), (4300, 1.5, 0.3)],
        lowpass=(5000, 8), reflections=[(0.55, -0.2, 5500), (1.3, 0.13, 3800), (2.6, -0.08, 2700)]),
    # Closed-back 4x12 with a condenser a little off axis: flatter mids,
    # a gentler, higher top end (airier).
    "Fram414": dict(
        highpass=(70, 3), resonance=(98, 4.5, 0.5),
        bells=[(300, 1.0, 1.2), (2000, 2.0, 0.8), (4000, 3.0, 0.6), (6500, 2.5, 0.4)],
        lowpass=(7200, 6), reflections=[(0.66, -0.2, 7000), (1.5, 0.16, 5000), (3.1, -0.1, 3500)]),
    # British 4x12 with 75 W speakers: deep resonance, scooped mids, an upper
    # presence peak and a steep fall above it.
    "Brit75": dict(
        highpass=(70, 3), resonance=(86, 6.0, 0.45),
        bells=[(800, -2.5, 1.2), (2500, 4.0, 0.5), (4200, 3.0, 0.3), (3400, -1.5, 0.3)],
        lowpass=(5200, 8), reflections=[(0.6, -0.22, 5200), (1.4, 0.14, 3600), (2.8, -0.08, 2500)]),
    # Open-back 2x12: higher and weaker low resonance, less deep bass, thick
    # low mids, the dynamic mic's presence.
    "Orange57": dict(
        highpass=(105, 2), resonance=(135, 3.5, 0.5),
        bells=[(320, 3.0, 1.0), (1800, 3.0, 0.7), (3500, 4.0, 0.45)],
        lowpass=(5800, 8), reflections=[(0.8, 0.28, 4000), (1.9, -0.18, 3000), (3.6, 0.12, 2000)]),
}


def bell_db(f, centre, gain_db, octaves):
    """A peak or dip, Gaussian over the logarithm of frequency."""
    x = np.log2(np.maximum(f, 1.0) / centre) / octaves
    return gain_db * np.exp(-0.5 * x * x)


def magnitude(f, voice):
    """The designed magnitude response on the frequency grid f (Hz)."""
    hp_f, hp_n = voice["highpass"]
    lp_f, lp_n = voice["lowpass"]
    fsafe = np.maximum(f, 1e-3)
    mag = 1.0 / np.sqrt(1.0 + (hp_f / fsafe) ** (2 * hp_n))
    mag *= 1.0 / np.sqrt(1.0 + (fsafe / lp_f) ** (2 * lp_n))
    db = bell_db(f, *voice["resonance"])
    for bell in voice["bells"]:
        db += bell_db(f, *bell)
    mag *= 10.0 ** (db / 20.0)
    return np.maximum(mag, 1e-5)  # -100 dB floor keeps the logarithm finite


def minimum_phase(mag_full):
    """Minimum-phase impulse response with the given full-grid magnitude."""
    n = len(mag_full)
    cepstrum = np.fft.ifft(np.log(mag_full)).real
    folded = np.zeros(n)
    folded[0] = cepstrum[0]
    folded[1:n // 2] = 2.0 * cepstrum[1:n // 2]
    folded[n // 2] = cepstrum[n // 2]
    return np.fft.ifft(np.exp(np.fft.fft(folded))).real


def one_pole_lowpass(x, corner):
    c = 1.0 - np.exp(-2.0 * np.pi * corner / RATE)
    y = np.empty_like(x)
    s = 0.0
    for i, v in enumerate(x):
        s += c * (v - s)
        y[i] = s
    return y


def design(voice):
    f = np.fft.fftfreq(FFT_SIZE, 1.0 / RATE)
    h = minimum_phase(magnitude(np.abs(f), voice))[:LENGTH].copy()
    direct = h.copy()
    for delay_ms, gain, corner in voice["reflections"]:
        d = int(round(delay_ms * 1e-3 * RATE))
        h[d:] += gain * one_pole_lowpass(direct, corner)[:LENGTH - d]
    fade = LENGTH // 4
    h[-fade:] *= 0.5 + 0.5 * np.cos(np.pi * np.arange(fade) / fade)
    return 0.9 * h / np.max(np.abs(h))


def wav_24bit(samples):
    q = np.clip(np.round(samples * 8388607.0), -8388608, 8388607).astype("<i4")
    data = q.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 3, 3, 24)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("content", "CabIR")
    os.makedirs(out, exist_ok=True)
    for name, voice in CABINETS.items():
        with open(os.path.join(out, name + ".wav"), "wb") as f:
            f.write(wav_24bit(design(voice)))
        print("wrote", os.path.join(out, name + ".wav"))


if __name__ == "__main__":
    main()
