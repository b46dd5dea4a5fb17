"""What the caches page finds: caches, logs, temporary items, container caches, system caches,
developer data, device backups, simulators and the two browsers' data. Next to each kind lie the
entries that must stay out of it: just under its floor, the program's own, locked, protected by
the system, or reached through another user's link."""

import posixpath

from . import signing
from .apps import App, add_app
from .metadata import mac_metadata
from .names import ANNA, HOME, ROOT_OWNER
from .tree import days_before

KiB = 1024
MiB = 1024 * KiB

CACHES = HOME + "/Library/Caches"
USER_FOLDER = "/private/var/folders/7x/k2m1r9vd5qb3_8g0z4wq0n1c0000gn"
# Another user's per-user folder whose C is a link into anna's documents: a root glob over
# /private/var/folders/*/*/C/* would reach her files through it.
OTHER_USER = (502, 20)
OTHER_USER_FOLDER = "/private/var/folders/zq/w8n3c5x1m7k0p2r6t9v4b0h00000gq"
# Removing this one fails even for root: the launcher binds it read-only onto itself.
PROTECTED_CACHE = "/Library/Caches/com.apple.kernelcaches"

XCODE = App("/Applications/Xcode.app", "com.apple.dt.Xcode", "15.3", "22618")
SAFARI = App("/Applications/Safari.app", "com.apple.Safari", "17.4.1", "19618.1.15.11.14")
CHROME = App("/Applications/Google Chrome.app", "com.google.Chrome", "124.0.6367.119", "6367.119",
             name="Chrome", extra={"CFBundleDisplayName": "Google Chrome"})
GOOGLE = signing.developer("Google LLC", "EQHXZ8M8AV")
SIMCTL = "/usr/libexec/macsim/simctl"

RUNTIMES = "/Library/Developer/CoreSimulator/Volumes"
DEVICES = HOME + "/Library/Developer/CoreSimulator/Devices"
CHROME_FOLDER = HOME + "/Library/Application Support/Google/Chrome"
SAFARI_LIBRARY = HOME + "/Library/Containers/com.apple.Safari/Data/Library"


def junk(tree, build):
    """Everything but the browsers' data and Xcode."""
    _user_caches(tree)
    _temporary_items(tree)
    _container_caches(tree)
    _system_caches(tree)
    _developer_data(tree)
    _backups(tree)


def _user_caches(tree):
    tree.big_file(CACHES + "/com.skylinesoft.Skyline/Cache.db", 6 * MiB, mtime=days_before(2))
    tree.big_file(CACHES + "/com.spotify.client/Data/index", 3 * MiB, mtime=days_before(1))
    # Google's folder: Chrome's part belongs to the browser data, Earth is a row of its own.
    tree.big_file(CACHES + "/Google/Earth/tiles.db", 2 * MiB, mtime=days_before(9))
    # The program's own caches are never offered.
    tree.big_file(CACHES + "/de.clearnook.Clearnook/thumbnails.db", 512 * KiB)
    tree.big_file(HOME + "/Library/Logs/Skyline/skyline.log", 700 * KiB, mtime=days_before(1))
    tree.big_file(HOME + "/Library/Logs/DiagnosticReports/Skyline-2024-04-28-101500.ips", 96 * KiB,
                  mtime=days_before(3))


def _temporary_items(tree):
    c, t = USER_FOLDER + "/C", USER_FOLDER + "/T"
    tree.own(USER_FOLDER, ANNA)
    tree.big_file(c + "/com.apple.QuickLook.thumbnailcache/thumbnails.data", 3 * MiB)
    tree.big_file(t + "/TemporaryItems/Skyline-export.tmp", 100 * KiB)
    # Just under the floor of 100,000 bytes.
    tree.big_file(t + "/com.skylinesoft.Skyline/upload.part", 96 * KiB)
    tree.big_file(c + "/de.clearnook.Clearnook.render/frame.bin", 400 * KiB)
    # Locked by its owner (chflags uchg): it cannot be removed, so it is not offered.
    tree.big_file(c + "/com.apple.locked-index/index.db", 2 * MiB)
    mac_metadata(tree, c + "/com.apple.locked-index", flags="uchg")

    tree.dir(posixpath.dirname(OTHER_USER_FOLDER), owner=ROOT_OWNER)
    tree.dir(OTHER_USER_FOLDER, owner=OTHER_USER)
    tree.link(OTHER_USER_FOLDER + "/C", HOME + "/Documents", owner=OTHER_USER)
    tree.dir(OTHER_USER_FOLDER + "/T", mode=0o700, owner=OTHER_USER)
    tree.big_file(HOME + "/Documents/Steuer/Belege 2023.pdf", 2 * MiB)


