#!/usr/bin/python3
"""Tests of macsim/make-sample. Run one group: test_make_sample.py <TestClass>."""

import os
import plistlib
import pwd
import re
import shutil
import stat
import subprocess
import sys
import unittest

from macsim_fixture import (AS_ROOT, BIN, BUILD, CHECKOUT, MAKE_SAMPLE, MARKER, TempFolder,
                            host_id_base, listing, make_sample, marker_lines, print_hash, remove_tree)

NOTE = ".clearnook-macsim-incomplete"
BUDGET = 3 * 1000 ** 3  # the sample's allocation budget: 3 GB, decimal
MiB = 1024 * 1024

# The default sample's big files (macsim/README.md, "Big files and the Trash").
BIG_FILES = {
    "Users/anna/Movies/Holiday 2023.mov": 700 * MiB,
    "Users/anna/Downloads/Skyline-2.3.1.dmg": 120 * MiB,
    "Users/anna/Downloads/Schreibgeschützt/Treiber-Archiv.zip": 96 * MiB,
    "Users/anna/Documents/Gartenplan.psd": 55 * MiB,
    "Users/anna/Fotos-Export.zip": 53 * MiB,
    "Users/Shared/Familienvideo.mp4": 52 * MiB,
    "Users/anna/Desktop/Konzert-Mitschnitt Kopie.wav": 50 * MiB,
    "Users/anna/Music/Konzert-Mitschnitt.wav": 50 * MiB,
    "Users/anna/Documents/Rechnungen/Belege 2023.zip": 49 * MiB,
    "Users/anna/Downloads/.Installer-Cache.dmg": 48 * MiB,
    "Users/anna/Documents/.Entwürfe/Rohschnitt.mov": 48 * MiB + 64 * 1024,
    "Users/anna/Documents/Urlaub 2022.photoslibrary/originals/4/IMG_4711.mov": 48 * MiB + 128 * 1024,
    "Users/anna/Library/Application Support/GarageBand/Instrument Library/Konzertflügel.exs": 48 * MiB + 192 * 1024,
    "Library/Audio/Apple Loops/Apple/Jam Pack Loops.caf": 48 * MiB + 256 * 1024,
    "private/var/vm/sleepimage": 48 * MiB + 320 * 1024,
}
TRASH_ENTRIES = sorted(["Alte Fotos", "Bildschirmfoto 2024-03-02 um 10.15.22.png", "Rechnung 2019.pdf",
                        "Skyline-2.2.0.dmg", "old draft 09.41.07.txt", "old draft.txt"])
# Allocated bytes of every regular file in the Trash, on a file system of 4 KiB blocks.
TRASH_ALLOCATED_4K = 70_811_648


def read_manifest(build=BUILD):
    with open(os.path.join(build, "macsim", "tools.manifest"), encoding="utf-8") as f:
        return [tuple(line.split("\t")) for line in f.read().splitlines() if line]


def bundles(tree):
    found = []
    for folder, dirs, _ in os.walk(tree):
        for name in dirs:
            # Leer.app is a folder named like a bundle without being one (no Info.plist).
            if name.endswith(".app") and not (folder.endswith("/Applications") and name == "Leer.app"):
                found.append(os.path.join(folder, name))
    return sorted(found)


class Determinism(unittest.TestCase):
    def test_same_arguments_give_the_same_tree(self):
        for variant in ["default", "minimal"]:
            with self.subTest(variant=variant), TempFolder() as tmp:
                first, second = os.path.join(tmp, "a"), os.path.join(tmp, "b")
                make_sample(first, "--variant", variant)
                make_sample(second, "--variant", variant)
                expected = listing(first)
                self.assertEqual(expected, listing(second))
                # Written again over itself: still the same.
                make_sample(first, "--variant", variant)
                self.assertEqual(expected, listing(first))


