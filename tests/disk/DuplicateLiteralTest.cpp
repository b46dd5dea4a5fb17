/*
 * Checks the duplicate scanner against a second implementation, on trees made from a seed. For
 * each seed one tree is written to a temporary folder, and both sides then search it at two
 * floors. Their folder groups and file groups are reduced to sets of paths and must be equal, so
 * names, sizes and ids are not compared here.
 */
#include "DuplicateLiteral.h"
#include "DuplicateScanner.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <random>
#include <set>

// The literal folder steps compared with the scanner on random trees of copied folders. Groups of
// equal waste may come in either order, so both sides are compared as sets.
namespace {

using DuplicateLiteral::Literal;

// A random tree: some original folders of small files, copied whole, nested or changed a little.
void generate(const QString &root, unsigned seed)
{
    std::minstd_rand random(seed);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    std::function<void(const QString &, int)> fill = [&](const QString &folder, int depth) {
        QDir().mkpath(folder);
        // Four sizes and three letters give only twelve contents, so unrelated files match by
        // chance too.
        const int files = pick(4);
        for (int i = 0; i < files; ++i)
            TestFiles::writeFile(folder + QStringLiteral("/f%1").arg(pick(3)),
                                 QByteArray(100 + 50 * pick(4), char('a' + pick(3))));
        if (depth < 4) {
            const int folders = pick(3);
            for (int i = 0; i < folders; ++i)
                fill(folder + QStringLiteral("/d%1").arg(pick(3)), depth + 1);
        }
    };
    const auto copy = [](const QString &from, const QString &to) {
        QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QDir().mkpath(to);
        while (it.hasNext()) {
            const QString path = it.next();
            // The rest keeps its leading slash: "/o0/d1/f2" below "/o0" becomes "/d1/f2" below the
            // target.
            const QString target = to + path.mid(from.size());
            if (QFileInfo(path).isDir())
                QDir().mkpath(target);
            else
                QFile::copy(path, target);
        }
    };
    for (int i = 0; i < 3; ++i) {
        const QString original = root + QStringLiteral("/o%1").arg(i);
        fill(original, 0);
        // The limit is drawn anew at each check: the first copy is certain, a second needs a draw
        // of 1 or 2, a third a draw of 2.
        for (int c = 0; c < 1 + pick(3); ++c) {
            const QString target = root + QStringLiteral("/c%1-%2/%3").arg(i).arg(c).arg(pick(2) ? "x" : "y");
            copy(original, target);
            // No other file has 120 bytes, so this copy differs from its original, yet two changed
            // copies of one original are equal again.
            if (pick(3) == 0) // a changed copy
                TestFiles::writeFile(target + QStringLiteral("/changed"), QByteArray(120, 'z'));
        }
    }
}

std::set<std::set<QString>> asSets(const QList<DupGroup> &groups)
{
    std::set<std::set<QString>> sets;
    for (const DupGroup &group : groups) {
        std::set<QString> paths;
        for (const DupItem &item : group.items)
            paths.insert(item.url);
        sets.insert(paths);
    }
    return sets;
}

TEST(DuplicateFolders, SameGroupsAsTheLiteralSteps)
{
    for (unsigned seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        generate(dir.path(), seed);
        // A single file has at most 250 bytes, so 400 is above each of them, while a folder's
        // files can add up to more.
        for (const qint64 floor : {qint64(0), qint64(400)}) {
            Literal literal(dir.path(), floor);
            literal.run();
            DuplicateScanner::Options options;
            // This folder is never made, so applications in the real home cannot declare package
            // types that alter the result.
            options.home = dir.path() + QStringLiteral("/no-home");
            const auto result = DuplicateScanner::scan({{QStringLiteral("R"), dir.path()}}, floor, {}, options);
            EXPECT_EQ(asSets(result.folders), literal.folderGroups) << floor;
            EXPECT_EQ(asSets(result.files), literal.fileGroups) << floor;
        }
    }
}

} // namespace
