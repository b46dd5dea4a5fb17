"""What the Macintosh HD page measures beside the rest of the sample: the volume's figures, the
two cloud folders it leaves out, a chain of folders deeper than it remembers, two files on either side of its
1,000,000-byte floor, a Lightroom library; and, for the variant chat-container, a chat app whose
container holds the most. Table in macsim/README.md."""

from .apps import App, add_app
from .names import HOME

MiB = 1024 * 1024
BLOCK = 4096

WHATSAPP = App("/Applications/WhatsApp.app", "net.whatsapp.WhatsApp", "2.24.9", "249")

# Seven folders below ~/Documents; the file at the bottom lies nine levels below the home.
CHAIN = HOME + "/Documents/Archiv/2019/Quartal 1/Projekte/Alt/Entwürfe/Endfassung"


# The home volume's capacity and free space for important use: what the program shows and warns
# of never follows the host's disk (a host with little room left would raise the low-storage notice).
VOLUME_TOTAL = 500_000_000_000
VOLUME_FREE = 120_000_000_000


def disk(tree, build):
    tree.state("volume", "total", str(VOLUME_TOTAL))
    tree.state("volume", "important-available", str(VOLUME_FREE))
    # Only their names are known to the page: reading them would download them.
    tree.big_file(HOME + "/Library/CloudStorage/Dropbox/Fotos 2023.zip", 10 * MiB)
    tree.big_file(HOME + "/Library/Mobile Documents/com~apple~CloudDocs/Archiv 2022.zip", 10 * MiB)
    tree.big_file(CHAIN + "/Datensicherung.bak", 5 * MiB)
    # 244 and 245 blocks of 4 KiB: a small file and a listed one.
    tree.big_file(HOME + "/Documents/Grenzfall/knapp darunter.bin", 244 * BLOCK)
    tree.big_file(HOME + "/Documents/Grenzfall/knapp darüber.bin", 245 * BLOCK)
    catalog = HOME + "/Pictures/Lightroom/Lightroom Catalog.lrlibrary"
    tree.file(catalog + "/Info.plist", b"<plist/>\n")
    tree.big_file(catalog + "/Previews.lrdata/previews.db", 12 * MiB)


def chat_container(tree, build):
    """WhatsApp with 760 MB of media in its container, the biggest item of the home."""
    add_app(tree, build, WHATSAPP)
    media = HOME + "/Library/Containers/net.whatsapp.WhatsApp/Data/Library/Application Support/WhatsApp/Media"
    tree.plist(HOME + "/Library/Containers/net.whatsapp.WhatsApp/Container.plist",
               {"Identity": WHATSAPP.identifier})
    # 760,000,512 bytes in all, each a whole number of 4 KiB blocks.
    tree.big_file(media + "/Video/Urlaub Gruppe.mp4", 102_540 * BLOCK)
    tree.big_file(media + "/Bilder/Familie.zip", 53_710 * BLOCK)
    tree.big_file(media + "/Sprachnachrichten/Archiv.opus", 29_297 * BLOCK)
