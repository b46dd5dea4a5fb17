/*
 * Checks how contacts are reduced to comparable keys, grouped into duplicates by those keys, and
 * merged without losing a value. The first tests fix single keys and small groups by hand, and the
 * ContactMerge tests run absorb() and then ask holds() whether each source survived. The larger
 * tests build whole books and compare findDuplicates() with a grouping worked out independently in
 * the test. Random books come from seeded generators, so a failing seed can be run again.
 */
#include "ContactKeys.h"
#include "ContactMerge.h"

#include <QHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <numeric>
#include <set>

namespace {

// Other fields stay empty, so until a test adds values two such cards can meet by name alone.
Contact named(const QString &id, const QString &given, const QString &family = {})
{
    Contact c;
    c.identifier = id;
    c.givenName = given;
    c.familyName = family;
    return c;
}

// Keeps the group's own order, so a test can check which card comes first. Tests that care only
// about membership sort the result themselves.
QStringList ids(const ContactGroup &g)
{
    QStringList out;
    for (const Contact &c : g.contacts)
        out += c.identifier;
    return out;
}

} // namespace

TEST(ContactKeys, NamesFoldAlike)
{
    const struct {
        QString a, b;
        bool same;
    } cases[] = {
        {"Jörg Müller", "Jo\u0308rg Mu\u0308ller", true}, // NFC and NFD
        {"Jörg", "JORG", true},
        {"Straße", "STRASSE", true},
        {"  Anna \t  Maria\n", "anna maria", true},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},
        {"\u200FAnna\u202C", "Anna", true}, // bidi controls
        {"Anna", "Anne", false},
        {"李小龍", "李小龙", false},
        {"😀 Team", "😀 team", true},
    };
    // Compares the optional keys, not their text: two names that both fold to nothing would also
    // count as alike here.
    for (const auto &c : cases)
        EXPECT_EQ(c.same, ContactKeys::foldName(c.a) == ContactKeys::foldName(c.b)) << qPrintable(c.a);
    EXPECT_EQ(u"anna maria", ContactKeys::foldName("  Anna \t  Maria\n"));
    // A name of blanks, a zero-width space and a lone accent has no key at all, rather than an
    // empty one that would match other empty names.
    EXPECT_FALSE(ContactKeys::foldName(" \t\u200B\u0301 "));

    // Latin-1 text takes a short way; it must fold as the full way does (a zero-width space, which
    // folds to nothing, sends a text the full way).
    for (char16_t c = 0; c < 256; ++c) {
        // The character stands inside a word with another word after it, so the loop covers
        // letters, controls and blanks alike in a text that always has a key.
        const QString text = QStringLiteral("A") + QChar(c) + QStringLiteral("b C");
        EXPECT_EQ(ContactKeys::foldName(text), ContactKeys::foldName(text + QChar(0x200B))) << int(c);
    }

    // Bounded, whatever the input.
    const QString flood = u'a' + QString(100000, QChar(0x0301)) + QStringLiteral(" b");
    // The 100000 accents fold to nothing, so an unbounded reading would give "a b". The expected
    // "a" shows that reading stops before the end of the input, not merely that the result is cut.
    EXPECT_EQ(u"a", ContactKeys::foldName(flood));
    // The size counts UTF-16 units. The emoji below takes two of them, so that input is 20000
    // units long and tests the same bound on surrogate pairs.
    EXPECT_LE(ContactKeys::foldName(QString(100000, u'x'))->size(), 256);
    EXPECT_LE(ContactKeys::foldName(QStringLiteral("😀").repeated(10000))->size(), 256);

    // The company stands in for a missing name.
    Contact company;
    company.organizationName = "ACME GmbH";
    EXPECT_EQ(u"acme gmbh", ContactKeys::normalizedName(company));
    company.givenName = "Max";
    // The company is a substitute, not an addition: once a given name is set the key is "max",
    // without "acme gmbh".
    EXPECT_EQ(u"max", ContactKeys::normalizedName(company));
    EXPECT_FALSE(ContactKeys::normalizedName(Contact{}));
}

