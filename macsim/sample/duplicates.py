"""Duplicate files and folders for the duplicates page: a holiday folder copied whole (one of its
photos also on the Desktop), near-copies that must not match (a pair equal but for the middle, a
project differing only in a hidden file, folders holding an application, an iCloud file not
downloaded), a copy anna may not read, a hard-linked pair, a copy that cannot be moved, copies
outside the home folders and on a USB stick. Table in macsim/README.md."""

import functools
import hashlib
import os
import stat
import tempfile

from .apps import App, add_app
from .metadata import mac_metadata
from .names import ANNA, HOME
from .tree import days_before

MiB = 1024 * 1024
KiB = 1024


# Where made contents are kept between runs (the build folder's; none: made every time). The
# bytes depend only on seed and size, so every tree of every variant shares them; the folder's
# number changes whenever the way they are made does.
_kept = None


def content(seed, size):
    """`size` bytes that depend only on `seed`: each 32 bytes a digest, so no two seeds share a
    block and no file compresses to nothing."""
    return _content(seed, (size + 31) // 32 * 32)[:size]


@functools.lru_cache(maxsize=None)
def _content(seed, size):
    kept = os.path.join(_kept, f"{seed}-{size}") if _kept else None
    if kept:
        try:
            fd = os.open(kept, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
            try:
                info = os.fstat(fd)
                if stat.S_ISREG(info.st_mode) and info.st_size == size:
                    with os.fdopen(os.dup(fd), "rb") as f:
                        data = f.read()
                    if len(data) == size:
                        return data
            finally:
                os.close(fd)
        except OSError:
            pass
    prefix = hashlib.sha256(f"{seed}:".encode())
    blocks = []
    for counter in range(size // 32):
        block = prefix.copy()
        block.update(str(counter).encode())
        blocks.append(block.digest())
    data = b"".join(blocks)
    if kept:
        try:
            os.makedirs(_kept, mode=0o700, exist_ok=True)
            with tempfile.NamedTemporaryFile(dir=_kept, prefix=".partial-", delete=False) as f:
                f.write(data)
            os.replace(f.name, kept)
        except OSError:
            pass
    return data


def created(tree, path, days):
    """A creation date `days` before the sample's time."""
    mac_metadata(tree, path, created=days_before(days))


PHOTOS = {
    "Tag 1/IMG_01.jpg": ("img01", MiB + 512 * KiB),
    "Tag 1/IMG_02.jpg": ("img02", MiB + 256 * KiB),
    "IMG_03.jpg": ("img03", MiB + 768 * KiB),
}


def holiday(tree, folder, days):
    for name, (seed, size) in PHOTOS.items():
        tree.file(f"{folder}/{name}", content(seed, size), mtime=days_before(days))
    created(tree, folder, days)


def duplicates(tree, build):
    global _kept
    _kept = os.path.join(build.folder, "macsim", "sample-content-1")
    pictures = HOME + "/Pictures/Urlaub Italien"
    copy = HOME + "/Downloads/Urlaub Italien Kopie"
    holiday(tree, pictures, 300)
    holiday(tree, copy, 200)
    # IMG_02 three times: its oldest copy is the one in the copied folder.
    created(tree, pictures + "/Tag 1/IMG_02.jpg", 250)
    created(tree, copy + "/Tag 1/IMG_02.jpg", 280)
    tree.file(HOME + "/Desktop/IMG_02.jpg", content("img02", MiB + 256 * KiB), mtime=days_before(10))
    created(tree, HOME + "/Desktop/IMG_02.jpg", 10)

    # Equal in length, first and last 64 KiB: only the middle tells them apart.
    contract = bytearray(content("vertrag", 3 * MiB))
    tree.file(HOME + "/Documents/Vertrag.pdf", bytes(contract))
    contract[3 * MiB // 2] ^= 0xFF
    tree.file(HOME + "/Downloads/Vertrag (1).pdf", bytes(contract))

    # Equal but for a hidden file: the folders are no pair, their data file is.
    for folder, secret in [(HOME + "/Documents/Projekt", "KEY=1\n"), (HOME + "/Downloads/Projekt Kopie", "KEY=2\n")]:
        tree.file(folder + "/Daten.bin", content("projekt", MiB + 64 * KiB))
        tree.file(folder + "/.env", secret)

    # An application inside makes a folder unique.
    for folder in [HOME + "/Documents/Werkzeuge", HOME + "/Downloads/Werkzeuge Kopie"]:
        tree.file(folder + "/Anleitung.pdf", content("anleitung", MiB + 128 * KiB))
        add_app(tree, build, App(folder + "/Helfer.app", "de.werkzeuge.Helfer", "1.0", "1", owner=ANNA))

    # A copy anna may not read matches nothing. Allocated, not written (they read as zeros; no
    # other file has their size), and above 16 MiB, which the generator's own tests do not read.
    invoice = 17 * MiB + 44 * KiB
    tree.big_file(HOME + "/Documents/Rechnung 2023.pdf", invoice)
    tree.big_file(HOME + "/Desktop/Rechnung 2023.pdf", invoice)
    tree.big_file(HOME + "/Downloads/Rechnung 2023 gesperrt.pdf", invoice, mode=0o000)

    # Two names of one file are one copy.
    tree.file(HOME + "/Music/Hörbuch.m4a", content("hoerbuch", MiB + 96 * KiB))
    tree.hardlink(HOME + "/Music/Hörbuch Link.m4a", HOME + "/Music/Hörbuch.m4a")

    # The newer copy lies where it cannot be moved from (the folder is 0555, see large_files).
    slides = content("praesentation", MiB + 160 * KiB)
    tree.file(HOME + "/Documents/Präsentation.pdf", slides)
    created(tree, HOME + "/Documents/Präsentation.pdf", 90)
    tree.file(HOME + "/Downloads/Schreibgeschützt/Präsentation.pdf", slides)
    created(tree, HOME + "/Downloads/Schreibgeschützt/Präsentation.pdf", 30)

    # Outside the six folders: found on the whole disk (/Users/Shared), never (~/Library).
    tree.file("/Users/Shared/Urlaub/IMG_03.jpg", content("img03", MiB + 768 * KiB))
    tree.file(HOME + "/Library/Application Support/Fotos/IMG_03.jpg", content("img03", MiB + 768 * KiB))
    stick = "/Volumes/USB-Stick/Sicherung/Urlaub Italien"
    holiday(tree, stick, 100)

    # One file of the pair is in iCloud and not downloaded: the folders differ, the other file pairs.
    for folder, state in [(HOME + "/Documents/iCloud Ablage", "not-downloaded"),
                          (HOME + "/Downloads/iCloud Ablage Kopie", None)]:
        tree.file(folder + "/Tabelle.xlsx", content("tabelle", MiB + 224 * KiB))
        tree.file(folder + "/Bericht.pdf", content("bericht", MiB + 192 * KiB))
        if state:
            mac_metadata(tree, folder + "/Bericht.pdf", icloud=state)
