#!/usr/bin/python3
"""The ditto stand-in on the host over temporary folders: a good archive unpacked with its modes and
link, every hostile archive refused with status 1 and nothing written, the limits, and the states."""

import os
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from macsim_fixture import BIN  # noqa: E402
import hostile_zips  # noqa: E402

DITTO = os.path.join(BIN, "macsim-ditto")


class Ditto(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(dir=os.environ.get("MACSIM_TEST_TMP"))
        self.root = self.tmp.name
        self.state = os.path.join(self.root, "tree", "private", "var", "macsim", "state", "ditto")
        os.makedirs(self.state)
        self.env = dict(os.environ, MACSIM_ROOT=os.path.join(self.root, "tree"))

    def tearDown(self):
        self.tmp.cleanup()

    def unpack(self, data, dest="out", timeout=60):
        archive = os.path.join(self.root, "a.zip")
        with open(archive, "wb") as f:
            f.write(data)
        target = os.path.join(self.root, dest)
        result = subprocess.run([DITTO, "-x", "-k", archive, target], capture_output=True, text=True,
                                timeout=timeout, env=self.env)
        return result, target

    @staticmethod
    def zip64(data, comment):
        """The archive with its end record in the zip64 form (the record and its locator before it),
        and the comment given."""
        end = len(data) - 22
        entries = int.from_bytes(data[end + 10:end + 12], "little")
        size = int.from_bytes(data[end + 12:end + 16], "little")
        offset = int.from_bytes(data[end + 16:end + 20], "little")
        record = (b"PK\x06\x06" + (44).to_bytes(8, "little") + (45).to_bytes(2, "little") * 2 + bytes(8)
                  + entries.to_bytes(8, "little") * 2 + size.to_bytes(8, "little") + offset.to_bytes(8, "little"))
        locator = b"PK\x06\x07" + bytes(4) + end.to_bytes(8, "little") + (1).to_bytes(4, "little")
        last = (b"PK\x05\x06" + bytes(4) + b"\xff" * 4 + b"\xff" * 8 + len(comment).to_bytes(2, "little"))
        return data[:end] + record + locator + last + comment

    def test_a_good_archive(self):
        good = hostile_zips.good()
        # As other tools write it: a comment beyond 16 KiB, the end record's disk numbers one; zip64
        # with the longest comment there is, and with one that holds an end record's signature.
        comment = b"X" * 22000
        forms = {
            "plain": good,
            "long comment": good[:-2] + len(comment).to_bytes(2, "little") + comment,
            "disk numbers": good[:-18] + b"\x01\x00\x01\x00" + good[-14:],
            "zip64 longest comment": self.zip64(good, b"X" * 65535),
            "zip64 signature in comment": self.zip64(good, b"PK\x05\x06" + b"X" * 65531),
        }
        for form, data in forms.items():
            with self.subTest(form):
                result, out = self.unpack(data, dest=form)
                self.assertEqual(result.returncode, 0, result.stderr)
                tool = os.path.join(out, "App.app/Contents/MacOS/App")
                self.assertEqual(stat.S_IMODE(os.lstat(tool).st_mode), 0o755)
                self.assertEqual(stat.S_IMODE(os.lstat(os.path.join(out, "App.app/Contents/Info.plist")).st_mode),
                                 0o644)
                self.assertEqual(os.readlink(os.path.join(out, "App.app/Contents/Current")), "MacOS")
                self.assertFalse(os.path.exists(os.path.join(out, "__MACOSX")))

    def test_hostile_archives_are_refused_whole(self):
        canary = os.path.join(self.root, "canary")
        with open(canary, "w") as f:
            f.write("keep")
        for what, data in hostile_zips.hostile():
            with self.subTest(what):
                result, out = self.unpack(data, dest="out-" + what.replace(" ", "-"))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertTrue(result.stderr.startswith("ditto: "), result.stderr)
                self.assertFalse(os.path.exists(out), f"{what}: something was written")
                with open(canary) as f:
                    self.assertEqual(f.read(), "keep")
        self.assertFalse(os.path.exists("/etc/evil"))

    def test_non_utf8_names(self):
        plain = hostile_zips.renamed(hostile_zips._plain("cafX"), b"cafX", b"caf\xff")
        # Flagged as UTF-8 (as any name beyond ASCII is), but not UTF-8.
        flagged = hostile_zips.renamed(hostile_zips._plain("café"), "café".encode(), b"caf\xff\xfe")
        for what, data in (("plain", plain), ("flagged", flagged)):
            with self.subTest(what):
                result, out = self.unpack(data, dest="out-" + what)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_names_beyond_ascii(self):
        names = ["Clearnook.app/Contents/Resources/de.lproj/Über.strings", "日本語/ファイル.txt",
                 "Русский/файл.txt"]
        data = hostile_zips.archive([(name, name.encode(), 0o644, stat.S_IFREG) for name in names])
        for locale in ("C", "C.UTF-8"):
            with self.subTest(locale):
                self.env["LC_ALL"] = locale
                result, out = self.unpack(data, dest="out-" + locale)
                self.assertEqual(result.returncode, 0, result.stderr)
                for name in names:
                    with open(os.path.join(out, name), "rb") as f:
                        self.assertEqual(f.read(), name.encode())

    def test_limits(self):
        result, out = self.unpack(hostile_zips.many_entries(100001), timeout=300)
        self.assertEqual(result.returncode, 1)
        self.assertIn("100000", result.stderr)
        with open(os.path.join(self.state, "max-bytes"), "w") as f:
            f.write("1000\n")
        result, out = self.unpack(hostile_zips._plain("big", b"x" * 5000), dest="big")
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(out))
        result, out = self.unpack(hostile_zips._plain("small", b"x" * 500), dest="small")
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_states_and_arguments(self):
        with open(os.path.join(self.state, "mode"), "w") as f:
            f.write("fail\n")
        result, out = self.unpack(hostile_zips.good())
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(out))
        with open(os.path.join(self.state, "mode"), "w") as f:
            f.write("hang\n")
        with self.assertRaises(subprocess.TimeoutExpired):
            self.unpack(hostile_zips.good(), timeout=2)
        os.remove(os.path.join(self.state, "mode"))
        for args in ([], ["-c", "-k", "a", "b"], ["-x", "a", "b"], ["-x", "-k", "a"]):
            with self.subTest(args=args):
                result = subprocess.run([DITTO, *args], capture_output=True, text=True, env=self.env)
                self.assertEqual(result.returncode, 1)
                self.assertIn("not understood", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