TEST(ContactKeys, PhoneAndEmailKeys)
{
    // The region decides how a number without a country code is read: with DE, "0151 / 1234-5678"
    // loses its leading 0 and gains +49.
    const std::optional<QString> de = QStringLiteral("DE");
    const struct {
        QString number;
        std::optional<QString> region;
        std::optional<QString> key;
    } phones[] = {
        // Read by libphonenumber in the region: the number, whatever its form.
        {"+49 151 1234 5678", de, "+4915112345678"},
        {"0151 / 1234-5678", de, "+4915112345678"},
        {"0049 (151) 12345678", de, "+4915112345678"},
        {"٠١٥١١٢٣٤٥٦٧٨", de, "+4915112345678"},
        {"+49 30 1234567 ext. 12", de, "+49301234567;ext=12"},
        {"+49 30 1234567;ext=12", de, "+49301234567;ext=12"},
        {"+1 800 FLOWERS", de, "+18003569377"},
        {"030 123456789", de, "+4930123456789"},
        {"040 123456789", de, "+4940123456789"},
        {"0123456789", de, "+49123456789"},
        // Short and service numbers are everyone's.
        {"112", de, std::nullopt},
        {"12345", de, std::nullopt},
        {"(0) 1-2 3", de, std::nullopt},
        // Without a region only international numbers read; the others keep their last nine digits.
        {"+49 151 1234 5678", std::nullopt, "+4915112345678"},
        {"0151 / 1234-5678", std::nullopt, "112345678"},
        {"123456", std::nullopt, "123456"},
        {"٠١٥١١٢٣٤٥٦٧٨", std::nullopt, "١١٢٣٤٥٦٧٨"}, // other scripts' digits stay as they are
        {"ABC-DEF", de, std::nullopt},
        {QString(300, u'1'), de, std::nullopt},
    };
    // Compares optionals, so a number that must have no key fails on any key. For the fallback
    // without a region, "0151 / 1234-5678" has the digits 015112345678, of which the last nine are
    // 112345678; "123456" is shorter and stays whole.
    for (const auto &p : phones)
        EXPECT_EQ(p.key, ContactKeys::normalizedPhone(p.number, p.region))
            << qPrintable(p.number + " in " + p.region.value_or("none"));

    // Two numbers alike in their last nine digits are two numbers; one number in two forms is one.
    const struct {
        QString a, b;
        bool same;
    } pairs[] = {
        {"+49 30 123456789", "+49 40 123456789", false},     {"+49 151 12345678", "+43 151 12345678", false},
        {"+49 30 1234567 ext. 12", "+49 30 1234567", false}, {"+49 30 1234567 ext. 12", "030 1234567 ext. 13", false},
        {"+49 151 12345678", "0151 12345678", true},         {"+1 800 356 9377", "+1 800 FLOWERS", true},
    };
    // "+49 30 123456789" and "+49 40 123456789" both end in 123456789, so comparing tails alone
    // would join them. An extension is part of the number too: the same line with and without
    // "ext. 12" gives two keys.
    for (const auto &p : pairs)
        EXPECT_EQ(p.same, ContactKeys::normalizedPhone(p.a, de) == ContactKeys::normalizedPhone(p.b, de))
            << qPrintable(p.a + " / " + p.b);

    // Spaces, tabs and the no-break space are trimmed and case is folded. A line feed is not
    // trimmed, as the next line shows, and an address of blanks alone has no key.
    EXPECT_EQ(u"a@b.de", ContactKeys::emailKey(QStringLiteral(" A@B.de\t\u00A0")));
    EXPECT_EQ(u"a@b.de\n", ContactKeys::emailKey(QStringLiteral("a@b.de\n")));
    EXPECT_FALSE(ContactKeys::emailKey(QStringLiteral("  \t ")));
}

