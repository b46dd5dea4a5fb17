#!/usr/bin/python3
"""The open stand-in, run on the host with MACSIM_ROOT pointing its events log at a folder."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample"))
from macsim_fixture import BIN, TempFolder  # noqa: E402

OPEN = os.path.join(BIN, "macsim-open")


class Open(unittest.TestCase):
    def setUp(self):
        self.tmp = TempFolder()
        self.root = self.tmp.__enter__()
        self.log = os.path.join(self.root, "private/var/macsim/events.log")
        os.makedirs(os.path.dirname(self.log))
        self.files = os.path.join(self.root, "files")
        os.makedirs(os.path.join(self.files, "Folder"))
        for name in ["a.txt", "b.pdf", "tab\there.txt", "-dash.txt"]:
            with open(os.path.join(self.files, name), "w") as f:
                f.write(name)

    def tearDown(self):
        self.tmp.__exit__(None, None, None)

    def run_open(self, *args, root=None):
        env = dict(os.environ, MACSIM_ROOT=root or self.root)
        return subprocess.run([OPEN, *args], capture_output=True, text=True, env=env, cwd=self.files, timeout=60)

    def events(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return [tuple(line.split("\t")[1:]) for line in f.read().splitlines()]

    def test_requests_become_events(self):
        f = self.files
        cases = [
            (["https://example.com/a b?q=1"], [("open", "url", "https://example.com/a b?q=1")]),
            (["mailto:anna@example.com"], [("open", "url", "mailto:anna@example.com")]),
            (["-u", "x-apple.systempreferences:com.apple.preference.security"],
             [("open", "url", "x-apple.systempreferences:com.apple.preference.security")]),
            ([f + "/a.txt"], [("open", "file", f + "/a.txt")]),
            (["a.txt", "./Folder/"], [("open", "file", f + "/a.txt"), ("open", "file", f + "/Folder")]),
            (["-R", "b.pdf"], [("open", "reveal", f + "/b.pdf")]),
            (["-a", "Notes"], [("open", "app", "Notes")]),
            (["-aSkyline", "a.txt"], [("open", "app", "Skyline", f + "/a.txt")]),
            (["-a", "Notes", "a.txt", "https://example.com/"],
             [("open", "app", "Notes", f + "/a.txt", "https://example.com/")]),
            (["-b", "com.apple.Notes"], [("open", "bundle", "com.apple.Notes")]),
            (["--", "-dash.txt"], [("open", "file", f + "/-dash.txt")]),
            # Fields are escaped: a tab in a name stays inside its field.
            (["tab\there.txt"], [("open", "file", f + "/tab\\there.txt")]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                if os.path.exists(self.log):
                    os.unlink(self.log)
                result = self.run_open(*args)
                self.assertEqual(0, result.returncode, result.stderr)
                self.assertEqual("", result.stdout + result.stderr)
                self.assertEqual(expected, self.events())

    def test_refusals_write_no_event(self):
        f = self.files
        cases = [
            (["/nonexistent/x.txt"], "The file /nonexistent/x.txt does not exist.\n"),
            (["missing.txt"], f"The file {f}/missing.txt does not exist.\n"),
            (["-R", "/nonexistent"], "The file /nonexistent does not exist.\n"),
            # Every file is checked before anything opens.
            (["a.txt", "/nonexistent"], "The file /nonexistent does not exist.\n"),
            (["-a", "Notes", "/nonexistent"], "The file /nonexistent does not exist.\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_open(*args)
                self.assertEqual(1, result.returncode)
                self.assertEqual(message, result.stderr)
                self.assertEqual([], self.events())

    def test_what_it_does_not_understand_fails_loudly_with_the_usage(self):
        cases = [["-x", "a.txt"], ["--fresh", "a.txt"], ["-W"], ["-a"], ["-b"], ["-a", "Notes", "-b", "x"],
                 ["-R", "-a", "Notes", "a.txt"], ["-R", "https://example.com/"], []]
        for args in cases:
            with self.subTest(args=args):
                result = self.run_open(*args)
                self.assertEqual(1, result.returncode)
                self.assertIn("Usage: open", result.stderr)
                if args:
                    self.assertIn("not understood", result.stderr)
                self.assertEqual("", result.stdout)
                self.assertEqual([], self.events())

    def test_an_unwritable_events_log_is_an_error(self):
        result = self.run_open("https://example.com/", root=self.files)
        self.assertEqual(1, result.returncode)
        self.assertIn("events.log", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
