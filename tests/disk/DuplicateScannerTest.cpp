#include "DuplicateScanner.h"
#include "PropertyList.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using DuplicateScanner::Result;
using DuplicateScanner::Root;
using TestFiles::writeFile;

constexpr int everyWay[] = {1, 4};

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
    void file(const QString &relative, const QByteArray &content) const
    {
        ASSERT_TRUE(writeFile(path(relative), content)) << relative.toStdString();
    }
    void folder(const QString &relative) const { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    void hardLink(const QString &from, const QString &to) const
    {
        ASSERT_EQ(::link(QFile::encodeName(path(from)).constData(), QFile::encodeName(path(to)).constData()), 0);
    }
    void symLink(const QString &target, const QString &relative) const
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData()), 0);
    }

    QTemporaryDir dir;
};

QByteArray bytes(qsizetype length, char fill = 'a')
{
    QByteArray content(length, fill);
    for (qsizetype i = 0; i < length; i += 4096)
        content[i] = char('A' + (i / 4096) % 26); // not all one byte, so that sizes tell little
    return content;
}

Result scan(const Tree &tree, qint64 floor, int workers = 1, QStringList *texts = nullptr,
            DuplicateScanner::ReadAt readAt = nullptr, QList<Root> roots = {})
{
    if (roots.isEmpty())
        roots = {{QStringLiteral("Suche"), tree.path()}};
    std::mutex mutex;
    DuplicateScanner::Options options;
    options.workers = workers;
    options.readAt = readAt;
    options.home = tree.path(QStringLiteral("home"));
    return DuplicateScanner::scan(
        roots, floor,
        [&](const QString &text) {
            std::lock_guard lock(mutex);
            if (texts)
                texts->push_back(text);
        },
        options);
}

// "name: path path …" per group, paths relative to the tree.
std::vector<std::string> described(const Tree &tree, const QList<DupGroup> &groups)
{
    std::vector<std::string> lines;
    for (const DupGroup &group : groups) {
        std::string line = group.name.toStdString() + ":";
        for (const DupItem &item : group.items)
            line += " " + QDir(tree.path()).relativeFilePath(item.url).toStdString();
        lines.push_back(line);
    }
    return lines;
}

