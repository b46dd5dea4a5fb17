#include "AdminScripts.h"
#include "ChangedAfterScan.h"
#include "Destination.h"
#include "FileScanner.h"
#include "Fixture.h"
#include "MacCleanupService.h"
#include "Simulation.h"
#include "UnfinishedWork.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

// The clean-up engine's removals when the disk changed between the scan and the click: a link in
// the place of the item, of its folder, of a folder further up or of the engine's own folder,
// another entry of the same name, a FIFO. The item stays and is named; what lies behind a link is
// untouched; the rest of the selection is removed all the same.
namespace {

using ChangedAfterScan::Change;
using Fixture::allocate;
using TestFiles::exists;

const QString home = QStringLiteral("/Users/anna");
const QString library = home + QStringLiteral("/Library");
const QString documents = home + QStringLiteral("/Documents");
const QString userFolder = QStringLiteral("/private/var/folders/7x/k2m1r9vd5qb3_8g0z4wq0n1c0000gn");

enum class Route { Junk, LargeFiles };

struct Case {
    Route route;
    QString item;
    QString name;      // the row's name, as the failure names it
    QString ancestor;  // the folder that becomes a link, for AncestorIsLink
    bool folder;       // the item is a folder
    bool contentsOnly; // emptied in place
};

// How a failure names an item that a cut-short script left aside.
const QString comesBack = QStringLiteral(" – kommt beim nächsten Start an seinen Platz zurück");

QString junkFailure(const QString &name)
{
    return QStringLiteral("1 Einträge ließen sich nicht entfernen (") + name
           + QStringLiteral("). Meist benutzt ein Programm sie gerade – nach einem Neustart des Mac klappt es meist.");
}

FileItem findIn(const QList<FileItem> &items, const QString &url)
{
    for (const FileItem &item : items) {
        if (item.url == url)
            return item;
    }
    return {};
}

QStringList leftAside(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".clearnook.*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

QCoro::Task<> removeAndCount(MacCleanupService &service, QList<FileItem> items, int &removed)
{
    removed = co_await service.removeJunk(std::move(items));
}

// Measures the system caches with the password given; the row of `path` as measured.
FileItem measured(MacCleanupService &service, const QString &path)
{
    QCoro::waitFor(service.measureSystemCachesAsAdmin(int(Destinations::Destination::Caches)));
    return findIn(service.systemJunkItems(), path);
}

void adminState(const char *key, const QString &value)
{
    if (value.isEmpty())
        QFile::remove(Simulation::statePath(QStringLiteral("admin"), QLatin1String(key)));
    else
        QVERIFY(Simulation::setState(QStringLiteral("admin"), QLatin1String(key), value).isEmpty());
}

} // namespace

Q_DECLARE_METATYPE(Case)
Q_DECLARE_METATYPE(ChangedAfterScan::Change)

class ChangedAfterScanSimTest : public QObject
{
    Q_OBJECT

    QStringList m_swapped;

private slots:
    void initTestCase()
    {
        allocate(documents + QStringLiteral("/Steuer/Beleg 2023.pdf"), 8192);
        QVERIFY(TestFiles::writeFile(documents + QStringLiteral("/Steuer/Übersicht.txt"), "Belege"));
    }

    // A folder that became a link is put back, so that the next row finds the tree as it was.
    void cleanup()
    {
        AdminScripts::afterAside.clear();
        AdminScripts::testStep = QStringLiteral("aside");
        AdminScripts::timeLimit = 300;
        for (const QString &path : std::as_const(m_swapped)) {
            if (QFileInfo(path).isSymLink()) {
                QFile::remove(path);
                QFile::rename(path + QStringLiteral(".scanned"), path);
            }
        }
        m_swapped.clear();
    }

