/*
 * Checks two layers of vCard handling. VCard::parse turns bytes into a Card, a version and a list
 * of properties, or into an error, and VCard::write turns a Card back into bytes;
 * ContactCard::fromCard and toCard map a Card to and from ContactFields. Many tests go round the
 * whole path, parsing, mapping, writing and parsing again, and expect the same result. What the
 * fields cannot hold travels in their extra list, so several tests look there for properties that
 * would otherwise be lost.
 */
#include "VCard.h"
#include "ContactCard.h"

#include <gtest/gtest.h>

namespace {

// Frames a body as a version 4.0 card. The body brings its own CRLF after each property, or END
// would run into its last line.
QByteArray card(const char *body) { return QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\n") + body + "END:VCARD\r\n"; }

// Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result. After a
// failure the caller goes on with an empty Card, so tests that index properties should check the
// size first or use value(0).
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
    // Mixes LF and CRLF line ends and ends with an empty line, all of which are accepted. In the
    // label ^n stands for a line break, ^^ for a caret and ^' for a double quote, so Zu^nHause^^^'
    // gives Zu, a line break, then Hause^ and a quote.
    const VCard::Card c = parsed("BEGIN:VCARD\nVERSION:4.0\n"
                                 "item1.TEL;type=cell,\"a;b\";X-LABEL=Zu^nHause^^^':+49 151\r\n"
                                 "NOTE:ein lan\r\n ger Text\r\n\tweiter\n"
                                 "END:VCARD\n\n");
    // BEGIN, VERSION and END are not counted among the properties, which leaves TEL and NOTE.
    ASSERT_EQ(2, c.properties.size());
    const VCard::Property &tel = c.properties[0];
    EXPECT_EQ(u"item1", tel.group);
    EXPECT_EQ(u"TEL", tel.name);
    // The semicolon inside the quotes belongs to the value and does not start a new parameter; the
    // lower-case type is found as TYPE.
    EXPECT_EQ((QStringList{"cell", "a;b"}), tel.parameter("TYPE"));
    EXPECT_EQ(QStringList{"Zu\nHause^\""}, tel.parameter("X-LABEL"));
    EXPECT_EQ(u"+49 151", tel.value);
    // Unfolding drops the line break and one blank or tab: "lan" and "ger" become one word, and so
    // do "Text" and "weiter".
    EXPECT_EQ(u"ein langer Textweiter", c.properties[1].value);

    // vCard 3.0: VERSION anywhere, bare types.
    const VCard::Card old = parsed("BEGIN:VCARD\r\nTEL;CELL;HOME:1\r\nVERSION:3.0\r\nEND:VCARD\r\n");
    EXPECT_EQ(u"3.0", old.version);
    // Parameters without a name are collected under TYPE in the order they were written.
    EXPECT_EQ((QStringList{"CELL", "HOME"}), old.properties[0].parameter("TYPE"));
}

TEST(VCard, RefusesMalformedAndHostileInput)
{
    // One more than the allowed number, so the count alone is enough to refuse the card.
    const QByteArray manyLines = QByteArray("TEL:1\r\n").repeated(VCard::maxProperties + 1);
    const QByteArray hugePhoto = "PHOTO:data:image/jpeg;base64," + QByteArray(VCard::maxBytes, 'A') + "\r\n";
    // Each entry breaks one rule of the format or goes past a limit. The bytes C3 28 are not UTF-8
    // and are refused here because the property names that charset; without a CHARSET the same
    // bytes are read as Windows-1252, as ReadsOlderVersionsAndTheirEncodings shows. Likewise =B
    // followed by a semicolon is not a pair of hex digits.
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
        {"bare CR", card("FN:a\rb\r\n")},
        {"control character", card("FN:a\x01\r\n")},
        {"continuation first", " BEGIN:VCARD\r\nVERSION:4.0\r\nEND:VCARD\r\n"},
        {"unknown version", "BEGIN:VCARD\r\nVERSION:5.0\r\nEND:VCARD\r\n"},
        {"broken quoted-printable", card("N;ENCODING=QUOTED-PRINTABLE:M=C3=B;;;;\r\n")},
        {"unknown charset", card("FN;CHARSET=X-NONE;ENCODING=QUOTED-PRINTABLE:a\r\n")},
        {"not in the charset it names", card("FN;CHARSET=UTF-8:\xC3\x28\r\n")},
        {"quoted-printable not in the charset it names", card("FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=28\r\n")},
        {"8-bit parameter", card("FN;CHARSET=ISO-8859-1;X-A=\xFC:M\xFCller\r\n")},
        {"a control character quoted", card("FN;ENCODING=QUOTED-PRINTABLE:a=01\r\n")},
        {"a control character quoted in a number", card("TEL;ENCODING=QUOTED-PRINTABLE:1=0C\r\n")},
        {"broken quoted-printable in an address", card("ADR;QUOTED-PRINTABLE:;;Weg =C3=B;;;;\r\n")},
        {"bare CR line ends", "BEGIN:VCARD\rVERSION:3.0\rFN:x\rEND:VCARD\r"},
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
        // Refusal means both: no card at all, not even a partial one, and a message saying why.
        EXPECT_FALSE(result.card.has_value()) << c.name;
        EXPECT_FALSE(result.error.isEmpty()) << c.name;
    }
}

