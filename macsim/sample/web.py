"""The sample Mac's stand-in web: one folder per host under /private/var/macsim/web/, answered
over real HTTPS by /usr/libexec/macsim/web, with a certificate per host under the sample web CA
(trusted through /Library/Keychains/System.keychain). See macsim/README.md."""

import os
import posixpath
import shutil
import tempfile

from . import signing
from .apps import App, add_app
from .names import ANNA, CLEARNOOK_BUNDLE_ID, CLEARNOOK_RELEASE, HOME, ROOT_OWNER

WEB = "/private/var/macsim/web"
CERTIFICATES = "/private/var/macsim/web-certificates"
# Where the program's URL session finds the web CA; code signing never looks here.
WEB_KEYCHAIN = "/Library/Keychains/System.keychain"

LOOKUP_HOST = "itunes.apple.com"
# The self-updater's release hosts.
GITHUB_HOSTS = ("api.github.com", "github.com", "objects.githubusercontent.com")


def lookup_path(bundle_id, country="de"):
    """The file that answers the App Store lookup of bundle_id, as the program asks for it."""
    return f"{WEB}/{LOOKUP_HOST}/lookup?bundleId={bundle_id}&entity=macSoftware&country={country}"


def hosts(tree, build, names, owner=ROOT_OWNER, certificates=None):
    """Gives each host its folder and its certificate. certificates maps a host to
    (DNS name, hierarchy) when its certificate is to name another host or come from another CA."""
    certificates = certificates or {}
    tree.dir(WEB, mode=0o755, owner=ROOT_OWNER)
    tree.dir(CERTIFICATES, mode=0o755, owner=ROOT_OWNER)
    staging = tempfile.mkdtemp(prefix="macsim-web-")
    try:
        lines = [["web-certificate", "--authority", "--output", os.path.join(staging, "ca.pem")]]
        for host in names:
            tree.dir(posixpath.join(WEB, host), mode=0o755, owner=owner)
            name, hierarchy = certificates.get(host, (host, "sample"))
            lines.append(["web-certificate", "--hierarchy", hierarchy, "--output",
                          os.path.join(staging, host + ".pem"), name])
        signing._run(build, lines)
        with open(os.path.join(staging, "ca.pem"), "rb") as f:
            tree.file(WEB_KEYCHAIN, f.read(), owner=ROOT_OWNER)
        for host in names:
            with open(os.path.join(staging, host + ".pem"), "rb") as f:
                tree.file(posixpath.join(CERTIFICATES, host + ".pem"), f.read(), owner=ROOT_OWNER)
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def lookup(results):
    import json
    return json.dumps({"resultCount": len(results), "results": results}, indent=1) + "\n"


def appcast(items):
    body = "".join(f"    <item>\n{item}    </item>\n" for item in items)
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">\n'
            f"  <channel>\n{body}  </channel>\n</rss>\n")


def receipt(tree, app):
    tree.file(app.path + "/Contents/_MASReceipt/receipt", b"MASReceipt\x00sample\n")


# -- the default sample ------------------------------------------------------------------------

# In anna's own Applications folder, so the sample's /Applications stays as other pages expect.
USER_APPS = HOME + "/Applications"
STORE_TEAM = signing.developer("Lichtwerk Apps GmbH", "LW4PPS2024")
# From the App Store, with a newer version there.
FOTOLABOR = App(USER_APPS + "/Fotolabor.app", "de.lichtwerk.Fotolabor", "3.1.0", "310", owner=ANNA)
FOTOLABOR_TRACK = 1488312907
# The App Store answers "2.1" for 2.1.0: the same version.
NOTIZBLOCK = App(USER_APPS + "/Notizblock Pro.app", "de.lichtwerk.NotizblockPro", "2.1.0", "210", owner=ANNA)
# The App Store knows only its iPhone version.
WORTSPIEL = App(USER_APPS + "/Wortspiel.app", "de.lichtwerk.Wortspiel", "1.0", "100", owner=ANNA)
# A receipt and a feed: only the App Store is asked, the feed never fetched.
MARKDOWN = App(USER_APPS + "/Markdown Studio.app", "io.markdownstudio.MarkdownStudio", "1.2", "12",
               extra={"SUFeedURL": "https://markdownstudio.io/appcast.xml"}, owner=ANNA)
# Its feed answers 503 with an HTML page.
WOLKENBLICK = App(USER_APPS + "/Wolkenblick.app", "de.wolkenblick.Wolkenblick", "1.2", "120",
                  extra={"SUFeedURL": "https://updates.wolkenblick.de/appcast.xml"}, owner=ANNA)