    void removalActsOnWhatWasScanned_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<Case>("kind");
        QTest::addColumn<Change>("change");
        // Each row has items of its own, so that what one row changed never meets the next.
        struct Kind {
            const char *label;
            std::function<Case(const QString &n)> shape;
            QList<std::pair<const char *, std::function<QString(const QString &n)>>> ancestors;
        };
        const QString caches = library + QStringLiteral("/Caches");
        const auto box = [](const QString &n) { return library + QStringLiteral("/Containers/com.example.Box") + n; };
        const auto project = [](const QString &n) { return home + QStringLiteral("/Downloads/Projekt") + n; };
        const QList<Kind> kinds = {
            {"cache",
             [&](const QString &n) {
                 return Case{Route::Junk,
                             caches + QStringLiteral("/com.example.Ziel") + n,
                             QStringLiteral("com.example.Ziel") + n,
                             {},
                             true,
                             false};
             },
             {{"its folder", [&](const QString &) { return caches; }},
              {"Library", [](const QString &) { return library; }}}},
            {"log",
             [](const QString &n) {
                 return Case{Route::Junk,
                             library + QStringLiteral("/Logs/Ziel%1.log").arg(n),
                             QStringLiteral("Ziel%1.log").arg(n),
                             {},
                             false,
                             false};
             },
             {{"its folder", [](const QString &) { return library + QStringLiteral("/Logs"); }},
              {"Library", [](const QString &) { return library; }}}},
            {"container caches",
             [&](const QString &n) {
                 return Case{Route::Junk,
                             box(n) + QStringLiteral("/Data/Library/Caches"),
                             QStringLiteral("com.example.Box") + n,
                             {},
                             true,
                             true};
             },
             {{"its folder", [&](const QString &n) { return box(n) + QStringLiteral("/Data/Library"); }},
              {"Data", [&](const QString &n) { return box(n) + QStringLiteral("/Data"); }},
              {"the container", box}}},
            {"large file",
             [&](const QString &n) {
                 return Case{Route::LargeFiles,
                             project(n) + QStringLiteral("/groß – 日本.bin"),
                             QStringLiteral("groß – 日本.bin"),
                             {},
                             false,
                             false};
             },
             {{"its folder", project},
              {"Downloads", [](const QString &) { return home + QStringLiteral("/Downloads"); }}}},
        };
        int row = 0;
        const auto add = [&](const Kind &kind, Change change, const char *label, const auto &ancestor) {
            const QString n = QString::number(row);
            Case shape = kind.shape(n);
            if (label)
                shape.ancestor = ancestor(n);
            if (label)
                QTest::addRow("%s, %s is a link", kind.label, label) << row++ << shape << change;
            else
                QTest::addRow("%s, %s", kind.label, ChangedAfterScan::nameOf(change)) << row++ << shape << change;
        };
        for (const Kind &kind : kinds) {
            for (const Change change : {Change::ItemIsLink, Change::ReplacedBySameName, Change::ReplacedByFifo})
                add(kind, change, nullptr, std::function<QString(const QString &)>{});
            // A file changed under its inode number is not the file scanned either.
            if (!kind.shape(QString()).folder) {
                for (const Change change : {Change::RewrittenInPlace, Change::MadeAnew})
                    add(kind, change, nullptr, std::function<QString(const QString &)>{});
            }
            for (const auto &[label, ancestor] : kind.ancestors)
                add(kind, Change::AncestorIsLink, label, ancestor);
        }
    }