class Refusal(unittest.TestCase):
    def assertRefused(self, result, *words):
        self.assertEqual(2, result.returncode, result.stderr)
        for word in words:
            self.assertIn(word, result.stderr)

    def test_refuses_folders_that_are_not_sample_macs_and_deletes_nothing(self):
        cases = [
            ("an ordinary file", {"notes.txt": "keep me"}),
            ("a marker of something else", {MARKER: "some-other-tree 1\ncomplete\n", "Users/x": "x"}),
            ("a folder that only looks like a Mac", {"Applications/Old.app/Contents/Info.plist": "<plist/>",
                                                     "Users/anna/Desktop/a.txt": "a"}),
        ]
        for name, files in cases:
            with self.subTest(name), TempFolder() as tmp:
                target = os.path.join(tmp, "target")
                for relative, content in files.items():
                    os.makedirs(os.path.dirname(os.path.join(target, relative)), exist_ok=True)
                    with open(os.path.join(target, relative), "w") as f:
                        f.write(content)
                before = listing(target)
                self.assertRefused(make_sample(target, check=False), "not a sample Mac")
                self.assertEqual(before, listing(target))

    def test_refuses_a_file_in_place_of_the_folder(self):
        with TempFolder() as tmp:
            target = os.path.join(tmp, "file")
            with open(target, "w") as f:
                f.write("x")
            self.assertRefused(make_sample(target, check=False), "not a folder")
            with open(target) as f:
                self.assertEqual("x", f.read())

    def test_fails_without_the_built_binaries(self):
        with TempFolder() as tmp:
            empty_build = os.path.join(tmp, "build")
            os.makedirs(os.path.join(empty_build, "macsim"))
            target = os.path.join(tmp, "tree")
            self.assertRefused(make_sample(target, build=empty_build, check=False), "tools.manifest")
            self.assertFalse(os.path.exists(target))
            # A manifest naming binaries that were never built.
            with open(os.path.join(empty_build, "macsim", "tools.manifest"), "w") as f:
                f.write(os.path.join(empty_build, "macsim", "bin", "macsim-open") + "\t/usr/bin/open\n")
            self.assertRefused(make_sample(target, build=empty_build, check=False), "macsim-open", "macsim-app")
            self.assertFalse(os.path.exists(target))


class Replacement(unittest.TestCase):
    def test_an_existing_sample_mac_is_replaced_even_with_unreadable_folders(self):
        with TempFolder() as tmp:
            fresh, tree = os.path.join(tmp, "fresh"), os.path.join(tmp, "tree")
            make_sample(fresh)
            make_sample(tree, "--variant", "minimal")
            # Things outside the tree that links inside it point at.
            canary_dir = os.path.join(tmp, "canary")
            os.makedirs(canary_dir)
            with open(os.path.join(canary_dir, "keep.txt"), "w") as f:
                f.write("keep")
            home = os.path.join(tree, "Users/anna")
            os.makedirs(os.path.join(home, "Locked/Inner"))
            with open(os.path.join(home, "Locked/Inner/secret"), "w") as f:
                f.write("s")
            os.chmod(os.path.join(home, "Locked/Inner/secret"), 0)
            os.chmod(os.path.join(home, "Locked/Inner"), 0)
            os.chmod(os.path.join(home, "Locked"), 0)
            os.chmod(os.path.join(tree, "private/var/log"), 0)
            os.symlink(canary_dir, os.path.join(home, "Desktop/link to canary"))
            os.symlink(os.path.join(canary_dir, "keep.txt"), os.path.join(home, "keep link"))

            make_sample(tree)
            self.assertEqual(listing(fresh), listing(tree))
            with open(os.path.join(canary_dir, "keep.txt")) as f:
                self.assertEqual("keep", f.read())

    def test_if_stale_tells_each_step_and_nothing_when_current(self):
        # A step of a minute or more must not look like a hang to whoever waits on ./run.
        with TempFolder() as tmp:
            tree = os.path.join(tmp, "tree")
            make_sample(tree)
            # Another variant: the tree is stale.
            lines = make_sample(tree, "--variant", "minimal", "--if-stale").stdout.splitlines()
            self.assertEqual(f"making the sample Mac in {os.path.abspath(tree)}", lines[0])
            self.assertEqual(["  composing its files …", "  clearing the earlier one …"], lines[1:3])
            self.assertRegex(lines[3], r"^  writing \d+ entries …$")
            self.assertEqual("", make_sample(tree, "--variant", "minimal", "--if-stale").stdout)

    def test_an_interrupted_tree_is_replaced(self):
        # An interrupted run leaves no marker, only the note that it was writing.
        with TempFolder() as tmp:
            fresh, tree = os.path.join(tmp, "fresh"), os.path.join(tmp, "tree")
            make_sample(fresh, "--variant", "minimal")
            make_sample(tree, "--variant", "minimal")
            os.unlink(os.path.join(tree, MARKER))
            shutil.rmtree(os.path.join(tree, "Applications"))
            with open(os.path.join(tree, NOTE), "w") as f:
                f.write("clearnook-macsim-tree 1\nincomplete\n")
            make_sample(tree, "--variant", "minimal")
            self.assertFalse(os.path.exists(os.path.join(tree, NOTE)))
            self.assertEqual(listing(fresh), listing(tree))


