"""The shape a sample Mac keeps for the launcher to start in it, read from the host one component
at a time and following no link. A tree the sandbox broke (its root moved /Users away, made
/opt/out or the display's folder a link, listed a missing path as protected) is then made again instead of stopping every
later start."""

import os
import stat

from . import beneath, names

# Folders the launcher opens or mounts onto, and those a sample always has: each a real folder.
FOLDERS = ["Users", "Users/anna", "Applications", "Library", "System", "private", "private/etc", "private/tmp",
           "private/var", "private/var/macsim", "private/var/run/macsim", "usr", "usr/bin", "usr/sbin",
           "usr/libexec", "opt", "opt/clearnook", "opt/out", "dev", "proc", "sys"]
# Mount points the launcher makes where they are missing (the display's socket folder): each
# missing or a real folder; one in its place (a file, a FIFO, a link) stops the launcher.
MOUNT_POINTS = ["private/tmp/.X11-unix"]
# The links at the top, as on a Mac and for Debian's merged /usr.
LINKS = {"etc": "private/etc", "tmp": "private/tmp", "var": "private/var", "bin": "usr/bin", "sbin": "usr/sbin",
         "lib": "usr/lib", "lib64": "usr/lib64"}
PROTECTED_LIST = names.MACSIM_DIR + "/protected"


def _lstat(root, path):
    """The entry at path (relative to root), no link followed on the way or at its end; None when
    it is missing or the way to it is not folders alone."""
    parts = beneath.split(path)
    try:
        folder = beneath.open_dir(root, "/".join(parts[:-1]))
    except OSError:
        return None
    try:
        return os.stat(parts[-1], dir_fd=folder, follow_symlinks=False)
    except OSError:
        return None
    finally:
        os.close(folder)


def fault(root):
    """What is wrong with the shape of the tree open as root, in a few words; None when nothing."""
    for path in FOLDERS:
        st = _lstat(root, path)
        if st is None or not stat.S_ISDIR(st.st_mode):
            return f"/{path} is {'missing' if st is None else 'not a folder'}"
    for path in MOUNT_POINTS:
        st = _lstat(root, path)
        if st is not None and not stat.S_ISDIR(st.st_mode):
            return f"/{path} is not a folder"
    for link, target in LINKS.items():
        try:
            if os.readlink(link, dir_fd=root) != target:
                return f"/{link} no longer leads to /{target}"
        except OSError:
            return f"/{link} is not the link to /{target}"
    if _lstat(root, PROTECTED_LIST) is None:
        return None  # a sample without protected paths
    listed = beneath.read_text(root, PROTECTED_LIST, 1 << 16)
    if listed is None:
        return f"{PROTECTED_LIST} is not a readable file"
    # The launcher binds each path read-only and refuses to start when one is missing.
    for line in listed.splitlines():
        if not line or line.startswith("#"):
            continue
        st = _lstat(root, line) if line.startswith("/") and len(line) > 1 else None
        if st is None:
            return f"{PROTECTED_LIST} lists {line}, which is missing or reached through a link"
        if stat.S_ISLNK(st.st_mode):
            return f"{PROTECTED_LIST} lists {line}, which is a link"
    return None
