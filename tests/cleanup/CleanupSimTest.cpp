/*
 * Builds a small disk of files with known sizes, runs the clean-up service on it and compares its
 * lists, figures and messages with what then lies on the disk. The size fixtures are laid down
 * once and shared, so the slots depend on one another's leavings: those using the Trash empty it
 * first, and permissions or simulator states changed in a test are put back in it. Asynchronous
 * calls are either waited for to their end or, where the service has to act by itself, polled
 * until the expected figure appears.
 */
#include "FileScanner.h"
#include "Fixture.h"
#include "MacCleanupService.h"
#include "TrashMoves.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The clean-up service against a simulated Mac, as its user anna: the large-file search in both
// scopes, the Trash's figures, moving to the Trash, and the Finder emptying it.
namespace {

// Handed to a second set of Trash moves in ownMovesReadTheTrashAgain, so that they do not come
// from the service under test.
Q_LOGGING_CATEGORY(lcOtherPage, "clearnook.test")

const QString home = QStringLiteral("/Users/anna");
// Fixed paths rather than ones asked from the scanner; initTestCase checks that both agree before
// any file is created.
const QString trash = QStringLiteral("/Users/anna/.Trash");

using Fixture::allocate;
using Fixture::allocatedOf;
using Fixture::MiB;

// Writes one file per facility and key, replacing an earlier value. The file outlives the test, so
// each call needs a matching clearState. A failed check leaves only this helper, not the test that
// called it.
void setState(const QString &facility, const QString &key, const QByteArray &value)
{
    const QString folder = QStringLiteral("/private/var/macsim/state/") + facility;
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + key);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(value);
}

void clearState(const QString &facility, const QString &key)
{
    QFile::remove(QStringLiteral("/private/var/macsim/state/") + facility + QLatin1Char('/') + key);
}

// The mode is opened up first because tests set the folder to 0300, and a folder that cannot be
// read cannot be listed for deletion. It is then created anew, so it exists and is empty
// afterwards.
void emptyTrashFolder()
{
    ::chmod(QFile::encodeName(trash).constData(), 0700);
    QDir(trash).removeRecursively();
    QVERIFY(QDir().mkpath(trash));
    ::chmod(QFile::encodeName(trash).constData(), 0700);
}

