#include "ContactsFixture.h"
#include "EndsWithin.h"
#include "HostileFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

ContactFields person(const QString &given, const QString &phone = {})
{
    ContactFields c;
    c.givenName = given;
    if (!phone.isEmpty())
        c.phoneNumbers = {{"cell", phone}};
    return c;
}

QStringList identifiers(const QList<Contact> &contacts)
{
    QStringList out;
    for (const Contact &c : contacts)
        out += c.identifier;
    return out;
}

// Two local cards linked, one in a read-only account, one in an account that drops social profiles.
struct Store : ContactsFixture {
    Store()
    {
        account("local", "", 1, false, {}, true);
        account("google", "Google", 3, true);
        account("buero", "Büro", 2, false, {"socialProfiles"});
        card("local", "B", person("Bea", "0151 1"));
        card("local", "A", person("Ada"));
        card("google", "C", person("Cem", "0151 2"));
        card("buero", "D", person("Dora"));
        card("local", "a", person("klein"));
        link({"C", "B"});
    }
};

} // namespace

TEST(ContactStore, FetchesInIdentifierOrderUnifiedOrNot)
{
    Store s;
    const ContactStore store = s.store();
    const auto stored = store.fetch(ContactStore::Fields::All, false);
    EXPECT_FALSE(stored.error);
    EXPECT_EQ((QStringList{"A", "B", "C", "D", "a"}), identifiers(stored.contacts));
    EXPECT_EQ(u"C", stored.contacts[1].unifiedIdentifier);

    const auto unified = store.fetch(ContactStore::Fields::Scan, true);
    EXPECT_EQ((QStringList{"A", "C", "D", "a"}), identifiers(unified.contacts));
    const Contact &linked = unified.contacts[1];
    EXPECT_EQ(u"Cem", linked.givenName);
    EXPECT_EQ((QList<LabeledText>{{"cell", "0151 2"}, {"cell", "0151 1"}}), linked.phoneNumbers);
    EXPECT_FALSE(linked.complete);

    // A unified identifier stands for all of its cards.
    EXPECT_EQ((QStringList{"B", "C", "D"}),
              identifiers(store.fetch(ContactStore::Fields::All, false, QStringList{"C", "D", "gone"}).contacts));
    EXPECT_EQ((QStringList{"B"}),
              identifiers(store.fetch(ContactStore::Fields::All, false, QStringList{"B"}).contacts));
}

TEST(ContactStore, FetchFailsPartWay)
{
    Store s;
    s.state("fetch-fails-after", "2");
    auto fetched = s.store().fetch(ContactStore::Fields::Scan, true);
    EXPECT_EQ((QStringList{"A", "C"}), identifiers(fetched.contacts));
    ASSERT_TRUE(fetched.error);
    EXPECT_EQ((ContactStore::Error{"CNErrorDomain", 2, fetched.error->description}), *fetched.error);

    // A card that does not read is left out, as Contacts would not have imported it: broken
    // quoted-printable, bare carriage returns, more numbers than a card may hold. The others
    // are all delivered, also the readable card linked with an unreadable one.
    s.clearState("fetch-fails-after");
    s.writeRaw("buero", "D", "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:=Z1;;;;\r\nEND:VCARD\r\n");
    s.writeRaw("local", "a", "BEGIN:VCARD\rVERSION:4.0\rFN:klein\rEND:VCARD\r");
    s.writeRaw("local", "B",
               "BEGIN:VCARD\r\nVERSION:4.0\r\n" + QByteArray("TEL:1\r\n").repeated(10001) + "END:VCARD\r\n");
    fetched = s.store().fetch(ContactStore::Fields::Scan, true);
    EXPECT_FALSE(fetched.error);
    EXPECT_EQ((QStringList{"A", "C"}), identifiers(fetched.contacts));
    EXPECT_EQ(u"Cem", fetched.contacts.value(1).givenName);
    EXPECT_EQ((QStringList{"A", "C"}), identifiers(s.store().fetch(ContactStore::Fields::All, false).contacts));
}

TEST(ContactStore, AccessStatesAndTheRequest)
{
    Store s;
    const struct {
        const char *state;
        ContactStore::Status status;
    } cases[] = {{"restricted", ContactStore::Restricted},
                 {"denied", ContactStore::Denied},
                 {"authorized", ContactStore::Authorized},
                 {"nonsense", ContactStore::NotDetermined}};
    for (const auto &c : cases) {
        s.state("authorization", c.state);
        EXPECT_EQ(c.status, ContactStore::authorizationStatus()) << c.state;
    }
    // Without access every operation answers 100.
    s.state("authorization", "denied");
    ContactStore store = s.store();
    EXPECT_EQ(100, store.fetch(ContactStore::Fields::Scan, true).error.value_or(ContactStore::Error{}).code);
    EXPECT_FALSE(store.containersOfContact("A"));
    Contact fresh;
    EXPECT_EQ(100, store.add(fresh).value_or(ContactStore::Error{}).code);

    s.clearState("authorization");
    s.state("answer", "deny");
    ContactStore::requestAccess();
    EXPECT_EQ(ContactStore::Denied, ContactStore::authorizationStatus());
    s.clearState("authorization");
    s.clearState("answer");
    ContactStore::requestAccess();
    EXPECT_EQ(ContactStore::Authorized, ContactStore::authorizationStatus());
    QFile events(Simulation::eventsPath());
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    EXPECT_EQ(2, events.readAll().count("\tcontacts\trequest-access"));
}

