"""The image beside a tree that holds a sandbox's changes (<tree>.macsim-changes, made by the
launcher when host root starts it): whether a sandbox holds the tree, and whether the image can
carry another start. A sandbox is known by its locks alone, never by the words of a message: the
launcher locks the tree's folder while it runs, and the image's open file, which the loop device
keeps, while the image is mounted (also after the launcher is gone, until its mount ends)."""

import fcntl
import os
import struct
import subprocess
import time

CHANGES = ".macsim-changes"

# How long a tree whose image an ended sandbox still mounts (its last processes end, its data is
# written back) is waited for.
MOUNT_WAIT = 60
# The host's file system keeps this much free of any image, as the launcher reckons it.
HOST_KEPT_MAX = 1 << 30
# Below this room on the host the launcher refuses a tree whose image may take more.
HOST_ROOM_MIN = 16 << 20


def _locked(parent, name, flags):
    """Whether another open file holds a lock on the file: asked by taking a shared one for a moment."""
    try:
        fd = os.open(name, flags | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC, dir_fd=parent)
    except OSError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
        fcntl.flock(fd, fcntl.LOCK_UN)
        return False
    except BlockingIOError:
        return True
    except OSError:
        return False
    finally:
        os.close(fd)


def _loop_backed(path):
    try:
        names = os.listdir("/sys/block")
    except OSError:
        return False
    for name in names:
        if not name.startswith("loop"):
            continue
        try:
            with open(f"/sys/block/{name}/loop/backing_file", encoding="utf-8", errors="replace") as f:
                if f.read().strip() == path:
                    return True
        except OSError:
            pass
    return False


def in_use(parent, name, folder):
    """"running" while a launcher holds the tree, "mounted" while its image is mounted without one
    (a sandbox that ended and lets go of it), else None."""
    if _locked(parent, name, os.O_RDONLY | os.O_DIRECTORY):
        return "running"
    if _locked(parent, name + CHANGES, os.O_RDONLY) or _loop_backed(os.path.realpath(folder) + CHANGES):
        return "mounted"
    return None


def wait_unmounted(parent, name, folder):
    """None once no sandbox holds the tree, waiting a while for an ended one's mount to go; else
    what holds it."""
    end = time.monotonic() + MOUNT_WAIT
    while True:
        use = in_use(parent, name, folder)
        if use != "mounted" or time.monotonic() > end:
            return use
        time.sleep(0.1)


def _superblock(fd):
    data = os.pread(fd, 1024, 1024)
    if len(data) < 1024 or struct.unpack_from("<H", data, 0x38)[0] != 0xEF53:
        return None
    inodes, blocks_lo, _, free_lo, free_inodes = struct.unpack_from("<5I", data, 0)
    log_block = struct.unpack_from("<I", data, 0x18)[0]
    state = struct.unpack_from("<H", data, 0x3A)[0]
    incompat = struct.unpack_from("<I", data, 0x60)[0]
    blocks_hi = free_hi = 0
    if incompat & 0x80:  # 64bit
        blocks_hi, _, free_hi = struct.unpack_from("<3I", data, 0x150)
    return {"block": 1024 << log_block, "blocks": blocks_hi << 32 | blocks_lo, "free": free_hi << 32 | free_lo,
            "inodes": inodes, "free_inodes": free_inodes, "errors": bool(state & 2), "recovery": bool(incompat & 4)}


def _e2fsck():
    for path in ("/usr/sbin/e2fsck", "/sbin/e2fsck"):
        if os.access(path, os.X_OK):
            return path
    return None


def fault(parent, name, folder):
    """What keeps the image from carrying another start, in words; None when nothing (or when
    there is no image). Read with the image unmounted: full (little room or few inodes left), its
    file system noted errors or fails a check, or what it may still take on the host is more
    than the host's file system has free, where that has next to no room left."""
    try:
        fd = os.open(name + CHANGES, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC, dir_fd=parent)
    except FileNotFoundError:
        return None
    except OSError as error:
        return f"its changes cannot be read ({error.strerror})"
    try:
        st = os.fstat(fd)
        if not (st.st_mode & 0o170000 == 0o100000):
            return "its changes are no regular file"
        sb = _superblock(fd)
        if sb is None:
            return "its changes hold no file system"
        if sb["errors"]:
            return "its changes' file system noted errors"
        if sb["recovery"]:
            return "its changes' file system was not closed"
        capacity = sb["blocks"] * sb["block"]
        free = sb["free"] * sb["block"]
        if free < min(256 << 20, capacity // 16) or sb["free_inodes"] < min(1000, sb["inodes"] // 16):
            return "its changes filled their file system"
        host = os.statvfs(parent)
        host_free = host.f_bavail * host.f_frsize
        kept = min(HOST_KEPT_MAX, host.f_blocks * host.f_frsize // 20)
        more = max(st.st_size - st.st_blocks * 512, 0)
        # With less room the launcher bounds a start to what the host has; with next to none it
        # refuses the tree, which is then made again (its image smaller).
        if more + kept > host_free and host_free < kept + HOST_ROOM_MIN:
            return (f"its changes may take {more >> 20} MiB more, and the host's file system has "
                    f"{host_free >> 20} MiB free")
        check = _e2fsck()
        if check is not None:
            done = subprocess.run([check, "-n", "-f", f"/proc/self/fd/{fd}"], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(fd,),
                                  env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL": "C"})
            if done.returncode != 0:
                return "its changes' file system fails its check"
        return None
    finally:
        os.close(fd)
