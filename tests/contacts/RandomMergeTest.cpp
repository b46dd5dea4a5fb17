/*
 * Merges duplicates in 40 generated stores and checks every card after each merge. For each seed,
 * 24 cards are spread over three accounts, the groups are found once, and about two thirds of them
 * are merged one after the other in the same store. Snapshots taken before and after, keyed by
 * identifier, tell by the revision which cards were changed, deleted or left alone. The seed
 * drives all the choices and is traced, so a failing run can be repeated.
 */
#include "ContactMerge.h"
#include "ContactsFixture.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

// Random stores over the three kinds of account, with links and colliding values; random groups
// merged. No value of a card may be lost, nothing outside the group may change, and the count
// the page shows must be a fresh scan's.
namespace {

// The result refers into items, so the list must not be empty and must live as long as the
// reference is used.
template <typename T>
const T &pick(QRandomGenerator &random, const QList<T> &items)
{
    return items[random.bounded(int(items.size()))];
}

// The pools are small so that 24 cards collide often. They mix values that differ only in spelling
// with values that are close but truly different.
ContactFields randomCard(QRandomGenerator &random)
{
    // The two forms of Jörg look the same but differ in code points: the second is an o followed
    // by a combining diaeresis.
    static const QStringList given{"Anna", "ANNA", "Jörg", "Jo\u0308rg", "Ben", "", "Straße"};
    static const QStringList family{"Berg", "berg", "Müller", "", "Ölz"};
    // Several entries spell one German mobile number, once in Arabic-Indic digits. The Berlin and
    // Hamburg style pair shares its last nine digits, and the +43 entry differs from the first
    // only in the country code, so comparing endings alone would wrongly match them.
    static const QStringList phones{"+49 151 12345678", "0151 12345678", "0151 1234-5678", "+49 30 112345678",
                                    "+49 40 112345678", "12345",         "٠١٥١ ١٢٣٤٥٦٧٨",  "+43 151 12345678"};
    static const QStringList emails{"anna@example.org", "ANNA@example.org", " anna@example.org", "ben@example.org"};
    // Scheme and host ignore case but a path does not: the first two are the same address, the
    // third is another.
    static const QStringList urls{"https://example.org/a", "HTTPS://EXAMPLE.org/a", "https://example.org/A"};
    static const QStringList texts{"", "Notiz", "Andere Notiz", "Chef", "ACME"};
    // Empty about half of the time, so a field is often filled on one card and blank on its
    // duplicate.
    auto maybe = [&](const QStringList &from) { return random.bounded(2) ? pick(random, from) : QString(); };
    ContactFields c;
    c.givenName = pick(random, given);
    c.familyName = pick(random, family);
    c.middleName = maybe({"Karl", "karl", "Maria"});
    c.organizationName = maybe({"ACME", "acme", "Büro"});
    c.jobTitle = maybe(texts);
    c.nickname = maybe({"Jo", "Bär"});
    c.note = maybe(texts);
    // The bound is drawn once, at the start of the loop, which gives 0 to 2 entries. The same
    // number can come up twice on one card.
    for (int i = random.bounded(3); i > 0; --i)
        c.phoneNumbers += LabeledText{maybe({"cell", "home", "Büro"}), pick(random, phones)};
    for (int i = random.bounded(3); i > 0; --i)
        c.emailAddresses += LabeledText{maybe({"work"}), pick(random, emails)};
    if (random.bounded(3) == 0)
        c.urlAddresses += LabeledText{QString(), pick(random, urls)};
    // The streets differ only by a trailing space.
    if (random.bounded(3) == 0)
        c.postalAddresses += LabeledPostal{"home", {random.bounded(2) ? "Weg 1" : "Weg 1 ", "Köln", "", "50667", ""}};
    // The year is missing half of the time and the day is 14 or 15, so birthdays can agree,
    // conflict or differ only in having a year.
    if (random.bounded(3) == 0)
        c.birthday =
            DateComponents{random.bounded(2) ? std::optional<int>(1980) : std::nullopt, 12, 14 + random.bounded(2)};
    if (random.bounded(4) == 0)
        c.socialProfiles += LabeledText{"twitter", maybe({"a", "b"})};
    if (random.bounded(4) == 0)
        c.contactRelations += LabeledText{"spouse", "Ben"};
    if (random.bounded(5) == 0) {
        // A card has room for one picture, so two cards with different ones cannot both be carried
        // over whole.
        c.imageData = random.bounded(2) ? QByteArray("\xFF\xD8\xFF"
                                                     "one")
                                        : QByteArray("\xFF\xD8\xFF"
                                                     "two");
        c.imageDataAvailable = true;
    }
    return c;
}

QHash<QString, Contact> allCards(const ContactStore &store)
{
    QHash<QString, Contact> out;
    for (const Contact &c : store.fetch(ContactStore::Fields::All, false).contacts)
        out.insert(c.identifier, c);
    return out;
}

} // namespace

