/*
 * Finds photos with close hashes and joins them into groups. group() files every hash under five
 * of its pieces, so that a photo meets only candidates with a nearly equal piece, judges these on
 * several threads, and then merges the accepted pairs on the calling thread into two union-find
 * forests, one for copies and one for near-identical shots. collect() turns a forest into sorted
 * index lists. The near-identical lists need the finished copy forest, since only its roots may
 * appear in them.
 */
#include "PhotoGrouping.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace PhotoGrouping {

// 4000 × 3000 and 1920 × 1080 give 1.333 and 1.778 and fail. Portrait and landscape versions of
// one size differ too, unless nearly square.
bool sameShape(const Printed &a, const Printed &b)
{
    if (a.pixelHeight < 1 || b.pixelHeight < 1)
        return true;
    const double ratioA = double(a.pixelWidth) / double(a.pixelHeight);
    const double ratioB = double(b.pixelWidth) / double(b.pixelHeight);
    return std::fabs(ratioA - ratioB) < 0.02;
}

bool closeInTime(const Printed &a, const Printed &b)
{
    // An undated photo is therefore never similar to another, but it can still be an exact copy,
    // as that test ignores dates.
    if (!a.createdMs || !b.createdMs)
        return false;
    const qint64 apart = *a.createdMs > *b.createdMs ? *a.createdMs - *b.createdMs : *b.createdMs - *a.createdMs;
    return apart < 600000;
}

// An unknown size cannot rule out a copy. Otherwise the limit is strict: 1000000 and 999001 bytes
// agree, 1000000 and 999000 do not.
static bool bytesAgree(qint64 a, qint64 b)
{
    if (a < 1 || b < 1)
        return true;
    const double larger = double(std::max(a, b));
    return std::fabs(double(a) - double(b)) / larger < 0.001;
}

// The distance is passed in so that group() can reuse the one it has already counted.
static bool duplicateAt(const Printed &a, const Printed &b, int distance)
{
    return a.pixelWidth == b.pixelWidth && a.pixelHeight == b.pixelHeight && distance <= 2
           && a.print.colorDifference(b.print) < 0.04f && bytesAgree(a.print.bytes, b.print.bytes);
}

static bool similarAt(const Printed &a, const Printed &b, int distance)
{
    return distance <= 8 && a.print.colorDifference(b.print) < 0.08f && sameShape(a, b) && closeInTime(a, b);
}

bool isDuplicate(const Printed &a, const Printed &b) { return duplicateAt(a, b, a.print.distance(b.print)); }

bool isSimilar(const Printed &a, const Printed &b) { return similarAt(a, b, a.print.distance(b.print)); }