TEST(VCard, WritesWhatItReadsAndFoldsOnCharacterBoundaries)
{
    // One repeat takes 20 octets of UTF-8, with characters of one to four octets, 400 in all.
    // Cutting strictly every 75 octets would split an emoji: the first line holds 70 octets of the
    // value, the next two 74 each, and octet 218 falls inside the eleventh repeat's emoji.
    const QString longValue = QStringLiteral("Größe ü € 😀 ").repeated(20);
    // The TYPE values need quoting or caret escapes to survive: a literal ^n must not come back as
    // a line break, nor the quote end the value early. The empty type and the property with an
    // empty value must not vanish either.
    VCard::Card c{QStringLiteral("4.0"),
                  {{QString(), "NOTE", {}, VCard::escapeText(longValue)},
                   {"g1", "TEL", {{"TYPE", {"a;b", "^n", "x\"y", ""}}}, "1"},
                   {QString(), "X-EMPTY", {}, QString()}}};
    const QByteArray written = VCard::write(c);
    for (const QByteArray &line : written.split('\n'))
        EXPECT_LE(line.size(), 76); // 75 octets and the CR
    EXPECT_EQ(c, parsed(written));
    // Writing is stable: a card that has been written and read gives the same bytes again.
    EXPECT_EQ(written, VCard::write(parsed(written)));

    // A head longer than a line stays whole: folded before its ':', its first line would read as
    // part of the value before it, where the reader allows for older exporters' forms.
    const QString longName = QStringLiteral("X") + QString(80, u'F');
    // Each value ends in a way after which the reader may take an unindented line as its
    // continuation: base64 data, or a trailing backslash in a note or an address.
    // ReadsTheFormsExportersWrite has such cards.
    for (const auto &[version, before] : std::initializer_list<std::pair<QString, VCard::Property>>{
             {QStringLiteral("3.0"), {QString(), "TEL", {{"ENCODING", {"b"}}}, "QUJD"}},
             {QStringLiteral("2.1"), {QString(), "PHOTO", {{"ENCODING", {"BASE64"}}}, "QUJD"}},
             {QStringLiteral("3.0"), {QString(), "NOTE", {}, "street\\"}},
             {QStringLiteral("2.1"), {QString(), "ADR", {}, ";;street\\"}},
         }) {
        const VCard::Card card{version, {before, {QString(), longName, {{"TYPE", {"HOME"}}}, "v"}}};
        EXPECT_EQ(card, parsed(VCard::write(card))) << before.name.toStdString() << " " << version.toStdString();
    }

    // What cannot be written is refused rather than written wrongly.
    EXPECT_TRUE(VCard::write({QStringLiteral("4.0"), {{QString(), "NOTE", {}, "a\nb"}}}).isEmpty());
    // As a line of its own this would read back as a nested card, which parse refuses.
    EXPECT_TRUE(VCard::write({QStringLiteral("4.0"), {{QString(), "BEGIN", {}, "VCARD"}}}).isEmpty());
    // The dot separates group from name, so a group with a dot in it could not be told apart when
    // read.
    EXPECT_TRUE(VCard::write({QStringLiteral("4.0"), {{"a.b", "NOTE", {}, "x"}}}).isEmpty());
    // parse refuses this version too, so writing it would give a card that cannot be read back.
    EXPECT_TRUE(VCard::write({QStringLiteral("5.0"), {}}).isEmpty());
}

