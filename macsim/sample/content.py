"""Content blocks that variants put together: applications with what they leave in the
Library folders, and the sample user's files. Each block is a function (tree, build)."""

import datetime

from . import apps
from .apps import add_app
from .metadata import mac_metadata
from .names import HOME
from .tree import days_before

MiB = 1024 * 1024

LAST_USED = datetime.datetime(2024, 4, 30, 17, 45, 0)


def notes(tree, build):
    add_app(tree, build, apps.NOTES)
    mac_metadata(tree, apps.NOTES.path, last_used=days_before(1))


def calculator(tree, build):
    add_app(tree, build, apps.CALCULATOR)


def tidbit(tree, build):
    add_app(tree, build, apps.TIDBIT)
    mac_metadata(tree, apps.TIDBIT.path, created=days_before(30),
                 last_used=LAST_USED.replace(tzinfo=datetime.timezone.utc).timestamp())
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
    mac_metadata(tree, HOME + "/Documents/Budget 2024.csv", created=days_before(130))
    # iCloud Drive: one file here in its latest version, one only a placeholder.
    cloud = HOME + "/Library/Mobile Documents/com~apple~CloudDocs"
    tree.file(cloud + "/Reiseplan.txt", "Mai: Ostsee\nAugust: Alpen\n", mtime=days_before(6))
    mac_metadata(tree, cloud + "/Reiseplan.txt", created=days_before(60), icloud="current")
    tree.file(cloud + "/Steuer 2023.pdf", b"", mtime=days_before(50))
    mac_metadata(tree, cloud + "/Steuer 2023.pdf", created=days_before(50), icloud="not-downloaded")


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


# Just above the large-file search's lowest floor (50 MB): each would be listed if the search
# did not leave it out. Sizes differ by 64 KiB so that no two of them look like duplicates.
def _over_50_mb(step):
    return 48 * MiB + step * 64 * 1024


def large_files(tree, build):
    """Big files for the large-file search: some in each of the five personal folders and one
    directly in the home (the floors 50, 100 and 500 MB separate them), two of equal size, one
    anna may not move, and some that must never be listed (hidden, inside a package, in an
    excluded location). Table in macsim/README.md."""
    # The folder is anna's but not writable: what lies in it cannot be moved to the Trash.
    locked = HOME + "/Downloads/Schreibgeschützt"
    tree.big_file(locked + "/Treiber-Archiv.zip", 96 * MiB, mtime=days_before(30))
    tree.dir(locked, mode=0o555, mtime=days_before(30))
    # Equal sizes in two folders: the search keeps the order in which it found them.
    tree.big_file(HOME + "/Desktop/Konzert-Mitschnitt Kopie.wav", 50 * MiB, mtime=days_before(5))
    tree.big_file(HOME + "/Music/Konzert-Mitschnitt.wav", 50 * MiB, mtime=days_before(60))
    tree.big_file(HOME + "/Documents/Gartenplan.psd", 55 * MiB, mtime=days_before(14))
    tree.big_file(HOME + "/Documents/Rechnungen/Belege 2023.zip", 49 * MiB, mtime=days_before(100))
    tree.big_file(HOME + "/Fotos-Export.zip", 53 * MiB, mtime=days_before(45))
    tree.big_file("/Users/Shared/Familienvideo.mp4", 52 * MiB, mtime=days_before(150))

    tree.big_file(HOME + "/Downloads/.Installer-Cache.dmg", _over_50_mb(0), mtime=days_before(20))
    tree.big_file(HOME + "/Documents/.Entwürfe/Rohschnitt.mov", _over_50_mb(1), mtime=days_before(70))
    tree.big_file(HOME + "/Documents/Urlaub 2022.photoslibrary/originals/4/IMG_4711.mov", _over_50_mb(2),
                  mtime=days_before(300))
    tree.file(HOME + "/Documents/Urlaub 2022.photoslibrary/database/Photos.sqlite",
              b"SQLite format 3\0" + b"\0" * 4080, mtime=days_before(300))
    tree.big_file(HOME + "/Library/Application Support/GarageBand/Instrument Library/Konzertflügel.exs",
                  _over_50_mb(3), mtime=days_before(200))
    tree.big_file("/Library/Audio/Apple Loops/Apple/Jam Pack Loops.caf", _over_50_mb(4), mtime=days_before(200))
    tree.big_file("/private/var/vm/sleepimage", _over_50_mb(5), mode=0o600, mtime=days_before(1))


def trash(tree, build):
    """The Trash beside what home_files put there: a folder with files, .DS_Store files and loose
    files, so that its count and size are known (macsim/README.md)."""
    folder = HOME + "/.Trash"
    tree.file(folder + "/.DS_Store", _ds_store(), mtime=days_before(3))
    photos = folder + "/Alte Fotos"
    tree.big_file(photos + "/IMG_0815.jpg", 2 * MiB, mtime=days_before(400))
    tree.big_file(photos + "/IMG_0816.jpg", 3 * MiB, mtime=days_before(400))
    tree.big_file(photos + "/Bearbeitet/IMG_0815 bearbeitet.jpg", 1 * MiB, mtime=days_before(380))
    tree.file(photos + "/Liste.txt", "IMG_0815 Garten\nIMG_0816 Balkon\n", mtime=days_before(400))
    tree.file(photos + "/.DS_Store", _ds_store(), mtime=days_before(10))
    tree.dir(photos + "/Bearbeitet", mtime=days_before(10))
    tree.dir(photos, mtime=days_before(10))
    tree.file(folder + "/Rechnung 2019.pdf", _tiny_pdf("Rechnung 2019"), mtime=days_before(25))
    tree.big_file(folder + "/Bildschirmfoto 2024-03-02 um 10.15.22.png", 1536 * 1024, mtime=days_before(60))
    # The Finder's name for a second "old draft.txt".
    tree.file(folder + "/old draft 09.41.07.txt", "second try\n", mtime=days_before(6))


def _ds_store():
    # The Finder's view settings: a buddy-allocator file of the usual 6148 bytes.
    return b"\0\0\0\x01Bud1" + b"\0" * (6148 - 8)


def _tiny_pdf(title):
    return ("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
            f"% {title}\ntrailer << /Root 1 0 R >>\n%%EOF\n").encode("ascii")
