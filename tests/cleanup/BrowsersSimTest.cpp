#include "BrowserScanner.h"
#include "ChangedAfterScan.h"
#include "MacCleanupService.h"
#include "PoolHold.h"
#include "RunningApplications.h"
#include "Simulation.h"
#include "StandInApps.h"
#include "TestFiles.h"
#include "UnfinishedWork.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// The browser data of the sample Mac, with Safari and Chrome running: what the scan finds, and the
// clean-up with a browser that quits, quits late, refuses, or is not running.
namespace {

using TestFiles::exists;

const QString home = QStringLiteral("/Users/anna");
const QString chrome = home + QStringLiteral("/Library/Application Support/Google/Chrome");

QStringList idsOf(const QList<BrowserItem> &items)
{
    QStringList ids;
    for (const BrowserItem &item : items)
        ids << item.id();
    return ids;
}

BrowserItem itemWithID(const QList<BrowserItem> &items, const QString &id)
{
    for (const BrowserItem &item : items) {
        if (item.id() == id)
            return item;
    }
    return {};
}

void setQuit(const QString &bundleID, const QString &answer)
{
    QCOMPARE(Simulation::setState(QStringLiteral("quit"), bundleID, answer), QString());
}

bool runs(const QString &bundleID) { return !RunningApplications::withBundleIdentifier(bundleID).isEmpty(); }

QStringList trashNames()
{
    return QDir(home + QStringLiteral("/.Trash")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

QCoro::Task<> cleanAndMark(MacCleanupService &service, QList<BrowserItem> items, bool &done)
{
    co_await service.cleanBrowsers(std::move(items));
    done = true;
}

} // namespace

class BrowsersSimTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        BrowserScanner::checkIntervalMs = 50;
        // Both were started with the sandbox: a quit request is safe once they say so.
        QVERIFY(StandInApps::waitUntilStarted(0, BrowserScanner::safariID));
        QVERIFY(StandInApps::waitUntilStarted(0, BrowserScanner::chromeID));
    }

    void cleanup()
    {
        for (const QString &id : {BrowserScanner::chromeID, BrowserScanner::safariID})
            QFile::remove(Simulation::statePath(QStringLiteral("quit"), id));
    }

    // Every kind of both browsers, Chrome's first; its profiles only, one with a name a shell
    // would misread, none of "System Profile" or "Profile".
    void theScanFindsEveryKind()
    {
        const QList<BrowserItem> items = BrowserScanner::scan();
        QCOMPARE(idsOf(items), (QStringList{"Chrome-cache", "Chrome-history", "Chrome-cookies", "Chrome-websiteData",
                                            "Safari-cache", "Safari-history", "Safari-cookies", "Safari-websiteData"}));
        const BrowserItem cache = itemWithID(items, QStringLiteral("Chrome-cache"));
        QVERIFY(cache.readable);
        QCOMPARE(cache.urls.first(), home + QStringLiteral("/Library/Caches/Google/Chrome"));
        QVERIFY(cache.urls.contains(chrome + QStringLiteral("/Profile 2 $(touch x) \"q\"/Cache")));
        for (const QString &url : cache.urls) {
            QVERIFY2(!url.contains(QLatin1String("System Profile")) && !url.contains(QLatin1String("/Profile/")),
                     qPrintable(url));
        }
        QCOMPARE(itemWithID(items, QStringLiteral("Safari-history")).urls,
                 (QStringList{home + QStringLiteral("/Library/Safari/History.db"),
                              home + QStringLiteral("/Library/Safari/History.db-wal")}));
        QVERIFY(itemWithID(items, QStringLiteral("Safari-cache")).size > 2 * TestFiles::MiB);
    }

