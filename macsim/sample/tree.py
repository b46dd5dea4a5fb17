"""An in-memory description of a sample Mac, filled by the skeleton and the variants and
written to disk in one pass by writer.py.

Paths are in-tree absolute paths ("/Users/anna/Desktop"). Owners are sandbox ids (uid, gid);
the writer maps them to host ids. Nothing touches the disk until the tree is written, so a
variant may change or remove what the skeleton added.
"""

import plistlib
import posixpath
from dataclasses import dataclass, field

from . import names

# Every entry's modification time unless it says otherwise: 2024-05-01 10:00:00 UTC.
EPOCH = 1714557600
DAY = 86400


def days_before(days):
    """A modification time `days` days before EPOCH, for content that must look old."""
    return EPOCH - int(days * DAY)


@dataclass
class Entry:
    kind: str                 # "dir", "file", "big", "sparse", "copy", "link", "hardlink", "whiteout"
    mode: int = 0o644
    owner: tuple = None       # (uid, gid) in the sandbox; None: the owner rule for the path
    mtime: int = EPOCH
    content: bytes = b""      # file
    size: int = 0             # big: bytes allocated with posix_fallocate; sparse: the file's length
    tail: bytes = b""         # sparse: the bytes at its end (content: those at its start)
    source: str = ""          # copy: a file on the host
    target: str = ""          # link; hardlink: the in-tree path of the file it shares
    xattrs: dict = field(default_factory=dict)   # Mac metadata attribute name -> bytes (metadata.py)


@dataclass
class Tree:
    entries: dict = field(default_factory=dict)
    owner_rules: dict = field(default_factory=dict)   # prefix -> (uid, gid)
    autostart: list = field(default_factory=list)

    # -- adding -------------------------------------------------------------------------

    def dir(self, path, mode=0o755, owner=None, mtime=EPOCH):
        path = _norm(path)
        self._parents(path)
        self.entries[path] = Entry("dir", mode=mode, owner=owner, mtime=mtime)
        return path

    def dirs(self, parent, children, mode=0o755, owner=None, mtime=EPOCH):
        for child in children:
            self.dir(posixpath.join(parent, child), mode=mode, owner=owner, mtime=mtime)

    def file(self, path, content=b"", mode=0o644, owner=None, mtime=EPOCH):
        if isinstance(content, str):
            content = content.encode("utf-8")
        return self._put(path, Entry("file", mode=mode, owner=owner, mtime=mtime, content=content))

    def big_file(self, path, size, mode=0o644, owner=None, mtime=EPOCH):
        """A file whose `size` bytes of blocks are allocated, not written (reads as zeros)."""
        return self._put(path, Entry("big", mode=mode, owner=owner, mtime=mtime, size=int(size)))

    def sparse_file(self, path, head, size, tail=b"", mode=0o644, owner=None, mtime=EPOCH):
        """A file of `size` bytes: `head` at its start, `tail` at its end, a hole between."""
        if len(head) + len(tail) > size:
            raise ValueError(f"{path}: head and tail exceed {size} bytes")
        return self._put(path, Entry("sparse", mode=mode, owner=owner, mtime=mtime, content=head, size=int(size),
                                     tail=tail))

    def copy(self, path, source, mode=0o755, owner=None, mtime=EPOCH):
        return self._put(path, Entry("copy", mode=mode, owner=owner, mtime=mtime, source=source))

    def link(self, path, target, owner=None, mtime=EPOCH):
        return self._put(path, Entry("link", mode=0o777, owner=owner, mtime=mtime, target=target))

    def whiteout(self, path):
        """Nothing at path, and nothing of the host's either: an overlay whiteout (a character
        device 0/0). Only under /usr, which the launcher lays over the host's /usr."""
        if not _norm(path).startswith("/usr/"):
            raise ValueError(f"a whiteout only hides the host's /usr: {path}")
        return self._put(path, Entry("whiteout", mode=0o000))

    def hardlink(self, path, target):
        """A second name of the file at `target` (written earlier in this tree); it shares its inode
        and so its owner, mode and time."""
        return self._put(path, Entry("hardlink", target=_norm(target)))

    def plist(self, path, value, binary=False, mode=0o644, owner=None, mtime=EPOCH):
        """A property list, XML or binary, keys sorted so the bytes never vary."""
        fmt = plistlib.FMT_BINARY if binary else plistlib.FMT_XML
        return self.file(path, plistlib.dumps(value, fmt=fmt, sort_keys=True),
                         mode=mode, owner=owner, mtime=mtime)

    def state(self, facility, key, value):
        """A state file that steers the stand-ins (writable by the sample user, as all
        simulation files are)."""
        folder = self.dir(posixpath.join(names.STATE_DIR, facility), mode=0o777)
        return self.file(posixpath.join(folder, key), value + "\n", mode=0o666)

    def add_autostart(self, *bundles):
        for bundle in bundles:
            bundle = _norm(bundle)
            if bundle not in self.autostart:
                self.autostart.append(bundle)

    def own(self, prefix, owner):
        """Entries at and under prefix that name no owner get this one."""
        self.owner_rules[_norm(prefix)] = owner

    # -- changing -----------------------------------------------------------------------

    def remove(self, path):
        """Removes path and everything under it."""
        path = _norm(path)
        for p in [p for p in self.entries if p == path or p.startswith(path.rstrip("/") + "/")]:
            del self.entries[p]
        self.autostart = [b for b in self.autostart if b != path and not b.startswith(path + "/")]

    def __contains__(self, path):
        return _norm(path) in self.entries

    def __getitem__(self, path):
        return self.entries[_norm(path)]

    # -- reading, for the writer --------------------------------------------------------

    def owner_of(self, path):
        entry = self.entries[path]
        if entry.owner is not None:
            return entry.owner
        best = ""
        for prefix in self.owner_rules:
            if (path == prefix or path.startswith(prefix.rstrip("/") + "/")) and len(prefix) > len(best):
                best = prefix
        return self.owner_rules.get(best, names.ROOT_OWNER)

    def sorted_paths(self):
        """Byte order of the names: every folder comes before what it holds."""
        return sorted(self.entries, key=lambda p: p.encode("utf-8"))

    # -- internals ----------------------------------------------------------------------

    def _put(self, path, entry):
        path = _norm(path)
        if path == "/":
            raise ValueError("the root is a folder")
        self._parents(path)
        self.entries[path] = entry
        return path

    def _parents(self, path):
        parent = posixpath.dirname(path)
        missing = []
        while parent not in self.entries:
            missing.append(parent)
            if parent == "/":
                break
            parent = posixpath.dirname(parent)
        for p in missing:
            self.entries[p] = Entry("dir", mode=0o755)
        if parent in self.entries and self.entries[parent].kind != "dir":
            raise ValueError(f"{parent} is not a folder")


def _norm(path):
    if not path.startswith("/") or "\0" in path:
        raise ValueError(f"not an absolute in-tree path: {path!r}")
    parts = path.split("/")
    if ".." in parts or "." in parts:
        raise ValueError(f"no . or .. in tree paths: {path!r}")
    return "/" + "/".join(p for p in parts if p)
