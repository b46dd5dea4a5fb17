#include "VCard.h"
#include "ContactCard.h"

#include <gtest/gtest.h>

namespace {

QByteArray card(const char *body) { return QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\n") + body + "END:VCARD\r\n"; }

VCard::Card parsed(const QByteArray &bytes)
{
    const VCard::Parsed result = VCard::parse(bytes);
    EXPECT_TRUE(result.card.has_value()) << qPrintable(result.error);
    EXPECT_TRUE(result.error.isEmpty());
    return result.card.value_or(VCard::Card{});
}

} // namespace

TEST(VCard, ReadsLinesParametersAndFolding)
{
    const VCard::Card c = parsed("BEGIN:VCARD\nVERSION:4.0\n"
                                 "item1.TEL;type=cell,\"a;b\";X-LABEL=Zu^nHause^^^':+49 151\r\n"
                                 "NOTE:ein lan\r\n ger Text\r\n\tweiter\n"
                                 "END:VCARD\n\n");
    ASSERT_EQ(2, c.properties.size());
    const VCard::Property &tel = c.properties[0];
    EXPECT_EQ(u"item1", tel.group);
    EXPECT_EQ(u"TEL", tel.name);
    EXPECT_EQ((QStringList{"cell", "a;b"}), tel.parameter("TYPE"));
    EXPECT_EQ(QStringList{"Zu\nHause^\""}, tel.parameter("X-LABEL"));
    EXPECT_EQ(u"+49 151", tel.value);
    EXPECT_EQ(u"ein langer Textweiter", c.properties[1].value);

    // vCard 3.0: VERSION anywhere, bare types.
    const VCard::Card old = parsed("BEGIN:VCARD\r\nTEL;CELL;HOME:1\r\nVERSION:3.0\r\nEND:VCARD\r\n");
    EXPECT_EQ(u"3.0", old.version);
    EXPECT_EQ((QStringList{"CELL", "HOME"}), old.properties[0].parameter("TYPE"));
}

TEST(VCard, RefusesMalformedAndHostileInput)
{
    const QByteArray manyLines = QByteArray("TEL:1\r\n").repeated(VCard::maxProperties + 1);
    const QByteArray hugePhoto = "PHOTO:data:image/jpeg;base64," + QByteArray(VCard::maxBytes, 'A') + "\r\n";
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"no BEGIN", "VERSION:4.0\r\nEND:VCARD\r\n"},
        {"nested BEGIN", card("BEGIN:VCARD\r\n")},
        {"no END", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:x\r\n"},
        {"content after END", card("") + "FN:x\r\n"},
        {"second card", card("") + card("")},
        {"NUL", card("FN:a\0b\r\n").replace("a", QByteArray("a\0", 2))},
        {"invalid UTF-8", card("FN:\xC3\x28\r\n")},
        {"overlong UTF-8", card("FN:\xC0\xAF\r\n")},
        {"bare CR", card("FN:a\rb\r\n")},
        {"control character", card("FN:a\x01\r\n")},
        {"continuation first", " BEGIN:VCARD\r\nVERSION:4.0\r\nEND:VCARD\r\n"},
        {"empty line inside", card("FN:x\r\n\r\nN:;;;;\r\n")},
        {"unknown version", "BEGIN:VCARD\r\nVERSION:2.1\r\nEND:VCARD\r\n"},
        {"no version", "BEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n"},
        {"two versions", card("VERSION:4.0\r\n")},
        {"no colon", card("FN\r\n")},
        {"bad name", card("F N:x\r\n")},
        {"unclosed quote", card("TEL;TYPE=\"cell:1\r\n")},
        {"quote inside a value", card("TEL;TYPE=ce\"ll:1\r\n")},
        {"too many properties", card(manyLines.constData())},
        {"too large", card("").insert(27, hugePhoto)},
    };
    for (const auto &c : cases) {
        const VCard::Parsed result = VCard::parse(c.bytes);
        EXPECT_FALSE(result.card.has_value()) << c.name;
        EXPECT_FALSE(result.error.isEmpty()) << c.name;
    }
}

TEST(VCard, WritesWhatItReadsAndFoldsOnCharacterBoundaries)
{
    const QString longValue = QStringLiteral("Größe ü € 😀 ").repeated(20);
    VCard::Card c{QStringLiteral("4.0"),
                  {{QString(), "NOTE", {}, VCard::escapeText(longValue)},
                   {"g1", "TEL", {{"TYPE", {"a;b", "^n", "x\"y", ""}}}, "1"},
                   {QString(), "X-EMPTY", {}, QString()}}};
    const QByteArray written = VCard::write(c);
    for (const QByteArray &line : written.split('\n'))
        EXPECT_LE(line.size(), 76); // 75 octets and the CR
    EXPECT_EQ(c, parsed(written));
    EXPECT_EQ(written, VCard::write(parsed(written)));

    // What cannot be written is refused rather than written wrongly.
    EXPECT_TRUE(VCard::write({QStringLiteral("4.0"), {{QString(), "NOTE", {}, "a\nb"}}}).isEmpty());
    EXPECT_TRUE(VCard::write({QStringLiteral("4.0"), {{QString(), "BEGIN", {}, "VCARD"}}}).isEmpty());
    EXPECT_TRUE(VCard::write({QStringLiteral("4.0"), {{"a.b", "NOTE", {}, "x"}}}).isEmpty());
    EXPECT_TRUE(VCard::write({QStringLiteral("2.1"), {}}).isEmpty());
}