TEST(VCard, TextEscapesAndComponents)
{
    const QString text = QStringLiteral("a,b;c\\d\ne");
    EXPECT_EQ(u"a\\,b\\;c\\\\d\\ne", VCard::escapeText(text));
    EXPECT_EQ(text, VCard::unescapeText(VCard::escapeText(text)));
    // Only unescaped semicolons separate: there are four of them, so five components come back,
    // the empty ones included, and the escaped one becomes part of J;ohn.
    EXPECT_EQ((QStringList{"Doe", "J;ohn", "", "", ""}), VCard::components("Doe;J\\;ohn;;;"));
    // The semicolon inside a component is escaped and the one between components is not, which
    // lets components take the string apart again.
    EXPECT_EQ(u"a\\;b;c", VCard::joinComponents({"a;b", "c"}));
}

TEST(ContactCard, EveryFieldComesBackExactly)
{
    // The values carry the format's own separators on purpose: semicolon, comma, backslash and
    // line break. An unescaped comma in a name would be read as a list and come back changed.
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
    // The comma in the first label below is part of one label, while "home,work" among the e-mail
    // addresses is a pair of types; both must come back as they are. Empty labels, foreign digits
    // and the blanks around an address are kept too.
    c.phoneNumbers = {{"cell", "+49 151 234"}, {"Büro, privat", "0151 234"}, {"", "٠١٥١"}};
    c.emailAddresses = {{"work", "J@Example.org"}, {"home,work", " x@y.de "}};
    c.urlAddresses = {{"", "https://example.org/a;b,c"}};
    c.postalAddresses = {{"home", {"Straße 1\nHinterhaus", "Köln", "NRW", "50667", "Deutschland"}}};
    // A birthday may lack its year; month and day still have to come back, with the year left
    // unset.
    c.birthday = DateComponents{std::nullopt, 12, 14};
    c.dates = {{"Hochzeit", {2001, 5, 31}}};
    c.contactRelations = {{"spouse", "Anna"}};
    c.socialProfiles = {{"twitter", "https://x.com/j"}};
    c.instantMessageAddresses = {{"", "xmpp:j@example.org"}};
    c.note = "Zeile 1\nZeile 2";
    c.imageData = QByteArray("\x89PNG rest", 9);
    // Set by hand because fromCard sets it when the card holds a picture, and the whole structure
    // is compared below.
    c.imageDataAvailable = true;
    // Neither entry has a field of its own, so both have to pass through unchanged, with the group
    // item1 still on the label.
    c.extra = {{QString(), "UID", {}, "urn:uuid:1"}, {"item1", "X-ABLABEL", {}, "Privat"}};

    const QByteArray written = VCard::write(ContactCard::toCard(c));
    // write gives empty bytes for a card it refuses, and reading those would only hide the real
    // cause.
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(c, ContactCard::fromCard(parsed(written)));

    // The scan's form leaves the picture undecoded but knows of it.
    ContactFields scan = ContactCard::fromCard(parsed(written), false);
    EXPECT_TRUE(scan.imageDataAvailable);
    EXPECT_TRUE(scan.imageData.isEmpty());
}

