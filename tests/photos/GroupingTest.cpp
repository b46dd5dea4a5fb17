// The grouping against its rules, case by case, and against the literal all-pairs loop on
// thousands of random sets built around every threshold.
#include "LiteralGrouping.h"
#include "PhotoGrouping.h"

#include <gtest/gtest.h>

#include <random>

using PhotoGrouping::Groups;
using PhotoGrouping::Printed;

namespace {

constexpr qint64 Base = 1711846800000; // 2024-03-31 01:00:00 UTC

// Twelve equal values make the colour difference of two greys the plain difference of their
// arguments: grey(0.5f) and grey(0.539f) are 0.039 apart.
QList<float> grey(float value) { return QList<float>(12, value); }

// Two calls with the same hash and no other arguments give equal photos, so a case spells out just
// what it varies. Leaving out createdMs means Base; a photo without a date needs std::nullopt.
Printed photo(quint64 hash, qint64 bytes = 1000000, std::optional<qint64> createdMs = Base, int width = 4032,
              int height = 3024, QList<float> colors = grey(0.5f))
{
    return Printed{width, height, createdMs, ImagePrint{hash, colors, bytes}};
}

// Fixes the type of the nested braces: groups({{1, 0}}) is one group with the members 1 and 0, in
// that order. The parentheses also keep the inner commas from splitting the arguments of a test
// macro.
QList<QList<int>> groups(std::initializer_list<QList<int>> list) { return QList<QList<int>>(list); }

} // namespace

namespace PhotoGrouping {
// GoogleTest finds this by the namespace of its argument, so it must stay in PhotoGrouping and
// can't move to the unnamed one. A failure then reads like "copies {0 2} near {1 0}".
void PrintTo(const Groups &groups, std::ostream *out)
{
    auto list = [&](const QList<QList<int>> &lists) {
        for (const QList<int> &members : lists) {
            *out << "{";
            // The last member is recognised by its value, which works because an index occurs once
            // in a group.
            for (int m : members)
                *out << m << (m == members.last() ? "" : " ");
            *out << "}";
        }
    };
    *out << "copies ";
    list(groups.duplicates);
    *out << " near ";
    list(groups.similar);
}
} // namespace PhotoGrouping

TEST(PhotoGroupingTest, FewerThanTwoPrintsGiveNoGroups)
{
    EXPECT_EQ(PhotoGrouping::group({}), Groups{});
    EXPECT_EQ(PhotoGrouping::group({photo(1)}), Groups{});
}

// 1011 and 0110 differ in three bits. The colour difference is the largest one over the positions
// both lists have: 0.05 and 0.3 give 0.3, and the third value of b has no partner. An empty list
// gives 1.0 even against itself, so photos without colours match nothing.
TEST(PhotoGroupingTest, DistanceAndColourDifference)
{
    ImagePrint a{0b1011, {0.1f, 0.5f}, 0};
    ImagePrint b{0b0110, {0.15f, 0.2f, 0.9f}, 0};
    EXPECT_EQ(a.distance(b), 3);
    EXPECT_FLOAT_EQ(a.colorDifference(b), 0.3f);
    ImagePrint none{0, {}, 0};
    EXPECT_EQ(none.colorDifference(a), 1.0f);
    EXPECT_EQ(none.colorDifference(none), 1.0f);
}

// The two flags are independent: equal photos without dates are copies but not near-identical, and
// hashes 3 bits apart give the reverse.
struct PairCase {
    const char *what;
    Printed a;
    Printed b;
    bool duplicate;
    bool similar;
};

