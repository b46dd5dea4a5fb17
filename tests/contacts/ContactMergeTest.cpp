/*
 * Checks ContactMerge::merge against a ContactStore on a test address book, both by the Outcome it
 * returns and by the cards left in the accounts. A test writes cards, has group() scan them into a
 * ContactGroup, and merges that group. What happens between the scan and the merge decides the
 * result: state() makes the store fail or change a card, and some tests rewrite or remove card
 * files themselves. Most German texts are compared whole, so a change of wording in the merge has
 * to be made here too.
 */
#include "ContactMerge.h"
#include "ContactsFixture.h"

#include <gtest/gtest.h>

namespace {

ContactFields person(const QString &given, const QString &family, const QString &phone = {})
{
    ContactFields c;
    c.givenName = given;
    c.familyName = family;
    // An empty phone leaves the list empty instead of adding a labelled blank number, so two cards
    // made this way have only their name in common.
    if (!phone.isEmpty())
        c.phoneNumbers = {{"cell", phone}};
    return c;
}

// Accounts of the three kinds: local (default), "Büro" (drops social profiles), "Google" (read-only).
struct Merging : ContactsFixture {
    Merging()
    {
        account("local", "", 1, false, {}, true);
        account("buero", "Büro", 2, false, {"socialProfiles"});
        account("google", "Google", 3, true);
    }
    // A member initialiser runs before the constructor body, so the store exists before the
    // accounts above are written. It has to find accounts and cards when it fetches, not when it
    // is made.
    ContactStore s = store();

    // The group the scan finds for these identifiers.
    ContactGroup group(const QStringList &identifiers)
    {
        // Each call scans afresh. The region DE is what lets a national number such as 0151
        // 12345678 be read as +49 151 12345678.
        for (const ContactGroup &g :
             ContactKeys::findDuplicates(s.fetch(ContactStore::Fields::Scan, true).contacts, QStringLiteral("DE"))) {
            // A group's id is its members' identifiers joined by "|". Both lists are sorted, so
            // "B|A" matches {"A", "B"}, but the sets must be equal: a group that also holds C is
            // not accepted.
            QStringList ids = g.id().split(u'|');
            ids.sort();
            QStringList wanted = identifiers;
            wanted.sort();
            if (ids == wanted)
                return g;
        }
        // This marks the test as failed but does not stop it. The caller goes on with an empty
        // group, so later failures in the same test may only follow from this one.
        ADD_FAILURE() << "no such group: " << qPrintable(identifiers.join(u','));
        return {};
    }
    // Counts contacts as a scan sees them, not card files: cards linked to each other count as
    // one.
    qsizetype count() { return s.fetch(ContactStore::Fields::Scan, true).contacts.size(); }
    // Scans and merges in one go, so nothing can change in between. Tests that need a change there
    // call group() first and ContactMerge::merge later.
    ContactMerge::Outcome merge(const QStringList &identifiers) { return ContactMerge::merge(s, group(identifiers)); }
};

} // namespace

TEST(ContactMergeStore, LocalCardsBecomeOneWithEveryValue)
{
    Merging m;
    // The two names differ only in case, and the two mobile numbers only in their written form.
    ContactFields a = person("Anna", "Berg", "+49 151 12345678");
    a.emailAddresses = {{"", "anna@example.org"}};
    ContactFields b = person("ANNA", "Berg", "0151 12345678");
    b.phoneNumbers += LabeledText{"home", "030 1234567"};
    b.socialProfiles = {{"twitter", "https://x.com/anna"}};
    b.birthday = DateComponents{1980, 12, 14};
    m.card("local", "A", a);
    m.card("local", "B", b);
    const auto outcome = m.merge({"A", "B"});
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.message) << qPrintable(outcome.message.value_or(""));
    // Counts the contacts that went, not the cards that took part: two became one.
    EXPECT_EQ(1, outcome.contactsRemoved);
    // B has a second number, a profile and a birthday against A's one email address. So B's
    // identifier survives, and its numbers come before A's in the merged list.
    const auto kept = m.stored("local", "B"); // the richer card is the main one
    ASSERT_TRUE(kept);
    EXPECT_FALSE(m.stored("local", "A"));
    // One number written two ways is kept in both forms.
    EXPECT_EQ((QList<LabeledText>{{"cell", "0151 12345678"}, {"home", "030 1234567"}, {"cell", "+49 151 12345678"}}),
              kept->phoneNumbers);
    EXPECT_EQ(a.emailAddresses, kept->emailAddresses);
    EXPECT_EQ(b.socialProfiles, kept->socialProfiles);
    EXPECT_EQ(1, m.count());
}

