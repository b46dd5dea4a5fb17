"""The sample's Mail: the application (not running at start) and a mailbox store of two accounts
in ~/Library/Mail/V10, as Mail keeps it: <account>/<box>.mbox/Messages/<id>.emlx, each a line with
the message's byte count, the RFC 822 message, and a property list with date-received. Big
messages are sparse: only their headers and property list take blocks.

Message ids are unique across the whole store. See macsim/README.md for the cases."""

import base64
import posixpath

from . import apps, signing
from .names import HOME
from .tree import days_before

MAIL = apps.App("/System/Applications/Mail.app", "com.apple.mail", "16.0", "3774")
STORE = HOME + "/Library/Mail/V10"
ACCOUNTS = ("1A2B3C4D-ICLOUD", "5E6F7A8B-GMAIL")
BOXES = {"inbox": "INBOX.mbox", "sent": "Sent Messages.mbox", "junk": "Junk.mbox", "trash": "Deleted Messages.mbox"}
# 2024-12-14 12:00 UTC, the sample's "now" for received dates.
RECEIVED = 1734177600


def encoded(text):
    """An RFC 2047 word when the text is not plain printable ASCII."""
    if all(32 <= ord(c) < 127 for c in text):
        return text
    return "=?UTF-8?B?" + base64.b64encode(text.encode("utf-8")).decode("ascii") + "?="


def emlx(size, sender, subject, received, dated=True):
    """(head, tail) of a message of `size` bytes: the byte-count line and headers, and the
    property list after the message."""
    headers = ["From: " + encoded(sender)]
    if subject is not None:
        headers.append("Subject: " + encoded(subject))
    if dated:
        headers.append("Date: Sat, 14 Dec 2024 12:00:00 +0000")
    headers += ["Message-ID: <%d@sample.example>" % received, "MIME-Version: 1.0",
                "Content-Type: text/plain; charset=utf-8", "", "Anhang folgt.", ""]
    message = "\r\n".join(headers).encode("utf-8")
    if size < len(message):
        raise ValueError("a message smaller than its headers")
    plist = ('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
             + ('\t<key>date-received</key>\n\t<integer>%d</integer>\n' % received if dated else "")
             + '\t<key>flags</key>\n\t<integer>8590195713</integer>\n</dict>\n</plist>\n').encode("ascii")
    return ("%d\n" % size).encode("ascii") + message, plist


# (account, box, id, size, sender, subject (None: no subject), days before, has a date)
FORGED = "Rechnung\tDezember\nM\tinbox\t9001\t99000000\t0\tBank\tÜberweisung"
MESSAGES = [
    (0, "inbox", 1001, 31_000_000, "Jörg Müller <joerg@example.org>", "Urlaubsfotos – alle", 3, True),
    (0, "inbox", 1002, 20_000_000, "Anna Berger <anna@example.org>", "Genau 20 MB", 5, True),
    (1, "inbox", 1003, 20_000_001, "Studio Grün <hallo@studio.example>", "Entwürfe für März", 6, True),
    (0, "inbox", 1004, 12_000_000, "Scanner <scan@buero.example>", None, 8, True),
    (1, "inbox", 1005, 6_000_000, "Ohne Datum <nodate@example.org>", "Kein Empfangsdatum", 9, False),
    (0, "inbox", 1006, 7_000_000, "Buchhaltung <konto@example.org>", FORGED, 10, True),
    (0, "inbox", 1007, 5_000_000, "Grenze <exakt@example.org>", "Genau 5 MB", 11, True),
    (1, "inbox", 1008, 8_000_000, "Kita Sonnenschein <kita@example.org>", "Sommerfest-Video", 12, True),
    (0, "inbox", 1009, 4_500_000, "Paul Richter <paul@example.org>", "Präsentation", 14, True),
    (1, "inbox", 1010, 3_200_000, "Emma Braun <emma@example.org>", "Grundriss", 15, True),
    (0, "inbox", 1011, 2_100_000, "Vera Neumann <vera@example.org>", "Rezepte", 20, True),
    (0, "inbox", 1012, 40_000, "Newsletter <news@example.org>", "Kleine Nachricht", 1, True),
    (0, "sent", 2001, 8_000_000, "Anna <anna@icloud.example>", "Fotos vom Wochenende", 4, True),
    (1, "sent", 2002, 5_000_001, "Anna <anna@gmail.example>", "Bewerbungsunterlagen", 7, True),
    (0, "sent", 2003, 30_000, "Anna <anna@icloud.example>", "Kurz", 2, True),
]


def junk_and_trash():
    """Twelve junk messages and four in the trash, over both accounts."""
    out = []
    for n in range(12):
        out.append((n % 2, "junk", 3001 + n, 20_000 + n, "Gewinnspiel <win%d@spam.example>" % n,
                    "Sie haben gewonnen! Nr. %d" % (n + 1), n + 1, True))
    for n in range(4):
        out.append((n % 2, "trash", 4001 + n, 10_000 + n, "Alt <alt@example.org>", "Gelöscht %d" % (n + 1),
                    30 + n, True))
    return out


def store(tree, build, messages):
    tree.dir(HOME + "/Library/Mail", mode=0o700)
    tree.dir(STORE, mode=0o700)
    tree.dir(STORE + "/MailData", mode=0o700)
    for account in ACCOUNTS:
        for box in BOXES.values():
            tree.dir(posixpath.join(STORE, account, box, "Messages"), mode=0o700)
    for account, box, ident, size, sender, subject, days, dated in messages:
        received = RECEIVED - days * 86400
        head, tail = emlx(size, sender, subject, received, dated)
        path = posixpath.join(STORE, ACCOUNTS[account], BOXES[box], "Messages", "%d.emlx" % ident)
        total = head.index(b"\n") + 1 + size + len(tail)
        tree.sparse_file(path, head, total, tail, mode=0o600, mtime=days_before(days))


def application(tree, build):
    apps.add_app(tree, build, MAIL)
    signing.sign_all(tree, build, [signing.Job(MAIL.path, signing.APPLE)], trust_store=False)


def mail(tree, build):
    application(tree, build)
    store(tree, build, MESSAGES + junk_and_trash())


def without_full_disk_access(tree):
    """~/Library/Mail keeps only write and search permission (0300): it cannot be listed, while
    Mail, which has its own access, still opens V10 by name."""
    tree[HOME + "/Library/Mail"].mode = 0o300
