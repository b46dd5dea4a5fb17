"""The skeleton every variant starts from: the folders of a Mac's one volume, the links and
mount points the launcher relies on, the stand-in tools, the simulation files and the sample
user's empty home."""

import posixpath

from . import names
from .build import tool_tree_path
from .metadata import mac_metadata
from .names import ADMIN_OWNER, ANNA, HOME, ROOT_OWNER
from .tree import days_before


def build_skeleton(tree, build):
    tree.dir("/", mode=0o755, owner=ROOT_OWNER)
    tree.own(HOME, ANNA)

    _system(tree)
    _launcher_layout(tree)
    _tools(tree, build)
    _simulation(tree)
    _users(tree)


def _system(tree):
    tree.dir("/Applications", mode=0o775, owner=ADMIN_OWNER)
    tree.dir("/Library")
    tree.dirs("/Library", ["Application Support", "Preferences", "Logs", "LaunchAgents",
                           "LaunchDaemons", "PrivilegedHelperTools", "Fonts", "Frameworks"])
    tree.dir("/Library/Caches", mode=0o1775, owner=ADMIN_OWNER)
    tree.dirs("/System/Library", ["CoreServices", "Frameworks", "LaunchAgents", "LaunchDaemons",
                                  "PrivateFrameworks"])
    # Protected by System Integrity Protection, as on a Mac.
    mac_metadata(tree, "/System", flags="restricted", rootless=b"")
    tree.plist("/System/Library/CoreServices/SystemVersion.plist", {
        "ProductBuildVersion": "23E224",
        "ProductCopyright": "1983-2024 Apple Inc.",
        "ProductName": "macOS",
        "ProductUserVisibleVersion": "14.4.1",
        "ProductVersion": "14.4.1",
    })
    tree.dir("/Volumes")
    # As on a Mac: the start-up volume appears under /Volumes as a link to /.
    tree.link("/Volumes/Macintosh HD", "/")
    tree.dir("/cores", mode=0o1775, owner=ADMIN_OWNER)

    tree.dir("/private")
    tree.dir("/private/etc")   # the launcher binds the host's /etc here (through /etc)
    tree.dir("/private/tmp", mode=0o1777)
    tree.dir("/private/var")
    tree.dirs("/private/var", ["db", "log", "run", "folders", "vm"])
    tree.dir("/private/var/tmp", mode=0o1777)
    tree.dir("/private/var/run/macsim")   # the launcher mounts its broker's folder here
    tree.dir("/private/var/root", mode=0o750)
    tree.file("/private/var/log/system.log",
              "May  1 09:58:12 Annas-MacBook-Air syslogd[97]: ASL Sender Statistics\n", mode=0o640,
              owner=ADMIN_OWNER)
    tree.file("/private/var/log/install.log",
              "2024-04-18 08:12:40+02 Annas-MacBook-Air softwareupdated[412]: Installed \"macOS Sonoma 14.4.1\"\n",
              mode=0o644, owner=ADMIN_OWNER)
    # The user's temporary and cache folders under /var/folders, names as a Mac makes them.
    user_folder = "/private/var/folders/7x/k2m1r9vd5qb3_8g0z4wq0n1c0000gn"
    tree.dir(posixpath.dirname(user_folder))
    tree.dir(user_folder, owner=ANNA)
    tree.dirs(user_folder, ["C", "T", "0"], mode=0o700, owner=ANNA)

    for link, target in [("/etc", "private/etc"), ("/tmp", "private/tmp"), ("/var", "private/var")]:
        tree.link(link, target)


def _launcher_layout(tree):
    # Debian's merged /usr: host libraries and shells are found through these inside the sandbox.
    for link in ["bin", "sbin", "lib", "lib64"]:
        tree.link("/" + link, "usr/" + link)
    tree.dirs("/usr", ["bin", "sbin", "libexec"])
    tree.dirs("/opt", ["clearnook", "out"])
    for mount_point in ["/dev", "/proc", "/sys"]:
        tree.dir(mount_point)


def _tools(tree, build):
    for built, macos_path in build.tools:
        tree.copy(tool_tree_path(macos_path), built, mode=0o755, owner=ROOT_OWNER)
    if build.admin:
        tree.copy(names.ADMIN_CLIENT, build.admin, mode=0o755, owner=ROOT_OWNER)


def _simulation(tree):
    tree.dir(names.MACSIM_DIR)
    # Written by the program (uid 501) and every stand-in.
    tree.dir(names.STATE_DIR, mode=0o777)
    tree.file(names.EVENTS_LOG, "", mode=0o666)
    tree.state("appearance", "style", "light")


def _users(tree):
    tree.dir("/Users", owner=ADMIN_OWNER)
    tree.dir("/Users/Shared", mode=0o1777)
    tree.dir(HOME, mode=0o750)
    mac_metadata(tree, HOME, created=days_before(420))   # when anna's account was made
    for folder in ["Desktop", "Documents", "Downloads", "Movies", "Music", "Pictures", ".Trash"]:
        tree.dir(posixpath.join(HOME, folder), mode=0o700)
    tree.dir(HOME + "/Public")
    tree.dir(HOME + "/Public/Drop Box", mode=0o733)
    tree.dir(HOME + "/Library", mode=0o700)
    for folder, mode in [("Application Support", 0o700), ("Caches", 0o700), ("Containers", 0o700),
                         ("Group Containers", 0o700), ("Logs", 0o755), ("Preferences", 0o700),
                         ("LaunchAgents", 0o755), ("Saved Application State", 0o700)]:
        tree.dir(posixpath.join(HOME, "Library", folder), mode=mode)
    # The user's region and languages, as System Settings writes them (read by src/macos/Locale).
    tree.plist(HOME + "/Library/Preferences/.GlobalPreferences.plist",
               {"AppleLocale": names.APPLE_LOCALE, "AppleLanguages": ["de-DE"]}, binary=True, mode=0o600)
