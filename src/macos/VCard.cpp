#include "VCard.h"

#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace VCard {

// Names compared as "TEL"_L1: a literal whose length is known, not counted at each comparison.
using namespace Qt::Literals::StringLiterals;

QStringList Property::parameter(const QString &wanted) const
{
    QStringList out;
    for (const Parameter &p : parameters) {
        if (p.name == wanted)
            out += p.values;
    }
    return out;
}

namespace {

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-';
}

// Property names as read: Kontact writes its own with a '/' ("X-messaging/gadu-All").
bool isReadNameChar(QChar c) { return isNameChar(c) || c == u'/'; }

bool isControl(char16_t u) { return (u < 0x20 && u != u'\t') || u == 0x7F; }

// The parameter a bare value belongs to: version 2.1's encodings (7BIT, 8BIT, QUOTED-PRINTABLE,
// BASE64, and 3.0's B), the charsets its writers name bare ("UTF-8", "ISO-8859-1", "WINDOWS-1252",
// "US-ASCII"), and TYPE for anything else.
QString bareParameterName(const QString &value)
{
    static const QStringList encodings{QStringLiteral("7BIT"), QStringLiteral("8BIT"),
                                       QStringLiteral("QUOTED-PRINTABLE"), QStringLiteral("BASE64"),
                                       QStringLiteral("B")};
    for (const QString &encoding : encodings) {
        if (value.compare(encoding, Qt::CaseInsensitive) == 0)
            return QStringLiteral("ENCODING");
    }
    if (value.compare(u"US-ASCII", Qt::CaseInsensitive) == 0 || value.startsWith(u"UTF-", Qt::CaseInsensitive)
        || value.startsWith(u"ISO-8859-", Qt::CaseInsensitive) || value.startsWith(u"WINDOWS-125", Qt::CaseInsensitive))
        return QStringLiteral("CHARSET");
    return QStringLiteral("TYPE");
}

// A logical line: [group "."] name *(";" param) ":" value. Reads into `out`; false when malformed.
bool parseLine(const QString &line, Property &out, QString &error)
{
    const qsizetype n = line.size();
    qsizetype i = 0;
    // Only a property's name may hold a '/'; groups and parameters never do.
    auto token = [&](bool propertyName) {
        const qsizetype start = i;
        while (i < n && (propertyName ? isReadNameChar(line[i]) : isNameChar(line[i])))
            ++i;
        return line.mid(start, i - start);
    };
    QString first = token(true);
    if (first.isEmpty()) {
        error = QStringLiteral("a line without a property name");
        return false;
    }
    if (i < n && line[i] == u'.') {
        ++i;
        out.group = first;
        first = token(true);
        if (first.isEmpty() || out.group.contains(u'/')) {
            error = QStringLiteral("a group without a property name");
            return false;
        }
    }
    out.name = first.toUpper();
    while (i < n && line[i] == u';') {
        ++i;
        Parameter parameter;
        const QString name = token(false);
        if (name.isEmpty()) {
            error = QStringLiteral("a parameter without a name");
            return false;
        }
        if (i < n && line[i] == u'=') {
            ++i;
            parameter.name = name.toUpper();
            while (true) {
                QString raw;
                if (i < n && line[i] == u'"') {
                    const qsizetype close = line.indexOf(u'"', i + 1);
                    if (close < 0) {
                        error = QStringLiteral("an unclosed quoted parameter value");
                        return false;
                    }
                    raw = line.mid(i + 1, close - i - 1);
                    i = close + 1;
                } else {
                    const qsizetype start = i;
                    while (i < n && line[i] != u';' && line[i] != u':' && line[i] != u',' && line[i] != u'"')
                        ++i;
                    raw = line.mid(start, i - start);
                }
                // RFC 6868: ^n line feed, ^^ caret, ^' double quote; any other caret stays.
                QString value;
                value.reserve(raw.size());
                for (qsizetype k = 0; k < raw.size(); ++k) {
                    if (raw[k] == u'^' && k + 1 < raw.size()) {
                        const QChar next = raw[k + 1];
                        if (next == u'n' || next == u'N') {
                            value += u'\n';
                            ++k;
                            continue;
                        }
                        if (next == u'^' || next == u'\'') {
                            value += next == u'^' ? u'^' : u'"';
                            ++k;
                            continue;
                        }
                    }
                    value += raw[k];
                }
                parameter.values += value;
                if (i < n && line[i] == u',') {
                    ++i;
                    continue;
                }
                break;
            }
        } else {
            // A bare value names its parameter: an encoding or a charset as version 2.1 writes them
            // ("ADR;QUOTED-PRINTABLE;CHARSET=UTF-8:", "PHOTO;JPEG;BASE64:"), else a type ("TEL;CELL:").
            parameter.name = bareParameterName(name);
            parameter.values = {name};
        }
        out.parameters += parameter;
    }
    if (i >= n || line[i] != u':') {
        error = QStringLiteral("a property without ':'");
        return false;
    }
    out.value = line.mid(i + 1);
    return true;
}

} // namespace

