/*
 * Builds small trees in temporary folders, has them measured, and compares the lists and sizes
 * with what the files really allocate. Expected sizes are read back after a file is made, because
 * file systems hand out whole blocks. The helpers turn a result into lines of text, so a failed
 * comparison prints the whole list. Many tests run with one, two and eight workers against the
 * same expectation, since sharing out the work must not change the result.
 */
#include "DiskAnalyzer.h"
#include "ByteText.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include <mutex>
#include <random>

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

using DiskAnalyzer::Result;
using TestFiles::allocatedOf;

// A decimal million, the unit of the small file limit, not 1,048,576.
constexpr qint64 MB = 1'000'000;
constexpr int everyWay[] = {1, 2, 8};

// A tree in a temporary folder; paths relative to it.
class Tree
{
public:
    QString path(const QString &relative = {}) const
    {
        // Without the folder every path would start at "/": stop the test here.
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        return relative.isEmpty() ? dir.path() : dir.path() + u'/' + relative;
    }
    // ASSERT_TRUE leaves only this method. The test is marked as failed but runs on.
    void folder(const QString &relative) const { ASSERT_TRUE(QDir().mkpath(path(relative))) << relative.toStdString(); }
    // A file with `bytes` allocated (0: empty); returns what it really allocates.
    qint64 file(const QString &relative, qint64 bytes) const
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
        // functions. Tests ask for paths such as a/below without making the folder first, so
        // allocate has to create it.
        EXPECT_TRUE(TestFiles::allocate(path(relative), bytes)) << relative.toStdString();
        return allocatedOf(path(relative));
    }
    // The target is stored as given, so callers pass a full path; a relative one would be resolved
    // from the link's own folder.
    void link(const QString &target, const QString &relative) const
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData()), 0);
    }

    // Removes the folder and its contents when the Tree is destroyed, so it must outlive each
    // measurement.
    QTemporaryDir dir;
};

// Measures one root named Probe. Without a home it passes a folder inside the tree that the tests
// never create, so the rule for cloud folders matches nothing.
Result measure(const Tree &tree, const QString &rootRelative = {}, int workers = 0, const QString &home = {},
               std::vector<QString> *texts = nullptr)
{
    std::mutex mutex;
    return DiskAnalyzer::analyze(
        {{QStringLiteral("Probe"), tree.path(rootRelative)}},
        home.isEmpty() ? tree.path(QStringLiteral("no-home")) : home,
        [&](const QString &text) {
            // The callback can be called from several workers at once. The list is read only after
            // analyze has returned, which needs no lock.
            std::lock_guard lock(mutex);
            if (texts)
                texts->push_back(text);
        },
        workers);
}

// "name size" per entry of a list, with "/" after a folder that opens, " pkg" after a package and
// " lump" after a folder's small files.
std::vector<std::string> listed(const Result &result, const QString &path)
{
    // children fills this list in step with the entries: opens[i] belongs to entries[i].
    QList<bool> opens;
    const QList<DiskEntry> entries = result.children(path, &opens);
    std::vector<std::string> lines;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const DiskEntry &e = entries[i];
        // A folder with a list of its own reads "d/ 4096", one without reads "e 4096", so the text
        // also records where the lists end.
        std::string line = e.name.toStdString() + (opens[i] ? "/ " : " ") + std::to_string(e.size);
        if (e.isPackage)
            line += " pkg";
        if (e.kind == DiskEntry::Kind::SmallFiles)
            line += " lump";
        lines.push_back(line);
    }
    return lines;
}

// Every list of the result, depth first, as text.
std::string everything(const Result &result, const QString &path)
{
    std::string text = path.toStdString() + " " + std::to_string(result.size(path)) + "\n";
    QList<bool> opens;
    const QList<DiskEntry> entries = result.children(path, &opens);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        text += "  " + entries[i].path.toStdString() + " " + std::to_string(entries[i].size) + "\n";
        // Only entries with a list are followed, so the recursion ends at the deepest folders that
        // have one.
        if (opens[i])
            text += everything(result, entries[i].path);
    }
    return text;
}