TEST(ContactCard, KeepsWhatHasNoFieldWhole)
{
    // Apart from FN and the first NOTE, each line has something the fields cannot carry: too many
    // name parts or units, a second note, an unknown parameter, month 13, a picture given as a
    // link.
    const QByteArray bytes = card("FN:Jemand Anderes\r\n"
                                  "N:Doe;John;;;;;;extra\r\n"
                                  "ORG:A;B;C\r\n"
                                  "NOTE:eins\r\n"
                                  "NOTE:zwei\r\n"
                                  "TEL;X-SERVICE=1:+49\r\n"
                                  "BDAY:19801314\r\n"
                                  "PHOTO;MEDIATYPE=image/jpeg:https://example.org/p.jpg\r\n"
                                  "ADR;LANGUAGE=de:Postfach 1;;Weg 2;Ort;;;\r\n"
                                  "RELATED:urn:uuid:2\r\n"
                                  "X-CUSTOM;X-A=1:wert\r\n");
    const ContactFields c = ContactCard::fromCard(parsed(bytes));
    EXPECT_EQ(u"eins", c.note);
    // A name of a form not read leaves the full name to be shown.
    EXPECT_EQ(u"Jemand Anderes", c.givenName);
    // The number is not shown at all, because showing it as a plain phone number would lose
    // X-SERVICE when the card is written.
    EXPECT_TRUE(c.phoneNumbers.isEmpty());
    EXPECT_FALSE(c.birthday.has_value());
    // A link to a picture is not picture data, so nothing is announced as available.
    EXPECT_FALSE(c.imageDataAvailable);
    QStringList kept;
    for (const VCard::Property &p : c.extra)
        kept += p.name;
    // The order is that of the card. FN is absent because it became the given name, and NOTE
    // appears once because the first one filled the field.
    EXPECT_EQ((QStringList{"N", "ORG", "NOTE", "TEL", "BDAY", "PHOTO", "ADR", "RELATED", "X-CUSTOM"}), kept);
    // The company of three units is shown all the same, and written once, as it was.
    EXPECT_EQ(u"A", c.organizationName);
    // The units after the first are joined with a comma and a blank to make one department.
    EXPECT_EQ(u"B, C", c.departmentName);
    const QByteArray written = VCard::write(ContactCard::toCard(c));
    // The company now sits both in the fields and in extra, so toCard must leave one of them out
    // or it would be written twice.
    EXPECT_EQ(1, written.count("\r\nORG:"));
    EXPECT_TRUE(written.contains("\r\nORG:A;B;C\r\n"));
    // Written again, read again: the same.
    EXPECT_EQ(c, ContactCard::fromCard(parsed(written)));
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
    // VOICE says nothing beyond being a phone number and is dropped, and CELL becomes the
    // lower-case label. INTERNET is dropped from the e-mail address in the same way, which leaves
    // an empty label.
    EXPECT_EQ((QList<LabeledText>{{"cell", "0151 1"}}), c.phoneNumbers);
    EXPECT_EQ((QList<LabeledText>{{"", "max@example.org"}}), c.emailAddresses);
    EXPECT_EQ((DateComponents{1980, 12, 14}), c.birthday);
    // The length is given because the last byte is zero and would otherwise be lost from the
    // expected value. /9j/ decodes to FF D8 FF and AA== to a single 00.
    EXPECT_EQ(QByteArray("\xFF\xD8\xFF\x00", 4), c.imageData);
}

TEST(VCard, ReadsOlderVersionsAndTheirEncodings)
{
    // Version 2.1 as phones export it: quoted-printable with soft line breaks, charsets, bare types,
    // a base64 picture ended by an empty line; CR CR LF line ends.
    const VCard::Card old = parsed("BEGIN:VCARD\r\r\nVERSION:2.1\r\r\n"
                                   "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=B6rg=\r\n"
                                   "=20Karl;;;\r\n"
                                   "NOTE;ENCODING=QUOTED-PRINTABLE:Zeile 1=0D=0AZeile 2\r\n"
                                   "TITLE;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Gr=FC=DFe\r\n"
                                   "TEL;CELL;PREF:0151 1\r\n"
                                   "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/\r\n"
                                   " AA==\r\n"
                                   "\r\n"
                                   "END:VCARD\r\n");
    EXPECT_EQ(u"2.1", old.version);
    // The soft line break, the folded base64 line and the empty line after the picture add no
    // properties of their own.
    ASSERT_EQ(5, old.properties.size());
    // The trailing = joins the two lines and =20 is a blank, giving "Jörg Karl". CHARSET and
    // ENCODING are used up in decoding, so no parameters remain.
    EXPECT_EQ((VCard::Property{QString(), "N", {}, QStringLiteral("Müller;Jörg Karl;;;")}), old.properties[0]);
    // The quoted CR and LF become one escaped \n, since a value with a raw line break could not be
    // written again.
    EXPECT_EQ(u"Zeile 1\\nZeile 2", old.properties[1].value);
    EXPECT_EQ((VCard::Property{QString(), "TITLE", {}, QStringLiteral("Grüße")}), old.properties[2]);
    EXPECT_EQ(u"/9j/AA==", old.properties[4].value);
    // Written again it reads the same.
    EXPECT_EQ(old, parsed(VCard::write(old)));

    // Without a charset, what is no UTF-8 is Windows-1252 (Address Book's and Windows exporters'
    // 8-bit values); an overlong form never becomes the character it hides.
    const struct {
        // The choice is made for the value as a whole: in the last entry C3 BC would be a valid ü,
        // but the stray DF after it turns the value into Windows-1252, so the pair reads as two
        // characters. Octet 80 is the euro sign there.
        QByteArray line;
        QString value;
    } eightBit[] = {
        {"FN:M\xFCller\r\n", QStringLiteral("Müller")},
        {"FN:\xC3\x28\r\n", QStringLiteral("Ã(")},
        {"FN:\xC0\xAF\r\n", QStringLiteral("À¯")},
        {"FN;ENCODING=QUOTED-PRINTABLE:=80 Spa=DFlund\r\n", QStringLiteral("€ Spaßlund")},
        {"FN:Gr\xC3\xBC\xDF\r\n", QStringLiteral("GrÃ¼ß")},
    };
    // value(0) gives an empty property if parsing failed, so one bad entry is reported and the
    // loop goes on.
    for (const auto &c : eightBit)
        EXPECT_EQ(c.value, parsed(card(c.line.constData())).properties.value(0).value) << c.line.constData();

    // 8-bit values in the charset they name; no VERSION at all.
    const VCard::Card latin = parsed("BEGIN:VCARD\nN;CHARSET=ISO-8859-1:M\xFCller;J\xF6rg;;;\nEND:VCARD\n");
    // A card without VERSION is accepted with an empty version, and write takes that back, as the
    // round trip below shows.
    EXPECT_TRUE(latin.version.isEmpty());
    EXPECT_EQ(u"Müller;Jörg;;;", latin.properties.value(0).value);
    EXPECT_EQ(latin, parsed(VCard::write(latin)));
}

