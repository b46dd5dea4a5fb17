/*
 * Converts property lists between their XML and binary forms and QVariant trees. Input is sorted
 * by its first bytes and handed to one of two readers; each keeps the first error it meets, and
 * that message, not the value, tells the caller that reading failed. Output is first measured by
 * withinLimits(), then built by a writer that refuses types the format lacks, and an empty byte
 * array means it could not be written. Both directions share the limits on depth, node count and
 * dates. The lookups at the end fetch one key from a parsed dictionary and check its type.
 */
#include "PropertyList.h"
#include "PropertyListUid.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace PropertyList {

namespace {

// Nesting and total size limits shared by both forms. The node limit counts a shared
// object once per reference, so whatever a caller later walks or rewrites stays bounded.
constexpr int maxDepth = 512;
// This comes to 16777216. Containers count as well as leaves, but dictionary keys do not, neither
// in the readers nor in withinLimits(), so that both directions measure a value alike.
constexpr qint64 maxNodes = 16 * 1024 * 1024;

const QByteArray binaryMagic = QByteArrayLiteral("bplist00");

// These ids are compared exactly, with no conversion. A number stored as a plain int has another
// id than qint64, so the writers and lookups do not take it for an integer; callers must store
// qint64.
int stringType() { return QMetaType::QString; }
int integerType() { return QMetaType::fromType<qint64>().id(); }
int unsignedType() { return QMetaType::fromType<quint64>().id(); }
int uidType() { return QMetaType::fromType<Uid>().id(); }

const QString uidKey = QStringLiteral("CF$UID");

// Integers below 2^63 are signed; the unsigned type carries only those above.
QVariant integerValue(quint64 value)
{
    // The top bit decides: 9223372036854775807 stays a qint64, while 9223372036854775808 becomes a
    // quint64.
    if (value >> 63)
        return QVariant::fromValue(value);
    return QVariant::fromValue(qint64(value));
}

// Apple's readers take a dictionary of one integer under "CF$UID" for a reference.
std::optional<Uid> uidOf(const QVariantMap &map)
{
    // The size is tested first because firstKey() needs a map that is not empty. A second key
    // makes the map an ordinary dictionary.
    if (map.size() != 1 || map.firstKey() != uidKey)
        return std::nullopt;
    const QVariant &value = map.first();
    // A number from 2^63 up is held as quint64 and so already drops out here.
    if (value.typeId() != integerType())
        return std::nullopt;
    const qint64 number = value.value<qint64>();
    // A number outside 32 bits is no error: 4294967295 gives a reference, while with 4294967296
    // the map simply stays a dictionary.
    if (number < 0 || number > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return Uid{quint32(number)};
}

// Dates are an instant, as CoreFoundation keeps them (seconds from 2001), in the proleptic Gregorian
// calendar with a year 0 (ISO 8601's, as macOS writes it: "0000-12-30T00:00:00Z"), which QDate
// numbers -1. Both forms carry years 0 to 9999, the range the XML form can write.
int isoYear(int qtYear) { return qtYear < 0 ? qtYear + 1 : qtYear; }
// Reverses isoYear(): 0 becomes -1 and 2024 stays 2024. QDate has no year 0, so a year passed on
// without this shift would make an invalid date.
int qtYear(int isoYear) { return isoYear <= 0 ? isoYear - 1 : isoYear; }
// The bounds include the first millisecond of year 0 and the last one of year 9999, both in UTC.
// The binary reader compares with them directly, the other code through dateInRange().
const qint64 minDateMs = QDateTime(QDate(qtYear(0), 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
const qint64 maxDateMs = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC).toMSecsSinceEpoch();
// The binary form counts seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateMs = 978307200000LL;

// Compares instants, not calendar fields, so a date in another time zone is judged by the UTC year
// it would be written with.
bool dateInRange(const QDateTime &date)
{
    if (!date.isValid())
        return false;
    // An invalid date has no meaningful instant, which is why validity is tested before this.
    const qint64 ms = date.toMSecsSinceEpoch();
    return ms >= minDateMs && ms <= maxDateMs;
}

// The value stays at its default, so callers that ignore the error find no dictionary in it and
// their lookups come back empty.
Parsed failure(Format format, const QString &error)
{
    Parsed result;
    result.format = format;
    result.error = error;
    return result;
}

// ---------------------------------------------------------------------------------------
// XML reader

class XmlReader
{
public:
    // The stream reader gets text that decodeXml() has already decoded, so no encoding has to be
    // chosen here.
    explicit XmlReader(const QString &text)
        : reader(text)
    {
        // Element names are compared whole through qualifiedName(). With namespaces off, a prefix
        // is just part of the name, and a prefixed element ends up as an unknown one.
        reader.setNamespaceProcessing(false);
    }

    // Reads the whole document in three steps: up to the <plist> start tag, the single value
    // inside it, and the rest after its end tag. To be called once, since the stream cannot go
    // back. The result counts only while error is empty.
    QVariant read()
    {
        if (!readPrologAndRoot())
            return {};
        QVariant root;
        bool haveRoot = false;
        for (;;) {
            if (!nextMeaningful())
                return {};
            // readValue() consumes the end tag of its own element, so an end tag seen here can
            // only be that of <plist>.
            if (reader.isEndElement())
                break;
            if (haveRoot)
                return fail(QStringLiteral("more than one value inside <plist>"));
            root = readValue(1);
            // Failure is read from the error text and not from the value, in this class
            // throughout, because fail() returns an invalid QVariant that says nothing about the
            // cause.
            if (!error.isEmpty())
                return {};
            haveRoot = true;
        }
        if (!haveRoot)
            return fail(QStringLiteral("<plist> holds no value"));
        // Whatever follows the root element: only comments and white space are allowed,
        // and the stream reader reports anything else.
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isCharacters() && !reader.isWhitespace())
                return fail(QStringLiteral("text after </plist>"));
        }
        // Input cut off or malformed after the value makes the whole read fail, even though root
        // is already complete.
        if (reader.hasError())
            return streamError();
        return root;
    }

    // Empty as long as reading goes well; otherwise the first failure, with its line number.
    QString error;

private:
    QXmlStreamReader reader;
    qint64 nodes = 0;

    QVariant fail(const QString &message)
    {
        // Outer levels may fail again while the recursion unwinds. Keeping the first message
        // preserves the one nearest to the cause.
        if (error.isEmpty())
            error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(message);
        // Returning an invalid value lets callers report and leave in one statement.
        return {};
    }

    QVariant streamError() { return fail(reader.errorString()); }

    // Leaves the reader on the <plist> start tag when it returns true; on false an error has been
    // set on every path.
    bool readPrologAndRoot()
    {
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::DTD:
                // A document type is allowed, since property lists normally carry one, but not if
                // it declares entities. decodeXml() has already searched the text for such
                // declarations before the reader got it.
                if (!reader.entityDeclarations().isEmpty()) {
                    fail(QStringLiteral("entity declarations are not allowed"));
                    return false;
                }
                break;
            case QXmlStreamReader::Characters:
                if (!reader.isWhitespace()) {
                    fail(QStringLiteral("text before <plist>"));
                    return false;
                }
                break;
            case QXmlStreamReader::StartElement:
                // A document that starts straight with <dict> is refused here, as the value must
                // sit inside <plist>.
                if (reader.qualifiedName() != u"plist") {
                    fail(QStringLiteral("root element is <%1>, not <plist>").arg(reader.qualifiedName()));
                    return false;
                }
                return true;
            case QXmlStreamReader::Invalid:
                streamError();
                return false;
            default:
                fail(QStringLiteral("unexpected content before <plist>"));
                return false;
            }
        }
        // The loop ended without a start tag: either the stream broke off, and its own message is
        // more exact, or nothing but prolog was there.
        if (reader.hasError())
            streamError();
        else
            fail(QStringLiteral("no <plist> element"));
        return false;
    }

    // Moves to the next start or end element, skipping comments and white space.
    bool nextMeaningful()
    {
        for (;;) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            // White space between elements arrives as character tokens, so indentation has to be
            // passed over; other text between elements is an error.
            case QXmlStreamReader::Characters:
                if (!reader.isWhitespace()) {
                    fail(QStringLiteral("text where an element belongs"));
                    return false;
                }
                break;
            case QXmlStreamReader::Invalid:
                streamError();
                return false;
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("undeclared entity &%1;").arg(reader.name()));
                return false;
            default:
                fail(QStringLiteral("unexpected content"));
                return false;
            }
        }
    }

    // Text content of a leaf element; ends on its end element.
    std::optional<QString> readText()
    {
        // An element without content, such as <string/>, returns this empty string. That is a
        // success, which is why failure is told by nullopt and not by an empty text.
        QString text;
        for (;;) {
            switch (reader.readNext()) {
            case QXmlStreamReader::Characters:
                // Mostly one piece: taken as it is, without a copy.
                if (text.isEmpty()) {
                    const QStringView piece = reader.text();
                    text = piece.isEmpty() ? QString() : reader.text().toString();
                } else {
                    // A comment splits the text into pieces: ab<!-- x -->cd arrives as "ab" and
                    // "cd" and is joined to "abcd".
                    text += reader.text();
                }
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::EndElement:
                return text;
            case QXmlStreamReader::StartElement:
                // Leaf values hold no markup, so a nested element such as <string><b/></string>
                // fails instead of being skipped.
                fail(QStringLiteral("element <%1> inside a leaf value").arg(reader.qualifiedName()));
                return std::nullopt;
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("undeclared entity &%1;").arg(reader.name()));
                return std::nullopt;
            case QXmlStreamReader::Invalid:
                streamError();
                return std::nullopt;
            default:
                fail(QStringLiteral("unexpected content"));
                return std::nullopt;
            }
        }
    }

    // Reads the value whose start element is current; ends on its end element.
    QVariant readValue(int depth)
    {
        // The root value has depth 1 and each container adds one, so 512 levels pass and the next
        // one fails. The check comes before the descent, which bounds the recursion of
        // readValue(), readArray() and readDict().
        if (depth > maxDepth)
            return fail(QStringLiteral("nesting deeper than %1").arg(maxDepth));
        // Counted before the value is read, so the limit also stops a long list while it grows. A
        // dictionary key is read by readText() and does not pass here.
        if (++nodes > maxNodes)
            return fail(QStringLiteral("more than %1 values").arg(maxNodes));

        // A view into the reader's buffer, valid until the next read: sorted here, never kept.
        enum class Leaf { String, Integer, Real, True, False, Date, Data };
        Leaf leaf;
        {
            // Containers return from inside this block because they go on reading by themselves;
            // for leaves the name is turned into an enum value before readText() moves the stream.
            const QStringView name = reader.qualifiedName();
            if (name == u"dict")
                return readDict(depth);
            if (name == u"array")
                return readArray(depth);
            if (name == u"string")
                leaf = Leaf::String;
            else if (name == u"integer")
                leaf = Leaf::Integer;
            else if (name == u"real")
                leaf = Leaf::Real;
            else if (name == u"true")
                leaf = Leaf::True;
            else if (name == u"false")
                leaf = Leaf::False;
            else if (name == u"date")
                leaf = Leaf::Date;
            else if (name == u"data")
                leaf = Leaf::Data;
            else
                return fail(QStringLiteral("unknown element <%1>").arg(name));
        }

        // From here on name is out of scope and the reader has moved to the end tag, so the value
        // depends on the copied text alone.
        const std::optional<QString> text = readText();
        if (!text)
            return {};
        switch (leaf) {
        // Strings keep their surrounding white space, unlike numbers and dates, which are trimmed
        // before parsing.
        case Leaf::String:
            return *text;
        case Leaf::True:
        case Leaf::False:
            // White space inside is tolerated, so <true> </true> is true, but <true>no</true> is
            // an error.
            if (!text->trimmed().isEmpty())
                return fail(QStringLiteral("<%1> holds text").arg(leaf == Leaf::True ? u"true" : u"false"));
            return leaf == Leaf::True;
        case Leaf::Integer:
            return parseInteger(text->trimmed());
        case Leaf::Real:
            return parseReal(text->trimmed());
        case Leaf::Date:
            return parseDate(text->trimmed());
        case Leaf::Data:
            break;
        }
        // The text is passed untrimmed because parseData() drops white space everywhere, line
        // breaks within the text included.
        return parseData(*text);
    }

    // Called on the <array> start tag and returns on its end tag. Each item consumes its own end
    // tag, so the next end tag met at this level closes the array.
    QVariant readArray(int depth)
    {
        QVariantList list;
        for (;;) {
            if (!nextMeaningful())
                return {};
            if (reader.isEndElement())
                return list;
            // Items lie one level deeper; passing depth unchanged would take the limit out of
            // force for nested arrays.
            QVariant item = readValue(depth + 1);
            if (!error.isEmpty())
                return {};
            list.append(std::move(item));
        }
    }

    // Reads pairs of <key> and value until the end tag. A dictionary that turns out to be a
    // reference comes back as a Uid instead of a map.
    QVariant readDict(int depth)
    {
        QVariantMap map;
        for (;;) {
            if (!nextMeaningful())
                return {};
            if (reader.isEndElement()) {
                // This can be decided only once all keys are in. A dictionary holding CF$UID with
                // the integer 5 returns Uid 5; with one more key it stays a map.
                if (const std::optional<Uid> uid = uidOf(map))
                    return QVariant::fromValue(*uid);
                return map;
            }
            if (reader.qualifiedName() != u"key")
                return fail(QStringLiteral("<%1> where a <key> belongs").arg(reader.qualifiedName()));
            const std::optional<QString> key = readText();
            if (!key)
                return {};
            if (!nextMeaningful())
                return {};
            // An end tag here means that the dictionary closed right after a key. Without this
            // test readValue() would start on an end tag.
            if (reader.isEndElement())
                return fail(QStringLiteral("key \"%1\" has no value").arg(*key));
            // A key given twice keeps its later value, as CoreFoundation's XML reader has it.
            QVariant value = readValue(depth + 1);
            if (!error.isEmpty())
                return {};
            map.insert(*key, std::move(value));
        }
    }

    // Takes an optional sign, then decimal digits, or hexadecimal ones after 0x. For "-0x10" the
    // sign is noted, the prefix skipped and the magnitude 16 gathered, giving -16. A leading zero
    // alone does not change the base, so "010" is ten.
    QVariant parseInteger(const QString &text)
    {
        qsizetype i = 0;
        bool negative = false;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
            negative = text[i++] == u'-';
        int base = 10;
        if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
            base = 16;
            i += 2;
        }
        // Catches texts without digits, such as the empty one, "-" and "0x", which the loop below
        // would otherwise turn into 0.
        if (i == text.size())
            return fail(QStringLiteral("invalid integer \"%1\"").arg(text));
        // Accumulate the magnitude: up to 2^64 - 1, and 2^63 for the negative end.
        constexpr quint64 limit = quint64(1) << 63;
        quint64 magnitude = 0;
        for (; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            const int digit = c >= u'0' && c <= u'9'                 ? c - u'0'
                              : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
                              : base == 16 && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                                     : -1;
            // The digit is -1 for any character the base does not have, so letters fail in decimal
            // numbers and a second sign fails everywhere.
            if (digit < 0)
                return fail(QStringLiteral("invalid integer \"%1\"").arg(text));
            // Tests before multiplying, as an unsigned overflow would wrap unnoticed. With
            // 1844674407370955161 gathered, a last digit 5 still passes and gives 2^64 - 1; a 6
            // lowers the quotient to 1844674407370955160 and fails.
            if (magnitude > (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base))
                return fail(QStringLiteral("integer out of range \"%1\"").arg(text));
            magnitude = magnitude * quint64(base) + quint64(digit);
        }
        if (negative) {
            if (magnitude > limit)
                return fail(QStringLiteral("integer out of range \"%1\"").arg(text));
            // The magnitude 2^63 does not fit a qint64, so it cannot be converted and then negated
            // like the others; the lowest value is returned for it directly.
            return qint64(magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude));
        }
        return integerValue(magnitude);
    }

    // The words for not-a-number and infinity are matched first, in either case, because the
    // number syntax below does not cover them. The forms realText() writes are among them.
    QVariant parseReal(const QString &text)
    {
        const QString lower = text.toLower();
        if (lower == u"nan")
            return std::numeric_limits<double>::quiet_NaN();
        if (lower == u"inf" || lower == u"+inf" || lower == u"infinity" || lower == u"+infinity")
            return std::numeric_limits<double>::infinity();
        if (lower == u"-inf" || lower == u"-infinity")
            return -std::numeric_limits<double>::infinity();
        // Requires a digit on at least one side of the point: "1.", ".5" and "1e5" pass, "." and
        // "1e" do not.
        static const QRegularExpression syntax(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
        bool ok = false;
        // The conversion runs only on text of the right form. Otherwise ok keeps its false, so
        // wrong syntax and a failed conversion end in the same error.
        const double value = syntax.match(text).hasMatch() ? text.toDouble(&ok) : 0.0;
        if (!ok)
            return fail(QStringLiteral("invalid real \"%1\"").arg(text));
        return value;
    }

    // Accepts only UTC times ending in Z, with up to nine decimals of a second. The pattern fixes
    // the form; QDate and QTime then decide whether such a day and time exist.
    QVariant parseDate(const QString &text)
    {
        static const QRegularExpression syntax(
            QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{1,9}))?Z$"));
        const QRegularExpressionMatch m = syntax.match(text);
        if (!m.hasMatch())
            return fail(QStringLiteral("invalid date \"%1\"").arg(text));
        const QDate day(qtYear(m.captured(1).toInt()), m.captured(2).toInt(), m.captured(3).toInt());
        // Keeps three decimals and cuts off the rest: "5" is filled up to "500", "123456" becomes
        // "123", and a missing fraction becomes "000". Padding on the right is needed, or .5 would
        // mean 5 milliseconds.
        const int ms = m.captured(7).left(3).leftJustified(3, u'0').toInt();
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
        const QDateTime date(day, time, Qt::UTC);
        // The form alone lets 2023-02-30 or 25:00:00 through; they are refused here. The parts are
        // tested as well as the combined date.
        if (!day.isValid() || !time.isValid() || !dateInRange(date))
            return fail(QStringLiteral("invalid date \"%1\"").arg(text));
        return date;
    }

    // White space is removed first because the decoding below stops at the first character outside
    // the base64 alphabet. Empty text gives an empty byte array.
    QVariant parseData(const QString &text)
    {
        QByteArray compact;
        compact.reserve(text.size());
        for (const QChar c : text) {
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
                continue;
            // The cast to char keeps the low byte only, so without this test U+0141 would slip in
            // as the letter A.
            if (c.unicode() >= 0x80)
                return fail(QStringLiteral("invalid base64 in <data>"));
            compact.append(char(c.unicode()));
        }
        auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(QStringLiteral("invalid base64 in <data>"));
        return decoded.decoded;
    }
};

