"""The built binaries that a sample Mac holds, and the generator hash that tells a tree
made by other sources or binaries (stale) from a current one."""

import hashlib
import os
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
    files = ["make-sample", "ids.env"]
    package = os.path.join(MACSIM_DIR, "sample")
    for root, dirs, names in os.walk(package):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in names:
            if not name.endswith(".pyc"):
                files.append(os.path.relpath(os.path.join(root, name), MACSIM_DIR))
    return sorted(files)


def generator_hash(build):
    """SHA-256 over the generator's sources and the binaries it installs, each with its name."""
    digest = hashlib.sha256()

    def add(name, path):
        digest.update(name.encode("utf-8") + b"\0")
        with open(path, "rb") as f:
            data = f.read()
        digest.update(len(data).to_bytes(8, "big"))
        digest.update(data)

    for relative in source_files():
        add("source:" + relative, os.path.join(MACSIM_DIR, relative))
    for built, macos_path in build.tools:
        add("tool:" + macos_path, built)
    add("app", build.app)
    add("codesign", build.codesign)
    if build.admin:
        add("admin", build.admin)
    return digest.hexdigest()