// The cases sit on both sides of each limit. Copies need equal width and height, at most 2
// differing bits, and byte sizes less than 0.1 % apart: 999 of 1,000,000 passes and 1,000 does
// not, while a size of 0 or below matches any. Near-identical photos may differ in 8 bits and in
// size, but need two dates less than 600 s apart and side ratios about 0.02 apart at most.
TEST(PhotoGroupingTest, PairRules)
{
    const PairCase cases[] = {
        {"identical", photo(7), photo(7), true, true},
        {"turned sizes, same prints", photo(7, 1000000, Base, 4032, 3024), photo(7, 1000000, Base, 3024, 4032), false,
         false},
        {"hash 2 bits apart", photo(0), photo(0b11), true, true},
        {"hash 3 bits apart", photo(0), photo(0b111), false, true},
        {"hash 8 bits apart", photo(0), photo(0xff), false, true},
        {"hash 9 bits apart", photo(0), photo(0x1ff), false, false},
        {"bytes 999,001 of 1,000,000", photo(0, 999001), photo(0, 1000000), true, true},
        {"bytes 999,000 of 1,000,000", photo(0, 999000), photo(0, 1000000), false, true},
        {"bytes 0 on one side", photo(0, 0), photo(0, 1000000), true, true},
        {"bytes negative on one side", photo(0, -5), photo(0, 1000000), true, true},
        {"599 s apart", photo(0, 1), photo(0, 1, Base + 599000), true, true},
        {"599 s apart, other sizes", photo(0, 1), photo(0, 5, Base + 599000, 4000, 3000), false, true},
        {"600 s apart, other sizes", photo(0, 1), photo(0, 5, Base + 600000, 4000, 3000), false, false},
        {"599.999 s apart, other sizes", photo(0, 1), photo(0, 5, Base + 599999, 4000, 3000), false, true},
        {"no date, other sizes", photo(0, 1, std::nullopt), photo(0, 5, Base, 4000, 3000), false, false},
        {"no dates, same", photo(0, 1, std::nullopt), photo(0, 1, std::nullopt), true, false},
        {"colour 0.039", photo(0, 1, Base, 10, 10, grey(0.5f)), photo(0, 1, Base, 10, 10, grey(0.539f)), true, true},
        {"colour 0.05", photo(0, 1, Base, 10, 10, grey(0.5f)), photo(0, 1, Base, 10, 10, grey(0.55f)), false, true},
        {"colour 0.09", photo(0, 1, Base, 10, 10, grey(0.5f)), photo(0, 1, Base, 10, 10, grey(0.59f)), false, false},
        {"no colours", photo(0, 1, Base, 10, 10, {}), photo(0, 1, Base, 10, 10, {}), false, false},
        {"zero height", photo(0, 1, Base, 10, 0), photo(0, 1, Base + 1000, 30, 7), false, true},
        {"ratio 0.019 apart", photo(0, 1, Base, 1000, 1000), photo(0, 1, Base, 1019, 1000), false, true},
        {"ratio 0.021 apart", photo(0, 1, Base, 1000, 1000), photo(0, 1, Base, 1021, 1000), false, false},
    };
    for (const PairCase &c : cases) {
        // Names the failing row, since the expectations below are the same lines for every case.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PhotoGrouping::isDuplicate(c.a, c.b), c.duplicate);
        EXPECT_EQ(PhotoGrouping::isSimilar(c.a, c.b), c.similar);
        // The literal version has to meet the same table, because the random tests further down
        // take its answers as the truth.
        EXPECT_EQ(LiteralGrouping::isDuplicate(c.a, c.b), c.duplicate);
        EXPECT_EQ(LiteralGrouping::isSimilar(c.a, c.b), c.similar);
    }
}

TEST(PhotoGroupingTest, CopiesTakePartThroughTheirRootAlone)
{
    // 0–1 and 2–3 exact copies (2 bits apart), only 1–2 near-identical (8 bits): 1 and 3 are
    // left out of the near-identical groups, and 0 and 2 are not linked (10 bits).
    const QList<Printed> prints{photo(0x0000), photo(0x0003), photo(0x03ff), photo(0x0fff)};
    // The first list holds the copies and the second, empty here, the near-identical groups.
    const Groups expected{groups({{0, 1}, {2, 3}}), {}};
    EXPECT_EQ(PhotoGrouping::group(prints), expected);
    EXPECT_EQ(LiteralGrouping::group(prints), expected);
}

TEST(PhotoGroupingTest, RootOfCopiesStaysNearIdentical)
{
    // 0–2 exact copies, 0–1 and 1–2 near-identical: copies {0, 2}, near-identical {0, 1}, the
    // larger file first.
    const QList<Printed> prints{photo(0x0, 100), photo(0xf, 900, Base + 100), photo(0x0, 100, Base + 200)};
    // Area is equal throughout, so bytes decide: 900 puts photo 1 before photo 0. Photos 0 and 2
    // tie in both and keep their list order.
    const Groups expected{groups({{0, 2}}), groups({{1, 0}})};
    EXPECT_EQ(PhotoGrouping::group(prints), expected);
    EXPECT_EQ(LiteralGrouping::group(prints), expected);
}

