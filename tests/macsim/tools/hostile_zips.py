"""Zip archives for the unpacker's tests, well-formed and hostile. Each maker returns the bytes of
one archive; names and fields that Python's zipfile will not write are patched in afterwards."""

import io
import stat
import struct
import zipfile


def _info(name, mode, kind=stat.S_IFREG):
    info = zipfile.ZipInfo(name, date_time=(2024, 5, 1, 10, 0, 0))
    info.create_system = 3  # unix: the mode lies in the upper half of external_attr
    info.external_attr = (kind | mode) << 16
    if kind == stat.S_IFDIR:
        info.external_attr |= 0x10
    info.compress_type = zipfile.ZIP_STORED
    return info


def archive(entries, compress=False):
    """entries: (name, data, mode, kind) with kind a stat.S_IF* value; a link's data is its target."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data, mode, kind in entries:
            info = _info(name, mode, kind)
            if compress and kind == stat.S_IFREG:
                info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return out.getvalue()


def renamed(data, placeholder, name):
    """The archive with every occurrence of the placeholder name (same length) replaced."""
    assert len(placeholder) == len(name)
    return data.replace(placeholder, name)


def good():
    return archive([
        ("App.app/", b"", 0o755, stat.S_IFDIR),
        ("App.app/Contents/", b"", 0o755, stat.S_IFDIR),
        ("App.app/Contents/MacOS/App", b"#!/bin/sh\necho hi\n", 0o755, stat.S_IFREG),
        ("App.app/Contents/Info.plist", b"<plist/>\n", 0o644, stat.S_IFREG),
        ("App.app/Contents/Current", b"MacOS", 0o777, stat.S_IFLNK),
        ("__MACOSX/App.app/._Info.plist", b"junk", 0o644, stat.S_IFREG),
    ], compress=True)


def _plain(name, data=b"x", mode=0o644, kind=stat.S_IFREG):
    return archive([(name, data, mode, kind)])


def hostile():
    """(what, archive bytes) of every archive the unpacker must refuse."""
    cases = [
        ("absolute name", renamed(_plain("Xetc/evil"), b"Xetc/evil", b"/etc/evil")),
        ("dot-dot", renamed(_plain("aa/XX/evil"), b"aa/XX/evil", b"aa/../evil")),
        ("dot-dot at the start", renamed(_plain("XX/evil"), b"XX/evil", b"../evil")),
        ("link leaving", archive([("out", b"../../etc", 0o777, stat.S_IFLNK)])),
        ("absolute link", archive([("out", b"/etc/passwd", 0o777, stat.S_IFLNK)])),
        ("name through a link", archive([("sub/", b"", 0o755, stat.S_IFDIR),
                                         ("d", b"sub", 0o777, stat.S_IFLNK),
                                         ("d/x", b"x", 0o644, stat.S_IFREG)])),
        ("FIFO", _plain("fifo", b"", 0o644, stat.S_IFIFO)),
        ("device", _plain("dev", b"", 0o644, stat.S_IFCHR)),
        ("setuid", _plain("tool", b"x", 0o4755)),
        ("setgid", _plain("tool", b"x", 0o2755)),
        ("encrypted", _encrypted()),
        ("CRC mismatch", _crc_mismatch()),
        ("truncated", good()[: len(good()) // 2]),
        ("not an archive", b"\x89PNG\r\n\x1a\n" + b"\x00" * 200),
    ]
    return cases


def _encrypted():
    data = bytearray(_plain("secret", b"hidden"))
    # The general-purpose flag's bit 0 in the local and the central header.
    local = data.find(b"PK\x03\x04")
    central = data.find(b"PK\x01\x02")
    struct.pack_into("<H", data, local + 6, struct.unpack_from("<H", data, local + 6)[0] | 1)
    struct.pack_into("<H", data, central + 8, struct.unpack_from("<H", data, central + 8)[0] | 1)
    return bytes(data)


def _crc_mismatch():
    data = bytearray(_plain("file", b"the original content"))
    at = data.find(b"the original content")
    data[at] = ord("T")
    return bytes(data)


def many_entries(count):
    return archive([(f"f{i}", b"", 0o644, stat.S_IFREG) for i in range(count)])