    void removalActsOnWhatWasScanned()
    {
        QFETCH(int, row);
        QFETCH(Case, kind);
        QFETCH(Change, change);
        const bool largeFile = kind.route == Route::LargeFiles;
        // The row's item, and one beside it that nothing changes.
        if (kind.folder)
            allocate(kind.item + QStringLiteral("/eintrag"), 1'100'000);
        else
            allocate(kind.item, 1'100'000);
        // A temporary item is listed as the system names its folder, through /var.
        const QString other = largeFile ? home + QStringLiteral("/Desktop/anders%1.bin").arg(row)
                                        : userFolder.mid(8) + QStringLiteral("/C/com.example.anders%1").arg(row);
        allocate(largeFile ? other : other + QStringLiteral("/data"), 1'100'000);

        MacCleanupService service(nullptr);
        if (largeFile) {
            service.setLargeFiles(
                FileScanner::largeFiles({{QStringLiteral("Downloads"), home + QStringLiteral("/Downloads")},
                                         {QStringLiteral("Schreibtisch"), home + QStringLiteral("/Desktop")}},
                                        1'000'000, false, home, 1));
        } else {
            QCoro::waitFor(service.scanCaches());
        }
        QList<FileItem> scanned = service.largeFiles() + service.junkItems();
        const FileItem item = findIn(scanned, kind.item);
        const FileItem beside = findIn(scanned, other);
        QCOMPARE(item.url, kind.item);
        QCOMPARE(item.contentsOnly, kind.contentsOnly);
        QCOMPARE(beside.url, other);

        const QString target =
            kind.folder ? documents + QStringLiteral("/Steuer") : documents + QStringLiteral("/Steuer/Beleg 2023.pdf");
        APPLY_CHANGE_AFTER_SCAN(change, kind.item, kind.ancestor, target, documents);
        if (change == Change::AncestorIsLink)
            m_swapped << kind.ancestor;
        const auto before = ChangedAfterScan::fingerprint(documents);
        const auto inItsPlace = ChangedAfterScan::entryPrint(kind.item);

        int removed = 0;
        {
            const ChangedAfterScan::LoggedWarnings warnings;
            removed = largeFile ? service.moveToTrash(QList<FileItem>{item, beside})
                                : QCoro::waitFor(service.removeJunk({item, beside}));
        }

        QCOMPARE(removed, 1);
        QVERIFY(!exists(other));
        QVERIFY(exists(home + QStringLiteral("/.Trash/") + QFileInfo(other).fileName()));
        QVERIFY(exists(kind.item));
        QCOMPARE(ChangedAfterScan::fingerprint(documents), before);
        QVERIFY2(ChangedAfterScan::LoggedWarnings::skipped(kind.item),
                 qPrintable(ChangedAfterScan::LoggedWarnings::text()));
        if (largeFile) {
            QCOMPARE(service.message(),
                     QStringLiteral("1 Einträge konnten nicht in den Papierkorb gelegt werden. Meist schützt macOS "
                                    "sie, oder ein Programm benutzt sie gerade."));
            QVERIFY(service.largeFiles().contains(item));
            QVERIFY(!service.largeFiles().contains(beside));
        } else {
            QCOMPARE(service.message(), junkFailure(kind.name));
            QVERIFY(service.junkItems().contains(item));
        }
        // Whatever was scanned was kept aside, not moved; what is in its place stays as it is.
        if (change != Change::AncestorIsLink && change != Change::RewrittenInPlace && change != Change::MadeAnew)
            QVERIFY(exists(kind.item + QStringLiteral(".scanned")));
        if (change != Change::ItemIsLink && change != Change::AncestorIsLink)
            QCOMPARE(ChangedAfterScan::entryPrint(kind.item), inItsPlace);
    }

    // An item another program already took away is gone, as the user wanted: no failure, and it
    // leaves the list.
    void anItemAlreadyGoneCountsAsRemoved_data()
    {
        QTest::addColumn<bool>("largeFile");
        QTest::newRow("cache") << false;
        QTest::newRow("large file") << true;
    }

    void anItemAlreadyGoneCountsAsRemoved()
    {
        QFETCH(bool, largeFile);
        const QString item = largeFile ? home + QStringLiteral("/Downloads/Weg/schon weg.bin")
                                       : library + QStringLiteral("/Caches/com.example.SchonWeg");
        allocate(largeFile ? item : item + QStringLiteral("/data"), 1'100'000);
        MacCleanupService service(nullptr);
        if (largeFile) {
            service.setLargeFiles(FileScanner::largeFiles(
                {{QStringLiteral("Downloads"), home + QStringLiteral("/Downloads")}}, 1'000'000, false, home, 1));
        } else {
            QCoro::waitFor(service.scanCaches());
        }
        const FileItem scanned = findIn(service.largeFiles() + service.junkItems(), item);
        QCOMPARE(scanned.url, item);
        QVERIFY(QDir(item).removeRecursively() || QFile::remove(item));

        const int removed = largeFile ? service.moveToTrash({scanned}) : QCoro::waitFor(service.removeJunk({scanned}));
        QCOMPARE(removed, 1);
        QCOMPARE(service.message(), std::nullopt);
        QVERIFY(!(service.largeFiles() + service.junkItems()).contains(scanned));
    }

