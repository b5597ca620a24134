#!/usr/bin/env python3
"""Prints the table of validation ESR and training time of the built captures."""
import json
import os
import sys

work, names = sys.argv[1], sys.argv[2:]
print("| Capture | Validation ESR (trainer) | Validation ESR (plug-in) | Steps | Training time |")
print("|---|---|---|---|---|")
for name in names:
    with open(os.path.join(work, f"train-{name}.json")) as f:
        t = json.load(f)
    with open(os.path.join(work, f"export-{name}.json")) as f:
        e = json.load(f)
    print(f"| {name}-a2lite.a2cap | {t['validation_esr']:.4f} | {e['plugin_validation_esr']:.4f} | "
          f"{t['steps']} | {t['seconds'] / 60:.1f} min |")