TEST(PhotoGroupingTest, MembersLargerFirstThenListOrder)
{
    const QList<Printed> prints{photo(0, 100, Base, 100, 100), photo(0, 100, Base + 1, 100, 100),
                                photo(0, 100, Base + 2, 200, 50), photo(0x3, 0, Base + 3, 300, 300),
                                photo(0x3, 0, Base + 4, 300, 300)};
    // 0, 1 and 2 have the same area and bytes but 2 another shape: 0–1 copies, 2 near-identical
    // to neither (ratio 4 against 1); 3 and 4: larger, copies.
    const Groups result = PhotoGrouping::group(prints);
    // Just the copies are written out here; the near-identical groups are covered by the
    // comparison with the literal version. Photos 3 and 4 have 0 bytes, which doesn't keep them
    // from being copies.
    EXPECT_EQ(result.duplicates, groups({{3, 4}, {0, 1}}));
    EXPECT_EQ(result, LiteralGrouping::group(prints));
}

TEST(PhotoGroupingTest, UndatedGroupComesLast)
{
    // Copies need no dates and no closeness in time: 0 and 1 are undated, and 2 and 3 are
    // 86,400,000 ms, a whole day, apart. The second hash has 16 bits set, so the two pairs can't
    // mix.
    const QList<Printed> prints{photo(0x0, 100, std::nullopt), photo(0x0, 100, std::nullopt),
                                photo(0xff00ff00, 100, Base - 86400000), photo(0xff00ff00, 100, Base)};
    const Groups result = PhotoGrouping::group(prints);
    EXPECT_EQ(result.duplicates, groups({{2, 3}, {0, 1}}));
    EXPECT_EQ(result, LiteralGrouping::group(prints));
}

TEST(PhotoGroupingTest, EqualFirstDatesBySmallestMember)
{
    // The two hashes are 32 bits apart and alternate in the list. With all dates equal, the group
    // that holds photo 0 comes before the one that holds photo 1.
    const QList<Printed> prints{photo(0x0, 100), photo(0xffff0000ffff0000, 100), photo(0x0, 100),
                                photo(0xffff0000ffff0000, 100)};
    const Groups result = PhotoGrouping::group(prints);
    EXPECT_EQ(result.duplicates, groups({{0, 2}, {1, 3}}));
    EXPECT_EQ(result, LiteralGrouping::group(prints));
}

TEST(PhotoGroupingTest, UnionOrderDecidesTheRoot)
{
    // Copies 0–2, then 1–2 (0–1 differ in colour by 0.045): the root of {0, 1, 2} becomes 1, so 0
    // and 2 are left out of the near-identical groups and 1 stands there with 3.
    const QList<Printed> prints{
        photo(0x0, 100, Base, 4032, 3024, grey(0.5f)), photo(0x3, 100, Base, 4032, 3024, grey(0.545f)),
        photo(0x1, 100, Base, 4032, 3024, grey(0.52f)), photo(0x3f, 100, Base + 1000, 4032, 3024, grey(0.56f))};
    // Photo 3 is near-identical to 0, 1 and 2 alike (6, 4 and 5 bits), so its partner in the
    // result shows which one became the root. Code that joins the same pairs in another order can
    // end up with another root and fail here.
    const Groups result = PhotoGrouping::group(prints);
    EXPECT_EQ(result, LiteralGrouping::group(prints));
    EXPECT_EQ(result.duplicates, groups({{0, 1, 2}}));
    EXPECT_EQ(result.similar, groups({{1, 3}}));
}

