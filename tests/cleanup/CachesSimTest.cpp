/*
 * Drives the caches service in a simulated Mac and checks both its lists and what is left on disk.
 * A typical test plants files, steers the simulated tools through state files, scans or hands in
 * items of its own, runs the removal and compares count, message, rows and files. Planted files
 * and the event log outlive a test, and cleanup() clears only the states of the dialog and the
 * user folder. The simulator tests move Xcode into /Applications for good, so the tests that need
 * a Mac without it stand before them.
 */
#include "AdminScripts.h"
#include "Destination.h"
#include "FileScanner.h"
#include "Fixture.h"
#include "MacCleanupService.h"
#include "PoolHold.h"
#include "PropertyList.h"
#include "Shell.h"
#include "Simulation.h"
#include "SystemCaches.h"
#include "TestTime.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

// The caches scan, the administrator measurement and the junk removal in a simulated Mac, as its
// user anna: what each finds, what goes to the Trash, what the root script removes, and what it
// leaves when a folder on the way turns into a link.
namespace {

const QString home = QStringLiteral("/Users/anna");
const QString caches = home + QStringLiteral("/Library/Caches");
// The resolved form with /private in front; mid(8) cuts these 8 characters off where a test
// expects the /var form that confstr gives.
const QString userFolder = QStringLiteral("/private/var/folders/7x/k2m1r9vd5qb3_8g0z4wq0n1c0000gn");

using Fixture::allocate;
using TestFiles::exists;

// 25 blocks of 4096 bytes make 102400 bytes, a little over 100000.
constexpr qint64 over100k = 25 * 4096;

// An empty answer from the simulation counts as success; any other text is shown by the failed
// comparison.
void setState(const QString &facility, const QString &key, const QString &value)
{
    QCOMPARE(Simulation::setState(facility, key, value), QString());
}

// Clearing a state that was never set does nothing, so cleanup() can call this after every test.
void clearState(const QString &facility, const QString &key) { QFile::remove(Simulation::statePath(facility, key)); }

// Keeps order and repeats, since callers compare whole lists.
QStringList namesOf(const QList<FileItem> &items)
{
    QStringList names;
    for (const FileItem &item : items)
        names << item.name;
    return names;
}

// Builds an item as a scan would, for tests that hand in their own. Call it only once the path is
// as the scan should have seen it, because the identity is read here and not at the removal. No
// test relies on the size of 1.
FileItem itemAt(const QString &path, const QString &name, bool needsAdmin = false, bool contentsOnly = false)
{
    FileItem item;
    item.url = path;
    item.name = name;
    item.size = 1;
    item.needsAdmin = needsAdmin;
    item.contentsOnly = contentsOnly;
    // What the scan saw of it, as it keeps it.
    item.seen = FileManager::identityOf(path);
    return item;
}

// Counts the dialog's entries in the event log, or 0 while there is no readable log. Comparing two
// counts shows that a new dialog has opened.
int adminEvents()
{
    QFile log(Simulation::eventsPath());
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count("\tosascript\tadmin\t"));
}

// Runs a root script as a test's set-up, through the same dialog the program uses.
void asRoot(const QString &script)
{
    // The password state is still set when this helper returns. Later removals in the same test
    // get the password without asking for it again, until cleanup() clears it.
    setState(QStringLiteral("admin"), QStringLiteral("password"), QStringLiteral("given"));
    const bool done = QCoro::waitFor(AdminScripts::runAsAdmin(script));
    QVERIFY2(done, qPrintable(script));
}

// The number counts all names, but only the first three are written out. For A, B, C and D the
// text starts with 4 and lists A, B, C and the dots; with three names there are no dots.
QString failureMessage(const QStringList &names)
{
    return QString::number(names.size()) + QStringLiteral(" Einträge ließen sich nicht entfernen (")
           + names.mid(0, 3).join(QStringLiteral(", ")) + (names.size() > 3 ? QStringLiteral(" …") : QString())
           + QStringLiteral("). Meist benutzt ein Programm sie gerade – nach einem Neustart des Mac klappt es meist.");
}

const QString runtimes = QStringLiteral("/Library/Developer/CoreSimulator/Volumes");
const QString devices = home + QStringLiteral("/Library/Developer/CoreSimulator/Devices");

// A bundle that merely calls itself Xcode, unsigned, before the real one in /Applications' order:
// its simulator tool leaves a mark whenever anything runs it.
const QString fakeToolRan = home + QStringLiteral("/fake-simctl-ran");

// The bundle stays for the tests that follow, so a second call finds it and returns at once.
void plantFakeXcode()
{
    const QString fake = QStringLiteral("/Applications/Xcode-beta.app");
    if (exists(fake))
        return;
    QVERIFY(QDir().mkpath(fake + QStringLiteral("/Contents/Developer/usr/bin")));
    QVERIFY(PropertyList::writeFile(fake + QStringLiteral("/Contents/Info.plist"),
                                    QVariantMap{{"CFBundleIdentifier", "com.apple.dt.Xcode"}},
                                    PropertyList::Format::Xml));
    const QString tool = fake + QStringLiteral("/Contents/Developer/usr/bin/simctl");
    // The script only appends to the mark file, so that file exists only if something ran this
    // tool.
    QVERIFY(TestFiles::writeFile(tool, "#!/bin/sh\necho ran >> " + fakeToolRan.toUtf8() + "\n"));
    QVERIFY(QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner));
}