TEST(DuplicateScanner, FileGroupsByFloorAndContent)
{
    struct Case {
        const char *what;
        QByteArray a, b;
        qint64 floor;
        bool group;
    };
    QByteArray lastDiffers = bytes(131072), middleDiffers = bytes(400'000), bigLastDiffers = bytes(131073);
    lastDiffers[131071] = 'z';
    middleDiffers[200'000] = 'z';
    bigLastDiffers[131072] = 'z';
    const Case cases[] = {
        {"empty", "", "", 0, false},
        {"100 bytes, floor 0", bytes(100), bytes(100), 0, true},
        {"100 bytes, floor 1", bytes(100), bytes(100), 1, true},
        {"100 bytes, floor 100", bytes(100), bytes(100), 100, true},
        {"100 bytes, floor 101", bytes(100), bytes(100), 101, false},
        {"100 bytes, floor 100 KiB", bytes(100), bytes(100), 102400, false},
        {"128 KiB, last byte differs", bytes(131072), lastDiffers, 0, false},
        {"128 KiB and one, last byte differs", bytes(131073), bigLastDiffers, 0, false},
        {"equal but for the middle", bytes(400'000), middleDiffers, 0, false},
        {"400,000 equal", bytes(400'000), bytes(400'000), 0, true},
        {"3 MB equal", bytes(3'000'000), bytes(3'000'000), 0, true},
    };
    for (const Case &c : cases) {
        for (int workers : everyWay) {
            SCOPED_TRACE(std::string(c.what) + " workers " + std::to_string(workers));
            Tree tree;
            tree.file("x/a.bin", c.a);
            tree.file("y/b.bin", c.b);
            const Result result = scan(tree, c.floor, workers);
            ASSERT_EQ(result.files.size(), c.group ? 1 : 0);
            if (c.group) {
                const DupGroup &group = result.files[0];
                EXPECT_EQ(described(tree, result.files), (std::vector<std::string>{"a.bin: x/a.bin y/b.bin"}));
                EXPECT_EQ(group.size, c.a.size());
                EXPECT_EQ(group.id, "f" + DuplicateScanner::hash(tree.path("x/a.bin")).value());
                EXPECT_EQ(group.items[0].location, "Suche/x");
                EXPECT_EQ(group.wasted(), c.a.size());
            }
        }
    }
}

// Hard links are one copy; two names of one file beside a real copy are a pair.
TEST(DuplicateScanner, OnePathPerFile)
{
    Tree tree;
    tree.file("a/one", bytes(5000));
    tree.folder("b");
    tree.hardLink("a/one", "b/one");
    tree.folder("c");
    tree.hardLink("a/one", "c/one");
    EXPECT_TRUE(scan(tree, 0).files.isEmpty());
    tree.file("d/copy", bytes(5000));
    EXPECT_EQ(described(tree, scan(tree, 0).files), (std::vector<std::string>{"one: a/one d/copy"}));
}

// After each size group its count, summed; the last says all.
TEST(DuplicateScanner, ComparingProgress)
{
    Tree tree;
    const int sizes[][2] = {{12, 1000}, {20, 2000}, {8, 3000}};
    for (const auto &[count, size] : sizes) {
        for (int i = 0; i < count; ++i)
            tree.file(QStringLiteral("s%1/%2").arg(size).arg(i), bytes(size, char('a' + i)));
    }
    QStringList texts;
    scan(tree, 0, 1, &texts);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.last(), "Inhalte werden verglichen … 40 von 40");
    for (const QString &text : texts)
        EXPECT_TRUE(
            text == "Inhalte werden verglichen … 20 von 40" || text == "Inhalte werden verglichen … 28 von 40"
            || text == "Inhalte werden verglichen … 32 von 40" || text == "Inhalte werden verglichen … 40 von 40"
            || text == "Inhalte werden verglichen … 12 von 40" || text == "Inhalte werden verglichen … 8 von 40")
            << text.toStdString();
}

TEST(DuplicateScanner, FoundProgressEveryTwoThousandFiles)
{
    for (const int count : {1999, 4001}) {
        Tree tree;
        tree.folder("many");
        for (int i = 0; i < count; ++i)
            tree.file(QStringLiteral("many/%1").arg(i), "");
        QStringList texts;
        scan(tree, 0, 1, &texts);
        texts.removeIf([](const QString &text) { return !text.endsWith(" Dateien gefunden …"); });
        const QStringList expected =
            count == 1999 ? QStringList{} : QStringList{"2000 Dateien gefunden …", "4000 Dateien gefunden …"};
        EXPECT_EQ(texts, expected);
    }
}

// Reads that fail part-way, or a file whose length changed since the walk, give no digest: the
// file matches nothing.
std::string failingName;
ssize_t failingRead(int fd, void *buffer, size_t length, off_t offset)
{
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t got = ::readlink(link, target, sizeof target - 1);
    if (got > 0 && offset >= 1024 * 1024 && std::string(target, std::size_t(got)).ends_with(failingName))
        return -1;
    return ::pread(fd, buffer, length, offset);
}

TEST(DuplicateScanner, FailedReadsMatchNothing)
{
    Tree tree;
    tree.file("one.bin", bytes(3'000'000));
    tree.file("two.bin", bytes(3'000'000));
    tree.file("three.bin", bytes(3'000'000));
    failingName = "/two.bin";
    EXPECT_EQ(described(tree, scan(tree, 0, 1, nullptr, &failingRead).files),
              (std::vector<std::string>{"one.bin: one.bin three.bin"}));
    failingName = "/one.bin";
    EXPECT_EQ(described(tree, scan(tree, 0, 1, nullptr, &failingRead).files),
              (std::vector<std::string>{"three.bin: three.bin two.bin"}));
    failingName = "/nothing";
    EXPECT_EQ(scan(tree, 0, 1, nullptr, &failingRead).files.value(0).items.size(), 3);
}

// A file rewritten in place while it is read: the bytes read are no state it ever had.
struct Rewrite {
    std::string name; // the file, by the end of its path
    off_t at = 0;     // rewritten when a read at this offset comes
    off_t offset = 0; // where the new bytes go
    QByteArray bytes; // of the same length, so that only its content changes
    bool done = false;
};
Rewrite rewrite;

std::string pathOfDescriptor(int fd)
{
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t got = ::readlink(link, target, sizeof target - 1);
    return got > 0 ? std::string(target, std::size_t(got)) : std::string();
}

ssize_t rewritingRead(int fd, void *buffer, size_t length, off_t offset)
{
    if (!rewrite.done && !rewrite.name.empty() && offset == rewrite.at
        && pathOfDescriptor(fd).ends_with(rewrite.name)) {
        rewrite.done = true;
        const std::string path = pathOfDescriptor(fd);
        struct stat before {};
        ::fstat(fd, &before);
        const int out = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        // Written again until the change time shows it: the clock behind it moves in ticks.
        for (struct stat now = before; out >= 0 && now.st_ctim.tv_sec == before.st_ctim.tv_sec
                                       && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;) {
            if (::pwrite(out, rewrite.bytes.constData(), size_t(rewrite.bytes.size()), rewrite.offset)
                != rewrite.bytes.size())
                break;
            ::fstat(fd, &now);
            if (now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec)
                ::usleep(1000);
        }
        if (out >= 0)
            ::close(out);
    }
    return ::pread(fd, buffer, length, offset);
}

// A file whose content changes while it is hashed matches nothing: not as a file beside a copy of
// what was read, and not inside a folder beside one holding what was read.
TEST(DuplicateScanner, FilesRewrittenWhileReadMatchNothing)
{
    // The reads of a comparison, and of a file hashed alone.
    constexpr qsizetype chunk = 128 * 1024, alone = 1024 * 1024;
    const QByteArray head = bytes(chunk, 'h'), other = bytes(chunk, 'o'), middle = bytes(chunk, 'm'),
                     tail = bytes(chunk, 't');
    const QByteArray bigHead = bytes(alone, 'H'), bigOther = bytes(alone, 'O'), bigMiddle = bytes(alone, 'M'),
                     bigTail = bytes(alone, 'T');
    struct Case {
        const char *what;
        QList<QPair<QString, QByteArray>> files;
        Rewrite change;
        std::vector<std::string> groups; // files, then folders
    };
    const Case cases[] = {
        // Compared with its copy as it is read: the head is rewritten after it was read.
        {"file compared with a copy",
         {{"x/p.bin", head + middle + tail}, {"y/q.bin", head + middle + tail}},
         {"/x/p.bin", off_t(2 * chunk), 0, other},
         {}},
        // Hashed alone inside a folder: the first half was read before, the second after the change;
        // together they are what B's file holds, which A's never did.
        {"file in a folder",
         {{"A/f.bin", bigHead + bigMiddle}, {"B/f.bin", bigHead + bigTail}, {"A/g.bin", tail}, {"B/g.bin", tail}},
         {"/A/f.bin", off_t(alone), 0, bigOther + bigTail},
         {"g.bin: A/g.bin B/g.bin"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        for (const auto &[path, content] : c.files)
            tree.file(path, content);
        rewrite = c.change;
        const Result result = scan(tree, 0, 1, nullptr, &rewritingRead);
        EXPECT_TRUE(rewrite.done);
        std::vector<std::string> groups = described(tree, result.files);
        for (const std::string &line : described(tree, result.folders))
            groups.push_back(line);
        EXPECT_EQ(groups, c.groups);
    }
}

// Whether a copy holds its group's content when it is read again: unchanged, or changed in one
// of the ways a copy can change between the search and the move.
TEST(DuplicateScanner, HoldsContentWhenReadAgain)
{
    constexpr qsizetype alone = 1024 * 1024;
    struct Case {
        const char *what;
        QString copy;
        std::function<void(const Tree &)> change;
        Rewrite during; // while the copy is read again
        bool holds;
    };
    const Case cases[] = {
        {"file as found", "p1.bin", {}, {}, true},
        {"folder as found", "A", {}, {}, true},
        // What was read is the content, but the file no longer holds it when the read ends.
        {"file rewritten while read", "p1.bin", {}, {"/p1.bin", off_t(alone), 0, bytes(alone, 'O')}, false},
        {"file of a folder rewritten while read", "A", {}, {"/A/sub/f.bin", off_t(alone), 0, bytes(alone, 'O')}, false},
        {"file a link to its copy",
         "p1.bin",
         [](const Tree &tree) {
             QFile::remove(tree.path("p1.bin"));
             tree.symLink(tree.path("p2.bin"), "p1.bin");
         },
         {},
         false},
        {"folder a link to its copy",
         "A",
         [](const Tree &tree) {
             QDir(tree.path("A")).removeRecursively();
             tree.symLink(tree.path("B"), "A");
         },
         {},
         false},
        {"folder with a hidden file more", "A", [](const Tree &tree) { tree.file("A/.versteckt", "x"); }, {}, false},
        {"folder with a folder more", "A", [](const Tree &tree) { tree.folder("A/leer"); }, {}, false},
        {"folder with its .DS_Store", "A", [](const Tree &tree) { tree.file("A/.DS_Store", "x"); }, {}, true},
        {"folder with a file fewer", "A", [](const Tree &tree) { QFile::remove(tree.path("A/g.bin")); }, {}, false},
        {"folder with a FIFO for a file",
         "A",
         [](const Tree &tree) {
             QFile::remove(tree.path("A/g.bin"));
             ::mkfifo(QFile::encodeName(tree.path("A/g.bin")).constData(), 0644);
         },
         {},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        const QByteArray big = bytes(alone, 'H') + bytes(alone, 'M');
        tree.file("p1.bin", big);
        tree.file("p2.bin", big);
        for (const char *top : {"A", "B"}) {
            tree.file(QStringLiteral("%1/sub/f.bin").arg(top), big);
            tree.file(QStringLiteral("%1/g.bin").arg(top), bytes(5000, 'g'));
        }
        const Result result = scan(tree, 0);
        ASSERT_EQ(described(tree, result.folders), (std::vector<std::string>{"A: A B"}));
        QString id = result.folders[0].id;
        for (const DupGroup &group : result.files) {
            for (const DupItem &item : group.items) {
                if (c.copy != u"A" && item.url == tree.path(QStringLiteral("p1.bin")))
                    id = group.id;
            }
        }
        if (c.change)
            c.change(tree);
        rewrite = c.during;
        EXPECT_EQ(c.holds, DuplicateScanner::holdsContent(tree.path(c.copy), id, nullptr, &rewritingRead));
        EXPECT_EQ(!c.during.name.empty(), rewrite.done);
    }
}

// Copies of two contents whose ends agree, interleaved, more than are compared at once: each
// content is one group of all its copies, named by the digest of its own bytes.
TEST(DuplicateScanner, ManyCopiesWithTheSameEnds)
{
    const QByteArray a = bytes(200'000);
    QByteArray b = a;
    b[100'000] = 'z';
    Tree tree;
    const auto name = [](int i) { return QStringLiteral("c%1.bin").arg(i, 2, 10, QChar(u'0')); };
    for (int i = 0; i < 40; ++i)
        tree.file(name(i), i % 4 == 3 ? b : a);
    for (int workers : everyWay) {
        SCOPED_TRACE(workers);
        const Result result = scan(tree, 0, workers);
        ASSERT_EQ(result.files.size(), 2);
        EXPECT_EQ(result.files[0].items.size(), 30);
        EXPECT_EQ(result.files[0].id, "f" + DuplicateScanner::hash(tree.path(name(0))).value());
        EXPECT_EQ(result.files[1].items.size(), 10);
        EXPECT_EQ(result.files[1].id, "f" + DuplicateScanner::hash(tree.path(name(3))).value());
    }
}

// Folders: nested groups give way to the outer one, files inside it go with it, a file also
// elsewhere stays as a group of all its copies.
TEST(DuplicateScanner, FolderGroupsAndNesting)
{
    for (int workers : everyWay) {
        SCOPED_TRACE(workers);
        Tree tree;
        for (const char *top : {"P", "Q"}) {
            tree.file(QStringLiteral("%1/S/inner.bin").arg(top), bytes(3000, 'i'));
            tree.file(QStringLiteral("%1/file.bin").arg(top), bytes(2000, 'f'));
            tree.file(QStringLiteral("%1/also.bin").arg(top), bytes(1000, 'r'));
        }
        tree.file("R/also.bin", bytes(1000, 'r'));
        const Result result = scan(tree, 0, workers);
        EXPECT_EQ(described(tree, result.folders), (std::vector<std::string>{"P: P Q"}));
        ASSERT_EQ(result.folders.size(), 1);
        EXPECT_EQ(result.folders[0].size, 6000);
        EXPECT_EQ(result.folders[0].fileCount, 3);
        EXPECT_TRUE(result.folders[0].isFolder);
        EXPECT_EQ(result.folders[0].items[0].location, "Suche");
        EXPECT_EQ(described(tree, result.files),
                  (std::vector<std::string>{"also.bin: P/also.bin Q/also.bin R/also.bin"}));
    }
}

// What makes two folders differ although their compared files are equal.
TEST(DuplicateScanner, FoldersThatAreNotDuplicates)
{
    struct Case {
        const char *what;
        std::function<void(const Tree &)> second; // makes B beside A/f.bin
        bool duplicate;
    };
    const Case cases[] = {
        {"identical", [](const Tree &t) { t.file("B/f.bin", bytes(3000)); }, true},
        {"a .DS_Store beside",
         [](const Tree &t) {
             t.file("B/f.bin", bytes(3000));
             t.file("B/.DS_Store", "x");
         },
         true},
        {"another name", [](const Tree &t) { t.file("B/g.bin", bytes(3000)); }, false},
        {"other content", [](const Tree &t) { t.file("B/f.bin", bytes(3000, 'b')); }, false},
        {"a hidden file beside",
         [](const Tree &t) {
             t.file("B/f.bin", bytes(3000));
             t.file("B/.secret", "x");
         },
         false},
        {"a link beside",
         [](const Tree &t) {
             t.file("B/f.bin", bytes(3000));
             t.symLink("/etc", "B/link");
         },
         false},
        {"an application inside",
         [](const Tree &t) {
             t.file("B/f.bin", bytes(3000));
             t.file("B/Tool.app/Contents/Info.plist", "x");
         },
         false},
        // The walk passes over a name that is not UTF-8: B is not seen whole.
        {"a name that is not UTF-8 beside",
         [](const Tree &t) {
             t.file("B/f.bin", bytes(3000));
             const QByteArray bad = QFile::encodeName(t.path("B")) + "/only here \xff";
             const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
             ASSERT_GE(fd, 0);
             ::close(fd);
         },
         false},
        {"a FIFO beside",
         [](const Tree &t) {
             t.file("B/f.bin", bytes(3000));
             ASSERT_EQ(::mkfifo(QFile::encodeName(t.path("B/pipe")).constData(), 0644), 0);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        tree.file("A/f.bin", bytes(3000));
        c.second(tree);
        const Result result = scan(tree, 0);
        EXPECT_EQ(result.folders.size(), c.duplicate ? 1 : 0);
        // The file pair is a group wherever the folders are not.
        if (!c.duplicate && TestFiles::readFile(tree.path("B/f.bin")) == bytes(3000)) {
            EXPECT_EQ(result.files.size(), 1);
        }
        // A name Qt cannot spell would outlive the temporary folder.
        ::unlink((QFile::encodeName(tree.path("B")) + "/only here \xff").constData());
    }
    Tree empty;
    empty.file("A/e", "");
    empty.file("B/e", "");
    empty.folder("C/x");
    empty.folder("D/x");
    EXPECT_TRUE(scan(empty, 0).folders.isEmpty());
}

// Nothing inside a package is offered: not inside one whose type an installed application
// declares (a virtual machine), nor inside a folder shaped as a bundle; removing a copy there
// would break the package.
TEST(DuplicateScanner, NothingInsidePackagesIsOffered)
{
    Tree tree;
    const QVariantMap info{
        {"CFBundleIdentifier", "com.utmapp.UTM"},
        {"UTExportedTypeDeclarations",
         QVariantList{QVariantMap{{"UTTypeIdentifier", "com.utmapp.utm"},
                                  {"UTTypeConformsTo", QVariantList{"com.apple.package"}},
                                  {"UTTypeTagSpecification", QVariantMap{{"public.filename-extension", "utm"}}}}}}};
    tree.folder("home/Applications/UTM.app/Contents");
    ASSERT_TRUE(PropertyList::writeFile(tree.path("home/Applications/UTM.app/Contents/Info.plist"), info,
                                        PropertyList::Format::Xml));
    tree.file("Suche/Linux.utm/Data/disk.qcow2", bytes(5000, 'v'));
    tree.file("Suche/Linux.utm/Data/disk copy.qcow2", bytes(5000, 'v'));
    tree.file("Suche/Linux.utm/config.plist", bytes(3000, 'c'));
    tree.file("Suche/Linux copy.utm/config.plist", bytes(3000, 'c'));
    tree.file("Suche/Projekt/Contents/Info.plist", "x");
    tree.file("Suche/Projekt/Contents/Resources/a.bin", bytes(4000, 'p'));
    tree.file("Suche/Projekt/Contents/Resources/b.bin", bytes(4000, 'p'));
    tree.file("Suche/Lose/one.bin", bytes(2000, 'l'));
    tree.file("Suche/Lose/two.bin", bytes(2000, 'l'));
    for (int workers : everyWay) {
        SCOPED_TRACE(workers);
        const Result result = scan(tree, 0, workers, nullptr, nullptr, {{"Suche", tree.path("Suche")}});
        EXPECT_EQ(described(tree, result.files),
                  (std::vector<std::string>{"one.bin: Suche/Lose/one.bin Suche/Lose/two.bin"}));
        EXPECT_TRUE(result.folders.isEmpty());
    }
    // A folder inside a package that is searched in its own right is searched: the walk of the
    // root above does not cover it.
    const Result inside = scan(tree, 0, 1, nullptr, nullptr,
                               {{"Suche", tree.path("Suche")}, {"Daten", tree.path("Suche/Linux.utm/Data")}});
    EXPECT_EQ(described(tree, inside.files),
              (std::vector<std::string>{
                  "disk copy.qcow2: Suche/Linux.utm/Data/disk copy.qcow2 Suche/Linux.utm/Data/disk.qcow2",
                  "one.bin: Suche/Lose/one.bin Suche/Lose/two.bin"}));
    // Folders that hold a bundle are the same as no other, however equal.
    for (const char *side : {"Zwei/A", "Zwei/B"}) {
        tree.file(QString::fromUtf8(side) + "/f.bin", bytes(3000));
        tree.file(QString::fromUtf8(side) + "/Teil/Contents/Info.plist", "x");
    }
    const Result folders = scan(tree, 0, 1, nullptr, nullptr, {{"Zwei", tree.path("Zwei")}});
    EXPECT_TRUE(folders.folders.isEmpty());
    EXPECT_EQ(described(tree, folders.files), (std::vector<std::string>{"f.bin: Zwei/A/f.bin Zwei/B/f.bin"}));
}

TEST(DuplicateScanner, RootsOverlapAndLabel)
{
    Tree tree;
    tree.file("x/y/z/a.bin", bytes(3000));
    tree.file("x/b.bin", bytes(3000));
    const QString x = tree.path("x"), y = tree.path("x/y");
    // y inside x, before it: both walked, the files below y met twice but listed once, labelled
    // by y, which comes first.
    Result result = scan(tree, 0, 1, nullptr, nullptr, {{"A", y}, {"B", x}});
    ASSERT_EQ(result.files.size(), 1);
    EXPECT_EQ(result.files[0].items.size(), 2);
    EXPECT_EQ(result.files[0].items[0].location, "A/z");
    // y after x: not walked again; x's label names everything below it.
    result = scan(tree, 0, 1, nullptr, nullptr, {{"B", x}, {"A", y}});
    ASSERT_EQ(result.files.size(), 1);
    EXPECT_EQ(result.files[0].items[0].url, tree.path("x/b.bin"));
    EXPECT_EQ(result.files[0].items[1].location, "B/y/z");
    result = scan(tree, 0, 1, nullptr, nullptr, {{"B", x}, {"B", x}});
    EXPECT_EQ(result.files.value(0).items.size(), 2);
    // A root below a hidden folder of an earlier root is searched: that walk never enters it.
    tree.file("x/.hidden/c.bin", bytes(3000));
    result = scan(tree, 0, 1, nullptr, nullptr, {{"B", x}, {"H", tree.path("x/.hidden")}});
    EXPECT_EQ(result.files.value(0).items.size(), 3);
    // Search roots are never compared as folders, however equal.
    Tree twins;
    twins.file("one/f.bin", bytes(3000));
    twins.file("two/f.bin", bytes(3000));
    result = scan(twins, 0, 1, nullptr, nullptr, {{"1", twins.path("one")}, {"2", twins.path("two")}});
    EXPECT_TRUE(result.folders.isEmpty());
    EXPECT_EQ(result.files.size(), 1);
    EXPECT_TRUE(scan(twins, 0, 1, nullptr, nullptr, {{"none", twins.path("missing")}}).files.isEmpty());
}

TEST(DuplicateScanner, OriginalIsTheOldestCopy)
{
    const auto at = [](qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); };
    struct Case {
        std::vector<std::pair<std::optional<qint64>, std::optional<qint64>>> dates; // created, modified
        std::optional<QString> original;
    };
    const Case cases[] = {
        {{{300, 100}, {200, 500}}, "1"},
        {{{std::nullopt, 100}, {std::nullopt, 50}}, "1"},
        {{{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}}, "0"},
        {{{200, 1}, {200, 1}}, "0"},
        {{{std::nullopt, std::nullopt}, {std::nullopt, 7}}, "1"},
        {{}, std::nullopt},
    };
    for (const Case &c : cases) {
        DupGroup group;
        group.size = 10;
        for (std::size_t i = 0; i < c.dates.size(); ++i) {
            DupItem item;
            item.url = QString::number(i);
            if (c.dates[i].first)
                item.created = at(*c.dates[i].first);
            if (c.dates[i].second)
                item.modified = at(*c.dates[i].second);
            group.items.push_back(item);
        }
        EXPECT_EQ(group.originalUrl(), c.original);
        EXPECT_EQ(group.wasted(), c.dates.empty() ? 0 : 10 * qint64(c.dates.size() - 1));
    }
}

} // namespace
