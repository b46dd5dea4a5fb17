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

    def set_quit_state(self, identifier, value):
        folder = os.path.join(self.tree, "private/var/macsim/state/quit")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, identifier)
        if value is None:
            if os.path.exists(path):
                os.remove(path)
            return
        with open(path, "w", encoding="utf-8") as f:
            f.write(value + "\n")

    def test_the_quit_state_wins_over_the_info_plist_when_sigterm_comes(self):
        cases = [
            # name, MacsimTermination of the Info.plist, quit/<id> state, outcome
            ("state quit over plist ignore", "ignore", "quit", "quit"),
            ("state ignore over plist quit", "quit", "ignore", "ignore"),
            ("state delay over plist ignore", "ignore", "delay 1.5", "delay"),
            ("blanks around the state", "ignore", "  delay\t1  ", "delay"),
            ("refused is the sender's matter: plist", "ignore", "refused", "ignore"),
            ("unknown state: plist", "quit", "sometimes", "quit"),
            ("delay without a number: plist", "ignore", "delay", "ignore"),
            ("delay with text: plist", "quit", "delay soon", "quit"),
        ]
        for number, (name, plist, state, outcome) in enumerate(cases):
            with self.subTest(name):
                identifier = f"de.clearnook.test.quit{number}"
                exe = self.bundle(f"Quit{number}", {"CFBundleIdentifier": identifier,
                                                    "MacsimTermination": plist})
                self.set_quit_state(identifier, None)
                process, offset = self.start(exe, identifier)
                # Read when SIGTERM comes, not at start.
                self.set_quit_state(identifier, state)
                process.send_signal(signal.SIGTERM)
                if outcome == "ignore":
                    time.sleep(1)
                    self.assertIsNone(process.poll(), "quit although told to ignore SIGTERM")
                    # The state changes while it runs: the next request is answered anew.
                    self.set_quit_state(identifier, "quit")
                    process.send_signal(signal.SIGTERM)
                elif outcome == "delay":
                    time.sleep(0.4)
                    self.assertIsNone(process.poll(), "quit before its delay")
                self.assertEqual(0, process.wait(PATIENCE))
                self.assertEqual([("app", "started", identifier), ("app", "quit", identifier)],
                                 self.new_events(offset))
                self.set_quit_state(identifier, None)

    def test_a_generated_bundle_runs(self):
        exe = os.path.join(self.tree, "Applications/Notes.app/Contents/MacOS/Notes")
        process, offset = self.start(exe, "com.apple.Notes")
        process.terminate()
        self.assertEqual(0, process.wait(PATIENCE))
        self.assertIn(("app", "quit", "com.apple.Notes"), self.new_events(offset))

    def test_it_holds_memory_and_keeps_cores_busy(self):
        identifier = "de.clearnook.test.busy"
        exe = self.bundle("Busy", {"CFBundleIdentifier": identifier, "MacsimResidentBytes": 64 * 1024 * 1024,
                                   "MacsimBusyPercent": 150})
        process, _ = self.start(exe, identifier)
        with open(f"/proc/{process.pid}/status", encoding="ascii") as f:
            status = dict(line.split(":", 1) for line in f.read().splitlines())
        self.assertGreaterEqual(int(status["RssAnon"].split()[0]) * 1024, 64 * 1024 * 1024)
        # the main thread, two busy ones and the accessibility listener
        self.assertEqual(4, int(status["Threads"]))

        def cpu_ticks():
            with open(f"/proc/{process.pid}/stat", encoding="ascii") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
        # It burns processor time while it waits for nothing; how fast depends on the machine's load.
        before = cpu_ticks()
        deadline = time.monotonic() + PATIENCE
        while cpu_ticks() <= before:
            self.assertLess(time.monotonic(), deadline, "the busy threads used no processor time")
            time.sleep(0.1)
        process.terminate()
        self.assertEqual(0, process.wait(PATIENCE))


if __name__ == "__main__":
    unittest.main(verbosity=2)
