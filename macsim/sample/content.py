"""Content blocks that variants put together: applications with what they leave in the
Library folders, and the sample user's files. Each block is a function (tree, build)."""

import datetime

from . import apps
from .apps import add_app
from .names import HOME
from .tree import days_before

MiB = 1024 * 1024

LAST_USED = datetime.datetime(2024, 4, 30, 17, 45, 0)


def notes(tree, build):
    add_app(tree, build, apps.NOTES)


def calculator(tree, build):
    add_app(tree, build, apps.CALCULATOR)


def tidbit(tree, build):
    add_app(tree, build, apps.TIDBIT)
    container = HOME + "/Library/Containers/io.tidbit.Tidbit"
    tree.plist(container + "/Container.plist", {"Identity": "io.tidbit.Tidbit", "Version": 45})
    tree.plist(container + "/Data/Library/Preferences/io.tidbit.Tidbit.plist",
               {"ShowInMenuBar": True, "SnippetCount": 12, "LastSync": LAST_USED})
    tree.file(container + "/Data/Library/Application Support/Tidbit/snippets.json",
              '[{"title": "Greeting", "text": "Liebe Grüße, Anna"}]\n')
    tree.file(HOME + "/Library/Caches/io.tidbit.Tidbit/index.cache", b"\x01" * 4096,
              mtime=days_before(3))


def skyline(tree, build):
    """A third-party app with a login item, a privileged helper and a trail of support files."""
    add_app(tree, build, apps.SKYLINE)
    add_app(tree, build, apps.SKYLINE_HELPER)
    tree.big_file(apps.SKYLINE.path + "/Contents/Resources/Assets.car", 150 * MiB)

    helper = "/Library/PrivilegedHelperTools/com.skylinesoft.Skyline.helper"
    tree.file(helper, "#!/bin/sh\nexit 0\n", mode=0o544)
    tree.plist("/Library/LaunchDaemons/com.skylinesoft.Skyline.helper.plist", {
        "Label": "com.skylinesoft.Skyline.helper",
        "MachServices": {"com.skylinesoft.Skyline.helper": True},
        "Program": helper,
    })
    tree.plist("/Library/LaunchAgents/com.skylinesoft.Skyline.updater.plist", {
        "Label": "com.skylinesoft.Skyline.updater",
        "ProgramArguments": [apps.SKYLINE.path + "/Contents/MacOS/Skyline", "--check-updates"],
        "RunAtLoad": True,
        "StartInterval": 86400,
    })
    tree.file("/Library/Application Support/Skyline/license.dat", "SKY-2024-ANNA-7F3C-91D2\n")

    library = HOME + "/Library"
    tree.plist(library + "/Preferences/com.skylinesoft.Skyline.plist", {
        "LastOpenedProject": HOME + "/Documents/Garden.skyline",
        "NSWindow Frame Main": "220 180 1280 800 0 0 1728 1079 ",
        "SUEnableAutomaticChecks": True,
        "SULastCheckTime": LAST_USED,
    }, binary=True)
    tree.file(library + "/Application Support/Skyline/Projects.db", b"SQLite format 3\0" + b"\0" * 8176)
    tree.big_file(library + "/Caches/com.skylinesoft.Skyline/Cache.db", 24 * MiB, mtime=days_before(12))
    for number in range(1, 6):
        tree.file(f"{library}/Caches/com.skylinesoft.Skyline/fsCachedData/{number:04d}",
                  bytes([number]) * (number * 1024), mtime=days_before(40 + number))
    tree.file(library + "/Logs/Skyline/skyline.log",
              "".join(f"2024-04-{day:02d} 09:00:00 Skyline started\n" for day in range(1, 31)))
    tree.plist(library + "/Saved Application State/com.skylinesoft.Skyline.savedState/windows.plist",
               [{"NSWindowID": 1, "NSTitle": "Garden"}], binary=True)
    tree.add_autostart(apps.SKYLINE_HELPER.path)


def home_files(tree, build):
    tree.file(HOME + "/Desktop/Meeting notes.txt",
              "Agenda\n- Garden plans\n- Budget for May\n", mtime=days_before(2))
    tree.file(HOME + "/Documents/Budget 2024.csv", "Month;Income;Spent\nJanuar;3200;2875\nFebruar;3200;3010\n")
    tree.file(HOME + "/Documents/Letters/Landlord.txt", "Dear Mr. Schulz,\n\nthe heating ...\n",
              mtime=days_before(90))
    tree.file(HOME + "/Documents/Garden.skyline", b"SKYL\x00\x02" + b"\x00" * 2042)
    tree.file(HOME + "/Downloads/invoice-0423.pdf", _tiny_pdf("Invoice 0423"), mtime=days_before(8))
    tree.big_file(HOME + "/Downloads/Skyline-2.3.1.dmg", 120 * MiB, mtime=days_before(40))
    tree.big_file(HOME + "/Movies/Holiday 2023.mov", 700 * MiB, mtime=days_before(200))
    tree.file(HOME + "/.Trash/old draft.txt", "first try\n", mtime=days_before(15))
    tree.big_file(HOME + "/.Trash/Skyline-2.2.0.dmg", 60 * MiB, mtime=days_before(120))
    tree.file("/Users/Shared/Welcome.txt", "Shared with everyone on this Mac.\n")


def size_probe(tree, build):
    """A folder for measuring sizes: hidden files, a bundle, a second name of a file, a link loop,
    a link to the parent and a folder its owner may not read."""
    probe = HOME + "/Documents/Messprobe"
    tree.file(probe + "/Notizen.txt", b"n" * 10_000)
    tree.file(probe + "/.versteckt", b"h" * 5_000)
    tree.file(probe + "/.Ordner/inhalt.dat", b"d" * 3_000)
    tree.file(probe + "/Werkzeug.bundle/Contents/Info.plist", b"<plist/>\n")
    tree.file(probe + "/Werkzeug.bundle/Contents/MacOS/Werkzeug", b"x" * 20_000, mode=0o755)
    tree.hardlink(probe + "/Notizen Kopie.txt", probe + "/Notizen.txt")
    tree.link(probe + "/Schleife", "Schleife")
    tree.link(probe + "/Zurück", "..")
    tree.file(probe + "/Gesperrt/geheim.dat", b"s" * 50_000)
    tree.dir(probe + "/Gesperrt", mode=0o000)


def _tiny_pdf(title):
    return ("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
            f"% {title}\ntrailer << /Root 1 0 R >>\n%%EOF\n").encode("ascii")
