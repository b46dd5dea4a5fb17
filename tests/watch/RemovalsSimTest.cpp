#include "AdminScripts.h"
#include "AppRemover.h"
#include "DiskService.h"
#include "DuplicateFinder.h"
#include "Finish.h"
#include "MacCleanupService.h"
#include "MacSystemService.h"
#include "Simulation.h"
#include "TestFiles.h"
#include "WatchFigures.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>

// What one page removes leaves every other page: a copy moved on the duplicates page is gone from
// the large files, the overview's legend and the disk's largest item; a file that vanished before
// the user acts on it leaves its list without a failure. In a simulated Mac, as its user anna.
namespace {

const QString home = QStringLiteral("/Users/anna");
// The same content twice, large enough to be the largest item of the minimal Mac.
const QString inDocuments = home + QStringLiteral("/Documents/Urlaub.mov");
const QString inDownloads = home + QStringLiteral("/Downloads/Urlaub.mov");

QByteArray film()
{
    QByteArray bytes(48 * int(TestFiles::MiB), 'f');
    for (qsizetype i = 0; i < bytes.size(); i += 4093)
        bytes[i] = char(i % 251);
    return bytes;
}

QStringList urls(const QList<FileItem> &items)
{
    QStringList found;
    for (const FileItem &item : items)
        found << item.url;
    return found;
}

QString biggestPath()
{
    const auto biggest = DiskService::shared()->biggest();
    return biggest ? biggest->path : QString();
}

// The disk page's list of a folder, by path.
QStringList diskList(const QString &folder)
{
    DiskServiceLevel level;
    level.setFolder(folder);
    QStringList paths;
    for (int row = 0; row < level.rowCount(); ++row)
        paths << level.entry(row).path;
    return paths;
}

// The disk page's entry of `path` in the list of `folder` (the top level: ""), by its size; -1
// when it is not listed.
qint64 diskSize(const QString &folder, const QString &path)
{
    DiskServiceLevel level;
    level.setFolder(folder);
    for (int row = 0; row < level.rowCount(); ++row) {
        if (level.entry(row).path == path)
            return level.entry(row).size;
    }
    return -1;
}

QStringList copies(const DuplicateFinder &finder)
{
    QStringList found;
    for (const DupGroup &group : finder.fileGroups()) {
        for (const DupItem &item : group.items)
            found << item.url;
    }
    return found;
}

} // namespace

class RemovalsSimTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QByteArray content = film();
        QVERIFY(TestFiles::writeFile(inDocuments, content));
        QVERIFY(TestFiles::writeFile(inDownloads, content));
        WatchFigures::shared(); // the overview's figures follow the services from here on

        MacCleanupService *mac = MacCleanupService::shared();
        mac->setMinimumMB(10);
        QCoro::waitFor(mac->scanLargeFiles());
        QCoro::waitFor(mac->scanTrash());
        QCoro::waitFor(DiskService::shared()->scan());
        DuplicateFinder *finder = DuplicateFinder::shared();
        finder->setMinimumKB(10 * 1024);
        QCoro::waitFor(finder->scan());

        QVERIFY(urls(mac->largeFiles()).contains(inDocuments));
        QVERIFY(urls(mac->largeFiles()).contains(inDownloads));
        QVERIFY2(copies(*finder).contains(inDocuments), qPrintable(copies(*finder).join(u' ')));
        QCOMPARE(biggestPath(), inDocuments);
    }

    // The duplicates page moves the copy the disk page names; every other page lets it go.
    void movedCopyLeavesEveryPage()
    {
        MacCleanupService *mac = MacCleanupService::shared();
        const qint64 before = WatchFigures::shared()->values().parts.largeFiles.value_or(-1);
        const qint64 trashBefore = mac->trashSize().value_or(-1);
        const qint64 size = mac->largeFiles().constFirst().size;

        QVERIFY(diskList(home + QStringLiteral("/Documents")).contains(inDocuments));

        QVERIFY(QCoro::waitFor(DuplicateFinder::shared()->trash({inDocuments})) > 0);
        QVERIFY(!TestFiles::exists(inDocuments));

        QTRY_VERIFY(!urls(mac->largeFiles()).contains(inDocuments));
        QVERIFY(urls(mac->largeFiles()).contains(inDownloads));
        QTRY_COMPARE(WatchFigures::shared()->values().parts.largeFiles.value_or(-1), before - size);
        QTRY_VERIFY(mac->trashSize().value_or(-1) > trashBefore); // the legend's Trash grows by it, once
        QTRY_COMPARE(biggestPath(), inDownloads);
        QVERIFY(!diskList(home + QStringLiteral("/Documents")).contains(inDocuments));
        QVERIFY(diskList(home + QStringLiteral("/Downloads")).contains(inDownloads));
    }

    // A file gone behind the program's back leaves the list when the user moves it: no failure.
    void goneFileLeavesWithoutFailure()
    {
        MacCleanupService *mac = MacCleanupService::shared();
        mac->setMessage(std::nullopt);
        QList<FileItem> gone;
        for (const FileItem &item : mac->largeFiles()) {
            if (item.url == inDownloads)
                gone << item;
        }
        QCOMPARE(gone.size(), 1);
        QVERIFY(QFile::remove(inDownloads));

        mac->moveToTrash(gone);

        QVERIFY2(!mac->message(), qPrintable(mac->message().value_or(QString())));
        QTRY_VERIFY(!urls(mac->largeFiles()).contains(inDownloads));
        QTRY_COMPARE(WatchFigures::shared()->values().parts.largeFiles.value_or(-1), qint64(0));
        QTRY_VERIFY(biggestPath() != inDownloads);
    }

    // The malware page's findings and the uninstall page's list: an application another page moved
    // leaves them; one gone before the user removes it leaves the findings without the failure text.
    void findingsFollowRemovals()
    {
        MacSystemService *system = MacSystemService::shared();
        Finding moved;
        moved.url = QStringLiteral("/Applications/Tidbit.app");
        moved.name = QStringLiteral("Tidbit");
        moved.kind.isApp = true;
        Finding gone = moved;
        gone.url = home + QStringLiteral("/Applications/Weg.app");
        gone.name = QStringLiteral("Weg");
        system->setFindings({moved, gone});

        // The uninstall page's list too.
        RemovableApp app;
        app.url = moved.url;
        app.name = moved.name;
        AppRemover::shared()->setApps({app});

        Removals::announce(Removal({moved.url}, {}, true));
        QTRY_COMPARE(system->findings().size(), 1);
        QTRY_VERIFY(AppRemover::shared()->apps().isEmpty());
        QCOMPARE(system->findings().constFirst().url, gone.url);

        system->setMessage(std::nullopt);
        QCoro::waitFor(system->remove(gone));
        QVERIFY2(!system->message(), qPrintable(system->message().value_or(QString())));
        QTRY_VERIFY(system->findings().isEmpty());
    }

    // The uninstaller's root script moves an application the user may not touch into the Trash
    // under another name; then the Finder empties the Trash. The disk page's lists, its top level,
    // its largest item and the overview's card let both go without a new measurement.
    void rootUninstallAndEmptiedTrashLeaveTheDiskPage()
    {
        const QString skyline = QStringLiteral("/Applications/Skyline.app");
        const QString trash = home + QStringLiteral("/.Trash");
        QVERIFY(Simulation::setState("admin", "password", "given").isEmpty());
        const AdminRun made = QCoro::waitFor(AdminScripts::run(
            QStringLiteral("mkdir -p %1/Contents/MacOS && cp /Applications/Tidbit.app/Contents/Info.plist "
                           "%1/Contents/ && head -c 67108864 /dev/urandom > %1/Contents/MacOS/Skyline")
                .arg(AdminScripts::quote(skyline))));
        QVERIFY2(made.outcome == AdminOutcome::Done, qPrintable(made.message));
        DiskService *disk = DiskService::shared();
        QCoro::waitFor(disk->scan());
        QCOMPARE(biggestPath(), skyline);
        const qint64 size = diskSize(QStringLiteral("/Applications"), skyline);
        QVERIFY(size >= 64 * TestFiles::MiB);
        const qint64 applications = diskSize({}, QStringLiteral("/Applications"));
        const qint64 homeSize = diskSize({}, home);
        const qint64 trashSize = std::max<qint64>(diskSize(home, trash), 0);
        const qint64 used = disk->result()->used;

        RemovableApp app;
        app.url = skyline;
        app.name = QStringLiteral("Skyline");
        app.bundleID = QStringLiteral("com.example.skyline");
        app.size = size;
        app.seen = FileManager::identityOf(skyline);
        QVERIFY(finish(AppRemover::shared()->remove(app, {}, false)));
        QVERIFY(!TestFiles::exists(skyline));

        QTRY_VERIFY(biggestPath() != skyline);
        QCOMPARE(diskSize(QStringLiteral("/Applications"), skyline), -1);
        QCOMPARE(diskSize({}, QStringLiteral("/Applications")), applications - size);
        QCOMPARE(diskSize(home, trash), trashSize + size); // where it lies now
        QCOMPARE(diskSize({}, home), homeSize + size);
        QTRY_VERIFY(WatchFigures::shared()->values().scan.disk.biggestName != QStringLiteral("Skyline"));

        MacCleanupService *mac = MacCleanupService::shared();
        mac->setMessage(std::nullopt);
        QCoro::waitFor(mac->emptyTrash());
        QVERIFY2(!mac->message(), qPrintable(mac->message().value_or(QString())));
        QCOMPARE(mac->trashCount(), std::optional<int>(0));
        QTRY_VERIFY(diskSize(home, trash) < TestFiles::MiB); // the folder itself at most
        const qint64 emptied = trashSize - std::max<qint64>(diskSize(home, trash), 0);
        QCOMPARE(disk->result()->used, used - size - emptied);
        QCOMPARE(diskSize({}, home), homeSize - emptied);
    }
};

QTEST_GUILESS_MAIN(RemovalsSimTest)
#include "RemovalsSimTest.moc"