// Decodes the document ourselves, so that the stream reader never switches to an encoding
// named in the document. macOS writes UTF-8; UTF-16 is read when it carries a byte-order mark.
std::optional<QString> decodeXml(const QByteArray &bytes, QString *error)
{
    // UTF-8 is assumed until a byte-order mark says otherwise. The mark itself is cut off in each
    // case so that it does not become part of the text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        view = view.sliced(3);
    } else if (view.startsWith("\xFE\xFF")) {
        decoder = QStringDecoder(QStringDecoder::Utf16BE);
        view = view.sliced(2);
    } else if (view.startsWith("\xFF\xFE")) {
        decoder = QStringDecoder(QStringDecoder::Utf16LE);
        view = view.sliced(2);
    }
    QString text = decoder.decode(view);
    // The decoder records bad sequences and goes on, so its state is asked after the whole input
    // has been decoded.
    if (decoder.hasError()) {
        *error = QStringLiteral("the text is not valid in its encoding");
        return std::nullopt;
    }
    // Apple's reader passes over comments and blank space before the declaration; the stream
    // reader wants the declaration first, so they are dropped.
    qsizetype start = 0;
    // Each round passes over blanks and then one comment, so any mixture of the two is skipped.
    // The loop ends at the first thing that is neither.
    for (;;) {
        while (start < text.size() && text.at(start).isSpace())
            ++start;
        if (!QStringView(text).sliced(start).startsWith(u"<!--"))
            break;
        // The search starts after the four characters of the opening mark. A comment that is not
        // closed ends the loop, and the text is left for the stream reader to report.
        const qsizetype end = text.indexOf(u"-->", start + 4);
        if (end < 0)
            break;
        start = end + 3;
    }
    // Text is removed only if a declaration follows. The character after <?xml must be a blank,
    // which keeps <?xml-stylesheet from being taken for one. Otherwise the leading comments stay,
    // since the stream reader accepts them.
    const QStringView declaration = QStringView(text).sliced(start);
    if (start > 0 && declaration.startsWith(u"<?xml") && declaration.size() > 5 && declaration.at(5).isSpace())
        text.remove(0, start);
    // Qt limits what one entity may expand to, but not how often it is referenced, and it
    // expands parameter entities inside the DTD before we see it. A property list declares
    // no entities, so refuse any declaration.
    if (text.contains(u"<!ENTITY")) {
        *error = QStringLiteral("entity declarations are not allowed");
        // The search covers the whole raw text, so the same characters inside a comment or a CDATA
        // section lead to refusal too.
        return std::nullopt;
    }
    return text;
}

