#include "MailBridge.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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
    // Whole seconds, as the script writes them, without the general number reading: exact below
    // 2^53, the same value that reading gives.
    const bool negative = age.startsWith('-');
    const QByteArrayView digits = negative ? age.sliced(1) : age;
    if (!digits.isEmpty() && digits.size() <= 15 && allDigits(digits)) {
        qint64 value = 0;
        for (const char c : digits)
            value = value * 10 + (c - '0');
        if (value == 0 || double(value) > hundredYears)
            return std::nullopt;
        return now.addMSecs((negative ? -value : value) * 1000);
    }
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

namespace {

const QString inboxKey = QStringLiteral("inbox");
const QString sentKey = QStringLiteral("sent");

} // namespace

QString MailMessage::box() const
{
    const QByteArrayView bytes = boxBytes();
    return bytes == "inbox" ? inboxKey : bytes == "sent" ? sentKey : QString::fromUtf8(bytes);
}

QString MailMessage::messageID() const { return QString::fromUtf8(idBytes()); }

QString MailMessage::id() const
{
    const QByteArrayView box = boxBytes();
    const QByteArrayView number = idBytes();
    // Read from the output, both are ASCII: the text is made in place, in one allocation.
    const auto ascii = [](QByteArrayView bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    };
    if (!ascii(box) || !ascii(number))
        return QString::fromUtf8(box) + u'|' + QString::fromUtf8(number);
    QString key(box.size() + 1 + number.size(), Qt::Uninitialized);
    QChar *out = key.data();
    for (const char c : box)
        *out++ = QLatin1Char(c);
    *out++ = u'|';
    for (const char c : number)
        *out++ = QLatin1Char(c);
    return key;
}

void MailMessage::setFields(const QString &box, const QString &messageID, const QString &sender, const QString &subject)
{
    const QByteArray rawBox = box.toUtf8();
    const QByteArray rawID = messageID.toUtf8();
    const QByteArray rawSender = escape(sender);
    const QByteArray rawSubject = escape(subject);
    m_raw = rawBox + '\t' + rawID + '\t' + rawSender + '\t' + rawSubject;
    m_keyAt = 0;
    m_boxLength = quint32(rawBox.size());
    m_idLength = quint32(rawID.size());
    m_textsAt = rawBox.size() + 1 + rawID.size() + 1;
    m_senderLength = rawSender.size();
    m_subjectLength = rawSubject.size();
}

QString MailMessage::decoded(qsizetype at, qsizetype length) const
{
    QByteArray scratch;
    return unescape(QByteArrayView(m_raw).sliced(at, length), scratch);
}

bool MailMessage::operator==(const MailMessage &other) const
{
    if (size != other.size || date != other.date || boxBytes() != other.boxBytes() || idBytes() != other.idBytes())
        return false;
    // The same bytes are the same texts (a rescan of the same mail): equal without decoding.
    const QByteArrayView texts = QByteArrayView(m_raw).sliced(m_textsAt, m_senderLength + 1 + m_subjectLength);
    const QByteArrayView otherTexts =
        QByteArrayView(other.m_raw).sliced(other.m_textsAt, other.m_senderLength + 1 + other.m_subjectLength);
    if (m_senderLength == other.m_senderLength && texts == otherTexts)
        return true;
    return sender() == other.sender() && subject() == other.subject();
}

namespace {

// The first of each box and id: an open table of indices into the list, grown as it fills, keyed
// by the id's digits as a number with its length and box, so that no key is copied.
class SeenKeys
{
public:
    // Room for `expected` keys from the start, so that the table is not made again as it fills.
    explicit SeenKeys(qsizetype expected)
    {
        size_t room = 1024;
        while (qsizetype(room) < expected * 2)
            room *= 2;
        m_slots.resize(room);
    }

    static quint32 hash(bool sent, quint64 number, qsizetype digits)
    {
        return quint32(((number * 4 + quint64(sent) * 2 + 1) ^ (quint64(digits) << 58)) * 0x9e3779b97f4a7c15ULL >> 32);
    }

    // Whether box and id are new; notes them as those of the message at `index` of `messages` if so.
    bool insert(const QList<MailMessage> &messages, QByteArrayView box, QByteArrayView id, quint32 hash,
                qsizetype index)
    {
        if ((m_used + 1) * 2 > qsizetype(m_slots.size()))
            grow();
        for (size_t slot = hash & (m_slots.size() - 1);; slot = (slot + 1) & (m_slots.size() - 1)) {
            const Slot seen = m_slots[slot];
            if (seen.index == 0) {
                m_slots[slot] = {hash, quint32(index + 1)};
                ++m_used;
                return true;
            }
            if (seen.hash == hash) {
                const MailMessage &other = messages.at(seen.index - 1);
                if (other.idBytes() == id && other.boxBytes() == box)
                    return false;
            }
        }
    }

private:
    struct Slot {
        quint32 hash = 0;
        quint32 index = 0; // list index + 1; 0 is free
    };

    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, Slot{});
        for (const Slot &seen : old) {
            if (seen.index == 0)
                continue;
            size_t slot = seen.hash & (m_slots.size() - 1);
            while (m_slots[slot].index != 0)
                slot = (slot + 1) & (m_slots.size() - 1);
            m_slots[slot] = seen;
        }
    }

    std::vector<Slot> m_slots;
    qsizetype m_used = 0;
};

} // namespace