// Nothing a card says may be missing from the merged card: a number's other written form, its
// label, the name the card shows in place of its formatted one, a 3.0 card's phone parameters
// (those Contacts knows, and a writer's own "X-" ones).
TEST(ContactMergeStore, EveryWrittenFormStays)
{
    Merging m;
    ContactFields digits = person("Flora", "Blum", "+1 800 356 9377");
    digits.emailAddresses = {{"", "flora@example.org"}};
    digits.urlAddresses = {{"", "https://flora.example"}}; // the richest: the main card
    m.card("local", "D", digits);
    // On a phone keypad FLOWERS is 356 9377, so this is D's number in letters. A merge that
    // compared only the digits would drop this form.
    ContactFields letters = person("Flora", "Blum", "+1 800 FLOWERS");
    // The same number as D's, but labelled "work" instead of "cell". The label is a value too, so
    // this must stay as an entry of its own.
    letters.phoneNumbers += LabeledText{"work", "+1 800 356 9377"};
    letters.extra = {{QString(), "FN", {}, "Blumen Blum"}};
    m.card("local", "L", letters);
    // Written as raw text because a LabeledText holds only a label and a value, with no room for
    // the parameters of a TEL line.
    ASSERT_TRUE(m.writeRaw("local", "V3",
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Flora Blum\r\nN:Blum;Flora;;;\r\n"
                           "TEL;TYPE=CELL;X-SERVICE-TYPE=SMS:+1 800 356 9377\r\n"
                           "TEL;TYPE=WORK;X-SERVICE=Zentrale:+1 800 356 0000\r\nEND:VCARD\r\n"));
    const auto outcome = m.merge({"D", "L", "V3"});
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.message) << qPrintable(outcome.message.value_or(""));
    EXPECT_EQ(1, m.count());
    const auto kept = m.stored("local", "D");
    ASSERT_TRUE(kept);
    // V3's number ending in 0000 is not in this list. The loop below expects it in extra, as a
    // whole TEL property that keeps its X-SERVICE parameter.
    EXPECT_EQ(
        (QList<LabeledText>{{"cell", "+1 800 356 9377"}, {"cell", "+1 800 FLOWERS"}, {"work", "+1 800 356 9377"}}),
        kept->phoneNumbers);
    EXPECT_TRUE(kept->extra.contains(VCard::Property{QString(), "FN", {}, "Blumen Blum"}));
    bool parameters = false, ownParameter = false;
    for (const VCard::Property &p : kept->extra) {
        parameters = parameters || p.parameter("X-SERVICE-TYPE") == QStringList{"SMS"};
        // Name, value and parameter must meet in one property: a parameter that ended up on
        // another number would not count.
        ownParameter = ownParameter
                       || (p.name == u"TEL" && p.value == u"+1 800 356 0000"
                           && p.parameter("X-SERVICE") == QStringList{"Zentrale"});
    }
    EXPECT_TRUE(parameters);
    EXPECT_TRUE(ownParameter);
}