// Decoding and reading can both fail, and both report as XML. The reader's value is moved into the
// result only after its error was found empty.
Parsed parseXml(const QByteArray &bytes)
{
    QString error;
    const std::optional<QString> text = decodeXml(bytes, &error);
    if (!text)
        return failure(Format::Xml, error);
    XmlReader reader(*text);
    QVariant value = reader.read();
    if (!reader.error.isEmpty())
        return failure(Format::Xml, reader.error);
    Parsed result;
    result.value = std::move(value);
    result.format = Format::Xml;
    return result;
}

// ---------------------------------------------------------------------------------------
// Binary reader

class BinaryReader
{
public:
    // Keeps a reference to the bytes and no copy, so they must outlive the reader; parseBinary()
    // uses it within one call.
    explicit BinaryReader(const QByteArray &bytes)
        : data(bytes)
    {}

    // The trailer at the end of the file must be read first: it holds the sizes and positions on
    // which decode() and its helpers rely without checking them again.
    QVariant read()
    {
        if (!readTrailer())
            return {};
        const std::optional<Decoded> root = decode(topObject, 1);
        return root ? root->value : QVariant();
    }

    QString error;

private:
    // The result for one object, kept with its measurements so that a shared object can be charged
    // again without walking through it again.
    struct Decoded {
        QVariant value;
        qint64 nodes = 0; // expanded node count of the subtree
        int height = 1;   // nesting levels of the subtree, itself included
    };

