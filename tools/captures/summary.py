#!/usr/bin/env python3
"""Prints the table of validation ESR and training time of the built captures
(both training stages counted when the first stage's record is there)."""
import json
import os
import sys

work, names = sys.argv[1], sys.argv[2:]


def load(name):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


print("| Capture | Validation ESR (trainer) | Validation ESR (plug-in) | Steps | Training time |")
print("|---|---|---|---|---|")
for name in names:
    t = load(f"train-{name}.json")
    e = load(f"export-{name}.json")
    first = load(f"stage1-{name}.json") or {"steps": 0, "seconds": 0.0}
    print(f"| {name}-a2lite.a2cap | {t['validation_esr']:.4f} | {e['plugin_validation_esr']:.4f} | "
          f"{t['steps'] + first['steps']} | {(t['seconds'] + first['seconds']) / 60:.1f} min |")
