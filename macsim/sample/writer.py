"""Puts a Tree on disk: checks the target folder, clears an old sample Mac, writes every
entry in byte order of its path, sets owners, modes and times, and writes the marker last."""

import errno
import os
import stat
import time

from . import beneath, metadata, names
from .errors import Refusal
from .ids import host_id_base

# Lies in the tree's top folder while it is written, so that an interrupted run leaves a
# tree that has no marker (the launcher refuses it) but that make-sample may replace.
NOTE = ".clearnook-macsim-incomplete"


def _first_line(root, path):
    text = beneath.read_text(root, path)
    return None if text is None else text.split("\n", 1)[0]


def is_sample_mac(root):
    return names.MARKER_FIRST_LINE in (_first_line(root, names.MARKER), _first_line(root, NOTE))


def marker_fields(root):
    """The marker's lines as a set, or None when the tree has no readable marker."""
    text = beneath.read_text(root, names.MARKER)
    return None if text is None else set(text.splitlines())


def open_tree(folder, create=True):
    """The tree's folder, opened without following a link, in a parent folder that only the
    invoking user reaches; None when it does not exist and create is False."""
    parent, name = beneath.private_parent(folder)
    try:
        try:
            st = os.stat(name, dir_fd=parent, follow_symlinks=False)
        except FileNotFoundError:
            if not create:
                return None
            os.mkdir(name, 0o700, dir_fd=parent)
            st = os.stat(name, dir_fd=parent, follow_symlinks=False)
        if not stat.S_ISDIR(st.st_mode):
            raise Refusal(f"{os.path.abspath(folder)} exists and is not a folder")
        return os.open(name, beneath.DIR_FLAGS, dir_fd=parent)
    finally:
        os.close(parent)


def prepare(folder):
    """Opens folder as an empty place to write a tree in, or refuses (nothing deleted)."""
    root = open_tree(folder)
    try:
        if os.listdir(root) and not is_sample_mac(root):
            raise Refusal(f"{os.path.abspath(folder)} is not empty and is not a sample Mac (it has no "
                          f"{names.MARKER.lstrip('/')}); refusing to write into it, nothing was "
                          f"deleted. Name a new or empty folder, or an existing sample Mac.")
        _require_user_attributes(root, folder)
        if os.listdir(root):
            _write_note(root)
            os.fchmod(root, 0o755)
            try:
                beneath.remove_contents(root, keep=(NOTE,))
            except OSError as error:
                raise Refusal(f"the sample Mac in {os.path.abspath(folder)} cannot be cleaned ({error}); it is left "
                              f"partly deleted, without its marker. Remove what stops it by hand, then run "
                              f"make-sample again.") from error
    except BaseException:
        os.close(root)
        raise
    return root


def _require_user_attributes(root, folder):
    """Mac file metadata is kept in user.* extended attributes: a file system that drops them
    (or refuses them) would give a tree without it."""
    probe = metadata.PREFIX + "probe"
    try:
        os.setxattr(root, probe, b"1")
        kept = os.getxattr(root, probe) == b"1"
        os.removexattr(root, probe)
        reason = "they do not read back"
    except OSError as error:
        if error.errno != errno.EOPNOTSUPP:
            raise
        kept = False
        reason = error.strerror
    if not kept:
        raise Refusal(f"{os.path.abspath(folder)} lies on a file system that does not keep user extended "
                      f"attributes ({reason}); the sample Mac keeps Mac file metadata in them. Name a folder "
                      f"on ext4, btrfs, xfs or tmpfs.")


def _write_note(root):
    # Whatever stands at the note's name (a link the sandbox left, say) goes first.
    try:
        beneath.remove(root, NOTE)
    except FileNotFoundError:
        pass
    fd = os.open(NOTE, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o644, dir_fd=root)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(names.MARKER_FIRST_LINE + "\nincomplete: make-sample is writing this tree or was interrupted\n")


def _create(folder, name):
    return os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600, dir_fd=folder)


