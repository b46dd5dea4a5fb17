#!/usr/bin/python3
"""Signed and hostile release archives of the program, for the installation's tests: bundles
signed on the host with macsim-codesign, zipped as a release would be.

usage: make_releases.py OUT CODESIGN
Writes OUT/<case>.zip for every case below and OUT/stamp last."""

import os
import plistlib
import shutil
import stat
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "macsim", "tools"))

import hostile_zips  # noqa: E402

IDENTIFIER = "de.clearnook.Clearnook"
CLEARNOOK = ["--developer", "Clearnook", "--team", "CN8K4L2Q7X"]
OTHER_TEAM = ["--developer", "Andere Firma", "--team", "ZZ9ANDERS1"]
SELF_SIGNED = ["--self-signed", "Developer ID Application: Clearnook (CN8K4L2Q7X)", "--team", "CN8K4L2Q7X"]
LOOKALIKE = CLEARNOOK + ["--hierarchy", "forged"]
ADHOC = ["--adhoc"]


def write_bundle(path, version, identifier=IDENTIFIER):
    contents = os.path.join(path, "Contents")
    os.makedirs(os.path.join(contents, "MacOS"))
    os.makedirs(os.path.join(contents, "Resources"))
    with open(os.path.join(contents, "Info.plist"), "wb") as f:
        plistlib.dump({"CFBundleExecutable": "Clearnook", "CFBundleIdentifier": identifier,
                       "CFBundleName": "Clearnook", "CFBundlePackageType": "APPL",
                       "CFBundleShortVersionString": version, "CFBundleVersion": version}, f)
    executable = os.path.join(contents, "MacOS", "Clearnook")
    with open(executable, "w") as f:
        f.write(f"#!/bin/sh\necho Clearnook {version}\n")
    os.chmod(executable, 0o755)
    with open(os.path.join(contents, "Resources", "Neu.txt"), "w") as f:
        f.write("Was neu ist.\n")


def entries_of(root):
    """The archive entries of everything below root, folders before their contents."""
    out = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(dirs + files):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                out.append((rel, os.readlink(path).encode(), 0o777, stat.S_IFLNK))
            elif stat.S_ISDIR(info.st_mode):
                out.append((rel + "/", b"", 0o755, stat.S_IFDIR))
            else:
                with open(path, "rb") as f:
                    out.append((rel, f.read(), stat.S_IMODE(info.st_mode), stat.S_IFREG))
    out.sort(key=lambda e: e[0])
    return out


class Maker:
    def __init__(self, out, codesign):
        self.out = out
        self.codesign = codesign

    def sign(self, path, identity):
        subprocess.run([self.codesign, "sign", *identity, path], check=True, capture_output=True)

    def release(self, case, version="0.2.0", identity=CLEARNOOK, name="Clearnook.app", folder="",
                identifier=IDENTIFIER, after=None, before=None):
        with tempfile.TemporaryDirectory() as staging:
            bundle = os.path.join(staging, folder, name)
            write_bundle(bundle, version, identifier)
            if before:
                before(bundle)
            if identity is not None:
                self.sign(bundle, identity)
            if after:
                after(bundle)
            self.save(case, hostile_zips.archive(entries_of(staging)))

    def save(self, case, data):
        with open(os.path.join(self.out, case + ".zip"), "wb") as f:
            f.write(data)


def main(out, codesign):
    os.makedirs(out, exist_ok=True)
    m = Maker(out, codesign)
    # The running programs.
    m.release("own", version="0.1.0")
    m.release("own-lookalike", version="0.1.0", identity=LOOKALIKE)
    m.release("own-adhoc", version="0.1.0", identity=ADHOC)
    # Accepted.
    m.release("good")
    m.release("nested", folder="Clearnook 0.2.0")
    # Refused for their signature.
    m.release("other-team", identity=OTHER_TEAM)
    m.release("beta", identifier=IDENTIFIER + ".beta")
    # Signed as the program, but its Info.plist names another, or the same in other letters.
    signed_as_own = CLEARNOOK + ["--identifier", IDENTIFIER]
    m.release("info-other", identity=signed_as_own, identifier="de.clearnook.Evil")
    m.release("info-lower-case", identity=signed_as_own, identifier=IDENTIFIER.lower())
    m.release("info-upper-case", identity=signed_as_own, identifier=IDENTIFIER.upper())
    m.release("signed-lower-case", identity=CLEARNOOK + ["--identifier", IDENTIFIER.lower()])
    m.release("lower-case-throughout", identifier=IDENTIFIER.lower())
    m.release("self-signed", identity=SELF_SIGNED)
    m.release("lookalike", identity=LOOKALIKE)
    m.release("adhoc", identity=ADHOC)
    m.release("unsigned", identity=None)
    # A newer release of another team, for the end-to-end road after its update to 0.2.0.
    m.release("forged-0.3.0", version="0.3.0", identity=OTHER_TEAM)

    def change(bundle):
        with open(os.path.join(bundle, "Contents", "Resources", "Neu.txt"), "a") as f:
            f.write("Und noch etwas.\n")

    def add(bundle):
        with open(os.path.join(bundle, "Contents", "Resources", "Extra.txt"), "w") as f:
            f.write("hinzugefügt\n")

    def link_leaving(bundle):
        os.symlink("../../../Daneben", os.path.join(bundle, "Contents", "Resources", "Daneben"))

    m.release("changed", after=change)
    m.release("added", after=add)
    m.release("link-leaving", before=link_leaving)
    # Refused for their version.
    m.release("equal", version="0.1.0")
    m.release("older", version="0.0.9")
    # Refused: no bundle of the program.
    m.release("wrong-name", name="Cleaner.app")
    m.release("lower-case", name="clearnook.app")
    m.save("empty", hostile_zips.archive([]))
    for what, data in hostile_zips.hostile():
        m.save("hostile-" + what.replace(" ", "-"), data)
    with open(os.path.join(out, "stamp"), "w") as f:
        f.write("made\n")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
