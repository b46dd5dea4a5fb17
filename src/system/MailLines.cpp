#include "MailBridge.h"

#include <QSet>

#include <cmath>
#include <limits>

// The reading of the scripts' output and of a failed run: pure, on any thread.
namespace {

// A line's fields: at most seven, the seventh the rest of the line.
int splitFields(QStringView line, QStringView (&fields)[7])
{
    int count = 0;
    qsizetype start = 0;
    while (count < 6) {
        const qsizetype tab = line.indexOf(u'\t', start);
        if (tab < 0)
            break;
        fields[count++] = line.mid(start, tab - start);
        start = tab + 1;
    }
    fields[count++] = line.mid(start);
    return count;
}

// Undoes the scripts' escaping: \\, \t, \n, \r; any other backslash stays as it stands.
QString unescape(QStringView text)
{
    if (!text.contains(u'\\'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar e = text[i + 1];
        if (e == u'\\' || e == u't' || e == u'n' || e == u'r') {
            out += e == u'\\' ? u'\\' : e == u't' ? u'\t' : e == u'n' ? u'\n' : u'\r';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// A count: plain decimal digits that fit an int.
std::optional<int> readCount(QStringView text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// A size: decimal digits of a non-negative 64-bit number, else 0.
qint64 readSize(QStringView text)
{
    if (text.isEmpty() || text.size() > 19)
        return 0;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + quint64(c.unicode() - u'0');
    }
    return value > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(value);
}

bool isMessageID(QStringView text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The moment the message came: `now` plus the age, when the age is a finite number of seconds
// within a hundred years; none for 0 and anything else.
std::optional<QDateTime> readDate(QStringView age, const QDateTime &now)
{
    constexpr double hundredYears = 100.0 * 366 * 86400;
    bool ok = false;
    const double seconds = age.contains(u',') ? age.toString().replace(u',', u'.').toDouble(&ok) : age.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds == 0 || std::fabs(seconds) > hundredYears)
        return std::nullopt;
    return now.addMSecs(qint64(std::llround(seconds * 1000)));
}

} // namespace

namespace MailBridge {

ScanOutput readScan(QStringView output, const QDateTime &now)
{
    ScanOutput result;
    // Dates are worked out in UTC: the local zone's rules, asked per message, would cost more than
    // the whole reading.
    const QDateTime base = now.toUTC();
    // Box and id as they stand in the output ("inbox\t1001"), which outlives the reading.
    QSet<QStringView> seen;
    // About one message per 200 characters of output.
    seen.reserve(output.size() / 200);
    static const QString inbox = QStringLiteral("inbox");
    static const QString sent = QStringLiteral("sent");
    qsizetype start = 0;
    while (start < output.size()) {
        qsizetype end = output.indexOf(u'\n', start);
        if (end < 0)
            end = output.size();
        QStringView line = output.mid(start, end - start);
        start = end + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        QStringView fields[7];
        const int count = splitFields(line, fields);
        if (fields[0] == u"J" || fields[0] == u"T") {
            const std::optional<int> value = count > 1 ? readCount(fields[1]) : std::nullopt;
            if (fields[0] == u"J") {
                result.junkSeen = true;
                result.junkCount = value;
            } else {
                result.trashSeen = true;
                result.trashCount = value;
            }
            continue;
        }
        if (fields[0] != u"M" || count != 7 || (fields[1] != u"inbox" && fields[1] != u"sent")
            || !isMessageID(fields[2]))
            continue;
        MailMessage message;
        const QStringView key(fields[1].data(), fields[2].data() + fields[2].size() - fields[1].data());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        message.box = fields[1] == u"inbox" ? inbox : sent;
        message.messageID = fields[2].toString();
        message.size = readSize(fields[3]);
        message.date = readDate(fields[4], base);
        message.sender = unescape(fields[5]);
        message.subject = unescape(fields[6]);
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