    // The five numbers below come from the trailer and do not change after readTrailer() has
    // accepted them.
    const QByteArray &data;
    quint64 offsetIntSize = 0;
    quint64 refSize = 0;
    quint64 objectCount = 0;
    quint64 topObject = 0;
    quint64 offsetTable = 0;
    // Finished objects by index. Containers take copies of these variants, and Qt shares the
    // contents of strings, lists and maps among copies.
    QHash<quint64, Decoded> done;
    // Objects whose decoding has begun and not ended, that is, the path from the root to the
    // current one.
    QSet<quint64> inProgress;

    const uchar *bytes() const { return reinterpret_cast<const uchar *>(data.constData()); }
    // Objects must end where the offset table begins, so this is the limit for all payload reads.
    quint64 objectAreaEnd() const { return offsetTable; }

    // Returns false and failed() returns nullopt, so that functions of either kind can report and
    // leave in one statement. The first message is kept.
    bool fail(const QString &message)
    {
        if (error.isEmpty())
            error = message;
        return false;
    }

    std::nullopt_t failed(const QString &message)
    {
        fail(message);
        return std::nullopt;
    }

    // Reads a big-endian number of at most eight bytes: 01 02 gives 258. It checks no bounds, so
    // callers must have made sure that the bytes exist.
    quint64 readUnsigned(quint64 at, quint64 size) const
    {
        quint64 value = 0;
        for (quint64 i = 0; i < size; ++i)
            value = (value << 8) | bytes()[at + i];
        return value;
    }

    // The last 32 bytes hold, from byte 6 on, the width of an offset, the width of a reference,
    // and then three eight-byte numbers: object count, top object and position of the offset
    // table.
    bool readTrailer()
    {
        // The smallest file has 42 bytes. Testing this first keeps the subtraction below from
        // wrapping.
        const quint64 size = quint64(data.size());
        // Header, at least one one-byte object, a one-byte offset table and the trailer.
        if (size < 8 + 1 + 1 + 32)
            return fail(QStringLiteral("binary property list is truncated"));
        const quint64 trailer = size - 32;
        offsetIntSize = bytes()[trailer + 6];
        refSize = bytes()[trailer + 7];
        objectCount = readUnsigned(trailer + 8, 8);
        topObject = readUnsigned(trailer + 16, 8);
        offsetTable = readUnsigned(trailer + 24, 8);

        if (offsetIntSize < 1 || offsetIntSize > 8)
            return fail(QStringLiteral("invalid offset size %1").arg(offsetIntSize));
        if (refSize < 1 || refSize > 8)
            return fail(QStringLiteral("invalid object reference size %1").arg(refSize));
        // Every object takes at least one byte between the header and the offset table.
        if (objectCount < 1 || objectCount > trailer - 8)
            return fail(QStringLiteral("invalid object count %1").arg(objectCount));
        // Also makes the top object a legal index for objectOffset(), which does not test its
        // argument.
        if (topObject >= objectCount)
            return fail(QStringLiteral("top object %1 out of range").arg(topObject));
        // The table may start at byte 9 at the earliest, after the header and one object byte. The
        // order matters: the subtraction is sound only once the table is known to start before the
        // trailer. Dividing the room by the offset width avoids a product that could overflow.
        if (offsetTable < 9 || offsetTable > trailer || objectCount > (trailer - offsetTable) / offsetIntSize)
            return fail(QStringLiteral("offset table lies outside the file"));
        return true;
    }

    // Size of a container or byte run: the low nibble, or an integer object that follows.
    std::optional<quint64> readCount(quint64 &at, uchar marker)
    {
        // A nibble below 15 is the count itself. With 15, an integer object follows: 5F 10 14 is a
        // string of 20 characters, where 10 announces one byte and 14 is its value. at moves past
        // these bytes, so the caller finds the payload there.
        const uchar info = marker & 0x0F;
        if (info != 0x0F)
            return info;
        if (at >= objectAreaEnd())
            return failed(QStringLiteral("object runs past the object area"));
        const uchar intMarker = bytes()[at++];
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            return failed(QStringLiteral("invalid length marker 0x%1").arg(intMarker, 2, 16, QLatin1Char('0')));
        const quint64 width = quint64(1) << (intMarker & 0x0F);
        // at cannot exceed the end of the area here, so the difference does not wrap; the width is
        // tested before the bytes are read.
        if (width > objectAreaEnd() - at)
            return failed(QStringLiteral("object runs past the object area"));
        const quint64 count = readUnsigned(at, width);
        at += width;
        // Eight-byte integers are signed in this format, so a set top bit means a negative number
        // and not a huge count.
        if (width == 8 && count >> 63)
            return failed(QStringLiteral("negative length"));
        return count;
    }

    // Checks that count units of unitSize bytes fit before the end of the object area.
    bool fits(quint64 at, quint64 count, quint64 unitSize)
    {
        // Expects at to be no further than the end of the area; otherwise the unsigned difference
        // would wrap. The division keeps a large count from overflowing in a product with
        // unitSize.
        const quint64 room = objectAreaEnd() - at;
        if (count > room / unitSize)
            return fail(QStringLiteral("object runs past the object area"));
        return true;
    }

    std::optional<quint64> objectOffset(quint64 index)
    {
        // An index below objectCount is required; then readTrailer() has shown that the entry lies
        // within the table.
        const quint64 offset = readUnsigned(offsetTable + index * offsetIntSize, offsetIntSize);
        // Offsets below 8 point into the header. An offset that passes has at least its marker
        // byte inside the area, so decodeAt() can read that one without a test.
        if (offset < 8 || offset >= objectAreaEnd())
            return failed(QStringLiteral("object %1 lies outside the object area").arg(index));
        return offset;
    }

    std::optional<quint64> readRef(quint64 at)
    {
        // The caller has checked the reference bytes with fits(); here the number itself is tested
        // before anyone uses it as an index.
        const quint64 ref = readUnsigned(at, refSize);
        if (ref >= objectCount)
            return failed(QStringLiteral("object reference %1 out of range").arg(ref));
        return ref;
    }

    // Each object is decoded once; later references share the result. Its height is kept
    // so that a shared subtree reached again deeper down still counts against the limit.
    std::optional<Decoded> decode(quint64 index, int depth)
    {
        if (auto it = done.constFind(index); it != done.constEnd()) {
            // A subtree of height 10 reached at depth 505 would extend to level 514, so it is
            // refused, although it was accepted higher up.
            if (depth + it->height - 1 > maxDepth)
                return failed(QStringLiteral("nesting deeper than %1").arg(maxDepth));
            return *it;
        }
        if (depth > maxDepth)
            return failed(QStringLiteral("nesting deeper than %1").arg(maxDepth));
        // Meeting an object that is still open means that it lies inside itself, and following it
        // would not end. Finished objects were answered above, so sharing one among several
        // containers is not mistaken for a cycle.
        if (inProgress.contains(index))
            return failed(QStringLiteral("object %1 contains itself").arg(index));
        const std::optional<quint64> offset = objectOffset(index);
        if (!offset)
            return std::nullopt;

        // Marked before the descent so that descendants see it, and unmarked on failure as well as
        // success. Only complete results are stored.
        inProgress.insert(index);
        std::optional<Decoded> decoded = decodeAt(*offset, depth);
        inProgress.remove(index);
        if (decoded)
            done.insert(index, *decoded);
        return decoded;
    }