    // The caches page shown while a browser scan started elsewhere runs (shown twice in a row, or
    // during the full scan): it hears that its scans ended only once the browser items are there,
    // since it ticks its defaults from them then.
    void automaticScansWaitForARunningBrowserScan()
    {
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanTrash());
        QCoro::waitFor(service.scanCaches());
        QVERIFY(service.browserItems().isEmpty());
        QObject page;
        QList<qsizetype> itemsAtTheEnd;
        QObject::connect(&service, &MacCleanupService::automaticScansEnded, &page, [&](QObject *asker) {
            if (asker == &page)
                itemsAtTheEnd << service.browserItems().size();
        });
        PoolHold hold;
        service.startBrowserScan();
        QVERIFY(service.isScanningBrowsers());
        service.startAutomaticScans(&page);
        hold.release();
        QTRY_COMPARE(itemsAtTheEnd.size(), 1);
        QCOMPARE(itemsAtTheEnd.first(), BrowserScanner::scan().size());
    }

    // Chrome quits a second after the request: its cache moves then, Safari is not asked and runs on.
    void aBrowserThatQuitsLate()
    {
        setQuit(BrowserScanner::chromeID, QStringLiteral("delay 1"));
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanBrowsers());
        const BrowserItem cache = itemWithID(service.browserItems(), QStringLiteral("Chrome-cache"));
        // The page hears what the cleaning waits for, while it waits and no longer.
        QStringList waits;
        QObject::connect(&service, &MacCleanupService::quitWaitChanged, &service, [&] { waits << service.quitWait(); });
        QElapsedTimer clock;
        clock.start();
        const auto [moved, freed] = QCoro::waitFor(service.cleanBrowsers({cache}));
        QVERIFY(clock.elapsed() >= 900);
        QCOMPARE(waits, (QStringList{QStringLiteral("Warte, bis Google Chrome beendet ist …"), QString()}));
        QCOMPARE(moved, 1);
        QCOMPARE(freed, cache.size);
        QCOMPARE(service.message(), std::nullopt);
        for (const QString &url : cache.urls)
            QVERIFY2(!exists(url), qPrintable(url));
        QVERIFY(trashNames().contains(QStringLiteral("Chrome")));
        QVERIFY(trashNames().contains(QStringLiteral("Cache")));
        // The profile whose name a shell would misread: its cache went, exactly, and nothing ran.
        const QString hostile = chrome + QStringLiteral("/Profile 2 $(touch x) \"q\"");
        QVERIFY(!exists(hostile + QStringLiteral("/Cache")) && exists(hostile));
        QVERIFY(!exists(home + QStringLiteral("/x")) && !exists(QStringLiteral("x")));
        QVERIFY(!runs(BrowserScanner::chromeID));
        QVERIFY(runs(BrowserScanner::safariID));
        // The closing scan no longer lists Chrome's cache; history stays, untouched.
        QVERIFY(!idsOf(service.browserItems()).contains(QStringLiteral("Chrome-cache")));
        QVERIFY(exists(chrome + QStringLiteral("/Default/History")));

        // Chrome no longer runs: the next clean-up does not wait, and a file gone since the scan
        // is no failure: the rest of the item goes, and the item leaves the list.
        const BrowserItem history = itemWithID(service.browserItems(), QStringLiteral("Chrome-history"));
        QVERIFY(QFile::remove(chrome + QStringLiteral("/Default/History-journal")));
        clock.restart();
        const auto [movedAgain, freedAgain] = QCoro::waitFor(service.cleanBrowsers({history}));
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(movedAgain, 1);
        QCOMPARE(freedAgain, history.size);
        QCOMPARE(service.message(), std::nullopt);
        QVERIFY(!exists(chrome + QStringLiteral("/Default/History")));
        QVERIFY(!idsOf(service.browserItems()).contains(QStringLiteral("Chrome-history")));
    }

    // Chrome refuses to quit: nothing moves, the message names it, no rescan.
    void aBrowserThatRefuses()
    {
        const qint64 offset = StandInApps::eventsEnd();
        QVERIFY(QProcess::startDetached(QStringLiteral("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome"),
                                        {}));
        QVERIFY(StandInApps::waitUntilStarted(offset, BrowserScanner::chromeID));
        setQuit(BrowserScanner::chromeID, QStringLiteral("refused"));
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanBrowsers());
        const QList<BrowserItem> before = service.browserItems();
        const BrowserItem data = itemWithID(before, QStringLiteral("Chrome-websiteData"));
        QVERIFY(!data.urls.isEmpty());
        const auto [moved, freed] = QCoro::waitFor(service.cleanBrowsers({data}));
        QCOMPARE(moved, 0);
        QCOMPARE(freed, 0);
        QCOMPARE(service.message(),
                 QStringLiteral("Google Chrome lässt sich nicht beenden. Bitte beende ihn selbst und "
                                "versuche es noch einmal."));
        for (const QString &url : data.urls)
            QVERIFY2(exists(url), qPrintable(url));
        QVERIFY(runs(BrowserScanner::chromeID));
        QCOMPARE(service.browserItems(), before);
    }

    // Chrome's cache folder became a link to anna's documents after the scan: it is not followed,
    // counts as a failure, and the item's other folders go all the same.
    void aCacheThatBecameALink()
    {
        // Caches again, after the clean-ups before.
        QVERIFY(TestFiles::writeFile(home + QStringLiteral("/Library/Caches/Google/Chrome/data"), "cache"));
        QVERIFY(TestFiles::writeFile(chrome + QStringLiteral("/Default/Cache/data"), "cache"));
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanBrowsers());
        const BrowserItem cache = itemWithID(service.browserItems(), QStringLiteral("Chrome-cache"));
        QCOMPARE(cache.urls.value(0), home + QStringLiteral("/Library/Caches/Google/Chrome"));
        QVERIFY(cache.urls.size() > 1);
        const QString documents = home + QStringLiteral("/Documents");
        QVERIFY(ChangedAfterScan::apply(ChangedAfterScan::Change::ItemIsLink, cache.urls.first(), {},
                                        documents + QStringLiteral("/Steuer"), documents));
        const auto before = ChangedAfterScan::fingerprint(documents);
        const auto [moved, freed] = QCoro::waitFor(service.cleanBrowsers({cache}));
        QCOMPARE(moved, 0);
        QCOMPARE(freed, 0);
        QCOMPARE(service.message(), QStringLiteral("1 Dateien ließen sich nicht entfernen. Für Safari braucht "
                                                   "Clearnook Festplattenvollzugriff."));
        QCOMPARE(ChangedAfterScan::fingerprint(documents), before);
        QVERIFY(QFileInfo(cache.urls.first()).isSymLink());
        for (const QString &url : cache.urls.mid(1))
            QVERIFY2(!exists(url), qPrintable(url));
    }

    // Chrome's cache folder, while another program of anna's moves her documents into it right
    // after the check in place and a helper makes it again the moment it is gone: refused in the
    // Trash, it ends beside its place with her documents, outside the Trash, and the message says
    // where; the item's other folders go all the same.
    void aCacheMadeAgainWhileItLeaves()
    {
        const QString folder = home + QStringLiteral("/Library/Caches/Google/Chrome");
        // A real folder again, where the test before left a link.
        if (QFileInfo(folder).isSymLink())
            QVERIFY(QFile::remove(folder));
        QVERIFY(TestFiles::writeFile(folder + QStringLiteral("/data"), "cache"));
        QVERIFY(TestFiles::writeFile(chrome + QStringLiteral("/Default/Cache/data"), "cache"));
        const QString documents = home + QStringLiteral("/Documents/Steuer Chrome");
        QVERIFY(TestFiles::writeFile(documents + QStringLiteral("/Beleg.pdf"), "Beleg"));
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanBrowsers());
        const BrowserItem cache = itemWithID(service.browserItems(), QStringLiteral("Chrome-cache"));
        QCOMPARE(cache.urls.value(0), folder);
        const QStringList before = trashNames();

        FileManager::whileActing = [&](FileManager::Moment moment, const QString &path) {
            if (path != folder)
                return;
            if (moment == FileManager::Moment::CheckedInPlace)
                QFile::rename(documents, folder + QStringLiteral("/Steuer"));
            if (moment == FileManager::Moment::Moved)
                TestFiles::writeFile(folder + QStringLiteral("/neu"), "neu");
        };
        const auto [moved, freed] = QCoro::waitFor(service.cleanBrowsers({cache}));
        FileManager::whileActing = {};

        QCOMPARE(moved, 0);
        const QString beside = folder + QStringLiteral(" (nicht entfernt)");
        QCOMPARE(TestFiles::readFile(beside + QStringLiteral("/Steuer/Beleg.pdf")), QByteArray("Beleg"));
        QCOMPARE(TestFiles::readFile(beside + QStringLiteral("/data")), QByteArray("cache"));
        QCOMPARE(TestFiles::readFile(folder + QStringLiteral("/neu")), QByteArray("neu"));
        QCOMPARE(service.message(), QStringLiteral("1 Dateien ließen sich nicht entfernen. Für Safari braucht "
                                                   "Clearnook Festplattenvollzugriff.\n\n„Chrome“ konnte nicht in "
                                                   "den Papierkorb gelegt werden. Es liegt jetzt als „Chrome (nicht "
                                                   "entfernt)“ im selben Ordner."));
        for (const QString &url : cache.urls.mid(1))
            QVERIFY2(!exists(url), qPrintable(url));
        // Nothing of the refused folder in the Trash: only the item's other folders went there.
        QStringList added = trashNames();
        for (const QString &name : before)
            added.removeOne(name);
        for (const QString &name : added)
            QVERIFY2(!name.startsWith(QLatin1String("Chrome")), qPrintable(name));
        QDir(beside).removeRecursively();
    }

    // Quitting the program while the cleaning waits for Safari to quit: the program ends only
    // once Safari's data is in the Trash, never with Safari quit and its data left in place.
    void aQuitWaitsForTheCleaning()
    {
        QVERIFY(runs(BrowserScanner::safariID));
        setQuit(BrowserScanner::safariID, QStringLiteral("delay 1"));
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanBrowsers());
        const BrowserItem cache = itemWithID(service.browserItems(), QStringLiteral("Safari-cache"));
        QVERIFY(!cache.urls.isEmpty());
        UnfinishedWork &work = UnfinishedWork::instance();
        work.holdQuitWhileBusy();
        QSignalSpy deferred(&work, &UnfinishedWork::quitDeferred);
        bool cleaned = false;
        QTimer::singleShot(0, &service, [&] {
            cleanAndMark(service, {cache}, cleaned);
            QCoreApplication::quit();
        });
        QTimer::singleShot(60000, &service, [] { QCoreApplication::exit(1); }); // only a hang
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(deferred.size(), 1);
        QVERIFY(cleaned);
        QCOMPARE(work.count(), 0);
        QVERIFY(!runs(BrowserScanner::safariID));
        for (const QString &url : cache.urls)
            QVERIFY2(!exists(url), qPrintable(url));
        QCOMPARE(service.message(), std::nullopt);

        // With nothing going, a quit is not held.
        QTimer::singleShot(0, &service, [] { QCoreApplication::quit(); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(deferred.size(), 1);
    }

    // Without Full Disk Access (its own sample): each Safari kind is listed unreadable, and
    // forcing its removal moves nothing and counts every file.
    void safariWithoutFullDiskAccess()
    {
        const QList<BrowserItem> items = BrowserScanner::scan();
        QStringList safari;
        for (const BrowserItem &item : items) {
            if (item.browser == QLatin1String("Safari")) {
                safari << item.id();
                QVERIFY2(!item.readable, qPrintable(item.id()));
            }
        }
        QCOMPARE(safari, (QStringList{"Safari-cache", "Safari-history", "Safari-cookies", "Safari-websiteData"}));
        QVERIFY(itemWithID(items, QStringLiteral("Chrome-cache")).readable);

        MacCleanupService service(nullptr);
        const BrowserItem cache = itemWithID(items, QStringLiteral("Safari-cache"));
        QCOMPARE(cache.urls.size(), 2);
        setQuit(BrowserScanner::safariID, QStringLiteral("quit"));
        const auto [moved, freed] = QCoro::waitFor(service.cleanBrowsers({cache}));
        QCOMPARE(moved, 0);
        QCOMPARE(freed, 0);
        QCOMPARE(service.message(),
                 QStringLiteral("2 Dateien ließen sich nicht entfernen. Für Safari braucht Clearnook "
                                "Festplattenvollzugriff."));
        for (const QString &url : cache.urls)
            QVERIFY2(exists(url), qPrintable(url));
    }
};

QTEST_GUILESS_MAIN(BrowsersSimTest)
#include "BrowsersSimTest.moc"