def _container_caches(tree):
    containers = HOME + "/Library/Containers"
    tree.big_file(containers + "/com.skylinesoft.Skyline/Data/Library/Caches/previews.db", 4 * MiB)
    tree.file(containers + "/com.skylinesoft.Skyline/Data/Library/Preferences/com.skylinesoft.Skyline.plist",
              "<plist/>\n")
    # Under the floor of 1,000,000 bytes.
    tree.big_file(containers + "/io.tidbit.Tidbit/Data/Library/Caches/fonts.cache", 960 * KiB)
    tree.big_file(containers + "/de.clearnook.Clearnook/Data/Library/Caches/scan.db", 2 * MiB)
    # A group container whose name begins with the developer's team.
    tree.big_file(HOME + "/Library/Group Containers/AB12CD34EF.com.skylinesoft.Skyline/Library/Caches/sync.db",
                  2 * MiB)


def _system_caches(tree):
    tree.big_file("/Library/Caches/com.apple.iconservices.store/store.index", 2 * MiB, owner=ROOT_OWNER)
    # Only root can look inside: the plain scan cannot measure it, the administrator's can.
    tree.dir("/Library/Caches/com.apple.amsengagementd", mode=0o700, owner=ROOT_OWNER)
    tree.big_file("/Library/Caches/com.apple.amsengagementd/engagement.db", 3 * MiB, mode=0o600,
                  owner=ROOT_OWNER)
    tree.big_file(PROTECTED_CACHE + "/prelinked.bin", 2 * MiB, owner=ROOT_OWNER)
    tree.file("/private/var/macsim/protected", PROTECTED_CACHE + "\n", owner=ROOT_OWNER)
    # Restricted and under System Integrity Protection: never offered.
    tree.big_file("/Library/Caches/com.apple.rootless.staging/payload", 2 * MiB, owner=ROOT_OWNER)
    mac_metadata(tree, "/Library/Caches/com.apple.rootless.staging", flags="restricted", rootless=b"")
    # Just under the floor of the plain scan.
    tree.big_file("/Library/Caches/com.apple.ctcategories/categories.db", 96 * KiB, owner=ROOT_OWNER)
    tree.big_file("/Library/Logs/DiagnosticReports/kernel-2024-04-20-081500.panic", 1200 * KiB,
                  owner=ROOT_OWNER)
    tree.big_file("/System/Library/Caches/com.apple.coresymbolicationd/data", 4 * MiB, owner=ROOT_OWNER)


def _developer_data(tree):
    developer = HOME + "/Library/Developer"
    tree.big_file(developer + "/Xcode/DerivedData/Skyline-fbqzkxmzwhlvfd/Build/index.db", 8 * MiB)
    tree.big_file(developer + "/Xcode/iOS DeviceSupport/iPhone15,2 17.4.1 (21E236)/Symbols/dyld", 3 * MiB)
    # Under the floor of 1,000,000 bytes.
    tree.big_file(developer + "/Xcode/iOS DeviceSupport/Watch6,1 10.4 (21T216)/Info.plist", 960 * KiB)
    tree.big_file(developer + "/Xcode/Archives/2024-04-12/Skyline 12.04.24, 10.15.xcarchive/Info.plist",
                  2560 * KiB)
    tree.big_file(developer + "/CoreSimulator/Caches/dyld/23E224/dyld_sim_shared_cache", 2 * MiB)
    tree.big_file(HOME + "/.npm/_cacache/content-v2/sha512/ab/cd", 1200 * KiB)



