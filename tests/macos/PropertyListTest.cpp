/*
 * Tests the reading and writing of property lists in their XML and binary forms. Values are
 * written and read back through both writers, and the reader is also fed XML text and binary files
 * put together by hand, so that an error shared by reader and writer cannot hide. Bplist collects
 * objects in the order they are added, then build() appends the offset table and the trailer,
 * which a case may bend first. Parameter tables supply most inputs, each with a name that becomes
 * part of the test's name. Results are compared with sameValue, and describe() prints a value as
 * XML when a check fails.
 */
#include "PropertyList.h"
#include "PropertyListUid.h"
#include "SameValue.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Cases print as their names in failure messages.
template <typename Case>
auto operator<<(std::ostream &os, const Case &c) -> decltype(c.name, os)
{
    // The return type decltype(c.name, os) takes this overload out of the running for types
    // without a name member, so other types keep their own output. The comma expression yields the
    // type of os, a reference to the stream.
    return os << c.name;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique
// within a suite, so tables that use this helper must spell their names that way.
auto testName = [](const auto &info) { return std::string(info.param.name); };

// QDate has no year 0: year -1 is the one directly before year 1. Dates that ISO 8601 places in
// year 0 are therefore passed here as year -1.
QVariant utc(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    // The time is fixed to UTC because a local time would make the expected values depend on the
    // zone of the machine.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

// Taking ints lets a case write 0xFF without a cast, which a list of char would reject as
// narrowing where char is signed. Each value keeps its low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// Writes the lowest width bytes of the value, highest byte first, as the binary form stores its
// numbers. For 256 and width 2 the loop shifts by 8 and then by 0 and gives 01 00. Bytes that do
// not fit the width are dropped, and a width above 8 would shift past the end of the 64-bit value.
QByteArray bigEndian(quint64 value, int width)
{
    QByteArray out;
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

// Builds a string object: 5 in the upper half of the marker byte, the length in the lower half.
// For "big" that gives 53 and then the three letters. The text may have at most 14 characters,
// since a lower half of 15 means that the length follows as a separate integer.
QByteArray ascii(const QByteArray &text) { return char(0x50 | text.size()) + text; }

// Holds the values of the 32 bytes that end a binary property list. Bplist::build() fills them in
// to match the file and lets a case change them before they are written.
struct Trailer {
    int offsetSize = 1;
    int refSize = 1;
    quint64 objectCount = 0;
    // Index of the root object in the offset table, not a position in the file.
    quint64 topObject = 0;
    // Position of the offset table, counted from the start of the file.
    quint64 offsetTable = 0;
};

// Assembles a bplist00 byte by byte, so that the reader is checked against the format and
// not only against our own writer. Hostile cases bend the trailer or the offsets.
class Bplist
{
public:
    // The reference width is in bytes and must suit the number of objects: one byte reaches
    // indexes up to 255, so longer chains ask for two.
    explicit Bplist(int refSize = 1)
        : refSize(refSize)
    {}

    // Returns the index under which other objects refer to this one. Indexes follow the order of
    // the calls, starting at 0, and the object added first is the root unless the trailer is
    // changed. Containers are usually added before their items, so their references are written
    // ahead of time and must match the later order.
    quint64 add(const QByteArray &object)
    {
        // The position is taken before the object is appended. The body already holds the eight
        // header bytes, so the first object starts at 8.
        offsets.push_back(quint64(body.size()));
        body += object;
        return offsets.size() - 1;
    }

    // Encodes indexes as an array or dictionary stores them. They are not checked against the
    // objects added, which lets a case refer to an object that does not exist.
    QByteArray refs(std::initializer_list<quint64> indexes) const
    {
        QByteArray out;
        for (const quint64 index : indexes)
            out += bigEndian(index, refSize);
        return out;
    }

    // The tweak sees a trailer that fits the file and may change its fields. Only the trailer is
    // affected: the offset table is still written with the width worked out here, so a changed
    // offsetSize contradicts the table. The builder itself stays as it was and can build again.
    QByteArray build(const std::function<void(Trailer &)> &tweak = {}) const
    {
        // Two bytes per offset are needed once the body passes 255 bytes, and they suffice up to
        // 65535.
        const int offsetSize = body.size() > 0xFF ? 2 : 1;
        Trailer trailer{offsetSize, refSize, offsets.size(), 0, quint64(body.size())};
        if (tweak)
            tweak(trailer);
        QByteArray out = body;
        for (const quint64 offset : offsets)
            out += bigEndian(offset, offsetSize);
        // Six zero bytes come first in the trailer, which puts the two widths at positions 6 and 7
        // of its 32 bytes.
        out += QByteArray(6, '\0');
        out += char(trailer.offsetSize);
        out += char(trailer.refSize);
        out += bigEndian(trailer.objectCount, 8) + bigEndian(trailer.topObject, 8) + bigEndian(trailer.offsetTable, 8);
        return out;
    }

    // Open to the cases, which overwrite an entry to make an object appear to start somewhere
    // else.
    std::vector<quint64> offsets;
    // Starting with the header keeps positions in the body equal to positions in the finished
    // file.
    QByteArray body = "bplist00";
    int refSize;
};

// An array holding the integer 5: the base that most trailer cases bend.
Bplist smallArray()
{
    // A1 01 is an array of one item that refers to object 1, and 10 05 is the one-byte integer 5.
    // The objects start at 8 and 10, the offset table at 12 and the trailer at 14, which are the
    // numbers the trailer cases work against.
    Bplist p;
    p.add(bytes({0xA1, 0x01}));
    p.add(bytes({0x10, 0x05}));
    return p;
}

// The body is put in as it stands, without escaping, so a case can pass broken markup as easily as
// good elements.
QByteArray xmlDocument(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           + body + "\n</plist>\n";
}

// Gives an empty string for a value the XML writer refuses, so a failure message can lack the
// value in such a case.
QString describe(const QVariant &value) { return QString::fromUtf8(PropertyList::toXml(value)); }

// --- round trips ---------------------------------------------------------------------------

struct RoundTrip {
    const char *name;
    QVariant value;
};

// The items 0, 1000, 2000 and so on all differ, so a writer that stores equal values once still
// needs one object for each. With the array itself, a count of 300 makes 301 objects, too many for
// one-byte references.
QVariantList distinctIntegers(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list.append(qint64(i) * 1000);
    return list;
}

// The string at the bottom counts as a level, so the loop runs one time less than the depth:
// nested(1) is the bare string and nested(512) is 511 arrays around it.
QVariant nested(int depth)
{
    QVariant value = QString("bottom");
    for (int i = 1; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

// The integers sit where the binary width changes: 255 still fits one byte, 256 needs two, 65536
// four and 4294967296 eight. The string of 40 and the data of 300 bytes are past the 14 that a
// marker byte can hold as a length. The dates at year zero and 9999 and the nesting of 512 are the
// last values accepted; their neighbours just outside stand in the table of refused values.
const std::vector<RoundTrip> roundTrips = {
    {"empty string", QString()},
    {"ascii string", QString("Clearnook")},
    {"markup characters", QString("a & b < c > d ]]> \"e\" 'f'")},
    {"white space kept", QString("  two\tlines\r\nend  ")},
    {"long string", QString(40, u'x')},
    {"non-ascii string", QString::fromUtf8("Grüße – 日本 😀")},
    {"integer zero", qint64(0)},
    {"integer one byte", qint64(255)},
    {"integer two bytes", qint64(256)},
    {"integer four bytes", qint64(65536)},
    {"integer above four bytes", qint64(4294967296LL)},
    {"integer max", std::numeric_limits<qint64>::max()},
    {"integer minus one", qint64(-1)},
    {"integer min", std::numeric_limits<qint64>::min()},
    {"real fraction", 0.1},
    {"real whole", 3.0},
    {"real negative zero", -0.0},
    {"real tiny", 5e-324},
    {"real huge", -1.7976931348623157e308},
    {"real infinity", std::numeric_limits<double>::infinity()},
    {"real nan", std::numeric_limits<double>::quiet_NaN()},
    {"true", true},
    {"false", false},
    {"date", utc(2024, 12, 14, 9, 5, 0)},
    {"date with milliseconds", utc(2024, 12, 14, 9, 5, 0, 123)},
    {"date before 2001", utc(1970, 1, 1, 0, 0, 0)},
    {"date year one", utc(1, 1, 1, 0, 0, 0)},
    {"date year zero", utc(-1, 12, 30, 0, 0, 0)},
    {"date first of year zero", utc(-1, 1, 1, 0, 0, 0)},
    {"date year 9999", utc(9999, 12, 31, 23, 59, 59, 999)},
    {"empty data", QByteArray()},
    {"binary data", QByteArray("\x00\x01\xFF\xFE<&>", 7)},
    {"long data", QByteArray(300, '\x5A')},
    {"empty array", QVariantList()},
    {"empty dict", QVariantMap()},
    {"mixed array", QVariantList{QString("a"), qint64(1), 1.5, true, QByteArray("x"), utc(2020, 2, 29, 12, 0, 0)}},
    {"repeated strings", QVariantList{QString("same"), QString("same"), QVariantMap{{"same", QString("same")}}}},
    {"dict with all types", QVariantMap{{"string", QString("s")},
                                        {"integer", qint64(-7)},
                                        {"real", 2.5},
                                        {"bool", false},
                                        {"date", utc(2001, 1, 1, 0, 0, 0)},
                                        {"data", QByteArray("\x01\x02", 2)},
                                        {"array", QVariantList{QVariantMap{}}},
                                        {"dict", QVariantMap{{"inner", QVariantList{}}}}}},
    {"keys needing escapes", QVariantMap{{"a&b", qint64(1)}, {"<key>", qint64(2)}, {"", qint64(3)}, {"ü", qint64(4)}}},
    {"many objects", distinctIntegers(300)},
    {"deep but within the limit", nested(512)},
};

class RoundTripTest : public testing::TestWithParam<RoundTrip>
{};

// Writes, parses and compares, so a fault in either half fails the case. The format reported by
// the parser is checked too, since parse() has to find it out from the bytes alone.
TEST_P(RoundTripTest, XmlReadsBackTheSameValue)
{
    const QByteArray xml = PropertyList::toXml(GetParam().value);
    // A writer signals refusal with an empty result, so that is ruled out before the text is
    // parsed.
    ASSERT_FALSE(xml.isEmpty());
    const PropertyList::Parsed parsed = PropertyList::parse(xml);
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString() << "\n" << xml.toStdString();
    EXPECT_EQ(parsed.format, PropertyList::Format::Xml);
    // Plain comparison would not do for the table's special numbers: NaN is unequal to itself, and
    // -0.0 equals 0.0.
    EXPECT_TRUE(sameValue(parsed.value, GetParam().value)) << xml.toStdString();
}

// The same values go through the binary form. The bytes are unreadable in a message, so a mismatch
// prints the parsed value as XML instead.
TEST_P(RoundTripTest, BinaryReadsBackTheSameValue)
{
    const QByteArray binary = PropertyList::toBinary(GetParam().value);
    ASSERT_FALSE(binary.isEmpty());
    const PropertyList::Parsed parsed = PropertyList::parse(binary);
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    EXPECT_EQ(parsed.format, PropertyList::Format::Binary);
    EXPECT_TRUE(sameValue(parsed.value, GetParam().value)) << describe(parsed.value).toStdString();
}

// The names in this table contain spaces and hyphens, which GoogleTest does not allow, so each
// such character becomes an underscore: "integer zero" turns into integer_zero. Two names that
// differ only in those characters would collide. The cast to uchar is needed because isalnum is
// undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(AllTypes, RoundTripTest, testing::ValuesIn(roundTrips), [](const auto &info) {
    std::string name = info.param.name;
    for (char &c : name)
        c = std::isalnum(uchar(c)) ? c : '_';
    return name;
});

// --- the XML form as macOS writes it ---------------------------------------------------------

const char macOsXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key>
	<string>de.clearnook.Clearnook</string>
	<key>Count</key>
	<integer>-42</integer>
	<key>Empty</key>
	<array/>
	<key>Icon</key>
	<data>
	iVBORw0KGgo=
	</data>
	<key>Modified</key>
	<date>2024-12-14T09:05:00Z</date>
	<key>Nested</key>
	<dict>
		<key>Flags</key>
		<array>
			<true/>
			<false/>
		</array>
		<key>None</key>
		<dict/>
		<key>Ratio</key>
		<real>0.75</real>
	</dict>
	<key>Title</key>
	<string>Fish &amp; Chips &lt;3</string>
</dict>
</plist>
)";

// The value that macOsXml stands for; the two must be changed together. QVariantMap keeps its keys
// sorted, and the XML above lists them in the same order, so this one value serves for reading and
// for the exact comparison of the written text.
QVariantMap macOsValue()
{
    return {{"CFBundleIdentifier", QString("de.clearnook.Clearnook")},
            {"Count", qint64(-42)},
            {"Empty", QVariantList()},
            {"Icon", QByteArray("\x89PNG\r\n\x1a\n")},
            {"Modified", utc(2024, 12, 14, 9, 5, 0)},
            {"Nested", QVariantMap{{"Flags", QVariantList{true, false}}, {"None", QVariantMap()}, {"Ratio", 0.75}}},
            {"Title", QString("Fish & Chips <3")}};
}

TEST(XmlForm, ReadsWhatMacOsWrites)
{
    const PropertyList::Parsed parsed = PropertyList::parse(macOsXml);
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    EXPECT_TRUE(sameValue(parsed.value, macOsValue())) << describe(parsed.value).toStdString();
}

// Compares the whole text, so indentation by tabs, the line breaks around data, short forms such
// as <array/> and the final line break are part of what the writer must keep.
TEST(XmlForm, WritesWhatMacOsWrites)
{
    EXPECT_EQ(PropertyList::toXml(macOsValue()).toStdString(), std::string(macOsXml));
}

// Files written by hand or by other tools use freedoms the XML form allows.
struct LenientXml {
    const char *name;
    QByteArray document;
    // The type counts as well as the number: 2.0 here means that a real written without a fraction
    // must not turn into an integer.
    QVariant expected;
};

class LenientXmlTest : public testing::TestWithParam<LenientXml>
{};

TEST_P(LenientXmlTest, Reads)
{
    const PropertyList::Parsed parsed = PropertyList::parse(GetParam().document);
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    EXPECT_TRUE(sameValue(parsed.value, GetParam().expected)) << describe(parsed.value).toStdString();
}

// Writes the text as UTF-16 with the low byte of each unit first, which the leading bytes FF FE
// announce. For ä, U+00E4, the output is E4 00. The loop goes over code units, so a character
// outside the basic plane comes out as its two surrogates.
QByteArray utf16WithByteOrderMark(const QByteArray &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    QByteArray out = bytes({0xFF, 0xFE});
    for (const QChar c : text)
        out += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
    return out;
}

// Some inputs are chosen for what a simpler reader would lose. Hexadecimal 0x1F is 1 * 16 + 15 =
// 31. The smallest integer cannot be read as a positive number that is negated afterwards, because
// 9223372036854775808 does not fit a qint64. The reference &#13; must survive as a carriage
// return, although XML turns one that is typed directly into a line feed.
INSTANTIATE_TEST_SUITE_P(
    OtherWriters, LenientXmlTest,
    testing::Values(
        LenientXml{"no_declaration_or_doctype", "<plist><string>x</string></plist>", QString("x")},
        LenientXml{"spaces_around_integer", xmlDocument("<integer> 7 </integer>"), qint64(7)},
        LenientXml{"hex_integer", xmlDocument("<integer>0x1F</integer>"), qint64(31)},
        LenientXml{"integer_min", xmlDocument("<integer>-9223372036854775808</integer>"),
                   std::numeric_limits<qint64>::min()},
        LenientXml{"real_with_exponent_stays_real", xmlDocument("<real>1e3</real>"), 1000.0},
        LenientXml{"whole_real_stays_real", xmlDocument("<real>2</real>"), 2.0},
        LenientXml{"negative_infinity", xmlDocument("<real>-infinity</real>"),
                   -std::numeric_limits<double>::infinity()},
        LenientXml{"base64_over_lines", xmlDocument("<data>\n\taGVs\n\tbG8g d29y\r\n bGQ=\n</data>"),
                   QByteArray("hello world")},
        LenientXml{"cdata", xmlDocument("<string><![CDATA[a<b&c]]></string>"), QString("a<b&c")},
        LenientXml{"character_references", xmlDocument("<string>&#x41;&#13;&#228;</string>"), QString("A\rä")},
        LenientXml{"comments_everywhere",
                   "<!-- a --><plist><!-- b --><dict><!-- c --><key>k</key><!-- d --><true/></dict></plist><!-- e -->",
                   QVariantMap{{"k", true}}},
        LenientXml{"empty_string_element", xmlDocument("<string/>"), QString()},
        LenientXml{
            "utf16_with_byte_order_mark",
            utf16WithByteOrderMark("<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist><string>ä</string></plist>"),
            QString("ä")},
        LenientXml{"utf8_byte_order_mark", "\xEF\xBB\xBF<plist><false/></plist>", false},
        LenientXml{"date_fraction", xmlDocument("<date>2024-12-14T09:05:00.5Z</date>"),
                   utc(2024, 12, 14, 9, 5, 0, 500)},
        // Year 0 of ISO 8601, which macOS writes for its earliest dates; QDate calls it -1.
        LenientXml{"date_year_zero", xmlDocument("<date>0000-12-30T00:00:00Z</date>"), utc(-1, 12, 30, 0, 0, 0)}),
    testName);

// Forms Apple's reader takes that other writers use: a comment before the declaration (a real
// launch agent), integers from 2^63 up, references of keyed archives.
TEST(OtherWriters, CommentsBeforeTheDeclaration)
{
    // The XML standard allows nothing in front of the declaration, so a strict XML parser stops at
    // the comment that opens this document.
    const QByteArray agent = "<!-- https://example.org/notes -->\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\"><dict><key>Label</key><string>com.example.lang</string></dict>"
                             "</plist>\n";
    // Three beginnings are tried: the comment alone, white space before it, and two other
    // comments. The first line of agent is 35 characters long with its line break, so mid(35)
    // starts exactly at the declaration; the number must change with that line.
    for (const QByteArray &document : {agent, "\n  " + agent, "<!-- a --> <!-- b -->\n" + agent.mid(35)}) {
        const PropertyList::Parsed parsed = PropertyList::parse(document);
        ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString() << document.toStdString();
        EXPECT_EQ(PropertyList::string(parsed.value, "Label"), QStringLiteral("com.example.lang"));
    }
}

// Integers up to the largest qint64 stay signed, and only those from 2^63 up become quint64. The
// cases stand on both sides of that border, with 9223372036854775807 the last signed value and
// 9223372036854775808 the first unsigned one.
TEST(OtherWriters, UnsignedIntegers)
{
    const quint64 top = std::numeric_limits<quint64>::max();
    struct Case {
        QByteArray xml;
        QVariant expected;
    };
    const Case cases[] = {
        {"<integer>18446744073709551615</integer>", QVariant::fromValue(top)},
        {"<integer>9223372036854775808</integer>", QVariant::fromValue(quint64(1) << 63)},
        {"<integer>0xFFFFFFFFFFFFFFFF</integer>", QVariant::fromValue(top)},
        {"<integer>9223372036854775807</integer>", std::numeric_limits<qint64>::max()},
        {"<integer>-1</integer>", qint64(-1)},
    };
    for (const Case &c : cases) {
        const PropertyList::Parsed parsed = PropertyList::parse(xmlDocument(c.xml));
        ASSERT_TRUE(parsed.ok()) << c.xml.toStdString() << parsed.error.toStdString();
        EXPECT_TRUE(sameValue(parsed.value, c.expected)) << c.xml.toStdString() << describe(parsed.value).toStdString();
        // Both writers carry it, the binary form in sixteen bytes with the upper half zero.
        for (const QByteArray &written : {PropertyList::toXml(c.expected), PropertyList::toBinary(c.expected)})
            EXPECT_TRUE(sameValue(PropertyList::parse(written).value, c.expected)) << c.xml.toStdString();
    }
    // Marker 14 announces an integer of 2^4 = 16 bytes. The upper eight are zero and the lower
    // eight hold the value, so it cannot be mistaken for -1, whose upper half would be filled with
    // FF.
    Bplist p;
    p.add(QByteArray(1, char(0x14)) + bigEndian(0, 8) + bigEndian(top, 8));
    EXPECT_TRUE(sameValue(PropertyList::parse(p.build()).value, QVariant::fromValue(top)));
    // The root object starts right after the eight header bytes and takes 17, one for the marker
    // and sixteen for the number. Comparing as hexadecimal text keeps a failure readable.
    EXPECT_EQ(PropertyList::toBinary(QVariant::fromValue(top)).mid(8, 17).toHex(),
              (QByteArray(1, char(0x14)) + bigEndian(0, 8) + bigEndian(top, 8)).toHex());
}

TEST(OtherWriters, KeyedArchiveReferences)
{
    using PropertyList::Uid;
    Bplist p;
    // D2 is a dictionary of two pairs: objects 1 and 2 are its keys, 3 and 4 its values.
    p.add(QByteArray(1, char(0xD2)) + p.refs({1, 2}) + p.refs({3, 4}));
    p.add(ascii("$top"));
    p.add(ascii("wide"));
    // For a reference the lower half of the marker is the number of bytes less one: 80 has one
    // byte, here 7, and 83 has four, where 00 01 00 00 makes 65536.
    p.add(bytes({0x80, 0x07}));
    p.add(bytes({0x83, 0x00, 0x01, 0x00, 0x00}));
    const PropertyList::Parsed parsed = PropertyList::parse(p.build());
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    const QVariantMap map = parsed.value.toMap();
    EXPECT_EQ(map.value("$top"), QVariant::fromValue(Uid{7}));
    EXPECT_EQ(map.value("wide"), QVariant::fromValue(Uid{65536}));
    // A type of its own: equal only to the same reference, never to the number.
    EXPECT_NE(map.value("$top"), QVariant::fromValue(Uid{8}));
    // A reference must not compare equal to an integer, or code that looks up numbers could take
    // an archive's object index for one.
    EXPECT_FALSE(sameValue(map.value("$top"), qint64(7)));
    QString printed;
    // The temporary QDebug ends with the statement, so the text is complete on the next line.
    // trimmed() drops the space that QDebug's automatic spacing may leave.
    QDebug(&printed) << Uid{7};
    EXPECT_EQ(printed.trimmed(), QStringLiteral("Uid(7)"));

    // Written back: the binary form as read, the XML form as a dictionary of "CF$UID".
    EXPECT_TRUE(sameValue(PropertyList::parse(PropertyList::toBinary(parsed.value)).value, parsed.value));
    const QByteArray xml = PropertyList::toXml(parsed.value);
    EXPECT_TRUE(xml.contains("<key>CF$UID</key>")) << xml.toStdString();
    // The reader turns the dictionary of "CF$UID" back into a reference, so the values survive the
    // way through XML with their type.
    EXPECT_TRUE(sameValue(PropertyList::parse(xml).value, parsed.value));
    // A dictionary of that one key would read back as a reference: XML cannot carry it.
    EXPECT_TRUE(PropertyList::toXml(QVariantMap{{"CF$UID", qint64(3)}}).isEmpty());
    // The binary form has a marker of its own for references, so a real dictionary with this key
    // stays distinct and is accepted.
    EXPECT_FALSE(PropertyList::toBinary(QVariantMap{{"CF$UID", qint64(3)}}).isEmpty());
}

// A key given twice (iTerm2's release plists): as CoreFoundation reads it, the later value in the
// XML form, the first in the binary form.
TEST(OtherWriters, DuplicateKeysKeepTheValueCoreFoundationKeeps)
{
    // Both documents give k first as true and later as false, with j between them. The binary form
    // must keep true and the XML form false, so the expected maps differ on purpose.
    Bplist p;
    // D3 is a dictionary of three pairs. The keys are objects 1, 2 and 1 again, the values objects
    // 3, 4 and 5, so k stands for true in the first pair and false in the third.
    p.add(bytes({0xD3, 0x01, 0x02, 0x01, 0x03, 0x04, 0x05}));
    p.add(ascii("k"));
    p.add(ascii("j"));
    p.add(bytes({0x09}));
    p.add(bytes({0x10, 0x07}));
    p.add(bytes({0x08}));
    const struct {
        QByteArray document;
        QVariantMap expected;
    } forms[] = {
        {p.build(), {{"k", true}, {"j", qint64(7)}}},
        {xmlDocument("<dict><key>k</key><true/><key>j</key><integer>7</integer><key>k</key><false/></dict>"),
         {{"k", false}, {"j", qint64(7)}}},
    };
    for (const auto &form : forms) {
        const PropertyList::Parsed parsed = PropertyList::parse(form.document);
        ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
        EXPECT_TRUE(sameValue(parsed.value, form.expected)) << describe(parsed.value).toStdString();
    }
}

// --- the binary form, built by hand --------------------------------------------------------------

TEST(BinaryForm, ReadsHandBuiltFile)
{
    // Keys come first in the dictionary's reference list, then the values; one string object
    // is shared as a key and as an array item.
    Bplist p;
    const QString name = QString::fromUtf8("Grüße 😀");
    // The length counts UTF-16 code units, which is also what QString::size() returns. This name
    // has eight, six for the letters and the space and two for the emoji, so the marker is 68.
    QByteArray utf16 = QByteArray(1, char(0x60 | name.size()));
    for (const QChar c : name)
        utf16 += bigEndian(c.unicode(), 2);
    // Dates are stored as a double of seconds since the start of 2001 in UTC. From there to 14
    // December 2024 are 8748 days, 755827200 seconds, and 9:05 adds 32700. The bit pattern is
    // taken as an integer so that bigEndian can write it.
    const quint64 secondsSince2001 = std::bit_cast<quint64>(755859900.0); // 2024-12-14T09:05:00Z

    // D7 is a dictionary of seven pairs: objects 1 to 7 are the keys and 8 to 14 the values, in
    // the order of the calls below. Objects 15 and 16 belong to the list alone. Moving or
    // inserting a call shifts these indexes.
    p.add(QByteArray(1, char(0xD7)) + p.refs({1, 2, 3, 4, 5, 6, 7}) + p.refs({8, 9, 10, 11, 12, 13, 14}));
    p.add(ascii("big"));
    p.add(ascii("data"));
    p.add(ascii("date"));
    p.add(ascii("list"));
    p.add(ascii("name"));
    p.add(ascii("negative"));
    p.add(ascii("real"));
    // An integer of sixteen bytes that is negative: the upper half is filled with FF and the last
    // byte FB makes it -5. It fits 64 bits, so it is read as an ordinary qint64.
    p.add(
        bytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB}));
    // The lower half F of the marker says that the length does not fit there. The next 10 is the
    // marker of a one-byte integer and the second 10 its value, 16.
    p.add(bytes({0x4F, 0x10, 0x10}) + QByteArray(16, '\x07')); // length in a following integer
    p.add(QByteArray(1, char(0x33)) + bigEndian(secondsSince2001, 8));
    // The items are true, the key object "big" used a second time, and 256, so the reader has to
    // accept one object in two places without taking it for a cycle.
    p.add(QByteArray(1, char(0xA3)) + p.refs({15, 1, 16}));
    p.add(utf16);
    // Eight bytes are read as a signed number, which makes this -2.
    p.add(bytes({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
    // A real of four bytes. 2.5 is exact in a float, so it equals the double 2.5 once widened.
    p.add(QByteArray(1, char(0x22)) + bigEndian(std::bit_cast<quint32>(2.5f), 4));
    p.add(bytes({0x09}));
    // Two bytes, 01 00, give 256.
    p.add(bytes({0x11, 0x01, 0x00}));

    const PropertyList::Parsed parsed = PropertyList::parse(p.build());
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    EXPECT_EQ(parsed.format, PropertyList::Format::Binary);
    const QVariantMap expected{{"big", qint64(-5)},
                               {"data", QByteArray(16, '\x07')},
                               {"date", utc(2024, 12, 14, 9, 5, 0)},
                               {"list", QVariantList{true, QString("big"), qint64(256)}},
                               {"name", name},
                               {"negative", qint64(-2)},
                               {"real", 2.5}};
    EXPECT_TRUE(sameValue(parsed.value, expected)) << describe(parsed.value).toStdString();
}

TEST(BinaryForm, WritesTheExpectedBytes)
{
    // Fixes the exact layout: the array comes first, its items follow in order, and the widths are
    // the smallest that fit. The value -1 takes eight bytes because integers of one, two or four
    // bytes are unsigned in this format. The trailer names four objects, root 0 and the table at
    // 25, which is 8 + 4 + 2 + 9 + 2.
    const QByteArray expected =
        QByteArray("bplist00") + bytes({0xA3, 0x01, 0x02, 0x03,                               // array of three, at 8
                                        0x10, 0x01,                                           // 1, at 12
                                        0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // -1, at 14
                                        0x51, 0x61,                                           // "a", at 23
                                        0x08, 0x0C, 0x0E, 0x17})                              // offset table at 25
        + QByteArray(6, '\0') + bytes({0x01, 0x01}) + bigEndian(4, 8) + bigEndian(0, 8) + bigEndian(25, 8);
    EXPECT_EQ(PropertyList::toBinary(QVariantList{qint64(1), qint64(-1), QString("a")}).toHex().toStdString(),
              expected.toHex().toStdString());
}

// The expected widths are in bytes, as they stand in the trailer.
struct Widths {
    const char *name;
    QVariant value;
    int offsetSize;
    int refSize;
};

class BinaryWidthTest : public testing::TestWithParam<Widths>
{};

TEST_P(BinaryWidthTest, UsesTheSmallestWidths)
{
    const QByteArray binary = PropertyList::toBinary(GetParam().value);
    // Without 32 bytes there is no trailer, and the fixed positions read from it below would be
    // out of range.
    ASSERT_GE(binary.size(), 32);
    const QByteArray trailer = binary.right(32);
    // The two widths follow the six zero bytes, offset width first and reference width second.
    EXPECT_EQ(int(trailer[6]), GetParam().offsetSize);
    EXPECT_EQ(int(trailer[7]), GetParam().refSize);
}

// The widths are chosen apart from each other. With 300 integers there are 301 objects, so indexes
// and offsets both pass 255. The array of long data and true has only three objects, so references
// stay at one byte, while the 300 bytes of data push the last object beyond position 255 and
// offsets need two.
INSTANTIATE_TEST_SUITE_P(Sizes, BinaryWidthTest,
                         testing::Values(Widths{"small", QVariantMap{{"a", qint64(1)}}, 1, 1},
                                         Widths{"many_objects", distinctIntegers(300), 2, 2},
                                         Widths{"object_beyond_255_bytes", QVariantList{QByteArray(300, 'x'), true}, 2,
                                                1}),
                         testName);

// --- typed lookups ---------------------------------------------------------------------------

enum Type { String, Integer, Real, Boolean, Date, Data, Array, Dictionary };

// The string, the numbers, the boolean and the data all stand for one or true, so a lookup that
// converted between types, as QVariant itself does, would find something and be caught. The last
// entry holds a plain int, a type the reader does not produce.
const QVariantMap lookupDict{{"string", QString("1")},
                             {"integer", qint64(1)},
                             {"real", 1.0},
                             {"boolean", true},
                             {"date", utc(2024, 12, 14, 9, 5, 0)},
                             {"data", QByteArray("1")},
                             {"array", QVariantList{qint64(1)}},
                             {"dictionary", QVariantMap{{"one", qint64(1)}}},
                             {"int32", int(1)}};

// Which lookups find something, and what.
std::optional<QVariant> lookup(Type type, const QVariant &container, const QString &key)
{
    // Turns the typed optional of a lookup into an optional QVariant, so that the different return
    // types can share one signature. The QVariant keeps the exact type found, which sameValue can
    // then check.
    auto wrap = [](const auto &found) -> std::optional<QVariant> {
        if (!found)
            return std::nullopt;
        return QVariant::fromValue(*found);
    };
    switch (type) {
    case String:
        return wrap(PropertyList::string(container, key));
    case Integer:
        return wrap(PropertyList::integer(container, key));
    case Real:
        return wrap(PropertyList::real(container, key));
    case Boolean:
        return wrap(PropertyList::boolean(container, key));
    case Date:
        return wrap(PropertyList::date(container, key));
    case Data:
        return wrap(PropertyList::data(container, key));
    case Array:
        return wrap(PropertyList::array(container, key));
    case Dictionary:
        return wrap(PropertyList::dictionary(container, key));
    }
    // Reached only for a number outside the enum, since the switch handles each of its names.
    return std::nullopt;
}

// The found list may be empty, which says that no lookup may succeed for this container and key.
struct Lookup {
    const char *name;
    QVariant container;
    QString key;
    std::vector<std::pair<Type, QVariant>> found; // every other lookup must be absent
};

class LookupTest : public testing::TestWithParam<Lookup>
{};

// Tries each of the eight lookups on the same key, so a case proves both what is found and that
// the other types are not.
TEST_P(LookupTest, FindsOnlyTheExactType)
{
    for (const Type type : {String, Integer, Real, Boolean, Date, Data, Array, Dictionary}) {
        const std::optional<QVariant> result = lookup(type, GetParam().container, GetParam().key);
        // Searches the case's list for the type at hand; reaching the end means this lookup has to
        // come back empty.
        const auto expected = std::find_if(GetParam().found.begin(), GetParam().found.end(),
                                           [type](const auto &entry) { return entry.first == type; });
        if (expected == GetParam().found.end()) {
            // GoogleTest evaluates the streamed message only when the check fails, and it fails
            // only if there is a result, so *result is never taken from an empty optional.
            EXPECT_FALSE(result.has_value()) << "lookup " << type << " found " << describe(*result).toStdString();
        } else {
            ASSERT_TRUE(result.has_value()) << "lookup " << type;
            EXPECT_TRUE(sameValue(*result, expected->second)) << "lookup " << type;
        }
    }
}

// The integer is the only entry found by two lookups, as an integer and as a real; the opposite
// way is closed, so 1.0 is not an integer. The containers at the end are not dictionaries: one is
// a list whose item has the key, and one is a string equal to the key.
INSTANTIATE_TEST_SUITE_P(
    Types, LookupTest,
    testing::Values(Lookup{"string_is_not_an_integer", lookupDict, "string", {{String, QString("1")}}},
                    Lookup{"integer_also_reads_as_real", lookupDict, "integer", {{Integer, qint64(1)}, {Real, 1.0}}},
                    Lookup{"real_is_not_an_integer", lookupDict, "real", {{Real, 1.0}}},
                    Lookup{"boolean", lookupDict, "boolean", {{Boolean, true}}},
                    Lookup{"date", lookupDict, "date", {{Date, utc(2024, 12, 14, 9, 5, 0)}}},
                    Lookup{"data_is_not_a_string", lookupDict, "data", {{Data, QByteArray("1")}}},
                    Lookup{"array", lookupDict, "array", {{Array, QVariantList{qint64(1)}}}},
                    Lookup{"dictionary", lookupDict, "dictionary", {{Dictionary, QVariantMap{{"one", qint64(1)}}}}},
                    Lookup{"int_is_not_qint64", lookupDict, "int32", {}},
                    Lookup{"missing_key", lookupDict, "absent", {}},
                    Lookup{"array_is_not_a_dictionary", QVariantList{QVariant(lookupDict)}, "integer", {}},
                    Lookup{"string_is_not_a_dictionary", QString("integer"), "integer", {}},
                    Lookup{"invalid_container", QVariant(), "integer", {}}),
    testName);

// --- writers refuse what a property list cannot carry ----------------------------------------

struct Refused {
    const char *name;
    QVariant value;
    // The two writers are judged apart because the binary form can carry strings that XML cannot.
    bool xmlRefuses;
    bool binaryRefuses;
};

// Each level holds the value below it twice. Qt shares the copies, so memory grows by one list per
// level while a walk meets twice as many nodes: two levels give three lists and four booleans, and
// 25 levels give 2^26 - 1 nodes, about 67 million.
QVariant sharedDoubling(int levels)
{
    QVariant value = true;
    for (int i = 0; i < levels; ++i)
        value = QVariantList{value, value};
    return value;
}

class RefusedTest : public testing::TestWithParam<Refused>
{};

TEST_P(RefusedTest, WritersRefuse)
{
    // An empty result is the writers' way of refusing, and a property list that was written is not
    // empty, so one comparison covers both outcomes.
    EXPECT_EQ(PropertyList::toXml(GetParam().value).isEmpty(), GetParam().xmlRefuses);
    EXPECT_EQ(PropertyList::toBinary(GetParam().value).isEmpty(), GetParam().binaryRefuses);
}

// A quint64 is refused when its value would fit a qint64, as 1 does, because it would read back
// with another type. The dates and the depth of 513 lie one step outside what the round trips
// accept. "a\x01" and "b" are separate literals because a hexadecimal escape runs on as far as it
// can and would swallow the b.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedTest,
    testing::Values(Refused{"invalid", QVariant(), true, true}, Refused{"int_not_qint64", QVariant(int(1)), true, true},
                    Refused{"unsigned", QVariant(quint64(1)), true, true},
                    Refused{"float_not_double", QVariant(1.5f), true, true},
                    Refused{"url", QUrl("https://example.org"), true, true},
                    Refused{"string_list", QStringList{"a"}, true, true},
                    Refused{"hidden_in_a_dict", QVariantMap{{"a", QVariantList{qint64(1), int(2)}}}, true, true},
                    Refused{"invalid_date", QDateTime(), true, true},
                    Refused{"date_after_9999", utc(10000, 1, 1, 0, 0, 0), true, true},
                    Refused{"date_before_year_zero", utc(-2, 12, 31, 23, 59, 59), true, true},
                    Refused{"too_deep", nested(513), true, true},
                    Refused{"expands_beyond_the_node_limit", sharedDoubling(25), true, true},
                    // XML 1.0 has no way to carry control characters; the binary form has.
                    Refused{"control_character", QString("a\x01") + QString("b"), true, false},
                    Refused{"control_character_in_key", QVariantMap{{QString(QChar(0)), true}}, true, false}),
    testName);

TEST(Files, WriteAndReadBothForms)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        // Both rounds use the same path, so the binary write also has to replace the XML file left
        // by the first.
        const QString path = dir.filePath("settings.plist");
        ASSERT_TRUE(PropertyList::writeFile(path, macOsValue(), format));
        const PropertyList::Parsed parsed = PropertyList::readFile(path);
        ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
        EXPECT_EQ(parsed.format, format);
        EXPECT_TRUE(sameValue(parsed.value, macOsValue()));
    }
}

TEST(Files, RefusedValueLeavesTheFileAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("settings.plist");
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"a", qint64(1)}}, PropertyList::Format::Binary));
    // The value differs from the one before only in being an int instead of a qint64, which no
    // writer accepts.
    EXPECT_FALSE(PropertyList::writeFile(path, QVariantMap{{"a", int(1)}}, PropertyList::Format::Binary));
    // The old content must still be readable, so a refusal has to come before the existing file is
    // emptied.
    EXPECT_EQ(PropertyList::integer(PropertyList::readFile(path).value, "a"), 1);
    EXPECT_FALSE(PropertyList::writeFile(dir.filePath("other.plist"), QUrl(), PropertyList::Format::Xml));
    // A refused value must not leave an empty file behind at a path that did not exist.
    EXPECT_FALSE(QFile::exists(dir.filePath("other.plist")));
}

// Real files of other makers where a checkout has them beside it: each reads as its maker meant,
// or is refused for the reason given here.
TEST(Files, CorpusOfOtherMakers)
{
    // All corpora: the first, and the newer ones beside it.
    QStringList folders;
    // The environment variable comes first, then two places relative to the source folder. The
    // first candidate with a plist folder is used and the search stops there.
    for (const QString &candidate :
         {qEnvironmentVariable("CLEARNOOK_CORPORA"), QStringLiteral(CLEARNOOK_SOURCE_DIR "/../shared/corpora"),
          QStringLiteral(CLEARNOOK_SOURCE_DIR "/../../shared/corpora")}) {
        if (!candidate.isEmpty() && QFileInfo(candidate + "/plist").isDir()) {
            // The sister folders are added without a check; pathOf looks for each file separately,
            // so one that does not exist does no harm.
            folders = QStringList{candidate + "/plist", candidate + "-next/plist", candidate + "-more/plist"};
            break;
        }
    }
    if (folders.isEmpty())
        GTEST_SKIP() << "no corpus of other makers' property lists beside the checkout";
    // Returns the first match in the order of the folders. If none has the file, the path still
    // points into the first folder, so reading it gives an error that names the expected place to
    // a reader of the message.
    const auto pathOf = [&](const char *file) {
        for (const QString &folder : folders)
            if (QFileInfo::exists(folder + '/' + file))
                return folder + '/' + file;
        return folders.first() + '/' + file;
    };
    using PropertyList::Uid;
    const quint64 top = std::numeric_limits<quint64>::max();
    // This number lies above 9223372036854775807, the largest qint64, so the expected type is
    // quint64 while its neighbours in the dictionary stay signed.
    const QVariant big = QVariant::fromValue(quint64(12345678901234567890ULL));
    const QVariantMap int64{{"zero", qint64(0)},
                            {"int32item", qint64(1234567890)},
                            {"int32itemsigned", qint64(-1234567890)},
                            {"int64item", big}};
    // Holds the ends of both ranges side by side, including 2^63 - 1 and 2^63, which must come out
    // as different types.
    const QVariantList signedUnsigned{qint64(-1), QVariant::fromValue(top), std::numeric_limits<qint64>::max(),
                                      std::numeric_limits<qint64>::min(), QVariant::fromValue(quint64(1) << 63)};
    struct Reading {
        const char *file;
        std::function<bool(const QVariant &)> check; // empty: refused
    };
    const Reading readings[] = {
        {"com.noraworld.SetenvLang.plist",
         [](const QVariant &v) {
             return PropertyList::string(v, "Label") == QStringLiteral("com.noraworld.SetenvLang")
                    && PropertyList::array(v, "ProgramArguments")->size() == 4;
         }},
        {"uid.bplist", [](const QVariant &v) { return v == QVariant::fromValue(Uid{7}); }},
        {"unsigned.bplist", [&](const QVariant &v) { return sameValue(v, QVariant::fromValue(top)); }},
        {"unsigned.plist", [&](const QVariant &v) { return sameValue(v, QVariant::fromValue(top)); }},
        {"int64.bplist", [&](const QVariant &v) { return sameValue(v, int64); }},
        {"int64.xml", [&](const QVariant &v) { return sameValue(v, int64); }},
        {"signedunsigned.bplist", [&](const QVariant &v) { return sameValue(v, signedUnsigned); }},
        {"signedunsigned.plist", [&](const QVariant &v) { return sameValue(v, signedUnsigned); }},
        {"Togo_hotkeyEVE__Sparkle__Sparkle_1.5b6__Extras__Source_Code__en.lproj__SUAutomaticUpdateAlert.nib__"
         "keyedobjects.nib",
         [](const QVariant &v) {
             return PropertyList::string(v, "$archiver") == QStringLiteral("NSKeyedArchiver")
                    && PropertyList::dictionary(v, "$top")->value("IB.objectdata") == QVariant::fromValue(Uid{1})
                    && PropertyList::array(v, "$objects")->size() == 161;
         }},
        {"plaso__test_data__plist__com.apple.security.KCN.plist",
         [](const QVariant &v) {
             // The first date lies in year 0 of ISO 8601, which QDate calls -1.
             return PropertyList::date(v, "applicationDate") == utc(-1, 12, 30, 0, 0, 0)
                    && PropertyList::date(v, "pendingApplicationReminder") == utc(4001, 1, 1, 0, 0, 0)
                    && PropertyList::integer(v, "lastCircleStatus") == 3;
         }},
        // An icon file named twice: the later one.
        {"iTerm2__plists__release-iTerm2.plist",
         [](const QVariant &v) {
             return PropertyList::string(v, "CFBundleIdentifier") == QStringLiteral("com.googlecode.iterm2")
                    && PropertyList::string(v, "CFBundleIconFile") == QStringLiteral("iTerm2.icns")
                    && PropertyList::string(v, "SUFeedURL")
                           == QStringLiteral("https://iterm2.com/appcasts/final_modern.xml");
         }},
        // Two keys that are both empty: the later value.
        {"empty_keys.plist",
         [](const QVariant &v) {
             // A map with one entry proves that both empty keys were taken for the same key,
             // rather than one of them being dropped for being empty.
             return v.toMap().size() == 1 && PropertyList::string(v, "") == QStringLiteral("empty key with comment");
         }},
        // Refused: an array as the root without <plist>.
        {"ddplist-issue30.plist", {}},
    };
    for (const Reading &reading : readings) {
        const PropertyList::Parsed parsed = PropertyList::readFile(pathOf(reading.file));
        // A std::function made from {} is empty and tests as false, which marks a file that must
        // be refused.
        if (!reading.check) {
            EXPECT_FALSE(parsed.ok()) << reading.file;
            continue;
        }
        // An unreadable file ends the test here, since there is no value to hand to the check. A
        // wrong value in the next line only records the failure, and the loop goes on.
        ASSERT_TRUE(parsed.ok()) << reading.file << ": " << parsed.error.toStdString();
        EXPECT_TRUE(reading.check(parsed.value)) << reading.file << ": " << describe(parsed.value).toStdString();
    }
}