def default(tree, build):
    """The sample's hosts and answers, and the App Store and feed applications they answer for.
    Call before the signatures are made (the applications' Info.plists are sealed)."""
    for app in (FOTOLABOR, NOTIZBLOCK, WORTSPIEL, MARKDOWN, WOLKENBLICK):
        add_app(tree, build, app)
    for app in (FOTOLABOR, NOTIZBLOCK, WORTSPIEL, MARKDOWN):
        receipt(tree, app)

    hosts(tree, build, sorted({LOOKUP_HOST, "markdownstudio.io", "updates.wolkenblick.de",
                               "updates.skylinesoft.com", "quickrename.net", *GITHUB_HOSTS}))
    tree.file(lookup_path(FOTOLABOR.identifier), lookup([
        {"kind": "mac-software", "trackId": FOTOLABOR_TRACK, "trackName": "Fotolabor",
         "bundleId": FOTOLABOR.identifier, "version": "3.2"}]))
    tree.file(lookup_path(NOTIZBLOCK.identifier), lookup([
        {"kind": "mac-software", "trackId": 1502838476, "trackName": "Notizblock Pro",
         "bundleId": NOTIZBLOCK.identifier, "version": "2.1"}]))
    tree.file(lookup_path(WORTSPIEL.identifier), lookup([
        {"kind": "software", "trackId": 1320450938, "trackName": "Wortspiel",
         "bundleId": WORTSPIEL.identifier, "version": "4.0"}]))
    tree.file(lookup_path(MARKDOWN.identifier), lookup([
        {"kind": "mac-software", "trackId": 1604418211, "trackName": "Markdown Studio",
         "bundleId": MARKDOWN.identifier, "version": "1.2"}]))
    tree.file(WEB + "/markdownstudio.io/appcast.xml", appcast([
        '      <enclosure url="https://markdownstudio.io/MarkdownStudio-9.zip" sparkle:shortVersionString="9.0"/>\n']))

    tree.file(WEB + "/updates.skylinesoft.com/skyline/appcast.xml", appcast([
        "      <title>Skyline 2.5.0 Beta</title>\n"
        "      <sparkle:channel>beta</sparkle:channel>\n"
        '      <enclosure url="https://updates.skylinesoft.com/skyline/Skyline-2.5.0.zip"'
        ' sparkle:shortVersionString="2.5.0" sparkle:version="250"/>\n',
        "      <title>Skyline 2.4.0</title>\n"
        "      <sparkle:shortVersionString>2.4.0</sparkle:shortVersionString>\n"
        '      <enclosure url="https://updates.skylinesoft.com/skyline/Skyline-2.4.0.zip" sparkle:version="240"/>\n',
    ]))
    tree.file(WEB + "/quickrename.net/appcast.xml", appcast([
        '      <enclosure url="https://quickrename.net/QuickRename-12.zip" sparkle:version="12"/>\n']))
    tree.file(WEB + "/updates.wolkenblick.de/appcast.xml",
              "<html><head><title>503 Service Unavailable</title></head>"
              "<body><h1>Service Unavailable</h1></body></html>\n")
    tree.file(WEB + "/updates.wolkenblick.de/appcast.xml.how", "status 503\n")
    # anna skipped the release that install-program --release offers: the launch check stays
    # silent, "Nach Updates suchen …" offers it.
    tree.plist(f"{HOME}/Library/Preferences/{CLEARNOOK_BUNDLE_ID}.plist", {"UpdateUebersprungen": CLEARNOOK_RELEASE},
               binary=True, mode=0o600, owner=ANNA)


def jobs():
    """The signatures of the sample's web applications."""
    return [signing.Job(app.path, STORE_TEAM) for app in (FOTOLABOR, NOTIZBLOCK, WORTSPIEL, MARKDOWN, WOLKENBLICK)]


# -- the web variant: hosts a test fills in ----------------------------------------------------

# Hosts whose folders the sample user may write, for tests: a good one, one whose certificate
# names another host, and one under a web CA nobody trusts.
TEST_HOST = "feeds.example"
WRONG_NAME_HOST = "wrong-name.example"
UNTRUSTED_HOST = "untrusted.example"


def test_hosts(tree, build):
    hosts(tree, build, [LOOKUP_HOST, TEST_HOST, WRONG_NAME_HOST, UNTRUSTED_HOST, *GITHUB_HOSTS], owner=ANNA,
          certificates={WRONG_NAME_HOST: ("other.example", "sample"),
                        UNTRUSTED_HOST: (UNTRUSTED_HOST, "lookalike")})
