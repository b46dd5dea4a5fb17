#!/usr/bin/python3
"""The osascript stand-in on the host, its state and events log under MACSIM_ROOT."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample"))
from macsim_fixture import BIN, TempFolder  # noqa: E402

OSASCRIPT = os.path.join(BIN, "macsim-osascript")
PROMPT = "Clearnook möchte Programmreste außerhalb deines Benutzerordners entfernen."
RUNNER = ("on run argv\n    do shell script (item 1 of argv) with prompt \"" + PROMPT
          + "\" with administrator privileges\nend run")
CANCELLED = re.compile(r"^\d+:\d+: execution error: User canceled\. \(-128\)\n$")


class Osascript(unittest.TestCase):
    def setUp(self):
        self.tmp = TempFolder()
        self.root = self.tmp.__enter__()
        self.state = os.path.join(self.root, "private/var/macsim/state/admin")
        os.makedirs(self.state)
        self.log = os.path.join(self.root, "private/var/macsim/events.log")

    def tearDown(self):
        self.tmp.__exit__(None, None, None)

    def set_state(self, key, value):
        with open(os.path.join(self.state, key), "w", encoding="utf-8") as f:
            f.write(value + "\n")

    def run_tool(self, *args, root=None):
        env = dict(os.environ, MACSIM_ROOT=root or self.root)
        return subprocess.run([OSASCRIPT, *args], capture_output=True, text=True, env=env, timeout=60)

    def events(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            os.unlink(self.log)
            return [tuple(line.split("\t")[1:]) for line in f.read().splitlines()]

    def test_understood_forms_answer_a_cancelled_password(self):
        # Arguments, then the event's first line of the shell script and its prompt.
        cases = [
            (["-e", RUNNER, "rm -rf -- '/Library/Caches/x'\nsecond line"], "rm -rf -- '/Library/Caches/x'", PROMPT),
            (["-e", "on run argv", "-e", "do shell script (item 1 of argv) with administrator privileges",
              "-e", "end run", "id"], "id", ""),
            (["-l", "AppleScript", "-e", RUNNER, "id"], "id", PROMPT),
            (["-e", RUNNER.replace("\n", "\r"), "id"], "id", PROMPT),
            (["-e", "ON RUN ARGV\n  Do Shell Script Item 2 Of Argv With Administrator Privileges\nEND", "a", "b"],
             "b", ""),
            (["-e", 'do shell script "echo \\"hi\\"\\nsecond" with prompt "P" with administrator privileges'],
             'echo "hi"', "P"),
            (["-e", 'do shell script "x" with administrator privileges without altering line endings'], "x", ""),
            (["-e", "\n\non run argv\n\n do shell script (item 1 of argv) with administrator privileges\n\nend run\n",
              "id"], "id", ""),
        ]
        for args, first_line, prompt in cases:
            with self.subTest(args=args):
                result = self.run_tool(*args)
                self.assertEqual(1, result.returncode)
                self.assertEqual("", result.stdout)
                self.assertRegex(result.stderr, CANCELLED)
                self.assertEqual([("osascript", "admin", first_line, prompt)], self.events())

    def test_cancel_reports_the_commands_position(self):
        script = 'do shell script "x" with administrator privileges'
        self.set_state("password", "cancel")
        result = self.run_tool("-e", script)
        self.assertEqual(f"0:{len(script)}: execution error: User canceled. (-128)\n", result.stderr)
        # In characters, not bytes: the prompt's umlauts count once each.
        result = self.run_tool("-e", RUNNER, "id")
        start = RUNNER.index("do shell")
        self.assertEqual(f"{start}:{RUNNER.index(chr(10), start)}: execution error: User canceled. (-128)\n",
                         result.stderr)

    def test_given_password_runs_nothing_outside_a_simulated_mac(self):
        self.set_state("password", "given")
        result = self.run_tool("-e", RUNNER, "touch " + os.path.join(self.root, "ran"))
        self.assertEqual(1, result.returncode)
        self.assertIn("not inside a simulated Mac", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.root, "ran")))

    def test_delay_state(self):
        self.set_state("delay", "0.2")
        result = self.run_tool("-e", RUNNER, "id")
        self.assertRegex(result.stderr, CANCELLED)
        for value in ["soon", "-1", "nan", "1e999"]:
            with self.subTest(value=value):
                self.set_state("delay", value)
                result = self.run_tool("-e", RUNNER, "id")
                self.assertEqual(1, result.returncode)
                self.assertIn("admin/delay", result.stderr)

    def test_missing_item_is_an_execution_error(self):
        result = self.run_tool("-e", RUNNER.replace("item 1", "item 3"), "a", 'b"\\')
        self.assertEqual(1, result.returncode)
        self.assertRegex(result.stderr, r'^\d+:\d+: execution error: Can’t get item 3 of \{"a", "b\\"\\\\"\}\. \(-1728\)\n$')
        self.assertEqual([], self.events())

    def test_what_it_does_not_understand_fails_loudly(self):
        admin = 'do shell script "id" with administrator privileges'
        cases = [
            [],
            ["script.scpt"],
            ["-s", "o", "-e", admin],
            ["-l", "JavaScript", "-e", admin],
            ["-i"],
            ["-e", 'do shell script "id"'],
            ["-e", 'display dialog "x"'],
            ["-e", admin, "-e", 'display dialog "x"'],
            ["-e", 'display dialog "x"', "-e", admin],
            ["-e", admin + ' & "x"'],
            ["-e", admin + " -- comment"],
            ["-e", admin + " with administrator privileges"],
            ["-e", admin + ' with prompt "a" with prompt "b"'],
            ["-e", 'do shell script "a\\q" with administrator privileges'],
            ["-e", 'do shell script "open with administrator privileges'],
            ["-e", "do shell script (item 1 of argv) with administrator privileges", "id"],
            ["-e", RUNNER.replace("on run argv", "on run"), "id"],
            ["-e", RUNNER.replace("end run", "end tell"), "id"],
            ["-e", RUNNER.replace("(item 1 of argv)", "(item 1 of argv"), "id"],
            ["-e", RUNNER.replace("with administrator privileges", "with administrator"), "id"],
            ["-e", RUNNER.replace("with prompt", "with title"), "id"],
            ["-e", RUNNER.replace("do shell script", "do script"), "id"],
        ]
        self.set_state("password", "given")
        for args in cases:
            with self.subTest(args=args):
                result = self.run_tool(*args)
                self.assertEqual(1, result.returncode)
                self.assertIn("not understood by the macsim stand-in", result.stderr)
                self.assertEqual("", result.stdout)
                self.assertEqual([], self.events())

    def test_mail_scripts_outside_mails_grammar_fail_loudly(self):
        # Parsed before anything is sent to Mail, so these fail the same with or without Mail.app.
        cases = [
            'tell application "Mail" to quit',
            'tell application "Mail"\n  display dialog "x"\nend tell',
            'tell application "Mail"\n  set x to every mailbox\nend tell',
            'tell application "Mail"\n  set x to every message of inbox whose subject contains "a"\nend tell',
            'tell application "Mail"\n  set x to 1 as list\nend tell',
            'TELL APPLICATION "MAIL"\n  exit repeat\nend tell',
        ]
        for script in cases:
            with self.subTest(script=script):
                result = self.run_tool("-e", script)
                self.assertEqual(1, result.returncode)
                self.assertIn("not understood by the macsim stand-in", result.stderr)
                self.assertEqual("", result.stdout)

    def test_mail_without_mail_app_does_not_compile(self):
        # The host has no /System/Applications/Mail.app.
        result = self.run_tool("-e", 'tell application "Mail"\n  count messages of inbox\nend tell')
        self.assertEqual(1, result.returncode)
        self.assertRegex(result.stderr,
                         r"^\d+:\d+: syntax error: Expected end of line but found identifier\. \(-2741\)\n$")
        self.assertEqual([], self.events())

    def test_an_unwritable_events_log_is_an_error(self):
        result = self.run_tool("-e", RUNNER, "id", root=os.path.join(self.root, "nowhere"))
        self.assertEqual(1, result.returncode)
        self.assertIn("events.log", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
