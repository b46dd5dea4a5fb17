#!/usr/bin/python3
"""The launchctl stand-in, run on the host with MACSIM_ROOT pointing its state and events at a
folder: each outcome of launchctl/bootout, the system domain that only root may use, and what it
does not understand."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample"))
from macsim_fixture import BIN, TempFolder  # noqa: E402

LAUNCHCTL = os.path.join(BIN, "macsim-launchctl")


class Launchctl(unittest.TestCase):
    def setUp(self):
        self.tmp = TempFolder()
        self.root = self.tmp.__enter__()
        self.log = os.path.join(self.root, "private/var/macsim/events.log")
        os.makedirs(os.path.join(self.root, "private/var/macsim/state/launchctl"))

    def tearDown(self):
        self.tmp.__exit__(None, None, None)

    def set_outcome(self, value):
        path = os.path.join(self.root, "private/var/macsim/state/launchctl/bootout")
        if value is None:
            if os.path.exists(path):
                os.remove(path)
            return
        with open(path, "w", encoding="utf-8") as f:
            f.write(value + "\n")

    def launchctl(self, *args, timeout=60):
        return subprocess.run([LAUNCHCTL, *args], capture_output=True, text=True, timeout=timeout,
                              env=dict(os.environ, MACSIM_ROOT=self.root))

    def events(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return [tuple(line.split("\t")[1:]) for line in f.read().splitlines()]

    def test_bootout_outcomes(self):
        uid = str(os.getuid())
        target = "gui/501/com.example.agent"
        cases = [
            (None, 0, ""),
            ("not-loaded", 3, "Boot-out failed: 3: No such process\n"),
            ("refused", 1, "Boot-out failed: 1: Operation not permitted\n"),
        ]
        for outcome, status, stderr in cases:
            with self.subTest(outcome=outcome):
                self.set_outcome(outcome)
                before = len(self.events())
                result = self.launchctl("bootout", target)
                self.assertEqual(status, result.returncode)
                self.assertEqual(stderr, result.stderr)
                self.assertEqual([("launchctl", "bootout", target, uid)], self.events()[before:])

    def test_hang_waits_until_killed(self):
        self.set_outcome("hang")
        process = subprocess.Popen([LAUNCHCTL, "bootout", "gui/501/x"], env=dict(os.environ, MACSIM_ROOT=self.root))
        time.sleep(0.5)
        self.assertIsNone(process.poll())
        process.terminate()
        self.assertEqual(-15, process.wait(30))

    def test_system_domain_is_roots(self):
        result = self.launchctl("bootout", "system/com.example.daemon")
        if os.getuid() == 0:
            self.assertEqual(0, result.returncode)
        else:
            self.assertEqual(1, result.returncode)
            self.assertEqual("Boot-out failed: 1: Operation not permitted\n", result.stderr)
        self.assertEqual([("launchctl", "bootout", "system/com.example.daemon", str(os.getuid()))], self.events())

    def test_other_forms_fail_loudly(self):
        for args in [[], ["list"], ["bootout"], ["bootout", "system/"], ["bootout", "system/a/b"], ["bootout", "gui/501"],
                     ["bootout", "gui/abc/x"], ["bootout", "gui/501/a/b"], ["bootout", "gui/501/x", "extra"]]:
            with self.subTest(args=args):
                result = self.launchctl(*args)
                self.assertEqual(1, result.returncode)
                self.assertIn("not understood by the macsim stand-in", result.stderr)
        self.assertEqual([], self.events())


if __name__ == "__main__":
    unittest.main(verbosity=2)