// G has a number and an email address more and is the main card, but its account is read-only. The
// merge therefore has to write the values to L and can only report G.
TEST(ContactMergeStore, ReadOnlyMainCardStaysAndIsNamed)
{
    Merging m;
    ContactFields main = person("Cem", "Kaya", "+49 151 2");
    main.emailAddresses = {{"", "cem@example.org"}};
    m.card("google", "G", main);
    m.card("local", "L", person("Cem", "Kaya"));
    const auto outcome = m.merge({"G", "L"});
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(u"Die Angaben sind im Hauptkontakt zusammengeführt. Nicht löschen ließ sich: „Cem Kaya“ (Konto: Google). "
              u"Dieses Konto ist schreibgeschützt – lösche die Karte dort selbst (z. B. im Web bei Google oder in "
              u"Outlook), sonst taucht sie wieder auf.",
              outcome.message.value_or(""));
    // G cannot be deleted and L now holds the values, so both contacts remain although the merge
    // counts as done.
    EXPECT_EQ(0, outcome.contactsRemoved);
    EXPECT_EQ(main.emailAddresses, m.stored("local", "L")->emailAddresses);
    EXPECT_EQ(2, m.count());
}

TEST(ContactMergeStore, AllReadOnlyLeavesNothingBehind)
{
    Merging m;
    m.account("exchange", "", 2, true);
    m.card("google", "G1", person("Dora", "Lang"));
    m.card("exchange", "X1", person("Dora", "Lang"));
    const auto outcome = m.merge({"G1", "X1"});
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(u"Diese Kontakte liegen in einem schreibgeschützten Konto (Exchange, Google). Clearnook darf sie dort "
              u"weder ändern noch löschen. Führe sie bitte direkt in diesem Konto zusammen (z. B. im Web bei Google "
              u"oder in Outlook).",
              outcome.message.value_or(""));
    // With no writable card in the group the merge adds a new one, then takes it back when neither
    // original can be deleted. A count of 3 would mean that it was left behind.
    EXPECT_EQ(2, m.count()); // the new card went again

    // Adding refused as well: the last update's error names the cause.
    m.state("refuse-add", "1");
    const auto refused = m.merge({"G1", "X1"});
    EXPECT_FALSE(refused.done);
    EXPECT_EQ(
        u"Zusammenführen hat nicht geklappt: Der Kontakt liegt in einem Konto, das sich nicht ändern lässt (z. B. "
        u"ein schreibgeschütztes Firmen- oder Google-Konto).",
        refused.message.value_or(""));
}

TEST(ContactMergeStore, WhatDoesNotFitKeepsItsCard)
{
    Merging m;
    ContactFields main = person("Eva", "Roth", "+49 151 3");
    main.emailAddresses = {{"", "eva@example.org"}};
    m.card("buero", "E1", main);
    ContactFields other = person("Eva", "Roth");
    // Büro drops social profiles, so a merge into E1, the card with more values, would lose this
    // one. E2 has to survive with it.
    other.socialProfiles = {{"twitter", "eva"}};
    m.card("local", "E2", other);
    auto outcome = m.merge({"E1", "E2"});
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.message);
    EXPECT_EQ(other.socialProfiles, m.stored("local", "E2")->socialProfiles);

    // The Büro card keeps no social profile: the read-only card that has one stays, named.
    ContactFields rich = person("Olga", "Wendt", "+49 151 4");
    rich.emailAddresses = {{"", "olga@example.org"}};
    m.card("buero", "O1", rich);
    ContactFields social = person("Olga", "Wendt");
    social.socialProfiles = {{"twitter", "olga"}};
    // O2 can be neither changed nor deleted, and O1 cannot take its profile. The merge still
    // counts as done, removes nothing and names O2 as the card that was kept.
    m.card("google", "O2", social);
    outcome = m.merge({"O1", "O2"});
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(u"Die Angaben sind im Hauptkontakt zusammengeführt. Nicht alles passte in eine Karte, daher blieb "
              u"erhalten: „Olga Wendt“ (Konto: Google).",
              outcome.message.value_or(""));
    EXPECT_EQ(0, outcome.contactsRemoved);
}

