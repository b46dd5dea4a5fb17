/*
 * Sorts prints into exact copies and look-alikes by testing each pair i < j and joining matches in
 * two union-find forests, one per kind. A pair that passes the duplicate test is not tried as
 * similar. Both forests then go through the same step, which buckets members by root, sorts them
 * and orders the groups. The duplicate forest must be finished before the similar one is
 * collected, since its non-root members are left out there. Results are indices into the input
 * list.
 */
#pragma once

#include "PhotoGrouping.h"

#include <QHash>
#include <QSet>

#include <limits>

#include <algorithm>
#include <bit>
#include <vector>

// The grouping word for word as first written: every pair tried in order, one hash map of buckets
// per kind. The only addition is the order of groups with equal first dates, which the map leaves
// open: here, as in the service, by their smallest member index.
namespace LiteralGrouping {

// Halves the path while it climbs: each visited node is hooked to its grandparent, so a lookup
// changes `parent` too.
inline int find(std::vector<int> &parent, int x)
{
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

// The root of j goes under that of i, with no ranking. If 0 matches 2 and then 1 matches 2, 2 goes
// under 0 and 0 under 1: the root is 1, not the smallest member.
inline void unionOf(std::vector<int> &parent, int i, int j)
{
    const int ri = find(parent, i);
    const int rj = find(parent, j);
    if (ri != rj)
        parent[rj] = ri;
}

inline int distance(const ImagePrint &a, const ImagePrint &b) { return std::popcount(a.hash ^ b.hash); }

inline float colorDifference(const ImagePrint &a, const ImagePrint &b)
{
    // With no colours on one side the answer is 1, which fails both limits below.
    const qsizetype pairs = std::min(a.colors.size(), b.colors.size());
    if (pairs == 0)
        return 1.0f;
    float largest = 0;
    for (qsizetype k = 0; k < pairs; ++k) {
        const float d = a.colors[k] > b.colors[k] ? a.colors[k] - b.colors[k] : b.colors[k] - a.colors[k];
        if (d > largest)
            largest = d;
    }
    return largest;
}

inline bool isDuplicate(const PhotoGrouping::Printed &a, const PhotoGrouping::Printed &b)
{
    if (a.pixelWidth != b.pixelWidth || a.pixelHeight != b.pixelHeight)
        return false;
    if (distance(a.print, b.print) > 2)
        return false;
    if (!(colorDifference(a.print, b.print) < 0.04f))
        return false;
    // A size below 1 counts as unknown, and hash and colours decide alone.
    if (a.print.bytes < 1 || b.print.bytes < 1)
        return true;
    const double x = double(a.print.bytes), y = double(b.print.bytes);
    // Relative to the larger: 999100 against 1000000 bytes gives 0.0009 and passes, 999000 gives
    // 0.001 and does not.
    return (x > y ? x - y : y - x) / (x > y ? x : y) < 0.001;
}

inline bool isSimilar(const PhotoGrouping::Printed &a, const PhotoGrouping::Printed &b)
{
    if (distance(a.print, b.print) > 8)
        return false;
    if (!(colorDifference(a.print, b.print) < 0.08f))
        return false;
    if (a.pixelHeight >= 1 && b.pixelHeight >= 1) {
        const double ra = double(a.pixelWidth) / double(a.pixelHeight);
        const double rb = double(b.pixelWidth) / double(b.pixelHeight);
        if (!((ra > rb ? ra - rb : rb - ra) < 0.02))
            return false;
    }
    if (!a.createdMs || !b.createdMs)
        return false;
    const qint64 apart = *a.createdMs > *b.createdMs ? *a.createdMs - *b.createdMs : *b.createdMs - *a.createdMs;
    // Ten minutes in milliseconds; exactly ten minutes apart is too far.
    return apart < 600000;
}

inline PhotoGrouping::Groups group(const QList<PhotoGrouping::Printed> &prints)
{
    using PhotoGrouping::Printed;
    const int n = int(prints.size());
    if (n < 2)
        return {};
    std::vector<int> dupParent(n), simParent(n);
    for (int k = 0; k < n; ++k)
        dupParent[k] = simParent[k] = k;

    for (int i = 0; i < n - 1; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (LiteralGrouping::isDuplicate(prints[i], prints[j])) {
                unionOf(dupParent, i, j);
                continue;
            }
            if (LiteralGrouping::isSimilar(prints[i], prints[j]))
                unionOf(simParent, i, j);
        }
    }

    auto collect = [&](std::vector<int> &parent, const QSet<int> &exclude) {
        QHash<int, QList<int>> buckets;
        QList<int> firstSeen; // the map's order, pinned down: by smallest member
        for (int l = 0; l < n; ++l) {
            if (exclude.contains(l))
                continue;
            const int r = find(parent, l);
            if (!buckets.contains(r))
                firstSeen.append(r);
            buckets[r].append(l);
        }
        QList<QList<int>> groups;
        for (int root : firstSeen) {
            QList<int> members = buckets.value(root);
            if (members.size() < 2)
                continue;
            // Largest picture first, then the most bytes; equal ones keep their index order.
            std::stable_sort(members.begin(), members.end(), [&](int a, int b) {
                const qint64 areaA = qint64(prints[a].pixelWidth) * prints[a].pixelHeight;
                const qint64 areaB = qint64(prints[b].pixelWidth) * prints[b].pixelHeight;
                if (areaA != areaB)
                    return areaA > areaB;
                return prints[a].print.bytes > prints[b].print.bytes;
            });
            groups.append(members);
        }
        // Newest group first, dated by its leading member alone.
        std::stable_sort(groups.begin(), groups.end(), [&](const QList<int> &a, const QList<int> &b) {
            const auto &da = prints[a.first()].createdMs;
            const auto &db = prints[b.first()].createdMs;
            // A missing date is the most distant past.
            const qint64 ta = da ? *da : std::numeric_limits<qint64>::min();
            const qint64 tb = db ? *db : std::numeric_limits<qint64>::min();
            return ta > tb;
        });
        return groups;
    };

    PhotoGrouping::Groups result;
    result.duplicates = collect(dupParent, {});
    // Of each set of copies just the root may still join a similar group.
    QSet<int> leaveOut;
    for (int l = 0; l < n; ++l)
        if (find(dupParent, l) != l)
            leaveOut.insert(l);
    result.similar = collect(simParent, leaveOut);
    return result;
}

} // namespace LiteralGrouping