TEST(VCard, TextEscapesAndComponents)
{
    const QString text = QStringLiteral("a,b;c\\d\ne");
    EXPECT_EQ(u"a\\,b\\;c\\\\d\\ne", VCard::escapeText(text));
    EXPECT_EQ(text, VCard::unescapeText(VCard::escapeText(text)));
    EXPECT_EQ((QStringList{"Doe", "J;ohn", "", "", ""}), VCard::components("Doe;J\\;ohn;;;"));
    EXPECT_EQ(u"a\\;b;c", VCard::joinComponents({"a;b", "c"}));
}

TEST(ContactCard, EveryFieldComesBackExactly)
{
    ContactFields c;
    c.namePrefix = "Dr.";
    c.givenName = "Jörg";
    c.middleName = "Karl; Maria";
    c.familyName = "Müller, jun.";
    c.nameSuffix = "MdB";
    c.nickname = "Jö";
    c.organizationName = "Büro \\ GmbH";
    c.departmentName = "Einkauf";
    c.jobTitle = "Leiter";
    c.phoneNumbers = {{"cell", "+49 151 234"}, {"Büro, privat", "0151 234"}, {"", "٠١٥١"}};
    c.emailAddresses = {{"work", "J@Example.org"}, {"home,work", " x@y.de "}};
    c.urlAddresses = {{"", "https://example.org/a;b,c"}};
    c.postalAddresses = {{"home", {"Straße 1\nHinterhaus", "Köln", "NRW", "50667", "Deutschland"}}};
    c.birthday = DateComponents{std::nullopt, 12, 14};
    c.dates = {{"Hochzeit", {2001, 5, 31}}};
    c.contactRelations = {{"spouse", "Anna"}};
    c.socialProfiles = {{"twitter", "https://x.com/j"}};
    c.instantMessageAddresses = {{"", "xmpp:j@example.org"}};
    c.note = "Zeile 1\nZeile 2";
    c.imageData = QByteArray("\x89PNG rest", 9);
    c.imageDataAvailable = true;
    c.extra = {{QString(), "UID", {}, "urn:uuid:1"}, {"item1", "X-ABLABEL", {}, "Privat"}};

    const QByteArray written = VCard::write(ContactCard::toCard(c));
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(c, ContactCard::fromCard(parsed(written)));

    // The scan's form leaves the picture undecoded but knows of it.
    ContactFields scan = ContactCard::fromCard(parsed(written), false);
    EXPECT_TRUE(scan.imageDataAvailable);
    EXPECT_TRUE(scan.imageData.isEmpty());
}

TEST(ContactCard, KeepsWhatHasNoFieldWhole)
{
    const QByteArray bytes = card("FN:Jemand Anderes\r\n"
                                  "N:Doe;John;;;;extra\r\n"
                                  "ORG:A;B;C\r\n"
                                  "NOTE:eins\r\n"
                                  "NOTE:zwei\r\n"
                                  "TEL;VALUE=uri;PREF=1:tel:+49\r\n"
                                  "BDAY:19801314\r\n"
                                  "PHOTO;MEDIATYPE=image/jpeg:https://example.org/p.jpg\r\n"
                                  "ADR:Postfach 1;;Weg 2;Ort;;;\r\n"
                                  "RELATED:urn:uuid:2\r\n"
                                  "X-CUSTOM;X-A=1:wert\r\n");
    const ContactFields c = ContactCard::fromCard(parsed(bytes));
    EXPECT_EQ(u"eins", c.note);
    EXPECT_TRUE(c.givenName.isEmpty());
    EXPECT_TRUE(c.phoneNumbers.isEmpty());
    EXPECT_FALSE(c.birthday.has_value());
    EXPECT_FALSE(c.imageDataAvailable);
    QStringList kept;
    for (const VCard::Property &p : c.extra)
        kept += p.name;
    EXPECT_EQ((QStringList{"N", "ORG", "NOTE", "TEL", "BDAY", "PHOTO", "ADR", "RELATED", "X-CUSTOM", "FN"}), kept);
    // Written again, read again: the same.
    EXPECT_EQ(c, ContactCard::fromCard(parsed(VCard::write(ContactCard::toCard(c)))));
}

TEST(ContactCard, ReadsVersionThree)
{
    const ContactFields c = ContactCard::fromCard(parsed("BEGIN:VCARD\r\nVERSION:3.0\r\n"
                                                         "N:Muster;Max;;;\r\n"
                                                         "TEL;TYPE=CELL,VOICE:0151 1\r\n"
                                                         "EMAIL;TYPE=INTERNET:max@example.org\r\n"
                                                         "BDAY:1980-12-14\r\n"
                                                         "PHOTO;ENCODING=b;TYPE=JPEG:/9j/AA==\r\n"
                                                         "END:VCARD\r\n"));
    EXPECT_EQ(u"Max", c.givenName);
    EXPECT_EQ((QList<LabeledText>{{"cell", "0151 1"}}), c.phoneNumbers);
    EXPECT_EQ((QList<LabeledText>{{"", "max@example.org"}}), c.emailAddresses);
    EXPECT_EQ((DateComponents{1980, 12, 14}), c.birthday);
    EXPECT_EQ(QByteArray("\xFF\xD8\xFF\x00", 4), c.imageData);
}
