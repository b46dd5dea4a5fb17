"""Application bundles. Each bundle's executable is the stand-in application (macsim-app),
which reads its own Info.plist: the keys MacsimTermination and MacsimTerminationDelay steer
what it does on SIGTERM (see macsim/README.md)."""

import posixpath
from dataclasses import dataclass, field

from . import names


@dataclass(frozen=True)
class App:
    path: str                   # in-tree bundle path, "/Applications/Notes.app"
    identifier: str
    version: str                # CFBundleShortVersionString
    build: str                  # CFBundleVersion
    executable: str = ""        # CFBundleExecutable; the bundle's name without .app by default
    name: str = ""              # CFBundleName; likewise
    binary_plist: bool = False
    ui_element: bool = False    # LSUIElement: a menu-bar helper without a Dock icon
    background_only: bool = False
    extra: dict = field(default_factory=dict)   # more Info.plist keys
    owner: tuple = names.ROOT_OWNER             # installer packages install as root

    @property
    def stem(self):
        return posixpath.basename(self.path)[: -len(".app")]

    def info(self):
        info = {
            "CFBundleDevelopmentRegion": "en",
            "CFBundleExecutable": self.executable or self.stem,
            "CFBundleIdentifier": self.identifier,
            "CFBundleInfoDictionaryVersion": "6.0",
            "CFBundleName": self.name or self.stem,
            "CFBundlePackageType": "APPL",
            "CFBundleShortVersionString": self.version,
            "CFBundleVersion": self.build,
            "LSMinimumSystemVersion": "12.0",
        }
        if self.ui_element:
            info["LSUIElement"] = True
        if self.background_only:
            info["LSBackgroundOnly"] = True
        info.update(self.extra)
        return info


def add_app(tree, build, app, mode=0o755):
    """Writes app's bundle: Info.plist, PkgInfo, Resources and the stand-in executable."""
    if not app.path.endswith(".app"):
        raise ValueError(f"a bundle path ends in .app: {app.path}")
    contents = posixpath.join(app.path, "Contents")
    tree.own(app.path, app.owner)
    tree.dir(app.path, mode=mode)
    tree.dirs(contents, ["", "Resources", "MacOS"], mode=mode)
    tree.plist(posixpath.join(contents, "Info.plist"), app.info(), binary=app.binary_plist)
    tree.file(posixpath.join(contents, "PkgInfo"), "APPL????")
    tree.copy(posixpath.join(contents, "MacOS", app.info()["CFBundleExecutable"]), build.app, mode=0o755)
    return app.path


# The sample's applications. Both Info.plist forms are represented.
NOTES = App("/Applications/Notes.app", "com.apple.Notes", "4.11", "2695")
CALCULATOR = App("/Applications/Calculator.app", "com.apple.calculator", "10.16", "229",
                 binary_plist=True)
SKYLINE = App("/Applications/Skyline.app", "com.skylinesoft.Skyline", "2.3.1", "231",
              binary_plist=True,
              extra={"NSHumanReadableCopyright": "© 2024 Skyline Software GmbH",
                     "SUFeedURL": "https://updates.skylinesoft.com/skyline/appcast.xml"})
# A login item inside its app, as macOS keeps them: background-only, no user interface.
SKYLINE_HELPER = App("/Applications/Skyline.app/Contents/Library/LoginItems/SkylineHelper.app",
                     "com.skylinesoft.Skyline.Helper", "2.3.1", "231", background_only=True)
# Dragged in from a disk image: the user owns it, the group comes from /Applications.
TIDBIT = App("/Applications/Tidbit.app", "io.tidbit.Tidbit", "1.4", "57", binary_plist=True,
             ui_element=True, owner=(names.ANNA_UID, names.ADMIN),
             extra={"SUFeedURL": "http://tidbit.io/appcast.xml"})