    // A leaf counts as one node and one level, whatever the length of its text or data.
    std::optional<Decoded> leaf(QVariant value) { return Decoded{std::move(value), 1, 1}; }

    // The upper half of the marker byte gives the type, the lower half a size or a count. at then
    // points to the first byte after the marker. Each branch checks that its payload fits before
    // reading it.
    std::optional<Decoded> decodeAt(quint64 at, int depth)
    {
        const uchar marker = bytes()[at++];
        const uchar info = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            // Of the objects of this type only false (08) and true (09) have a counterpart in the
            // value tree.
            if (marker == 0x08 || marker == 0x09)
                return leaf(marker == 0x09);
            return failed(QStringLiteral("unsupported object 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
        case 0x1:
            return readInteger(at, info);
        case 0x2: {
            if (info != 2 && info != 3)
                return failed(QStringLiteral("invalid real size"));
            // The nibble is an exponent: 2 stands for four bytes, 3 for eight.
            const quint64 width = quint64(1) << info;
            if (!fits(at, width, 1))
                return std::nullopt;
            const quint64 raw = readUnsigned(at, width);
            if (width == 4) {
                float f;
                // Narrowed before copying. Taking four bytes straight from the 64-bit number would
                // give its lower or upper half depending on the machine's byte order.
                const quint32 raw32 = quint32(raw);
                std::memcpy(&f, &raw32, 4);
                return leaf(double(f));
            }
            double d;
            std::memcpy(&d, &raw, 8);
            return leaf(d);
        }
        case 0x3: {
            // When fits() has failed, its own message is already stored and stays; the one given
            // here then has no effect.
            if (info != 3 || !fits(at, 8, 1))
                return failed(QStringLiteral("invalid date object"));
            const quint64 raw = readUnsigned(at, 8);
            double seconds;
            std::memcpy(&seconds, &raw, 8);
            // Seconds become whole milliseconds since 1970: 0.5 gives 500 + 978307200000. Rounding
            // comes first, so that a fraction such as 0.001 does not lose a millisecond to its
            // binary representation.
            const double ms = std::round(seconds * 1000.0) + double(referenceDateMs);
            // Written as a negation so that not-a-number, for which both comparisons are false, is
            // refused too. It must precede the cast to qint64, which is undefined for values out
            // of range.
            if (!(ms >= double(minDateMs) && ms <= double(maxDateMs)))
                return failed(QStringLiteral("date out of range"));
            return leaf(QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC));
        }
        case 0x4: {
            const std::optional<quint64> count = readCount(at, marker);
            if (!count || !fits(at, *count, 1))
                return std::nullopt;
            // Copies the bytes, so the value stays valid after the input is gone.
            return leaf(QByteArray(data.constData() + at, qsizetype(*count)));
        }
        case 0x5: {
            const std::optional<quint64> count = readCount(at, marker);
            if (!count || !fits(at, *count, 1))
                return std::nullopt;
            const QByteArrayView text(data.constData() + at, qsizetype(*count));
            // Bytes from 0x80 up would be read as Latin-1 letters without this test, though the
            // marker promises ASCII.
            for (const char c : text) {
                if (uchar(c) >= 0x80)
                    return failed(QStringLiteral("non-ASCII byte in an ASCII string"));
            }
            return leaf(QString::fromLatin1(text));
        }
        case 0x6:
            return readUtf16(at, marker);
        case 0x8: {
            // References of keyed archives: at most four bytes, as Apple reads them.
            const quint64 width = quint64(info) + 1;
            if (width > 4)
                return failed(QStringLiteral("invalid uid size"));
            if (!fits(at, width, 1))
                return std::nullopt;
            return leaf(QVariant::fromValue(Uid{quint32(readUnsigned(at, width))}));
        }
        case 0xA:
            return readArray(at, marker, depth);
        case 0xD:
            return readDict(at, marker, depth);
        default:
            return failed(QStringLiteral("unsupported object 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
        }
    }

    // The width is two to the power of the nibble. 10 FF is 255, while 13 followed by eight FF
    // bytes is -1.
    std::optional<Decoded> readInteger(quint64 at, uchar info)
    {
        if (info > 4)
            return failed(QStringLiteral("invalid integer size"));
        const quint64 width = quint64(1) << info;
        if (!fits(at, width, 1))
            return std::nullopt;
        if (width == 16) {
            // Apple writes integers from 2^63 up in sixteen bytes, the upper half zero; a negative
            // one has its upper half all ones.
            const quint64 high = readUnsigned(at, 8);
            const quint64 low = readUnsigned(at + 8, 8);
            if (high == 0)
                return leaf(integerValue(low));
            // A negative number must have its sign repeated through the upper half and in the top
            // bit of the lower half; only then does the lower half alone carry the same value.
            if (high != ~quint64(0) || !(low >> 63))
                return failed(QStringLiteral("integer does not fit in 64 bits"));
            return leaf(qint64(low));
        }
        // One, two and four byte integers are unsigned; eight bytes are two's complement.
        return leaf(qint64(readUnsigned(at, width)));
    }

    std::optional<Decoded> readUtf16(quint64 at, uchar marker)
    {
        // The count is in 16-bit units, not characters or bytes; a character outside the basic
        // plane takes two of them.
        const std::optional<quint64> count = readCount(at, marker);
        if (!count || !fits(at, *count, 2))
            return std::nullopt;
        // Left unset because the loop fills each unit. The size has been checked against the file,
        // so the allocation is bounded by it.
        QString text(qsizetype(*count), Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        for (quint64 i = 0; i < *count; ++i)
            out[i] = char16_t(readUnsigned(at + 2 * i, 2));
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = out[i];
            // A complete pair is passed over in one step, so its second half is not judged by
            // itself. What is left over after that is half a pair without its partner, the last
            // unit included.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(out[i + 1]))
                ++i;
            else if (QChar::isSurrogate(c))
                return failed(QStringLiteral("unpaired surrogate in a string"));
        }
        return leaf(text);
    }

    // Charges the full size of a child at each reference. If every array holds the previous one
    // twice, starting from one leaf, level n has 2^(n+1) - 1 nodes: level 23 has 16777215 and
    // passes, level 24 is refused, though the file has just 25 objects.
    bool addNodes(Decoded &parent, const Decoded &child)
    {
        parent.nodes += child.nodes;
        parent.height = std::max(parent.height, child.height + 1);
        if (parent.nodes > maxNodes)
            return fail(QStringLiteral("more than %1 values").arg(maxNodes));
        return true;
    }

    std::optional<Decoded> readArray(quint64 at, uchar marker, int depth)
    {
        const std::optional<quint64> count = readCount(at, marker);
        if (!count || !fits(at, *count, refSize))
            return std::nullopt;
        // The array counts as a node itself, so this many items would exceed the limit in any
        // case. Testing now saves reserving the list.
        if (*count >= quint64(maxNodes))
            return failed(QStringLiteral("more than %1 values").arg(maxNodes));
        Decoded result{QVariant(), 1, 1};
        QVariantList list;
        list.reserve(qsizetype(*count));
        for (quint64 i = 0; i < *count; ++i) {
            const std::optional<quint64> ref = readRef(at + i * refSize);
            if (!ref)
                return std::nullopt;
            // Error and limit are tested after each item, so the work stops at the first item that
            // goes too far.
            const std::optional<Decoded> item = decode(*ref, depth + 1);
            if (!item || !addNodes(result, *item))
                return std::nullopt;
            list.append(item->value);
        }
        result.value = std::move(list);
        return result;
    }

    std::optional<Decoded> readDict(quint64 at, uchar marker, int depth)
    {
        const std::optional<quint64> count = readCount(at, marker);
        // Each entry takes two references. All keys come first, then all values: with two entries
        // and one-byte references the keys are at 0 and 1 and the values at 2 and 3.
        if (!count || !fits(at, *count, 2 * refSize))
            return std::nullopt;
        if (*count >= quint64(maxNodes))
            return failed(QStringLiteral("more than %1 values").arg(maxNodes));
        Decoded result{QVariant(), 1, 1};
        QVariantMap map;
        for (quint64 i = 0; i < *count; ++i) {
            const std::optional<quint64> keyRef = readRef(at + i * refSize);
            const std::optional<quint64> valueRef = keyRef ? readRef(at + (*count + i) * refSize) : std::nullopt;
            if (!valueRef)
                return std::nullopt;
            const std::optional<Decoded> key = decode(*keyRef, depth + 1);
            if (!key)
                return std::nullopt;
            // The file format could refer to any object as a key, but QVariantMap and the XML form
            // know only text.
            if (key->value.typeId() != stringType())
                return failed(QStringLiteral("dictionary key is not a string"));
            const QString name = key->value.toString();
            // A key given twice keeps its first value, as CoreFoundation's binary reader has it (its
            // XML reader keeps the later one); the other is read all the same.
            const std::optional<Decoded> value = decode(*valueRef, depth + 1);
            // A value dropped as a duplicate has been counted by now, so repeated keys do not get
            // round the node limit.
            if (!value || !addNodes(result, *value))
                return std::nullopt;
            if (!map.contains(name))
                map.insert(name, value->value);
        }
        result.value = std::move(map);
        return result;
    }
};

// The reader lives only within this call, and so does its reference to the bytes. An error
// outweighs whatever value came back.
Parsed parseBinary(const QByteArray &bytes)
{
    BinaryReader reader(bytes);
    QVariant value = reader.read();
    if (!reader.error.isEmpty())
        return failure(Format::Binary, reader.error);
    Parsed result;
    result.value = std::move(value);
    result.format = Format::Binary;
    return result;
}

// ---------------------------------------------------------------------------------------
// Writers

enum class Kind { Invalid, Dict, Array, String, Data, Integer, Unsigned, Real, Boolean, Date, Uid };

// Both writers decide by this what they can carry. A type not listed is Invalid and makes the
// whole output fail; nothing is converted or left out. That includes a plain int, a float, an
// invalid variant and a QStringList.
Kind kindOf(const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::QVariantMap)
        return Kind::Dict;
    if (type == QMetaType::QVariantList)
        return Kind::Array;
    if (type == QMetaType::QString)
        return Kind::String;
    if (type == QMetaType::QByteArray)
        return Kind::Data;
    if (type == integerType())
        return Kind::Integer;
    // Below 2^63 an integer is a qint64; the other type would not read back as written.
    if (type == unsignedType())
        return value.value<quint64>() >> 63 ? Kind::Unsigned : Kind::Invalid;
    if (type == uidType())
        return Kind::Uid;
    if (type == QMetaType::Double)
        return Kind::Real;
    if (type == QMetaType::Bool)
        return Kind::Boolean;
    // The range is checked here so that the writers can format a date without a failure path of
    // their own.
    if (type == QMetaType::QDateTime)
        return dateInRange(value.toDateTime()) ? Kind::Date : Kind::Invalid;
    return Kind::Invalid;
}

// XML 1.0 cannot carry control characters other than tab, line feed and carriage return,
// U+FFFE, U+FFFF or unpaired surrogates, not even as character references.
bool appendEscaped(QString &out, const QString &text)
{
    // Returns false at the first character that cannot be written. out then already holds the part
    // before it, so the caller has to give up the whole text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Both halves are copied together; the test below would refuse either of them alone.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
            continue;
        }
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            return false;
        switch (c) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        // Escaped everywhere because XML does not allow the sequence ]]> in plain text.
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'\r':
            out += QStringLiteral("&#13;");
            break; // a raw one would read back as a line feed
        default:
            out += QChar(c);
        }
    }
    return true;
}

