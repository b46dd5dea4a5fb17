"""The fixed names of the simulated Mac (listed in macsim/README.md; later work relies on them)."""

USER = "anna"
FULL_NAME = "Anna Berger"
HOME = "/Users/anna"

# Sandbox ids, as on a Mac.
ROOT = 0
WHEEL = 0
STAFF = 20
ADMIN = 80
ANNA_UID = 501

ROOT_OWNER = (ROOT, WHEEL)
ADMIN_OWNER = (ROOT, ADMIN)
ANNA = (ANNA_UID, STAFF)

# The user's locale (AppleLocale in ~/Library/Preferences/.GlobalPreferences.plist): region DE.
APPLE_LOCALE = "de_DE"

CLEARNOOK_BUNDLE_ID = "de.clearnook.Clearnook"
CLEARNOOK_APP = "/Applications/Clearnook.app"
# The program is signed with this sample Developer ID: "Developer ID Application: Clearnook (CN8K4L2Q7X)".
CLEARNOOK_DEVELOPER = "Clearnook"
CLEARNOOK_TEAM = "CN8K4L2Q7X"
# The GitHub repository of the program's releases, and the release the sample's web offers.
CLEARNOOK_UPDATE_REPO = "clearnook/clearnook"
CLEARNOOK_RELEASE = "0.2.0"

MACSIM_DIR = "/private/var/macsim"
MARKER = MACSIM_DIR + "/marker"
MARKER_FIRST_LINE = "clearnook-macsim-tree 1"
STATE_DIR = MACSIM_DIR + "/state"
EVENTS_LOG = MACSIM_DIR + "/events.log"
AUTOSTART = MACSIM_DIR + "/autostart"

# Where the launcher's administrator client is installed when the build has it.
ADMIN_CLIENT = "/usr/libexec/macsim/admin"