namespace {

// One form of card with the fields it should give. Whatever lands in other fields, such as extra,
// is not compared with expected.
struct Reading {
    const char *name;
    QByteArray bytes;
    ContactFields expected; // the fields compared: names, phones, e-mail and postal addresses, birthday, company
};

ContactFields named(const char *family, const char *given, QList<LabeledText> phones = {},
                    std::optional<DateComponents> birthday = std::nullopt)
{
    ContactFields c;
    c.familyName = QString::fromUtf8(family);
    c.givenName = QString::fromUtf8(given);
    c.phoneNumbers = phones;
    c.birthday = birthday;
    return c;
}

// Works on its own copy and returns it, so a case can set further fields inside the table's
// initializer.
ContactFields with(ContactFields c, const std::function<void(ContactFields &)> &change)
{
    change(c);
    return c;
}

} // namespace

TEST(ContactCard, ReadsTheFormsExportersWrite)
{
    // The version matters to the result: a 4.0 card keeps a company of three units whole in extra,
    // so these cases cannot all use card().
    const auto v3 = [](const char *body) {
        return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\n") + body + "END:VCARD\r\n";
    };
    const auto v21 = [](const char *body) {
        return QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\n") + body + "END:VCARD\r\n";
    };
    // In the first case the label in Apple's marks replaces the type: Mobile becomes "cell", while
    // AssistantPhone has no such counterpart and is kept without the marks. In the second, the
    // extension of a tel: address follows the number after a comma, so ext=102 gives ",102", and
    // voice is dropped from the types.
    const Reading cases[] = {
        {"grouped properties with Apple's labels",
         v3("N:Doe;John;;;\r\nitem1.TEL:905-222-1234\r\nitem1.X-ABLabel:_$!<AssistantPhone>!$_\r\n"
            "item2.TEL;type=pref:905-333-1234\r\nitem2.X-ABLabel:_$!<Mobile>!$_\r\n"
            "item3.ADR;type=HOME:;;Silicon Alley 5\\,;New York;NY;12345;USA\r\nitem3.X-ABLabel:Ferien\r\n"
            "item4.EMAIL;type=INTERNET:john@example.org\r\n"),
         with(named("Doe", "John", {{"AssistantPhone", "905-222-1234"}, {"cell", "905-333-1234"}}),
              [](ContactFields &c) {
                  // The label from the same group wins over TYPE=HOME. The escaped comma is part
                  // of the street.
                  c.postalAddresses = {{"Ferien", {"Silicon Alley 5,", "New York", "NY", "12345", "USA"}}};
                  c.emailAddresses = {{"", "john@example.org"}};
              })},
        {"tel: addresses with an extension",
         card("N:Perreault;Simon;;;\r\nTEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-418-656-9254;ext=102\r\n"
              "TEL;VALUE=uri;TYPE=\"work,cell,voice,video,text\":tel:+1-418-262-6501\r\n"),
         named("Perreault", "Simon", {{"work", "+1-418-656-9254,102"}, {"work,cell,video,text", "+1-418-262-6501"}})},
        {"a name of two components", v3("N:Doe;John\r\n"), named("Doe", "John")},
        {"a name of six components", card("N:Holmes;Sherlock;;Mr;;\r\n"),
         with(named("Holmes", "Sherlock"), [](ContactFields &c) { c.namePrefix = "Mr"; })},
        {"comma lists in a name", card("N:Perreault;Simon;Richter,James;;ing. jr,M.Sc.\r\n"),
         with(named("Perreault", "Simon"),
              [](ContactFields &c) {
                  // Unescaped commas separate several names, which are joined with a blank here
                  // but with a comma and a blank in the suffix.
                  c.middleName = "Richter James";
                  c.nameSuffix = "ing. jr, M.Sc.";
              })},
        {"birthdays with a time", card("N:A;B;;;\r\nBDAY:19531015T231000Z\r\n"),
         named("A", "B", {}, DateComponents{1953, 10, 15})},
        {"a 3.0 birthday with a time", v3("N:A;B;;;\r\nBDAY:1955-07-19T00:00:00Z\r\n"),
         named("A", "B", {}, DateComponents{1955, 7, 19})},
        {"an address with an extended part and a post-office box",
         card("N:A;B;;;\r\nADR;TYPE=work:Postfach 12;Suite D2-630;2875 Laurier;Quebec;QC;G1V 2M2;Canada\r\n"),
         with(named("A", "B"),
              [](ContactFields &c) {
                  // The card puts the post-office box first, then the extended part, then the
                  // street. All three share the street field, a line each, in the opposite order.
                  c.postalAddresses = {
                      {"work", {"2875 Laurier\nSuite D2-630\nPostfach 12", "Quebec", "QC", "G1V 2M2", "Canada"}}};
              })},
        {"an address of six components", v3("N:A;B;;;\r\nADR;TYPE=HOME:;;Weg 1;Köln;;50667\r\n"),
         with(named("A", "B"),
              [](ContactFields &c) {
                  // The missing seventh component reads as an empty country, and the empty region
                  // stays in its place.
                  c.postalAddresses = {{"home", {"Weg 1", "Köln", "", "50667", ""}}};
              })},
        {"custom types kept as labels",
         card("N:A;B;;;\r\nEMAIL;TYPE=customtype:c@example.org\r\nTEL;TYPE=Zweitnummer,HOME:0151 9\r\n"),
         with(named("A", "B", {{"Zweitnummer,home", "0151 9"}}),
              [](ContactFields &c) {
                  // A type that is not known is kept as it was spelled, while HOME becomes lower
                  // case, hence the mixed label "Zweitnummer,home".
                  c.emailAddresses = {{"customtype", "c@example.org"}};
              })},
        {"version 2.1 with quoted-printable",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=B6rg;;;\r\n"
         "TEL;CELL;PREF:0151 1\r\nBDAY:19800322\r\nEND:VCARD\r\n",
         named("Müller", "Jörg", {{"cell", "0151 1"}}, DateComponents{1980, 3, 22})},
        {"no VERSION", "BEGIN:VCARD\nFN:Max Muster\nN:Muster;Max;;;\nTEL;HOME:+49-89-7888 99\nEND:VCARD\n",
         named("Muster", "Max", {{"home", "+49-89-7888 99"}})},
        {"an organisation of three units", v3("N:A;B;;;\r\nORG:ABC\\, Inc.;North American Division;Marketing\r\n"),
         with(named("A", "B"),
              [](ContactFields &c) {
                  c.organizationName = "ABC, Inc.";
                  c.departmentName = "North American Division, Marketing";
              })},
        {"an organisation of three units in a 4.0 card, kept whole", card("N:A;B;;;\r\nORG:ABC;Division;Team\r\n"),
         with(named("A", "B"),
              [](ContactFields &c) {
                  // The fields read just as in the 3.0 case above; keeping the property whole does
                  // not keep it from being shown.
                  c.organizationName = "ABC";
                  c.departmentName = "Division, Team";
              })},
        {"an organisation in a group", v21("N:A;B;;;\r\nWORK.ORG:Acme;Sales\r\n"),
         with(named("A", "B"),
              [](ContactFields &c) {
                  // The group WORK is neither part of the property's name nor taken as a label.
                  c.organizationName = "Acme";
                  c.departmentName = "Sales";
              })},
        {"sort names on the name and the organisation (Android)",
         card("FN:安藤 ロイド\r\nN;SORT-AS=\"あんどう;ろいど\":安藤;ロイド;;;\r\n"
              "ORG;TYPE=WORK;SORT-AS=\"ぐーぐる;けんさくぶもん\":グーグル;検索部門\r\n"),
         with(named("安藤", "ロイド"),
              [](ContactFields &c) {
                  // The semicolon in the quoted SORT-AS value must not end the parameter, and the
                  // reading aid must not end up in the shown name.
                  c.organizationName = "グーグル";
                  c.departmentName = "検索部門";
              })},
        {"a 4.0 name with a parameter of its own, kept whole",
         card("FN:Anna Muster\r\nN;X-PHONETIC=mu:Muster;Anna;;;\r\n"), named("Muster", "Anna")},
        {"Latin-1 without a charset (Address Book)",
         v3("N:T\xF6"
            "cken;Frida;;;\r\nORG:Spa\xDFlund;\r\n"),
         with(named("Töcken", "Frida"), [](ContactFields &c) { c.organizationName = "Spaßlund"; })},
        {"quoted-printable Windows-1252 without a charset (Outlook)",
         v21("N;ENCODING=QUOTED-PRINTABLE:M=FCller;J=F6rg;;;\r\nTEL;WORK:=80 1\r\n"),
         named("Müller", "Jörg", {{"work", "=80 1"}})},
        {"a picture's base64 lines not folded (Outlook)",
         v21("N:Gump;Forrest\r\nPHOTO;TYPE=JPEG;ENCODING=BASE64:\r\n/9j/4AAQ\r\nSkZJRg==\r\n\r\nTEL;HOME:1\r\n"),
         named("Gump", "Forrest", {{"home", "1"}})},
        {"property names with a slash (Kontact)", v3("N:A;B;;;\r\nX-messaging/gadu-All:452342\r\n"), named("A", "B")},
        {"an address broken after a backslash", v21("N:A;B;;;\r\nADR;HOME:;;Weg 1\\\r\nHinterhaus;Köln;;50667;\r\n"),
         with(named("A", "B"),
              [](ContactFields &c) {
                  // The next line has no leading blank and is still taken as a continuation
                  // because of the backslash, which together with the line break becomes a line
                  // break in the street.
                  c.postalAddresses = {{"home", {"Weg 1\nHinterhaus", "Köln", "", "50667", ""}}};
              })},
        {"parameters of the exporter's own (Evolution)",
         v3("N:Doe;John;;;\r\nTEL;TYPE=CELL;X-EVOLUTION-UI-SLOT=1:0151 1\r\n"
            "EMAIL;TYPE=WORK;X-EVOLUTION-UI-SLOT=2:john@example.org\r\n"),
         with(named("Doe", "John", {{"cell", "0151 1"}}),
              [](ContactFields &c) {
                  // The exporter's slot parameter does not stop the value from being read in a 3.0
                  // card, unlike X-SERVICE in the 4.0 card of KeepsWhatHasNoFieldWhole.
                  c.emailAddresses = {{"work", "john@example.org"}};
              })},
        {"a quoted-printable name broken right after its colon (Sony Ericsson)",
         v21("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:\r\n;=D0=A2=D0=B0=D0=BD=D1=8F\r\nTEL;CELL:+380 1\r\n"),
         named("", "Таня", {{"cell", "+380 1"}})},
        {"version 2.1's bare encoding and charsets (Evolution, Kontact)",
         v21("N;CHARSET=UTF-8;QUOTED-PRINTABLE:M=C3=BCller;J=C3=\r\n=B6rg;;;\r\n"
             "TEL;WORK;QUOTED-PRINTABLE:0151=\r\n=201\r\nORG;UTF-8;QUOTED-PRINTABLE:Spa=C3=9Flund\r\n"
             "PHOTO;JPEG;BASE64:\r\n/9j/\r\nAA==\r\n\r\n"),
         with(named("Müller", "Jörg", {{"work", "0151 1"}}),
              [](ContactFields &c) { c.organizationName = "Spaßlund"; })},
        {"a control character in a field Contacts does not show (Outlook)",
         v21("N:Doe;John;;;\r\nTEL;HOME:1\r\nFBURL;ENCODING=QUOTED-PRINTABLE:http://x/=0C\r\n"
             "X-NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=28\r\n"),
         named("Doe", "John", {{"home", "1"}})},
        {"a grouped company with its label, 3.0 (Apple)",
         v3("FN:labeled guy\r\nitem1.ORG:Test Inc;Labor\r\nitem1.X-ABLabel:Work\r\nitem2.TITLE:Chef\r\n"
            "item2.X-ABLabel:_$!<Other>!$_\r\n"),
         with(named("", "labeled guy"),
              [](ContactFields &c) {
                  // The label Work does not change the company. With no N in the card, the full
                  // name is shown as the given name.
                  c.organizationName = "Test Inc";
                  c.departmentName = "Labor";
              })},
        {"a grouped company with its label, 4.0 (khard)",
         card("FN:labeled guy\r\nitem1.ORG:Test Inc\r\nitem1.X-ABLabel:Work\r\n"),
         with(named("", "labeled guy"), [](ContactFields &c) { c.organizationName = "Test Inc"; })},
        {"comments, blanks after BEGIN and VERSION:4",
         "# exported\r\nBEGIN:VCARD \r\nVERSION:4\r\n# a note\r\nN:A;B;;;\r\nEND:VCARD\r\n", named("A", "B")},
    };
    for (const Reading &c : cases) {
        const ContactFields read = ContactCard::fromCard(parsed(c.bytes));
        const auto compared = [](const ContactFields &f) {
            return std::tuple(f.familyName, f.givenName, f.middleName, f.namePrefix, f.nameSuffix, f.phoneNumbers,
                              f.emailAddresses, f.postalAddresses, f.birthday, f.organizationName, f.departmentName);
        };
        EXPECT_EQ(compared(c.expected), compared(read)) << c.name;
        // Written back in the store's form, and read as written from then on.
        const ContactFields again = ContactCard::fromCard(parsed(VCard::write(ContactCard::toCard(read))));
        // This compares all the fields, not just those above, so anything lost or altered by the
        // first writing shows up here.
        EXPECT_EQ(read, again) << c.name;
    }
}

