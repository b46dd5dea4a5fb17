"""Host-side access to a tree that a sandbox may have changed. Every path is reached one component
at a time from the tree's folder, opened once, and no component is ever a link that gets followed
(O_NOFOLLOW, and the *at calls with dir_fd); what is read must be a regular file, opened without
blocking. So nothing the sandbox left in the tree (a link to a host file, a FIFO in place of the
marker) leads a write, a deletion or a read of the host's tools out of the tree or makes them hang."""

import os
import stat

from .errors import Refusal

DIR_FLAGS = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC
# For folders only passed through: search permission is enough, also where reading is not allowed.
PATH_FLAGS = os.O_PATH | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC


def private_parent(folder):
    """Opens the folder that is to hold a tree: it must be the invoking user's, mode 0700, so that
    no other host user reaches the tree (nor runs what lies in it). Missing folders of the path are
    made so. Returns (descriptor of the parent, the tree's name in it)."""
    folder = os.path.abspath(folder)
    name = os.path.basename(folder)
    if folder == "/" or not name:
        raise Refusal("refusing to write a sample Mac over the machine's own root")
    parent = os.path.realpath(os.path.dirname(folder))
    _make_private(parent)
    fd = os.open(parent, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    st = os.fstat(fd)
    if st.st_uid != os.geteuid() or stat.S_IMODE(st.st_mode) != 0o700:
        os.close(fd)
        raise Refusal(f"{parent} must be your folder with mode 0700 (it is {stat.S_IMODE(st.st_mode):04o}, owned by "
                      f"uid {st.st_uid}): a tree lies in a folder that only its user can enter. Use a new folder "
                      f"for it, e.g. <build>/macs/")
    return fd, name


def _make_private(path):
    if os.path.lexists(path):
        return
    _make_private(os.path.dirname(path))
    os.mkdir(path, 0o700)
    os.chmod(path, 0o700)


def split(path):
    return [part for part in path.split("/") if part]


def open_dir(root, path):
    """The folder at path (relative to root), reached without following a link (an O_PATH
    descriptor, for the *at calls)."""
    fd = os.dup(root)
    try:
        for part in split(path):
            child = os.open(part, PATH_FLAGS, dir_fd=fd)
            os.close(fd)
            fd = child
    except BaseException:
        os.close(fd)
        raise
    return fd


class Parents:
    """Descriptors of the folders that hold the entries being written, one at a time: the writer
    goes through paths in order, so the folder of the last entry is usually the next one's."""

    def __init__(self, root):
        self.root = root
        self.path = None
        self.fd = None

    def of(self, path):
        """(folder descriptor, name) of path, an in-tree path like /Users/anna/Desktop."""
        parts = split(path)
        folder = "/".join(parts[:-1])
        if folder != self.path:
            self.close()
            self.fd = open_dir(self.root, folder)
            self.path = folder
        return self.fd, parts[-1]

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
        self.path = self.fd = None


def read_text(root, path, limit=4096):
    """The text (at most limit bytes) of the regular file at path, or None: missing, a link on the
    way, not a regular file (a FIFO is never waited for), or unreadable."""
    data = read_bytes(root, path, limit)
    return None if data is None else data.decode("utf-8", "replace")


def read_bytes(root, path, limit):
    """The first limit bytes of the regular file at path, or None, as read_text."""
    parts = split(path)
    try:
        folder = open_dir(root, "/".join(parts[:-1]))
    except OSError:
        return None
    try:
        fd = os.open(parts[-1], os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC,
                     dir_fd=folder)
    except OSError:
        return None
    finally:
        os.close(folder)
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None
        chunks = []
        while limit > 0:
            chunk = os.read(fd, min(limit, 1 << 20))
            if not chunk:
                break
            chunks.append(chunk)
            limit -= len(chunk)
    except OSError:
        return None
    finally:
        os.close(fd)
    return b"".join(chunks)


def set_attributes(folder, name, uid_gid, mode, mtime, is_link):
    """Owner, mode and time of the entry name in folder; a link's own, never its target's."""
    if is_link:
        if uid_gid:
            os.chown(name, *uid_gid, dir_fd=folder, follow_symlinks=False)
        os.utime(name, (mtime, mtime), dir_fd=folder, follow_symlinks=False)
        return
    fd = os.open(name, os.O_PATH | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=folder)
    try:
        if stat.S_ISLNK(os.fstat(fd).st_mode):
            raise OSError(f"{name} became a link while it was written")
        # An O_PATH descriptor reaches exactly this file through /proc.
        path = f"/proc/self/fd/{fd}"
        if uid_gid:
            os.chown(path, *uid_gid)
        os.chmod(path, mode)
        os.utime(path, (mtime, mtime))
    finally:
        os.close(fd)


def set_xattrs(folder, name, values):
    """Sets the extended attributes {name: bytes} of the entry name in folder, never a link's
    target (Linux keeps no user attributes on links anyway)."""
    fd = os.open(name, os.O_PATH | os.O_NOFOLLOW | os.O_CLOEXEC, dir_fd=folder)
    try:
        if stat.S_ISLNK(os.fstat(fd).st_mode):
            raise OSError(f"{name} became a link while it was written")
        for attribute, value in sorted(values.items()):
            os.setxattr(f"/proc/self/fd/{fd}", attribute, value)
    finally:
        os.close(fd)


def remove_contents(folder, keep=()):
    """Deletes everything in the open folder but the names in keep: links and other files are
    unlinked, never followed; folders made unreadable are opened up first; another file system
    below stops it (Refusal)."""
    device = os.fstat(folder).st_dev
    for name in sorted(os.listdir(folder)):
        if name not in keep:
            _remove(folder, name, device)


def remove(folder, name):
    """Deletes the entry name of the open folder, and all it holds, as remove_contents does."""
    _remove(folder, name, os.fstat(folder).st_dev)


def touch_folder(fd, mtime):
    """The modification time of the folder open (O_PATH) as fd."""
    os.utime(f"/proc/self/fd/{fd}", (mtime, mtime))


def _ids(st):
    return st.st_dev, st.st_ino


def _open_folder(folder, name, st, device):
    """Opens the folder name (st: its lstat) to delete what it holds: the same file system only,
    opened up first if it was made unreadable, and still the folder that was looked at."""
    if st.st_dev != device:
        raise Refusal(f"{name} is another file system (a mount point?): unmount it first; the tree is left "
                      f"partly deleted, make-sample replaces it once it is gone")
    # Folders made unreadable on purpose (Full Disk Access and the like).
    set_attributes(folder, name, None, 0o700, st.st_mtime, False)
    child = os.open(name, DIR_FLAGS, dir_fd=folder)
    if _ids(os.fstat(child)) != _ids(st):
        os.close(child)
        raise OSError(f"{name} changed while it was deleted")
    return child


def _remove(folder, name, device):
    st = os.stat(name, dir_fd=folder, follow_symlinks=False)
    if not stat.S_ISDIR(st.st_mode):
        os.unlink(name, dir_fd=folder)
        return
    # Without recursion and with one folder open at a time, however deep the tree: the way back up
    # is "..", checked against the way down.
    path = []  # (name, ids of the folder that holds it)
    fd = os.dup(folder)
    try:
        while True:
            child = _open_folder(fd, name, st, device)
            path.append((name, _ids(os.fstat(fd))))
            os.close(fd)
            fd = child
            name = None
            while name is None:
                for entry in sorted(os.listdir(fd)):
                    entry_st = os.stat(entry, dir_fd=fd, follow_symlinks=False)
                    if not stat.S_ISDIR(entry_st.st_mode):
                        os.unlink(entry, dir_fd=fd)
                    elif name is None:
                        name, st = entry, entry_st
                if name is not None:
                    break
                # Empty: up, and delete it.
                done, parent_ids = path.pop()
                parent = os.open("..", DIR_FLAGS, dir_fd=fd)
                os.close(fd)
                fd = parent
                if _ids(os.fstat(fd)) != parent_ids:
                    raise OSError(f"the folder holding {done} changed while it was deleted")
                os.rmdir(done, dir_fd=fd)
                if not path:
                    return
    finally:
        os.close(fd)