// Hidden and system entries are included, so a leftover dot file also makes the folder count as
// not empty. Sorting by name makes the result comparable with a fixed list.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A log that cannot be opened reads as empty, so the searches for its lines fail in the calling
// test.
QByteArray eventsLog()
{
    QFile log(QStringLiteral("/private/var/macsim/events.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// Keeps the order of the items, so one comparison checks names, locations and sorting together.
QStringList describe(const QList<FileItem> &items)
{
    QStringList seen;
    for (const FileItem &item : items)
        seen << item.name + QLatin1Char('@') + item.location;
    return seen;
}

// Builds a list entry without a search. The location is always "Downloads", wherever the path
// lies, and the size is taken at the time of the call.
FileItem fileAt(const QString &path)
{
    FileItem item;
    item.url = path;
    item.name = QFileInfo(path).fileName();
    item.location = QStringLiteral("Downloads");
    item.size = allocatedOf(path);
    return item;
}

// The text that follows the number of failures; the tests put the digit in front.
const QString notMoved = QStringLiteral(" Einträge konnten nicht in den Papierkorb gelegt werden. Meist schützt macOS "
                                        "sie, oder ein Programm benutzt sie gerade.");

} // namespace

class CleanupSimTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, and a failure here skips them all.
    void initTestCase()
    {
        QCOMPARE(FileScanner::home(), home);
        QCOMPARE(FileScanner::trashFolder(), trash);
        // Sizes chosen so that the floor of 2 MB (2,000,000 bytes) separates them.
        allocate(home + QStringLiteral("/Downloads/Installer.dmg"), 6 * MiB);
        // 1 MiB is 1,048,576 bytes and falls below the floor of 2,000,000; the 3 MiB files, at
        // 3,145,728 bytes, are above it.
        allocate(home + QStringLiteral("/Downloads/klein.zip"), MiB);
        allocate(home + QStringLiteral("/Desktop/Vortrag.mov"), 3 * MiB);
        allocate(home + QStringLiteral("/Documents/Rechnungen/Scan.pdf"), 3 * MiB);
        // This file, the one in a hidden folder and the one inside the photo library are larger
        // than any file the tests expect. If the search let one through, it would head the list.
        allocate(home + QStringLiteral("/Documents/.versteckt.bin"), 8 * MiB);
        allocate(home + QStringLiteral("/Documents/.cache/darin.bin"), 8 * MiB);
        allocate(home + QStringLiteral("/Documents/Fotos.photoslibrary/originals/IMG_0001.heic"), 8 * MiB);
        allocate(home + QStringLiteral("/Music/Konzert.aiff"), 4 * MiB);
        // Lies directly in the home folder, which tells the scopes apart: only the whole-disk
        // search lists it.
        allocate(home + QStringLiteral("/Archiv.zip"), 5 * MiB);
        // The caches, the Trash and the temporary folder are left out in both scopes, although
        // these files are well above the floor.
        allocate(home + QStringLiteral("/Library/Caches/groß.bin"), 8 * MiB);
        allocate(trash + QStringLiteral("/weg.bin"), 8 * MiB);
        allocate(QStringLiteral("/Users/Shared/Gemeinsam.mov"), 7 * MiB);
        allocate(QStringLiteral("/private/tmp/temporär.bin"), 8 * MiB);
    }

    // Expects descending sizes of 6, 4, 3 and 3 MiB. Locations begin with the German display name
    // of the folder, and subfolders follow under their own names.
    void largeFilesInMyFolders()
    {
        MacCleanupService service(nullptr);
        service.setMinimumMB(2);
        // waitFor runs an event loop until the coroutine has finished, so the checks below see the
        // final state.
        QCoro::waitFor(service.scanLargeFiles());
        QVERIFY(service.hasScannedFiles());
        QVERIFY(!service.isScanningFiles());
        QVERIFY(!service.message());
        // Equal sizes keep the walk's order: Desktop comes before Documents.
        QCOMPARE(describe(service.largeFiles()),
                 QStringList({"Installer.dmg@Downloads", "Konzert.aiff@Musik", "Vortrag.mov@Schreibtisch",
                              "Scan.pdf@Dokumente/Rechnungen"}));
    }

    // The same floor over the wider scope gives 7, 6, 5, 4, 3 and 3 MiB. Locations are now real
    // paths, with the home folder shortened to a tilde.
    void largeFilesOnTheWholeDisk()
    {
        MacCleanupService service(nullptr);
        service.setMinimumMB(2);
        service.setLargeFilesWholeDisk(true);
        QCoro::waitFor(service.scanLargeFiles());
        QCOMPARE(describe(service.largeFiles()),
                 QStringList({"Gemeinsam.mov@/Users/Shared", "Installer.dmg@~/Downloads", "Archiv.zip@~",
                              "Konzert.aiff@~/Music", "Vortrag.mov@~/Desktop", "Scan.pdf@~/Documents/Rechnungen"}));
    }

    // Nothing found: an empty list, the search done, no message.
    void nothingAboveTheFloor()
    {
        MacCleanupService service(nullptr);
        // Starts with an entry in the list, so that an empty result shows the search replaced it.
        service.setLargeFiles({fileAt(home + QStringLiteral("/Archiv.zip"))});
        // The largest fixture has 8 MiB, or 8,388,608 bytes, far below 1000 MB.
        service.setMinimumMB(1000);
        QCoro::waitFor(service.scanLargeFiles());
        QVERIFY(service.largeFiles().isEmpty());
        QVERIFY(service.hasScannedFiles() && !service.isScanningFiles() && !service.message());
    }

    void trashFigures()
    {
        MacCleanupService service(nullptr);
        emptyTrashFolder();
        QCoro::waitFor(service.scanTrash());
        // A readable, empty Trash gives 0, which differs from the absent figures further down.
        QCOMPARE(service.trashCount(), std::optional<int>(0));
        QCOMPARE(service.trashSize(), std::optional<qint64>(0));

        // The Finder's own file is not counted as an entry, yet the space it takes is part of the
        // size.
        allocate(trash + QStringLiteral("/.DS_Store"), 6148);
        QCoro::waitFor(service.scanTrash());
        QCOMPARE(service.trashCount(), std::optional<int>(0));
        QCOMPARE(service.trashSize(), std::optional<qint64>(allocatedOf(trash + QStringLiteral("/.DS_Store"))));

        // Only top-level entries count: twenty files in one folder and a loose file make 2, not
        // 21. The size does take in the contents of the folder.
        for (int i = 0; i < 20; ++i)
            allocate(trash + QStringLiteral("/Ordner/Datei %1").arg(i), 4096);
        allocate(trash + QStringLiteral("/lose.txt"), 4096);
        QCoro::waitFor(service.scanTrash());
        QCOMPARE(service.trashCount(), std::optional<int>(2));
        // A lower bound: 21 files of 4096 bytes and the 6148 bytes of .DS_Store come to 92,164,
        // above the 90,112 asked for here. Exact use depends on how the disk rounds up.
        QVERIFY(*service.trashSize() >= 22 * 4096);
        QVERIFY(!service.isScanningTrash());

        // Without Full Disk Access the earlier figures go.
        ::chmod(QFile::encodeName(trash).constData(), 0300);
        // Mode 0300 leaves write and search permission but no reading, so the folder can no longer
        // be listed.
        QCoro::waitFor(service.scanTrash());
        QVERIFY(!service.trashCount() && !service.trashSize());
        QVERIFY(!service.message());
        ::chmod(QFile::encodeName(trash).constData(), 0700);
    }

    // A link in the Trash's place is neither listed through nor measured: the figures of the
    // folder it points to are not the Trash's, so both are absent, not 0.
    void aLinkedTrashHasNoFigures()
    {
        emptyTrashFolder();
        const QString elsewhere = home + QStringLiteral("/Papierkorb anderswo");
        allocate(elsewhere + QStringLiteral("/alt.bin"), 4096);
        // The real Trash is set aside under another name, to be put back after the measurement.
        QVERIFY(QDir(home).rename(QStringLiteral(".Trash"), QStringLiteral(".Trash.real")));
        QVERIFY(QFile::link(elsewhere, trash));

        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanTrash());
        // Everything is restored before the figures are compared, because a failed comparison
        // leaves the function at once and later tests would find the link. Removing the link
        // leaves its target alone.
        QVERIFY(QFile::remove(trash));
        QVERIFY(QDir(home).rename(QStringLiteral(".Trash.real"), QStringLiteral(".Trash")));
        QVERIFY(QDir(elsewhere).removeRecursively());
        QCOMPARE(service.trashCount(), std::nullopt);
        QCOMPARE(service.trashSize(), std::nullopt);
        QVERIFY(!service.isScanningTrash());
    }

    // While a page watches, every change of the Trash is measured, a burst of them to its end; a
    // change made while none watched is caught up when one starts watching.
    void watchingTheTrash()
    {
        emptyTrashFolder();
        MacCleanupService service(nullptr);
        // A bare object is enough to stand for the page that watches.
        QObject page;
        // Watching figures never measured measures nothing: that is the page's own measurement.
        service.watchTrash(&page);
        QVERIFY(!service.isScanningTrash());
        QCoro::waitFor(service.scanTrash());
        QCOMPARE(service.trashCount(), std::optional<int>(0));

        allocate(trash + QStringLiteral("/eins.bin"), 4096);
        // No scan is requested here, so the new count can only come from the watch. The macro
        // keeps the event loop running while it polls, for up to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(service.trashCount(), std::optional<int>(1), 10000);
        for (int i = 0; i < 40; ++i)
            allocate(trash + QStringLiteral("/Stapel %1.bin").arg(i), 4096);
        // The 40 files and the earlier one make 41; a measurement taken in the middle of the burst
        // would stop short of that.
        QTRY_COMPARE_WITH_TIMEOUT(service.trashCount(), std::optional<int>(41), 10000);
        QTRY_VERIFY(!service.isScanningTrash());

        service.unwatchTrash(&page);
        allocate(trash + QStringLiteral("/zwei.bin"), 4096);
        // The folder's clock moves in coarse steps: date the change clearly after the measurement.
        const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 10, 0}};
        // The first entry leaves the access time as it is, the second sets the modification time
        // ten seconds ahead.
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(trash).constData(), later, 0) == 0);
        // With no watcher the change has started nothing, so the 42 below comes from watching
        // again.
        QVERIFY(!service.isScanningTrash());
        service.watchTrash(&page);
        QTRY_COMPARE_WITH_TIMEOUT(service.trashCount(), std::optional<int>(42), 10000);
        QTRY_VERIFY(!service.isScanningTrash());
        // Watching again with nothing changed measures nothing.
        service.unwatchTrash(&page);
        service.watchTrash(&page);
        QVERIFY(!service.isScanningTrash());
        emptyTrashFolder();
    }

    // The program's own move into the Trash, from this service or from another page's moves, reads
    // figures already shown again, with no page watching the folder.
    void ownMovesReadTheTrashAgain()
    {
        emptyTrashFolder();
        const QString film = home + QStringLiteral("/Movies/Holiday 2023.mov");
        const QString other = home + QStringLiteral("/Downloads/anderes.bin");
        allocate(film, 4 * MiB);
        allocate(other, 4096);
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.scanTrash());
        QCOMPARE(service.trashCount(), std::optional<int>(0));

        service.setLargeFiles({fileAt(film)});
        QCOMPARE(service.moveToTrash(QList<FileItem>{fileAt(film)}), 1);
        // The move returns before the figures are renewed, hence the polling.
        QTRY_COMPARE(service.trashCount(), std::optional<int>(1));
        QTRY_VERIFY(service.trashSize() && *service.trashSize() >= 4 * MiB);

        // Nothing in this test connects these moves with the service, which must still notice
        // them.
        QVERIFY(TrashMoves(lcOtherPage).move(FileScanner::removalBase(other), other));
        QTRY_COMPARE(service.trashCount(), std::optional<int>(2));
        QTRY_VERIFY(!service.isScanningTrash());
        emptyTrashFolder();
    }

    void movingToTheTrash()
    {
        emptyTrashFolder();
        const QString a = home + QStringLiteral("/Downloads/eins.bin");
        const QString b = home + QStringLiteral("/Downloads/zwei.bin");
        // Its folder is set to 0555 below. Moving a file out needs write permission on the folder,
        // so this one stays although the file itself is ordinary.
        const QString locked = home + QStringLiteral("/Downloads/Gesperrt/drei.bin");
        const QString loose = home + QStringLiteral("/Downloads/vier.bin");
        const QString stays = home + QStringLiteral("/Downloads/bleibt.bin");
        for (const QString &path : {a, b, locked, loose, stays})
            allocate(path, 4096);
        ::chmod(QFile::encodeName(home + QStringLiteral("/Downloads/Gesperrt")).constData(), 0555);

        MacCleanupService service(nullptr);
        // The lists overlap on purpose: one path is in the large files and the temporary items,
        // another in the large files and the logs, and vier.bin is in none.
        service.setLargeFiles({fileAt(a), fileAt(locked), fileAt(stays)});
        service.setCacheItems({fileAt(b)});
        service.setLogItems({fileAt(stays)});
        service.setTempItems({fileAt(a)});
        service.setMessage(std::nullopt);

        // Three of which one cannot move, plus one that no list holds.
        QCOMPARE(service.moveToTrash(QList<FileItem>{fileAt(a), fileAt(locked), fileAt(b), fileAt(loose)}), 3);
        QCOMPARE(entriesOf(trash), QStringList({"eins.bin", "vier.bin", "zwei.bin"}));
        QVERIFY(QFile::exists(locked) && QFile::exists(stays));
        QVERIFY(!QFile::exists(a) && !QFile::exists(b) && !QFile::exists(loose));
        // The file that failed keeps its place in the list, as does the one not asked for.
        QCOMPARE(describe(service.largeFiles()), QStringList({"drei.bin@Downloads", "bleibt.bin@Downloads"}));
        QVERIFY(service.cacheItems().isEmpty());
        QCOMPARE(service.logItems().size(), 1);
        // Only the three lists are pruned.
        QCOMPARE(service.tempItems().size(), 1);
        // The number counts failures: four were asked for and three moved, which leaves 1.
        QCOMPARE(service.message(), std::optional<QString>(QLatin1Char('1') + notMoved));

        // A later success leaves the message in place.
        QCOMPARE(service.moveToTrash(QList<FileItem>{fileAt(stays)}), 1);
        QCOMPARE(service.message(), std::optional<QString>(QLatin1Char('1') + notMoved));
        // The path was in two lists, and one move takes it out of the logs as well.
        QVERIFY(service.logItems().isEmpty());
        ::chmod(QFile::encodeName(home + QStringLiteral("/Downloads/Gesperrt")).constData(), 0755);
    }

    // Each row names a simulator state to set, whether the Trash ends up empty, and the expected
    // message. An empty facility sets no state, and an empty message stands for none at all.
    void emptyingThroughTheFinder_data()
    {
        QTest::addColumn<QString>("facility");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<QString>("message");
        QTest::newRow("allowed") << QString() << QString() << QByteArray() << true << QString();
        QTest::newRow("no automation") << "automation"
                                       << "com.apple.finder" << QByteArray("denied") << false
                                       << "Clearnook darf den Finder noch nicht steuern. Erlaube es unter "
                                          "Systemeinstellungen › Datenschutz & Sicherheit › Automation.";
        QTest::newRow("finder error") << "finder"
                                      << "empty-trash" << QByteArray("-8003") << false
                                      << "Der Papierkorb konnte nicht geleert werden.";
        // An error that carries no number leads to the same general message as a numbered one.
        QTest::newRow("error without number")
            << "finder"
            << "empty-trash" << QByteArray("no-number") << false << "Der Papierkorb konnte nicht geleert werden.";
    }

    void emptyingThroughTheFinder()
    {
        QFETCH(QString, facility);
        QFETCH(QString, key);
        QFETCH(QByteArray, state);
        QFETCH(bool, emptied);
        QFETCH(QString, message);
        emptyTrashFolder();
        allocate(trash + QStringLiteral("/alt.bin"), 4096);
        // The folder counts as one entry, so a refused emptying leaves a count of 2.
        allocate(trash + QStringLiteral("/Ordner/x"), 4096);
        if (!facility.isEmpty())
            setState(facility, key, state);

        MacCleanupService service(nullptr);
        QCoro::waitFor(service.emptyTrash());
        // The state is removed before the comparisons, since a failed one returns at once and the
        // refusal would carry over into later rows.
        if (!facility.isEmpty())
            clearState(facility, key);
        // Measured afresh in every case.
        QCOMPARE(service.trashCount(), std::optional<int>(emptied ? 0 : 2));
        QCOMPARE(service.message(), message.isEmpty() ? std::nullopt : std::optional<QString>(message));
        QCOMPARE(entriesOf(trash).isEmpty(), emptied);
    }

    // Without Full Disk Access the Finder still empties; the figures stay unknown.
    void emptyingAnUnreadableTrash()
    {
        emptyTrashFolder();
        allocate(trash + QStringLiteral("/alt.bin"), 4096);
        ::chmod(QFile::encodeName(trash).constData(), 0300);
        MacCleanupService service(nullptr);
        QCoro::waitFor(service.emptyTrash());
        QVERIFY(!service.message());
        QVERIFY(!service.trashCount() && !service.trashSize());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(trash).constData(), &info), 0);
        // The mask drops the file type bits. The folder must still have the mode set above, so
        // emptying may not loosen its permissions.
        QCOMPARE(info.st_mode & 07777, 0300u);
        ::chmod(QFile::encodeName(trash).constData(), 0700);
        // Reading is allowed again first: an unreadable folder lists as empty whatever it holds,
        // and the check would prove nothing.
        QVERIFY(entriesOf(trash).isEmpty());
    }

    void revealingAndOpening()
    {
        MacCleanupService service(nullptr);
        service.reveal(home + QStringLiteral("/Archiv.zip"));
        service.openTrash();
        const QByteArray log = eventsLog();
        // The tabs and the line end enclose the whole entry, so a longer path beginning the same
        // way does not match. Searching the log allows for entries from other tests.
        QVERIFY(log.contains("\tworkspace\treveal\t/Users/anna/Archiv.zip\n"));
        QVERIFY(log.contains("\tworkspace\topen-file\t/Users/anna/.Trash\n"));
    }

    // A cache folder named after a known app's identifier gets that app's name; otherwise the
    // folder's name comes back unchanged.
    void friendlyNames()
    {
        QCOMPARE(FileScanner::friendlyName(home + QStringLiteral("/Library/Caches/io.tidbit.Tidbit")),
                 QStringLiteral("Tidbit"));
        // The minimal sample's Notes is not signed: it only calls itself Apple's Notes.
        QCOMPARE(FileScanner::friendlyName(home + QStringLiteral("/Library/Caches/com.apple.Notes")),
                 QStringLiteral("com.apple.Notes"));
        QCOMPARE(FileScanner::friendlyName(home + QStringLiteral("/Library/Caches/Google")), QStringLiteral("Google"));
        QCOMPARE(FileScanner::friendlyName(home + QStringLiteral("/Library/Caches/com.example.none")),
                 QStringLiteral("com.example.none"));
    }
};

// Runs the tests with a core application, which supplies the event loop without a user interface.
// The moc file is included because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(CleanupSimTest)
#include "CleanupSimTest.moc"