TEST(ContactMergeStore, FailuresAndRacesChangeNothing)
{
    Merging m;
    m.card("local", "A", person("Ida", "Falk"));
    m.card("local", "B", person("Ida", "Falk"));
    // Scanned once, before a state is set, because a failing fetch would break this scan as well.
    // The same group serves all the steps below, which works because each failed merge leaves both
    // cards as they were scanned.
    const ContactGroup g = m.group({"A", "B"});

    m.state("fetch-fails-after", "0");
    auto outcome = ContactMerge::merge(m.s, g);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(u"Zusammenführen hat nicht geklappt: Auf die Kontaktdaten ließ sich nicht zugreifen. (CNErrorDomain 2)",
              outcome.message.value_or(""));
    // Each state is taken back before the next step, or the earlier failure would hide the one
    // under test.
    m.clearState("fetch-fails-after");

    m.state("authorization", "denied");
    outcome = ContactMerge::merge(m.s, g);
    EXPECT_EQ(u"Zusammenführen hat nicht geklappt: Clearnook darf die Kontakte nicht ändern. Erlaube es unter "
              u"Systemeinstellungen › Datenschutz & Sicherheit › Kontakte.",
              outcome.message.value_or(""));
    // Set back to "authorized" rather than cleared: without this state the access counts as not
    // determined.
    m.state("authorization", "authorized");

    // The value is a domain, a code and a text. The message puts the text first and the other two
    // in brackets after it.
    m.state("save-error", "NSCocoaErrorDomain 512 Die Datei ließ sich nicht sichern.");
    outcome = ContactMerge::merge(m.s, g);
    EXPECT_EQ(u"Zusammenführen hat nicht geklappt: Die Datei ließ sich nicht sichern. (NSCocoaErrorDomain 512)",
              outcome.message.value_or(""));
    m.clearState("save-error");
    EXPECT_EQ(2, m.count());

    // The other card changes before its deletion: it stays, named.
    m.state("meanwhile", "change B");
    outcome = ContactMerge::merge(m.s, g);
    EXPECT_EQ(2, m.count());
    // Stops the test when there is no message, since the next line dereferences it.
    ASSERT_TRUE(outcome.message);
    EXPECT_TRUE(outcome.message->contains(u"„Ida Falk“ (Konto: Auf meinem Mac)")) << qPrintable(*outcome.message);

    // None left: the no-card message.
    QFile::remove(m.cardPath("local", "B"));
    // With no card left the text only says that the contacts were not found. When some remain, the
    // deleted ones are named, as CardsDeletedSinceTheScanMergeNothing checks.
    QFile::remove(m.cardPath("local", "A"));
    outcome = ContactMerge::merge(m.s, g);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(u"Zusammenführen hat nicht geklappt: Die Kontakte wurden nicht mehr gefunden. Bitte neu prüfen.",
              outcome.message.value_or(""));
}