TEST(ContactKeys, GroupsTransitivelyWithTheFirstReason)
{
    // An empty book is valid input and gives no groups.
    EXPECT_TRUE(ContactKeys::findDuplicates({}, QStringLiteral("DE")).isEmpty());

    // 0–1 phone, 2–3 name, 3–0 e-mail: one group, the phone link's reason.
    QList<Contact> c{named("0", "Ann"), named("1", "Bob"), named("2", "Cleo"), named("3", "CLEO")};
    c[0].phoneNumbers = {{"", "+49 151 12345678"}};
    c[1].phoneNumbers = {{"", "0151 12345678"}};
    c[0].emailAddresses = {{"", "x@y.de"}};
    c[3].emailAddresses = {{"", " X@Y.DE"}};
    auto groups = ContactKeys::findDuplicates(c, QStringLiteral("DE"));
    // Must be an ASSERT: the lines below read groups[0], which does not exist when nothing was
    // grouped.
    ASSERT_EQ(1, groups.size());
    EXPECT_EQ(u"Gleiche Telefonnummer", groups[0].reason);
    // Card 0 has a number and an address, cards 1 and 3 one value each, card 2 none. Cards 1 and 3
    // tie and keep their order in the book.
    EXPECT_EQ((QStringList{"0", "1", "3", "2"}), ids(groups[0])); // richest first, else fetch order
    // The id is made of the members' identifiers in group order, so it changes when the order of
    // the cards does.
    EXPECT_EQ(u"0|1|3|2", groups[0].id());

    // Ordered by the main contact's name key; one without a name first.
    QList<Contact> d{named("z1", "Zoe"),   named("z2", "zoe"), named("a1", "Ärger"),
                     named("a2", "arger"), named("n1", ""),    named("n2", "")};
    // The two cards without a name have no name key and do not meet through it; the shared address
    // is what joins them.
    d[4].emailAddresses = d[5].emailAddresses = {{"", "same@x.de"}};
    // The picture makes z1 the richer card.
    d[0].imageDataAvailable = true;
    groups = ContactKeys::findDuplicates(d, QStringLiteral("DE"));
    ASSERT_EQ(3, groups.size());
    // The name keys of the main cards are none, "arger" and "zoe", so this group comes first
    // although its cards are last in the book.
    EXPECT_EQ((QStringList{"n1", "n2"}), ids(groups[0]));
    EXPECT_EQ(u"Gleiche E-Mail-Adresse", groups[0].reason);
    EXPECT_EQ((QStringList{"a1", "a2"}), ids(groups[1]));
    EXPECT_EQ(u"Gleicher Name", groups[1].reason);
    EXPECT_EQ((QStringList{"z1", "z2"}), ids(groups[2]));

    // A number shared only with itself links nothing; short numbers group nothing.
    QList<Contact> e{named("1", "A"), named("2", "B")};
    // Both texts are the same number, so its second entry finds the card it is already on. That
    // must not produce a group of one.
    e[0].phoneNumbers = {{"", "0151 12345678"}, {"", "+49 151 12345678"}};
    e[1].phoneNumbers = {{"", "12345"}};
    EXPECT_TRUE(ContactKeys::findDuplicates(e, QStringLiteral("DE")).isEmpty());
}

// Only numbers whose last digits meet are read; the groups must be those of the keys themselves.
TEST(ContactKeys, NumbersGroupExactlyAsTheirKeys)
{
    // No expected result is written beside these: the test derives it from normalizedPhone(), so a
    // further form can be added without other changes. What matters is that many of them end
    // alike, whether or not they are the same number.
    const QStringList numbers{
        "+49 151 12345678",
        "0151 12345678",
        "0049 151 12345678",
        "+49 (0) 151 1234 5678",
        "0151/12345678-",
        "+49 151 12345678 #12",
        "+49 151 12345678 ext. 12",
        "0151 12345678 x12",
        "+43 151 12345678",
        "151 12345678",
        "+39 06 1234 5678",
        "06 12345678",
        "+39 6 1234 5678",
        "0039 06 12345678",
        "+54 9 11 2345 6789",
        "011 15 2345-6789",
        "15 2345 6789",
        "+54 11 2345 6789",
        "2345 6789",
        "+52 1 55 1234 5678",
        "044 55 1234 5678",
        "55 1234 5678",
        "+1 800 356 9377",
        "1-800-FLOWERS",
        "800 356 9377",
        "(800) 356-9377",
        "+49 30 123456789",
        "+49 40 123456789",
        "030 123456789",
        "tel:+49-151-12345678",
        "+49 151 12345678 / 0151 12345679",
        "٠١٥١١٢٣٤٥٦٧٨",
        "０１５１ １２３４５６７８",
        "+4915112345678",
        "123456789",
        "0123456789",
        "*31#015112345678",
        "12 34 56",
        "+49 151 1234567",
    };
    // Reduces groups to their membership. Identifiers are sorted as text, "10" before "2", which
    // is fine as long as both sides of the comparison do the same.
    const auto sets = [](const QList<ContactGroup> &groups) {
        std::set<QStringList> out;
        for (const ContactGroup &g : groups) {
            QStringList members = ids(g);
            members.sort();
            out.insert(members);
        }
        return out;
    };
    for (const QString region : {"DE", "IT", "AR", "MX", "US", ""}) {
        // An empty entry in the list stands for having no region at all, the case in which
        // national numbers fall back to their last digits.
        const std::optional<QString> r = region.isEmpty() ? std::nullopt : std::optional<QString>(region);
        QList<Contact> book;
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            // Every card gets its own name and a single number, so nothing but the numbers can
            // join two cards and each group is exactly one key.
            book += named(QString::number(i), QStringLiteral("Person %1").arg(i));
            book.last().phoneNumbers = {{"", numbers[i]}};
        }
        // The same grouping made from every number's key.
        std::map<QString, QStringList> byKey;
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            // A number without a key is left out, so its card must not turn up in any group.
            if (const auto key = ContactKeys::normalizedPhone(numbers[i], r))
                byKey[*key] += QString::number(i);
        }
        std::set<QStringList> expected;
        for (auto &[key, members] : byKey) {
            if (members.size() > 1) {
                members.sort();
                expected.insert(members);
            }
        }
        // Guards the comparison below, which would also hold if both sides were empty.
        EXPECT_FALSE(expected.empty()) << qPrintable(region);
        EXPECT_EQ(expected, sets(ContactKeys::findDuplicates(book, r))) << qPrintable(region);
    }
}

