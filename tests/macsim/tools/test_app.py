#!/usr/bin/python3
"""The stand-in application started from inside bundles of a sample tree on the host (it
deletes nothing), with MACSIM_ROOT pointing its events at the tree."""

import os
import plistlib
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample"))
from macsim_fixture import BIN, TempFolder, make_sample  # noqa: E402

APP = os.path.join(BIN, "macsim-app")
PATIENCE = 30  # seconds; generous, nothing here measures speed


class StandInApplication(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = TempFolder()
        cls.tree = os.path.join(cls.tmp.__enter__(), "tree")
        make_sample(cls.tree, "--variant", "minimal")
        cls.log = os.path.join(cls.tree, "private/var/macsim/events.log")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.__exit__(None, None, None)

    def bundle(self, name, info, binary=False):
        """A bundle in the tree's /Applications; info None: no Info.plist, bytes: its raw content."""
        bundle = os.path.join(self.tree, "Applications", name + ".app")
        os.makedirs(os.path.join(bundle, "Contents/MacOS"))
        if isinstance(info, dict):
            info = plistlib.dumps(dict(info, CFBundleExecutable=name),
                                  fmt=plistlib.FMT_BINARY if binary else plistlib.FMT_XML)
        if info is not None:
            with open(os.path.join(bundle, "Contents/Info.plist"), "wb") as f:
                f.write(info)
        exe = os.path.join(bundle, "Contents/MacOS", name)
        shutil.copy(APP, exe)
        return exe

    def new_events(self, offset):
        with open(self.log, encoding="utf-8") as f:
            f.seek(offset)
            return [tuple(line.split("\t")[1:]) for line in f.read().splitlines()]

    def start(self, exe, identifier):
        offset = os.path.getsize(self.log)
        process = subprocess.Popen([exe], env=dict(os.environ, MACSIM_ROOT=self.tree))
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        deadline = time.monotonic() + PATIENCE
        while ("app", "started", identifier) not in self.new_events(offset):
            self.assertIsNone(process.poll(), "the application ended by itself")
            self.assertLess(time.monotonic(), deadline, "no started event")
            time.sleep(0.02)
        return process, offset

    def test_termination_follows_the_info_plist(self):
        cases = [
            # name, Info.plist keys (None: no Info.plist; bytes: raw), binary form, signal, outcome
            ("no key", {}, False, signal.SIGTERM, "quit"),
            ("quit", {"MacsimTermination": "quit"}, True, signal.SIGTERM, "quit"),
            ("unknown word", {"MacsimTermination": "sometimes"}, False, signal.SIGTERM, "quit"),
            ("ignore", {"MacsimTermination": "ignore"}, True, signal.SIGTERM, "ignore"),
            ("ignore, then SIGINT", {"MacsimTermination": "ignore"}, False, signal.SIGINT, "quit"),
            ("delay, real", {"MacsimTermination": "delay", "MacsimTerminationDelay": 2.5}, False,
             signal.SIGTERM, "delay"),
            ("delay, integer", {"MacsimTermination": "delay", "MacsimTerminationDelay": 2}, True,
             signal.SIGTERM, "delay"),
            ("no Info.plist", None, False, signal.SIGTERM, "quit"),
            ("unreadable Info.plist", b"not a property list", False, signal.SIGTERM, "quit"),
        ]
        for number, (name, info, binary, sig, outcome) in enumerate(cases):
            with self.subTest(name):
                identifier = f"de.clearnook.test.case{number}" if isinstance(info, dict) else ""
                if isinstance(info, dict):
                    info = dict(info, CFBundleIdentifier=identifier)
                process, offset = self.start(self.bundle(f"Case{number}", info, binary), identifier)
                process.send_signal(sig)
                if outcome == "ignore":
                    time.sleep(1)
                    self.assertIsNone(process.poll(), "quit although told to ignore SIGTERM")
                    process.send_signal(signal.SIGTERM)  # a second one changes nothing either
                    time.sleep(0.5)
                    self.assertIsNone(process.poll())
                    process.kill()
                    process.wait(PATIENCE)
                    self.assertNotIn(("app", "quit", identifier), self.new_events(offset))
                    continue
                if outcome == "delay":
                    time.sleep(0.3)
                    self.assertIsNone(process.poll(), "quit before its delay")
                self.assertEqual(0, process.wait(PATIENCE))
                self.assertEqual([("app", "started", identifier), ("app", "quit", identifier)],
                                 self.new_events(offset))

    def test_a_generated_bundle_runs(self):
        exe = os.path.join(self.tree, "Applications/Notes.app/Contents/MacOS/Notes")
        process, offset = self.start(exe, "com.apple.Notes")
        process.terminate()
        self.assertEqual(0, process.wait(PATIENCE))
        self.assertIn(("app", "quit", "com.apple.Notes"), self.new_events(offset))


if __name__ == "__main__":
    unittest.main(verbosity=2)
