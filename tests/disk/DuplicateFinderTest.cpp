/*
 * Checks DuplicateFinder together with the selection and the row models that read from it. Groups
 * come from a scan function set by the test or straight from setGroups(), not from a search of the
 * disk. The selection and the rows are pointed at a finder created before them, which therefore
 * outlives them. The overlapping searches are held at semaphores, so the test decides which one
 * ends first.
 */
#include "DuplicateFinder.h"
#include "DuplicateRows.h"
#include "DuplicateSelection.h"

#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

// The finder with searches of its own: settings, roots, overlapping searches, progress; the page's
// selection and rows over groups the test gives.
namespace {

DupItem copy(const QString &url, std::optional<qint64> createdSeconds = std::nullopt)
{
    // Without createdSeconds the item keeps its default creation time. The times are seconds since
    // the epoch, so 5 is older than 10. The fixed location turns up again in the row text
    // "Dokumente/F1".
    DupItem item;
    item.url = url;
    item.location = QStringLiteral("Dokumente");
    if (createdSeconds)
        item.created = QDateTime::fromSecsSinceEpoch(*createdSeconds, Qt::UTC);
    return item;
}

DupGroup group(const QString &id, bool isFolder, qint64 size, const QList<DupItem> &items)
{
    DupGroup g;
    g.id = id;
    g.isFolder = isFolder;
    // The items must not be empty, since the name is the last path segment of the first one:
    // "/F1/a" gives "a".
    g.name = items.first().url.mid(items.first().url.lastIndexOf(u'/') + 1);
    // The size is that of one copy, not of the group: three copies of 100 bytes waste 200.
    g.size = size;
    g.fileCount = isFolder ? 2 : 1;
    g.items = items;
    return g;
}

// Files a, b (a inside folder F's first copy /F1), folders F1 and F2.
void sample(DuplicateFinder &finder)
{
    // The oldest copy of a, created at 5, stands last in its group, so an original picked by
    // position instead of by age would fail the checks below.
    finder.setGroups({group("fa", false, 100, {copy("/F1/a", 10), copy("/F2/a", 20), copy("/x/a", 5)}),
                      group("fb", false, 50, {copy("/y/b", 30), copy("/z/b", 40)})},
                     {group("dF", true, 300, {copy("/F1", 10), copy("/F2", 20)})});
}

} // namespace

class DuplicateFinderTest : public QObject
{
    Q_OBJECT

private slots:
    void startsEmpty()
    {
        DuplicateFinder finder(nullptr);
        QVERIFY(!finder.isScanning());
        QVERIFY(!finder.hasScanned());
        QCOMPARE(finder.minimumKB(), 1024);
        QVERIFY(!finder.wholeDisk());
        QVERIFY(finder.extraFolders().isEmpty());
        QCOMPARE(finder.message(), QString());
        QCOMPARE(finder.wasted(), 0);
        QCOMPARE(finder.folders(), DuplicateScanner::defaultFolders());
        QCOMPARE(finder.folders().size(), 6);
    }

    // The second search runs beside the first; the flag stays set until both ended; each publishes.
    void overlappingSearches()
    {
        DuplicateFinder finder(nullptr);
        // Each search waits for its own gate, known by its floor: the pool may start them in any order.
        auto first = std::make_shared<QSemaphore>(), second = std::make_shared<QSemaphore>();
        // Whatever fails, no search is left waiting.
        const auto open = qScopeGuard([&] {
            // The guard is declared after the finder, so on an early return it opens both gates
            // before the finder is destroyed.
            first->release(2);
            second->release(2);
        });
        std::atomic<int> calls{0};
        // The floor arrives in bytes: the default 1024 KB gives 1,048,576 and waits at first, 100
        // KB gives 102,400 and waits at second. Progress is reported before the wait, so it can be
        // seen while the search is held. The floor also goes into the group's id, which tells the
        // two results apart.
        finder.setScan([&, first, second](const QList<DuplicateScanner::Root> &, qint64 floor,
                                          const DuplicateScanner::Progress &progress) {
            ++calls;
            progress(QStringLiteral("%1 Dateien gefunden …").arg(floor));
            (floor == 1024 * 1024 ? first : second)->acquire();
            DuplicateScanner::Result result;
            result.files = {group(QStringLiteral("f%1").arg(floor), false, floor, {copy("/a"), copy("/b")})};
            return result;
        });
        finder.startScan();
        // Compared without waiting: the text has to be there as soon as startScan() returns.
        QCOMPARE(finder.progress(), QStringLiteral("Dateien werden gesucht …"));
        // Affects just the search started next; the one already under way keeps its floor, as the
        // id f1048576 shows further down.
        finder.setMinimumKB(100);
        finder.startScan();
        // Both searches have entered the scan function while both gates are still shut, which
        // proves that they overlap.
        QTRY_COMPARE(calls.load(), 2);
        QVERIFY(finder.isScanning());
        // Either search may have reported last, so the number in front is left open.
        QTRY_VERIFY(finder.progress().endsWith(" Dateien gefunden …"));
        first->release();
        // value(0) gives a default group while the list is still empty, so polling does not run
        // past its end.
        QTRY_COMPARE(finder.fileGroups().value(0).id, QStringLiteral("f1048576"));
        QVERIFY(finder.isScanning());
        QVERIFY(finder.hasScanned());
        second->release();
        QTRY_VERIFY(!finder.isScanning());
        // The search that ends last replaces the earlier result. Its two copies of 102,400 bytes
        // waste one of them.
        QCOMPARE(finder.fileGroups().value(0).id, QStringLiteral("f102400"));
        QCOMPARE(finder.wasted(), 100 * 1024);
    }