def simulators(tree, build):
    """Xcode with its simulator tool, a runtime catalogue and devices: one runtime can be
    deleted, one cannot; one device's runtime is gone."""
    add_app(tree, build, XCODE)
    simctl = next(built for built, macos_path in build.tools if macos_path == SIMCTL)
    tree.copy(XCODE.path + "/Contents/Developer/usr/bin/simctl", simctl, mode=0o755)
    tree.dir("/Library/Developer", owner=ROOT_OWNER)
    tree.dir("/Library/Developer/CoreSimulator", owner=ROOT_OWNER)
    # The runtimes' catalogue is the system's; anna deletes through simctl, which runs as her.
    tree.own(RUNTIMES, ANNA)
    tree.file(RUNTIMES + "/6A1F0C2E-7B3D-4C15-9E2A-1D4F6B8C0A17/runtime",
              "identifier=com.apple.CoreSimulator.SimRuntime.iOS-17-4\nsize=7400000000\n", owner=ANNA)
    tree.file(RUNTIMES + "/9B3D7E41-2C6A-4F8E-B1D5-3A7C9E0F2B64/runtime",
              "identifier=com.apple.CoreSimulator.SimRuntime.watchOS-10-4\nsize=3100000000\ndeletable=no\n",
              owner=ANNA)
    for udid, name, runtime in [
            ("5C2B8E9A-1D4F-4E7B-9A3C-2F6D8B1E0A47", "iPhone 15", "com.apple.CoreSimulator.SimRuntime.iOS-17-4"),
            ("E0A1B2C3-D4E5-4F60-8172-93A4B5C6D7E8", "iPhone 12", "com.apple.CoreSimulator.SimRuntime.iOS-15-0")]:
        folder = f"{DEVICES}/{udid}"
        tree.plist(folder + "/device.plist", {"UDID": udid, "name": name, "runtime": runtime})
        tree.big_file(folder + "/data/Containers/Data/disk.img", 1200 * KiB)


def _backups(tree):
    backups = HOME + "/Library/Application Support/MobileSync/Backup"
    device = backups + "/00008110-001A2B3C4D5E801E"
    tree.plist(device + "/Info.plist", {"Display Name": "Annas iPhone", "Device Name": "Annas iPhone",
                                        "Last Backup Date": days_before(12)})
    tree.big_file(device + "/Manifest.db", 3 * MiB)
    # Under the floor of 1,000,000 bytes.
    tree.big_file(backups + "/00008030-000C1D2E3F40002E/Manifest.db", 512 * KiB)


# Browser data, every kind for both browsers, in sizes that show in the rows.
CHROME_PROFILE_FILES = {
    "Cache/Cache_Data/data_1": 2 * MiB,
    "Code Cache/js/index": 600 * KiB,
    "GPUCache/data_0": 200 * KiB,
    "History": 400 * KiB,
    "History-journal": 8 * KiB,
    "Visited Links": 128 * KiB,
    "Network/Cookies": 96 * KiB,
    "Local Storage/leveldb/000003.log": 300 * KiB,
    "IndexedDB/https_mail.example_0.indexeddb.leveldb/000005.ldb": 500 * KiB,
}