// Checks depth and node count before writing, stopping early: shared lists can make a small
// value stand for more nodes than the readers accept, and the writers must not expand it first.
bool withinLimits(const QVariant &value, int depth, qint64 &budget)
{
    // The budget is shared by the whole walk and falls by one per value, containers included.
    // Starting from maxNodes, exactly that many values pass, as in the readers.
    if (depth > maxDepth || --budget < 0)
        return false;
    if (value.typeId() == QMetaType::QVariantList) {
        // Reads the list in place. The cast is valid because the type id was just compared, and it
        // avoids taking a copy at each level.
        for (const QVariant &item : *static_cast<const QVariantList *>(value.constData())) {
            if (!withinLimits(item, depth + 1, budget))
                return false;
        }
    } else if (value.typeId() == QMetaType::QVariantMap) {
        for (const QVariant &item : *static_cast<const QVariantMap *>(value.constData())) {
            if (!withinLimits(item, depth + 1, budget))
                return false;
        }
    }
    return true;
}

// Appends to one string while it walks the value. After a false result that string holds an
// unfinished document, so toXml() throws it away.
class XmlWriter
{
public:
    bool write(const QVariant &value, int depth)
    {
        if (depth > maxDepth)
            return false;
        // The root has depth 1 and thus no tab, standing at the margin like the <plist> tag around
        // it.
        const QString indent(depth - 1, u'\t');
        switch (kindOf(value)) {
        case Kind::Invalid:
            return false;
        case Kind::Dict: {
            const QVariantMap map = value.toMap();
            // It would read back as a reference.
            if (uidOf(map))
                return false;
            if (map.isEmpty()) {
                out += indent + QStringLiteral("<dict/>\n");
                return true;
            }
            out += indent + QStringLiteral("<dict>\n");
            // A QVariantMap is sorted by key, so equal maps give equal text whatever the order of
            // insertion.
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                out += indent + QStringLiteral("\t<key>");
                if (!appendEscaped(out, it.key()))
                    return false;
                out += QStringLiteral("</key>\n");
                if (!write(it.value(), depth + 1))
                    return false;
            }
            out += indent + QStringLiteral("</dict>\n");
            return true;
        }
        case Kind::Array: {
            const QVariantList list = value.toList();
            if (list.isEmpty()) {
                out += indent + QStringLiteral("<array/>\n");
                return true;
            }
            out += indent + QStringLiteral("<array>\n");
            for (const QVariant &item : list) {
                if (!write(item, depth + 1))
                    return false;
            }
            out += indent + QStringLiteral("</array>\n");
            return true;
        }
        case Kind::String:
            out += indent + QStringLiteral("<string>");
            if (!appendEscaped(out, value.toString()))
                return false;
            out += QStringLiteral("</string>\n");
            return true;
        case Kind::Data: {
            // macOS breaks the base64 text into lines at the element's indentation.
            const QByteArray base64 = value.toByteArray().toBase64();
            // Empty data has both tags and no line between them. The reader ignores the white
            // space there and gets empty data back.
            out += indent + QStringLiteral("<data>\n");
            // 68 characters stand for 51 bytes. 60 bytes make 80 characters and so two lines, one
            // of 68 and one of 12.
            constexpr qsizetype lineLength = 68;
            for (qsizetype i = 0; i < base64.size(); i += lineLength)
                out += indent + QLatin1String(base64.mid(i, lineLength)) + u'\n';
            out += indent + QStringLiteral("</data>\n");
            return true;
        }
        case Kind::Integer:
            out += indent + QStringLiteral("<integer>") + QString::number(value.value<qint64>())
                   + QStringLiteral("</integer>\n");
            return true;
        case Kind::Unsigned:
            out += indent + QStringLiteral("<integer>") + QString::number(value.value<quint64>())
                   + QStringLiteral("</integer>\n");
            return true;
        case Kind::Uid:
            // Writes the one-key dictionary that uidOf() recognises when the text is read again.
            out += indent + QStringLiteral("<dict>\n") + indent + QStringLiteral("\t<key>CF$UID</key>\n") + indent
                   + QStringLiteral("\t<integer>") + QString::number(value.value<Uid>().value)
                   + QStringLiteral("</integer>\n") + indent + QStringLiteral("</dict>\n");
            return true;
        case Kind::Real:
            out += indent + QStringLiteral("<real>") + realText(value.toDouble()) + QStringLiteral("</real>\n");
            return true;
        case Kind::Boolean:
            out += indent + (value.toBool() ? QStringLiteral("<true/>\n") : QStringLiteral("<false/>\n"));
            return true;
        case Kind::Date: {
            // The text ends in Z, so a date kept in another time zone has to be converted before
            // its parts are taken.
            const QDateTime date = value.toDateTime().toUTC();
            const QDate day = date.date();
            const QTime time = date.time();
            // Each part is padded with zeros to the fixed width that parseDate() demands. Year -1
            // of QDate goes through isoYear() and comes out as 0000.
            QString text = QStringLiteral("%1-%2-%3T%4:%5:%6")
                               .arg(isoYear(day.year()), 4, 10, QLatin1Char('0'))
                               .arg(day.month(), 2, 10, QLatin1Char('0'))
                               .arg(day.day(), 2, 10, QLatin1Char('0'))
                               .arg(time.hour(), 2, 10, QLatin1Char('0'))
                               .arg(time.minute(), 2, 10, QLatin1Char('0'))
                               .arg(time.second(), 2, 10, QLatin1Char('0'));
            // macOS writes whole seconds; milliseconds are kept only when there are any.
            if (time.msec())
                text += QStringLiteral(".%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
            out += indent + QStringLiteral("<date>") + text + QStringLiteral("Z</date>\n");
            return true;
        }
        }
        return false;
    }

