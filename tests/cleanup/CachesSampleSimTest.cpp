/*
 * Runs the caches service over a fixed sample Mac and compares whole result lists, so that an
 * entry too many fails a test just as a missing one does. The first test only scans, the second
 * measures the system folders behind a password, and the third scans again and removes six chosen
 * items. Each test makes its own service, but they share the sample's files, the state that steers
 * the simulated dialog and one event log. The removal changes the sample, so it has to come after
 * the tests that expect it untouched.
 */
#include "Destination.h"
#include "FileScanner.h"
#include "MacCleanupService.h"
#include "Shell.h"
#include "Simulation.h"
#include "TestFiles.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>

// The caches scan, the administrator measurement and the removal over the default sample Mac: a
// row in every section, and beside each the entries that must stay out.
namespace {

using TestFiles::exists;

const QString home = QStringLiteral("/Users/anna");
// The resolved path, with /private in front. The scan gives the /var form, which the tests get
// with mid(8), as /private is 8 characters long.
const QString userFolder = QStringLiteral("/private/var/folders/7x/k2m1r9vd5qb3_8g0z4wq0n1c0000gn");
const QString otherUserFolder = QStringLiteral("/private/var/folders/zq/w8n3c5x1m7k0p2r6t9v4b0h00000gq");

// The program leaves its own entries out by its bundle identifier; this test is no bundle.
bool isOwn(const FileItem &item) { return item.url.contains(QLatin1String("de.clearnook.Clearnook")); }

// Keeps the scan's order, since the tests compare whole lists; only the program's own entries are
// dropped.
QStringList urlsOf(const QList<FileItem> &items)
{
    QStringList urls;
    for (const FileItem &item : items) {
        if (!isOwn(item))
            urls << item.url;
    }
    return urls;
}

QStringList namesOf(const QList<FileItem> &items)
{
    QStringList names;
    for (const FileItem &item : items) {
        if (!isOwn(item))
            names << item.name;
    }
    return names;
}

void setState(const QString &facility, const QString &key, const QString &value)
{
    QCOMPARE(Simulation::setState(facility, key, value), QString());
}

QByteArray eventsLog()
{
    // A log that cannot be opened counts as empty, so the search for an expected line then fails.
    QFile log(Simulation::eventsPath());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// What simctl still lists, as its JSON text.
QString simctl(const QStringList &arguments)
{
    // env sets DEVELOPER_DIR for this one call, which makes xcrun take simctl from that Xcode.
    const Shell::Result result =
        Shell::runBlocking(QStringLiteral("/usr/bin/env"),
                           QStringList{QStringLiteral("DEVELOPER_DIR=/Applications/Xcode.app/Contents/Developer"),
                                       QStringLiteral("/usr/bin/xcrun"), QStringLiteral("simctl")}
                               + arguments);
    return result.status == 0 ? result.out : QStringLiteral("status ") + QString::number(result.status);
}

// Compares the whole url; without a match the caller gets a default-built item, not an error.
FileItem find(const QList<FileItem> &items, const QString &url)
{
    for (const FileItem &item : items) {
        if (item.url == url)
            return item;
    }
    return {};
}

} // namespace

class CachesSampleSimTest : public QObject
{
    Q_OBJECT

private slots:
    void everySectionHasRowsAndTheRestStaysOut()
    {
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanCaches());
        const QString caches = home + QStringLiteral("/Library/Caches/");
        QCOMPARE(namesOf(service.cacheItems()),
                 (QStringList{"Skyline", "com.spotify.client", "Google Earth", "Tidbit"}));
        QCOMPARE(namesOf(service.logItems()), (QStringList{"Skyline", "DiagnosticReports"}));
        QCOMPARE(urlsOf(service.tempItems()),
                 (QStringList{userFolder.mid(8) + QStringLiteral("/C/com.apple.QuickLook.thumbnailcache"),
                              userFolder.mid(8) + QStringLiteral("/T/TemporaryItems")}));
        // The container and the team's group container; Tidbit's is under the floor.
        QCOMPARE(namesOf(service.appCacheItems()), (QStringList{"Skyline", "Skyline"}));
        QCOMPARE(urlsOf(service.systemJunkItems()),
                 (QStringList{"/Library/Caches/com.apple.iconservices.store", "/Library/Caches/com.apple.kernelcaches",
                              "/Library/Logs/DiagnosticReports"}));
        QCOMPARE(namesOf(service.developerItems()), (QStringList{"Skyline-fbqzkxmzwhlvfd", "iPhone15,2 17.4.1 (21E236)",
                                                                 "Skyline 12.04.24, 10.15.xcarchive", "dyld",
                                                                 "npm-Cache", "Simulator iOS 17 4", "iPhone 12"}));
        QCOMPARE(namesOf(service.backupItems()), QStringList{"Backup von Annas iPhone"});
        // The plain scan does list system entries, but only the measurement with the password may
        // set this mark.
        QVERIFY(!service.systemCachesMeasured());
    }

