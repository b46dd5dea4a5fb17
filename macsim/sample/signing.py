"""Code signatures of the sample Mac. The host tool macsim-codesign (macsim/signing/) makes them:
real Ed25519 signatures over manifests of SHA-256 digests, under a sample root certificate that
the tree trusts (KEYCHAIN). The form is described in macsim/README.md, "Code signatures".

sign_all() signs what is in the tree at that moment, so call it once the content it seals is
written; a change to the tree afterwards breaks the signature as it would on a Mac. One tool run
signs a whole list, in order (a bundle nested in another is signed first)."""

import os
import posixpath
import shutil
import subprocess
import tempfile
from dataclasses import dataclass

from . import apps
from .apps import App, add_app
from .names import HOME, ROOT_OWNER
from .errors import Refusal

# Where the trusted roots lie (PEM), found by src/macos/CodeSigning.
KEYCHAIN = "/System/Library/Keychains/SystemRootCertificates.keychain"

# Identities: the tool's options.
APPLE = ("--apple",)
ADHOC = ("--adhoc",)


def developer(name, team):
    """"Developer ID Application: <name> (<team>)" under the sample Developer ID authority."""
    return ("--developer", name, "--team", team)


def self_signed(common_name, team=""):
    """A certificate that signs itself; anyone can make one with any name."""
    return ("--self-signed", common_name) + (("--team", team) if team else ())


@dataclass(frozen=True)
class Job:
    path: str                   # in-tree path of a bundle or a single file
    identity: tuple
    identifier: str = ""        # default: CFBundleIdentifier, or the file's name
    # Relative paths (from the bundle; "" for a single file) whose content differs, when signed,
    # from what the tree holds: the tree's copy was changed after signing.
    changed_after_signing: tuple = ()


def signature_path(path, bundle):
    """Where a signature lies: inside a bundle, or hidden beside a single file."""
    if bundle:
        return path + "/Contents/_CodeSignature/CodeSignature"
    return posixpath.join(posixpath.dirname(path), "." + posixpath.basename(path) + ".codesign")


def sign_all(tree, build, jobs, trust_store=True):
    """Signs each job's bundle or file as the tree holds it now and adds the signatures to the
    tree; with trust_store, also writes the sample root into KEYCHAIN."""
    staging = tempfile.mkdtemp(prefix="macsim-codesign-")
    try:
        lines = []
        if trust_store:
            lines.append(["root-certificate", "--output", _host(staging, KEYCHAIN)])
        paths = {job.path for job in jobs}
        for path in sorted(paths):
            if path not in tree:
                raise ValueError(f"nothing to sign at {path}")
            # A bundle nested in another is written with the outer one.
            if not any(path.startswith(other + "/") for other in paths):
                _stage(tree, path, staging)
        bundles = {}
        for job in jobs:
            bundles[job.path] = tree[job.path].kind == "dir"
            for relative in job.changed_after_signing:
                with open(_host(staging, posixpath.join(job.path, relative) if relative else job.path), "ab") as f:
                    f.write(b"\n# as it was when signed\n")
            line = ["sign", *job.identity]
            if job.identifier:
                line += ["--identifier", job.identifier]
            lines.append(line + [_host(staging, job.path)])
        if trust_store:
            os.makedirs(_host(staging, posixpath.dirname(KEYCHAIN)), exist_ok=True)
        _run(build, lines)
        if trust_store:
            with open(_host(staging, KEYCHAIN), "rb") as f:
                tree.file(KEYCHAIN, f.read(), owner=ROOT_OWNER)
        for job in jobs:
            path = signature_path(job.path, bundles[job.path])
            with open(_host(staging, path), "rb") as f:
                tree.file(path, f.read())
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def _host(staging, path):
    return os.path.join(staging, path.lstrip("/"))


