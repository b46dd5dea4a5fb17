"""Puts a Tree on disk: checks the target folder, clears an old sample Mac, writes every
entry in byte order of its path, sets owners, modes and times, and writes the marker last."""

import os
import shutil
import stat

from . import names
from .errors import Refusal
from .ids import host_id_base

# Lies in the tree's top folder while it is written, so that an interrupted run leaves a
# tree that has no marker (the launcher refuses it) but that make-sample may replace.
NOTE = ".clearnook-macsim-incomplete"


def _first_line(path):
    try:
        with open(path, "rb") as f:
            return f.readline().rstrip(b"\n").decode("utf-8", "replace")
    except OSError:
        return None


def is_sample_mac(folder):
    marker = os.path.join(folder, names.MARKER.lstrip("/"))
    return names.MARKER_FIRST_LINE in (_first_line(marker), _first_line(os.path.join(folder, NOTE)))


def prepare(folder):
    """Makes folder an empty place to write a tree in, or refuses (nothing deleted)."""
    folder = os.path.realpath(folder)
    if folder == "/":
        raise Refusal("refusing to write a sample Mac over the machine's own root")
    if os.path.lexists(folder) and not os.path.isdir(folder):
        raise Refusal(f"{folder} exists and is not a folder")
    if not os.path.exists(folder):
        os.makedirs(folder)
        return folder
    if os.listdir(folder):
        if not is_sample_mac(folder):
            raise Refusal(f"{folder} is not empty and is not a sample Mac (it has no "
                          f"{names.MARKER.lstrip('/')}); refusing to write into it, nothing was "
                          f"deleted. Name a new or empty folder, or an existing sample Mac.")
        _write_note(folder)
        _clear(folder)
    return folder


def _write_note(folder):
    with open(os.path.join(folder, NOTE), "w", encoding="utf-8") as f:
        f.write(names.MARKER_FIRST_LINE + "\nincomplete: make-sample is writing this tree or was interrupted\n")


def _clear(folder):
    os.chmod(folder, 0o755)
    device = os.lstat(folder).st_dev
    with os.scandir(folder) as it:
        children = sorted(e.name for e in it if e.name != NOTE)
    for name in children:
        _remove(os.path.join(folder, name), device)


def _remove(path, device):
    st = os.lstat(path)
    if not stat.S_ISDIR(st.st_mode):
        os.unlink(path)
        return
    if st.st_dev != device:
        raise Refusal(f"{path} is another file system (a mount point?): unmount it first; "
                      f"the tree is left partly deleted, make-sample replaces it once it is gone")
    # Folders made unreadable on purpose (Full Disk Access and the like).
    os.chmod(path, 0o700)
    with os.scandir(path) as it:
        children = [e.name for e in it]
    for name in children:
        _remove(os.path.join(path, name), device)
    os.rmdir(path)


def write(tree, folder, variant, generator_hash):
    """Writes tree into folder, which prepare() has emptied."""
    chown = os.geteuid() == 0
    base = host_id_base()
    _write_note(folder)

    def host(path):
        return folder if path == "/" else os.path.join(folder, path.lstrip("/"))

    def set_attributes(path, entry):
        target = host(path)
        if chown:
            uid, gid = tree.owner_of(path)
            os.chown(target, base + uid, base + gid, follow_symlinks=False)
        if entry.kind != "link":
            os.chmod(target, entry.mode)
        os.utime(target, (entry.mtime, entry.mtime), follow_symlinks=False)

    paths = tree.sorted_paths()
    for path in paths:
        entry = tree.entries[path]
        target = host(path)
        if entry.kind == "dir":
            if path != "/":
                os.mkdir(target, 0o700)
        elif entry.kind == "link":
            os.symlink(entry.target, target)
        elif entry.kind == "hardlink":
            continue
        elif entry.kind == "copy":
            shutil.copyfile(entry.source, target, follow_symlinks=True)
        else:
            fd = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
            try:
                if entry.kind == "file":
                    view = memoryview(entry.content)
                    while view:
                        view = view[os.write(fd, view):]
                elif entry.size:
                    os.posix_fallocate(fd, 0, entry.size)
            finally:
                os.close(fd)

    # Second names once every file exists; they take the attributes of the file they share.
    for path in paths:
        entry = tree.entries[path]
        if entry.kind == "hardlink":
            os.link(host(entry.target), host(path), follow_symlinks=False)

    for path in paths:
        if tree.entries[path].kind not in ("dir", "hardlink"):
            set_attributes(path, tree.entries[path])
    # Deepest first, so a folder's own mode never stands in the way of what it holds.
    for path in reversed(paths):
        if tree.entries[path].kind == "dir" and path != "/":
            set_attributes(path, tree.entries[path])

    _write_marker(tree, folder, host, chown, base, variant, generator_hash)
    os.unlink(os.path.join(folder, NOTE))
    set_attributes("/", tree.entries["/"])


def _write_marker(tree, folder, host, chown, base, variant, generator_hash):
    marker = host(names.MARKER)
    temporary = marker + ".partial"
    text = "\n".join([names.MARKER_FIRST_LINE, f"variant {variant}", f"generator {generator_hash}",
                      "complete"]) + "\n"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    if chown:
        os.chown(temporary, base + names.ROOT, base + names.WHEEL)
    os.chmod(temporary, 0o644)
    os.utime(temporary, (tree.entries["/"].mtime,) * 2)
    os.rename(temporary, marker)
    parent = names.MACSIM_DIR
    os.utime(host(parent), (tree.entries[parent].mtime,) * 2)
