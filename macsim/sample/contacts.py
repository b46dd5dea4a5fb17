"""The sample's contacts: three accounts and 200 cards with a case of each duplicate reason.

Accounts: "local" (no name, the default), "buero" ("Büro", Exchange, cannot hold social profiles
or related names) and "google" ("Google", CardDAV, read-only). Access is not yet determined (no
state file). Cards are vCard 4.0 files written as the program writes them, so that a card read and
written again is the same card.
"""

import base64
import random
import struct
import unicodedata
import zlib

from .names import HOME
from .tree import days_before

BOOK = HOME + "/Library/Application Support/AddressBook"

ACCOUNTS = {
    "local": {"Name": "", "Type": 1, "ReadOnly": False, "Drops": []},
    "buero": {"Name": "Büro", "Type": 2, "ReadOnly": False, "Drops": ["socialProfiles", "contactRelations"]},
    "google": {"Name": "Google", "Type": 3, "ReadOnly": True, "Drops": []},
}

GIVEN = ["Alma", "Bruno", "Carla", "Dario", "Edda", "Frank", "Gisela", "Hugo", "Ines", "Jakob", "Katrin",
         "Lutz", "Marta", "Nils", "Oskar", "Petra", "Rainer", "Silke", "Timo", "Uwe"]
FAMILY = ["Albers", "Brandt", "Claßen", "Dietz", "Engel", "Franke", "Götz", "Haas", "Jansen", "Kühn"]


def _escape(text):
    return text.replace("\\", "\\\\").replace(",", "\\,").replace(";", "\\;").replace("\n", "\\n")


