#!/usr/bin/python3
"""The BSD stat stand-in, run on the host over a temporary folder: the formats administrator
scripts use, flags from the attributes, links, and what it does not understand."""

import os
import pwd
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample"))
from macsim_fixture import BIN, TempFolder  # noqa: E402

STAT = os.path.join(BIN, "macsim-stat")


def stat(*args):
    return subprocess.run([STAT, *args], capture_output=True, text=True, timeout=60)


class Stat(unittest.TestCase):
    def setUp(self):
        self.tmp = TempFolder()
        self.root = self.tmp.__enter__()
        self.plain = os.path.join(self.root, "plain")
        with open(self.plain, "wb") as f:
            f.write(b"x" * 1000)
        os.chmod(self.plain, 0o640)
        self.locked = os.path.join(self.root, "locked")
        os.mkdir(self.locked, 0o755)
        os.setxattr(self.locked, "user.macsim.flags", b"hidden,uchg")
        self.link = os.path.join(self.root, "link")
        os.symlink(self.locked, self.link)

    def tearDown(self):
        self.tmp.__exit__(None, None, None)

    def test_formats(self):
        st = os.lstat(self.plain)
        user = pwd.getpwuid(st.st_uid).pw_name
        cases = [
            (["-f", "%Sf", self.plain], "-"),
            (["-f", "%Sf", self.locked], "uchg,hidden"),
            (["-f", "%f", self.locked], str(0x8002)),
            # A link has no flags of its own; -L reads its target's.
            (["-f", "%Sf", self.link], "-"),
            (["-L", "-f", "%Sf", self.link], "uchg,hidden"),
            (["-f", "%z %Lp %Sp", self.plain], "1000 640 -rw-r-----"),
            (["-f", "%u:%g %Su", self.plain], f"{st.st_uid}:{st.st_gid} {user}"),
            (["-f", "%d:%i", self.plain], f"{st.st_dev}:{st.st_ino}"),
            (["-f", "%N%t%HT%n", self.link], None),
            (["-f", "%T|%Y", self.link], f"Symbolic Link|{self.locked}"),
            (["-f", "[%-6z][%06z]", self.plain], "[1000  ][001000]"),
            (["-f%m", self.plain], str(int(st.st_mtime))),
            # Times with their fraction, as the administrator scripts check a file's change time.
            (["-f", "%.9Fc", self.plain], f"{st.st_ctime_ns // 10**9}.{st.st_ctime_ns % 10**9:09d}"),
            (["-f", "%Fm", self.plain], f"{st.st_mtime_ns // 10**9}.{st.st_mtime_ns % 10**9:09d}"),
            (["-f", "%.3Fm|%.0Fm", self.plain],
             f"{st.st_mtime_ns // 10**9}.{st.st_mtime_ns % 10**9:09d}"[:-6] + f"|{st.st_mtime_ns // 10**9}"),
            (["-f", "%d %i %Hp %z", self.plain], f"{st.st_dev} {st.st_ino} 10 1000"),
            (["-f", "%Hp", self.locked], "4"),
            (["-f", "%Sf", "--", self.plain, self.locked], "-\nuchg,hidden"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                result = stat(*args)
                if expected is None:
                    self.assertEqual(1, result.returncode)
                    self.assertIn("not understood by the macsim stand-in", result.stderr)
                    continue
                self.assertEqual(0, result.returncode, result.stderr)
                self.assertEqual(expected + "\n", result.stdout)

    def test_a_missing_file_is_named_and_the_others_are_written(self):
        missing = os.path.join(self.root, "missing")
        result = stat("-f", "%z", missing, self.plain)
        self.assertEqual(1, result.returncode)
        self.assertEqual(f"stat: {missing}: stat: No such file or directory\n", result.stderr)
        self.assertEqual("1000\n", result.stdout)

    def test_other_forms_fail_loudly(self):
        for args in [[self.plain], ["-c", "%s", self.plain], ["-x", self.plain], ["-f"], ["-f", "%z"],
                     ["-f", "%Q", self.plain], ["-f", "%Sz", self.plain], ["-f", "%", self.plain],
                     ["-f", "%.3z", self.plain], ["-f", "%Fz", self.plain], ["-f", "%.3c", self.plain]]:
            with self.subTest(args=args):
                result = stat(*args)
                self.assertEqual(1, result.returncode)
                self.assertIn("not understood by the macsim stand-in", result.stderr)
                self.assertEqual("", result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