    // With the password: root-only entries and the allowed system folder are measured; a folder
    // reached through another user's link, flagged entries and small ones are not.
    void measurementWithThePassword()
    {
        // Makes the simulated dialog answer with a password, so it must be set before the
        // measurement asks for one.
        setState(QStringLiteral("admin"), QStringLiteral("password"), QStringLiteral("given"));
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.measureSystemCachesAsAdmin(int(Destinations::Destination::Caches)));
        QCOMPARE(service.message(), std::nullopt);
        QVERIFY(service.systemCachesMeasured());
        const QStringList urls = urlsOf(service.systemJunkItems());
        QCOMPARE(urls, (QStringList{"/System/Library/Caches/com.apple.coresymbolicationd",
                                    "/Library/Caches/com.apple.amsengagementd",
                                    "/Library/Caches/com.apple.iconservices.store",
                                    "/Library/Caches/com.apple.kernelcaches", "/Library/Logs/DiagnosticReports"}));
        // The comparison above ends the test on any difference, so from here on urls[0] is the
        // folder under /System and urls[1] the cache only root can read.
        const FileItem rootOnly = find(service.systemJunkItems(), urls[1]);
        QCOMPARE(rootOnly.size, 3 * TestFiles::MiB + 4096);
        QCOMPARE(find(service.systemJunkItems(), urls[0]).size, 4 * TestFiles::MiB + 4096);
        QVERIFY(rootOnly.needsAdmin);
        QVERIFY(find(service.systemJunkItems(), urls[0]).note.has_value());
        for (const QString &url : urls)
            QVERIFY2(!url.startsWith(QStringLiteral("/private/var/folders/")), qPrintable(url));
        // Left in place, this state would give the password to whatever test runs next.
        QFile::remove(Simulation::statePath(QStringLiteral("admin"), QStringLiteral("password")));
    }

    // One of each kind goes, each by its route; the protected system cache stays and is named.
    void removalOfEachKind()
    {
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanCaches());
        const QString userCache = home + QStringLiteral("/Library/Caches/com.skylinesoft.Skyline");
        const QString container =
            home + QStringLiteral("/Library/Containers/com.skylinesoft.Skyline/Data/Library/Caches");
        const QString systemCache = QStringLiteral("/Library/Caches/com.apple.iconservices.store");
        const QString protectedCache = QStringLiteral("/Library/Caches/com.apple.kernelcaches");
        const QString runtime =
            QStringLiteral("/Library/Developer/CoreSimulator/Volumes/6A1F0C2E-7B3D-4C15-9E2A-1D4F6B8C0A17");
        const QString device =
            home + QStringLiteral("/Library/Developer/CoreSimulator/Devices/E0A1B2C3-D4E5-4F60-8172-93A4B5C6D7E8");
        QList<FileItem> chosen;
        // Takes the items as the scan made them instead of building them, so they carry what the
        // scan saw of each.
        for (const QList<FileItem> *list :
             {&service.cacheItems(), &service.appCacheItems(), &service.systemJunkItems(), &service.developerItems()}) {
            for (const FileItem &item : *list) {
                if (item.url == userCache || item.url == container || item.url == systemCache
                    || item.url == protectedCache || item.url == runtime || item.url == device)
                    chosen << item;
            }
        }
        // All six must have been found, each once; otherwise the count of 5 below would say
        // nothing.
        QCOMPARE(chosen.size(), 6);
        setState(QStringLiteral("admin"), QStringLiteral("password"), QStringLiteral("given"));
        // Five of six go: user cache, container, system cache, runtime and device.
        // com.apple.kernelcaches is the one that stays.
        QCOMPARE(QCoro::waitFor(service.removeJunk(chosen)), 5);

        QVERIFY(!exists(userCache) && exists(home + QStringLiteral("/.Trash/com.skylinesoft.Skyline")));
        // Only the contents of a container's cache are removed; the folder itself has to remain.
        QVERIFY(exists(container) && !exists(container + QStringLiteral("/previews.db")));
        QVERIFY(!exists(systemCache));
        QVERIFY(exists(protectedCache + QStringLiteral("/prelinked.bin")));
        QVERIFY(!exists(runtime) && !exists(device));
        // The tool is asked as well, because a vanished folder alone does not show that its list
        // has let go of the entry.
        QVERIFY(!simctl({QStringLiteral("runtime"), QStringLiteral("list"), QStringLiteral("-j")})
                     .contains(QStringLiteral("iOS-17-4")));
        QVERIFY(!simctl({QStringLiteral("list"), QStringLiteral("devices"), QStringLiteral("-j")})
                     .contains(QStringLiteral("E0A1B2C3")));
        // The tabs and the line end belong to the searched text, so only the right command with
        // the whole id counts.
        const QByteArray log = eventsLog();
        QVERIFY(log.contains("\tsimctl\truntime-delete\t6A1F0C2E-7B3D-4C15-9E2A-1D4F6B8C0A17\n"));
        QVERIFY(log.contains("\tsimctl\tdelete\tE0A1B2C3-D4E5-4F60-8172-93A4B5C6D7E8\n"));
        QCOMPARE(service.message(),
                 QStringLiteral("1 Einträge ließen sich nicht entfernen (com.apple.kernelcaches). Meist benutzt ein "
                                "Programm sie gerade – nach einem Neustart des Mac klappt es meist."));
        // Counted and not just looked up: the failed item keeps its row, but must not be listed
        // twice.
        QCOMPARE(urlsOf(service.systemJunkItems()).count(protectedCache), 1);
        // The other user's link and anna's documents behind it were never touched.
        QVERIFY(exists(home + QStringLiteral("/Documents/Steuer/Belege 2023.pdf")));
        QVERIFY(QFileInfo(otherUserFolder + QStringLiteral("/C")).isSymLink());
    }
};

QTEST_GUILESS_MAIN(CachesSampleSimTest)
#include "CachesSampleSimTest.moc"