def _write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def write(tree, root, variant, generator_hash, without_tools=(), progress=None):
    """Writes tree into the open folder root, which prepare() has emptied; progress, when given,
    hears every ten seconds how far the writing is."""
    chown = os.geteuid() == 0
    base = host_id_base()
    _write_note(root)
    parents = beneath.Parents(root)

    def set_attributes(path, entry):
        owner = None
        if chown:
            uid, gid = tree.owner_of(path)
            owner = (base + uid, base + gid)
        if path == "/":
            if owner:
                os.fchown(root, *owner)
            os.fchmod(root, entry.mode)
            os.utime(root, (entry.mtime, entry.mtime))
            return
        folder, name = parents.of(path)
        beneath.set_attributes(folder, name, owner, entry.mode, entry.mtime, entry.kind == "link")

    paths = tree.sorted_paths()
    told = time.monotonic()
    for done, path in enumerate(paths):
        if progress and time.monotonic() - told >= 10:
            told = time.monotonic()
            progress(f"  {done * 100 // len(paths)} % written")
        entry = tree.entries[path]
        if path == "/" or entry.kind == "hardlink":
            continue
        folder, name = parents.of(path)
        if entry.kind == "dir":
            os.mkdir(name, 0o700, dir_fd=folder)
        elif entry.kind == "link":
            os.symlink(entry.target, name, dir_fd=folder)
        elif entry.kind == "whiteout":
            # Made without privilege (Linux lets anyone make the 0/0 device), understood by the
            # overlay whose lower layer the tree's usr is.
            os.mknod(name, stat.S_IFCHR | 0o600, os.makedev(0, 0), dir_fd=folder)
        else:
            fd = _create(folder, name)
            try:
                if entry.kind == "file":
                    _write_all(fd, entry.content)
                elif entry.kind == "sparse":
                    _write_all(fd, entry.content)
                    os.ftruncate(fd, entry.size)
                    os.pwrite(fd, entry.tail, entry.size - len(entry.tail))
                elif entry.kind == "copy":
                    with open(entry.source, "rb") as source:
                        while chunk := source.read(1 << 20):
                            _write_all(fd, chunk)
                elif entry.size:
                    os.posix_fallocate(fd, 0, entry.size)
            finally:
                os.close(fd)

    # Mac metadata while every entry still has the writer's own mode (setting user attributes
    # needs write permission on the entry); links carry none.
    for path in paths:
        values = tree.entries[path].xattrs
        if not values:
            continue
        if path == "/":
            for attribute, value in sorted(values.items()):
                os.setxattr(root, attribute, value)
        else:
            beneath.set_xattrs(*parents.of(path), values)

    # Second names once every file exists; they take the attributes of the file they share.
    for path in paths:
        entry = tree.entries[path]
        if entry.kind == "hardlink":
            *source_folder, source_name = beneath.split(entry.target)
            source = beneath.open_dir(root, "/".join(source_folder))
            try:
                folder, name = parents.of(path)
                os.link(source_name, name, src_dir_fd=source, dst_dir_fd=folder, follow_symlinks=False)
            finally:
                os.close(source)

    for path in paths:
        if tree.entries[path].kind not in ("dir", "hardlink"):
            set_attributes(path, tree.entries[path])
    # Deepest first, so a folder's own mode never stands in the way of what it holds.
    for path in reversed(paths):
        if tree.entries[path].kind == "dir" and path != "/":
            set_attributes(path, tree.entries[path])
    parents.close()

    _write_marker(tree, root, chown, base, variant, generator_hash, without_tools)
    os.unlink(NOTE, dir_fd=root)
    set_attributes("/", tree.entries["/"])


def _write_marker(tree, root, chown, base, variant, generator_hash, without_tools):
    lines = [names.MARKER_FIRST_LINE, f"variant {variant}", f"generator {generator_hash}"]
    lines += [f"without-tool {path}" for path in without_tools]
    text = "\n".join(lines + ["complete"]) + "\n"
    folder = beneath.open_dir(root, names.MACSIM_DIR)
    try:
        temporary = "marker.partial"
        fd = _create(folder, temporary)
        try:
            _write_all(fd, text.encode("utf-8"))
            if chown:
                os.fchown(fd, base + names.ROOT, base + names.WHEEL)
            os.fchmod(fd, 0o644)
            os.utime(fd, (tree.entries["/"].mtime,) * 2)
        finally:
            os.close(fd)
        os.rename(temporary, os.path.basename(names.MARKER), src_dir_fd=folder, dst_dir_fd=folder)
        beneath.touch_folder(folder, tree.entries[names.MACSIM_DIR].mtime)
    finally:
        os.close(folder)