TEST(Files, MissingFileIsAnError)
{
    // A file that cannot be opened is reported in the same way as one that cannot be parsed:
    // through the error, with no value.
    const PropertyList::Parsed parsed = PropertyList::readFile("/nonexistent/settings.plist");
    EXPECT_FALSE(parsed.ok());
    EXPECT_FALSE(parsed.value.isValid());
}

// --- broken and hostile input ----------------------------------------------------------------

struct Input {
    const char *name;
    // A function instead of ready bytes, so an input is built only when its own test runs and the
    // larger ones do not exist side by side.
    std::function<QByteArray()> input;
};

class BrokenTest : public testing::TestWithParam<Input>
{};

// Three things must agree for a refusal: ok() is false, there is a message to show, and no
// half-read value is handed out.
TEST_P(BrokenTest, IsAnError)
{
    const PropertyList::Parsed parsed = PropertyList::parse(GetParam().input());
    EXPECT_FALSE(parsed.ok());
    EXPECT_FALSE(parsed.error.isEmpty());
    EXPECT_FALSE(parsed.value.isValid()) << describe(parsed.value).toStdString();
}

// Applies one change to the trailer of the small array, whose objects and offset table stay
// correct, so a refusal can only come from the changed field.
QByteArray trailerCase(const std::function<void(Trailer &)> &tweak) { return smallArray().build(tweak); }