    void rootsWithExtraFolders()
    {
        DuplicateFinder finder(nullptr);
        finder.setExtraFolders({"/Volumes/USB-Stick", "/Users/anna/Music"});
        finder.setWholeDisk(true);
        const QList<DuplicateScanner::Root> roots = finder.folders();
        // The whole disk replaces the six default folders with the single root "/", and the extra
        // folders follow: 1 + 2 = 3. The Music folder stays listed although it lies below "/".
        QCOMPARE(roots.size(), 3);
        QCOMPARE(roots[0], (DuplicateScanner::Root{"Macintosh HD", "/"}));
        QCOMPARE(roots[1], (DuplicateScanner::Root{"USB-Stick", "/Volumes/USB-Stick"}));
        // One chosen path is already in the list and is not added twice; the new one goes to the
        // end.
        finder.setChooseFolders([] { return std::optional<QStringList>({"/Volumes/USB-Stick", "/Neu"}); });
        finder.addFolder();
        QCOMPARE(finder.extraFolders(), (QStringList{"/Volumes/USB-Stick", "/Users/anna/Music", "/Neu"}));
        // An empty optional, meaning that nothing was chosen, leaves the list as it was.
        finder.setChooseFolders([] { return std::optional<QStringList>(); });
        finder.addFolder();
        QCOMPARE(finder.extraFolders().size(), 3);
        finder.removeFolder("/Users/anna/Music");
        QCOMPARE(finder.extraFolders(), (QStringList{"/Volumes/USB-Stick", "/Neu"}));
    }