def _png(red, green, blue, side=48):
    """A small square picture of one colour."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    row = b"\x00" + bytes([red, green, blue]) * side
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * side, 9)) + chunk(b"IEND", b""))


def card(given="", family="", org="", title="", phones=(), emails=(), note="", photo=None, social=(),
         related=(), birthday=None):
    """A card as the program writes it: FN first, as the full-name formatter gives it."""
    full = " ".join(part for part in (given, family) if part) or org
    lines = ["BEGIN:VCARD", "VERSION:4.0", "FN:" + _escape(full)]
    if given or family:
        lines.append("N:%s;%s;;;" % (_escape(family), _escape(given)))
    if org:
        lines.append("ORG:" + _escape(org))
    if title:
        lines.append("TITLE:" + _escape(title))
    if birthday:
        lines.append("BDAY:" + birthday)
    for label, number in phones:
        lines.append(("TEL;TYPE=%s:" % label if label else "TEL:") + _escape(number))
    for address in emails:
        lines.append("EMAIL:" + _escape(address))
    for service, value in related:
        lines.append("RELATED;VALUE=text;TYPE=%s:%s" % (service, _escape(value)))
    for service, value in social:
        lines.append("X-SOCIALPROFILE;TYPE=%s:%s" % (service, _escape(value)))
    if note:
        lines.append("NOTE:" + _escape(note))
    if photo:
        lines.append("PHOTO:data:image/png;base64," + base64.b64encode(photo).decode("ascii"))
    lines.append("END:VCARD")
    return "\r\n".join(lines) + "\r\n"


# (identifier, account, card fields). The identifiers fix the store's order.
def _cases():
    red, blue = _png(220, 80, 60), _png(60, 110, 220)
    nfd = unicodedata.normalize("NFD", "Jörg Müller").split(" ")
    return [
        # Same name, both local: the road's merge; the richer card is the main one.
        ("A001", "local", card("Anna", "Berger", phones=[("cell", "+49 151 1111 2222")],
                               emails=["anna.berger@example.org"], birthday="19801214")),
        ("A002", "local", card("Anna", "Berger", phones=[("home", "030 7654321")], note="Kennt Ben vom Sport")),
        # Composed and decomposed umlauts.
        ("A003", "local", card("Jörg", "Müller", phones=[("cell", "+49 160 3333 4444")])),
        ("A004", "buero", card(nfd[0], nfd[1], emails=["j.mueller@buero.example"])),
        # Letter case and blanks.
        ("A005", "local", card("lena ", "SCHMIDT", emails=["lena@example.org"])),
        ("A006", "local", card("Lena", "Schmidt", phones=[("cell", "0171 5555666")])),
        # The same number written two ways.
        ("A007", "local", card("Tom", "Weber", phones=[("cell", "+49 151 2468 1357")])),
        ("A008", "buero", card("Thomas", "Weber", title="Einkauf", phones=[("work", "0151 24681357")])),
        # The same address with other case and blanks.
        ("A009", "local", card("Mia", "Koch", emails=["Mia.Koch@example.org"])),
        ("A010", "local", card("M.", "Koch", emails=[" mia.koch@example.org"], phones=[("", "0221 998877")])),
        # A chain: name, then number.
        ("A011", "local", card("Paul", "Richter", phones=[("cell", "0157 1212 3434")])),
        ("A012", "local", card("Paul", "Richter", emails=["paul@richter.example"])),
        ("A013", "local", card("P.", "Richter", phones=[("home", "+49 157 12123434")])),
        # A group of four over three accounts.
        ("A014", "local", card("Sophie", "Wagner", phones=[("cell", "+49 152 7070 8080")])),
        ("A015", "buero", card("Sophie", "Wagner", title="Leiterin", emails=["s.wagner@buero.example"])),
        ("A016", "google", card("Sophie", "Wagner", emails=["sophie.wagner@gmail.example"])),
        ("A017", "local", card("Sophie", "W.", emails=["S.Wagner@buero.example"])),
        # A company and the person whose name is the company's.
        ("A018", "local", card(org="Bäckerei Klein", phones=[("work", "0228 445566")])),
        ("A019", "local", card("Bäckerei", "Klein", emails=["info@baeckerei-klein.example"])),
        # Alike in the last nine digits, different numbers: two people, in no group.
        ("A020", "local", card("Vera", "Neumann", phones=[("home", "+49 30 123456789")])),
        ("A021", "local", card("Ute", "Wolf", phones=[("home", "+49 40 123456789")])),
        # A linked pair (one contact) and a third card of the same person.
        ("A022", "local", card("Felix", "Hoffmann", phones=[("cell", "+49 173 9090 1010")])),
        ("A023", "buero", card("Felix", "Hoffmann", title="Vertrieb")),
        ("A024", "local", card("Felix", "Hoffmann", emails=["felix@hoffmann.example"])),
        # The main card in Google: it cannot be deleted.
        ("A025", "google", card("Greta", "Schröder", phones=[("cell", "+49 176 4545 6767")],
                                emails=["greta.schroeder@gmail.example"], birthday="--0704")),
        ("A026", "local", card("Greta", "Schröder")),
        # Both in Google: nothing can be changed.
        ("A027", "google", card("Noah", "Becker", phones=[("cell", "+49 159 1000 2000")])),
        ("A028", "google", card("Noah", "Becker", emails=["noah.becker@gmail.example"])),
        # Two pictures: the other card keeps its own.
        ("A029", "local", card("Clara", "Fischer", photo=red, phones=[("cell", "+49 162 3030 4040")])),
        ("A030", "buero", card("Clara", "Fischer", photo=blue)),
        # A social profile in Google, the main card in Büro, which cannot hold it.
        ("A031", "buero", card("David", "Meyer", phones=[("work", "+49 211 505050")], emails=["d.meyer@buero.example"])),
        ("A032", "google", card("David", "Meyer", social=[("twitter", "https://x.example/dmeyer")])),
        # Another job title: a note line on the merged card.
        ("A033", "local", card("Emma", "Braun", title="Leiterin", phones=[("cell", "+49 155 8080 9090")])),
        ("A034", "local", card("Emma", "Braun", title="Chefin")),
        # Neither name nor company, the same address: a group that sorts first.
        ("A035", "local", card(emails=["kontakt@verein.example"])),
        ("A036", "local", card(emails=["Kontakt@Verein.example"], phones=[("", "0800 1234567")])),
        # A card with nothing to group by.
        ("A037", "local", card(phones=[("", "112")])),
    ]


def _fillers(count):
    """Distinct people: no shared name, number or address."""
    rng = random.Random(26)
    people = [(g, f) for f in FAMILY for g in GIVEN]
    rng.shuffle(people)
    out = []
    for i in range(count):
        given, family = people[i]
        phones = [("cell", "+49 17%d %07d" % (i % 10, 1000000 + i * 37))] if rng.random() < 0.8 else []
        emails = ["%s.%d@example.net" % (given.lower(), i)] if rng.random() < 0.6 else []
        org = rng.choice(["", "", "Stadtwerke", "Praxis am Markt", "Kanzlei Lenz"])
        account = rng.choice(["local", "local", "local", "buero", "google"])
        out.append(("F%03d" % i, account, card(given, family, org=org, phones=phones, emails=emails)))
    return out


def contacts(tree, build):
    tree.dir(BOOK)
    for name, info in ACCOUNTS.items():
        tree.plist(BOOK + "/Sources/%s/Info.plist" % name, info)
    tree.plist(BOOK + "/Store.plist", {"DefaultContainer": "local", "Links": [["A022", "A023"]]})
    cases = _cases()
    for identifier, account, text in cases + _fillers(200 - len(cases)):
        path = BOOK + "/Sources/%s/%s" % (account, identifier)
        tree.file(path + ".vcf", text, mtime=days_before(30))
        if "PHOTO:" in text:
            photo = base64.b64decode(text.split("PHOTO:data:image/png;base64,")[1].split("\r\n")[0])
            tree.file(path + ".thumbnail", photo, mtime=days_before(30))