TEST(ContactStore, SavesApplyToTheRevisionReadAndRespectTheAccount)
{
    Store s;
    ContactStore store = s.store();
    auto read = [&](const QString &id) {
        return store.fetch(ContactStore::Fields::All, false, QStringList{id}).contacts.value(0);
    };
    Contact a = read("A");
    a.emailAddresses = {{"", "ada@example.org"}};
    EXPECT_FALSE(store.update(a));
    EXPECT_EQ(a.emailAddresses, s.stored("local", "A")->emailAddresses);
    // The revision read is gone now.
    EXPECT_EQ(200, store.update(a).value_or(ContactStore::Error{}).code);
    EXPECT_EQ(200, store.remove(a).value_or(ContactStore::Error{}).code);

    // Changed or deleted meanwhile on another device.
    a = read("A");
    Contact b = read("B");
    s.state("meanwhile", "change A\ndelete B");
    EXPECT_EQ(200, store.update(a).value_or(ContactStore::Error{}).code);
    EXPECT_FALSE(s.stored("local", "B"));
    EXPECT_EQ(200, store.remove(b).value_or(ContactStore::Error{}).code);
    EXPECT_FALSE(Simulation::state("contacts", "meanwhile"));

    // Read-only account: 206 for its cards, 207 for adding to it; refuse-add for any.
    Contact c = read("C");
    EXPECT_EQ(206, store.update(c).value_or(ContactStore::Error{}).code);
    EXPECT_EQ(206, store.remove(c).value_or(ContactStore::Error{}).code);
    Contact fresh = static_cast<Contact>(Contact{});
    fresh.givenName = "Neu";
    EXPECT_EQ(207, store.add(fresh, "google").value_or(ContactStore::Error{}).code);
    s.state("refuse-add", "1");
    EXPECT_EQ(207, store.add(fresh).value_or(ContactStore::Error{}).code);
    s.clearState("refuse-add");

    // A forced error of another domain.
    s.state("save-error", "NSCocoaErrorDomain 512 Die Datei ließ sich nicht sichern.");
    const auto forced = store.add(fresh);
    EXPECT_EQ((ContactStore::Error{"NSCocoaErrorDomain", 512, "Die Datei ließ sich nicht sichern."}), forced);
    s.clearState("save-error");

    // Adding goes to the default account; a card read in part cannot be saved.
    ASSERT_FALSE(store.add(fresh));
    EXPECT_TRUE(ContactStore::validIdentifier(fresh.identifier));
    EXPECT_EQ(u"Neu", s.stored("local", fresh.identifier)->givenName);
    Contact partial = store.fetch(ContactStore::Fields::Scan, false, QStringList{"D"}).contacts.value(0);
    EXPECT_TRUE(store.update(partial));
}

TEST(ContactStore, AccountsDropWhatTheyCannotHoldAndDeletionUnlinks)
{
    Store s;
    ContactStore store = s.store();
    Contact d = store.fetch(ContactStore::Fields::All, false, QStringList{"D"}).contacts.value(0);
    d.socialProfiles = {{"twitter", "x"}};
    d.note = "bleibt";
    ASSERT_FALSE(store.update(d));
    EXPECT_TRUE(s.stored("buero", "D")->socialProfiles.isEmpty());
    EXPECT_EQ(u"bleibt", s.stored("buero", "D")->note);

    const auto containers = store.containersOfContact("D");
    ASSERT_TRUE(containers && containers->size() == 1);
    EXPECT_EQ(u"buero", containers->first().identifier);
    EXPECT_EQ(u"Büro", containers->first().name);
    EXPECT_EQ(2, containers->first().type);
    EXPECT_EQ(u"local", store.defaultContainerIdentifier());
    s.state("containers-fail", "1");
    EXPECT_FALSE(store.containersOfContact("D"));
    s.clearState("containers-fail");

    Contact b = store.fetch(ContactStore::Fields::All, false, QStringList{"B"}).contacts.value(0);
    ASSERT_FALSE(store.remove(b));
    EXPECT_EQ((QStringList{"A", "C", "D", "a"}), identifiers(store.fetch(ContactStore::Fields::Scan, true).contacts));
}