TEST(DiskAnalyzer, SmallFilesAreLumpedBelowOneMillionBytes)
{
    // The limit itself is not small: 999,999 bytes are lumped, 1,000,000 are listed.
    const std::pair<qint64, bool> cases[] = {
        {0, true}, {1, true}, {999'999, true}, {1'000'000, false}, {1'000'001, false}, {5 * MB, false},
    };
    for (const auto &[bytes, small] : cases)
        EXPECT_EQ(bytes < DiskAnalyzer::smallFileLimit, small) << bytes;

    // Allocated sizes come in blocks: 244 and 245 blocks of 4 KiB lie on either side.
    Tree tree;
    // 244 × 4096 = 999,424 is 576 bytes under the limit; 245 × 4096 = 1,003,520 is 3,520 over it.
    const qint64 below = tree.file("a/below", 999'424);
    const qint64 above = tree.file("a/above", 1'003'520);
    // Makes sure the file system really allocated sizes on both sides of the limit. With another
    // block size the test stops here, not at a puzzling list.
    ASSERT_LT(below, DiskAnalyzer::smallFileLimit);
    ASSERT_GE(above, DiskAnalyzer::smallFileLimit);
    for (int workers : everyWay) {
        const Result result = measure(tree, {}, workers);
        EXPECT_EQ(listed(result, tree.path("a")),
                  (std::vector<std::string>{"above " + std::to_string(above),
                                            "1 kleinere Dateien " + std::to_string(below) + " lump"}))
            << workers;
    }
}

TEST(DiskAnalyzer, ListsSizesAndDepths)
{
    Tree tree;
    const qint64 big = tree.file("Big.mov", 2 * MB);
    const qint64 small1 = tree.file("notes.txt", 4096);
    const qint64 small2 = tree.file("todo.txt", 8192);
    tree.file("empty", 0);
    // Folders one to five levels down; files at depths 5, 6 and 8.
    tree.folder("a/b/c/d/e/f/g");
    // Depth counts from the root: a is 1 and d is 4, so five.bin lies at 5, six.bin in e at 6 and
    // eight.bin in g at 8.
    const qint64 atFive = tree.file("a/b/c/d/five.bin", 2 * MB);
    const qint64 atSix = tree.file("a/b/c/d/e/six.bin", 3 * MB);
    const qint64 atEight = tree.file("a/b/c/d/e/f/g/eight.bin", 1 * MB + 4096);
    const qint64 smallAtSix = tree.file("a/b/c/d/e/small", 4096);
    // A folder of only empty files, sub-folders and links: size 0, listed nowhere.
    tree.file("nothing/zero", 0);
    tree.folder("nothing/sub/deeper");
    tree.link(tree.path("Big.mov"), "nothing/link");
    tree.folder("Lib.bundle/Contents");
    const qint64 inPackage = tree.file("Lib.bundle/Contents/data", 2 * MB);
    // If this link were followed, everything below a would count twice.
    tree.link(tree.path("a"), "link-to-a");

    // All that lies below e is added to e. The folders a, b and c hold nothing besides the next
    // folder, so their size equals that of d.
    const qint64 e = atSix + atEight + smallAtSix;
    const qint64 d = e + atFive;
    const qint64 total = big + small1 + small2 + d + inPackage;
    for (int workers : everyWay) {
        SCOPED_TRACE(workers);
        const Result result = measure(tree, {}, workers);
        ASSERT_EQ(result.roots.size(), 1);
        EXPECT_EQ(result.roots[0].path, tree.path());
        EXPECT_EQ(result.roots[0].name, "Probe");
        EXPECT_EQ(result.roots[0].size, total);
        EXPECT_TRUE(result.roots[0].isFolder);
        EXPECT_EQ(result.measured, total);
        EXPECT_EQ(result.size(tree.path()), total);

        // Largest first, with the small files at the end. Big.mov and Lib.bundle hold the same 2
        // MB, so their names decide. The lump counts three files because the empty one is
        // included, though it adds no bytes; the link to a is not counted.
        EXPECT_EQ(listed(result, tree.path()),
                  (std::vector<std::string>{"a/ " + std::to_string(d), "Big.mov " + std::to_string(big),
                                            "Lib.bundle/ " + std::to_string(inPackage) + " pkg",
                                            "3 kleinere Dateien " + std::to_string(small1 + small2) + " lump"}));
        EXPECT_EQ(listed(result, tree.path("a/b/c")), (std::vector<std::string>{"d/ " + std::to_string(d)}));
        // The folder five levels down is listed with every byte below it, and has no list.
        EXPECT_EQ(listed(result, tree.path("a/b/c/d")),
                  (std::vector<std::string>{"e " + std::to_string(e), "five.bin " + std::to_string(atFive)}));
        EXPECT_EQ(result.size(tree.path("a/b/c/d/e")), e);
        EXPECT_TRUE(listed(result, tree.path("a/b/c/d/e")).empty());
        EXPECT_FALSE(result.hasChildren(tree.path("a/b/c/d/e")));
        EXPECT_TRUE(result.hasChildren(tree.path("a/b/c/d")));
        // f lies below the last level that is kept, so asking for it gives 0 although it holds
        // eight.bin. Its bytes are found in the size of e.
        EXPECT_EQ(result.size(tree.path("a/b/c/d/e/f")), 0);
        EXPECT_EQ(result.size(tree.path("nothing")), 0);
        EXPECT_TRUE(listed(result, tree.path("nothing")).empty());
        // The package has a list like any folder.
        EXPECT_EQ(listed(result, tree.path("Lib.bundle")),
                  (std::vector<std::string>{"Contents/ " + std::to_string(inPackage)}));
        // Paths outside, and spelt otherwise.
        EXPECT_TRUE(result.children(tree.path("missing")).isEmpty());
        EXPECT_TRUE(result.children("/").isEmpty());
        // The doubled slash and the final dot are cleaned away, which leaves a/b/c, and that is as
        // large as d.
        EXPECT_EQ(result.size(tree.path("a/b/") + "/c/."), d);
        // 1 + 5 + 3 + 2. The folders f and g are measured but lie too deep to be kept, so they are
        // not in the count.
        EXPECT_EQ(result.folderCount(), 11); // the root, a … e, nothing, sub, deeper, Lib.bundle, Contents
    }
}

TEST(DiskAnalyzer, EntriesCarryPathsAndKinds)
{
    Tree tree;
    tree.file("Docs/report.pdf", 2 * MB);
    tree.file("Docs/a", 4096);
    tree.file("Docs/\x01klein", 4096); // a real name that the small files' path also spells
    tree.folder("Docs/Sub.app/Contents");
    tree.file("Docs/Sub.app/Contents/x", 3 * MB);
    const Result result = measure(tree);
    const QList<DiskEntry> entries = result.children(tree.path("Docs"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].path, tree.path("Docs/Sub.app"));
    // The name drops the extension .app while the path keeps it, so the path is the one to use for
    // finding the item on disk.
    EXPECT_EQ(entries[0].name, "Sub"); // the Finder's name
    EXPECT_TRUE(entries[0].isFolder);
    EXPECT_TRUE(entries[0].isPackage);
    // canOpen is a separate question from having a list: children marks Lib.bundle as opening in
    // the test above, yet a package answers false here.
    EXPECT_FALSE(entries[0].canOpen());
    EXPECT_EQ(entries[1].path, tree.path("Docs/report.pdf"));
    EXPECT_EQ(entries[1].name, "report.pdf");
    EXPECT_FALSE(entries[1].isFolder);
    EXPECT_EQ(entries[1].kind, DiskEntry::Kind::Item);
    // The real file and the entry for the small files have the same path here, so only the kind
    // tells them apart.
    EXPECT_EQ(entries[2].path, tree.path("Docs/\x01klein"));
    EXPECT_EQ(entries[2].name, "2 kleinere Dateien");
    EXPECT_EQ(entries[2].kind, DiskEntry::Kind::SmallFiles);
    EXPECT_FALSE(entries[2].isFolder);
}

TEST(DiskAnalyzer, EqualSizesInByteOrderOfNames)
{
    Tree tree;
    // Made in no particular order, so the sorted result cannot come from the order of creation.
    // The names b and B need a file system that distinguishes case.
    for (const char *name : {"b", "B", "a", "ä", "a b", "a-b", "a.b"})
        tree.file(QString::fromUtf8("f/") + QString::fromUtf8(name), MB + 4096);
    // With 4 KiB blocks the files above take 246 blocks and this one 247, so z is the largest by
    // one block and comes first.
    tree.file("f/z", MB + 8192);
    tree.file("f/tiny", 4096);
    for (int workers : everyWay) {
        std::vector<std::string> names;
        for (const DiskEntry &e : measure(tree, {}, workers).children(tree.path("f")))
            names.push_back(e.name.toStdString());
        // Bytes are compared, not letters: B (0x42) comes before a (0x61), then blank (0x20),
        // hyphen (0x2D) and dot (0x2E) order the names that start with a, and ä follows all ASCII
        // names because its UTF-8 form starts with 0xC3. The small files stay last.
        EXPECT_EQ(names, (std::vector<std::string>{"z", "B", "a", "a b", "a-b", "a.b", "b", "ä", "1 kleinere Dateien"}))
            << workers;
    }
}

// Hard links count at each path; links add nothing and are not followed; cloud folders of the
// home are neither counted nor listed.
TEST(DiskAnalyzer, LinksAndCloudFolders)
{
    Tree tree;
    const qint64 film = tree.file("home/Movies/film.mov", 2 * MB);
    // A hard link is a second name for the same data, not a link to be skipped, so the film's
    // bytes are expected twice in the total.
    ASSERT_EQ(::link(QFile::encodeName(tree.path("home/Movies/film.mov")).constData(),
                     QFile::encodeName(tree.path("home/Movies/again.mov")).constData()),
              0);
    tree.link(tree.path("home/Movies"), "home/Shortcut");
    tree.link(tree.path("home/Movies/film.mov"), "home/film-link.mov");
    tree.file("home/Library/CloudStorage/Dropbox/big", 2 * MB);
    tree.file("home/Library/Mobile Documents/com~apple~CloudDocs/big", 2 * MB);
    const qint64 prefs = tree.file("home/Library/Preferences/p.plist", 4096);
    tree.file("home/Library/CloudStorageX/big", 2 * MB); // only the exact folders are left out
    const qint64 x = allocatedOf(tree.path("home/Library/CloudStorageX/big"));
    for (int workers : everyWay) {
        SCOPED_TRACE(workers);
        const Result result = measure(tree, "home", workers, tree.path("home"));
        // value(0) gives a default entry if there is no root, so a failure shows up as a wrong
        // size and not as a crash.
        EXPECT_EQ(result.roots.value(0).size, 2 * film + prefs + x);
        EXPECT_EQ(listed(result, tree.path("home/Movies")),
                  (std::vector<std::string>{"again.mov " + std::to_string(film), "film.mov " + std::to_string(film)}));
        // CloudStorage and Mobile Documents hold 2 MB each and must not appear at all, not even
        // with size 0.
        EXPECT_EQ(
            listed(result, tree.path("home/Library")),
            (std::vector<std::string>{"CloudStorageX/ " + std::to_string(x), "Preferences/ " + std::to_string(prefs)}));
    }
    EXPECT_TRUE(DiskAnalyzer::isCloudFolder("/Users/a/Library/CloudStorage", "/Users/a"));
    // Anything below a cloud folder counts as part of it. The cases after this show that the
    // folder's name must match whole and in its exact case, and that it must lie in the given
    // home.
    EXPECT_TRUE(DiskAnalyzer::isCloudFolder("/Users/a/Library/Mobile Documents/x/y", "/Users/a"));
    EXPECT_FALSE(DiskAnalyzer::isCloudFolder("/Users/a/Library/CloudStorageX", "/Users/a"));
    EXPECT_FALSE(DiskAnalyzer::isCloudFolder("/Users/a/Library/cloudstorage", "/Users/a"));
    EXPECT_FALSE(DiskAnalyzer::isCloudFolder("/Users/b/Library/CloudStorage", "/Users/a"));
    // A root inside a cloud folder measures nothing.
    const Result inside = measure(tree, "home/Library/CloudStorage", 0, tree.path("home"));
    EXPECT_EQ(inside.roots.value(0).size, 0);
}

// What cannot be read whole is left out, and the measurement completes: a name that is not
// UTF-8, a chain of folders deeper than the path limit, a root whose figures exceed nothing.
TEST(DiskAnalyzer, BadInput)
{
    Tree tree;
    const qint64 kept = tree.file("ok/kept.bin", 2 * MB);
    // A name a Mac cannot have: passed over, with what it holds.
    const QByteArray bad = QFile::encodeName(tree.path("ok/")) + QByteArray("caf\xe9.bin");
    // Opened by its raw bytes, because the lone byte 0xE9 is not valid UTF-8 and would not survive
    // the way through a QString.
    const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // posix_fallocate returns the error number itself and does not set errno. The file is as large
    // as kept.bin, so counting it would double the size of ok.
    ASSERT_EQ(::posix_fallocate(fd, 0, 2 * MB), 0);
    ::close(fd);
    // Folders made one inside the other through descriptors, far past PATH_MAX.
    int at = ::open(QFile::encodeName(tree.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    // 1500 levels of seven bytes each, slash included, make a path of 10,500 bytes, while PATH_MAX
    // on Linux is 4096. No single call could take that path, so each level is made relative to the
    // descriptor of the one above.
    for (int level = 0; level < 1500; ++level) {
        ASSERT_EQ(::mkdirat(at, "tiefer", 0755), 0);
        const int next = ::openat(at, "tiefer", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        // Checked after the parent is closed, so that a failure does not leave that descriptor
        // open.
        ASSERT_GE(next, 0);
        at = next;
    }
    const int deep = ::openat(at, "unten.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(deep, 0);
    ::close(deep);
    ::close(at);
    for (int workers : everyWay) {
        const Result result = measure(tree, {}, workers);
        ASSERT_EQ(result.roots.size(), 1);
        // Only kept.bin counts: the badly named file is passed over without losing its neighbour.
        EXPECT_EQ(result.size(tree.path("ok")), kept) << workers;
        // The chain may not spoil the rest of the measurement; the total must still include at
        // least the readable file.
        EXPECT_GE(result.measured, kept);
        EXPECT_EQ(result.used, 0);
        EXPECT_EQ(result.total, 0);
    }
    // Removing the chain needs descriptors too.
    ASSERT_EQ(std::system(("rm -rf " + QFile::encodeName(tree.path("tiefer"))).constData()), 0);
}

TEST(DiskAnalyzer, RootsThatAreNoFolderGetNoEntry)
{
    Tree tree;
    const qint64 bytes = tree.file("real/f", 2 * MB);
    tree.link(tree.path("real"), "link");
    tree.file("file", 4096);
    std::vector<QString> texts;
    std::mutex mutex;
    // One real folder, a link to it, a missing path, a plain file, and the real folder once more
    // with a slash at the end. Only the first and the last are folders in their own right.
    const Result result = DiskAnalyzer::analyze({{"Eins", tree.path("real")},
                                                 {"Zwei", tree.path("link")},
                                                 {"Drei", tree.path("missing")},
                                                 {"Vier", tree.path("file")},
                                                 {"Fünf", tree.path("real/")}},
                                                tree.path(), [&](const QString &t) {
                                                    std::lock_guard lock(mutex);
                                                    texts.push_back(t);
                                                });
    ASSERT_EQ(result.roots.size(), 2);
    EXPECT_EQ(result.roots[0].name, "Eins");
    EXPECT_EQ(result.roots[1].name, "Fünf");
    EXPECT_EQ(result.roots[1].path, tree.path("real"));
    // The same folder given twice is measured twice; roots are not merged.
    EXPECT_EQ(result.measured, 2 * bytes);
    // Each root is announced in the order given, including those that turn out to be no folder and
    // get no entry.
    EXPECT_EQ(texts, (std::vector<QString>{"Eins wird gemessen …", "Zwei wird gemessen …", "Drei wird gemessen …",
                                           "Vier wird gemessen …", "Fünf wird gemessen …", "Wird sortiert …"}));
}

TEST(DiskAnalyzer, ProgressEveryTwentyThousandFiles)
{
    // Empty files but every hundredth: a few MB on disk.
    Tree tree;
    tree.folder("many");
    const QByteArray base = QFile::encodeName(tree.path("many/"));
    // 40,100 files pass the multiples 20,000 and 40,000 and stop short of a third, so at most two
    // reports come in between.
    for (int i = 0; i < 40'100; ++i) {
        const QByteArray name = base + QByteArray::number(i).rightJustified(5, '0');
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // 401 files get one byte, 00000 among them, which is why that one can be measured below.
        if (i % 100 == 0) {
            ASSERT_EQ(::write(fd, "x", 1), 1);
        }
        ::close(fd);
    }
    const qint64 each = allocatedOf(tree.path("many/00000"));
    // A file system may keep a single byte without allocating a block. The sums below would then
    // all be 0 and prove nothing.
    ASSERT_GT(each, 0);
    // One worker reports exactly at each multiple; several report the multiples they pass.
    for (int workers : everyWay) {
        SCOPED_TRACE(workers);
        std::vector<QString> texts;
        measure(tree, {}, workers, {}, &texts);
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts.front(), "Probe wird gemessen …");
        EXPECT_EQ(texts.back(), "Wird sortiert …");
        if (workers == 1) {
            // Any 20,000 files with consecutive names include 200 that hold a byte, and 40,000
            // include 400. The exact sums therefore rest on one worker counting the files in an
            // unbroken order of their names.
            EXPECT_EQ(texts,
                      (std::vector<QString>{"Probe wird gemessen …", "Probe wird gemessen … " + byteText(200 * each),
                                            "Probe wird gemessen … " + byteText(400 * each), "Wird sortiert …"}));
        } else {
            // The first and last text plus at most two reports. How many bytes are known at a
            // report depends on the timing of the workers, so only the beginning of the text is
            // compared.
            EXPECT_LE(texts.size(), 4u);
            for (std::size_t i = 1; i + 1 < texts.size(); ++i)
                EXPECT_TRUE(texts[i].startsWith("Probe wird gemessen … ")) << texts[i].toStdString();
        }
    }
}

// A generated tree measured by one and by several workers gives the same result. Small on disk:
// a few large files are enough for the lists, the rest is a few hundred bytes each.
void generate(const Tree &tree, const QString &folder, int depth, std::minstd_rand &random, int &large)
{
    // One name is a package and one contains a blank, so both occur at many depths. The folder
    // argument is either empty or ends in a slash.
    static const char *const names[] = {"a", "B", "c.app", "d", "e e", "f"};
    for (const char *name : names) {
        const QString relative = folder + name;
        const auto roll = random() % 100;
        // The ranges fall through. Below 38 makes a folder, but from depth 6 on such a roll makes
        // a large file instead, and once there are three of those, a small one. From 58 to 89 the
        // file is empty, and from 90 nothing is made, so folders differ in how many entries they
        // have.
        if (depth < 6 && roll < 38) {
            tree.folder(relative);
            // The generator and the count of large files are passed by reference, so one random
            // sequence and one limit of three run through the whole tree.
            generate(tree, relative + "/", depth + 1, random, large);
        } else if (roll < 43 && large < 3) {
            ++large;
            tree.file(relative, MB + qint64(roll) * 4096);
        } else if (roll < 58) {
            tree.file(relative, qint64(roll) * 10);
        } else if (roll < 90) {
            tree.file(relative, 0);
        }
    }
}

TEST(DiskAnalyzer, SameResultWhateverTheWorkers)
{
    Tree tree;
    // The standard fixes the sequence of minstd_rand, and generate takes the remainder itself and
    // uses no distribution, whose results may vary between libraries. The seed 5 thus gives the
    // same rolls everywhere.
    std::minstd_rand random(5);
    int large = 0;
    generate(tree, "", 0, random, large);
    const std::string sequential = everything(measure(tree, {}, 1), tree.path());
    // Guards against a tree so small that equal results would mean little. The text from one
    // worker is the reference for the others.
    ASSERT_GT(std::count(sequential.begin(), sequential.end(), '\n'), 200);
    for (int workers : {2, 8})
        EXPECT_EQ(everything(measure(tree, {}, workers), tree.path()), sequential) << workers;
}

} // namespace