// Array i holds array i + 1 twice; the last holds a boolean. Small on disk, 2^levels when walked.
QByteArray binaryDoubling(int levels)
{
    // The objects 0 to levels - 1 are arrays and the boolean comes last, at index levels. With two
    // levels, object 0 refers twice to 1 and object 1 twice to 2, so a walk meets four booleans.
    // References are one byte wide, which limits the levels to 255.
    Bplist p;
    for (int i = 0; i < levels; ++i)
        p.add(QByteArray(1, char(0xA2)) + p.refs({quint64(i + 1), quint64(i + 1)}));
    p.add(bytes({0x09}));
    return p.build();
}

// Array i holds array i + 1, down to the given depth.
QByteArray binaryChain(int depth)
{
    // The chains used have more than 256 objects, so references need two bytes. The boolean counts
    // as a level, as the string in nested() does: a depth of 512 is 511 arrays and the boolean.
    Bplist p(2);
    for (int i = 0; i < depth - 1; ++i)
        p.add(QByteArray(1, char(0xA1)) + p.refs({quint64(i + 1)}));
    p.add(bytes({0x09}));
    return p.build();
}

// Here each level is an array and the innermost one is empty, so the depth is the number of
// <array> elements.
QByteArray xmlNested(int depth)
{
    return xmlDocument(QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth));
}

