"""Rendering through the built plug-in file with gnasher-render, and the
patch settings of a factory sound as its saved state holds them.

The state chunk ends with the plug-in's payload: its length (240) as a
little-endian 32-bit integer and the 60 patch settings as little-endian
floats. A sound is rendered by saving its state once, editing settings in
the payload and restoring the edited state for the real render.
"""
import os
import struct
import itertools
import subprocess
import tempfile

import numpy as np
import scipy.io.wavfile as wavfile

SETTING_COUNT = 60
PAYLOAD_BYTES = SETTING_COUNT * 4

# Setting indexes used by the sound checks.
OUT_VOL, TRIM = 4, 29
HARM_MIX, DLY_REV, KEY, VOICE, SCALE, VOX_BAL = 1, 3, 15, 16, 17, 19
REV_MIX, CHO_MIX, OCT_MIX = 21, 30, 39
PROFILE, FAMILY, SHIFT1, SHIFT2, DEGREE1, DEGREE2 = 53, 54, 55, 56, 58, 59


def step(x, count):
    """Stepped selection: int(min(x, 1) x (count - 1) + 0.5), 0 below 0."""
    return 0 if x < 0 else int(min(x, 1.0) * (count - 1) + 0.5)


class Renderer:
    def __init__(self, build_dir, plugin=None, work_dir=None):
        self.tool = os.path.join(build_dir, "tools", "gnasher-render")
        self.plugin = plugin
        self.work = work_dir or tempfile.mkdtemp(prefix="soundcheck-")
        self._states = {}
        self._count = itertools.count()

    def _name(self, stem):
        return os.path.join(self.work, f"{stem}-{os.getpid()}-{next(self._count)}")

    def _run(self, args):
        command = [self.tool, "-q", "--format", "float"] + args
        if self.plugin:
            command += ["--plugin", self.plugin]
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(command)}: {done.stderr.strip()}")

    def state(self, sound):
        """The saved state chunk of a factory sound (bytes)."""
        if sound not in self._states:
            silent = self._name("silence") + ".wav"
            wavfile.write(silent, 48000, np.zeros(480, dtype=np.float32))
            chunk = self._name("state") + ".bin"
            self._run(["-s", sound, "--tail", "0", silent, "-o", self._name("out") + ".wav", "--save-state", chunk])
            with open(chunk, "rb") as f:
                self._states[sound] = f.read()
        return self._states[sound]

    def settings(self, sound):
        chunk = self.state(sound)
        return list(struct.unpack("<60f", chunk[-PAYLOAD_BYTES:]))

    def render(self, sound, signal, rate, edits=None, tail=0.0):
        """Renders a mono float signal at `rate` through a sound whose settings
        are changed by `edits` ({index: value}); returns the stereo output as an
        array of shape (frames, 2)."""
        chunk = bytearray(self.state(sound))
        values = self.settings(sound)
        for index, value in (edits or {}).items():
            values[index] = value
        chunk[-PAYLOAD_BYTES:] = struct.pack("<60f", *values)
        state = self._name("edited") + ".bin"
        with open(state, "wb") as f:
            f.write(bytes(chunk))
        source = self._name("in") + ".wav"
        wavfile.write(source, int(rate), np.asarray(signal, dtype=np.float32))
        target = self._name("out") + ".wav"
        self._run(["--load-state", state, "-r", str(int(rate)), "--tail", str(tail), source, "-o", target])
        _, out = wavfile.read(target)
        for path in (state, source, target):
            os.remove(path)
        return np.asarray(out, dtype=np.float64)