TEST(ContactKeys, RichnessAndDisplayName)
{
    Contact c;
    // An empty contact is the zero point of the scale, and its display name is a fixed text
    // instead of an empty string.
    EXPECT_EQ(0, ContactKeys::richness(c));
    EXPECT_EQ(u"Ohne Namen", ContactKeys::displayName(c));
    c.organizationName = "Firma";
    EXPECT_EQ(u"Firma", ContactKeys::displayName(c));
    c.phoneNumbers = {{"", "1"}, {"", "2"}};
    c.emailAddresses = {{"", "a"}};
    c.postalAddresses = {{"", {}}};
    c.urlAddresses = {{"", "u"}};
    c.imageDataAvailable = true;
    c.birthday = DateComponents{std::nullopt, 1, 2};
    c.givenName = "Name";
    c.jobTitle = "zählt nicht";
    // The exact total is checked, so a changed weight or a newly counted field shows up here. The
    // job title is set to prove that it adds nothing.
    EXPECT_EQ(5 + 2 + 1 + 1, ContactKeys::richness(c));
}

// Identity is stricter than the duplicate keys. "+49 151 12345678" and "0151 12345678" share a key
// in DE and so bring two cards together, but as values they differ, and a merge has to keep both.
TEST(ContactMerge, ValueIdentity)
{
    // A number is held by the same text; its label by the same label, or by any when it has none.
    EXPECT_TRUE(ContactMerge::Identity::samePhone({"cell", "0151 12345678"}, {"", "0151 12345678"}));
    EXPECT_TRUE(ContactMerge::Identity::samePhone({"cell", "0151 12345678"}, {"cell", "0151 12345678"}));
    EXPECT_FALSE(ContactMerge::Identity::samePhone({"cell", "0151 12345678"}, {"home", "0151 12345678"}));
    EXPECT_FALSE(ContactMerge::Identity::samePhone({"", "+49 151 12345678"}, {"", "0151 12345678"}));
    EXPECT_FALSE(ContactMerge::Identity::samePhone({"", "+1 800 356 9377"}, {"", "+1 800 FLOWERS"}));

    // Case does not matter, but the leading space in the next line does, although emailKey() would
    // trim it.
    EXPECT_TRUE(ContactMerge::Identity::sameEmail("A@B.de", "a@b.DE"));
    EXPECT_FALSE(ContactMerge::Identity::sameEmail(" a@b.de", "a@b.de"));
    // Scheme and host are compared without case, the path with it: "Pfad" and "pfad" are two
    // addresses.
    EXPECT_TRUE(ContactMerge::Identity::sameUrl("HTTPS://Example.ORG/Pfad?q=A", "https://example.org/Pfad?q=A"));
    EXPECT_FALSE(ContactMerge::Identity::sameUrl("https://example.org/Pfad", "https://example.org/pfad"));
    // Blanks around a field and the composed or decomposed form of "ö" make no difference. A
    // postal code that only one side has does, as the next check shows.
    EXPECT_TRUE(
        ContactMerge::Identity::samePostal({" Straße 1", "Ko\u0308ln", "", "", ""}, {"Straße 1", "Köln ", "", "", ""}));
    EXPECT_FALSE(
        ContactMerge::Identity::samePostal({"Straße 1", "Köln", "", "50667", ""}, {"Straße 1", "Köln", "", "", ""}));

    // The components are given as year, month, day and printed the other way round with two digits
    // each. Without a year the text ends after the month's dot.
    EXPECT_EQ(u"14.12.1980", ContactMerge::dateText({1980, 12, 14}));
    EXPECT_EQ(u"04.02.", ContactMerge::dateText({std::nullopt, 2, 4}));
}

