/*
 * Splits the used space into known parts plus a remainder, and picks the sentence that goes with
 * it. Everything is computed from the arguments alone.
 */
#include "OverviewText.h"

#include <limits>

namespace OverviewText {

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // Overflow needs two operands of the same sign, so the sign of b tells which limit was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

QList<Segment> segments(const Parts &parts, const StorageInfo &storage)
{
    QList<Segment> list;
    qint64 known = 0;
    const auto add = [&](const std::optional<qint64> &bytes, const char *name, Tone tone) {
        // An absent part gets no segment, while a known 0 does.
        if (!bytes)
            return;
        list.append({QString::fromUtf8(name), tone, *bytes});
        known = saturatingAdd(known, *bytes);
    };
    add(parts.caches, "Caches", Tone::Caches);
    add(parts.logs, "Protokolle", Tone::Logs);
    add(parts.largeFiles, "Große Dateien", Tone::Files);
    add(parts.trash, "Papierkorb", Tone::Trash);
    add(parts.videos, "Videos", Tone::Videos);
    add(parts.screenshots, "Bildschirmfotos", Tone::Photos);
    // The parts are not de-duplicated; when they exceed the used space nothing is left over.
    const qint64 used = storage.used();
    list.append({QStringLiteral("Sonstiges"), Tone::Other, known >= used ? 0 : used - known});
    return list;
}

QString hint(const StorageInfo &storage)
{
    // The total is tested first to avoid dividing by zero. Exactly 90 of 100 stays neutral; 91 of
    // 100 warns.
    if (storage.total >= 1 && double(storage.used()) / double(storage.total) > 0.9)
        return QStringLiteral("Dein Speicher ist fast voll. Unten findest du, wo du am meisten Platz gewinnst.");
    return QStringLiteral("Hier siehst du, was Clearnook bisher gefunden hat.");
}

} // namespace OverviewText
