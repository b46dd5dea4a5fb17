#include "ChangedAfterScan.h"
#include "DuplicateFinder.h"
#include "DuplicateScanner.h"
#include "Simulation.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <atomic>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// The duplicate search and the move to the Trash in a simulated Mac, as its user anna: which
// copies go and which stay, the failures of the Trash, and what the search passes over (unreadable
// roots, folders and files, iCloud files not downloaded).
namespace {

const QString home = QStringLiteral("/Users/anna");
const QString work = home + QStringLiteral("/Prüfung");
// What the finder says when copies stayed, and when a group's kept copy changed or went.
const QString oneLeft = QStringLiteral("1 Kopien ließen sich nicht in den Papierkorb legen.");
const QString oneKeeperChanged = QStringLiteral(
    "Bei 1 Gruppe ist die Kopie, die bleiben soll, seit der Suche geändert oder nicht mehr da – ihre gewählten "
    "Kopien bleiben sicherheitshalber erhalten.");
using TestFiles::exists;
using TestFiles::writeFile;

QByteArray content(char seed, int size = 5000)
{
    QByteArray bytes(size, seed);
    for (int i = 0; i < size; i += 97)
        bytes[i] = char(seed + i % 13);
    return bytes;
}

void reset()
{
    // A removal is told to the lists once the event loop turns: what the last case removed must
    // reach no finder of the next one, whose files lie at the same paths.
    QCoreApplication::sendPostedEvents();
    ::chmod(QFile::encodeName(work + QStringLiteral("/RO")).constData(), 0755);
    QDir(work).removeRecursively();
    QDir(home + QStringLiteral("/.Trash")).removeRecursively();
    QDir().mkpath(home + QStringLiteral("/.Trash"));
}

// Writes `files` (path relative to the work folder → seed) and searches the work folder.
DuplicateScanner::Result search(const QList<QPair<QString, char>> &files)
{
    for (const auto &[path, seed] : files)
        writeFile(work + u'/' + path, content(seed));
    return DuplicateScanner::scan({{QStringLiteral("Prüfung"), work}}, 1, {});
}

QString at(const QString &relative) { return work + u'/' + relative; }

// Every content of the work folder, hidden files too.
QSet<QByteArray> contents()
{
    QSet<QByteArray> held;
    QDirIterator it(work, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        held.insert(TestFiles::readFile(it.next()));
    return held;
}

// Waits until the file system's clock has passed the change time of `path`: a change made after
// that shows in it, one within the same tick of the clock might not.
void waitPastChangeTime(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return;
    for (;;) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > info.st_ctim.tv_sec
            || (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec))
            return;
        ::usleep(1000);
    }
}

// A file written into the subfolder of the folder copy `hookFolder` that its proof read first,
// while it reads a file of another subfolder: armed for one proof, it fires once.
std::atomic<bool> hookArmed{false};
QString hookFolder;
QString hookFirstSubfolder;
QString hookWritten;

ssize_t readWritingIntoReadSubfolder(int fd, void *buffer, size_t bytes, off_t offset)
{
    if (hookArmed) {
        const QString file = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
        if (file.startsWith(hookFolder + u'/')) {
            const QString subfolder = file.mid(hookFolder.size() + 1).section(u'/', 0, 0);
            if (hookFirstSubfolder.isEmpty()) {
                hookFirstSubfolder = subfolder;
            } else if (subfolder != hookFirstSubfolder) {
                hookWritten = hookFolder + u'/' + hookFirstSubfolder + QStringLiteral("/neu.bin");
                waitPastChangeTime(QFileInfo(hookWritten).path());
                writeFile(hookWritten, "nur hier");
                hookArmed = false;
            }
        }
    }
    return ::pread(fd, buffer, bytes, offset);
}

QStringList ids(const QList<DupGroup> &groups)
{
    QStringList names;
    for (const DupGroup &group : groups)
        names << group.name + u':' + QString::number(group.items.size());
    return names;
}

} // namespace

Q_DECLARE_METATYPE(ChangedAfterScan::Change)

class DuplicateSimTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { reset(); }

    void trash_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("gone");  // removed before the move: a copy that vanished
        QTest::addColumn<QStringList>("moved"); // gone afterwards
        QTest::addColumn<qint64>("freed");
        QTest::addColumn<QStringList>("groupsLeft"); // file groups, then folder groups
        QTest::addColumn<QString>("message");

        // The tree: folder copies A and B (each a.bin, b.bin, sub/c.bin), c.bin also loose, d1.bin
        // and d2.bin, e.bin loose and in the read-only RO. Groups inside A and B give way to them.
        const QStringList all{"c.bin:3", "e.bin:2", "d1.bin:2", "A:2"};
        QTest::newRow("one of two") << QStringList{"d1.bin"} << QStringList{} << QStringList{"d1.bin"} << qint64(5000)
                                    << QStringList{"c.bin:3", "e.bin:2", "A:2"} << QString();
        QTest::newRow("all of a group stay")
            << QStringList{"d1.bin", "d2.bin"} << QStringList{} << QStringList{} << qint64(0) << all << QString();
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{} << qint64(0) << all << QString();
        // B goes with the files in it, counted once; its files leave their groups.
        QTest::newRow("folder with a ticked file in it")
            << QStringList{"B", "B/a.bin"} << QStringList{} << QStringList{"B"} << qint64(15000)
            << QStringList{"c.bin:2", "e.bin:2", "d1.bin:2"} << QString();
        // c.bin lies in A and B (both ticked) and loose (ticked): all its copies count as chosen, so
        // its group stays whole, and A and B, which hold its copies, stay too.
        QTest::newRow("a group chosen through folders")
            << QStringList{"A", "B", "c.bin"} << QStringList{} << QStringList{} << qint64(0) << all << QString();
        // Through one folder only: B keeps c, so A and the loose c.bin go.
        QTest::newRow("a group chosen through one folder")
            << QStringList{"A", "c.bin"} << QStringList{} << QStringList{"A", "c.bin"} << qint64(20000)
            << QStringList{"e.bin:2", "d1.bin:2"} << QString();
        // The unticked copy vanished since the search: the group stays as it is, told.
        QTest::newRow("the copy that would stay is gone")
            << QStringList{"d1.bin"} << QStringList{"d2.bin"} << QStringList{} << qint64(0) << all
            << oneLeft + u' ' + oneKeeperChanged;
        // One of two cannot move: the other goes, the failure is counted.
        QTest::newRow("trash refused") << QStringList{"d1.bin", "RO/e.bin"} << QStringList{} << QStringList{"d1.bin"}
                                       << qint64(5000) << QStringList{"c.bin:3", "e.bin:2", "A:2"}
                                       << QStringLiteral("1 Kopien ließen sich nicht in den Papierkorb legen.");
    }

    void trash()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, moved);
        QFETCH(qint64, freed);
        QFETCH(QStringList, groupsLeft);
        QFETCH(QString, message);

        DuplicateScanner::Result result = search({{"A/a.bin", 'a'},
                                                  {"A/b.bin", 'b'},
                                                  {"B/a.bin", 'a'},
                                                  {"B/b.bin", 'b'},
                                                  {"A/sub/c.bin", 'c'},
                                                  {"B/sub/c.bin", 'c'},
                                                  {"c.bin", 'c'},
                                                  {"d1.bin", 'd'},
                                                  {"d2.bin", 'd'},
                                                  {"e.bin", 'e'},
                                                  {"RO/e.bin", 'e'}});
        QVERIFY(::chmod(QFile::encodeName(at("RO")).constData(), 0555) == 0);
        DuplicateFinder finder(nullptr);
        finder.setGroups(result.files, result.folders);
        QSet<QString> chosen;
        for (const QString &path : ticked)
            chosen.insert(at(path));
        for (const QString &path : gone)
            QVERIFY(QFile::remove(at(path)));

        {
            const ChangedAfterScan::LoggedWarnings warnings;
            QCOMPARE(QCoro::waitFor(finder.trash(chosen)), freed);
        }
        // A copy in the read-only RO cannot move: it is counted, and its cause logged.
        for (const QString &path : ticked) {
            if (path.startsWith(QStringLiteral("RO/"))) {
                const QString line = QStringLiteral("cannot move ") + at(path) + QStringLiteral(" to the Trash: ");
                QVERIFY2(ChangedAfterScan::LoggedWarnings::text().contains(line),
                         qPrintable(ChangedAfterScan::LoggedWarnings::text()));
            }
        }
        QCOMPARE(ids(finder.fileGroups()) + ids(finder.folderGroups()), groupsLeft);
        QCOMPARE(finder.message(), message);
        for (const QString &path : ticked + QStringList{"A", "B", "c.bin", "d1.bin", "d2.bin", "e.bin", "RO/e.bin"}) {
            const bool shouldBeGone =
                gone.contains(path) || std::any_of(moved.begin(), moved.end(), [&](const QString &m) {
                    return path == m || path.startsWith(m + u'/');
                });
            QVERIFY2(exists(at(path)) != shouldBeGone, qPrintable(path));
        }
        // Every content is still there at least once.
        for (const char *file : {"a.bin", "b.bin", "sub/c.bin"})
            QVERIFY2(exists(at(QStringLiteral("A/") + file)) || exists(at(QStringLiteral("B/") + file)), file);
        QVERIFY(exists(at("d1.bin")) || exists(at("d2.bin")));
        ::chmod(QFile::encodeName(at("RO")).constData(), 0755);
    }

    // A copy that changed between the search and the click: a link in its place or in its folder's,
    // another entry of its name, a FIFO. It stays and counts as a failure; what a link leads to is
    // untouched; the other chosen copy goes all the same.
    void changedAfterTheSearch_data()
    {
        using ChangedAfterScan::Change;
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("ancestor");
        QTest::addColumn<Change>("change");
        for (const char *copy : {"x/d1 – Kopie.bin", "y/B"}) {
            for (const Change change :
                 {Change::ItemIsLink, Change::ReplacedBySameName, Change::ReplacedByFifo, Change::AncestorIsLink}) {
                QTest::addRow("%s, %s", copy, ChangedAfterScan::nameOf(change))
                    << at(QString::fromUtf8(copy)) << at(QString::fromUtf8(copy).section(u'/', 0, 0)) << change;
            }
        }
    }

    void changedAfterTheSearch()
    {
        QFETCH(QString, copy);
        QFETCH(QString, ancestor);
        QFETCH(ChangedAfterScan::Change, change);
        const QString documents = home + QStringLiteral("/Documents");
        QVERIFY(writeFile(documents + QStringLiteral("/Steuer/Beleg.pdf"), content('p')));
        for (const auto &[path, seed] : QList<QPair<QString, char>>{{"A/a.bin", 'a'},
                                                                    {"A/b.bin", 'b'},
                                                                    {"y/B/a.bin", 'a'},
                                                                    {"y/B/b.bin", 'b'},
                                                                    {"x/d1 – Kopie.bin", 'd'},
                                                                    {"d2.bin", 'd'},
                                                                    {"e1.bin", 'e'},
                                                                    {"e2.bin", 'e'}})
            QVERIFY(writeFile(at(path), content(seed)));
        DuplicateFinder finder(nullptr);
        finder.setScan([](const QList<DuplicateScanner::Root> &, qint64, const DuplicateScanner::Progress &) {
            return DuplicateScanner::scan({{QStringLiteral("Prüfung"), work}}, 1, {});
        });
        QCoro::waitFor(finder.scan());
        QCOMPARE(ids(finder.fileGroups()) + ids(finder.folderGroups()), (QStringList{"d2.bin:2", "e1.bin:2", "A:2"}));

        const bool folder = copy.endsWith(QStringLiteral("/B"));
        const QString target =
            folder ? documents + QStringLiteral("/Steuer") : documents + QStringLiteral("/Steuer/Beleg.pdf");
        APPLY_CHANGE_AFTER_SCAN(change, copy, ancestor, target, documents);
        const auto before = ChangedAfterScan::fingerprint(documents);

        qint64 freed = 0;
        {
            const ChangedAfterScan::LoggedWarnings warnings;
            freed = QCoro::waitFor(finder.trash({copy, at("e1.bin")}));
        }

        QCOMPARE(freed, qint64(5000));
        QVERIFY(!exists(at("e1.bin")) && exists(home + QStringLiteral("/.Trash/e1.bin")));
        QVERIFY(exists(copy));
        QCOMPARE(ChangedAfterScan::fingerprint(documents), before);
        QCOMPARE(finder.message(), QStringLiteral("1 Kopien ließen sich nicht in den Papierkorb legen."));
        QVERIFY2(ChangedAfterScan::LoggedWarnings::skipped(copy), qPrintable(ChangedAfterScan::LoggedWarnings::text()));
        // Put back what the change moved aside, for the next row's reset.
        QFile::remove(ancestor);
        QFile::rename(ancestor + QStringLiteral(".scanned"), ancestor);
    }

    // A copy whose content changed between the search and the click, the kept one or a chosen
    // one, a file or a file of a folder copy, or a folder copy whose entries changed: no content
    // of the work folder ends up only in the Trash. A chosen copy that changed stays and counts
    // as a failure; a group whose kept copy changed moves nothing; the untouched e1.bin goes.
    void contentChangedAfterTheSearch_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("stay"); // of the chosen copies
        QTest::addColumn<QString>("skipped");  // the chosen copy named as a failure
        QTest::addColumn<QString>("message");
        // Chosen: d2.bin (d1.bin stays), y/f.bin (x/f.bin stays), B (A stays), e1.bin (e2.bin stays).
        const QString keeperChanged = oneLeft + u' ' + oneKeeperChanged;
        QTest::newRow("nothing changed") << QString() << QStringList{} << QString() << QString();
        QTest::newRow("kept file rewritten") << "rewrite d1.bin" << QStringList{"d2.bin"} << QString() << keeperChanged;
        QTest::newRow("kept file gone, its folder a link to the chosen one's")
            << "swap x" << QStringList{"y/f.bin"} << QString() << keeperChanged;
        QTest::newRow("chosen file rewritten") << "rewrite d2.bin" << QStringList{"d2.bin"} << "d2.bin" << oneLeft;
        QTest::newRow("kept folder emptied") << "empty A" << QStringList{"B"} << QString() << keeperChanged;
        QTest::newRow("file of the kept folder rewritten")
            << "rewrite A/sub/b.bin" << QStringList{"B"} << QString() << keeperChanged;
        QTest::newRow("file of the chosen folder rewritten") << "rewrite B/a.bin" << QStringList{"B"} << "B" << oneLeft;
        QTest::newRow("file added to the chosen folder") << "add B/neu.bin" << QStringList{"B"} << "B" << oneLeft;
        QTest::newRow("hidden file added to the chosen folder") << "add B/.notiz" << QStringList{"B"} << "B" << oneLeft;
        QTest::newRow("file of the chosen folder removed")
            << "remove B/sub/b.bin" << QStringList{"B"} << "B" << oneLeft;
    }

    void contentChangedAfterTheSearch()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, stay);
        QFETCH(QString, skipped);
        QFETCH(QString, message);
        for (const auto &[path, seed] : QList<QPair<QString, char>>{{"A/a.bin", 'a'},
                                                                    {"A/sub/b.bin", 'b'},
                                                                    {"B/a.bin", 'a'},
                                                                    {"B/sub/b.bin", 'b'},
                                                                    {"d1.bin", 'd'},
                                                                    {"d2.bin", 'd'},
                                                                    {"e1.bin", 'e'},
                                                                    {"e2.bin", 'e'},
                                                                    {"x/f.bin", 'f'},
                                                                    {"y/f.bin", 'f'},
                                                                    {"y/g.bin", 'g'}})
            QVERIFY(writeFile(at(path), content(seed)));
        DuplicateFinder finder(nullptr);
        finder.setScan([](const QList<DuplicateScanner::Root> &, qint64, const DuplicateScanner::Progress &) {
            return DuplicateScanner::scan({{QStringLiteral("Prüfung"), work}}, 1, {});
        });
        QCoro::waitFor(finder.scan());
        QStringList found = ids(finder.fileGroups()) + ids(finder.folderGroups());
        found.sort();
        QCOMPARE(found, (QStringList{"A:2", "d1.bin:2", "e1.bin:2", "f.bin:2"}));

        // Files keep their sizes: only the content tells.
        const QString verb = change.section(u' ', 0, 0), target = at(change.section(u' ', 1));
        if (verb == QStringLiteral("rewrite")) {
            QVERIFY(writeFile(target, content('z')));
        } else if (verb == QStringLiteral("swap")) {
            QVERIFY(QDir(target).removeRecursively());
            QVERIFY(QFile::link(at("y"), target));
        } else if (verb == QStringLiteral("empty")) {
            QVERIFY(QDir(target).removeRecursively() && QDir().mkpath(target));
        } else if (verb == QStringLiteral("add")) {
            QVERIFY(writeFile(target, "nur hier"));
        } else if (verb == QStringLiteral("remove")) {
            QVERIFY(QFile::remove(target));
        }
        // Every content of the work folder just before the click.
        const QSet<QByteArray> before = contents();

        const QStringList chosen{"d2.bin", "y/f.bin", "B", "e1.bin"};
        QSet<QString> ticked;
        for (const QString &copy : chosen)
            ticked.insert(at(copy));
        qint64 freed = 0;
        {
            const ChangedAfterScan::LoggedWarnings warnings;
            freed = QCoro::waitFor(finder.trash(ticked));
            QVERIFY2(skipped.isEmpty() || ChangedAfterScan::LoggedWarnings::skipped(at(skipped)),
                     qPrintable(ChangedAfterScan::LoggedWarnings::text()));
        }
        QVERIFY2(contents().contains(before), "a content is left only in the Trash");
        qint64 expected = 0;
        for (const QString &copy : chosen) {
            QVERIFY2(exists(at(copy)) == stay.contains(copy), qPrintable(copy));
            expected += stay.contains(copy) ? 0 : copy == QStringLiteral("B") ? 10000 : 5000;
        }
        QCOMPARE(freed, expected);
        QCOMPARE(finder.message(), message);
        QFile::remove(at("x"));
    }

    // Another program changes a copy while the finder reads the chosen ones, at the moment that
    // matters: the kept copy right after a chosen copy of its group was proven (the time a large
    // copy takes to read), or a file written into a subfolder of the chosen folder copy that its
    // proof already read. The chosen copy stays (and with a changed kept copy, the rest of its
    // group), no content of the work folder ends up only in the Trash, and every copy left is
    // counted; a changed kept copy is told in words of its own.
    void changedWhileProven_data()
    {
        QTest::addColumn<QStringList>("changes"); // "after COPY: VERB PATH", or "during B"
        QTest::addColumn<QStringList>("stay");    // of the chosen copies
        QTest::addColumn<QString>("message");
        const QString keeperChanged = u' ' + oneKeeperChanged;
        QTest::newRow("nothing changed") << QStringList{} << QStringList{} << QString();
        QTest::newRow("kept file rewritten")
            << QStringList{"after d2.bin: rewrite d1.bin"} << QStringList{"d2.bin"} << oneLeft + keeperChanged;
        QTest::newRow("kept file written again with its own bytes")
            << QStringList{"after d2.bin: same d1.bin"} << QStringList{"d2.bin"} << oneLeft + keeperChanged;
        QTest::newRow("kept file replaced by a copy of itself")
            << QStringList{"after d2.bin: replace d1.bin"} << QStringList{"d2.bin"} << oneLeft + keeperChanged;
        QTest::newRow("file of the kept folder rewritten")
            << QStringList{"after B: rewrite A/s1/x.bin"} << QStringList{"B"} << oneLeft + keeperChanged;
        QTest::newRow("file added to a subfolder of the kept folder")
            << QStringList{"after B: add A/s2/neu.bin"} << QStringList{"B"} << oneLeft + keeperChanged;
        QTest::newRow("kept copy changed once the first of three was read")
            << QStringList{"after g1.bin: rewrite g0.bin"} << QStringList{"g1.bin", "g2.bin", "g3.bin"}
            << QStringLiteral("3 Kopien ließen sich nicht in den Papierkorb legen.") + keeperChanged;
        QTest::newRow("two kept copies changed, one chosen copy rewritten")
            << QStringList{"after d2.bin: rewrite d1.bin", "after g1.bin: rewrite g0.bin",
                           "after g1.bin: rewrite e1.bin"}
            << QStringList{"d2.bin", "g1.bin", "g2.bin", "g3.bin", "e1.bin"}
            << QStringLiteral("5 Kopien ließen sich nicht in den Papierkorb legen. Bei 2 Gruppen sind die Kopien, "
                              "die bleiben sollen, seit der Suche geändert oder nicht mehr da – ihre gewählten Kopien "
                              "bleiben sicherheitshalber erhalten.");
        QTest::newRow("file written into a subfolder of the chosen folder that was read")
            << QStringList{"during B"} << QStringList{"B"} << oneLeft;
        // Its bytes stay the same, so the proof holds; the folder is no longer what the search saw.
        QTest::newRow("file of the chosen folder written again after the search, before its proof")
            << QStringList{"after A: same B/s1/x.bin"} << QStringList{"B"} << oneLeft;
        QTest::newRow("chosen file rewritten once it was read")
            << QStringList{"after e1.bin: rewrite e1.bin"} << QStringList{"e1.bin"} << oneLeft;
    }

    void changedWhileProven()
    {
        QFETCH(QStringList, changes);
        QFETCH(QStringList, stay);
        QFETCH(QString, message);
        for (const auto &[path, seed] : QList<QPair<QString, char>>{{"A/s1/x.bin", 'x'},
                                                                    {"A/s2/y.bin", 'y'},
                                                                    {"B/s1/x.bin", 'x'},
                                                                    {"B/s2/y.bin", 'y'},
                                                                    {"d1.bin", 'd'},
                                                                    {"d2.bin", 'd'},
                                                                    {"e1.bin", 'e'},
                                                                    {"e2.bin", 'e'},
                                                                    {"g0.bin", 'g'},
                                                                    {"g1.bin", 'g'},
                                                                    {"g2.bin", 'g'},
                                                                    {"g3.bin", 'g'}})
            QVERIFY(writeFile(at(path), content(seed)));
        DuplicateFinder finder(nullptr);
        finder.setScan([](const QList<DuplicateScanner::Root> &, qint64, const DuplicateScanner::Progress &) {
            return DuplicateScanner::scan({{QStringLiteral("Prüfung"), work}}, 1, {});
        });
        QCoro::waitFor(finder.scan());
        QStringList found = ids(finder.fileGroups()) + ids(finder.folderGroups());
        found.sort();
        QCOMPARE(found, (QStringList{"A:2", "d1.bin:2", "e1.bin:2", "g0.bin:4"}));

        hookArmed = false;
        hookFolder = at("B");
        hookFirstSubfolder.clear();
        hookWritten.clear();
        const bool during = changes.contains(QStringLiteral("during B"));
        // The change, made on the worker right after the proof of the copy it names.
        const auto change = [](const QString &line) {
            const QString verb = line.section(u' ', 2, 2), target = at(line.section(u' ', 3));
            waitPastChangeTime(verb == QStringLiteral("add") ? QFileInfo(target).path() : target);
            if (verb == QStringLiteral("rewrite"))
                writeFile(target, content('z'));
            else if (verb == QStringLiteral("same"))
                writeFile(target, TestFiles::readFile(target));
            else if (verb == QStringLiteral("add"))
                writeFile(target, "nur hier");
            else if (verb == QStringLiteral("replace")) {
                writeFile(target + QStringLiteral(".neu"), TestFiles::readFile(target));
                QFile::remove(target);
                QFile::rename(target + QStringLiteral(".neu"), target);
            }
        };
        finder.setProve([&](const QString &path, const QString &groupId, FileManager::Identity *identity,
                            DuplicateScanner::Proven *proven) {
            const bool hooked = during && path == hookFolder;
            hookArmed = hooked;
            const bool holds = DuplicateScanner::holdsContent(path, groupId, identity,
                                                              hooked ? &readWritingIntoReadSubfolder : nullptr, proven);
            hookArmed = false;
            for (const QString &line : changes) {
                if (line.startsWith(QStringLiteral("after ")) && at(line.section(u' ', 1, 1).chopped(1)) == path)
                    change(line);
            }
            return holds;
        });
        const QSet<QByteArray> before = contents();
        const QStringList chosen{"d2.bin", "B", "e1.bin", "g1.bin", "g2.bin", "g3.bin"};
        QSet<QString> ticked;
        for (const QString &copy : chosen)
            ticked.insert(at(copy));
        {
            const ChangedAfterScan::LoggedWarnings warnings;
            QCoro::waitFor(finder.trash(ticked));
        }
        QVERIFY2(contents().contains(before), "a content is left only in the Trash");
        for (const QString &copy : chosen)
            QVERIFY2(exists(at(copy)) == stay.contains(copy), qPrintable(copy));
        QCOMPARE(finder.message(), message);
        if (during) {
            QVERIFY2(!hookWritten.isEmpty(), "the proof read no second subfolder");
            QCOMPARE(TestFiles::readFile(hookWritten), QByteArray("nur hier"));
        }
        // The groups still list what stayed.
        for (const QString &copy : stay) {
            bool listed = false;
            for (const DupGroup &group : finder.fileGroups() + finder.folderGroups()) {
                for (const DupItem &item : group.items)
                    listed = listed || item.url == at(copy);
            }
            QVERIFY2(listed, qPrintable(copy));
        }
    }

    // What anna cannot read matches nothing; the rest of the search stands.
    void unreadable()
    {
        writeFile(at("x/f.bin"), content('f'));
        writeFile(at("y/f.bin"), content('f'));
        writeFile(at("z/f.bin"), content('f'));
        writeFile(at("Geschlossen/f.bin"), content('f'));
        writeFile(at("Wurzel/g.bin"), content('g'));
        writeFile(at("w/g.bin"), content('g'));
        QVERIFY(::chmod(QFile::encodeName(at("z/f.bin")).constData(), 0) == 0);
        QVERIFY(::chmod(QFile::encodeName(at("Geschlossen")).constData(), 0) == 0);
        QVERIFY(::chmod(QFile::encodeName(at("Wurzel")).constData(), 0) == 0);
        const auto result = DuplicateScanner::scan({{"W", at("Wurzel")}, {"P", work}}, 1, {});
        ::chmod(QFile::encodeName(at("Geschlossen")).constData(), 0755);
        ::chmod(QFile::encodeName(at("Wurzel")).constData(), 0755);
        // x and y are a pair; z, whose file anna cannot read, is none of it; nothing of g.bin is read.
        QCOMPARE(ids(result.folders), QStringList{"x:2"});
        QVERIFY(result.files.isEmpty());
    }

    // What the walk could not see makes its folder, and every folder above it up to the search's
    // root, the same as no other; its files still pair. At depths 1–5 below the copy, an
    // unreadable subfolder with a file in it, a name that is not UTF-8, or an unreadable file;
    // random selections of what is offered then always leave one copy of every content.
    // Seeds 1–15, copies of 3–8 files over a chain of five folders.
    void unseenContent()
    {
        enum Hidden { Subfolder, BadName, UnreadableFile };
        for (quint32 seed = 1; seed <= 15; ++seed) {
            reset();
            QRandomGenerator random(seed);
            const int depth = 1 + int(seed % 5);
            const Hidden hidden = Hidden((seed / 5) % 3);
            const QString tag = QStringLiteral("seed %1, depth %2, kind %3").arg(seed).arg(depth).arg(int(hidden));
            QStringList chain{QString()};
            for (int level = 1; level <= 5; ++level)
                chain.append(chain.last() + QStringLiteral("/e%1").arg(level));
            // The same files in A and B, at random levels of the chain.
            QStringList files;
            for (int i = 0, count = 3 + random.bounded(6); i < count; ++i)
                files.append(chain[random.bounded(6)] + QStringLiteral("/f%1.bin").arg(i));
            for (const QString &file : files) {
                const char seedByte = char('a' + files.indexOf(file));
                writeFile(at("A" + file), content(seedByte));
                writeFile(at("B" + file), content(seedByte));
            }
            // What only B holds, below the folder B<chain[depth]>.
            const QString holder = at("B" + chain[depth]);
            QString secret = holder + QStringLiteral("/zu/geheim.bin");
            QString locked = holder + QStringLiteral("/zu");
            switch (hidden) {
            // A has what B shows the search: an empty zu, the readable name only, geheim.bin alike.
            case Subfolder:
                QVERIFY(QDir().mkpath(at("A" + chain[depth] + "/zu")));
                writeFile(secret, "nur hier");
                QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0) == 0);
                break;
            case BadName: {
                secret.clear();
                locked.clear();
                QVERIFY(QDir().mkpath(holder) && QDir().mkpath(at("A" + chain[depth])));
                const QByteArray bad = QFile::encodeName(holder) + "/nur\xff.bin";
                const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                QVERIFY(fd >= 0 && ::write(fd, "nur hier", 8) == 8);
                ::close(fd);
                break;
            }
            case UnreadableFile:
                secret = holder + QStringLiteral("/geheim.bin");
                locked = secret;
                writeFile(at("A" + chain[depth] + "/geheim.bin"), "nur hier");
                writeFile(secret, "nur hier");
                QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0) == 0);
                break;
            }

            const auto result = DuplicateScanner::scan({{"Prüfung", work}}, 1, {});
            // B and the folders down to the holder pair with nothing; below it, copies still pair.
            QSet<QString> incomplete{at("B")};
            for (int level = 1; level <= depth; ++level)
                incomplete.insert(at("B" + chain[level]));
            for (const DupGroup &group : result.folders) {
                for (const DupItem &item : group.items)
                    QVERIFY2(!incomplete.contains(item.url), qPrintable(tag + ": " + item.url));
            }
            int filesInGroups = 0;
            for (const DupGroup &group : result.files + result.folders)
                filesInGroups += int(group.items.size()) * (group.isFolder ? int(group.fileCount) : 1);
            QVERIFY2(filesInGroups >= 2 * int(files.size()), qPrintable(tag));

            // Any selection the finder allows keeps one copy of each content, and what the search
            // could not see stays where it was.
            DuplicateFinder finder(nullptr);
            finder.setGroups(result.files, result.folders);
            QSet<QString> chosen;
            for (const DupGroup &group : result.files + result.folders) {
                for (const DupItem &item : group.items) {
                    if (random.bounded(3) != 0)
                        chosen.insert(item.url);
                }
            }
            QCoro::waitFor(finder.trash(chosen));
            for (const QString &file : files)
                QVERIFY2(exists(at("A" + file)) || exists(at("B" + file)), qPrintable(tag + ": " + file));
            if (!locked.isEmpty())
                ::chmod(QFile::encodeName(locked).constData(), hidden == Subfolder ? 0755 : 0644);
            if (!secret.isEmpty())
                QVERIFY2(TestFiles::readFile(secret) == "nur hier", qPrintable(tag));
            else
                QVERIFY2(::unlink((QFile::encodeName(holder) + "/nur\xff.bin").constData()) == 0, qPrintable(tag));
        }
        reset();
    }

    // An iCloud file that is not here in its current version is never read and makes its folder unique.
    void iCloudFiles()
    {
        for (const char *folder : {"I", "J"}) {
            writeFile(at(QStringLiteral("%1/t.bin").arg(folder)), content('t'));
            writeFile(at(QStringLiteral("%1/r.bin").arg(folder)), content('r'));
        }
        struct Case {
            const char *state;
            bool folderPair;
        };
        for (const Case c : {Case{"current", true}, Case{"downloaded", false}, Case{"not-downloaded", false}}) {
            const QByteArray path = QFile::encodeName(at("I/r.bin"));
            QVERIFY(::setxattr(path.constData(), "user.macsim.icloud", c.state, std::strlen(c.state), 0) == 0);
            const auto result = DuplicateScanner::scan({{"P", work}}, 1, {});
            QCOMPARE(ids(result.folders), c.folderPair ? QStringList{"I:2"} : QStringList{});
            QCOMPARE(ids(result.files), c.folderPair ? QStringList{} : QStringList{"t.bin:2"});
        }
    }

    // A virtual machine whose type an application in /Applications declares is one item: its disk
    // image and a copy of it beside it are no duplicates to offer, nor are two machines that hold
    // the same. A copy in a plain folder still is.
    void declaredPackages()
    {
        const QString app = QStringLiteral("/Applications/UTM.app");
        const QByteArray info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                "<key>UTExportedTypeDeclarations</key><array><dict>"
                                "<key>UTTypeIdentifier</key><string>com.utmapp.utm</string>"
                                "<key>UTTypeConformsTo</key><array><string>com.apple.package</string></array>"
                                "<key>UTTypeTagSpecification</key><dict><key>public.filename-extension</key>"
                                "<array><string>utm</string></array></dict></dict></array></dict></plist>\n";
        QVERIFY(writeFile(app + QStringLiteral("/Contents/Info.plist"), info));
        writeFile(at("Linux.utm/Data/disk.qcow2"), content('v'));
        writeFile(at("Linux.utm/Data/disk copy.qcow2"), content('v'));
        writeFile(at("Linux Kopie.utm/Data/disk.qcow2"), content('v'));
        writeFile(at("Ordner/a.bin"), content('a'));
        writeFile(at("Ordner/b.bin"), content('a'));
        const auto result = DuplicateScanner::scan({{"P", work}}, 1, {});
        QVERIFY(QDir(app).removeRecursively());
        QCOMPARE(ids(result.folders), QStringList{});
        QCOMPARE(ids(result.files), QStringList{"a.bin:2"});
    }

    void folderPanel()
    {
        DuplicateFinder finder(nullptr);
        std::optional<QStringList> answer = QStringList{work, home + QStringLiteral("/Music")};
        finder.setChooseFolders([&] { return answer; });
        finder.addFolder();
        finder.addFolder();
        QCOMPARE(finder.extraFolders(), (QStringList{work, home + QStringLiteral("/Music")}));
        answer = std::nullopt;
        finder.addFolder();
        QCOMPARE(finder.extraFolders().size(), 2);
        finder.setWholeDisk(true);
        const auto roots = finder.folders();
        QCOMPARE(roots.size(), 3);
        QCOMPARE(roots[0].label, QStringLiteral("Macintosh HD"));
        QCOMPARE(roots[2].label, QStringLiteral("Musik"));
        finder.removeFolder(work);
        QCOMPARE(finder.extraFolders(), QStringList{home + QStringLiteral("/Music")});
    }

    // The start-up volume is "/" again under /Volumes: searched after "/", nothing is met twice;
    // searched first, its folders are met again by "/" and still listed once each.
    void startUpVolumeUnderTwoPaths()
    {
        writeFile(at("s/f.bin"), content('s'));
        writeFile(at("t/f.bin"), content('s'));
        for (const QList<DuplicateScanner::Root> &roots :
             {QList<DuplicateScanner::Root>{{"Macintosh HD", "/"}, {"Volume", "/Volumes/Macintosh HD"}},
              QList<DuplicateScanner::Root>{{"Volume", "/Volumes/Macintosh HD/Users"}, {"Macintosh HD", "/"}}}) {
            const auto result = DuplicateScanner::scan(roots, 1, {});
            QStringList pair;
            for (const DupGroup &group : result.folders + result.files) {
                QSet<QString> seen;
                for (const DupItem &item : group.items) {
                    const QString real = QFileInfo(item.url).canonicalFilePath();
                    QVERIFY2(!seen.contains(real), qPrintable(item.url));
                    seen.insert(real);
                }
                if (group.isFolder && group.name == QStringLiteral("s"))
                    pair = QStringList(seen.begin(), seen.end());
            }
            pair.sort();
            QCOMPARE(pair, (QStringList{at("s"), at("t")}));
        }
    }
};

QTEST_GUILESS_MAIN(DuplicateSimTest)
#include "DuplicateSimTest.moc"