    // System-Caches, removed by the root script: an entry of anna's own in /Library/Caches that
    // another program of hers changes while the password dialog is open. What is in its place
    // afterwards is left as it is and the entry is named; root's cache beside it is removed.
    void systemCachesActOnWhatWasScanned_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder of hers in its place") << QStringLiteral("folder") << true;
        QTest::newRow("a file rewritten in place") << QStringLiteral("rewritten") << false;
        QTest::newRow("a FIFO in its place") << QStringLiteral("fifo") << true;
        QTest::newRow("moved away, nothing in its place") << QStringLiteral("nothing") << true;
        QTest::newRow("her documents moved into it") << QStringLiteral("moved in") << true;
    }

    void systemCachesActOnWhatWasScanned()
    {
        QFETCH(QString, change);
        QFETCH(bool, folder);
        static int row = 0;
        const QString n = QString::number(++row);
        const QString item = QStringLiteral("/Library/Caches/com.example.eigen") + n;
        const QString system = QStringLiteral("/Library/Caches/com.example.system") + n;
        const QString work = documents + QStringLiteral("/Meine Arbeit ") + n;
        allocate(folder ? item + QStringLiteral("/cache.db") : item, 1'100'000);
        QVERIFY(TestFiles::writeFile(work + QStringLiteral("/Kapitel/eins.txt"), "Kapitel eins"));
        adminState("password", QStringLiteral("given"));
        const AdminRun made = QCoro::waitFor(AdminScripts::run(
            QStringLiteral("mkdir -p %1 && head -c 1100000 /dev/urandom > %1/data").arg(AdminScripts::quote(system))));
        QCOMPARE(made.outcome, AdminOutcome::Done);

        MacCleanupService service(nullptr);
        QCoro::waitFor(service.measureSystemCachesAsAdmin(int(Destinations::Destination::Caches)));
        const FileItem scanned = findIn(service.systemJunkItems(), item);
        const FileItem beside = findIn(service.systemJunkItems(), system);
        QCOMPARE(scanned.url, item);
        QCOMPARE(beside.url, system);

        adminState("delay", QStringLiteral("2"));
        const qsizetype before = TestFiles::readFile(Simulation::eventsPath()).size();
        std::atomic<bool> changed = false;
        QMap<QString, QByteArray> swappedIn;
        std::thread other([&] {
            for (int i = 0;
                 i < 400 && !TestFiles::readFile(Simulation::eventsPath()).mid(before).contains("\tosascript\tadmin\t");
                 ++i)
                QThread::msleep(25);
            const QByteArray at = QFile::encodeName(item);
            if (change == QLatin1String("rewritten")) {
                QFile file(item);
                changed = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("neu") == 3;
            } else if (change == QLatin1String("moved in")) {
                changed = QFile::rename(work, item + QStringLiteral("/Meine Arbeit"));
            } else {
                changed = ::rename(at.constData(), (at + ".scanned").constData()) == 0
                          && (change == QLatin1String("nothing")
                              || (change == QLatin1String("fifo")
                                      ? ::mkfifo(at.constData(), 0600) == 0
                                      : ::rename(QFile::encodeName(work).constData(), at.constData()) == 0));
            }
            swappedIn = ChangedAfterScan::entryPrint(item);
        });
        const int removed = QCoro::waitFor(service.removeJunk({scanned, beside}));
        other.join();
        QVERIFY(changed);
        adminState("delay", {});

        QCOMPARE(ChangedAfterScan::entryPrint(item), swappedIn);
        QVERIFY(!exists(system));
        // Gone from its place is what she asked for.
        if (change == QLatin1String("nothing")) {
            QCOMPARE(service.message(), std::nullopt);
            QCOMPARE(removed, 2);
            QVERIFY(exists(item + QStringLiteral(".scanned")));
            return;
        }
        QCOMPARE(service.message(), junkFailure(scanned.name));
        QVERIFY(service.systemJunkItems().contains(scanned));
        QCOMPARE(removed, 1);
        QVERIFY(!exists(system));
        QVERIFY(QDir(QStringLiteral("/Library/Caches"))
                    .entryList({QStringLiteral(".clearnook.*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    }

    // A cache folder of the user's own, moved to the Trash as one: what arrived in it after the
    // scan (her documents moved in, a file written) is not taken along. The folder stays where it
    // is with all it holds, outside the Trash, and is named; the cache beside it goes. A
    // container's caches, emptied entry by entry, keep the entry that holds what arrived.
    void aUserFolderActsAsWhatItHeld_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("container");
        for (const bool container : {false, true}) {
            const char *kind = container ? "container caches" : "cache";
            QTest::addRow("%s, her documents moved into it", kind) << QStringLiteral("moved in") << container;
            QTest::addRow("%s, a file written into it", kind) << QStringLiteral("written") << container;
        }
    }

    void aUserFolderActsAsWhatItHeld()
    {
        QFETCH(QString, change);
        QFETCH(bool, container);
        static int row = 0;
        const QString n = QString::number(++row);
        const QString item =
            container ? library + QStringLiteral("/Containers/com.example.Kiste%1/Data/Library/Caches").arg(n)
                      : library + QStringLiteral("/Caches/com.example.gefuellt") + n;
        const QString beside = library + QStringLiteral("/Caches/com.example.daneben") + n;
        const QString work = documents + QStringLiteral("/Steuer ") + n;
        allocate(item + QStringLiteral("/Cache/data"), 1'100'000);
        if (container)
            allocate(item + QStringLiteral("/Andere/data"), 1'100'000);
        allocate(beside + QStringLiteral("/data"), 1'100'000);
        QVERIFY(TestFiles::writeFile(work + QStringLiteral("/Beleg.pdf"), "Beleg"));
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanCaches());
        const FileItem scanned = findIn(service.junkItems(), item);
        const FileItem other = findIn(service.junkItems(), beside);
        QCOMPARE(scanned.url, item);
        QCOMPARE(other.url, beside);

        // At once: the scan's time holds against the file system's coarser stamps.
        if (change == QLatin1String("moved in"))
            QVERIFY(QFile::rename(work, item + QStringLiteral("/Cache/Steuer")));
        else
            QVERIFY(TestFiles::writeFile(item + QStringLiteral("/Cache/neu.txt"), "neu"));
        const auto before = ChangedAfterScan::entryPrint(item + QStringLiteral("/Cache"));

        const int removed = QCoro::waitFor(service.removeJunk({scanned, other}));

        QCOMPARE(ChangedAfterScan::entryPrint(item + QStringLiteral("/Cache")), before);
        QVERIFY(!exists(home + QStringLiteral("/.Trash/Cache")));
        QVERIFY(exists(home + QStringLiteral("/.Trash/") + QFileInfo(beside).fileName()));
        if (container) {
            // The folder's other entries go; the one that changed is named.
            QCOMPARE(removed, 2);
            QVERIFY(!exists(item + QStringLiteral("/Andere")));
            QCOMPARE(service.message(), junkFailure(scanned.name + QStringLiteral("/Cache")));
            return;
        }
        QCOMPARE(removed, 1);
        QVERIFY(!exists(home + QStringLiteral("/.Trash/") + QFileInfo(item).fileName()));
        QCOMPARE(service.message(), junkFailure(scanned.name));
        QVERIFY(service.junkItems().contains(scanned));
    }

    // A root script cut short by the time limit after it set a system cache aside: the cache is
    // not counted as removed and its row stays, named; the next measurement first puts it back,
    // whole, and shows it again with its size.
    void systemCachesCutShort()
    {
        const QString item = QStringLiteral("/Library/Caches/com.example.abgebrochen");
        allocate(item + QStringLiteral("/cache.db"), 1'100'000);
        const auto before = ChangedAfterScan::entryPrint(item);
        adminState("password", QStringLiteral("given"));
        MacCleanupService service(nullptr);
        const FileItem scanned = measured(service, item);
        QCOMPARE(scanned.url, item);

        AdminScripts::afterAside = QStringLiteral("sleep 60");
        AdminScripts::timeLimit = TestTime::scaled(3000) / 1000.0;
        const int removed = QCoro::waitFor(service.removeJunk({scanned}));
        QCOMPARE(removed, 0);
        QCOMPARE(service.message(), junkFailure(scanned.name + comesBack));
        QVERIFY(service.systemJunkItems().contains(scanned));
        QVERIFY(!exists(item));

        AdminScripts::afterAside.clear();
        AdminScripts::timeLimit = 300;
        const FileItem again = measured(service, item);
        QCOMPARE(again.url, item);
        QVERIFY(again.size >= 1'100'000);
        QCOMPARE(ChangedAfterScan::entryPrint(item), before);
        QCOMPARE(leftAside(QStringLiteral("/Library/Caches")), QStringList());
    }

    // Quitting the program while the root script runs: the quit waits for the script; what the
    // script confirmed is removed, what it did not (cut short by the limit) is named and its row
    // stays, and the next run puts back what was set aside.
    void aQuitWhileTheRootScriptRuns_data()
    {
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("the script runs to its end") << false;
        QTest::newRow("the script is cut short") << true;
    }

    void aQuitWhileTheRootScriptRuns()
    {
        QFETCH(bool, cutShort);
        static int row = 0;
        const QString item = QStringLiteral("/Library/Caches/com.example.beenden") + QString::number(++row);
        allocate(item + QStringLiteral("/cache.db"), 1'100'000);
        const auto before = ChangedAfterScan::entryPrint(item);
        adminState("password", QStringLiteral("given"));
        MacCleanupService service(nullptr);
        const FileItem scanned = measured(service, item);
        QCOMPARE(scanned.url, item);

        if (cutShort) {
            AdminScripts::afterAside = QStringLiteral("sleep 60");
            AdminScripts::timeLimit = TestTime::scaled(3000) / 1000.0;
        } else {
            adminState("delay", QStringLiteral("1"));
        }
        UnfinishedWork &work = UnfinishedWork::instance();
        work.holdQuitWhileBusy();
        QSignalSpy deferred(&work, &UnfinishedWork::quitDeferred);
        int removed = -1;
        QTimer::singleShot(0, &service, [&] {
            removeAndCount(service, {scanned}, removed);
            QCoreApplication::quit();
        });
        QTimer::singleShot(60000, &service, [] { QCoreApplication::exit(1); }); // only a hang
        QCOMPARE(QCoreApplication::exec(), 0);
        adminState("delay", {});
        QCOMPARE(deferred.size(), 1);
        QCOMPARE(work.count(), 0);
        QVERIFY(!exists(item));
        if (!cutShort) {
            QCOMPARE(removed, 1);
            QCOMPARE(service.message(), std::nullopt);
            QCOMPARE(leftAside(QStringLiteral("/Library/Caches")), QStringList());
            return;
        }
        QCOMPARE(removed, 0);
        QCOMPARE(service.message(), junkFailure(scanned.name + comesBack));
        QVERIFY(service.systemJunkItems().contains(scanned));

        // The next run of the program, at its first administrator script.
        AdminScripts::afterAside.clear();
        AdminScripts::timeLimit = 300;
        MacCleanupService next(nullptr);
        QCOMPARE(measured(next, item).url, item);
        QCOMPARE(ChangedAfterScan::entryPrint(item), before);
        QCOMPARE(leftAside(QStringLiteral("/Library/Caches")), QStringList());
    }

    // System-Caches at the moments that matter, each ending where she sees it and told truly: her
    // cache folder, refused for her documents moved in, meets the name made again the instant it
    // is set aside and goes beside it, named with where it is, and the next measurement shows it;
    // documents moved in through a folder she holds open after the check cannot get in; a file
    // with two names counts once; a cache already gone counts as removed; a script cut short
    // whose name is taken again before the next measurement is shown by it, beside, with its size.
    void systemCachesEndWhereSheSeesThem_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("hers moved in, name made again at once") << QStringLiteral("remade");
        QTest::newRow("moved in through a held folder after the check") << QStringLiteral("held");
        QTest::newRow("a file with two names") << QStringLiteral("hard link");
        QTest::newRow("already gone") << QStringLiteral("gone");
        QTest::newRow("cut short, name taken again before the next measurement") << QStringLiteral("cut short");
    }

    void systemCachesEndWhereSheSeesThem()
    {
        QFETCH(QString, change);
        static int row = 0;
        const QString n = QString::number(++row);
        const QString name = QStringLiteral("com.example.wieder") + n;
        const QString item = QStringLiteral("/Library/Caches/") + name;
        const QString besideIt = item + QStringLiteral(" (nicht entfernt)");
        const QString work = documents + QStringLiteral("/Akte ") + n;
        QVERIFY(TestFiles::writeFile(work + QStringLiteral("/Brief.txt"), "Brief"));
        const auto theirs = ChangedAfterScan::entryPrint(work);
        adminState("password", QStringLiteral("given"));
        if (change == QLatin1String("hard link") || change == QLatin1String("gone")) {
            const AdminRun made = QCoro::waitFor(
                AdminScripts::run(QStringLiteral("mkdir -p %1/sub && head -c 1100000 /dev/urandom > %1/sub/data && "
                                                 "ln %1/sub/data %1/alias")
                                      .arg(AdminScripts::quote(item))));
            QCOMPARE(made.outcome, AdminOutcome::Done);
        } else {
            allocate(item + QStringLiteral("/sub/cache.db"), 1'100'000);
        }
        MacCleanupService service(nullptr);
        const FileItem scanned = measured(service, item);
        QCOMPARE(scanned.url, item);
        const auto before = ChangedAfterScan::entryPrint(item);

        int held = -1, from = -1;
        std::atomic<int> movedError = -1;
        std::thread other;
        const QString go = QStringLiteral("/private/tmp/caches-go-") + n;
        if (change == QLatin1String("remade")) {
            QVERIFY(QFile::rename(work, item + QStringLiteral("/sub/Akte")));
            AdminScripts::afterAside = QStringLiteral("mkdir ./%1 && chown 501:20 ./%1").arg(name);
        } else if (change == QLatin1String("held")) {
            held = ::open(QFile::encodeName(item + QStringLiteral("/sub")).constData(), O_RDONLY | O_DIRECTORY);
            from = ::open(QFile::encodeName(documents).constData(), O_RDONLY | O_DIRECTORY);
            QVERIFY(held >= 0 && from >= 0);
            AdminScripts::testStep = QStringLiteral("checked");
            AdminScripts::afterAside =
                QStringLiteral("touch %1; sleep %2").arg(go).arg(TestTime::scaled(1500) / 1000.0);
            other = std::thread([&] {
                for (int i = 0; i < 800 && !QFileInfo::exists(go); ++i)
                    QThread::msleep(10);
                const QByteArray akte = QFile::encodeName(QFileInfo(work).fileName());
                movedError = ::renameat(from, akte.constData(), held, akte.constData()) == 0 ? 0 : errno;
            });
        } else if (change == QLatin1String("gone")) {
            QCOMPARE(
                QCoro::waitFor(AdminScripts::run(QStringLiteral("rm -rf %1").arg(AdminScripts::quote(item)))).outcome,
                AdminOutcome::Done);
        } else if (change == QLatin1String("cut short")) {
            AdminScripts::testStep = QStringLiteral("locked");
            AdminScripts::afterAside = QStringLiteral("sleep 60");
            AdminScripts::timeLimit = TestTime::scaled(3000) / 1000.0;
        }

        const int removed = QCoro::waitFor(service.removeJunk({scanned}));
        if (other.joinable())
            other.join();
        if (held >= 0) {
            ::close(held);
            ::close(from);
            QCOMPARE(movedError.load(), EACCES);
        }
        AdminScripts::afterAside.clear();
        AdminScripts::testStep = QStringLiteral("aside");
        AdminScripts::timeLimit = 300;

        if (change == QLatin1String("held") || change == QLatin1String("hard link")
            || change == QLatin1String("gone")) {
            QCOMPARE(removed, 1);
            QCOMPARE(service.message(), std::nullopt);
            QVERIFY(!exists(item));
            QVERIFY(!service.systemJunkItems().contains(scanned));
            if (change == QLatin1String("held"))
                QCOMPARE(ChangedAfterScan::entryPrint(work), theirs);
            QCOMPARE(leftAside(QStringLiteral("/Library/Caches")), QStringList());
            return;
        }
        QCOMPARE(removed, 0);
        QVERIFY(service.systemJunkItems().contains(scanned));
        if (change == QLatin1String("remade")) {
            QCOMPARE(service.message(), junkFailure(scanned.name + QStringLiteral(" – liegt jetzt unter ") + besideIt));
            QCOMPARE(ChangedAfterScan::entryPrint(besideIt + QStringLiteral("/sub/Akte")), theirs);
            QCOMPARE(QFileInfo(besideIt).ownerId(), 501u);
        } else {
            QCOMPARE(service.message(), junkFailure(scanned.name + comesBack));
            QVERIFY(!exists(item));
            // Another program of hers makes the name again before the next measurement.
            QVERIFY(TestFiles::writeFile(item + QStringLiteral("/neu"), "neu"));
        }
        QCOMPARE(leftAside(QStringLiteral("/Library/Caches")).size(), change == QLatin1String("cut short") ? 1 : 0);
        const FileItem shown = measured(service, besideIt);
        QCOMPARE(shown.url, besideIt);
        QVERIFY(shown.size >= 1'100'000);
        if (change == QLatin1String("cut short"))
            QCOMPARE(ChangedAfterScan::entryPrint(besideIt), before);
        QCOMPARE(leftAside(QStringLiteral("/Library/Caches")), QStringList());
    }
};

QTEST_GUILESS_MAIN(ChangedAfterScanSimTest)
#include "ChangedAfterScanSimTest.moc"