namespace {

// The hash in five pieces of 13, 13, 13, 13 and 12 bits: hashes at most 8 bits apart agree within
// one bit on at least one piece (five pieces two or more bits apart would make 10).
constexpr int Pieces = 5;
constexpr int PieceShift[Pieces] = {0, 13, 26, 39, 52};
constexpr int PieceBits[Pieces] = {13, 13, 13, 13, 12};

quint32 piece(quint64 hash, int p) { return quint32(hash >> PieceShift[p]) & ((1u << PieceBits[p]) - 1); }

// Adds up the set bits within pairs, then groups of four, then bytes; the multiplication sums the
// eight byte counts into the top byte. For 0xFF the steps give 0xAA, 0x44 and 0x08, so 8.
inline int bitCount(quint64 x)
{
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return int((x * 0x0101010101010101ull) >> 56);
}

// A photo in a piece's bucket: its hash beside its index, so that a bucket reads in one sweep.
struct Member {
    quint64 hash;
    int index;
};

// The photos of each value of one piece, in ascending index order.
struct PieceIndex {
    // The members with value v lie from offsets[v] up to, but not including, offsets[v + 1], which
    // takes one entry more than there are values.
    std::vector<int> offsets;
    std::vector<Member> members;
};

enum class Edge : quint8 { Duplicate, Similar };

struct Pair {
    // The later photo of the pair; the earlier one is given by the slot of the list that holds the
    // pair.
    int j;
    Edge edge;
};

// Shortens the path while walking it, so even a lookup writes to `parent` and must not run on
// several threads at once.
int findRoot(std::vector<int> &parent, int index)
{
    while (parent[index] != index) {
        parent[index] = parent[parent[index]];
        index = parent[index];
    }
    return index;
}

// The root of i wins, so a root need not be the smallest member: after (0, 2) and (1, 2) the root
// of all three is 1. The order of the calls thus decides the roots.
void unite(std::vector<int> &parent, int i, int j)
{
    const int rootI = findRoot(parent, i);
    const int rootJ = findRoot(parent, j);
    if (rootI != rootJ)
        parent[rootJ] = rootI;
}

QList<QList<int>> collect(const QList<Printed> &photos, std::vector<int> &parent, const std::vector<bool> &exclude)
{
    const int n = int(photos.size());
    // Buckets by root, in the order of their smallest member.
    std::vector<int> bucketOf(n, -1);
    std::vector<std::vector<int>> buckets;
    for (int l = 0; l < n; ++l) {
        if (exclude[l])
            continue;
        // The root merely names the bucket; it may itself be excluded while its other members are
        // listed.
        const int root = findRoot(parent, l);
        if (bucketOf[root] < 0) {
            bucketOf[root] = int(buckets.size());
            buckets.emplace_back();
        }
        buckets[bucketOf[root]].push_back(l);
    }
    QList<QList<int>> groups;
    for (std::vector<int> &members : buckets) {
        if (members.size() < 2)
            continue;
        // Members arrive in ascending index order, and the stable sort keeps that order for equal
        // area and byte size.
        std::stable_sort(members.begin(), members.end(), [&](int a, int b) {
            const Printed &x = photos[a];
            const Printed &y = photos[b];
            const qint64 areaX = qint64(x.pixelWidth) * x.pixelHeight;
            const qint64 areaY = qint64(y.pixelWidth) * y.pixelHeight;
            if (areaX != areaY)
                return areaX > areaY;
            return x.print.bytes > y.print.bytes;
        });
        groups.append(QList<int>(members.begin(), members.end()));
    }
    // Being stable, this leaves groups with equal dates, or without any, in the order of their
    // smallest members.
    std::stable_sort(groups.begin(), groups.end(), [&](const QList<int> &a, const QList<int> &b) {
        const std::optional<qint64> &x = photos[a.first()].createdMs;
        const std::optional<qint64> &y = photos[b.first()].createdMs;
        if (!y)
            return bool(x);
        return x && *x > *y;
    });
    return groups;
}

} // namespace