    // The elements inside <plist>, without the document's first and last lines, which toXml()
    // adds.
    QString out;

private:
    // The words and digits chosen here are ones parseReal() accepts.
    static QString realText(double value)
    {
        if (std::isnan(value))
            return QStringLiteral("nan");
        if (std::isinf(value))
            return value > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
        if (value == 0 && std::signbit(value))
            return QStringLiteral("-0"); // QString::number drops the sign
        // Takes the fewest digits that still read back as the same double, so 0.1 is written as
        // 0.1 and not with seventeen digits.
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    }
};

// Works in two passes: add() numbers all objects, then serialise() writes them out. The widths of
// references and offsets depend on the totals, so they are known only after the first pass.
class BinaryWriter
{
public:
    // Flattens the value into the object list, the top object first; returns its index.
    std::optional<quint64> add(const QVariant &value, int depth)
    {
        // Failure inside a child ends the whole call and leaves a half-filled object list, on
        // which serialise() must not be called.
        if (depth > maxDepth)
            return std::nullopt;
        const Kind kind = kindOf(value);
        if (kind == Kind::Invalid)
            return std::nullopt;
        if (kind == Kind::String)
            return addString(value.toString());
        // The place is taken before the children are added, which gives the root index 0. For
        // {"a": [1, "a"]} the dictionary is 0, the key 1, the array 2 and the number 3; the inner
        // "a" uses 1 again.
        const quint64 index = objects.size();
        objects.push_back({value, kind, {}});
        std::vector<quint64> refs;
        if (kind == Kind::Array) {
            const QVariantList list = value.toList();
            for (const QVariant &item : list) {
                const std::optional<quint64> ref = add(item, depth + 1);
                if (!ref)
                    return std::nullopt;
                refs.push_back(*ref);
            }
        } else if (kind == Kind::Dict) {
            // All key references first, then all value references.
            const QVariantMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                refs.push_back(addString(it.key()));
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                const std::optional<quint64> ref = add(it.value(), depth + 1);
                if (!ref)
                    return std::nullopt;
                refs.push_back(*ref);
            }
        }
        // Set through the index and not through a reference taken earlier, because adding the
        // children may have moved the vector's contents.
        objects[index].refs = std::move(refs);
        return index;
    }

    // Needs a successful add() first: with an empty list the size less one would wrap and back()
    // would have no element.
    QByteArray serialise() const
    {
        // The highest index decides the width for all references: up to 256 objects one byte is
        // enough, from 257 on two are used.
        const quint64 refSize = widthFor(objects.size() - 1);
        QByteArray out = binaryMagic;
        std::vector<quint64> offsets;
        offsets.reserve(objects.size());
        for (const Object &object : objects) {
            offsets.push_back(out.size());
            writeObject(out, object, refSize);
        }
        const quint64 offsetTable = out.size();
        // Offsets grow from object to object, so the last is the largest and its width suits them
        // all. In the example above they are 8, 11, 13 and 16, and the table starts at 18.
        const quint64 offsetSize = widthFor(offsets.back());
        for (const quint64 offset : offsets)
            appendUnsigned(out, offset, offsetSize);
        out.append(6, '\0'); // five unused bytes and the sort version
        out.append(char(offsetSize));
        out.append(char(refSize));
        appendUnsigned(out, objects.size(), 8);
        appendUnsigned(out, 0, 8); // the top object is always the first
        appendUnsigned(out, offsetTable, 8);
        return out;
    }

