#pragma once

#include "StorageInfo.h"

#include <QList>
#include <QString>

#include <optional>

// The overview's storage figures worked out from plain values: the parts of the used space and
// the lines beside the ring.
namespace OverviewText {

// Which colour a part takes; the page maps it onto the theme.
enum class Tone { Caches, Logs, Files, Trash, Videos, Photos, Other };

struct Segment {
    QString name;
    Tone tone = Tone::Other;
    qint64 bytes = 0;
    bool operator==(const Segment &) const = default;
};

// What the services hold; a part without a figure is left out.
struct Parts {
    std::optional<qint64> caches; // caches, temporary items, container caches and system junk
    std::optional<qint64> logs;
    std::optional<qint64> largeFiles;
    std::optional<qint64> trash;
    std::optional<qint64> videos;
    std::optional<qint64> screenshots;
    bool operator==(const Parts &) const = default;
};

// The known parts in their order, then "Sonstiges": what the used space holds beyond them.
QList<Segment> segments(const Parts &parts, const StorageInfo &storage);
// "Dein Speicher ist fast voll …" above 90 % used, else the neutral sentence.
QString hint(const StorageInfo &storage);

// Sums that stop at the 64-bit limit instead of overflowing.
qint64 saturatingAdd(qint64 a, qint64 b);

} // namespace OverviewText