// Apple's Xcode with the simulator tool (moved in from anna's Downloads once), a runtime catalogue
// that anna may change, two runtimes (one not deletable) and two devices, one of a runtime that is
// gone.
void installXcode()
{
    // Planted first, so that each simulator test also runs with the false bundle beside the real
    // one.
    plantFakeXcode();
    const QString xcode = QStringLiteral("/Applications/Xcode.app");
    // Xcode is moved only the first time, while the files below are written on each call. That
    // brings back runtimes and devices which an earlier test had deleted.
    if (!exists(xcode))
        QVERIFY(QFile::rename(home + QStringLiteral("/Downloads/Xcode.app"), xcode));
    // arg() puts the path in for both %1. The folder is handed to user 501 because the test writes
    // the runtime files into it next, and does so without root.
    asRoot(QStringLiteral("mkdir -p %1 && chown 501 %1").arg(runtimes));
    QVERIFY(TestFiles::writeFile(runtimes + QStringLiteral("/1E17A4C0-5B2D-4F6A-8C3E-9D0B1A2C3D17/runtime"),
                                 "identifier=com.apple.CoreSimulator.SimRuntime.iOS-17-4\nsize=5000000000\n"));
    // deletable=no has to keep this runtime out of the rows, although it is the larger of the two.
    QVERIFY(TestFiles::writeFile(
        runtimes + QStringLiteral("/2F0B5D3A-6C1E-4A7B-9D2F-0E1C3B4A5D60/runtime"),
        "identifier=com.apple.CoreSimulator.SimRuntime.xrOS-1-0\nsize=7000000000\ndeletable=no\n"));
    // Gives a device its description, which names its runtime, and 4096 bytes of data. Whether it
    // is offered for deletion depends on that runtime being in the catalogue.
    const auto device = [](const QString &udid, const QString &name, const QString &runtime) {
        const QString folder = devices + QLatin1Char('/') + udid;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(PropertyList::writeFile(folder + QStringLiteral("/device.plist"),
                                        QVariantMap{{"UDID", udid}, {"name", name}, {"runtime", runtime}},
                                        PropertyList::Format::Xml));
        allocate(folder + QStringLiteral("/data/disk"), 4096);
    };
    // iOS-15-0 has no entry in the catalogue above, so this device is offered for deletion. The
    // next one names iOS-17-4, which is there, and must not be offered.
    device(QStringLiteral("3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F"), QStringLiteral("iPhone 12"),
           QStringLiteral("com.apple.CoreSimulator.SimRuntime.iOS-15-0"));
    device(QStringLiteral("4D5E6F70-8B9C-4DAE-9F01-2B3C4D5E6F70"), QStringLiteral("iPhone 15"),
           QStringLiteral("com.apple.CoreSimulator.SimRuntime.iOS-17-4"));
}

// Leaves out developer items that have nothing to do with simulators. The ids are optional, so
// what counts is whether one is set, not what it holds.
QStringList simulatorRows(const QList<FileItem> &items)
{
    QStringList rows;
    for (const FileItem &item : items) {
        if (item.simRuntimeID || item.simDeviceID)
            rows << item.name;
    }
    return rows;
}

// A log that cannot be opened gives an empty array. New entries come at the end, so a test can cut
// off what was there before and look at the rest.
QByteArray eventsLog()
{
    QFile log(Simulation::eventsPath());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

} // namespace

class CachesSimTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and each data row, also after a failed one. Without it a password given
    // in one test would be given in the next, and the tests of a cancelled dialog would no longer
    // be cancelled. States of simctl are not cleared here; the test that sets them has to do it.
    void cleanup()
    {
        for (const char *key : {"password", "delay"})
            clearState(QStringLiteral("admin"), QLatin1String(key));
        clearState(QStringLiteral("darwin"), QStringLiteral("user-folder"));
    }

    // Safari's cache stays out, Google's folder is split without Chrome, the per-user folder comes
    // from confstr without a doubled slash, and without Xcode (a bundle merely calling itself so
    // is none) there are no simulator rows.
    void scanFillsTheListsInStages()
    {
        plantFakeXcode();
        allocate(caches + QStringLiteral("/com.apple.Safari/Cache.db"), over100k);
        allocate(caches + QStringLiteral("/Google/Chrome/data"), over100k);
        allocate(caches + QStringLiteral("/Google/Earth/data"), 3 * over100k);
        allocate(caches + QStringLiteral("/com.example.Viewer/data"), 2 * over100k);
        // The lower-case google is a folder of its own: it stays a single row and is not split as
        // Google is.
        allocate(caches + QStringLiteral("/google/data"), 4096);
        allocate(home + QStringLiteral("/Library/Logs/Viewer.log"), over100k);
        allocate(userFolder + QStringLiteral("/C/com.example.render/data"), over100k);

        MacCleanupService service(nullptr);
        // Set by hand, so that the check further down shows that a new scan takes the mark back.
        service.setSystemCachesMeasured(true);
        QCoro::waitFor(service.scanCaches());
        // The order counts too: Google Earth with 307200 bytes stands before com.example.Viewer
        // with 204800 and google with 4096.
        QCOMPARE(namesOf(service.cacheItems()),
                 (QStringList{"Google Earth", "com.example.Viewer", "google", "Tidbit"}));
        QCOMPARE(service.cacheItems().first().location, QStringLiteral("Caches"));
        QCOMPARE(namesOf(service.logItems()), QStringList{"Viewer.log"});
        QCOMPARE(service.tempItems().size(), 1);
        // As confstr writes it, through /var.
        QCOMPARE(service.tempItems().first().url, userFolder.mid(8) + QStringLiteral("/C/com.example.render"));
        QCOMPARE(service.tempItems().first().location, QStringLiteral("Zwischenspeicher von macOS"));
        QVERIFY(service.developerItems().isEmpty());
        QVERIFY(!exists(fakeToolRan));
        QVERIFY(!service.systemCachesMeasured());
        QVERIFY(service.lastCachesScan().has_value());
        QVERIFY(!service.isScanningCaches());
        QVERIFY(service.hasScannedCaches());
        QCOMPARE(service.message(), std::nullopt);

        // Without a per-user folder there are no temporary items.
        setState(QStringLiteral("darwin"), QStringLiteral("user-folder"), QStringLiteral("none"));
        // The same service scans again, so the temporary item found before must also leave its
        // list.
        QCoro::waitFor(service.scanCaches());
        QVERIFY(service.tempItems().isEmpty());
    }

    // Without the developer tool xcrun answers as a Mac's does.
    void xcrunWithoutTheTool()
    {
        // Has to run before installXcode() moves Xcode in for the first time, as it expects no
        // tool under this DEVELOPER_DIR.
        const Shell::Result result =
            Shell::runBlocking(QStringLiteral("/usr/bin/env"),
                               {QStringLiteral("DEVELOPER_DIR=/Applications/Xcode.app/Contents/Developer"),
                                QStringLiteral("/usr/bin/xcrun"), QStringLiteral("simctl"), QStringLiteral("list")});
        QCOMPARE(result.status, 72);
        QCOMPARE(result.err.trimmed(),
                 QStringLiteral("xcrun: error: unable to find utility \"simctl\", not a developer tool or in PATH"));
    }

    void overlappingScansKeepTheFlagUntilTheLastEnds()
    {
        MacCleanupService service(nullptr);
        // Taken before the scans start and released only after the flag was checked, so that
        // neither scan can be over by then.
        PoolHold hold;
        auto first = service.scanCaches();
        auto second = service.scanCaches();
        QVERIFY(service.isScanningCaches());
        hold.release();
        // A task cannot be copied, so it is moved into waitFor. Both are awaited before the last
        // check, since the flag may fall only when the second scan has ended too.
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QVERIFY(!service.isScanningCaches());
    }

    // No password state is set, which the simulated dialog treats as a cancel. The row put in
    // beforehand must survive, because a measurement that did not happen has nothing to put in its
    // place.
    void cancelledPasswordLeavesTheSystemList()
    {
        MacCleanupService service(nullptr);
        const QList<FileItem> before = {itemAt(QStringLiteral("/Library/Caches/x"), "x", true)};
        service.setSystemJunkItems(before);
        QCoro::waitFor(service.measureSystemCachesAsAdmin(int(Destinations::Destination::Caches)));
        QCOMPARE(service.message(),
                 QStringLiteral("Ohne Admin-Passwort kann Clearnook die System-Caches nicht messen."));
        // For the page that asked alone; the next message is any clean-up page's again.
        QCOMPARE(service.messagePage(), int(Destinations::Destination::Caches));
        service.setMessageValue(QString("x"));
        QCOMPARE(service.messagePage(), -1);
        QCOMPARE(service.systemJunkItems(), before);
        QVERIFY(!service.systemCachesMeasured());
        QVERIFY(!service.isMeasuringSystemCaches());
    }

    // Each route: the Trash, a container's contents, the root script, and the failures that stay.
    void removalTakesEachRoute()
    {
        const QString userCache = caches + QStringLiteral("/com.example.Old");
        const QString container = home + QStringLiteral("/Library/Containers/com.example.Box/Data/Library/Caches");
        const QString systemCache = QStringLiteral("/Library/Caches/com.example.Shared");
        // Marked for the administrator although it lies in anna's documents: the password alone
        // must not be enough to have it removed.
        const QString refused = home + QStringLiteral("/Documents/Brief.txt");
        allocate(userCache + QStringLiteral("/a"), 4096);
        allocate(container + QStringLiteral("/one"), 4096);
        allocate(container + QStringLiteral("/.two"), 4096);
        allocate(systemCache + QStringLiteral("/a"), 4096);
        allocate(refused, 4096);
        setState(QStringLiteral("admin"), QStringLiteral("password"), QStringLiteral("given"));

        MacCleanupService service(nullptr);
        const FileItem user = itemAt(userCache, "Old");
        const FileItem box = itemAt(container, "Box", false, true);
        const FileItem system = itemAt(systemCache, "Shared", true);
        const FileItem notAllowed = itemAt(refused, "Brief", true);
        // Only the id set below makes this a runtime; nothing is planted at its path.
        FileItem runtime = itemAt(QStringLiteral("/Library/Developer/CoreSimulator/Volumes/R"), "Simulator R");
        runtime.simRuntimeID = QStringLiteral("R");
        // The lists are filled by hand, so that the removal has rows to work on: a removed item
        // must leave its list and a failed one must stay in it.
        service.setCacheItems({user});
        service.setAppCacheItems({box});
        service.setSystemJunkItems({system, notAllowed});
        service.setDeveloperItems({runtime});

        const int removed = QCoro::waitFor(service.removeJunk({runtime, user, box, system, notAllowed}));
        // Three of five: Old went to the Trash, Box was emptied and Shared was removed with the
        // password.
        QCOMPARE(removed, 3);
        QVERIFY(!exists(userCache) && exists(home + QStringLiteral("/.Trash/com.example.Old")));
        QVERIFY(exists(container));
        // Hidden has to be in the filter, or a .two left behind would go unnoticed.
        QCOMPARE(QDir(container).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!exists(systemCache));
        QVERIFY(exists(refused));
        QVERIFY(service.cacheItems().isEmpty() && service.appCacheItems().isEmpty());
        QCOMPARE(service.systemJunkItems(), QList<FileItem>{notAllowed});
        QCOMPARE(service.developerItems(), QList<FileItem>{runtime});
        // Without Xcode the runtime cannot be deleted; the refused path is named too.
        QCOMPARE(service.message(), failureMessage({"Simulator R", "Brief"}));
    }

    // With no password set the dialog is cancelled. Both items need it, so both stay on disk and
    // both are named, not just the first.
    void cancelledPasswordNamesEveryAdministratorItem()
    {
        const QStringList paths = {QStringLiteral("/Library/Caches/com.example.A"),
                                   QStringLiteral("/Library/Caches/com.example.B")};
        for (const QString &path : paths)
            allocate(path, 4096);
        MacCleanupService service(nullptr);
        const int removed =
            QCoro::waitFor(service.removeJunk({itemAt(paths[0], "A", true), itemAt(paths[1], "B", true)}));
        QCOMPARE(removed, 0);
        QVERIFY(exists(paths[0]) && exists(paths[1]));
        QCOMPARE(service.message(), failureMessage({"A", "B"}));
    }

    // Names that a shell or a line-based reader would misread are removed exactly, and nothing
    // beside them.
    void hostileNamesAreRemovedExactly()
    {
        // Each name has its own trap. Read line by line, the second falls into line and feed;
        // unquoted, star* also matches star; -rf looks like an option; and $(touch pwned) would
        // run and leave a file called pwned.
        const QStringList names = {QStringLiteral("tab\there"),
                                   QStringLiteral("line\nfeed"),
                                   QStringLiteral("carriage\rreturn"),
                                   QStringLiteral("sep\u2028arator"),
                                   QStringLiteral("quote's \"both\""),
                                   QStringLiteral("$(touch pwned)"),
                                   QStringLiteral("-rf"),
                                   QStringLiteral("star*")};
        QList<FileItem> items;
        for (const QString &name : names) {
            allocate(QStringLiteral("/Library/Caches/") + name + QStringLiteral("/a"), 4096);
            items << itemAt(QStringLiteral("/Library/Caches/") + name, name, true);
        }
        // What a misread name would hit.
        for (const char *decoy : {"tab", "line", "feed", "carriage", "star", "quote"})
            allocate(QStringLiteral("/Library/Caches/") + QLatin1String(decoy), 4096);
        setState(QStringLiteral("admin"), QStringLiteral("password"), QStringLiteral("given"));
        MacCleanupService service(nullptr);
        QCOMPARE(QCoro::waitFor(service.removeJunk(items)), names.size());
        QCOMPARE(service.message(), std::nullopt);
        for (const QString &name : names)
            QVERIFY2(!exists(QStringLiteral("/Library/Caches/") + name), qPrintable(name));
        for (const char *decoy : {"tab", "line", "feed", "carriage", "star", "quote"})
            QVERIFY2(exists(QStringLiteral("/Library/Caches/") + QLatin1String(decoy)), decoy);
        // The trace of a command that ran is looked for beside the caches and in the root folder.
        QVERIFY(!exists(QStringLiteral("/Library/Caches/pwned")) && !exists(QStringLiteral("/pwned")));
    }

    // The user's own caches with names a shell, a line-based reader or a Latin-1 reading would
    // misread are listed, measured and moved exactly; a container cache holding a name that is not
    // UTF-8 is not counted emptied.
    void userNamesAreListedAndRemovedExactly()
    {
        // The way here is scan and Trash, without the root script, so accents and Japanese
        // characters also have to survive listing and measuring.
        const QStringList names = {QStringLiteral("tab\there"),
                                   QStringLiteral("line\nfeed"),
                                   QStringLiteral("carriage\rreturn"),
                                   QStringLiteral("sep\u2028arator"),
                                   QStringLiteral("Über – Café"),
                                   QStringLiteral("日本語"),
                                   QStringLiteral("-rf")};
        // Three blocks here against one in each decoy below: a size of 4096 instead of 12288 would
        // show that the wrong folder was measured.
        for (const QString &name : names)
            allocate(caches + QLatin1Char('/') + name + QStringLiteral("/a"), 3 * 4096);
        for (const char *decoy : {"tab", "line", "feed", "carriage", "sep", "Über", "rf"})
            allocate(caches + QLatin1Char('/') + QString::fromUtf8(decoy), 4096);
        const QString container = home + QStringLiteral("/Library/Containers/com.example.Raw/Data/Library/Caches");
        // Large enough for the container's cache to get a row, as small ones are left out.
        allocate(container + QStringLiteral("/gut"), 1'100'000);
        // The byte ff never occurs in UTF-8, so a QString cannot carry this name unchanged. The
        // file is made under a plain name first and then renamed with the raw bytes.
        const QByteArray raw = QFile::encodeName(container) + "/roh\xff";
        QVERIFY(TestFiles::writeFile(container + QStringLiteral("/x"), "x"));
        QVERIFY(::rename(QFile::encodeName(container + QStringLiteral("/x")).constData(), raw.constData()) == 0);

        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanCaches());
        QList<FileItem> chosen;
        for (const QString &name : names) {
            const auto found = std::find_if(service.cacheItems().cbegin(), service.cacheItems().cend(),
                                            [&](const FileItem &item) { return item.name == name; });
            QVERIFY2(found != service.cacheItems().cend(), qPrintable(name));
            QCOMPARE(found->url, caches + QLatin1Char('/') + name);
            QCOMPARE(found->size, 3 * 4096);
            chosen << *found;
        }
        QCOMPARE(namesOf(service.appCacheItems()), QStringList{"com.example.Raw"});
        chosen << service.appCacheItems().first();

        // The seven names count. The container's cache is handed in as well but is not counted,
        // although gut is removed from it.
        QCOMPARE(QCoro::waitFor(service.removeJunk(chosen)), names.size());
        for (const QString &name : names) {
            QVERIFY2(!exists(caches + QLatin1Char('/') + name), qPrintable(name));
            QVERIFY2(exists(home + QStringLiteral("/.Trash/") + name + QStringLiteral("/a")), qPrintable(name));
        }
        for (const char *decoy : {"tab", "line", "feed", "carriage", "sep", "Über", "rf"})
            QVERIFY2(exists(caches + QLatin1Char('/') + QString::fromUtf8(decoy)), decoy);
        // What could be listed went; the folder is not counted emptied and stays a row.
        QVERIFY(!exists(container + QStringLiteral("/gut")));
        struct stat info {};
        // Asked with the raw bytes, since the Qt file classes take a QString. The entry must still
        // be there, as that is why the folder does not count as emptied.
        QVERIFY(::lstat(raw.constData(), &info) == 0);
        QCOMPARE(service.message(), failureMessage({"com.example.Raw"}));
        QCOMPARE(namesOf(service.appCacheItems()), QStringList{"com.example.Raw"});
        // Needs the raw name once more, and keeps the file from turning up in the scans of later
        // tests.
        QVERIFY(::unlink(raw.constData()) == 0);
    }

    // A running program makes its cache folder again the moment it is gone, and another one of
    // anna's moved her documents into it right after the check in place: the folder is refused
    // in the Trash and, its name taken, ends beside it with her documents, outside the Trash; the
    // message names where. Unchanged, it goes to the Trash and the new folder stays the program's.
    void aRunningProgramMakesItsCacheAgain_data()
    {
        QTest::addColumn<bool>("documents");
        QTest::newRow("documents moved in after the check") << true;
        QTest::newRow("unchanged") << false;
    }

    void aRunningProgramMakesItsCacheAgain()
    {
        QFETCH(bool, documents);
        const QString name = QStringLiteral("com.example.Laufend");
        const QString folder = caches + QLatin1Char('/') + name;
        const QString theirs = home + QStringLiteral("/Documents/Steuer");
        allocate(folder + QStringLiteral("/data"), over100k);
        QVERIFY(TestFiles::writeFile(theirs + QStringLiteral("/Beleg.pdf"), "Beleg"));
        // Runs on every way out, also when a check fails and returns. The hook has to be reset
        // here because it holds references to this function's variables, and a later removal would
        // call it when they are gone.
        const auto tidy = qScopeGuard([&] {
            FileManager::whileActing = {};
            for (const QString &path : {folder, folder + QStringLiteral(" (nicht entfernt)"), theirs,
                                        home + QStringLiteral("/.Trash/") + name})
                QDir(path).removeRecursively();
        });
        MacCleanupService service(nullptr);
        // The scan comes before the hook is set, so the item holds the folder as it was without
        // the documents.
        QCoro::waitFor(service.scanCaches());
        QList<FileItem> chosen;
        for (const FileItem &item : service.cacheItems()) {
            if (item.url == folder)
                chosen << item;
        }
        QCOMPARE(chosen.size(), 1);

        // Plays both other programs. At CheckedInPlace the documents slip in behind the check; at
        // Moved the folder has just left and a new one is made under its name. Other paths are
        // passed over, or the hook would act on them as well.
        FileManager::whileActing = [&](FileManager::Moment moment, const QString &path) {
            if (path != folder)
                return;
            if (moment == FileManager::Moment::CheckedInPlace && documents)
                QFile::rename(theirs, folder + QStringLiteral("/Steuer"));
            if (moment == FileManager::Moment::Moved)
                TestFiles::writeFile(folder + QStringLiteral("/neu"), "neu");
        };
        const int removed = QCoro::waitFor(service.removeJunk(chosen));
        FileManager::whileActing = {};

        // In both rows the newly made folder must be left alone, whatever became of the old one.
        QCOMPARE(TestFiles::readFile(folder + QStringLiteral("/neu")), QByteArray("neu"));
        if (!documents) {
            QCOMPARE(removed, 1);
            QVERIFY(exists(home + QStringLiteral("/.Trash/") + name + QStringLiteral("/data")));
            QVERIFY(!service.message());
            return;
        }
        QCOMPARE(removed, 0);
        QVERIFY(!exists(home + QStringLiteral("/.Trash/") + name));
        // The refused folder cannot go back to com.example.Laufend, which the new one has taken,
        // so it ends as com.example.Laufend (nicht entfernt) in the same folder.
        const QString beside = name + QStringLiteral(" (nicht entfernt)");
        QCOMPARE(TestFiles::readFile(caches + QLatin1Char('/') + beside + QStringLiteral("/Steuer/Beleg.pdf")),
                 QByteArray("Beleg"));
        QVERIFY(exists(caches + QLatin1Char('/') + beside + QStringLiteral("/data")));
        // Where the folder ended up is part of its name in the message, so this is a single,
        // longer entry and the number in front is 1.
        QCOMPARE(service.message(), failureMessage({name + QStringLiteral(" – liegt jetzt als „") + beside
                                                    + QStringLiteral("“ im selben Ordner")}));
        // Still a row: it was not removed.
        QCOMPARE(std::count_if(service.cacheItems().cbegin(), service.cacheItems().cend(),
                               [&](const FileItem &item) { return item.url == folder; }),
                 1);
    }

    // Deletable runtimes and unusable devices are offered and deleted by the simulator tool.
    void simulatorsAreListedAndDeleted()
    {
        installXcode();
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanCaches());
        QCOMPARE(simulatorRows(service.developerItems()), (QStringList{"Simulator iOS 17 4", "iPhone 12"}));
        // A copy, since the removal takes rows out of the service's own list.
        const QList<FileItem> chosen = service.developerItems();
        QCOMPARE(QCoro::waitFor(service.removeJunk(chosen)), 2);
        QCOMPARE(service.message(), std::nullopt);
        QVERIFY(!exists(runtimes + QStringLiteral("/1E17A4C0-5B2D-4F6A-8C3E-9D0B1A2C3D17"))
                && exists(runtimes + QStringLiteral("/2F0B5D3A-6C1E-4A7B-9D2F-0E1C3B4A5D60")));
        // The second device, iPhone 15, names the runtime that was just deleted. It was usable at
        // the scan and had no row, so it must stay.
        QVERIFY(!exists(devices + QStringLiteral("/3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F"))
                && exists(devices + QStringLiteral("/4D5E6F70-8B9C-4DAE-9F01-2B3C4D5E6F70")));
        QVERIFY(simulatorRows(service.developerItems()).isEmpty());
        const QByteArray log = eventsLog();
        QVERIFY(log.contains("\tsimctl\truntime-delete\t1E17A4C0-5B2D-4F6A-8C3E-9D0B1A2C3D17\n"));
        // Apple's Xcode did it all, never the one beside it.
        QVERIFY(!exists(fakeToolRan));
        QVERIFY(log.contains("\tsimctl\tdelete\t3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F\n"));
    }

    // The tool deletes by id whatever the item has become: what changed since the scan stays, named.
    void simulatorsChangedSinceTheScanStay_data()
    {
        // change selects what is altered between scan and removal, and stays names the item that
        // must then be refused. An empty stays means that both are deleted.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("stays");
        QTest::newRow("unchanged") << "" << QStringList{};
        QTest::newRow("the device's runtime is back") << "runtime back" << QStringList{"iPhone 12"};
        QTest::newRow("data written into the device") << "device data" << QStringList{"iPhone 12"};
        QTest::newRow("the runtime grew") << "runtime grew" << QStringList{"Simulator iOS 17 4"};
    }

    void simulatorsChangedSinceTheScanStay()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, stays);
        // Writes deleted items and the altered runtime file back, so that each data row starts
        // with both items on offer.
        installXcode();
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanCaches());
        QCOMPARE(simulatorRows(service.developerItems()), (QStringList{"Simulator iOS 17 4", "iPhone 12"}));
        const QString device = devices + QStringLiteral("/3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F");
        const QString runtime = runtimes + QStringLiteral("/1E17A4C0-5B2D-4F6A-8C3E-9D0B1A2C3D17");
        // The catalogue outlives a test: the runtime that came back goes with it.
        const QString back = runtimes + QStringLiteral("/5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D");
        const auto removeBack = qScopeGuard([&] { QDir(back).removeRecursively(); });
        // With iOS-15-0 back in the catalogue the device can be used again. A new file alters the
        // device's data, and a size of 6000000000 instead of 5000000000 alters the runtime.
        if (change == QLatin1String("runtime back"))
            QVERIFY(TestFiles::writeFile(back + QStringLiteral("/runtime"),
                                         "identifier=com.apple.CoreSimulator.SimRuntime.iOS-15-0\nsize=4000000000\n"));
        else if (change == QLatin1String("device data"))
            QVERIFY(TestFiles::writeFile(device + QStringLiteral("/data/Documents/Notizen.txt"), "Einkauf"));
        else if (change == QLatin1String("runtime grew"))
            QVERIFY(TestFiles::writeFile(runtime + QStringLiteral("/runtime"),
                                         "identifier=com.apple.CoreSimulator.SimRuntime.iOS-17-4\nsize=6000000000\n"));
        // When nothing changed, 2 - 0 = 2 items go; with one name in stays it is 2 - 1 = 1.
        QCOMPARE(QCoro::waitFor(service.removeJunk(service.developerItems())), 2 - int(stays.size()));
        QCOMPARE(service.message(), stays.isEmpty() ? std::nullopt : std::optional(failureMessage(stays)));
        // Comparing the two truth values fails both when a changed item is gone and when an
        // unchanged one is left over.
        QCOMPARE(exists(device), stays.contains(QStringLiteral("iPhone 12")));
        QCOMPARE(exists(runtime), stays.contains(QStringLiteral("Simulator iOS 17 4")));
    }

    // Ids that are no identifiers of the tool are never handed to it: each is a named failure.
    void hostileSimulatorIdsAreNeverPassed()
    {
        installXcode();
        QList<FileItem> chosen;
        QStringList names;
        // The dots and slashes would lead out of the folder of runtimes or devices, and all is a
        // word that simctl itself takes for every entry.
        for (const QString &id : {QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
                                  QStringLiteral("a/b"), QString(), QStringLiteral("all")}) {
            // Each id makes one runtime and one device, so six ids give 12 items.
            FileItem runtime = itemAt(runtimes + QLatin1Char('/') + id, QStringLiteral("Laufzeit ") + id);
            runtime.simRuntimeID = id;
            FileItem device = itemAt(devices + QLatin1Char('/') + id, QStringLiteral("Gerät ") + id);
            device.simDeviceID = id;
            chosen << runtime << device;
            names << runtime.name;
        }
        // The message names the runtimes before the devices, though they were chosen in turn, so
        // the device names are added in a second pass. Of the 12 names failureMessage() writes out
        // only the first three, all of them runtimes.
        for (const FileItem &item : chosen) {
            if (item.simDeviceID)
                names << item.name;
        }
        // Earlier tests may have left simctl entries, so only what is logged after this point is
        // searched.
        const QByteArray before = eventsLog();
        MacCleanupService service(nullptr);
        QCOMPARE(QCoro::waitFor(service.removeJunk(chosen)), 0);
        QVERIFY(!eventsLog().mid(before.size()).contains("\tsimctl\t"));
        QCOMPARE(service.message(), failureMessage(names));
        QVERIFY(exists(runtimes + QStringLiteral("/1E17A4C0-5B2D-4F6A-8C3E-9D0B1A2C3D17")));
    }

    // Each way the simulator tool can fail gives fewer rows or a named failure, never a wrong row.
    void simulatorToolFailures_data()
    {
        // rows is what the scan offers while the command misbehaves, and failures is what the
        // removal then cannot delete. The list commands have no failures, as their part ends with
        // the scan.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("failures");
        const QStringList both = {"Simulator iOS 17 4", "iPhone 12"};
        // A broken list costs only its own kind: without the runtimes the device is still offered,
        // and the other way round.
        QTest::newRow("runtime list fails") << "runtime-list"
                                            << "fail" << QStringList{"iPhone 12"} << QStringList{};
        QTest::newRow("runtime list hangs") << "runtime-list"
                                            << "hang" << QStringList{"iPhone 12"} << QStringList{};
        QTest::newRow("runtime list garbage") << "runtime-list"
                                              << "garbage" << QStringList{"iPhone 12"} << QStringList{};
        QTest::newRow("device list fails") << "list-devices"
                                           << "fail" << QStringList{"Simulator iOS 17 4"} << QStringList{};
        QTest::newRow("device list hangs") << "list-devices"
                                           << "hang" << QStringList{"Simulator iOS 17 4"} << QStringList{};
        QTest::newRow("device list garbage") << "list-devices"
                                             << "garbage" << QStringList{"Simulator iOS 17 4"} << QStringList{};
        // For the deletions the scan works and offers both items. One deletion goes wrong and the
        // other must be carried out all the same.
        QTest::newRow("runtime deletion fails") << "runtime-delete"
                                                << "fail" << both << QStringList{"Simulator iOS 17 4"};
        QTest::newRow("runtime deletion hangs") << "runtime-delete"
                                                << "hang" << both << QStringList{"Simulator iOS 17 4"};
        QTest::newRow("device deletion fails") << "delete"
                                               << "fail" << both << QStringList{"iPhone 12"};
        QTest::newRow("device deletion hangs") << "delete"
                                               << "hang" << both << QStringList{"iPhone 12"};
    }

    void simulatorToolFailures()
    {
        QFETCH(QString, command);
        QFETCH(QString, mode);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, failures);
        installXcode();
        // Only the hanging command gets a short limit: a working one beside it may take more than
        // a second to start on a busy machine, and its end must not be taken for a hang.
        const bool hangs = mode == QLatin1String("hang");
        // The limits are in seconds and kept as double, so the scaled milliseconds are divided by
        // 1000: an unscaled 2000 gives 2.0.
        const double quick = TestTime::scaled(2000) / 1000.0;
        const double ample = TestTime::scaled(60000) / 1000.0;
        // All three limits are set in each row, or a short one from the row before would carry
        // over. Both list commands contain the word list and use the same limit; the deletions are
        // compared whole, because runtime-delete contains delete too.
        FileScanner::simulatorListTimeLimit = hangs && command.contains(QLatin1String("list")) ? quick : ample;
        FileScanner::runtimeDeletionTimeLimit = hangs && command == QLatin1String("runtime-delete") ? quick : ample;
        FileScanner::deviceDeletionTimeLimit = hangs && command == QLatin1String("delete") ? quick : ample;
        setState(QStringLiteral("simctl"), command, mode);
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanCaches());
        // Cleared before the first check. A failed check returns at once and cleanup() leaves
        // simctl states alone, so the next row would otherwise run with this one still set.
        clearState(QStringLiteral("simctl"), command);
        QCOMPARE(simulatorRows(service.developerItems()), rows);
        if (failures.isEmpty())
            return;
        setState(QStringLiteral("simctl"), command, mode);
        const int removed = QCoro::waitFor(service.removeJunk(service.developerItems()));
        clearState(QStringLiteral("simctl"), command);
        // One of two goes: iPhone 12 when runtime-delete misbehaves, Simulator iOS 17 4 when
        // delete does. The other keeps its row, so the rows left are the names in the message.
        QCOMPARE(removed, 1);
        QCOMPARE(service.message(), failureMessage(failures));
        QCOMPARE(simulatorRows(service.developerItems()), failures);
    }

    // While the password dialog is open, another user's C folder becomes a link to anna's
    // documents. The root script finds the folder elsewhere than written, and removes nothing.
    void linkPlantedDuringTheDialogIsNotFollowed()
    {
        const QString other = QStringLiteral("/private/var/folders/zz/other");
        // Handed to user 501 with all that is in it, so that the test can fill C and later move it
        // aside without root.
        asRoot(QStringLiteral("mkdir -p %1/C && chown -R 501 %1").arg(other));
        const QString victim = other + QStringLiteral("/C/com.example.Victim");
        const QString documents = home + QStringLiteral("/Documents");
        allocate(victim, 4096);
        // Has the same name as the victim, so that a path followed through the planted link would
        // hit exactly this file.
        allocate(documents + QStringLiteral("/com.example.Victim"), 4096);

        // The password is still given from asRoot(); the delay only keeps the dialog open long
        // enough for the swap.
        setState(QStringLiteral("admin"), QStringLiteral("delay"), QStringLiteral("2"));
        // asRoot() has already logged a dialog, so the new one shows by the count going up and not
        // by its being above 0.
        const int before = adminEvents();
        bool swapped = false;
        QTimer poll;
        // Fires while waitFor() below runs the event loop. The swap has to fall into the time the
        // dialog is open, so each tick first looks for the new log entry.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (swapped || adminEvents() == before)
                return;
            // C is moved aside first, because a link cannot take a name that is in use. Only when
            // both steps worked does swapped become true and stop further attempts.
            swapped = QFile::rename(other + QStringLiteral("/C"), other + QStringLiteral("/C.moved"))
                      && QFile::link(documents, other + QStringLiteral("/C"));
        });
        poll.start(20);
        MacCleanupService service(nullptr);
        // An item beside it in the same script is removed, and counted although the script failed.
        const QString fine = QStringLiteral("/Library/Caches/com.example.Fine");
        allocate(fine, 4096);
        const int removed =
            QCoro::waitFor(service.removeJunk({itemAt(victim, "Victim", true), itemAt(fine, "Fine", true)}));
        poll.stop();
        // Without the swap the victim would be an ordinary item, and the checks below would say
        // nothing about links.
        QVERIFY(swapped);
        QCOMPARE(removed, 1);
        QVERIFY(!exists(fine));
        QVERIFY(exists(documents + QStringLiteral("/com.example.Victim")));
        QCOMPARE(service.message(), failureMessage({"Victim"}));
    }
};

// This main provides a QCoreApplication, whose event loop QCoro::waitFor and the polling timer
// need.
QTEST_GUILESS_MAIN(CachesSimTest)
#include "CachesSimTest.moc"