TEST(ContactStore, IdentifiersNeverBecomePathsUnchecked)
{
    for (const char *bad : {"", "..", "a/b", "a.b", "ä", "a b"})
        EXPECT_FALSE(ContactStore::validIdentifier(bad)) << bad;
    EXPECT_FALSE(ContactStore::validIdentifier(QString(65, u'a')));
    EXPECT_TRUE(ContactStore::validIdentifier("0A1B-c"));

    Store s;
    ASSERT_TRUE(s.card("local", "x.y", person("Zoe")));
    EXPECT_EQ((QStringList{"A", "C", "D", "a"}),
              identifiers(s.store().fetch(ContactStore::Fields::Scan, true).contacts));
    Contact bad;
    bad.identifier = "../google/C";
    bad.complete = true;
    EXPECT_EQ(200, s.store().remove(bad).value_or(ContactStore::Error{}).code);
    EXPECT_TRUE(s.stored("google", "C"));
}

// Every file the store reads, replaced by a FIFO, a link to /dev/zero, an unreadable or an empty
// file: the fetch and every save end at once, and what cannot be read is left out or refused.
TEST(ContactStore, HostileFilesNeverHoldTheStore)
{
    const bool root = ::geteuid() == 0; // reads what is unreadable to others
    struct Place {
        const char *name;
        QString (*path)(const Store &);
        // What the unified scan holds when the file is not readable, and when it is empty.
        QStringList unreadable;
        QStringList empty;
    };
    const Place places[] = {
        {"card", [](const Store &s) { return s.cardPath("local", "A"); }, {"C", "D", "a"}, {"C", "D", "a"}},
        {"thumbnail",
         [](const Store &s) { return s.accountPath("local") + "/A.thumbnail"; },
         {"C", "D", "a"},
         {"A", "C", "D", "a"}},
        {"account's Info.plist",
         [](const Store &s) { return s.accountPath("buero") + "/Info.plist"; },
         {"A", "C", "D", "a"},
         {"A", "C", "D", "a"}},
        {"Store.plist",
         [](const Store &s) { return s.folder() + "/Store.plist"; },
         {"A", "B", "C", "D", "a"},
         {"A", "B", "C", "D", "a"}},
        {"lock", [](const Store &s) { return s.folder() + "/.lock"; }, {"A", "C", "D", "a"}, {"A", "C", "D", "a"}},
    };
    for (const Place &place : places) {
        for (Hostile kind : {Hostile::Fifo, Hostile::LinkToZero, Hostile::Unreadable, Hostile::Empty}) {
            const std::string what = std::string(place.name) + " as " + nameOf(kind);
            Store s;
            ASSERT_TRUE(makeHostile(place.path(s), kind)) << what;
            const ContactStore store = s.store();
            const auto scan = endsWithin([&] { return store.fetch(ContactStore::Fields::Scan, true); }, what.c_str());
            EXPECT_FALSE(scan.error) << what;
            const bool readable = kind == Hostile::Empty || (kind == Hostile::Unreadable && root);
            const bool lock = QByteArray(place.name) == "lock";
            EXPECT_EQ(readable || lock ? place.empty : place.unreadable, identifiers(scan.contacts)) << what;

            // A save of another card, as a merge makes it, ends and is kept.
            ContactStore writer = s.store();
            Contact d = writer.fetch(ContactStore::Fields::All, false, QStringList{"D"}).contacts.value(0);
            d.note = "zusammengeführt";
            EXPECT_FALSE(endsWithin([&] { return writer.update(d); }, what.c_str())) << what;
            EXPECT_EQ(u"zusammengeführt", s.stored("buero", "D").value_or(ContactFields{}).note) << what;
        }
    }
}

// A thumbnail that turns into such a file after the scan: the merge's reading of its group ends,
// and leaves that card out (not saving it without its picture); the rest of the group is read.
TEST(ContactStore, GroupsReadForAMergeEndWhateverTheirThumbnails)
{
    const bool root = ::geteuid() == 0;
    for (Hostile kind : {Hostile::Fifo, Hostile::LinkToZero, Hostile::Unreadable, Hostile::Empty}) {
        Store s;
        ContactStore store = s.store();
        ASSERT_EQ(5, store.fetch(ContactStore::Fields::Scan, false).contacts.size());
        ASSERT_TRUE(makeHostile(s.accountPath("local") + "/B.thumbnail", kind)) << nameOf(kind);
        const auto group = endsWithin(
            [&] {
                return store.fetch(ContactStore::Fields::All, false, QStringList{"A", "B", "D"});
            },
            nameOf(kind));
        EXPECT_FALSE(group.error) << nameOf(kind);
        const bool readable = kind == Hostile::Empty || (kind == Hostile::Unreadable && root);
        EXPECT_EQ(readable ? QStringList({"A", "B", "D"}) : QStringList({"A", "D"}), identifiers(group.contacts))
            << nameOf(kind);
    }
}