// What Contacts does not show stays as it was written, and a grouped property's label stays with
// it: nothing is lost when the card is written in the store's form.
TEST(ContactCard, KeepsLabelsAndUnreadableValuesAsWritten)
{
    const ContactFields outlook = ContactCard::fromCard(parsed("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;John;;;\r\n"
                                                               "FBURL;ENCODING=QUOTED-PRINTABLE:http://x/=0C\r\n"
                                                               "END:VCARD\r\n"));
    // The value stays undecoded and keeps its ENCODING, so it can be written as it came. The same
    // kind of control character in FN or TEL makes parse refuse the whole card.
    EXPECT_TRUE(outlook.extra.contains(
        VCard::Property{QString(), "FBURL", {{"ENCODING", {"QUOTED-PRINTABLE"}}}, QStringLiteral("http://x/=0C")}));

    // Both versions are tried because a property kept whole is handled differently in 3.0 and 4.0,
    // as the company cases above show.
    for (const QByteArray &version : {QByteArray("3.0"), QByteArray("4.0")}) {
        const ContactFields c = ContactCard::fromCard(
            parsed("BEGIN:VCARD\r\nVERSION:" + version
                   + "\r\nFN:Ada\r\nitem1.ORG:Test Inc\r\nitem1.X-ABLabel:Work\r\nitem2.TEL:0151 1\r\n"
                     "item2.X-ABLabel:Zentrale\r\nEND:VCARD\r\n"));
        EXPECT_EQ(u"Test Inc", c.organizationName) << version.constData();
        // The phone's label is taken into its field, whereas the company has no place for one, so
        // that label has to be kept beside it.
        EXPECT_EQ((QList<LabeledText>{{"Zentrale", "0151 1"}}), c.phoneNumbers) << version.constData();
        const QByteArray written = VCard::write(ContactCard::toCard(c));
        EXPECT_EQ(1, written.count("ORG:")) << written.constData();
        // The company and its label must both still carry item1: the shared group is all that ties
        // one to the other.
        EXPECT_TRUE(written.contains("\r\nitem1.ORG:Test Inc\r\n")) << written.constData();
        EXPECT_TRUE(written.contains("\r\nitem1.X-ABLABEL:Work\r\n")) << written.constData();
        EXPECT_EQ(c, ContactCard::fromCard(parsed(written))) << version.constData();
    }
}
