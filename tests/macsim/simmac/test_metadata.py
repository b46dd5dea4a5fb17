#!/usr/bin/python3
"""Mac file metadata in user.macsim.* attributes: what the sample holds, and that make-sample
refuses a file system that drops user attributes."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample"))
from macsim_fixture import BUILD, MAKE_SAMPLE, TempFolder, mac_metadata, make_sample  # noqa: E402

CLOUD = "Users/anna/Library/Mobile Documents/com~apple~CloudDocs"


def attributes(tree):
    """Every entry's Mac metadata: {path: {name: value}}, links left out."""
    found = {}
    for folder, dirs, files in os.walk(tree):
        for path in ([folder] if folder == tree else []) + [os.path.join(folder, n) for n in dirs + files]:
            if not os.path.islink(path) and mac_metadata(path):
                found[os.path.relpath(path, tree)] = dict(mac_metadata(path))
    return found


class Metadata(unittest.TestCase):
    def test_the_sample_holds_each_kind(self):
        # That two runs give the same attributes is macsim_sample_Determinism's (its listing holds them).
        with TempFolder() as tmp:
            tree = os.path.join(tmp, "tree")
            make_sample(tree)
            found = attributes(tree)
            expected = {
                "System": {"user.macsim.flags": b"restricted", "user.com.apple.rootless": b""},
                "Library/Caches/com.apple.rootless.staging": {"user.macsim.flags": b"restricted",
                                                              "user.com.apple.rootless": b""},
                "private/var/folders/7x/k2m1r9vd5qb3_8g0z4wq0n1c0000gn/C/com.apple.locked-index":
                    {"user.macsim.flags": b"uchg"},
                "Users/anna": {"user.macsim.creation-date": b"1678269600"},
                "Applications/Notes.app": {"user.macsim.last-used-date": b"1714471200"},
                "Applications/Tidbit.app": {"user.macsim.creation-date": b"1711965600",
                                            "user.macsim.last-used-date": b"1714499100"},
                "Users/anna/Documents/Budget 2024.csv": {"user.macsim.creation-date": b"1703325600"},
                CLOUD + "/Reiseplan.txt": {"user.macsim.creation-date": b"1709373600",
                                           "user.macsim.icloud": b"current"},
                CLOUD + "/Steuer 2023.pdf": {"user.macsim.creation-date": b"1710237600",
                                             "user.macsim.icloud": b"not-downloaded"},
                # The duplicates' originals and the iCloud file of a folder pair.
                "Users/anna/Pictures/Urlaub Italien": {"user.macsim.creation-date": b"1688637600"},
                "Users/anna/Downloads/Urlaub Italien Kopie": {"user.macsim.creation-date": b"1697277600"},
                "Volumes/USB-Stick/Sicherung/Urlaub Italien": {"user.macsim.creation-date": b"1705917600"},
                "Users/anna/Pictures/Urlaub Italien/Tag 1/IMG_02.jpg": {"user.macsim.creation-date": b"1692957600"},
                "Users/anna/Downloads/Urlaub Italien Kopie/Tag 1/IMG_02.jpg": {"user.macsim.creation-date": b"1690365600"},
                "Users/anna/Desktop/IMG_02.jpg": {"user.macsim.creation-date": b"1713693600"},
                "Users/anna/Documents/Präsentation.pdf": {"user.macsim.creation-date": b"1706781600"},
                "Users/anna/Downloads/Schreibgeschützt/Präsentation.pdf": {"user.macsim.creation-date": b"1711965600"},
                "Users/anna/Documents/iCloud Ablage/Bericht.pdf": {"user.macsim.icloud": b"not-downloaded"},
            }
            self.assertEqual(expected, found)
            # The probe make-sample leaves nothing behind.
            self.assertNotIn(".", found)

    def test_a_file_system_without_user_attributes_is_refused(self):
        # ramfs keeps no user attributes; an unprivileged user namespace may mount it.
        with TempFolder() as tmp:
            mount = os.path.join(tmp, "ramfs")
            os.mkdir(mount)
            script = ('mount -t ramfs -o mode=0700 ramfs "$1" || exit 77; mkdir "$1/old"; echo keep > "$1/old/file"; '
                      'status=0; "$2" "$1/tree" --variant minimal --build "$3" || status=$?; '
                      'echo "status $status"; ls "$1"; exit 0')
            result = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script,
                                     "sh", mount, MAKE_SAMPLE, BUILD], capture_output=True, text=True, timeout=120)
            if result.returncode == 77 or "status" not in result.stdout:
                self.skipTest(f"cannot mount ramfs here: {result.stderr.strip()}")
            lines = result.stdout.split()
            self.assertEqual(["status", "2"], lines[:2], result.stderr)
            self.assertIn("does not keep user extended attributes", result.stderr)
            # A new folder is made and found wanting; nothing is written into it.
            self.assertEqual(["old", "tree"], sorted(lines[2:]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
