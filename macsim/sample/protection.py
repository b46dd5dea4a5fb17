"""What the malware check reads of a sample Mac: XProtect's Info.plist and the SoftwareUpdate
preferences in every sample, and in the default sample an adware-named application, the layouts
of /Applications it must find or pass over, and launch items that start from shared and
temporary folders (tables in macsim/README.md, "Malware check")."""

from . import signing
from .apps import App, add_app
from .names import ANNA, HOME, ROOT_OWNER

XPROTECT_INFO = "/Library/Apple/System/Library/CoreServices/XProtect.bundle/Contents/Info.plist"
SOFTWARE_UPDATE = "/Library/Preferences/com.apple.SoftwareUpdate.plist"
XPROTECT_VERSION = "5286"

# Unsigned, in the user's own Applications folder, named like an adware family: two reasons.
SEARCHMINE = App(HOME + "/Applications/SearchMine Toolbar.app", "com.searchmine.toolbar", "1.2", "12",
                 owner=ANNA)
# Found one folder down; not two folders down; not without Info.plist.
UTILITY = App("/Applications/Utilities/Konsole.app", "com.apple.Terminal", "2.14", "453")
TOO_DEEP = App("/Applications/Utilities/Extras/Leftover Tool.app", "net.leftover.tool", "0.1", "1")
EMPTY_BUNDLE = "/Applications/Leer.app"

USER_AGENTS = HOME + "/Library/LaunchAgents"
SHARED_PROGRAM = "/Users/Shared/SyncDrop/syncdrop"
TEMPORARY_PROGRAM = "/private/var/folders/zz/zyxvpxvq6csfxvn_n0000000000000/T/PriceFox/pricefox"


def system_files(tree):
    """XProtect's data, stale at the tree's fixed date, and automatic updates on."""
    tree.plist(XPROTECT_INFO, {
        "CFBundleIdentifier": "com.apple.XProtectFramework.XProtect",
        "CFBundleShortVersionString": XPROTECT_VERSION,
        "CFBundleVersion": XPROTECT_VERSION,
    }, owner=ROOT_OWNER)
    tree.plist(SOFTWARE_UPDATE, {
        "AutomaticCheckEnabled": True,
        "AutomaticDownload": True,
        "ConfigDataInstall": True,
        "CriticalUpdateInstall": True,
    }, owner=ROOT_OWNER)


def sample(tree, build):
    """The default sample's findings. Call after signing.sample()."""
    add_app(tree, build, SEARCHMINE)
    add_app(tree, build, UTILITY)
    add_app(tree, build, TOO_DEEP)
    tree.dirs(EMPTY_BUNDLE, ["", "Contents", "Contents/MacOS"], owner=ROOT_OWNER)
    tree.copy(SHARED_PROGRAM, build.app, mode=0o755, owner=ANNA)
    tree.copy(TEMPORARY_PROGRAM, build.app, mode=0o755, owner=ANNA)
    tree.plist(USER_AGENTS + "/com.syncdrop.agent.plist", {
        "Label": "com.syncdrop.agent",
        "ProgramArguments": [SHARED_PROGRAM, "--watch"],
        "RunAtLoad": True,
    })
    tree.plist(USER_AGENTS + "/com.pricefox.update.plist", {
        "Label": "com.pricefox.update",
        "Program": TEMPORARY_PROGRAM,
        "StartInterval": 7200,
    })
    signing.sign_all(tree, build, [signing.Job(UTILITY.path, signing.APPLE)], trust_store=False)
