"""The variants of the sample Mac. A variant is a function (tree, build) that adds to or
changes the skeleton; register it with @variant. It may call other variants first."""

from . import apps, background, contacts, content, disk, duplicates, junk, mail, photos, protection, signing, web
from .names import HOME

VARIANTS = {}


def variant(name, summary):
    def register(function):
        if name in VARIANTS:
            raise ValueError(f"variant {name} is registered twice")
        function.summary = summary
        VARIANTS[name] = function
        return function
    return register


@variant("minimal", "the skeleton with Notes and the menu-bar helper Tidbit, for fast test trees")
def minimal(tree, build):
    content.notes(tree, build)
    content.tidbit(tree, build)
    protection.system_files(tree)
    tree.add_autostart(apps.NOTES.path, apps.TIDBIT.path)


@variant("default", "the full sample Mac")
def default(tree, build):
    minimal(tree, build)
    content.calculator(tree, build)
    content.skyline(tree, build)
    content.home_files(tree, build)
    content.size_probe(tree, build)
    content.large_files(tree, build)
    content.trash(tree, build)
    contacts.contacts(tree, build)
    photos.library(tree, build)
    web.default(tree, build)
    signing.sample(tree, build)
    signing.sign_all(tree, build, web.jobs(), trust_store=False)
    background.background(tree, build)
    disk.disk(tree, build)
    duplicates.duplicates(tree, build)
    junk.junk(tree, build)
    junk.simulators(tree, build)
    junk.browsers(tree, build)
    junk.sign(tree, build)
    protection.sample(tree, build)
    mail.mail(tree, build)


@variant("web", "the minimal sample with the stand-in web's hosts for tests, their folders the sample user's")
def web_hosts(tree, build):
    minimal(tree, build)
    web.test_hosts(tree, build)
    # The trusted roots of code signing, as on every Mac: the self-update's tests check releases.
    signing.sign_all(tree, build, [], trust_store=True)


@variant("mail", "the minimal sample with Mail and its mailbox store, for tests")
def mail_store(tree, build):
    minimal(tree, build)
    mail.mail(tree, build)


@variant("xcode", "the minimal sample with Apple's Xcode in anna's Downloads, for tests that install it")
def xcode_download(tree, build):
    minimal(tree, build)
    junk.xcode_download(tree, build)


@variant("no-movies", "the default sample without ~/Movies")
def no_movies(tree, build):
    default(tree, build)
    tree.remove(HOME + "/Movies")


@variant("no-full-disk-access", "the default sample with ~/.Trash and ~/Library/Mail unlistable (0300) and "
                               "Safari's data closed, as without Full Disk Access")
def no_full_disk_access(tree, build):
    default(tree, build)
    tree[HOME + "/.Trash"].mode = 0o300
    junk.without_full_disk_access(tree)
    mail.without_full_disk_access(tree)


@variant("chat-container", "the default sample without the film, with WhatsApp and 760 MB in its container")
def chat_container(tree, build):
    default(tree, build)
    tree.remove(HOME + "/Movies/Holiday 2023.mov")
    disk.chat_container(tree, build)
