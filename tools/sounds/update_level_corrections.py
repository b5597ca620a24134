#!/usr/bin/env python3
"""Folds measured sound loudness into tools/sounds/level_corrections.txt.

Input: the file the loudness test writes (build/sound-levels.txt: sound,
family row, ITU-R BS.1770 integrated loudness of the test riff in LUFS).
Every sound, whatever its family, is moved toward one target: the loudness of
sound 0, whose record, voicing and trims are all fixed, so nothing but the
signal chain moves it (--target sets another). The other sounds with fixed
trims (50, 53, 77) keep their corrections; the script prints how far they
sit from the target, to be met with their free settings (53 and 77: "Trim";
50: the level of its profile's capture). The correction is cumulative, so
running the test, this script and the generator again converges.

Run:  python3 tools/sounds/update_level_corrections.py build/sound-levels.txt [--target LUFS]
      python3 tools/sounds/generate_sounds.py
"""
import argparse
import statistics

from generate_sounds import CORRECTIONS, FAMILIES, load_corrections

FIXED_LEVEL = {0, 50, 53, 77}
REFERENCE = 0
# How far one pass moves a sound; the limiter makes the response a little
# less than one to one.
STEP = 0.9


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("levels")
    parser.add_argument("--target", type=float, help="LUFS (default: the loudness of sound 0)")
    args = parser.parse_args()
    levels, family = {}, {}
    for line in open(args.levels):
        s, f, lufs = line.split()
        levels[int(s)] = float(lufs)
        family[int(s)] = int(f)
    target = args.target if args.target is not None else levels[REFERENCE]
    corr = load_corrections()
    for s, lufs in levels.items():
        if s in FIXED_LEVEL:
            continue
        corr[s] = round(corr.get(s, 0.0) + STEP * (target - lufs), 2)
    with open(CORRECTIONS, "w") as out:
        out.write("# Level correction in dB per sound: the BS.1770 loudness of the test riff of the loudness\n")
        out.write("# test moved to one target. Written by update_level_corrections.py; read by generate_sounds.py.\n")
        for s in sorted(corr):
            out.write("%d %.2f\n" % (s, corr[s]))
    print("target %.2f LUFS" % target)
    for s in sorted(FIXED_LEVEL):
        if s in levels and s != REFERENCE:
            print("sound %d (fixed trims, %s): %+.2f dB from the target" % (
                s, FAMILIES[family[s]], levels[s] - target))
    means = [statistics.mean(levels[s] for s in levels if family[s] == f) for f in sorted(set(family.values()))]
    print("family means before this pass: %.2f .. %.2f LUFS" % (min(means), max(means)))


if __name__ == "__main__":
    main()