TEST(RandomMerge, NoValueIsLost)
{
    const QStringList accounts{"local", "buero", "google"};
    qint64 cardsDeleted = 0;
    qint64 cardsKept = 0;
    for (quint32 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        ContactsFixture f;
        f.account("local", "", 1, false, {}, true);
        f.account("buero", "Büro", 2, false, {"socialProfiles", "contactRelations"});
        f.account("google", "Google", 3, true);
        QStringList ids;
        for (int i = 0; i < 24; ++i) {
            const QString id = QStringLiteral("C%1").arg(i, 2, 10, QChar(u'0'));
            ASSERT_TRUE(f.card(pick(random, accounts), id, randomCard(random)));
            ids += id;
        }
        // Up to three links. Drawing the same card twice makes no link, and a card may end up in
        // more than one.
        for (int i = random.bounded(4); i > 0; --i) {
            const QString a = pick(random, ids), b = pick(random, ids);
            if (a != b)
                f.link({a, b});
        }
        ContactStore store = f.store();
        auto scan = store.fetch(ContactStore::Fields::Scan, true).contacts;
        qint64 total = scan.size();
        // The groups are not searched again after a merge, so later ones are merged in a store
        // that earlier merges have already changed.
        QList<ContactGroup> groups = ContactKeys::findDuplicates(scan, QStringLiteral("DE"));
        for (const ContactGroup &group : groups) {
            if (random.bounded(3) == 0)
                continue;
            const QHash<QString, Contact> before = allCards(store);
            QSet<QString> involved;
            // The group's id is its identifiers joined by a bar. The cards the store returns for
            // them are the ones this merge may touch.
            for (const Contact &card :
                 store.fetch(ContactStore::Fields::All, false, QStringList(group.id().split(u'|'))).contacts)
                involved.insert(card.identifier);
            const ContactMerge::Outcome outcome = ContactMerge::merge(store, group);
            // The total is carried along from merge to merge and compared with a new scan at the
            // end of each round. A merge that was not done must leave it as it was.
            if (outcome.done)
                total -= outcome.contactsRemoved;
            const QHash<QString, Contact> after = allCards(store);

            // The merged card is either new, with an identifier not seen before, or a card of the
            // group whose revision changed. More than one such card is an error.
            QList<Contact> merged;
            for (const Contact &card : after) {
                if (!before.contains(card.identifier)
                    || (involved.contains(card.identifier) && card.revision != before[card.identifier].revision))
                    merged += card;
            }
            ASSERT_LE(merged.size(), 1) << "more than one card changed";
            for (const Contact &card : before) {
                if (!involved.contains(card.identifier)) {
                    ASSERT_TRUE(after.contains(card.identifier) && after[card.identifier].revision == card.revision)
                        << "a card outside the group changed: " << qPrintable(card.identifier);
                    continue;
                }
                if (after.contains(card.identifier)) {
                    const bool isMerged = !merged.isEmpty() && merged.first().identifier == card.identifier;
                    // A card of the group that survives beside the merged one must be named in the
                    // outcome's message, in German quotation marks, so that the user learns what
                    // was left.
                    if (outcome.done && !isMerged) {
                        ++cardsKept;
                        ASSERT_TRUE(outcome.message) << "a card stayed unnamed";
                        EXPECT_TRUE(outcome.message->contains(QStringLiteral("„") + ContactKeys::displayName(card)
                                                              + QStringLiteral("“")))
                            << qPrintable(*outcome.message);
                    }
                    continue;
                }
                ++cardsDeleted;
                // A deletion is accepted only if there is a merged card to hold the values,
                // whether or not the outcome says done.
                ASSERT_EQ(1, merged.size()) << "a card went without a merged card";
                EXPECT_TRUE(ContactMerge::holds(merged.first(), card))
                    << "lost a value of " << qPrintable(card.identifier);
            }
            EXPECT_EQ(store.fetch(ContactStore::Fields::Scan, true).contacts.size(), total);
        }
    }
    // The stores must give both outcomes, or the test shows nothing.
    EXPECT_GT(cardsDeleted, 0);
    EXPECT_GT(cardsKept, 0);
}