TEST(ContactMerge, AbsorbKeepsEveryValue)
{
    // The target's own single values win. What a source says differently in such a field must end
    // up in the note, while fields that are empty here can be filled.
    ContactFields target;
    target.givenName = "Jörg";
    target.familyName = "Müller";
    target.note = "Eigene Notiz";
    target.birthday = DateComponents{1980, 12, 14};
    target.phoneNumbers = {{"cell", "+49 151 12345678"}};
    target.emailAddresses = {{"", "J@x.de"}};

    // "JORG" is only another spelling of the target's given name and leaves no trace in the note.
    // The family name and the birthday do conflict, and the middle name fills a gap.
    Contact a;
    a.givenName = "JORG";
    a.familyName = "Meier";
    a.middleName = "Karl";
    a.jobTitle = "Chef";
    a.birthday = DateComponents{std::nullopt, 1, 2};
    a.phoneNumbers = {{"home", "0151 12345678"}, {"work", "+49 30 112345678"}};
    a.emailAddresses = {{"", "j@X.de"}, {"", " j@x.de"}};
    a.note = "Notiz A";
    a.socialProfiles = {{"twitter", "x"}};
    Contact b;
    b.familyName = "Schmidt";
    b.organizationName = "ACME";
    b.note = "Eigene Notiz";
    b.imageData = "PIC";
    // A card's identity stays with it; the name it shows and other properties travel.
    b.extra = {
        {QString(), "FN", {}, "Schmidt, ACME"}, {QString(), "UID", {}, "urn:uuid:1"}, {QString(), "X-A", {}, "1"}};
    const QList<Contact> sources{a, b};

    // absorb() changes its second argument in place, so it works on a copy of the target.
    ContactFields merged = target;
    ContactMerge::absorb(sources, merged);
    EXPECT_EQ(u"Jörg", merged.givenName);
    EXPECT_EQ(u"Karl", merged.middleName);
    EXPECT_EQ(u"ACME", merged.organizationName);
    // The mobile number appears twice because its two texts differ, although both cards mean the
    // same line. The target's values come first, then those of the sources in order.
    EXPECT_EQ(
        (QList<LabeledText>{{"cell", "+49 151 12345678"}, {"home", "0151 12345678"}, {"work", "+49 30 112345678"}}),
        merged.phoneNumbers);
    EXPECT_EQ((QList<LabeledText>{{"", "J@x.de"}, {"", " j@x.de"}}), merged.emailAddresses);
    // The lines run field by field, not source by source: both family names, then the birthday,
    // then the notes. The note of b equals the target's and is not repeated.
    EXPECT_EQ(u"Eigene Notiz\nNachname: Meier\nNachname: Schmidt\nGeburtstag: 02.01.\nNotiz A", merged.note);
    EXPECT_EQ(QByteArray("PIC"), merged.imageData);
    EXPECT_EQ((QList<VCard::Property>{{QString(), "FN", {}, "Schmidt, ACME"}, {QString(), "X-A", {}, "1"}}),
              merged.extra);
    // holds() must accept what absorb() produced for every source, including values that survive
    // only as a line in the note.
    for (const Contact &s : sources)
        EXPECT_TRUE(ContactMerge::holds(merged, s));

    // What the merged card lacks keeps a card.
    ContactFields lacking = merged;
    // Only a has a social profile, so removing it affects a and leaves b held.
    lacking.socialProfiles.clear();
    EXPECT_FALSE(ContactMerge::holds(lacking, a));
    EXPECT_TRUE(ContactMerge::holds(lacking, b));
    lacking = merged;
    // The line "Nachname: Schmidt" is gone, and with it the only place where b's family name was
    // kept.
    lacking.note = "Eigene Notiz\nNachname: Meier";
    EXPECT_FALSE(ContactMerge::holds(lacking, b));
    lacking = merged;
    lacking.extra.removeFirst(); // the name b shows
    EXPECT_FALSE(ContactMerge::holds(lacking, b));
    // This continues with the card that already lacks the name b shows. That does not disturb the
    // check on a, which has no such property, so the missing number alone decides.
    lacking.phoneNumbers.removeAt(1); // a's other form of the first number
    EXPECT_FALSE(ContactMerge::holds(lacking, a));
}

