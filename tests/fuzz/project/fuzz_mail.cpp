/*
 * Runs the same arbitrary bytes through both MailBridge parsers, readScan as raw bytes and
 * readDelete as decoded text, and aborts on the first result that breaks a rule. Nothing is
 * compared with an expected parse: input that yields no rows passes, and only what the parsers do
 * return is judged. Scan rows, counts and junk ids come first, then the three id lists of a
 * deletion.
 */
#include "MailBridge.h"

#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failed(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Compares with '0' to '9' because QChar::isDigit would also accept other scripts' digits.
// Eighteen nines stay below 2^63, so an id that passes fits a signed 64-bit integer.
bool digits(const QString &id)
{
    if (id.isEmpty() || id.size() > 18)
        return false;
    for (const QChar c : id) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

// Whatever Mail's output holds: rows only of the two boxes, ids of ASCII digits, each box and id
// (and each junk id) once, no negative size, no date from a non-finite age.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString output = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // A fixed time instead of the clock, so a saved input gives the same dates on every replay.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1734177600, Qt::UTC);
    const MailBridge::ScanOutput read =
        MailBridge::readScan(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), now);
    QSet<QString> seen;
    for (const MailMessage &m : read.messages) {
        if (m.box() != u"inbox" && m.box() != u"sent")
            failed("a row of another box");
        if (!digits(m.messageID()))
            failed("an id that is not 1 to 18 digits");
        if (seen.contains(m.id()))
            failed("a box and id twice");
        seen.insert(m.id());
        if (m.size < 0)
            failed("a negative size");
        // A row without a date passes. The limit is 3,193,862,400 seconds either way, more than a
        // 32-bit int holds, hence the LL.
        if (m.date && (!m.date->isValid() || qAbs(now.secsTo(*m.date)) > 101LL * 366 * 86400))
            failed("a date beyond a hundred years");
    }
    if ((read.junkCount && *read.junkCount < 0) || (read.trashCount && *read.trashCount < 0))
        failed("a negative count");
    QSet<QString> junk;
    for (const QString &id : read.junkIDs) {
        if (!digits(id))
            failed("a junk id that is not 1 to 18 digits");
        if (junk.contains(id))
            failed("a junk id twice");
        junk.insert(id);
    }
    const MailBridge::DeleteOutput deleted = MailBridge::readDelete(output);
    for (const QStringList *ids : {&deleted.moved, &deleted.missing, &deleted.refused}) {
        for (const QString &id : *ids) {
            if (!digits(id))
                failed("a deletion line with a non-digit id");
        }
    }
    return 0;
}