def _stage(tree, top, staging):
    """Writes the entries at and under `top` below staging, contents as the tree will hold them."""
    prefix = top.rstrip("/") + "/"
    for path in tree.sorted_paths():
        if path != top and not path.startswith(prefix):
            continue
        entry = tree.entries[path]
        target = _host(staging, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if entry.kind == "dir":
            os.makedirs(target, exist_ok=True)
        elif entry.kind == "link":
            os.symlink(entry.target, target)
        elif entry.kind == "copy":
            shutil.copyfile(entry.source, target)
        elif entry.kind == "big":
            # Allocated blocks read as zeros; a sparse file reads the same.
            with open(target, "wb") as f:
                f.truncate(entry.size)
        elif entry.kind == "sparse":
            with open(target, "wb") as f:
                f.write(entry.content)
                f.truncate(entry.size)
                f.seek(entry.size - len(entry.tail))
                f.write(entry.tail)
        else:
            with open(target, "wb") as f:
                f.write(entry.content)


def _run(build, lines):
    script = "".join("\t".join(line) + "\n" for line in lines)
    if any("\t" in part or "\n" in part for line in lines for part in line):
        raise ValueError("tabs and line ends cannot pass to macsim-codesign batch")
    result = subprocess.run([build.codesign, "batch"], input=script.encode("utf-8"),
                            capture_output=True, timeout=120)
    if result.returncode != 0:
        raise Refusal(f"macsim-codesign failed: {result.stderr.decode('utf-8', 'replace').strip()}", 1)


# -- the default sample's signatures (table in macsim/README.md) ---------------------------------

SKYLINE = developer("Skyline Software GmbH", "AB12CD34EF")
# An Apple tool outside any bundle, started by a launch daemon on a Mac.
REPORT_CRASH = "/System/Library/CoreServices/ReportCrash"
SKYLINE_PRIVILEGED_HELPER = "/Library/PrivilegedHelperTools/com.skylinesoft.Skyline.helper"
TIDBIT_SYNC = HOME + "/Library/Application Support/Tidbit/tidbit-sync"
# Nothing is at this path: a launch item may point at it (a program removed without its job).
MISSING_PROGRAM = "/Library/Application Support/Driftwood/driftwoodd"

# Signed by a certificate that only claims Google's name: it signs itself.
LOOKALIKE = App("/Applications/Chrome Updater.app", "com.google.chrome.updater", "3.1", "310")
LOOKALIKE_IDENTITY = self_signed("Developer ID Application: Google LLC (EQHXZ8M8AV)", "EQHXZ8M8AV")
# Its executable is not the one that was signed.
BROKEN = App("/Applications/Photo Resizer.app", "de.pixelwerk.PhotoResizer", "1.8", "180",
             binary_plist=True)
BROKEN_IDENTITY = developer("Pixelwerk UG", "PX7WRK2024")
# One of its resources changed after signing: valid unless every sealed file is checked.
ALTERED_RESOURCE = App("/Applications/Wetterfrosch.app", "de.wetterfrosch.Wetterfrosch", "5.2", "520")
ALTERED_RESOURCE_IDENTITY = developer("Wetterfrosch GmbH", "WF3TR0SCH9")
ALTERED_RESOURCE_FILE = ALTERED_RESOURCE.path + "/Contents/Resources/de.lproj/Localizable.strings"
UNSIGNED = App("/Applications/Quick Rename.app", "net.quickrename.QuickRename", "0.9", "9",
               extra={"SUFeedURL": "https://quickrename.net/appcast.xml"})


def sample(tree, build):
    """Adds the signature classes' applications and tools and signs the sample's programs.
    Call after the content it signs (Notes, Calculator, Tidbit, Skyline)."""
    add_app(tree, build, LOOKALIKE)
    add_app(tree, build, BROKEN)
    add_app(tree, build, ALTERED_RESOURCE)
    tree.file(ALTERED_RESOURCE_FILE, '"Heute" = "Heute";\n"Morgen" = "Morgen";\n')
    add_app(tree, build, UNSIGNED)
    tree.copy(REPORT_CRASH, build.app, mode=0o755, owner=ROOT_OWNER)
    tree.copy(TIDBIT_SYNC, build.app, mode=0o755)

    sign_all(tree, build, [
        Job(apps.NOTES.path, APPLE),
        Job(apps.CALCULATOR.path, APPLE),
        Job(REPORT_CRASH, APPLE, identifier="com.apple.ReportCrash"),
        Job(apps.SKYLINE_HELPER.path, SKYLINE),
        Job(apps.SKYLINE.path, SKYLINE),
        Job(SKYLINE_PRIVILEGED_HELPER, SKYLINE, identifier="com.skylinesoft.Skyline.helper"),
        Job(apps.TIDBIT.path, ADHOC),
        Job(TIDBIT_SYNC, ADHOC, identifier="io.tidbit.sync"),
        Job(LOOKALIKE.path, LOOKALIKE_IDENTITY),
        Job(BROKEN.path, BROKEN_IDENTITY, changed_after_signing=("Contents/MacOS/Photo Resizer",)),
        Job(ALTERED_RESOURCE.path, ALTERED_RESOURCE_IDENTITY),
    ])
    # Changed after signing.
    tree.file(ALTERED_RESOURCE_FILE, '"Heute" = "Heute";\n"Morgen" = "Übermorgen";\n')