class Layout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = TempFolder()
        cls.tree = os.path.join(cls.tmp.__enter__(), "tree")
        make_sample(cls.tree)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.__exit__(None, None, None)

    def path(self, relative):
        return os.path.join(self.tree, relative.lstrip("/"))

    def test_the_marker_is_complete_and_names_variant_and_generator(self):
        lines = marker_lines(self.tree)
        self.assertEqual("clearnook-macsim-tree 1", lines[0])
        self.assertIn("variant default", lines)
        self.assertIn("generator " + print_hash(), lines)
        self.assertEqual("complete", lines[-1])
        self.assertFalse(os.path.lexists(self.path(NOTE)))

    def test_links_and_mount_points_the_launcher_relies_on(self):
        for link, target in [("bin", "usr/bin"), ("sbin", "usr/sbin"), ("lib", "usr/lib"),
                             ("lib64", "usr/lib64"), ("etc", "private/etc"), ("tmp", "private/tmp"),
                             ("var", "private/var")]:
            with self.subTest(link):
                self.assertEqual(target, os.readlink(self.path(link)))
        for folder in ["Users", "Applications", "Library", "System/Library", "Volumes", "private/etc",
                       "private/var/run", "private/var/run/macsim", "private/var/db", "private/var/log", "private/var/folders",
                       "opt/clearnook", "opt/out", "dev", "proc", "sys", "Users/Shared",
                       "private/var/macsim/state"]:
            with self.subTest(folder):
                self.assertTrue(stat.S_ISDIR(os.lstat(self.path(folder)).st_mode))
        for mount_point in ["opt/clearnook", "opt/out", "dev", "proc", "sys", "private/etc"]:
            with self.subTest(empty=mount_point):
                self.assertEqual([], os.listdir(self.path(mount_point)))

    def test_the_home_has_the_usual_folders(self):
        for folder in ["Desktop", "Documents", "Downloads", "Movies", "Music", "Pictures", ".Trash",
                       "Library/Caches", "Library/Logs", "Library/Preferences",
                       "Library/Application Support", "Library/Containers"]:
            with self.subTest(folder):
                self.assertTrue(os.path.isdir(self.path("Users/anna/" + folder)))

    def test_modes(self):
        for relative, mode in [("private/tmp", 0o1777), ("Users/Shared", 0o1777), ("Applications", 0o775),
                               ("private/var/macsim/events.log", 0o666), ("private/var/macsim/state", 0o777),
                               ("private/var/macsim/state/appearance", 0o777),
                               ("private/var/macsim/state/appearance/style", 0o666),
                               ("Users/anna/.Trash", 0o700), ("Users/anna/Downloads/Schreibgeschützt", 0o555)]:
            with self.subTest(relative):
                self.assertEqual(oct(mode), oct(stat.S_IMODE(os.lstat(self.path(relative)).st_mode)))

    def test_owners(self):
        if not AS_ROOT:
            # No chown: the one user owns everything and becomes 501 in the sandbox.
            for folder, dirs, files in os.walk(self.tree):
                for name in dirs + files:
                    st = os.lstat(os.path.join(folder, name))
                    self.assertEqual(os.getuid(), st.st_uid, os.path.join(folder, name))
            return
        base = host_id_base()
        cases = [("", 0, 0), ("Applications", 0, 80), ("Users/Shared", 0, 0), ("private/tmp", 0, 0),
                 ("Library/Caches", 0, 80), ("usr/bin/open", 0, 0), ("Applications/Notes.app/Contents/MacOS/Notes", 0, 0),
                 ("Users/anna", 501, 20), ("Users/anna/Library/Preferences", 501, 20),
                 ("Users/anna/.Trash/old draft.txt", 501, 20)]
        for relative, uid, gid in cases:
            with self.subTest(relative):
                st = os.lstat(self.path(relative))
                self.assertEqual((base + uid, base + gid), (st.st_uid, st.st_gid))
        # Everything in the home is anna's.
        for folder, dirs, files in os.walk(self.path("Users/anna")):
            for name in dirs + files:
                st = os.lstat(os.path.join(folder, name))
                self.assertEqual((base + 501, base + 20), (st.st_uid, st.st_gid), os.path.join(folder, name))

    def test_usr_holds_only_the_installed_tools(self):
        # A tool at /bin/X or /sbin/X lies at usr/bin/X or usr/sbin/X: the tree's /bin is a link into usr.
        expected = {re.sub(r"^/(s?bin)/", r"/usr/\1/", macos_path): built for built, macos_path in read_manifest()}
        self.assertIn("/usr/bin/open", expected)
        admin = os.path.join(BIN, "macsim-admin")
        if os.path.isfile(admin):
            expected["/usr/libexec/macsim/admin"] = admin
        found = {}
        for folder, _, files in os.walk(self.path("usr")):
            for name in files:
                path = os.path.join(folder, name)
                found["/" + os.path.relpath(path, self.tree)] = path
        self.assertEqual(sorted(expected), sorted(found))
        for macos_path, built in expected.items():
            with self.subTest(macos_path):
                installed = found[macos_path]
                self.assertEqual(0o755, stat.S_IMODE(os.lstat(installed).st_mode))
                with open(installed, "rb") as a, open(built, "rb") as b:
                    self.assertEqual(b.read(), a.read())

    def test_bundles_carry_both_plist_forms_and_the_stand_in_application(self):
        with open(os.path.join(BIN, "macsim-app"), "rb") as f:
            app_binary = f.read()
        forms, kinds = set(), set()
        found = bundles(self.tree)
        self.assertGreaterEqual(len(found), 5)
        for bundle in found:
            with self.subTest(bundle=os.path.relpath(bundle, self.tree)):
                with open(os.path.join(bundle, "Contents/Info.plist"), "rb") as f:
                    raw = f.read()
                forms.add("binary" if raw.startswith(b"bplist00") else "xml" if raw.startswith(b"<?xml") else "?")
                info = plistlib.loads(raw)
                for key in ["CFBundleIdentifier", "CFBundleName", "CFBundleExecutable",
                            "CFBundleShortVersionString", "CFBundleVersion"]:
                    self.assertIsInstance(info.get(key), str, key)
                executables = os.listdir(os.path.join(bundle, "Contents/MacOS"))
                self.assertEqual([info["CFBundleExecutable"]], executables)
                exe = os.path.join(bundle, "Contents/MacOS", executables[0])
                self.assertTrue(os.access(exe, os.X_OK))
                with open(exe, "rb") as f:
                    self.assertEqual(app_binary, f.read())
                kinds.add("agent" if info.get("LSUIElement") is True else
                          "background" if info.get("LSBackgroundOnly") is True else "regular")
        self.assertEqual({"xml", "binary"}, forms)
        self.assertEqual({"regular", "agent", "background"}, kinds)

    def test_autostart_names_bundles_of_the_tree(self):
        with open(self.path("private/var/macsim/autostart"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        kinds = set()
        for line in lines:
            with self.subTest(line):
                self.assertTrue(line.startswith("/") and line.endswith(".app"))
                bundle = self.path(line)
                self.assertEqual(1, len(os.listdir(os.path.join(bundle, "Contents/MacOS"))))
                with open(os.path.join(bundle, "Contents/Info.plist"), "rb") as f:
                    info = plistlib.load(f)
                kinds.add("agent" if info.get("LSUIElement") else
                          "background" if info.get("LSBackgroundOnly") else "regular")
        self.assertLessEqual({"regular", "agent"}, kinds)

    def test_big_files_have_their_sizes_allocated(self):
        # The floors of the large-file search are decimal: 50 and 100 MB fall between these.
        for relative, size in BIG_FILES.items():
            with self.subTest(relative):
                st = os.lstat(self.path(relative))
                self.assertTrue(stat.S_ISREG(st.st_mode))
                self.assertEqual(size, st.st_size)
                self.assertGreaterEqual(st.st_blocks * 512, size)
        self.assertEqual(os.lstat(self.path("Users/anna/Desktop/Konzert-Mitschnitt Kopie.wav")).st_size,
                         os.lstat(self.path("Users/anna/Music/Konzert-Mitschnitt.wav")).st_size)

    def test_the_trash_holds_what_the_readme_says(self):
        trash = self.path("Users/anna/.Trash")
        names = sorted(os.listdir(trash))
        self.assertEqual(TRASH_ENTRIES, [n for n in names if n != ".DS_Store"])
        self.assertIn(".DS_Store", names)
        self.assertIn(".DS_Store", os.listdir(os.path.join(trash, "Alte Fotos")))
        if os.statvfs(trash).f_frsize == 4096:
            allocated = 0
            for folder, _, files in os.walk(trash):
                for name in files:
                    st = os.lstat(os.path.join(folder, name))
                    if stat.S_ISREG(st.st_mode):
                        allocated += st.st_blocks * 512
            self.assertEqual(TRASH_ALLOCATED_4K, allocated)

    def test_other_property_lists_read(self):
        for relative in ["System/Library/CoreServices/SystemVersion.plist",
                         "Users/anna/Library/Preferences/com.skylinesoft.Skyline.plist",
                         "Library/LaunchAgents/com.skylinesoft.Skyline.updater.plist"]:
            with self.subTest(relative), open(self.path(relative), "rb") as f:
                self.assertIsInstance(plistlib.load(f), dict)


SAFARI_ROOTS = ["Users/anna/Library/Safari", "Users/anna/Library/Containers/com.apple.Safari",
                "Users/anna/Library/Cookies", "Users/anna/Library/Caches/com.apple.Safari"]
SAFARI_CLOSED = {
    "Users/anna/Library/Caches/com.apple.Safari",
    "Users/anna/Library/Safari", "Users/anna/Library/Safari/History.db", "Users/anna/Library/Safari/History.db-wal",
    "Users/anna/Library/Safari/LocalStorage",
    "Users/anna/Library/Cookies", "Users/anna/Library/Cookies/Cookies.binarycookies",
    "Users/anna/Library/Containers/com.apple.Safari", "Users/anna/Library/Containers/com.apple.Safari/Data",
    "Users/anna/Library/Containers/com.apple.Safari/Data/Library",
    "Users/anna/Library/Containers/com.apple.Safari/Data/Library/Caches",
    "Users/anna/Library/Containers/com.apple.Safari/Data/Library/Cookies",
    "Users/anna/Library/Containers/com.apple.Safari/Data/Library/Cookies/Cookies.binarycookies",
    "Users/anna/Library/Containers/com.apple.Safari/Data/Library/WebKit",
    "Users/anna/Library/Containers/com.apple.Safari/Data/Library/WebKit/WebsiteData",
}


class Variants(unittest.TestCase):
    def test_variants_change_only_what_they_name(self):
        with TempFolder() as tmp:
            default = os.path.join(tmp, "default")
            make_sample(default)
            expected = [row for row in listing(default) if row[0] != "private/var/macsim/marker"]
            cases = [
                ("no-movies", lambda rows: [r for r in rows if not (r[0] + "/").startswith("Users/anna/Movies/")]),
                ("no-full-disk-access", lambda rows: rows),
            ]
            for variant, change in cases:
                with self.subTest(variant):
                    tree = os.path.join(tmp, variant)
                    make_sample(tree, "--variant", variant)
                    rows = [row for row in listing(tree) if row[0] != "private/var/macsim/marker"]
                    trash_mode = stat.S_IMODE(os.lstat(os.path.join(tree, "Users/anna/.Trash")).st_mode)
                    if variant == "no-full-disk-access":
                        self.assertEqual(oct(0o300), oct(trash_mode))
                        mail_mode = stat.S_IMODE(os.lstat(os.path.join(tree, "Users/anna/Library/Mail")).st_mode)
                        self.assertEqual(oct(0o300), oct(mail_mode))
                        closed = [row[0] for row in rows if row[0] == "Users/anna/.Trash"
                                  or any((row[0] + "/").startswith(root + "/") for root in SAFARI_ROOTS)]
                        # Safari's candidates and the folders above them are closed; the rest
                        # below Safari's folders is as in the default.
                        self.assertLessEqual(SAFARI_CLOSED, set(closed))
                        for path in closed:
                            st = os.lstat(os.path.join(tree, path))
                            if path in SAFARI_CLOSED:
                                closed_mode = 0o100 if stat.S_ISDIR(st.st_mode) else 0
                                self.assertEqual(oct(closed_mode), oct(stat.S_IMODE(st.st_mode)), path)
                        closed = [path for path in closed if path in SAFARI_CLOSED or path == "Users/anna/.Trash"]
                        closed.append("Users/anna/Library/Mail")
                        rows = [row for row in rows if row[0] not in closed]
                        wanted = [row for row in expected if row[0] not in closed]
                    else:
                        self.assertEqual(oct(0o700), oct(trash_mode))
                        self.assertFalse(os.path.lexists(os.path.join(tree, "Users/anna/Movies")))
                        wanted = change(expected)
                    self.assertEqual(wanted, rows)
                    self.assertIn(f"variant {variant}", marker_lines(tree))
                    remove_tree(tree)


class Budget(unittest.TestCase):
    def test_the_default_tree_allocates_less_than_3_gb_and_big_files_are_allocated(self):
        with TempFolder() as tmp:
            tree = os.path.join(tmp, "tree")
            make_sample(tree)
            allocated = 0
            for folder, dirs, files in os.walk(tree):
                for name in dirs + files:
                    st = os.lstat(os.path.join(folder, name))
                    allocated += st.st_blocks * 512
            self.assertLess(allocated, BUDGET)
            movie = os.lstat(os.path.join(tree, "Users/anna/Movies/Holiday 2023.mov"))
            self.assertGreaterEqual(movie.st_blocks * 512, movie.st_size)
            self.assertGreater(movie.st_size, 100 * 1024 * 1024)


class Hash(unittest.TestCase):
    def test_the_hash_follows_binaries_and_sources(self):
        original = print_hash()
        self.assertRegex(original, r"^[0-9a-f]{64}$")
        self.assertEqual(original, print_hash())
        with TempFolder() as tmp:
            # A copy of the build whose manifest points at copied binaries.
            build = os.path.join(tmp, "build")
            os.makedirs(os.path.join(build, "macsim", "bin"))
            lines = []
            for built, macos_path in read_manifest():
                copy = os.path.join(build, "macsim", "bin", os.path.basename(built))
                shutil.copy(built, copy)
                lines.append(f"{copy}\t{macos_path}\n")
            with open(os.path.join(build, "macsim", "tools.manifest"), "w") as f:
                f.writelines(lines)
            for name in ["macsim-app", "macsim-admin", "macsim-codesign"]:
                if os.path.isfile(os.path.join(BIN, name)):
                    shutil.copy(os.path.join(BIN, name), os.path.join(build, "macsim", "bin", name))
            self.assertEqual(original, print_hash(build))

            tool = lines[0].split("\t")[0]
            with open(tool, "ab") as f:
                f.write(b"\0")
            changed_binary = print_hash(build)
            self.assertNotEqual(original, changed_binary)
            tree = os.path.join(tmp, "tree")
            make_sample(tree, "--variant", "minimal", build=build)
            self.assertIn("generator " + changed_binary, marker_lines(tree))

            # A copy of the generator with one source changed.
            generator = os.path.join(tmp, "macsim")
            os.makedirs(generator)
            for name in ["make-sample", "ids.env"]:
                shutil.copy2(os.path.join(CHECKOUT, "macsim", name), generator)
            shutil.copytree(os.path.join(CHECKOUT, "macsim", "sample"), os.path.join(generator, "sample"),
                            ignore=shutil.ignore_patterns("__pycache__"))
            copied = os.path.join(generator, "make-sample")
            self.assertEqual(original, print_hash(make_sample=copied))
            with open(os.path.join(generator, "sample", "variants.py"), "a") as f:
                f.write("\n# changed\n")
            self.assertNotEqual(original, print_hash(make_sample=copied))


SKIPPED = 77


def as_ordinary_user():
    """As root, mode bits stop nothing: run the groups where they matter again as nobody.
    Status 77 (skipped) when not root or when nobody cannot read the checkout and build."""
    if not AS_ROOT:
        print("already an ordinary user: the other groups ran as one")
        return SKIPPED
    nobody = pwd.getpwnam("nobody")
    drop = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]
    probe = subprocess.run(drop + [sys.executable, "-c", "import os, sys; os.listdir(sys.argv[1]); "
                                   "open(sys.argv[2]).close(); open(sys.argv[3]).close()",
                                   BIN, MAKE_SAMPLE, __file__], capture_output=True)
    if probe.returncode != 0:
        print("nobody cannot read the checkout or the build folder: skipped")
        return SKIPPED
    with TempFolder() as tmp:
        os.chown(tmp, nobody.pw_uid, nobody.pw_gid)
        env = dict(os.environ, MACSIM_TEST_TMP=tmp, MACSIM_BUILD_DIR=BUILD)
        return subprocess.run(drop + [sys.executable, __file__, "Replacement", "Layout"], env=env).returncode


if __name__ == "__main__":
    if sys.argv[1:] == ["OrdinaryUser"]:
        sys.exit(as_ordinary_user())
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