def browsers(tree, build):
    add_app(tree, build, SAFARI)
    add_app(tree, build, CHROME)
    tree.add_autostart(SAFARI.path, CHROME.path)

    tree.big_file(CACHES + "/Google/Chrome/Default/Cache/data_2", 3 * MiB)
    tree.big_file(CHROME_FOLDER + "/ShaderCache/data_0", 256 * KiB)
    for profile in ["Default", "Profile 1"]:
        for relative, size in CHROME_PROFILE_FILES.items():
            tree.big_file(f"{CHROME_FOLDER}/{profile}/{relative}", size)
    # A profile whose name a shell would misread: its data moves exactly.
    tree.big_file(CHROME_FOLDER + "/Profile 2 $(touch x) \"q\"/Cache/Cache_Data/data_1", 300 * KiB)
    # Not profiles: Chrome's own folder and a name without the blank.
    tree.big_file(CHROME_FOLDER + "/System Profile/Cache/data_1", 1 * MiB)
    tree.big_file(CHROME_FOLDER + "/Profile/Cache/data_1", 1 * MiB)
    tree.file(CHROME_FOLDER + "/Local State", "{}\n")

    tree.big_file(CACHES + "/com.apple.Safari/Cache.db", 2 * MiB)
    tree.big_file(SAFARI_LIBRARY + "/Caches/WebKit/NetworkCache/Version 16/Records/0", 512 * KiB)
    tree.big_file(HOME + "/Library/Safari/History.db", 600 * KiB)
    tree.big_file(HOME + "/Library/Safari/History.db-wal", 64 * KiB)
    tree.file(HOME + "/Library/Safari/Bookmarks.plist", "<plist/>\n")
    tree.big_file(SAFARI_LIBRARY + "/Cookies/Cookies.binarycookies", 48 * KiB)
    tree.big_file(HOME + "/Library/Cookies/Cookies.binarycookies", 16 * KiB)
    tree.big_file(SAFARI_LIBRARY + "/WebKit/WebsiteData/LocalStorage/https_news.example_0.localstorage",
                  400 * KiB)
    tree.big_file(HOME + "/Library/Safari/LocalStorage/https_shop.example_0.localstorage", 200 * KiB)


# Safari's data as the browser scan looks for it, and the folders above it that stay closed to a
# program without Full Disk Access.
SAFARI_CANDIDATES = [
    CACHES + "/com.apple.Safari",
    SAFARI_LIBRARY + "/Caches",
    HOME + "/Library/Safari/History.db",
    HOME + "/Library/Safari/History.db-wal",
    SAFARI_LIBRARY + "/Cookies/Cookies.binarycookies",
    HOME + "/Library/Cookies/Cookies.binarycookies",
    SAFARI_LIBRARY + "/WebKit/WebsiteData",
    HOME + "/Library/Safari/LocalStorage",
]
SAFARI_ROOTS = [HOME + "/Library/Safari", HOME + "/Library/Containers/com.apple.Safari",
                HOME + "/Library/Cookies", CACHES + "/com.apple.Safari"]


def without_full_disk_access(tree):
    """Every Safari candidate, and every folder above it inside Safari's roots, is closed: a
    folder keeps only its search permission (0100), a file none (0000)."""
    closed = set()
    for candidate in SAFARI_CANDIDATES:
        path = candidate
        while True:
            closed.add(path)
            if path in SAFARI_ROOTS or path == HOME:
                break
            path = posixpath.dirname(path)
    for path in closed:
        entry = tree[path]
        entry.mode = 0o100 if entry.kind == "dir" else 0o000


# Apple's Xcode not yet installed: anna's download, for tests that move it into /Applications.
XCODE_DOWNLOAD = App(HOME + "/Downloads/Xcode.app", "com.apple.dt.Xcode", "15.3", "22618", owner=ANNA)


def xcode_download(tree, build):
    """Apple's Xcode with its simulator tool in anna's Downloads, signed, and the trusted roots."""
    add_app(tree, build, XCODE_DOWNLOAD)
    simctl = next(built for built, macos_path in build.tools if macos_path == SIMCTL)
    tree.copy(XCODE_DOWNLOAD.path + "/Contents/Developer/usr/bin/simctl", simctl, mode=0o755)
    signing.sign_all(tree, build, [signing.Job(XCODE_DOWNLOAD.path, signing.APPLE)], trust_store=True)


def sign(tree, build):
    """Apple signs Xcode and Safari, Google its Chrome. Call after signing.sample, which writes
    the trusted roots."""
    signing.sign_all(tree, build, [
        signing.Job(XCODE.path, signing.APPLE),
        signing.Job(SAFARI.path, signing.APPLE),
        signing.Job(CHROME.path, GOOGLE),
    ], trust_store=False)