namespace {

// Random sets built around every threshold: hashes a few bits from a handful of bases (around 2/3
// and 8/9 bits), colours on the 1/255 grid near 0.04 and 0.08 apart, dates in bursts with steps
// of 599 s, 600 s and a millisecond either side, no dates, turned and odd sizes, zero heights,
// byte sizes equal, 0.1 % apart, zero or negative, and exactly equal prints.
QList<Printed> randomSet(std::mt19937_64 &random, int n)
{
    // Gives 0 to count - 1; count must be above 0, as it is the divisor.
    auto pick = [&](int count) { return int(random() % quint64(count)); };
    const int baseCount = 1 + pick(4);
    QList<quint64> bases;
    for (int k = 0; k < baseCount; ++k)
        bases.append(random());
    // The order matters: most photos draw from the first three entries, see the pick of w and h
    // below.
    const QList<std::pair<int, int>> sizes{{4032, 3024}, {3024, 4032}, {4000, 3000}, {100, 0},
                                           {0, 0},       {1019, 1000}, {1000, 1000}, {1021, 1000}};
    const QList<qint64> steps{0, 1, 599000, 599999, 600000, 600001, 60000, 300000};
    QList<Printed> set;
    qint64 clock = Base + qint64(pick(1000)) * 1000;
    for (int k = 0; k < n; ++k) {
        if (!set.isEmpty() && pick(6) == 0) { // an equal print, perhaps with its own date and size
            Printed copy = set[pick(int(set.size()))];
            // Half of these take the current clock as their date; the others keep the date of the
            // photo they repeat, or its absence.
            if (pick(2) == 0)
                copy.createdMs = clock;
            set.append(copy);
            continue;
        }
        Printed p;
        quint64 hash = bases[pick(int(bases.size()))];
        // These are flips and not a distance: a bit hit twice returns to its old value, so 9 flips
        // may leave 7 bits changed. Two photos from one base add up their flips, as 4 and 4 can
        // make 8.
        const int flips = std::array{0, 1, 2, 3, 4, 8, 9, 12}[pick(8)];
        for (int f = 0; f < flips; ++f)
            hash ^= quint64(1) << pick(64);
        p.print.hash = hash;
        const int tone = 100 + pick(30);
        // On the 1/255 grid, 10 and 11 steps are 0.039 and 0.043, either side of 0.04; 20 and 21
        // are 0.078 and 0.082, either side of 0.08.
        const int spread = std::array{0, 10, 11, 20, 21, 22}[pick(6)];
        for (int c = 0; c < 12; ++c)
            p.print.colors.append(float(tone + (pick(3) == 0 ? spread : pick(spread + 1))) / 255.0f);
        // One photo in 40 keeps only 0 to 11 of its 12 colours, which covers lists of unequal
        // length and empty ones.
        if (pick(40) == 0)
            p.print.colors = p.print.colors.mid(0, pick(12));
        const qint64 byteBase = 1000000;
        p.print.bytes =
            std::array<qint64, 6>{byteBase, byteBase - 999, byteBase - 1000, 0, -1, byteBase + pick(5000)}[pick(6)];
        // Two times in three the choice is among the first three sizes, otherwise among all eight.
        // This keeps equal sizes, which copies need, frequent.
        const auto [w, h] = sizes[pick(pick(3) == 0 ? int(sizes.size()) : 3)];
        p.pixelWidth = w;
        p.pixelHeight = h;
        // The clock moves on even when the photo then gets no date, so the next dated one may be
        // several steps later.
        clock += steps[pick(int(steps.size()))];
        if (pick(10) != 0)
            p.createdMs = clock;
        set.append(p);
    }
    // Mostly in date order as the scan gives them, sometimes shuffled.
    if (pick(4) == 0)
        std::shuffle(set.begin(), set.end(), random);
    return set;
}

} // namespace

TEST(PhotoGroupingTest, EqualsTheLiteralLoopOnRandomSets)
{
    // The fixed seed makes a failure repeatable. Each round draws from the same generator, so
    // round 10 can't be rebuilt without the draws of the rounds before it.
    std::mt19937_64 random(20240331);
    int sets = 0, withDuplicates = 0, withSimilar = 0;
    for (int round = 0; round < 4000; ++round) {
        // From 0 to 47, so empty sets and single photos take part too.
        const int n = int(random() % 48);
        const QList<Printed> set = randomSet(random, n);
        const Groups literal = LiteralGrouping::group(set);
        // The second argument runs through 1, 2 and 3, and the result must not depend on it.
        const Groups fast = PhotoGrouping::group(set, 1 + int(round % 3));
        ASSERT_EQ(fast, literal) << "round " << round << ", " << n << " prints";
        ++sets;
        withDuplicates += !literal.duplicates.isEmpty();
        withSimilar += !literal.similar.isEmpty();
    }
    // The sets reach both kinds often enough to mean something.
    EXPECT_GT(withDuplicates, sets / 3);
    // With 4000 sets the bound is 1333, so at least 1334 must contain a near-identical group. A
    // change to randomSet that makes groups rare fails here instead of leaving a comparison of
    // empty results.
    EXPECT_GT(withSimilar, sets / 3);
}

// Sets of 500 to 1999 photos. Few rounds are enough work: an all-pairs loop over 1999 photos
// visits 1,997,001 pairs.
TEST(PhotoGroupingTest, EqualsTheLiteralLoopOnLargerSets)
{
    std::mt19937_64 random(7);
    for (int round = 0; round < 12; ++round) {
        const QList<Printed> set = randomSet(random, 500 + int(random() % 1500));
        ASSERT_EQ(PhotoGrouping::group(set), LiteralGrouping::group(set)) << "round " << round;
        // Compares two values of the second argument directly; the line above uses its default.
        ASSERT_EQ(PhotoGrouping::group(set, 1), PhotoGrouping::group(set, 8)) << "round " << round;
    }
}
