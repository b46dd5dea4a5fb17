#pragma once

#include "ImagePrint.h"

#include <QList>

#include <optional>

// Exact copies and near-identical shots among fingerprinted photos.
namespace PhotoGrouping {

// What the comparison needs of one fingerprinted photo.
struct Printed {
    int pixelWidth = 0;
    int pixelHeight = 0;
    // Creation instant in milliseconds since 1970 (UTC); none when the photo has no date.
    std::optional<qint64> createdMs;
    ImagePrint print;
};

// Same pixel size, hash distance ≤ 2, colour difference < 0.04 and byte sizes within 0.1 % of the
// larger one (or a size below 1 on either side).
bool isDuplicate(const Printed &a, const Printed &b);
// Hash distance ≤ 8, colour difference < 0.08, the same shape and taken less than 600 s apart.
bool isSimilar(const Printed &a, const Printed &b);
// Aspect ratios within 0.02; a height below 1 on either side passes.
bool sameShape(const Printed &a, const Printed &b);
// Both dated, less than 600 s apart.
bool closeInTime(const Printed &a, const Printed &b);

// Groups as indices into the list handed to group(), in their final order.
struct Groups {
    QList<QList<int>> duplicates;
    QList<QList<int>> similar;
    bool operator==(const Groups &) const = default;
};

// Exact-copy and near-identical groups. Every pair (i, j), i < j, is judged as if all pairs were
// tried in order: an exact copy unites i and j among the copies, otherwise a near-identical pair
// unites them among the near-identical photos; only the pairs whose hashes are at most 8 bits
// apart are looked at, found through an index of five pieces of the hash. Each set of
// copies takes part in the near-identical groups through its root alone. Members run larger
// pixel area first, then larger byte size, then list order; groups run by their first member's
// date, newest first, undated last, equal dates by their smallest member index.
//
// `threads` looks for pairs in parallel (0: one per processor); the result is the same.
Groups group(const QList<Printed> &photos, int threads = 0);

} // namespace PhotoGrouping
