#include "MailBridge.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

// The reading of the scripts' output and of a failed run: pure, on any thread.
namespace {

// A line's fields: at most seven, the seventh the rest of the line.
int splitFields(QByteArrayView line, QByteArrayView (&fields)[7])
{
    int count = 0;
    qsizetype start = 0;
    while (count < 6) {
        const qsizetype tab = line.indexOf('\t', start);
        if (tab < 0)
            break;
        fields[count++] = line.sliced(start, tab - start);
        start = tab + 1;
    }
    fields[count++] = line.sliced(start);
    return count;
}

// Undoes the scripts' escaping (\\, \t, \n, \r; any other backslash stays as it stands), then
// decodes as Shell decodes a tool's output. The escapes are ASCII and never part of a longer UTF-8
// sequence, so the order of the two changes nothing. `scratch` is reused from text to text.
QString unescape(QByteArrayView text, QByteArray &scratch)
{
    if (!text.contains('\\'))
        return Shell::decodeUtf8(text);
    scratch.resize(text.size());
    char *out = scratch.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char e = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\\' && (e == '\\' || e == 't' || e == 'n' || e == 'r')) {
            *out++ = e == '\\' ? '\\' : e == 't' ? '\t' : e == 'n' ? '\n' : '\r';
            ++i;
        } else {
            *out++ = c;
        }
    }
    return Shell::decodeUtf8(QByteArrayView(scratch.constData(), out - scratch.constData()));
}

bool allDigits(QByteArrayView text)
{
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A count: plain decimal digits that fit an int.
std::optional<int> readCount(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 9 || !allDigits(text))
        return std::nullopt;
    int value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return value;
}

// A size: decimal digits of a non-negative 64-bit number, else 0.
qint64 readSize(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 19 || !allDigits(text))
        return 0;
    quint64 value = 0;
    for (const char c : text)
        value = value * 10 + quint64(c - '0');
    return value > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(value);
}

bool isMessageID(QByteArrayView text) { return !text.isEmpty() && text.size() <= 18 && allDigits(text); }

bool isMessageID(QStringView text)
{
    return !text.isEmpty() && text.size() <= 18
           && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The moment the message came: `now` plus the age, when the age is a finite number of seconds
// within a hundred years; none for 0 and anything else.
std::optional<QDateTime> readDate(QByteArrayView age, const QDateTime &now)
{
    constexpr double hundredYears = 100.0 * 366 * 86400;
    bool ok = false;
    const double seconds = age.contains(',') ? age.toByteArray().replace(',', '.').toDouble(&ok) : age.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds == 0 || std::fabs(seconds) > hundredYears)
        return std::nullopt;
    return now.addMSecs(qint64(std::llround(seconds * 1000)));
}

// The scripts' escaping of a text (\\, \t, \n, \r), as UTF-8.
QByteArray escape(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

void MailMessage::setRawTexts(const QByteArray &output, qsizetype senderAt, qsizetype senderLength, qsizetype subjectAt,
                              qsizetype subjectLength)
{
    m_texts = output;
    m_senderAt = senderAt;
    m_senderLength = senderLength;
    m_subjectAt = subjectAt;
    m_subjectLength = subjectLength;
}

void MailMessage::setTexts(const QString &sender, const QString &subject)
{
    const QByteArray rawSender = escape(sender);
    const QByteArray rawSubject = escape(subject);
    setRawTexts(rawSender + rawSubject, 0, rawSender.size(), rawSender.size(), rawSubject.size());
}

QString MailMessage::decoded(qsizetype at, qsizetype length) const
{
    QByteArray scratch;
    return unescape(QByteArrayView(m_texts).sliced(at, length), scratch);
}

bool MailMessage::operator==(const MailMessage &other) const
{
    if (box != other.box || messageID != other.messageID || size != other.size || date != other.date)
        return false;
    // The same texts of the same output, as kept rows are: equal without decoding.
    if (m_texts.constData() == other.m_texts.constData() && m_senderAt == other.m_senderAt
        && m_senderLength == other.m_senderLength && m_subjectAt == other.m_subjectAt
        && m_subjectLength == other.m_subjectLength)
        return true;
    return sender() == other.sender() && subject() == other.subject();
}

namespace MailBridge {

ScanOutput readScan(const QByteArray &output, const QDateTime &now)
{
    ScanOutput result;
    // Dates are worked out in UTC: the local zone's rules, asked per message, would cost more than
    // the whole reading.
    const QDateTime base = now.toUTC();
    // Box and id as they stand in the output ("inbox\t1001"), which outlives the reading.
    QSet<QByteArrayView> seen;
    // At most one message a line.
    const qsizetype lines = std::count(output.begin(), output.end(), '\n') + 1;
    seen.reserve(lines);
    result.messages.reserve(lines);
    static const QString inbox = QStringLiteral("inbox");
    static const QString sent = QStringLiteral("sent");
    const QByteArrayView bytes(output);
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        QByteArrayView fields[7];
        const int count = splitFields(line, fields);
        if (fields[0] == "J" || fields[0] == "T") {
            const std::optional<int> value = count > 1 ? readCount(fields[1]) : std::nullopt;
            if (fields[0] == "J") {
                result.junkSeen = true;
                result.junkCount = value;
            } else {
                result.trashSeen = true;
                result.trashCount = value;
            }
            continue;
        }
        if (fields[0] != "M" || count != 7 || (fields[1] != "inbox" && fields[1] != "sent") || !isMessageID(fields[2]))
            continue;
        const QByteArrayView key(fields[1].data(), fields[2].data() + fields[2].size());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        MailMessage message;
        message.box = fields[1] == "inbox" ? inbox : sent;
        message.messageID = QString::fromLatin1(fields[2]);
        message.size = readSize(fields[3]);
        message.date = readDate(fields[4], base);
        message.setRawTexts(output, fields[5].data() - output.constData(), fields[5].size(),
                            fields[6].data() - output.constData(), fields[6].size());
        result.messages.append(std::move(message));
    }
    return result;
}

DeleteOutput readDelete(QStringView output)
{
    DeleteOutput result;
    for (QStringView line : output.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.size() < 3 || line[1] != u'\t' || !isMessageID(line.mid(2)))
            continue;
        const QString id = line.mid(2).toString();
        if (line[0] == u'D')
            result.moved.append(id);
        else if (line[0] == u'N')
            result.missing.append(id);
        else if (line[0] == u'F')
            result.refused.append(id);
    }
    return result;
}

QString explain(const Shell::Result &result)
{
    if (result.err.contains(u"-1743"))
        return QStringLiteral("Clearnook darf Mail noch nicht steuern. Erlaube es unter Systemeinstellungen › "
                              "Datenschutz & Sicherheit › Automation › Clearnook › Mail.");
    if (result.status == 15 || result.err.contains(u"-1712"))
        return QStringLiteral("Mail hat zu lange gebraucht. Versuche es nochmal, wenn Mail fertig geladen ist.");
    return QStringLiteral("Mail hat nicht geantwortet. Ist Mail eingerichtet? (") + result.err.trimmed().left(160)
           + u')';
}

} // namespace MailBridge
