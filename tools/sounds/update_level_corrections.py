#!/usr/bin/env python3
"""Folds measured sound levels into tools/sounds/level_corrections.txt.

Input: the file the loudness test writes (build/sound-levels.txt: sound,
family row, RMS dB of the test riff). Each family is moved toward one target:
the level of its fixed sound when it has one whose level must not change
(0, 50, 53, 77), else the median of all sounds. The correction is cumulative,
so running test, this script and the generator again converges.

Run:  python3 tools/sounds/update_level_corrections.py build/sound-levels.txt
      python3 tools/sounds/generate_sounds.py
"""
import statistics
import sys

from generate_sounds import CORRECTIONS, load_corrections

FIXED_LEVEL = {0, 50, 53, 77}
# How far one pass moves a sound; the limiter makes the response a little
# less than one to one.
STEP = 0.9

def main(path):
    levels = {}
    family = {}
    for line in open(path):
        s, f, db = line.split()
        levels[int(s)] = float(db)
        family[int(s)] = int(f)
    overall = statistics.median(levels.values())
    targets = {}
    for f in set(family.values()):
        fixed = [levels[s] for s in levels if family[s] == f and s in FIXED_LEVEL]
        targets[f] = fixed[0] if fixed else overall
    corr = load_corrections()
    for s, db in levels.items():
        if s in FIXED_LEVEL:
            continue
        corr[s] = round(corr.get(s, 0.0) + STEP * (targets[family[s]] - db), 2)
    with open(CORRECTIONS, "w") as out:
        out.write("# Level correction in dB per sound, measured with the test riff of the loudness test.\n")
        out.write("# Written by update_level_corrections.py; read by generate_sounds.py.\n")
        for s in sorted(corr):
            out.write("%d %.2f\n" % (s, corr[s]))

if __name__ == "__main__":
    main(sys.argv[1])