// Random books, numbers written in national, international and odd forms, with extensions, short
// numbers and a switchboard two people share: the groups are exactly the cards joined by a name,
// an address or the same number (never by numbers that only look alike). Seeds 1–40, 60 cards
// each.
TEST(ContactKeys, RandomBooksGroupByTheSameNumberOnly)
{
    // Each number in the forms it is written in; numbers 0 and 1 agree in their last nine digits.
    const QList<QStringList> numbers = {
        {"+49 30 123456789", "030 123456789", "0049 30 123456789", "030/123456789"},
        {"+49 40 123456789", "040 123456789", "+49-40-123456789"},
        {"+49 151 12345678", "0151 1234 5678", "0151/12345678", "+49 (151) 1234-5678"},
        {"+43 151 12345678", "0043 151 12345678"},
        {"+1 800 356 9377", "+1 800 FLOWERS", "001 800 3569377"},
        {"+49 30 1234567 ext. 12", "030 1234567;ext=12"},
        {"+49 30 1234567", "030 1234567"},
        {"+49 89 5555000", "089 5555000"}, // a switchboard
    };
    // These have no key, so two cards that share one must stay apart.
    const QStringList shortNumbers{"112", "110", "12345"};
    // "Jörg Müller" and "JORG MULLER" fold to one key. An empty entry later becomes a name that no
    // other card has.
    const QStringList names{"Vera Neumann", "Ute Wolf", "Tom Weber", "Jörg Müller", "JORG MULLER", "", ""};
    const QStringList emails{"vera@example.org", " VERA@example.org", "ute@example.org", "tom@example.org"};
    for (quint32 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        QList<Contact> book;
        std::vector<std::vector<int>> numbersOf;
        for (int i = 0; i < 60; ++i) {
            Contact c;
            c.identifier = QString::number(i);
            // All draws come from one generator in a fixed order, so adding or moving one changes
            // the rest of the book for that seed.
            const QString name = names[random.bounded(int(names.size()))];
            // Splits at the first space: "Vera Neumann" becomes "Vera" and "Neumann". An empty
            // name gives two empty parts, and the given name is then replaced by one made from the
            // card's index.
            c.givenName = name.section(u' ', 0, 0);
            c.familyName = name.section(u' ', 1);
            if (name.isEmpty())
                c.givenName = QStringLiteral("Einzeln %1").arg(i);
            std::vector<int> own;
            // Gives none, one or two numbers. About one in five is a short number, which is put on
            // the card but not noted in `own`, so the expected groups do not link by it.
            for (int n = random.bounded(3); n > 0; --n) {
                if (random.bounded(5) == 0) {
                    c.phoneNumbers += LabeledText{"", shortNumbers[random.bounded(int(shortNumbers.size()))]};
                    continue;
                }
                const int number = random.bounded(int(numbers.size()));
                // Notes which number was drawn, not the form it is written in. The expected links
                // therefore do not rely on normalizedPhone(), the function whose result is being
                // tested.
                own.push_back(number);
                c.phoneNumbers += LabeledText{"", numbers[number][random.bounded(int(numbers[number].size()))]};
            }
            if (random.bounded(4) == 0)
                c.emailAddresses += LabeledText{"", emails[random.bounded(int(emails.size()))]};
            book += c;
            numbersOf.push_back(own);
        }

        // The expected groups: cards joined by a name key, an e-mail key or the same number.
        std::vector<int> parent(book.size());
        std::iota(parent.begin(), parent.end(), 0);
        // Follows the parents up to the card that is its own parent and points every card on the
        // way straight at it. It is a std::function because the lambda calls itself.
        const std::function<int(int)> root = [&](int i) { return parent[i] == i ? i : parent[i] = root(parent[i]); };
        for (int i = 0; i < book.size(); ++i) {
            for (int j = 0; j < i; ++j) {
                // Two missing keys would compare equal, but each card here has a given name, so
                // that case does not arise.
                bool joined = ContactKeys::normalizedName(book[i]) == ContactKeys::normalizedName(book[j]);
                for (const LabeledText &a : book[i].emailAddresses) {
                    for (const LabeledText &b : book[j].emailAddresses)
                        joined = joined || ContactKeys::emailKey(a.value) == ContactKeys::emailKey(b.value);
                }
                for (int a : numbersOf[i])
                    joined = joined || std::find(numbersOf[j].begin(), numbersOf[j].end(), a) != numbersOf[j].end();
                // Joins the roots rather than the two cards, which makes the relation transitive:
                // if 0 meets 1 and 1 meets 2, all three form one component even when 0 and 2 share
                // nothing.
                if (joined)
                    parent[root(i)] = root(j);
            }
        }
        QMap<int, QStringList> components;
        for (int i = 0; i < book.size(); ++i)
            components[root(i)] += QString::number(i);
        QList<QStringList> expected;
        for (QStringList &members : components) {
            // A card that met no other is a component of one and is not a duplicate.
            if (members.size() > 1) {
                members.sort();
                expected += members;
            }
        }
        QList<QStringList> grouped;
        for (const ContactGroup &group : ContactKeys::findDuplicates(book, QStringLiteral("DE"))) {
            QStringList members = ids(group);
            members.sort();
            grouped += members;
        }
        // Both lists are sorted, so this test checks membership only. The order of groups and
        // their reasons are compared in GroupsAsIfEveryNumberWereRead.
        std::sort(expected.begin(), expected.end());
        std::sort(grouped.begin(), grouped.end());
        EXPECT_EQ(grouped, expected);
    }
}