namespace MailBridge {

ScanOutput readScan(const QByteArray &output, const QDateTime &now)
{
    ScanOutput result;
    // Dates are worked out in UTC: the local zone's rules, asked per message, would cost more than
    // the whole reading.
    const QDateTime base = now.toUTC();
    const char *const data = output.constData();
    const qsizetype size = output.size();
    const char *const last = data + size;
    // At most one message a line, and an M line takes 14 bytes at least.
    qsizetype lines = 1;
    for (const char *at = data; (at = static_cast<const char *>(std::memchr(at, '\n', size_t(last - at)))); ++at)
        ++lines;
    const qsizetype most = std::min(lines, size / 14 + 1);
    result.messages.reserve(most);
    // A table for a million keys at most at first (16 MB): lines of another kind cost nothing.
    SeenKeys seen(std::min<qsizetype>(most, 1 << 20));
    QSet<QString> junkSeen;
    const char *next = data;
    while (next < last) {
        const char *const begin = next;
        const char *end = static_cast<const char *>(std::memchr(begin, '\n', size_t(last - begin)));
        if (!end)
            end = last;
        next = end + 1;
        if (end > begin && end[-1] == '\r')
            --end;
        if (end == begin)
            continue;
        if (end - begin < 2 || begin[0] != 'M' || begin[1] != '\t') {
            QByteArrayView fields[7];
            const int count = splitFields(QByteArrayView(begin, end), fields);
            if (fields[0] == "JM") {
                if (count == 2 && isMessageID(fields[1])) {
                    const QString id = QString::fromLatin1(fields[1]);
                    if (!junkSeen.contains(id)) {
                        junkSeen.insert(id);
                        result.junkIDs.append(id);
                    }
                }
            } else if (fields[0] == "J" || fields[0] == "T") {
                const std::optional<int> value = count > 1 ? readCount(fields[1]) : std::nullopt;
                if (fields[0] == "J") {
                    result.junkSeen = true;
                    result.junkCount = value;
                } else {
                    result.trashSeen = true;
                    result.trashCount = value;
                }
            }
            continue;
        }
        // An M line: seven fields, the seventh the rest of the line.
        const char *tabs[6] = {begin + 1};
        int found = 1;
        for (; found < 6; ++found) {
            const char *const from = tabs[found - 1] + 1;
            tabs[found] = static_cast<const char *>(std::memchr(from, '\t', size_t(end - from)));
            if (!tabs[found])
                break;
        }
        if (found < 6)
            continue;
        const auto field = [&](int i) { return QByteArrayView(tabs[i - 1] + 1, i < 6 ? tabs[i] : end); };
        const QByteArrayView box = field(1);
        const QByteArrayView id = field(2);
        const bool sent = box.size() == 4 && std::memcmp(box.data(), "sent", 4) == 0;
        if ((!sent && (box.size() != 5 || std::memcmp(box.data(), "inbox", 5) != 0)) || !isMessageID(id))
            continue;
        quint64 number = 0;
        for (const char c : id)
            number = number * 10 + quint64(c - '0');
        const qsizetype index = result.messages.size();
        if (!seen.insert(result.messages, box, id, SeenKeys::hash(sent, number, id.size()), index))
            continue;
        // Made in place: no record is moved or copied while the list fills.
        MailMessage &message = result.messages.emplace_back();
        message.size = readSize(field(3));
        message.date = readDate(field(4), base);
        message.m_raw = output;
        message.m_keyAt = box.data() - data;
        message.m_boxLength = quint32(box.size());
        message.m_idLength = quint32(id.size());
        const QByteArrayView sender = field(5);
        message.m_textsAt = sender.data() - data;
        message.m_senderLength = sender.size();
        message.m_subjectLength = end - (tabs[5] + 1);
    }
    return result;
}

// The order is worked out on sizes and indices, then the records are moved into it in place: no
// second list is made.
void sortLargestFirst(QList<MailMessage> &messages)
{
    std::vector<std::pair<qint64, qsizetype>> order(size_t(messages.size()));
    for (qsizetype i = 0; i < messages.size(); ++i)
        order[size_t(i)] = {messages.at(i).size, i};
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // Each cycle of the order is walked once: place i takes the record from order[i].
    MailMessage *records = messages.data();
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i].second == qsizetype(i))
            continue;
        MailMessage held = std::move(records[i]);
        size_t place = i;
        while (true) {
            const size_t from = size_t(order[place].second);
            order[place].second = qsizetype(place);
            if (from == i) {
                records[place] = std::move(held);
                break;
            }
            records[place] = std::move(records[from]);
            place = from;
        }
    }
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