    // Count and size follow ticked copies; groups all of whose copies count as chosen (ticked, or
    // inside a ticked folder copy) follow the keep-one rule.
    void selection_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QStringList>("fully");
        QTest::newRow("nothing") << QStringList{} << 0 << qint64(0) << QStringList{};
        QTest::newRow("one") << QStringList{"/y/b"} << 1 << qint64(50) << QStringList{};
        QTest::newRow("all of b") << QStringList{"/y/b", "/z/b"} << 2 << qint64(100) << QStringList{"fb"};
        // 300 for /F1 plus 100 for /x/a. /F1/a counts as chosen through its folder but /F2/a does
        // not, so group fa is not fully chosen.
        QTest::newRow("a through its folders") << QStringList{"/F1", "/x/a"} << 2 << qint64(400) << QStringList{};
        // 300 + 300 + 100 = 700 from three ticks. The two folders cover /F1/a and /F2/a, so fa is
        // fully chosen with just one of its own copies ticked.
        QTest::newRow("a through both folders")
            << QStringList{"/F1", "/F2", "/x/a"} << 3 << qint64(700) << QStringList{"fa", "dF"};
        QTest::newRow("not a group's copy") << QStringList{"/elsewhere"} << 0 << qint64(0) << QStringList{};
    }

    void selection()
    {
        QFETCH(QStringList, ticked);
        QFETCH(int, count);
        QFETCH(qint64, size);
        QFETCH(QStringList, fully);
        DuplicateFinder finder(nullptr);
        sample(finder);
        DuplicateSelection chosen;
        chosen.setFinder(&finder);
        DuplicateRows fileRows;
        fileRows.setFinder(&finder);
        DuplicateRows folderRows;
        folderRows.setFinder(&finder);
        folderRows.setFolders(true);
        // Attached before anything is ticked, so the ticks have to reach the rows of both models.
        chosen.setModels({&fileRows, &folderRows});
        for (const QString &url : ticked)
            chosen.setChosen(url, true);
        QCOMPARE(chosen.count(), count);
        QCOMPARE(chosen.size(), size);
        QCOMPARE(chosen.fullyChosenCount(), int(fully.size()));
        for (const QString &id : fully)
            QVERIFY(chosen.isFullyChosen(id));
        // Emptiness follows the ticked paths, not the count: "/elsewhere" counts 0 copies, yet the
        // selection is not empty.
        QCOMPARE(chosen.isEmpty(), ticked.isEmpty());
        // The rows show it: a ticked copy, and the foot of a fully chosen group.
        for (const DuplicateRows *rows : {&fileRows, &folderRows}) {
            for (int row = 0; row < rows->count(); ++row) {
                const DupRow &dupRow = rows->items().at(row);
                const bool shown = rows->data(rows->index(row), RecordListModelBase::ChosenRole).toBool();
                // Heads and the folder tab's note are expected to stay unmarked whatever is
                // ticked.
                const bool expected = dupRow.kind == DupRow::Copy   ? ticked.contains(dupRow.url)
                                      : dupRow.kind == DupRow::Foot ? fully.contains(dupRow.groupId)
                                                                    : false;
                QCOMPARE(shown, expected);
            }
        }
    }

    void selectCopiesLeavesTheOriginals()
    {
        DuplicateFinder finder(nullptr);
        sample(finder);
        DuplicateSelection chosen;
        chosen.setFinder(&finder);
        chosen.selectCopies(false);
        // a: /x/a is the oldest; b: /y/b.
        QCOMPARE(QSet<QString>(chosen.keys()), (QSet<QString>{"/F1/a", "/F2/a", "/z/b"}));
        // The argument switches to the folder groups, where /F1, created at 10, is kept as the
        // original and /F2, created at 20, is ticked.
        chosen.selectCopies(true);
        QVERIFY(chosen.contains("/F2"));
        QVERIFY(!chosen.contains("/F1"));
        chosen.clear();
        QVERIFY(chosen.isEmpty());
    }

    // A card per group: head, copies, foot; the folder tab starts with its note; rows leave with
    // their copies.
    void rows()
    {
        DuplicateFinder finder(nullptr);
        sample(finder);
        DuplicateRows rows;
        rows.setFinder(&finder);
        // Checks the model's consistency on each change it signals from here on and reports
        // violations as test failures.
        QAbstractItemModelTester tester(&rows);
        // Three copies of a, two of b, and a head and a foot for each of the two groups: 9 rows.
        // Row 0 is the head of a and rows 1 to 3 are its copies, so the original /x/a is row 3.
        QCOMPARE(rows.count(), 3 + 2 + 2 * 2);
        const DupRow head = rows.items()[0];
        QCOMPARE(head.title, QStringLiteral("a"));
        QCOMPARE(head.detail, QStringLiteral("3 Kopien · je 100 Byte"));
        QCOMPARE(head.wasted, QStringLiteral("200 Byte doppelt"));
        QVERIFY(rows.items()[3].isOriginal);
        QCOMPARE(rows.items()[3].url, QStringLiteral("/x/a"));
        rows.setFolders(true);
        QCOMPARE(rows.items()[0].kind, int(DupRow::Note));
        QCOMPARE(rows.items()[1].detail, QStringLiteral("2 gleiche Ordner · je 300 Byte · 2 Dateien"));
        QCOMPARE(rows.items()[2].location, QStringLiteral("Dokumente/F1"));
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        // Clears just the folder groups. The note has to go with them, and at least one
        // rowsRemoved signal shows that rows were taken out instead of the model being reset.
        finder.setGroups(finder.fileGroups(), {});
        QCOMPARE(rows.count(), 0);
        QVERIFY(removed.count() >= 1);
    }
};

QTEST_GUILESS_MAIN(DuplicateFinderTest)
#include "DuplicateFinderTest.moc"
