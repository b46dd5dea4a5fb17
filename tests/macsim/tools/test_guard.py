#!/usr/bin/python3
"""A deleting stand-in acts only inside a simulated Mac. Groups: Host, Inside (Inside needs
unprivileged namespaces and exits 77, skipped, without them)."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample"))
from macsim_fixture import MARKER, TempFolder, make_sample  # noqa: E402

REMOVE = os.environ.get("MACSIM_TEST_REMOVE", "")
SKIPPED = 77

# A sandbox just good enough for the guard: the tree as root, the host's /usr and /etc for the
# loader, a /proc of a new pid namespace, all in a user namespace.
SANDBOX = ('set -e; tree="$1"; shift; mount --bind /usr "$tree/usr"; mount --bind /etc "$tree/private/etc"; '
           'mount -t proc proc "$tree/proc"; exec chroot "$tree" "$@"')
UNSHARE = ["unshare", "--user", "--map-root-user", "--mount", "--pid", "--fork"]


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def tree_with_tool(tmp):
    tree = os.path.join(tmp, "tree")
    make_sample(tree, "--variant", "minimal")
    shutil.copy(REMOVE, os.path.join(tree, "private/tmp/remove"))
    write(os.path.join(tree, "private/tmp/victim"), "v")
    return tree


class Host(unittest.TestCase):
    def test_refuses_on_the_host(self):
        with TempFolder() as tmp:
            tree = tree_with_tool(tmp)
            victim = os.path.join(tmp, "victim")
            write(victim, "v")
            cases = [
                ("plain", [REMOVE, victim], {}),
                ("MACSIM_ROOT at a sample Mac", [REMOVE, victim], {"MACSIM_ROOT": tree}),
                ("started from inside the tree", [os.path.join(tree, "private/tmp/remove"),
                                                  os.path.join(tree, "private/tmp/victim")], {"MACSIM_ROOT": tree}),
            ]
            for name, command, env in cases:
                with self.subTest(name):
                    result = subprocess.run(command, capture_output=True, text=True,
                                            env=dict(os.environ, **env), timeout=60)
                    self.assertNotEqual(0, result.returncode)
                    self.assertIn("not inside a simulated Mac", result.stderr)
                    self.assertTrue(os.path.exists(command[-1]))


class Inside(unittest.TestCase):
    def test_acts_only_in_a_complete_tree(self):
        def wrong_marker(tree):
            write(os.path.join(tree, MARKER), "clearnook-macsim-tree 2\ncomplete\n")

        def no_applications(tree):
            shutil.rmtree(os.path.join(tree, "Applications"))

        cases = [("complete tree", None, True), ("wrong marker", wrong_marker, False),
                 ("no /Applications", no_applications, False)]
        for name, damage, acts in cases:
            with self.subTest(name), TempFolder() as tmp:
                tree = tree_with_tool(tmp)
                if damage:
                    damage(tree)
                result = subprocess.run(UNSHARE + ["sh", "-c", SANDBOX, "sh", tree, "/private/tmp/remove",
                                                   "/private/tmp/victim"],
                                        capture_output=True, text=True, timeout=60)
                victim_left = os.path.exists(os.path.join(tree, "private/tmp/victim"))
                if acts:
                    self.assertEqual(0, result.returncode, result.stderr)
                    self.assertFalse(victim_left)
                else:
                    self.assertNotEqual(0, result.returncode)
                    self.assertIn("not inside a simulated Mac", result.stderr)
                    self.assertTrue(victim_left)


if __name__ == "__main__":
    if not REMOVE:
        sys.exit("MACSIM_TEST_REMOVE names the test tool")
    if sys.argv[1:] == ["Inside"]:
        probe = subprocess.run(UNSHARE + ["true"], capture_output=True)
        if probe.returncode != 0:
            print("no unprivileged namespaces here: skipped", probe.stderr.decode(errors="replace"))
            sys.exit(SKIPPED)
    unittest.main(verbosity=2)
