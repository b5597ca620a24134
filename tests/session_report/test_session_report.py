#!/usr/bin/env python3
"""tools/session-report.py on small made-up session folders.

Usage: test_session_report.py TOOL. Exits 77 (skipped) when this Python has
no matplotlib."""
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../tools/session-report.py")

try:
    import matplotlib  # noqa: F401
    import numpy  # noqa: F401
except ImportError:
    print("SKIP: this Python has no matplotlib (tools/install-deps.sh installs python3-matplotlib)")
    sys.exit(77)

BLOCK_COLUMNS = ["start_us", "frame", "frames", "final_part", "callback_frames", "callback_work_us", "input_peak",
                 "prelimit_peak", "output_peak", "limiter_samples", "invalid_samples", "amp_input_clamps",
                 "queue_dropped_frames", "note"]


def make_session(folder, seconds=20.0, note=-1, revisions=()):
    """A session of 512-frame blocks at 48 kHz, every block with the given
    note, and patch rows at the given frames."""
    os.makedirs(folder, exist_ok=True)
    blocks = int(seconds * 48000 / 512)
    with open(os.path.join(folder, "blocks.csv"), "w") as f:
        f.write(",".join(BLOCK_COLUMNS) + "\n")
        for i in range(blocks):
            row = {"start_us": int(i * 512 * 1e6 / 48000), "frame": i * 512, "frames": 512, "final_part": 1,
                   "callback_frames": 512, "callback_work_us": 900 + i % 50, "input_peak": 0.3,
                   "prelimit_peak": 0.5, "output_peak": 0.4, "limiter_samples": 0, "invalid_samples": 0,
                   "amp_input_clamps": 0, "queue_dropped_frames": 0, "note": note}
            f.write(",".join(str(row[c]) for c in BLOCK_COLUMNS) + "\n")
    with open(os.path.join(folder, "patch-values.csv"), "w") as f:
        f.write("frame,revision\n")
        for n, frame in enumerate(revisions):
            f.write(f"{frame},{n + 1}\n")
    with open(os.path.join(folder, "hardware.txt"), "w") as f:
        f.write("Purrvex Gnash 2.7.0 | 48000 Hz | 4 PCM16 channels dry L/R wet L/R | host max 512\n")
        f.write("Audio frames written: 960000 | Queue dropped frames: 0\n")
    return folder


def load_tool():
    found = importlib.util.spec_from_file_location("session_report", TOOL)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class SessionReport(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.dir = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def run_tool(self, *args, env=None):
        return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True, env=env)

    def test_a_missing_module_is_named_with_its_own_exit_code(self):
        # A matplotlib that cannot be imported, as in a Python without it.
        fake = os.path.join(self.dir, "fake")
        os.makedirs(os.path.join(fake, "matplotlib"))
        with open(os.path.join(fake, "matplotlib", "__init__.py"), "w") as f:
            f.write("raise ModuleNotFoundError(\"No module named 'matplotlib'\", name='matplotlib')\n")
        session = make_session(os.path.join(self.dir, "Session-1"))
        r = self.run_tool(session, env=dict(os.environ, PYTHONPATH=fake))
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertNotIn("Traceback", r.stderr)
        self.assertIn("the Python module matplotlib is missing", r.stderr)
        self.assertIn("python3-matplotlib", r.stderr)

    def test_files_that_cannot_be_written_are_said_without_a_traceback(self):
        session = make_session(os.path.join(self.dir, "Session-1"), seconds=2.0)
        cases = [
            (["--png", os.path.join(self.dir, "no", "such", "report.png")],
             "cannot write the picture '" + os.path.join(self.dir, "no", "such", "report.png") +
             "': No such file or directory"),
            (["--png", os.path.join(self.dir, "report.nosuchformat")], "cannot write the picture"),
            (["--png", os.path.join(self.dir, "ok.png"), "--summary", os.path.join(self.dir, "no", "r.txt")],
             "cannot write the summary"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = self.run_tool(session, *args)
                self.assertEqual(r.returncode, 4, r.stderr)
                self.assertNotIn("Traceback", r.stderr)
                self.assertIn(message, r.stderr)

    def test_an_empty_note_panel_says_so(self):
        tool = load_tool()
        for note, says in ((-1, True), (52, False)):
            session = make_session(os.path.join(self.dir, f"Session-{note}"), seconds=2.0, note=note)
            fig = tool.figure(session, tool.read_blocks(os.path.join(session, "blocks.csv")), [],
                              tool.read_hardware(os.path.join(session, "hardware.txt")))
            ax = fig.axes[3]
            texts = [t.get_text() for t in ax.texts]
            with self.subTest(note=note):
                self.assertEqual("no note detected" in texts, says)
                self.assertEqual(len(ax.get_yticks()) == 0, says)
            tool.plt.close(fig)

    def test_revision_labels_do_not_overlap(self):
        tool = load_tool()
        # Bursts of patch changes a few blocks apart, as when a player sweeps
        # a knob, in a 20-second session.
        frames = [int(s * 48000) for start in (2.0, 9.0, 15.0) for s in (start + 0.05 * k for k in range(12))]
        session = make_session(os.path.join(self.dir, "Session-1"), revisions=frames)
        patches = tool.read_patches(os.path.join(session, "patch-values.csv"))
        self.assertEqual(len(patches), len(frames))
        fig = tool.figure(session, tool.read_blocks(os.path.join(session, "blocks.csv")), patches,
                          tool.read_hardware(os.path.join(session, "hardware.txt")))
        renderer = fig.canvas.get_renderer()
        ax = fig.axes[3]
        labels = [t for t in ax.texts if t.get_text().startswith("rev ")]
        shown = [t.get_window_extent(renderer) for t in labels if t.get_visible()]
        self.assertGreater(len(shown), 3)
        for i, a in enumerate(shown):
            for b in shown[i + 1:]:
                self.assertFalse(a.overlaps(b), f"{a} and {b}")
        hidden = len(labels) - len(shown)
        if hidden:
            self.assertIn(f"({hidden} of {len(labels)} revisions not labelled)", ax.get_title())
        tool.plt.close(fig)
        # Labels far apart are all shown.
        session = make_session(os.path.join(self.dir, "Session-2"), revisions=[48000 * s for s in (2, 8, 14)])
        patches = tool.read_patches(os.path.join(session, "patch-values.csv"))
        fig = tool.figure(session, tool.read_blocks(os.path.join(session, "blocks.csv")), patches,
                          tool.read_hardware(os.path.join(session, "hardware.txt")))
        self.assertTrue(all(t.get_visible() for t in fig.axes[3].texts if t.get_text().startswith("rev ")))
        self.assertEqual(fig.axes[3].get_title(), "Detected note and patch revisions")
        tool.plt.close(fig)


if __name__ == "__main__":
    unittest.main(verbosity=2)