// A card changed between the scan and the merge takes no part: it stays as it is now, named; the
// others merge when two are left. Changed as another person, or only in one value.
TEST(ContactMergeStore, CardsChangedSinceTheScanStay)
{
    struct Case {
        const char *what;
        QStringList members;
        // Identifiers separated by spaces: "B C" changes two cards.
        QString changed;
        // Written over each changed card after the scan, and expected there unchanged after the
        // merge.
        ContactFields now;
        bool done;
        // A card is named as the scan saw it: B is Otto Brandt by the time of the merge, and the
        // text still says Ida Falk.
        QString message;
    };
    const Case cases[] = {
        {"the other card, now another person",
         {"A", "B"},
         "B",
         person("Otto", "Brandt", "+49 40 7654321"),
         false,
         "Zusammenführen hat nicht geklappt: Seit der Prüfung geändert wurde „Ida Falk“ (Konto: Auf meinem Mac). "
         "Bitte neu prüfen."},
        {"one card, a number more",
         {"A", "B"},
         "A",
         person("Ida", "Falk", "+49 30 1234567"),
         false,
         "Zusammenführen hat nicht geklappt: Seit der Prüfung geändert wurde „Ida Falk“ (Konto: Auf meinem Mac). "
         "Bitte neu prüfen."},
        {"two of three",
         {"A", "B", "C"},
         "B C",
         person("Otto", "Brandt"),
         false,
         "Zusammenführen hat nicht geklappt: Seit der Prüfung geändert wurden „Ida Falk“ (Konto: Auf meinem Mac), "
         "„Ida Falk“ (Konto: Auf meinem Mac). Bitte neu prüfen."},
        {"one of three",
         {"A", "B", "C"},
         "C",
         person("Otto", "Brandt"),
         true,
         "Die Angaben sind im Hauptkontakt zusammengeführt. Seit der Prüfung geändert, daher nicht "
         "zusammengeführt: „Ida Falk“ (Konto: Auf meinem Mac)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new book for each case, so cards changed or merged in one case do not reach the next.
        Merging m;
        for (const QString &id : c.members)
            m.card("local", id, person("Ida", "Falk"));
        const ContactGroup g = m.group(c.members);
        const QStringList changed = c.changed.split(u' ');
        for (const QString &id : changed)
            ASSERT_TRUE(m.card("local", id, c.now));
        // Merges the group from before the change. m.merge() would scan again and no longer see
        // these cards as they were.
        const auto outcome = ContactMerge::merge(m.s, g);
        EXPECT_EQ(c.done, outcome.done);
        EXPECT_EQ(c.message, outcome.message.value_or(""));
        // Only "one of three" gets done: A and B become one card, so one contact goes.
        EXPECT_EQ(c.done ? 1 : 0, outcome.contactsRemoved);
        // The changed cards are as they were made.
        for (const QString &id : changed) {
            const auto stored = m.stored("local", id);
            ASSERT_TRUE(stored);
            EXPECT_EQ(c.now.givenName, stored->givenName);
            EXPECT_EQ(c.now.phoneNumbers, stored->phoneNumbers);
            EXPECT_EQ(c.now.note, stored->note);
        }
        // In "one of three" 3 - 1 = 2 contacts are left, the merged card and the changed C. In the
        // other cases the count stays at 2 or 3.
        EXPECT_EQ(qsizetype(c.members.size()) - (c.done ? 1 : 0), m.count());
    }
}

// A card deleted between the scan and the merge (on another device): nothing is merged, whatever
// is left, and the card that went is named; the cards left are as they were.
TEST(ContactMergeStore, CardsDeletedSinceTheScanMergeNothing)
{
    struct Case {
        const char *what;
        QStringList members;
        QStringList deleted;
        QString message;
    };
    const Case cases[] = {
        {"the other of two",
         {"A", "B"},
         {"B"},
         "Zusammenführen hat nicht geklappt: Seit der Prüfung gelöscht wurde „Ida Falk“. Bitte neu prüfen."},
        {"one of three",
         {"A", "B", "C"},
         {"C"},
         "Zusammenführen hat nicht geklappt: Seit der Prüfung gelöscht wurde „Ida Falk“. Bitte neu prüfen."},
        {"two of three",
         {"A", "B", "C"},
         {"A", "C"},
         "Zusammenführen hat nicht geklappt: Seit der Prüfung gelöscht wurden „Ida Falk“, „Ida Falk“. Bitte neu "
         "prüfen."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Merging m;
        for (const QString &id : c.members) {
            // Number and note carry the identifier ("+49 30 100A" and "A" for card A), so a value
            // taken over from another card would show in the checks below.
            ContactFields card = person("Ida", "Falk", QStringLiteral("+49 30 100%1").arg(id));
            card.note = id;
            m.card("local", id, card);
        }
        const ContactGroup g = m.group(c.members);
        // Asserted because a wrong path would delete nothing, and the case would then test an
        // ordinary merge.
        for (const QString &id : c.deleted)
            ASSERT_TRUE(QFile::remove(m.cardPath("local", id)));
        const auto outcome = ContactMerge::merge(m.s, g);
        // A changed card only drops out, but a deleted one stops the merge: with C gone, A and B
        // stay apart although two are left.
        EXPECT_FALSE(outcome.done);
        EXPECT_EQ(c.message, outcome.message.value_or(""));
        EXPECT_EQ(0, outcome.contactsRemoved);
        for (const QString &id : c.members) {
            if (c.deleted.contains(id))
                continue;
            const auto stored = m.stored("local", id);
            ASSERT_TRUE(stored);
            EXPECT_EQ(id, stored->note);
            // One number each, as written: a partial merge would have added those of the other
            // cards.
            EXPECT_EQ(1, stored->phoneNumbers.size());
        }
        // With A and C deleted, 3 - 2 = 1 contact is left.
        EXPECT_EQ(qsizetype(c.members.size() - c.deleted.size()), m.count());
    }
}

// A merged card larger than the store reads back is not saved: the cards stay as they are.
TEST(ContactMergeStore, MergedCardBeyondTheStoreStaysUnsaved)
{
    Merging m;
    ContactFields a = person("Ida", "Falk");
    ContactFields b = person("Ida", "Falk");
    for (int i = 0; i < 9990; ++i)
        a.phoneNumbers += LabeledText{"", QStringLiteral("+49 30 %1").arg(1000000 + i)};
    // The prefix 40 instead of 30 keeps these numbers apart from A's. No number is shared, so the
    // merged card would need 9990 + 5195 = 15185 entries.
    for (int i = 0; i < 5195; ++i)
        b.phoneNumbers += LabeledText{"", QStringLiteral("+49 40 %1").arg(1000000 + i)};
    // Each card has to be stored on its own first, or the refusal below would say nothing about
    // their sum.
    ASSERT_TRUE(m.card("local", "A", a));
    ASSERT_TRUE(m.card("local", "B", b));
    const ContactGroup g = m.group({"A", "B"});
    const auto outcome = ContactMerge::merge(m.s, g);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(u"Zusammenführen hat nicht geklappt: Zusammen hätten die Karten mehr Angaben, als die App „Kontakte“ "
              u"in einer Karte speichern kann. Die Karten bleiben, wie sie sind.",
              outcome.message.value_or(""));
    for (const auto &[id, card] : {std::pair{"A", a}, std::pair{"B", b}}) {
        const auto stored = m.stored("local", id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(card.phoneNumbers, stored->phoneNumbers);
    }
    EXPECT_EQ(2, m.count());
    // Ties the refusal to the size: the store keeps A's 9990 numbers, but not the 15185 of both
    // cards together.
    ContactFields both = a;
    both.phoneNumbers += b.phoneNumbers;
    EXPECT_FALSE(ContactStore::keeps(both));
    EXPECT_TRUE(ContactStore::keeps(a));
}

TEST(ContactMergeStore, LinkedCardsCountOnce)
{
    Merging m;
    m.card("local", "A", person("Jan", "Ohm", "+49 151 5"));
    m.card("buero", "B", person("Jan", "Ohm"));
    m.card("local", "C", person("JAN", "OHM"));
    m.link({"A", "B"});
    // Three cards, but A and B are linked and count as one contact, which the group lists under A
    // alone.
    ASSERT_EQ(2, m.count());
    const auto outcome = m.merge({"A", "C"});
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.message);
    // Three cards took part, yet only one contact went: the linked pair and C were two before.
    EXPECT_EQ(1, outcome.contactsRemoved);
    EXPECT_EQ(1, m.count());
}
