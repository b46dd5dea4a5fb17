"""Shared by the macsim tests: making sample trees in temporary folders, listing them, and
removing them again (also when folders were made unreadable)."""

import hashlib
import os
import stat
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
MAKE_SAMPLE = os.path.join(CHECKOUT, "macsim", "make-sample")
BUILD = os.environ.get("MACSIM_BUILD_DIR", os.path.join(CHECKOUT, "build"))
BIN = os.path.join(BUILD, "macsim", "bin")
TMP = os.environ.get("MACSIM_TEST_TMP") or None
AS_ROOT = os.geteuid() == 0
MARKER = "private/var/macsim/marker"


def host_id_base():
    with open(os.path.join(CHECKOUT, "macsim", "ids.env"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("MACSIM_HOST_ID_BASE="):
                return int(line.split("=", 1)[1])
    raise AssertionError("no MACSIM_HOST_ID_BASE in macsim/ids.env")


def make_sample(folder, *args, build=BUILD, check=True, make_sample=MAKE_SAMPLE):
    result = subprocess.run([make_sample, folder, "--build", build, *args],
                            capture_output=True, text=True, timeout=300)
    if check and result.returncode != 0:
        raise AssertionError(f"make-sample failed ({result.returncode}): {result.stderr}")
    return result


def print_hash(build=BUILD, make_sample=MAKE_SAMPLE):
    result = subprocess.run([make_sample, "--print-hash", "--build", build],
                            capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError(f"make-sample --print-hash failed: {result.stderr}")
    return result.stdout.strip()


def remove_tree(path):
    """rm -rf that restores folder modes first and never follows links."""
    if not os.path.lexists(path):
        return
    st = os.lstat(path)
    if not stat.S_ISDIR(st.st_mode):
        os.unlink(path)
        return
    os.chmod(path, 0o700)
    for name in os.listdir(path):
        remove_tree(os.path.join(path, name))
    os.rmdir(path)


class TempFolder:
    """A temporary folder in the build folder's test area, removed afterwards."""

    def __enter__(self):
        if TMP:
            os.makedirs(TMP, exist_ok=True)
        self.path = tempfile.mkdtemp(prefix="macsim-", dir=TMP)
        return self.path

    def __exit__(self, *exc):
        remove_tree(self.path)


def listing(root):
    """Every entry below root with type, mode, size, times, owners, content digest and Mac metadata."""
    rows = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(dirs + files):
            path = os.path.join(folder, name)
            st = os.lstat(path)
            row = [os.path.relpath(path, root), stat.filemode(st.st_mode), oct(st.st_mode),
                   st.st_size, st.st_mtime_ns, st.st_uid, st.st_gid]
            if stat.S_ISLNK(st.st_mode):
                row.append(os.readlink(path))
            elif stat.S_ISREG(st.st_mode) and st.st_size <= 16 * 1024 * 1024:
                with open(path, "rb") as f:
                    row.append(hashlib.sha256(f.read()).hexdigest())
            if not stat.S_ISLNK(st.st_mode):
                row.append(mac_metadata(path))
            rows.append(tuple(row))
    st = os.lstat(root)
    rows.append((".", oct(st.st_mode), st.st_mtime_ns, st.st_uid, st.st_gid))
    return rows


def mac_metadata(path):
    """The entry's Mac file metadata (user.macsim.* and the rootless mark), sorted by name."""
    return tuple(sorted((name, os.getxattr(path, name, follow_symlinks=False))
                        for name in os.listxattr(path, follow_symlinks=False)
                        if name.startswith("user.macsim.") or name == "user.com.apple.rootless"))


def marker_lines(tree):
    with open(os.path.join(tree, MARKER), encoding="utf-8") as f:
        return f.read().splitlines()