namespace {

bool isQuotedPrintable(const Property &property)
{
    for (const QString &encoding : property.parameter(QStringLiteral("ENCODING"))) {
        if (encoding.compare(u"QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A logical line of version 2.1 whose quoted-printable value goes on in the next physical line.
bool softBreak(const QString &line)
{
    if (!line.endsWith(u'='))
        return false;
    Property property;
    QString error;
    return parseLine(line, property, error) && isQuotedPrintable(property);
}

// A quoted-printable property whose line ends at its colon.
bool valueBelow(const QString &line)
{
    if (!line.endsWith(u':'))
        return false;
    Property property;
    QString error;
    return parseLine(line, property, error) && property.value.isEmpty() && isQuotedPrintable(property);
}

// A line ending in a backslash that escapes nothing.
bool endsInBackslash(const QString &line)
{
    qsizetype count = 0;
    while (count < line.size() && line[line.size() - 1 - count] == u'\\')
        ++count;
    return count % 2 == 1;
}

// A physical line that reads as a property of its own.
bool looksLikeProperty(QStringView line)
{
    Property property;
    QString error;
    return parseLine(line.toString(), property, error);
}

// A 2.1 property whose value is base64 (ENCODING=BASE64 or b).
bool isBase64Property(const QString &line)
{
    // Parameters follow the name at once: a line whose first ':' comes before any ';' has none.
    const qsizetype semicolon = line.indexOf(u';');
    if (semicolon < 0)
        return false;
    const qsizetype colon = line.indexOf(u':');
    if (colon >= 0 && colon < semicolon)
        return false;
    if (!line.contains(u"ENCODING", Qt::CaseInsensitive) && !line.contains(u"BASE64", Qt::CaseInsensitive))
        return false;
    Property property;
    QString error;
    if (!parseLine(line, property, error))
        return false;
    for (const QString &encoding : property.parameter(QStringLiteral("ENCODING")))
        if (encoding.compare(u"BASE64", Qt::CaseInsensitive) == 0 || encoding.compare(u"b", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A line of base64 alone: letters, digits, '+', '/' and '='; never a property.
bool isBase64Line(QStringView line)
{
    for (QChar c : line)
        if (!(c >= u'A' && c <= u'Z') && !(c >= u'a' && c <= u'z') && !(c >= u'0' && c <= u'9') && c != u'+'
            && c != u'/' && c != u'=')
            return false;
    return !line.contains(u':');
}

std::optional<QByteArray> quotedPrintable(const QByteArray &raw)
{
    QByteArray out;
    out.reserve(raw.size());
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '=') {
            out += raw[i];
            continue;
        }
        if (i + 1 == raw.size()) // a soft break at the very end
            break;
        if (i + 2 >= raw.size() || hex(raw[i + 1]) < 0 || hex(raw[i + 2]) < 0)
            return std::nullopt;
        out += char(hex(raw[i + 1]) << 4 | hex(raw[i + 2]));
        i += 2;
    }
    return out;
}

// The properties whose values Contacts shows (or reads to show another: a group's label).
bool isShown(const QString &name)
{
    static const QStringList shown{QStringLiteral("N"),        QStringLiteral("FN"),
                                   QStringLiteral("NICKNAME"), QStringLiteral("ORG"),
                                   QStringLiteral("TITLE"),    QStringLiteral("NOTE"),
                                   QStringLiteral("BDAY"),     QStringLiteral("X-DATE"),
                                   QStringLiteral("X-ABDATE"), QStringLiteral("TEL"),
                                   QStringLiteral("EMAIL"),    QStringLiteral("URL"),
                                   QStringLiteral("IMPP"),     QStringLiteral("X-SOCIALPROFILE"),
                                   QStringLiteral("RELATED"),  QStringLiteral("X-ABRELATEDNAMES"),
                                   QStringLiteral("ADR"),      QStringLiteral("PHOTO"),
                                   QStringLiteral("X-ABLABEL")};
    return shown.contains(name);
}

// Whether a property whose value does not decode can be kept as written: quoted-printable, in
// printable ASCII on one line short enough that writing it again folds nothing, so that it reads
// back as the same undecodable value.
bool keptAsWritten(const Property &property)
{
    if (!isQuotedPrintable(property))
        return false;
    qsizetype length = property.group.size() + 1 + property.name.size() + 1 + property.value.size();
    for (const Parameter &parameter : property.parameters) {
        length += 1 + parameter.name.size() + 1;
        for (const QString &value : parameter.values)
            length += value.size() + 3; // a separator and quotes at most
    }
    if (length > 70)
        return false;
    for (const Parameter &parameter : property.parameters) {
        for (const QString &value : parameter.values) {
            for (QChar c : value) {
                if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                    return false;
            }
        }
    }
    for (QChar c : property.value) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// The value in UTF-8 as the card means it: quoted-printable undone and the charset applied
// (versions 2.1 and 3.0 name one; UTF-8 when none), line breaks as text escapes. Drops the
// ENCODING and CHARSET parameters that said so. False when it does not decode.
bool decodeValue(Property &property, bool rawLatin1, QString &error)
{
    const bool quoted = isQuotedPrintable(property);
    const QStringList charsets = property.parameter(QStringLiteral("CHARSET"));
    property.parameters.removeIf([](const Parameter &p) { return p.name == "CHARSET"_L1; });
    if (quoted)
        property.parameters.removeIf([](const Parameter &p) { return p.name == "ENCODING"_L1; });
    // A value read as UTF-8 stands as it is, whatever charset it names.
    if (!quoted && !rawLatin1)
        return true;
    QByteArray bytes = rawLatin1 ? property.value.toLatin1() : property.value.toUtf8();
    if (quoted) {
        const std::optional<QByteArray> decoded = quotedPrintable(bytes);
        if (!decoded) {
            error = QStringLiteral("broken quoted-printable");
            return false;
        }
        bytes = *decoded;
    }
    const QString charset = charsets.value(0, QStringLiteral("UTF-8"));
    QStringDecoder decoder(charset.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        error = QStringLiteral("an unknown charset");
        return false;
    }
    QString text = decoder.decode(bytes);
    if (decoder.hasError() && charsets.isEmpty()) {
        // No charset named and no UTF-8: what Address Book and Windows exporters write, Windows-1252
        // (Latin-1 where that is not at hand).
        QStringDecoder windows("windows-1252", QStringDecoder::Flag::Stateless);
        text = windows.isValid() ? windows.decode(bytes) : QString::fromLatin1(bytes);
        if (windows.isValid() && windows.hasError())
            text = QString::fromLatin1(bytes);
    } else if (decoder.hasError()) {
        error = QStringLiteral("a value not in its charset");
        return false;
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\r', QStringLiteral("\\n"));
    for (QChar c : text) {
        if (isControl(c.unicode()) || c.unicode() == 0) {
            error = QStringLiteral("a control character in a value");
            return false;
        }
    }
    property.value = text;
    return true;
}

} // namespace

Parsed parse(const QByteArray &bytes)
{
    Parsed result;
    auto fail = [&](const QString &why) {
        result.card.reset();
        result.error = why;
        return result;
    };
    if (bytes.size() > maxBytes)
        return fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    if (bytes.contains('\0'))
        return fail(QStringLiteral("a NUL byte"));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Older exporters write 8-bit values in the charset a parameter names: read byte for byte,
    // and each value decoded in its own charset below.
    const bool rawLatin1 = decoder.hasError();
    if (rawLatin1)
        text = QString::fromLatin1(bytes);

    // Physical lines end in LF, CRLF (or CR CR LF); a continuation starts with a blank or tab.
    QStringList lines;
    // Room for a usual card's lines at once; a card of many grows as it must.
    lines.reserve(std::min<qsizetype>(text.count(u'\n') + 1, 64));
    qsizetype start = 0;
    const qsizetype n = text.size();
    bool joinNext = false, inBase64 = false, base64Value = false, backslashBreak = false, emptyQuoted = false;
    while (start < n) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = n;
        qsizetype stop = end;
        while (stop > start && text[stop - 1] == u'\r')
            --stop;
        QStringView physical(text.constData() + start, stop - start);
        if (physical.contains(u'\r'))
            return fail(QStringLiteral("a bare carriage return"));
        // Comment lines, as some exporters write them at the top.
        if (!joinNext && physical.startsWith(u'#')) {
            start = end + 1;
            continue;
        }
        if (inBase64 && !physical.isEmpty() && isBase64Line(physical)) {
            // Outlook writes a 2.1 picture's lines without the blank that folds them.
            lines.last() += physical;
            start = end + 1;
            continue;
        }
        if (backslashBreak && !physical.isEmpty() && physical[0] != u' ' && physical[0] != u'\t'
            && !looksLikeProperty(physical)) {
            // Older exporters break a 2.1 value's line after a backslash (an address's street):
            // a line break in the value.
            lines.last() += u'n';
            lines.last() += physical;
            backslashBreak = endsInBackslash(lines.last());
            start = end + 1;
            continue;
        }
        if (emptyQuoted && !physical.isEmpty() && physical[0] != u' ' && physical[0] != u'\t'
            && !looksLikeProperty(physical)) {
            // Phones break a quoted-printable line right after its colon without the '=' that says
            // so (a name's "N;…:" over ";=D0=A2…"): their own readers take the line below as the value.
            lines.last() += physical;
        } else if (joinNext) {
            lines.last().chop(1);
            lines.last() += physical;
        } else if (!physical.isEmpty() && (physical[0] == u' ' || physical[0] == u'\t')) {
            if (lines.isEmpty() || lines.last().isEmpty())
                return fail(QStringLiteral("a continuation without a line to continue"));
            lines.last() += physical.mid(1);
        } else {
            lines += physical.toString();
            // Read once a logical line starts: a long folded value is never read again line by line.
            base64Value = isBase64Property(lines.last());
        }
        joinNext = softBreak(lines.last());
        emptyQuoted = !joinNext && valueBelow(lines.last());
        inBase64 = !joinNext && base64Value;
        backslashBreak = !joinNext && endsInBackslash(lines.last());
        start = end + 1;
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return fail(QStringLiteral("empty"));

    Card card;
    card.properties.reserve(std::min<qsizetype>(lines.size(), maxProperties));
    bool ended = false, versioned = false;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString &line = lines[index];
        if (ended)
            return fail(QStringLiteral("content after END"));
        // Version 2.1 ends a base64 value with an empty line.
        if (line.isEmpty() && index > 0)
            continue;
        for (QChar c : line) {
            if (isControl(c.unicode()))
                return fail(QStringLiteral("a control character in line %1").arg(index + 1));
        }
        Property property;
        QString error;
        if (!parseLine(line, property, error))
            return fail(QStringLiteral("line %1: %2").arg(index + 1).arg(error));
        const bool isBegin = property.name == "BEGIN"_L1;
        // Blanks after the card's own words, and "VERSION:4", as some exporters write them.
        if (isBegin || property.name == "END"_L1 || property.name == "VERSION"_L1)
            property.value = property.value.trimmed();
        if (property.name == "VERSION"_L1 && property.value == "4"_L1)
            property.value = QStringLiteral("4.0");
        if (index == 0) {
            if (!isBegin || property.value.compare(u"VCARD", Qt::CaseInsensitive) != 0 || !property.group.isEmpty()
                || !property.parameters.isEmpty())
                return fail(QStringLiteral("does not begin with BEGIN:VCARD"));
            continue;
        }
        if (isBegin)
            return fail(QStringLiteral("a nested BEGIN"));
        if (property.name == "END"_L1) {
            if (property.value.compare(u"VCARD", Qt::CaseInsensitive) != 0 || !property.group.isEmpty()
                || !property.parameters.isEmpty())
                return fail(QStringLiteral("a malformed END"));
            ended = true;
            continue;
        }
        if (property.name == "VERSION"_L1) {
            if (versioned)
                return fail(QStringLiteral("a second VERSION"));
            if (property.value != "4.0"_L1 && property.value != "3.0"_L1 && property.value != "2.1"_L1)
                return fail(QStringLiteral("unknown version %1").arg(property.value.left(20)));
            card.version = property.value;
            versioned = true;
            continue;
        }
        Property decoded = property;
        if (decodeValue(decoded, rawLatin1, error))
            property = std::move(decoded);
        else if (isShown(property.name))
            return fail(QStringLiteral("line %1: %2").arg(index + 1).arg(error));
        else if (!keptAsWritten(property))
            continue;
        // Otherwise kept as written, its ENCODING and CHARSET with it, or left out where it could
        // not be written back as it was: a field no one reads here (an Outlook card's free/busy
        // address) never costs the card its name and numbers.
        if (card.properties.size() >= maxProperties)
            return fail(QStringLiteral("more than %1 properties").arg(maxProperties));
        card.properties += std::move(property);
    }
    if (!ended)
        return fail(QStringLiteral("no END:VCARD"));
    if (rawLatin1) {
        // Only values may be 8-bit; the rest of a line is read as UTF-8 like any other card.
        for (const Property &property : card.properties) {
            for (const Parameter &parameter : property.parameters) {
                for (const QString &value : parameter.values) {
                    for (QChar c : value) {
                        if (c.unicode() > 0x7F)
                            return fail(QStringLiteral("not valid UTF-8"));
                    }
                }
            }
        }
    }
    result.card = std::move(card);
    return result;
}

namespace {

bool isToken(const QString &text, bool propertyName = false)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!(propertyName ? isReadNameChar(c) : isNameChar(c)))
            return false;
    }
    return true;
}

// Appends one logical line, folded at 75 octets on UTF-8 boundaries, but never before the end of
// its head (name, parameters and the ':' that starts the value, `head` octets): a property's first
// line always holds its ':', so that the reader's allowances for older exporters (a 2.1 picture's
// unfolded base64 lines, a value broken after a backslash) never take it for part of the value
// before it.
void appendFolded(QByteArray &out, const QByteArray &line, qsizetype head)
{
    qsizetype at = 0;
    qsizetype room = std::max<qsizetype>(75, head);
    while (line.size() - at > room) {
        qsizetype cut = at + room;
        while (cut > at && cut > head && (uchar(line[cut]) & 0xC0) == 0x80)
            --cut;
        out += line.mid(at, cut - at);
        out += "\r\n ";
        at = cut;
        room = 74;
    }
    out += line.mid(at);
    out += "\r\n";
}

} // namespace

QByteArray write(const Card &card)
{
    if (card.version != "4.0"_L1 && card.version != "3.0"_L1 && card.version != "2.1"_L1 && !card.version.isEmpty())
        return {};
    QByteArray out;
    out += "BEGIN:VCARD\r\n";
    if (!card.version.isEmpty())
        out += "VERSION:" + card.version.toUtf8() + "\r\n";
    for (const Property &property : card.properties) {
        // A property's name as read, Kontact's '/' included, so that what was read can be kept.
        if (!isToken(property.name, true) || (!property.group.isEmpty() && !isToken(property.group)))
            return {};
        const QString upper = property.name.toUpper();
        if (upper == "BEGIN"_L1 || upper == "END"_L1 || upper == "VERSION"_L1)
            return {};
        QString line;
        if (!property.group.isEmpty())
            line += property.group + u'.';
        line += upper;
        for (const Parameter &parameter : property.parameters) {
            if (!isToken(parameter.name) || parameter.values.isEmpty())
                return {};
            line += u';' + parameter.name.toUpper() + u'=';
            for (qsizetype k = 0; k < parameter.values.size(); ++k) {
                const QString &value = parameter.values[k];
                QString encoded;
                bool quote = false;
                for (QChar c : value) {
                    if (c == u'\n')
                        encoded += u"^n";
                    else if (c == u'^')
                        encoded += u"^^";
                    else if (c == u'"')
                        encoded += u"^'";
                    else if (isControl(c.unicode()))
                        return {};
                    else {
                        quote = quote || c == u';' || c == u':' || c == u',';
                        encoded += c;
                    }
                }
                if (k > 0)
                    line += u',';
                line += quote ? u'"' + encoded + u'"' : encoded;
            }
        }
        line += u':';
        const qsizetype head = line.toUtf8().size();
        for (QChar c : property.value) {
            if (isControl(c.unicode()))
                return {};
        }
        line += property.value;
        appendFolded(out, line.toUtf8(), head);
    }
    out += "END:VCARD\r\n";
    return out;
}

QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\";
            break;
        case u',':
            out += u"\\,";
            break;
        case u';':
            out += u"\\;";
            break;
        case u'\n':
            out += u"\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescapeText(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\' && i + 1 < raw.size()) {
            const QChar next = raw[i + 1];
            if (next == u'n' || next == u'N') {
                out += u'\n';
                ++i;
                continue;
            }
            if (next == u'\\' || next == u',' || next == u';') {
                out += next;
                ++i;
                continue;
            }
        }
        out += raw[i];
    }
    return out;
}

QStringList components(const QString &raw)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\') {
            ++i;
            continue;
        }
        if (raw[i] == u';') {
            out += unescapeText(raw.mid(start, i - start));
            start = i + 1;
        }
    }
    out += unescapeText(raw.mid(start));
    return out;
}

QString joinComponents(const QStringList &parts)
{
    QStringList escaped;
    escaped.reserve(parts.size());
    for (const QString &part : parts)
        escaped += escapeText(part);
    return escaped.join(u';');
}

} // namespace VCard
