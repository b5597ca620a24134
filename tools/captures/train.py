#!/usr/bin/env python3
"""Trains the A2-Lite network on one profile's reference output.

Loss: error-to-signal ratio (ESR) plus a quarter of the ESR after a
first-order pre-emphasis (1 - 0.85 z^-1) that weighs the upper harmonics.
The validation ESR (plain, on the held-out part, from a silent start as the
plug-in plays it) is measured every EVAL steps; training stops when it has
not improved for PATIENCE evaluations or after MAX_STEPS, and the best
weights are kept. Runs are deterministic for a seed and a thread count; the
wall-clock limit only guards against a machine far slower than expected.

Writes WORK/weights-NAME.txt (file order) and WORK/train-NAME.json."""
import argparse
import json
import os
import sys
import time

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a2lite  # noqa: E402

SEGMENT = 16384
BATCH = 8
EVAL = 25


def esr(prediction, target):
    return torch.sum((prediction - target) ** 2) / (torch.sum(target ** 2) + 1e-12)


def segment_esr(prediction, target):
    energy = torch.sum(target ** 2, dim=-1)
    error = torch.sum((prediction - target) ** 2, dim=-1)
    return torch.mean(error / (energy + 1e-3 * torch.mean(energy) + 1e-12))


def pre_emphasis(y):
    return y[..., 1:] - 0.85 * y[..., :-1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("name")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--max-steps", type=int, default=400)
    parser.add_argument("--patience", type=int, default=6)
    parser.add_argument("--trials", type=int, default=3, help="short starts from different inits; the best goes on")
    parser.add_argument("--trial-steps", type=int, default=60)
    parser.add_argument("--lr", type=float, default=4e-3)
    parser.add_argument("--time-limit", type=float, default=0.0,
                        help="seconds, an optional safety stop (0: none); a run it stops depends on the machine's speed")
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--emphasis", type=float, default=0.25, help="weight of the pre-emphasised ESR")
    parser.add_argument("--segment-loss", action="store_true",
                        help="average the ESR of each segment, so quiet passages weigh as much as loud ones")
    parser.add_argument("--input-gain", type=float, default=1.0, help="scale of the initial input weights")
    parser.add_argument("--init", help="go on from these file-order weights instead of fresh starts")
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)

    signal = np.load(os.path.join(args.work, "signal.npz"))
    reference = np.load(os.path.join(args.work, f"reference-{args.name}.npz"))
    history = a2lite.RECEPTIVE_FIELD - 1
    x_train = torch.from_numpy(np.concatenate([np.zeros(history, np.float32), signal["train"]]))
    y_train = torch.from_numpy(reference["train"])
    x_val = torch.from_numpy(signal["validation"])
    y_val = torch.from_numpy(reference["validation"])
    rng = np.random.default_rng(args.seed)

    def batch():
        starts = rng.integers(0, len(y_train) - SEGMENT, BATCH)
        xs = torch.stack([x_train[s:s + history + SEGMENT] for s in starts])
        ys = torch.stack([y_train[s:s + SEGMENT] for s in starts])
        return xs, ys

    def validate(model):
        return float(esr(a2lite.run_from_silence(model, x_val), y_val))

    def step(model, optimiser):
        xs, ys = batch()
        optimiser.zero_grad()
        prediction = model(xs)
        if args.segment_loss:
            loss = segment_esr(prediction, ys) + args.emphasis * segment_esr(pre_emphasis(prediction), pre_emphasis(ys))
        else:
            loss = esr(prediction, ys) + args.emphasis * esr(pre_emphasis(prediction), pre_emphasis(ys))
        loss.backward()
        torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
        optimiser.step()
        return float(loss)

    started = time.time()
    # A few short starts; the one with the best validation ESR goes on.
    best_trial = None
    if args.init:
        model = a2lite.from_file_order(a2lite.read_weights(args.init))
        best_trial = (validate(model), model, torch.optim.Adam(model.parameters(), lr=args.lr))
        args.trials = 0
        print(f"{args.name}: from {args.init}: validation ESR {best_trial[0]:.4f}", flush=True)
    for trial in range(args.trials):
        model = a2lite.A2Lite(seed=args.seed * 100 + trial, input_gain=args.input_gain)
        optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
        for _ in range(args.trial_steps):
            step(model, optimiser)
        v = validate(model)
        print(f"{args.name}: start {trial}: validation ESR {v:.4f}", flush=True)
        if best_trial is None or v < best_trial[0]:
            best_trial = (v, model, optimiser)
    best, model, optimiser = best_trial
    best_state = {k: t.clone() for k, t in model.state_dict().items()}
    scheduler = torch.optim.lr_scheduler.ReduceLROnPlateau(optimiser, factor=0.5, patience=2)
    stale = 0
    steps = 0
    losses = []
    while steps < args.max_steps and (args.time_limit <= 0 or time.time() - started < args.time_limit):
        losses.append(step(model, optimiser))
        steps += 1
        if steps % EVAL == 0:
            v = validate(model)
            scheduler.step(v)
            if v < best:
                best, stale = v, 0
                best_state = {k: t.clone() for k, t in model.state_dict().items()}
            else:
                stale += 1
            print(f"{args.name}: step {steps} loss {np.mean(losses[-EVAL:]):.4f} validation ESR {v:.4f} "
                  f"(best {best:.4f}) {time.time() - started:.0f} s", flush=True)
            if stale >= args.patience:
                break
    model.load_state_dict(best_state)
    seconds = time.time() - started
    with open(os.path.join(args.work, f"weights-{args.name}.txt"), "w") as f:
        f.write(f"# A2-Lite capture '{args.name}', validation ESR {best:.5f}\n")
        for v in model.file_order():
            f.write(f"{np.float32(v).item()!r}\n")
    summary = {"name": args.name, "validation_esr": best, "seconds": seconds,
               "steps": steps + args.trials * args.trial_steps, "seed": args.seed}
    with open(os.path.join(args.work, f"train-{args.name}.json"), "w") as f:
        json.dump(summary, f)
    print(f"{args.name}: validation ESR {best:.4f} after {summary['steps']} steps, {seconds:.0f} s", flush=True)


if __name__ == "__main__":
    main()
