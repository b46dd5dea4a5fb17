"""Mac file metadata that Linux lacks, kept as user.macsim.* extended attributes of the tree's
entries (rows in macsim/README.md, "File metadata"). mac_metadata() is the one way to give an
entry such metadata; the writer sets the attributes, and make-sample refuses a file system that
drops them."""

import math

PREFIX = "user.macsim."
CREATION_DATE = PREFIX + "creation-date"      # NSURLCreationDateKey
LAST_USED_DATE = PREFIX + "last-used-date"    # Spotlight's kMDItemLastUsedDate
FLAGS = PREFIX + "flags"                      # st_flags, as the names chflags takes: "uchg,hidden"
ROOTLESS = "user.com.apple.rootless"          # System Integrity Protection's mark, under its own name
ICLOUD = PREFIX + "icloud"                    # an iCloud item and its downloading status
ATTRIBUTES = (CREATION_DATE, LAST_USED_DATE, FLAGS, ROOTLESS, ICLOUD)

# The flag names chflags takes, as macsim/tools/framework/MacsimFlags.h reads them.
FLAG_NAMES = ("arch", "archived", "opaque", "nodump", "dump", "sappnd", "sappend", "schg", "schange",
              "simmutable", "sunlnk", "sunlink", "uappnd", "uappend", "uchg", "uchange", "uimmutable",
              "hidden", "restricted")

# NSURLUbiquitousItemDownloadingStatus: current (the latest version is here), downloaded (a
# version is here, not the latest), not-downloaded (only a placeholder is here).
ICLOUD_STATES = ("current", "downloaded", "not-downloaded")


def date_text(seconds):
    """Seconds since 1970-01-01 UTC: a decimal integer, or with up to nine decimals."""
    if isinstance(seconds, bool) or not isinstance(seconds, (int, float)) or not math.isfinite(seconds):
        raise ValueError(f"not a date in seconds: {seconds!r}")
    if isinstance(seconds, int) or float(seconds).is_integer():
        return str(int(seconds))
    return f"{seconds:.9f}".rstrip("0")


def mac_metadata(tree, path, created=None, last_used=None, flags=None, rootless=None, icloud=None):
    """Gives the entry at path the Mac metadata named (None leaves a kind as it is):
    created, last_used: seconds since 1970 UTC; flags: names as chflags takes them ("uchg,hidden"
    or a sequence of names);
    rootless: the com.apple.rootless value (bytes or str, b"" for an empty one);
    icloud: one of ICLOUD_STATES (the entry is an iCloud item)."""
    entry = tree[path]
    if entry.kind in ("link", "hardlink", "whiteout"):
        # Linux keeps no user attributes on links; a second name shares its file's attributes.
        raise ValueError(f"{path}: give the metadata to the file itself, not a {entry.kind}")
    values = {}
    if created is not None:
        values[CREATION_DATE] = date_text(created)
    if last_used is not None:
        values[LAST_USED_DATE] = date_text(last_used)
    if flags is not None:
        given = flags.split(",") if isinstance(flags, str) else list(flags)
        given = [name.strip() for name in given]
        if not given or any(name not in FLAG_NAMES for name in given):
            raise ValueError(f"{path}: unknown file flags {flags!r}")
        values[FLAGS] = ",".join(given)
    if rootless is not None:
        values[ROOTLESS] = rootless
    if icloud is not None:
        if icloud not in ICLOUD_STATES:
            raise ValueError(f"{path}: iCloud status must be one of {ICLOUD_STATES}, got {icloud!r}")
        values[ICLOUD] = icloud
    for name, value in values.items():
        entry.xattrs[name] = value.encode("utf-8") if isinstance(value, str) else bytes(value)