// The counterparts of the limit cases below, just inside the limits.
class WithinLimitsTest : public testing::TestWithParam<Input>
{};

TEST_P(WithinLimitsTest, Reads)
{
    const PropertyList::Parsed parsed = PropertyList::parse(GetParam().input());
    EXPECT_TRUE(parsed.ok()) << parsed.error.toStdString();
}

// A depth of 512 is still accepted in both forms. 23 doublings make 2^24 - 1 = 16777215 nodes from
// only 24 objects, so sharing as such is allowed and only the size of the walk counts.
INSTANTIATE_TEST_SUITE_P(Limits, WithinLimitsTest,
                         testing::Values(Input{"xml_nested_512", [] { return xmlNested(512); }},
                                         Input{"binary_nested_512", [] { return binaryChain(512); }},
                                         Input{"binary_shared_16_million", [] { return binaryDoubling(23); }}),
                         testName);

// The trailer cases refer to the small array: it has two objects, so a count of 3 and a root index
// of 2 are each one too many. Its table takes two bytes from 12 on and the trailer starts at 14,
// so a shift by one makes them overlap. The offset near 2^64 is there because adding a few bytes
// to it can wrap round to a small number that looks valid.
INSTANTIATE_TEST_SUITE_P(
    Binary, BrokenTest,
    testing::Values(
        Input{"magic_only", [] { return QByteArray("bplist00"); }},
        Input{"trailer_cut_short", [] { return smallArray().build().chopped(1); }},
        Input{"offset_size_zero", [] { return trailerCase([](Trailer &t) { t.offsetSize = 0; }); }},
        Input{"offset_size_nine", [] { return trailerCase([](Trailer &t) { t.offsetSize = 9; }); }},
        Input{"ref_size_zero", [] { return trailerCase([](Trailer &t) { t.refSize = 0; }); }},
        Input{"ref_size_nine", [] { return trailerCase([](Trailer &t) { t.refSize = 9; }); }},
        Input{"no_objects", [] { return trailerCase([](Trailer &t) { t.objectCount = 0; }); }},
        Input{"more_objects_than_bytes", [] { return trailerCase([](Trailer &t) { t.objectCount = 1ULL << 62; }); }},
        Input{"object_count_beyond_the_table", [] { return trailerCase([](Trailer &t) { t.objectCount = 3; }); }},
        Input{"top_object_out_of_range", [] { return trailerCase([](Trailer &t) { t.topObject = 2; }); }},
        Input{"offset_table_beyond_the_file",
              [] { return trailerCase([](Trailer &t) { t.offsetTable = ~0ULL - 4; }); }},
        Input{"offset_table_in_the_header", [] { return trailerCase([](Trailer &t) { t.offsetTable = 4; }); }},
        Input{"offset_table_overlapping_the_trailer",
              [] { return trailerCase([](Trailer &t) { t.offsetTable += 1; }); }},
        Input{"object_offset_in_the_header",
              [] {
                  Bplist p = smallArray();
                  // Position 3 lies within the eight header bytes, where no object can start.
                  p.offsets[1] = 3;
                  return p.build();
              }},
        Input{"object_offset_in_the_offset_table",
              [] {
                  Bplist p = smallArray();
                  // The table begins where the body ends, so this entry makes the object start in
                  // the table's own first byte.
                  p.offsets[1] = quint64(p.body.size());
                  return p.build();
              }},
        Input{"reference_out_of_range",
              [] {
                  Bplist p;
                  // The array refers to object 7, but the file has only object 0.
                  p.add(bytes({0xA1, 0x07}));
                  return p.build();
              }},
        Input{"integer_cut_by_the_offset_table",
              [] {
                  Bplist p;
                  // Marker 13 promises eight bytes and the body holds two. The table and the
                  // trailer behind them would supply enough bytes, so a check against the end of
                  // the file would not notice; objects have to end before the offset table.
                  p.add(bytes({0x13, 0x00, 0x01}));
                  return p.build();
              }},
        Input{"array_count_beyond_the_file",
              [] {
                  Bplist p;
                  // The count is an eight-byte integer of 2^60 - 1. It has to be compared with the
                  // bytes present before memory is set aside for the items.
                  p.add(bytes({0xAF, 0x13, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
                  return p.build();
              }},
        Input{"dict_count_beyond_the_file",
              [] {
                  Bplist p;
                  // The count is 2^31 - 1 pairs. A dictionary needs two references for each pair,
                  // and doubling this count no longer fits a signed 32-bit number.
                  p.add(bytes({0xDF, 0x12, 0x7F, 0xFF, 0xFF, 0xFF}));
                  return p.build();
              }},
        Input{"data_length_beyond_the_file",
              [] {
                  Bplist p;
                  // The length is 4294967280 bytes, of which one is there. Kept in a signed 32-bit
                  // number it would turn negative and could pass a comparison with the size.
                  p.add(bytes({0x4F, 0x12, 0xFF, 0xFF, 0xFF, 0xF0, 0x00}));
                  return p.build();
              }},
        Input{"utf16_length_beyond_the_file",
              [] {
                  Bplist p;
                  // Announces five UTF-16 units, which are ten bytes, but only two units follow.
                  // The length of such a string must be doubled before it is compared.
                  p.add(bytes({0x6F, 0x11, 0x00, 0x05, 0x00, 0x41, 0x00, 0x42}));
                  return p.build();
              }},
        Input{"negative_length",
              [] {
                  Bplist p;
                  // The length is stored as eight bytes of FF, which read as -1.
                  p.add(bytes({0x4F, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
                  return p.build();
              }},
        Input{"length_that_is_not_an_integer",
              [] {
                  Bplist p;
                  // After 5F the length has to be an integer object; marker 23 is a real of eight
                  // bytes, so it is refused even though its value is zero.
                  p.add(bytes({0x5F, 0x23, 0, 0, 0, 0, 0, 0, 0, 0}));
                  return p.build();
              }},
        Input{"array_containing_itself",
              [] {
                  Bplist p;
                  // Object 0 is an array whose only item is object 0, so following it without a
                  // check would never end.
                  p.add(bytes({0xA1, 0x00}));
                  return p.build();
              }},
        Input{"indirect_cycle",
              [] {
                  Bplist p;
                  p.add(bytes({0xA1, 0x01}));
                  // The way back to the array leads through a dictionary value, so cycles have to
                  // be noticed across both kinds of container.
                  p.add(bytes({0xD1, 0x02, 0x00})); // {"k": array 0}
                  p.add(ascii("k"));
                  return p.build();
              }},
        Input{"nested_too_deep", [] { return binaryChain(600); }},
        Input{"shared_subtree_reached_too_deep",
              [] {
                  // The top array holds a chain of 300 first, then a chain of 300 that ends in
                  // the same chain, which reaches it again 300 levels further down.
                  Bplist p(2);
                  // Through its first item the array reaches the chain of objects 1 to 300 at a
                  // total depth of 301, which is allowed. A reader that remembered the chain as
                  // good from this visit would wrongly skip the check on the second.
                  p.add(QByteArray(1, char(0xA2)) + p.refs({1, 301}));
                  for (int i = 1; i < 300; ++i)
                      p.add(QByteArray(1, char(0xA1)) + p.refs({quint64(i + 1)}));
                  p.add(bytes({0x09}));
                  // Objects 301 to 599 are arrays, and the last one refers to object 1. That way
                  // is 1 + 299 + 300 = 600 levels deep, beyond the 512 allowed.
                  for (int i = 301; i < 600; ++i)
                      p.add(QByteArray(1, char(0xA1)) + p.refs({quint64(i + 1 == 600 ? 1 : i + 1)}));
                  return p.build();
              }},
        Input{"shared_references_blow_up", [] { return binaryDoubling(40); }},
        Input{"lone_high_surrogate",
              [] {
                  Bplist p;
                  // D83D is the first half of a surrogate pair, but 0041, the letter A, follows in
                  // place of the second half.
                  p.add(bytes({0x62, 0xD8, 0x3D, 0x00, 0x41}));
                  return p.build();
              }},
        Input{"lone_low_surrogate",
              [] {
                  Bplist p;
                  // DE00 is a second half with no first half before it.
                  p.add(bytes({0x61, 0xDE, 0x00}));
                  return p.build();
              }},
        Input{"high_surrogate_at_the_end",
              [] {
                  Bplist p;
                  // The string ends after the first half, so a reader that looks at the next unit
                  // must check the length before doing so.
                  p.add(bytes({0x61, 0xD8, 0x3D}));
                  return p.build();
              }},
        Input{"non_ascii_byte_in_ascii_string",
              [] {
                  Bplist p;
                  // Marker 51 promises ASCII, which ends at 7F. E9 would be a letter in Latin-1,
                  // but it is not reinterpreted.
                  p.add(bytes({0x51, 0xE9}));
                  return p.build();
              }},
        Input{"integer_key",
              [] {
                  Bplist p;
                  // The key and the value are both object 1, the integer 1. It is fine as a value,
                  // so the refusal comes from its use as a key.
                  p.add(bytes({0xD1, 0x01, 0x01}));
                  p.add(bytes({0x10, 0x01}));
                  return p.build();
              }},
        Input{"integer_beyond_64_bits",
              [] {
                  Bplist p;
                  // The upper eight bytes end in 1 and the lower eight are zero, which makes 2^64,
                  // one more than a quint64 can hold. Looking only at the lower half would give 0.
                  p.add(bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
                  return p.build();
              }},
        Input{"negative_beyond_64_bits",
              [] {
                  Bplist p;
                  // The upper half is all FF, so the number is negative, but the lower half starts
                  // with 7F. That puts it below -2^63, and cutting it to 64 bits would give a
                  // large positive number instead.
                  p.add(bytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0}));
                  return p.build();
              }},
        Input{"uid_of_five_bytes",
              [] {
                  Bplist p;
                  // The lower half 4 of the marker means five bytes. The value is only 1, so it is
                  // the width that gets refused.
                  p.add(bytes({0x84, 0, 0, 0, 0, 1}));
                  return p.build();
              }},
        Input{"integer_of_32_bytes",
              [] {
                  Bplist p;
                  // Marker 15 means 2^5 = 32 bytes. They are all zero, so the number itself would
                  // fit.
                  p.add(QByteArray(1, char(0x15)) + QByteArray(32, '\0'));
                  return p.build();
              }},
        Input{"real_of_two_bytes",
              [] {
                  Bplist p;
                  // Marker 21 means a real of two bytes, while the format's reals have four or
                  // eight.
                  p.add(bytes({0x21, 0x00, 0x00}));
                  return p.build();
              }},
        Input{"date_not_a_number",
              [] {
                  Bplist p;
                  // A date is stored as a double and so can hold NaN, which stands for no point in
                  // time and has no defined conversion to an integer.
                  p.add(QByteArray(1, char(0x33)) + bigEndian(std::bit_cast<quint64>(std::nan("")), 8));
                  return p.build();
              }},
        Input{"date_far_beyond_qdatetime",
              [] {
                  Bplist p;
                  // 1e300 seconds exceed what a 64-bit count of milliseconds can hold, so the
                  // range has to be checked while the value is still a double.
                  p.add(QByteArray(1, char(0x33)) + bigEndian(std::bit_cast<quint64>(1e300), 8));
                  return p.build();
              }},
        Input{"null_object",
              [] {
                  Bplist p;
                  p.add(bytes({0x00}));
                  return p.build();
              }},
        Input{"set_object",
              [] {
                  Bplist p;
                  // C1 is a set of one item. The item is a valid boolean, so the refusal is due to
                  // the set, which has no counterpart among the types read here.
                  p.add(bytes({0xC1, 0x01}));
                  p.add(bytes({0x09}));
                  return p.build();
              }}),
    testName);

// The numbers stand directly outside the accepted range: 18446744073709551616 is 2^64, and so is
// the hexadecimal case, while -9223372036854775809 is -2^63 - 1. In duplicate_key_broken the
// second value for k is an unknown element, so a value must be read and checked even when its key
// was seen before.
INSTANTIATE_TEST_SUITE_P(
    Xml, BrokenTest,
    testing::Values(
        Input{"empty", [] { return QByteArray(); }}, Input{"not_xml", [] { return QByteArray("hello"); }},
        Input{"truncated", [] { return QByteArray(macOsXml).left(300); }},
        Input{"mismatched_tags", [] { return xmlDocument("<dict></array>"); }},
        Input{"missing_plist", [] { return QByteArray("<?xml version=\"1.0\"?><dict/>"); }},
        Input{"empty_plist", [] { return xmlDocument(""); }},
        Input{"two_root_values", [] { return xmlDocument("<true/><false/>"); }},
        Input{"unknown_element", [] { return xmlDocument("<set/>"); }},
        Input{"unknown_element_in_array", [] { return xmlDocument("<array><null/></array>"); }},
        Input{"text_in_plist", [] { return xmlDocument("hello<true/>"); }},
        Input{"text_in_dict", [] { return xmlDocument("<dict>hello</dict>"); }},
        Input{"text_in_array", [] { return xmlDocument("<array><true/>x</array>"); }},
        Input{"text_in_true", [] { return xmlDocument("<true>yes</true>"); }},
        Input{"text_after_plist", [] { return xmlDocument("<true/>") + "tail"; }},
        Input{"element_in_string", [] { return xmlDocument("<string>a<b/></string>"); }},
        Input{"value_without_key", [] { return xmlDocument("<dict><string>v</string></dict>"); }},
        Input{"key_without_value", [] { return xmlDocument("<dict><key>k</key></dict>"); }},
        Input{"key_outside_dict", [] { return xmlDocument("<array><key>k</key></array>"); }},
        Input{"duplicate_key_broken", [] { return xmlDocument("<dict><key>k</key><true/><key>k</key><x/></dict>"); }},
        Input{"integer_overflow", [] { return xmlDocument("<integer>18446744073709551616</integer>"); }},
        Input{"text_before_declaration", [] { return QByteArray("x<?xml version=\"1.0\"?><plist><true/></plist>"); }},
        Input{"open_comment_before_declaration",
              [] { return QByteArray("<!-- x <?xml version=\"1.0\"?><plist><true/></plist>"); }},
        Input{"integer_underflow", [] { return xmlDocument("<integer>-9223372036854775809</integer>"); }},
        Input{"hex_integer_overflow", [] { return xmlDocument("<integer>0x10000000000000000</integer>"); }},
        Input{"integer_with_junk", [] { return xmlDocument("<integer>12a</integer>"); }},
        Input{"integer_empty", [] { return xmlDocument("<integer></integer>"); }},
        Input{"real_not_a_number", [] { return xmlDocument("<real>one</real>"); }},
        Input{"real_with_comma", [] { return xmlDocument("<real>1,5</real>"); }},
        Input{"invalid_base64", [] { return xmlDocument("<data>@@@@</data>"); }},
        Input{"base64_not_ascii", [] { return xmlDocument("<data>aGVs\xC3\xA4</data>"); }},
        Input{"date_with_month_13", [] { return xmlDocument("<date>2024-13-01T00:00:00Z</date>"); }},
        Input{"date_february_30", [] { return xmlDocument("<date>2024-02-30T00:00:00Z</date>"); }},
        Input{"date_without_zone", [] { return xmlDocument("<date>2024-12-14T09:05:00</date>"); }},
        Input{"date_with_space", [] { return xmlDocument("<date>2024-12-14 09:05:00Z</date>"); }},
        Input{"invalid_utf8", [] { return xmlDocument("<string>\xC3\x28</string>"); }},
        Input{"undeclared_entity", [] { return xmlDocument("<string>&nbsp;</string>"); }},
        Input{"nested_too_deep", [] { return xmlNested(600); }},
        Input{"entity_doubling",
              [] {
                  // Each entity refers ten times to the one before: 10^9 characters.
                  QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY e0 \"lol\">\n";
                  // e1 is ten copies of e0, e2 a hundred, and so on up to e9, so a document of a
                  // few hundred characters grows by a factor of ten with each of the nine rounds.
                  for (int i = 1; i <= 9; ++i) {
                      doc += "<!ENTITY e" + QByteArray::number(i) + " \""
                             + ("&e" + QByteArray::number(i - 1) + ";").repeated(10) + "\">\n";
                  }
                  // Only e9 is used in the content. The growth starts when the parser expands it,
                  // so the refusal has to come during parsing and not from the length of the
                  // finished string.
                  return doc + "]>\n<plist><string>&e9;</string></plist>";
              }},
        Input{"entity_repeated",
              [] {
                  // Within Qt's own limit per expansion, but referenced many times.
                  return "<!DOCTYPE plist [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]><plist><string>"
                         + QByteArray("&e;").repeated(1000) + "</string></plist>";
              }},
        Input{"parameter_entity",
              [] {
                  // This entity is expanded inside the document type and yields only comments. The
                  // root value is a plain true that would read well on its own, but 1000 uses of
                  // about 4000 characters expand to some four million, so this kind of expansion
                  // must be limited too.
                  return "<!DOCTYPE plist [<!ENTITY % p \"<!-- " + QByteArray(4000, 'x') + " -->\">"
                         + QByteArray("%p;").repeated(1000) + "]><plist><true/></plist>";
              }}),
    testName);

} // namespace
