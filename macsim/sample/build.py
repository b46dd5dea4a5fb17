"""The built binaries that a sample Mac holds, and the generator hash that tells a tree
made by other sources or binaries (stale) from a current one."""

import hashlib
import json
import os
import time
from dataclasses import dataclass, field

from .errors import Refusal

MACSIM_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECKOUT = os.path.dirname(MACSIM_DIR)
DEFAULT_BUILD = os.path.join(CHECKOUT, "build")

APP_BINARY = "macsim-app"
ADMIN_BINARY = "macsim-admin"
CODESIGN_BINARY = "macsim-codesign"   # signs the sample's programs; runs on the host only


# Where stand-in tools may lie. The tree's /bin and /sbin are links into usr (Debian's merged
# /usr, which the launcher relies on), so a tool at /bin/X is written to /usr/bin/X and found
# through the link, as the host's own /bin tools are.
TOOL_FOLDERS = ("/usr/", "/bin/", "/sbin/")


def tool_tree_path(macos_path):
    """The in-tree file of a tool's macOS path: /bin/launchctl -> /usr/bin/launchctl."""
    for link in ("/bin/", "/sbin/"):
        if macos_path.startswith(link):
            return "/usr" + macos_path
    return macos_path


@dataclass
class Build:
    folder: str
    tools: list = field(default_factory=list)   # (host file, macOS path), sorted by macOS path
    app: str = ""                                # the stand-in application
    admin: str = ""                              # the administrator client, when built
    codesign: str = ""                           # the signing tool

    @property
    def bin_dir(self):
        return os.path.join(self.folder, "macsim", "bin")


def load(folder):
    """Reads BUILDDIR/macsim/tools.manifest and checks that every binary is there."""
    folder = os.path.abspath(folder or DEFAULT_BUILD)
    build = Build(folder)
    manifest = os.path.join(folder, "macsim", "tools.manifest")
    missing = []
    claimed = {}   # tree path -> the macOS path that claimed it
    try:
        with open(manifest, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        raise Refusal(f"the build folder {folder} has no macsim/tools.manifest: configure and "
                      f"build it first (cmake --build {folder} --target macsim-binaries)")
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        parts = line.split("\t")
        if len(parts) != 2 or not parts[1].startswith(TOOL_FOLDERS):
            raise Refusal(f"{manifest}:{number}: expected '<built file>\\t<macOS path under "
                          f"/usr, /bin or /sbin>', got {line!r}")
        if tool_tree_path(parts[1]) in claimed:
            raise Refusal(f"{manifest}:{number}: {parts[1]} is the file of another tool, "
                          f"{claimed[tool_tree_path(parts[1])]} (the tree's /bin and /sbin lead into /usr)")
        claimed[tool_tree_path(parts[1])] = parts[1]
        built = parts[0] if os.path.isabs(parts[0]) else os.path.join(folder, parts[0])
        build.tools.append((built, parts[1]))
        if not os.path.isfile(built):
            missing.append(built)
    build.tools.sort(key=lambda t: t[1])

    build.app = os.path.join(build.bin_dir, APP_BINARY)
    if not os.path.isfile(build.app):
        missing.append(build.app)
    build.codesign = os.path.join(build.bin_dir, CODESIGN_BINARY)
    if not os.path.isfile(build.codesign):
        missing.append(build.codesign)
    admin = os.path.join(build.bin_dir, ADMIN_BINARY)
    build.admin = admin if os.path.isfile(admin) else ""

    if missing:
        raise Refusal(f"the build folder {folder} lacks the simulated Mac's binaries "
                      f"({', '.join(missing)}): build them first "
                      f"(cmake --build {folder} --target macsim-binaries)")
    return build


def source_files():
    """The generator's own files (all of macsim/sample/, content files too), relative to
    macsim/, sorted."""
    return sorted(["make-sample", "ids.env"] + [os.path.relpath(os.path.join(folder, name), MACSIM_DIR)
                                               for folder, names in _source_folders() for name in names])


def _source_folders():
    """(folder, its file names) for macsim/sample/ and each folder below it."""
    found = []
    for root, dirs, names in os.walk(os.path.join(MACSIM_DIR, "sample")):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        found.append((root, [name for name in names if not name.endswith(".pyc")]))
    return found


def _inputs(build):
    """(name in the hash, file) of every input, in the hash's order."""
    return [("source:" + relative, os.path.join(MACSIM_DIR, relative)) for relative in source_files()] \
        + _binaries(build)


def _binaries(build):
    """(name in the hash, file) of the built binaries that the tree holds."""
    binaries = [("tool:" + macos_path, built) for built, macos_path in build.tools]
    binaries += [("app", build.app), ("codesign", build.codesign)]
    if build.admin:
        binaries.append(("admin", build.admin))
    return binaries


def _looks(path):
    """What a file or folder looks like without reading it. Any write changes its change time,
    which no process can set back, and a file put in its place has another inode."""
    st = os.stat(path)
    return [st.st_dev, st.st_ino, st.st_mode, st.st_size, st.st_mtime_ns, st.st_ctime_ns]


# Inputs changed this recently are not remembered: a write within the same tick of the clock
# could leave its change time as it was.
SETTLED_NS = 2_000_000_000


def generator_hash(build):
    """SHA-256 over the generator's sources and the binaries it installs, each with its name.

    Remembered in <build>/macsim/generator.digest with what every input and every source folder
    looked like (a folder's change time moves when a name in it is added, removed or renamed):
    while nothing there changed, the digest is read rather than made again from 8 MB of files."""
    stamp = os.path.join(build.folder, "macsim", "generator.digest")
    expected_binaries = [[name, path] for name, path in _binaries(build)]
    try:
        with open(stamp, encoding="utf-8") as f:
            kept = json.load(f)
        if kept["generator"] == MACSIM_DIR and kept["binaries"] == expected_binaries and all(
                _looks(path) == looks for path, looks in kept["folders"] + kept["files"]):
            return kept["digest"]
    except (OSError, ValueError, KeyError, TypeError):
        pass

    folders = [[folder, _looks(folder)] for folder, _ in _source_folders()]
    inputs = _inputs(build)
    files = [[path, _looks(path)] for _, path in inputs]
    digest = hashlib.sha256()
    for name, path in inputs:
        digest.update(name.encode("utf-8") + b"\0")
        with open(path, "rb") as f:
            data = f.read()
        digest.update(len(data).to_bytes(8, "big"))
        digest.update(data)
    digest = digest.hexdigest()
    # Remembered only when nothing changed while it was read, and nothing changed just now.
    settled = time.time_ns() - SETTLED_NS
    if (all(_looks(path) == looks for path, looks in folders + files)
            and all(max(looks[4], looks[5]) < settled for _, looks in folders + files)):
        try:
            partial = f"{stamp}.{os.getpid()}.partial"
            with open(partial, "w", encoding="utf-8") as f:
                json.dump({"digest": digest, "generator": MACSIM_DIR, "binaries": expected_binaries,
                           "folders": folders, "files": files}, f)
            os.replace(partial, stamp)
        except OSError:
            pass  # a build folder that cannot be written: the digest is made each time
    return digest