Groups group(const QList<Printed> &photos, int threads)
{
    const int n = int(photos.size());
    if (n < 2)
        return {};

    std::vector<quint64> hashes(n);
    for (int k = 0; k < n; ++k)
        hashes[k] = photos[k].print.hash;

    // A counting sort for each piece: counts are stored one place further on, then summed. Counts
    // of 2, 0 and 1 become the offsets 0, 2, 2, 3.
    std::vector<PieceIndex> index(Pieces);
    for (int p = 0; p < Pieces; ++p) {
        PieceIndex &table = index[p];
        const int values = 1 << PieceBits[p];
        table.offsets.assign(values + 1, 0);
        for (int k = 0; k < n; ++k)
            ++table.offsets[piece(hashes[k], p) + 1];
        for (int v = 0; v < values; ++v)
            table.offsets[v + 1] += table.offsets[v];
        table.members.resize(n);
        // The next free place for each value. Filling in ascending k keeps every bucket sorted by
        // index, which the binary search below relies on.
        std::vector<int> fill(table.offsets.begin(), table.offsets.end() - 1);
        for (int k = 0; k < n; ++k)
            table.members[fill[piece(hashes[k], p)]++] = {hashes[k], k};
    }

    // The pairs (i, j), j > i, whose hashes are at most 8 bits apart, judged; each is taken at the
    // first piece on which the two agree within one bit.
    auto pairsOf = [&](int i, std::vector<Pair> &out) {
        out.clear();
        const quint64 hash = hashes[i];
        for (int p = 0; p < Pieces; ++p) {
            const PieceIndex &table = index[p];
            const quint32 own = piece(hash, p);
            // Looks up the photo's own value, then each value one bit away: 14 buckets for a
            // 13-bit piece, 13 for the 12-bit one.
            for (int flip = -1; flip < PieceBits[p]; ++flip) {
                const quint32 value = flip < 0 ? own : own ^ (1u << flip);
                const Member *begin = table.members.data() + table.offsets[value];
                const Member *end = table.members.data() + table.offsets[value + 1];
                // Starts behind i, so a pair is found only from its smaller index and a photo
                // never meets itself.
                const Member *at =
                    std::upper_bound(begin, end, i, [](int wanted, const Member &m) { return wanted < m.index; });
                for (; at != end; ++at) {
                    const quint64 difference = hash ^ at->hash;
                    const int distance = bitCount(difference);
                    if (distance > 8)
                        continue;
                    // Close hashes can agree on several pieces; without this test the pair would
                    // be listed once for each of them.
                    bool earlier = false;
                    for (int q = 0; q < p && !earlier; ++q)
                        earlier = bitCount(piece(difference, q)) <= 1;
                    if (earlier)
                        continue;
                    const int j = at->index;
                    // Copies are tested first, so a pair counts as a copy or as similar, not both.
                    if (duplicateAt(photos[i], photos[j], distance))
                        out.push_back({j, Edge::Duplicate});
                    else if (similarAt(photos[i], photos[j], distance))
                        out.push_back({j, Edge::Similar});
                }
            }
        }
        // Candidates come out by piece and flipped bit; the merge needs them by j to give the same
        // roots on every run.
        std::sort(out.begin(), out.end(), [](const Pair &a, const Pair &b) { return a.j < b.j; });
    };

    // hardware_concurrency() may return 0 when the number is not known.
    if (threads <= 0)
        threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, 64);

    std::vector<int> duplicateParent(n), similarParent(n);
    for (int k = 0; k < n; ++k)
        duplicateParent[k] = similarParent[k] = k;

    // Blocks of photos are judged in parallel, then their pairs are applied in (i, j) order.
    constexpr int BlockSize = 4096;
    std::vector<std::vector<Pair>> found(BlockSize);
    // The last photo has no later partner, so the loop ends at n - 1.
    for (int blockStart = 0; blockStart < n - 1; blockStart += BlockSize) {
        const int blockEnd = std::min(n - 1, blockStart + BlockSize);
        std::atomic<int> next{blockStart};
        auto work = [&] {
            // The shared counter hands each i to one thread, which writes only to that photo's
            // slot, so no lock is needed.
            for (int i = next++; i < blockEnd; i = next++)
                pairsOf(i, found[i - blockStart]);
        };
        // About one thread per 64 photos, with the calling thread as one of them: 100 photos need
        // two, so one helper starts.
        const int helpers = std::min(threads, (blockEnd - blockStart + 63) / 64) - 1;
        std::vector<std::thread> pool;
        for (int t = 0; t < helpers; ++t)
            pool.emplace_back(work);
        work();
        // The merge reads every slot of the block, so all helpers must have ended.
        for (std::thread &thread : pool)
            thread.join();
        for (int i = blockStart; i < blockEnd; ++i) {
            for (const Pair &pair : found[i - blockStart])
                unite(pair.edge == Edge::Duplicate ? duplicateParent : similarParent, i, pair.j);
            found[i - blockStart].clear();
        }
    }

    Groups groups;
    groups.duplicates = collect(photos, duplicateParent, std::vector<bool>(n, false));
    std::vector<bool> leaveOut(n);
    // Every copy except the root of its set is kept out of the near-identical lists.
    for (int k = 0; k < n; ++k)
        leaveOut[k] = findRoot(duplicateParent, k) != k;
    groups.similar = collect(photos, similarParent, leaveOut);
    return groups;
}

} // namespace PhotoGrouping