private:
    struct Object {
        QVariant value;
        Kind kind;
        // For an array its items in order, for a dictionary all keys and then all values, and
        // empty for other kinds.
        std::vector<quint64> refs;
    };
    std::vector<Object> objects;
    // Finds the index of a string already in the list. Keys and string values share it; other
    // kinds of value are stored again each time they occur.
    QHash<QString, quint64> strings;

    quint64 addString(const QString &text)
    {
        if (auto it = strings.constFind(text); it != strings.constEnd())
            return *it;
        const quint64 index = objects.size();
        objects.push_back({text, Kind::String, {}});
        strings.insert(text, index);
        return index;
    }

    // Gives only the widths 1, 2, 4 and 8, since integer objects have no form of three bytes: 255
    // takes one, 256 two and 65536 four.
    static quint64 widthFor(quint64 value)
    {
        return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFULL ? 4 : 8;
    }

    static void appendUnsigned(QByteArray &out, quint64 value, quint64 width)
    {
        // Writes the highest byte first, the order readUnsigned() expects. Comparing before the
        // decrement lets an unsigned counter run down to 0 and stop.
        for (quint64 i = width; i-- > 0;)
            out.append(char((value >> (8 * i)) & 0xFF));
    }

    static void appendMarker(QByteArray &out, uchar type, quint64 count)
    {
        // 15 in the nibble means that a count follows, so 15 itself already needs the long form: a
        // string of 14 characters starts with 5E, one of 15 with 5F 10 0F.
        if (count < 15) {
            out.append(char((type << 4) | count));
            return;
        }
        out.append(char((type << 4) | 0x0F));
        appendInteger(out, qint64(count));
    }

    static void appendInteger(QByteArray &out, qint64 value)
    {
        // Negative numbers take eight bytes; the shorter forms are unsigned.
        const quint64 width = value < 0 ? 8 : widthFor(quint64(value));
        // The nibble is the exponent of the width. 200 becomes 10 C8, 70000 becomes 12 00 01 11
        // 70, and -1 becomes 13 with eight FF bytes.
        out.append(char(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
        appendUnsigned(out, quint64(value), width);
    }

    static void appendDouble(QByteArray &out, double value)
    {
        // The bits are copied into an integer so that appendUnsigned() can put them in file order
        // on any machine.
        quint64 raw;
        std::memcpy(&raw, &value, 8);
        appendUnsigned(out, raw, 8);
    }

    static void writeObject(QByteArray &out, const Object &object, quint64 refSize)
    {
        switch (object.kind) {
        case Kind::Boolean:
            out.append(object.value.toBool() ? '\x09' : '\x08');
            break;
        case Kind::Integer:
            appendInteger(out, object.value.value<qint64>());
            break;
        case Kind::Unsigned: {
            // Sixteen bytes, the upper half zero, as Apple writes them.
            out.append('\x14');
            appendUnsigned(out, 0, 8);
            appendUnsigned(out, object.value.value<quint64>(), 8);
            break;
        }
        case Kind::Uid: {
            // 300 needs two bytes and is written as 81 01 2C; the reader adds one to the nibble to
            // get the width back.
            const quint64 width = widthFor(object.value.value<Uid>().value);
            out.append(char(0x80 | (width - 1)));
            appendUnsigned(out, object.value.value<Uid>().value, width);
            break;
        }
        case Kind::Real:
            out.append('\x23');
            appendDouble(out, object.value.toDouble());
            break;
        case Kind::Date: {
            // Goes through UTC milliseconds, so the time zone of the date has no influence. Half a
            // second after the reference instant is stored as 0.5.
            const qint64 ms = object.value.toDateTime().toMSecsSinceEpoch() - referenceDateMs;
            out.append('\x33');
            appendDouble(out, double(ms) / 1000.0);
            break;
        }
        case Kind::Data: {
            const QByteArray bytes = object.value.toByteArray();
            appendMarker(out, 0x4, bytes.size());
            out.append(bytes);
            break;
        }
        case Kind::String: {
            const QString text = object.value.toString();
            // One character from 0x80 up moves the whole string to two bytes per unit, as an
            // object has a single form.
            bool ascii = true;
            for (const QChar c : text)
                ascii = ascii && c.unicode() < 0x80;
            if (ascii) {
                appendMarker(out, 0x5, text.size());
                out.append(text.toLatin1());
            } else {
                // The count is in 16-bit units, which is what QString::size() gives, so a
                // surrogate pair counts as two.
                appendMarker(out, 0x6, text.size());
                for (const QChar c : text)
                    appendUnsigned(out, c.unicode(), 2);
            }
            break;
        }
        case Kind::Array:
        case Kind::Dict: {
            // A dictionary's count is its number of entries, half of its references.
            const quint64 count = object.kind == Kind::Array ? object.refs.size() : object.refs.size() / 2;
            appendMarker(out, object.kind == Kind::Array ? 0xA : 0xD, count);
            for (const quint64 ref : object.refs)
                appendUnsigned(out, ref, refSize);
            break;
        }
        // add() refuses such values before they get into the list; the case only completes the
        // switch.
        case Kind::Invalid:
            break;
        }
    }
};

} // namespace

QDebug operator<<(QDebug debug, const Uid &uid)
{
    // Restores the stream's settings on return, so nospace() does not affect what the caller
    // prints next.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "Uid(" << uid.value << ')';
    return debug;
}

namespace {

// Returns nullopt alike for a value that is no dictionary, a missing key and a value of another
// type. The type is compared exactly, so the text "1" is not handed out as a number.
template <typename T>
std::optional<T> lookup(const QVariant &dictionary, const QString &key, int type)
{
    if (dictionary.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // The map is read in place, which the type test above makes valid; only the value found is
    // copied.
    const QVariantMap &map = *static_cast<const QVariantMap *>(dictionary.constData());
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->typeId() != type)
        return std::nullopt;
    return it->value<T>();
}

} // namespace

Parsed parse(const QByteArray &bytes)
{
    // Whatever lacks the binary header is treated as XML, empty input included, and fails there
    // with an XML error.
    if (bytes.startsWith(binaryMagic))
        return parseBinary(bytes);
    return parseXml(bytes);
}

Parsed readFile(const QString &path, qint64 limit, UntrustedFile::Links links)
{
    const UntrustedFile::Result file = UntrustedFile::read(path, limit, links);
    // The form is unknown while there are no bytes, so a file that cannot be read is reported
    // under Xml.
    if (!file.ok())
        return failure(Format::Xml, QStringLiteral("cannot read ") + file.error);
    return parse(file.bytes);
}

QByteArray toXml(const QVariant &value)
{
    qint64 budget = maxNodes;
    XmlWriter writer;
    // The order matters: the measuring must come first, since the writer expands shared lists.
    // Types and characters are checked only by the writer.
    if (!withinLimits(value, 1, budget) || !writer.write(value, 1))
        return {};
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\">\n")
           + writer.out.toUtf8() + QByteArrayLiteral("</plist>\n");
}

QByteArray toBinary(const QVariant &value)
{
    qint64 budget = maxNodes;
    BinaryWriter writer;
    // Tests whether add() returned an index at all; the index of the root is 0, and that is a
    // success.
    if (!withinLimits(value, 1, budget) || !writer.add(value, 1))
        return {};
    return writer.serialise();
}

bool writeFile(const QString &path, const QVariant &value, Format format)
{
    const QByteArray bytes = format == Format::Xml ? toXml(value) : toBinary(value);
    // Checked before the file is opened, so a value that cannot be written leaves an existing file
    // as it was.
    if (bytes.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // before that keeps the old contents.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QString> string(const QVariant &dictionary, const QString &key)
{
    return lookup<QString>(dictionary, key, QMetaType::QString);
}

std::optional<qint64> integer(const QVariant &dictionary, const QString &key)
{
    // Finds only numbers held as qint64; one from 2^63 up is stored as quint64 and gives nullopt.
    return lookup<qint64>(dictionary, key, integerType());
}

std::optional<double> real(const QVariant &dictionary, const QString &key)
{
    if (const auto value = lookup<double>(dictionary, key, QMetaType::Double))
        return value;
    // A whole number may have been written as an integer, so 3 is returned as 3.0. Integers beyond
    // 2^53 may lose their last digits in the conversion.
    if (const auto value = lookup<qint64>(dictionary, key, integerType()))
        return double(*value);
    return std::nullopt;
}

std::optional<bool> boolean(const QVariant &dictionary, const QString &key)
{
    // The integers 0 and 1 do not count as booleans.
    return lookup<bool>(dictionary, key, QMetaType::Bool);
}

std::optional<QDateTime> date(const QVariant &dictionary, const QString &key)
{
    return lookup<QDateTime>(dictionary, key, QMetaType::QDateTime);
}

std::optional<QByteArray> data(const QVariant &dictionary, const QString &key)
{
    return lookup<QByteArray>(dictionary, key, QMetaType::QByteArray);
}

std::optional<QVariantList> array(const QVariant &dictionary, const QString &key)
{
    return lookup<QVariantList>(dictionary, key, QMetaType::QVariantList);
}

std::optional<QVariantMap> dictionary(const QVariant &dictionary, const QString &key)
{
    // A dictionary that the XML reader took for a reference is a Uid by now and is not found here.
    return lookup<QVariantMap>(dictionary, key, QMetaType::QVariantMap);
}

} // namespace PropertyList
