#!/usr/bin/python3
"""Stand-in tools at /bin and /sbin paths: the tree's /bin and /sbin stay links into usr, the
tool lands at usr/bin or usr/sbin, and inside the sandbox it runs at its macOS path."""

import os
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample"))
from macsim_fixture import BIN, BUILD, CHECKOUT, TempFolder, make_sample  # noqa: E402

PROBE = b"#!/bin/sh\necho \"probe $0\"\n"


def fake_build(folder, extra):
    """A build folder whose manifest lists the real tools and `extra` (macOS path, script)."""
    os.makedirs(os.path.join(folder, "macsim", "bin"))
    with open(os.path.join(BUILD, "macsim", "tools.manifest"), encoding="utf-8") as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    for macos_path, content in extra:
        script = os.path.join(folder, "macsim", "bin", os.path.basename(macos_path))
        with open(script, "wb") as f:
            f.write(content)
        lines.append(f"{script}\t{macos_path}")
    with open(os.path.join(folder, "macsim", "tools.manifest"), "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))
    for name in ["macsim-app", "macsim-admin", "macsim-codesign"]:
        if os.path.isfile(os.path.join(BIN, name)):
            os.symlink(os.path.join(BIN, name), os.path.join(folder, "macsim", "bin", name))
    return folder


class ToolPaths(unittest.TestCase):
    def test_tools_at_bin_and_sbin_paths_are_installed_and_run_there(self):
        with TempFolder() as tmp:
            build = fake_build(os.path.join(tmp, "build"),
                               [("/bin/macsim-probe", PROBE), ("/sbin/macsim-sprobe", PROBE)])
            tree = os.path.join(tmp, "tree")
            make_sample(tree, "--variant", "minimal", build=build)
            for link, target in [("bin", "usr/bin"), ("sbin", "usr/sbin")]:
                self.assertEqual(target, os.readlink(os.path.join(tree, link)))
            for path in ["usr/bin/macsim-probe", "usr/sbin/macsim-sprobe"]:
                st = os.lstat(os.path.join(tree, path))
                self.assertEqual(0o100755, st.st_mode, path)
            result = subprocess.run([os.path.join(CHECKOUT, "macsim", "run"), "--mac", tree, "--",
                                     "/bin/sh", "-c", "/bin/macsim-probe && /sbin/macsim-sprobe"],
                                    env=dict(os.environ, MACSIM_BUILD=BUILD), capture_output=True, text=True,
                                    timeout=120)
            self.assertEqual(0, result.returncode, result.stderr)
            self.assertEqual("probe /bin/macsim-probe\nprobe /sbin/macsim-sprobe\n", result.stdout)

    def test_two_paths_of_one_file_are_refused(self):
        with TempFolder() as tmp:
            build = fake_build(os.path.join(tmp, "build"),
                               [("/bin/macsim-twice", PROBE), ("/usr/bin/macsim-twice", PROBE)])
            result = make_sample(os.path.join(tmp, "tree"), "--variant", "minimal", build=build, check=False)
            self.assertEqual(2, result.returncode)
            self.assertIn("/usr/bin/macsim-twice is the file of another tool, /bin/macsim-twice", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(tmp, "tree")))

    def test_without_tool_leaves_out_a_stand_in_and_hides_the_host_file(self):
        with TempFolder() as tmp:
            build = fake_build(os.path.join(tmp, "build"), [("/bin/macsim-probe", PROBE)])
            tree = os.path.join(tmp, "tree")
            make_sample(tree, "--variant", "minimal", "--without-tool", "/bin/macsim-probe", build=build)
            st = os.lstat(os.path.join(tree, "usr/bin/macsim-probe"))
            self.assertTrue(stat.S_ISCHR(st.st_mode) and st.st_rdev == 0, "no whiteout")
            with open(os.path.join(tree, "private/var/macsim/marker"), encoding="utf-8") as f:
                self.assertIn("without-tool /bin/macsim-probe\n", f.read())

            result = make_sample(os.path.join(tmp, "other"), "--variant", "minimal", "--without-tool",
                                 "/usr/bin/no-such-tool", build=build, check=False)
            self.assertEqual(2, result.returncode)
            self.assertIn("--without-tool /usr/bin/no-such-tool: no stand-in of this build lies there", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