namespace {

// The grouping step by step as described: every key made, each table keeping the first card of a
// key, links in card order; buckets in order of their first card.
QList<ContactGroup> groupedOneByOne(const QList<Contact> &book, const std::optional<QString> &region)
{
    std::vector<int> parent(book.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::map<int, QString> reasons;
    // Finds the root without recursion, pointing each visited card at its grandparent on the way,
    // so chains get shorter with use.
    const auto root = [&](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    // The root of the known card j survives, and a reason already stored for it is kept. Say 1 and
    // 2 share a name, then 2 shares a number with 0: the name was stored under root 1, but root 0
    // takes over and has no reason yet, so the group reports the number.
    const auto link = [&](int i, int j, const QString &reason) {
        const int r1 = root(j), r2 = root(i);
        if (r1 == r2)
            return;
        parent[r2] = r1;
        reasons.try_emplace(r1, reason);
    };
    QHash<QString, int> names, phones, emails;
    // The first card with a key stays in the table, so later ones all link to that card. Replacing
    // it would change which root survives and with it the reported reason.
    const auto enter = [&](QHash<QString, int> &table, const std::optional<QString> &key, int i, const QString &why) {
        if (!key)
            return;
        if (const auto known = table.constFind(*key); known != table.constEnd())
            link(i, *known, why);
        else
            table.insert(*key, i);
    };
    // The order of name, numbers, addresses within a card matters: two cards that share both name
    // and number are linked by name first, and the number then finds them already joined.
    for (int i = 0; i < book.size(); ++i) {
        enter(names, ContactKeys::normalizedName(book[i]), i, "Gleicher Name");
        for (const LabeledText &phone : book[i].phoneNumbers)
            enter(phones, ContactKeys::normalizedPhone(phone.value, region), i, "Gleiche Telefonnummer");
        for (const LabeledText &email : book[i].emailAddresses)
            enter(emails, ContactKeys::emailKey(email.value), i, "Gleiche E-Mail-Adresse");
    }
    std::map<int, int> bucketOfRoot;
    QList<QList<Contact>> buckets;
    // Roots are kept beside the buckets because a root need not be its bucket's first card. If
    // card 2 meets card 0 by name and then card 1 by number, the root is 1 while the bucket starts
    // with card 0.
    QList<int> roots;
    for (int i = 0; i < book.size(); ++i) {
        // The bucket is created when its first card comes by and only looked up afterwards, so
        // buckets and the cards in them both follow the order of the book.
        const auto [at, added] = bucketOfRoot.try_emplace(root(i), int(buckets.size()));
        if (added) {
            buckets += QList<Contact>();
            roots += root(i);
        }
        buckets[at->second] += book[i];
    }
    QList<ContactGroup> groups;
    for (qsizetype b = 0; b < buckets.size(); ++b) {
        if (buckets[b].size() < 2)
            continue;
        ContactGroup group;
        group.contacts = buckets[b];
        // Richest card first; the sort is stable so that equally rich cards stay in book order.
        std::stable_sort(group.contacts.begin(), group.contacts.end(), [](const Contact &x, const Contact &y) {
            return ContactKeys::richness(x) > ContactKeys::richness(y);
        });
        // Each link leaves a reason under the root that survives it, so a bucket of two or more
        // cards finds its own here.
        group.reason = reasons.count(roots[b]) ? reasons[roots[b]] : QStringLiteral("Ähnlich");
        groups += group;
    }
    // Has to come after the cards are sorted, since the key is that of each group's first card. A
    // missing name counts as empty and goes to the front, and equal keys keep the order of the
    // buckets.
    std::stable_sort(groups.begin(), groups.end(), [](const ContactGroup &x, const ContactGroup &y) {
        return ContactKeys::normalizedName(x.contacts.first()).value_or(QString())
               < ContactKeys::normalizedName(y.contacts.first()).value_or(QString());
    });
    return groups;
}

} // namespace

// Numbers are read only when cards of two groups hold numbers alike in their last digits; the
// groups, their order, members and reasons must be those of reading every number. Random books
// whose cards meet by name before, between and after their numbers, numbers alike in their last
// digits but not the same (and one that has no key at all), several numbers on one card.
TEST(ContactKeys, GroupsAsIfEveryNumberWereRead)
{
    // The digits of "0049 12345", "+49 89 912345" and "089 912345" all end in 912345, yet only the
    // last two are the same number in DE. Such lookalikes are what could wrongly join cards if
    // their tails were trusted.
    const QStringList numbers{
        "+49 151 12345678", "0151 12345678",   "0151/1234-5678",   "0049 151 12345678", "٠١٥١١٢٣٤٥٦٧٨",
        "+43 151 12345678", "+49 30 12345678", "+49 30 123456789", "030 123456789",     "+49 40 123456789",
        "040 123456789",    "0049 12345",      "+49 89 912345",    "089 912345",        "+1 800 FLOWERS",
    };
    const QStringList names{"Vera Neumann", "VERA NEUMANN", "Ute Wolf", "Tom Weber", "Jörg Müller", "", "", ""};
    const QStringList emails{"vera@example.org", "ute@example.org", "tom@example.org"};
    for (const std::optional<QString> &region : {std::optional<QString>("DE"), std::optional<QString>()}) {
        // The generator is seeded anew for each region, so both regions group the same 60 books.
        for (quint32 seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE(seed);
            QRandomGenerator random(seed);
            QList<Contact> book;
            for (int i = 0; i < 40; ++i) {
                Contact c;
                c.identifier = QString::number(i);
                const QString name = names[random.bounded(int(names.size()))];
                c.givenName = name.isEmpty() ? QStringLiteral("Einzeln %1").arg(i) : name.section(u' ', 0, 0);
                c.familyName = name.section(u' ', 1);
                for (int n = random.bounded(3); n > 0; --n)
                    c.phoneNumbers += LabeledText{"", numbers[random.bounded(int(numbers.size()))]};
                if (random.bounded(4) == 0)
                    c.emailAddresses += LabeledText{"", emails[random.bounded(int(emails.size()))]};
                // The picture varies how rich a card is, and so which card leads its group and
                // where that group is placed.
                c.imageDataAvailable = random.bounded(3) == 0;
                book += c;
            }
            const QList<ContactGroup> expected = groupedOneByOne(book, region);
            // Grouping a book it may take the cards from gives the same groups, the same cards.
            for (const QList<ContactGroup> &grouped : {ContactKeys::findDuplicates(book, region),
                                                       ContactKeys::findDuplicates(QList<Contact>(book), region)}) {
                // Must be an ASSERT, because the loop reads grouped[g] for every expected group
                // and would run past the end of a shorter list.
                ASSERT_EQ(expected.size(), grouped.size());
                for (qsizetype g = 0; g < expected.size(); ++g) {
                    // Compares whole cards in order, not just identifiers, so a value lost while
                    // grouping is noticed as well.
                    EXPECT_EQ(expected[g].contacts, grouped[g].contacts);
                    EXPECT_EQ(expected[g].reason, grouped[g].reason) << qPrintable(expected[g].id());
                }
            }
        }
    }
}
