/*
 * Drives FileManager's moving, removing and emptying, and the AppleScript that empties the Trash,
 * against real files, then compares results, German error texts and what is left on disk. The
 * tests share one work folder, one Trash and one state folder, which init() clears before each
 * test and each data row, so the tests depend on running one after another. Tests about changed
 * folders take an Identity first, change the folder, and then act with that Identity. Where the
 * change has to fall in the middle of the operation, they set the FileManager::whileActing hook
 * and reset it right after the call. The Finder tests put the wanted answer in a state file,
 * execute the script and read the last line of the event log.
 */
#include "AppleScript.h"
#include "Fd.h"
#include "FileManager.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// Runs as anna inside a minimal sample Mac: moving into ~/.Trash and the Finder's emptying of it.
namespace {

using TestFiles::exists;
using TestFiles::readFile;
using TestFiles::writeFile;

// Besides being the base of the paths below, this is the first argument of the FileManager calls
// that act with an Identity.
const QString home = QStringLiteral("/Users/anna");
const QString trash = home + QStringLiteral("/.Trash");
const QString work = home + QStringLiteral("/Documents/Trash test");
const QString stateDir = QStringLiteral("/private/var/macsim/state");
// The wording matters: AppleScript::make() accepts this text, also with blanks around it, while
// onlyTheFinderScriptCompiles() expects a changed command or an added line to be turned down.
const QString emptyTrash = QStringLiteral("tell application \"Finder\" to empty trash");

// Gives the permission bits without the file type: 0100644 & 07777 is 0644. lstat() looks at a
// link itself, not its target. A path that cannot be examined gives 0, so comparing with a nonzero
// mode also fails when the item is missing.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Removes a tree as anna may, restoring folder modes first; links are removed, never followed.
void removeAll(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // A missing path ends here quietly, so init() can pass folders that the test before never
    // made.
    if (::lstat(name.constData(), &info) != 0)
        return;
    // lstat() reports a link as a link, so even one that points at a folder takes the unlink()
    // branch. A folder gets 0700 first because 0300 could not be listed and 0555 would not let its
    // entries go.
    if (S_ISDIR(info.st_mode)) {
        ::chmod(name.constData(), 0700);
        // Hidden adds dot files and System adds entries such as broken links. Leaving out either
        // could keep an entry in the folder, and rmdir() takes empty folders only.
        const QStringList children =
            QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &child : children)
            removeAll(path + QLatin1Char('/') + child);
        ::rmdir(name.constData());
    } else {
        ::unlink(name.constData());
    }
}

// Sorted by name, so a test can compare with a whole list. A Trash that is missing or may not be
// read lists as empty too, so a test that sets mode 0300 has to go back to 0700 before it draws
// anything from this list.
QStringList trashNames()
{
    return QDir(trash).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes one line to the file named key in the facility's folder: ("finder", "empty-trash",
// "-10810") puts "-10810\n" into finder/empty-trash below stateDir. init() removes the folders
// "automation" and "finder"; a further facility would have to be cleared there as well, or its
// answer would carry over to the next row.
void setState(const QString &facility, const QString &key, const QString &value)
{
    QDir().mkpath(stateDir + QLatin1Char('/') + facility);
    writeFile(stateDir + QLatin1Char('/') + facility + QLatin1Char('/') + key, value.toUtf8() + '\n');
}

// Searches from the end because init() does not clear the log, so older events may stand before
// the wanted one. The split leaves an empty piece after the final newline, which the loop skips. A
// log without any line gives an empty array.
QByteArray lastEvent()
{
    const QList<QByteArray> lines = readFile(QStringLiteral("/private/var/macsim/events.log")).split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        // Cuts after the first tab: "<time>\tfinder\tempty-trash\temptied" becomes
        // "finder\tempty-trash\temptied". Without a tab, indexOf() gives -1, the cut starts at 0
        // and the whole line comes back.
        if (!it->isEmpty())
            return it->mid(it->indexOf('\t') + 1); // without the time
    }
    return {};
}

// "HH.MM.SS" for every second from `from` to `to`, local time as the Finder writes it. Callers
// widen their window by a second each way: the move reads the coarse clock, the test the fine one.
QStringList stamps(qint64 from, qint64 to)
{
    // Both ends count: from 100 to 102 gives three names, and a start after the end gives none.
    // Each second is formatted by itself, so a window across midnight runs from 23.59.59 to
    // 00.00.00 without special handling.
    QStringList result;
    for (qint64 s = from; s <= to; ++s)
        result.append(QDateTime::fromSecsSinceEpoch(s).toString(QStringLiteral("HH.mm.ss")));
    return result;
}

} // namespace

// QtTest runs each private slot as a test, except init(), cleanupTestCase() and the slots ending
// in _data, which fill the table for the slot of the same name.
class TrashSimTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each row instead of after it, so a row that stopped halfway cannot spoil the
    // next one. The Trash gets mode 0700 before it is listed: left at 0300 by an earlier test, it
    // would look empty and keep its old files.
    void init()
    {
        removeAll(work);
        QVERIFY(QDir().mkpath(work));
        ::chmod(QFile::encodeName(trash).constData(), 0700);
        for (const QString &name : trashNames())
            removeAll(trash + QLatin1Char('/') + name);
        // With no state file in place the Finder empties the Trash normally, which the tests that
        // never call setState() rely on.
        removeAll(stateDir + QStringLiteral("/automation"));
        removeAll(stateDir + QStringLiteral("/finder"));
    }

    void cleanupTestCase()
    {
        // init() makes the work folder again, so the folder has to be removed once more after it.
        // The Trash itself stays, emptied.
        init();
        removeAll(work);
    }

    void movesIntoTheTrash()
    {
        QVERIFY(writeFile(work + QStringLiteral("/Bericht.pdf"), "report"));
        QVERIFY(FileManager::trashItem(work + QStringLiteral("/Bericht.pdf")));
        QVERIFY(!exists(work + QStringLiteral("/Bericht.pdf")));
        // The name was free in the Trash, so the file keeps it. nameRule() covers names that are
        // taken.
        QCOMPARE(readFile(trash + QStringLiteral("/Bericht.pdf")), QByteArray("report"));

        // A folder moves with what it holds; a link moves as itself.
        QVERIFY(writeFile(work + QStringLiteral("/Fotos/a.jpg"), "a"));
        // The trailing slash must not change the name: the folder still arrives as "Fotos".
        QVERIFY(FileManager::trashItem(work + QStringLiteral("/Fotos/")));
        QCOMPARE(readFile(trash + QStringLiteral("/Fotos/a.jpg")), QByteArray("a"));
        QVERIFY(writeFile(work + QStringLiteral("/target.txt"), "t"));
        QVERIFY(QFile::link(work + QStringLiteral("/target.txt"), work + QStringLiteral("/link")));
        QVERIFY(FileManager::trashItem(work + QStringLiteral("/link")));
        QVERIFY(QFileInfo(trash + QStringLiteral("/link")).isSymLink());
        // Had the move followed the link, this file would have left the work folder.
        QCOMPARE(readFile(work + QStringLiteral("/target.txt")), QByteArray("t"));
    }

    // Each row has its name taken in the Trash already. The moved item then gets the time between
    // base and extension, and a number from 2 on if that is taken too: "Bericht.pdf" becomes
    // "Bericht 14.03.59.pdf", then "Bericht 14.03.59 2.pdf", then "Bericht 14.03.59 3.pdf".
    void nameRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("alsoTaken"); // 0: only the name; 1: and the stamped name; 2: and " 2"
        QTest::newRow("file") << "Bericht.pdf" << false << "Bericht"
                              << ".pdf" << 0;
        QTest::newRow("stamped name taken") << "Bericht.pdf" << false << "Bericht"
                                            << ".pdf" << 1;
        QTest::newRow("stamped and 2 taken") << "Bericht.pdf" << false << "Bericht"
                                             << ".pdf" << 2;
        // The split is at the last dot, so the time goes between "archive.tar" and ".gz":
        // "archive.tar 14.03.59.gz".
        QTest::newRow("last suffix only") << "archive.tar.gz" << false << "archive.tar"
                                          << ".gz" << 0;
        QTest::newRow("folder without extension") << "Fotos" << true << "Fotos"
                                                  << "" << 0;
        // Folders are split like files: "Notizen.rtfd" becomes "Notizen 14.03.59 2.rtfd", as this
        // row has the stamped name taken too.
        QTest::newRow("folder with extension") << "Notizen.rtfd" << true << "Notizen"
                                               << ".rtfd" << 1;
        // A leading dot does not start an extension. The time goes after the whole name, ".profile
        // 14.03.59", and not in front of it.
        QTest::newRow("hidden name") << ".profile" << false << ".profile"
                                     << "" << 0;
        // Here a second dot does start one, so the result is ".config 14.03.59.json".
        QTest::newRow("hidden name with extension") << ".config.json" << false << ".config"
                                                    << ".json" << 0;
        QTest::newRow("no extension") << "README" << false << "README"
                                      << "" << 1;
    }

    void nameRule()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, base);
        QFETCH(QString, extension);
        QFETCH(int, alsoTaken);

        // What is taken already stays as it was.
        QVERIFY(writeFile(trash + QLatin1Char('/') + name, "earlier"));
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        // The time of the move is not known in advance: take the names of the next minute.
        const QStringList window = stamps(before - 1, before + 60);
        for (const QString &stamp : window) {
            if (alsoTaken >= 1)
                QVERIFY(writeFile(trash + QStringLiteral("/%1 %2%3").arg(base, stamp, extension), "earlier"));
            // With alsoTaken 2 both conditions hold, so the stamped name and its " 2" are taken
            // for each second and the move has to go on to " 3".
            if (alsoTaken >= 2)
                QVERIFY(writeFile(trash + QStringLiteral("/%1 %2 2%3").arg(base, stamp, extension), "earlier"));
        }
        const QString item = work + QLatin1Char('/') + name;
        // The earlier item in the Trash is a plain file in each row, also where a folder is moved:
        // sharing the name is enough for a clash, whatever the kinds are.
        QVERIFY(folder ? writeFile(item + QStringLiteral("/inside"), "new") : writeFile(item, "new"));
        const QStringList beforeMove = trashNames();

        QVERIFY(FileManager::trashItem(item));
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QVERIFY(!exists(item));

        // Takes the names from before the move out of those after it. Exactly one may remain; none
        // would mean that the item went over an existing entry or got lost.
        QStringList added = trashNames();
        for (const QString &old : beforeMove)
            added.removeOne(old);
        QCOMPARE(added.size(), 1);
        // Turns the count of taken names into the expected suffix: 0 gives nothing, 1 gives " 2"
        // and 2 gives " 3".
        const QString number = alsoTaken == 0 ? QString() : QStringLiteral(" %1").arg(alsoTaken + 1);
        QStringList expected;
        // The exact second of the move is unknown, so any stamp between the two clock readings,
        // widened by one on each side, is accepted.
        for (const QString &stamp : stamps(before - 1, after + 1))
            expected.append(base + QLatin1Char(' ') + stamp + number + extension);
        QVERIFY2(expected.contains(added.first()),
                 qPrintable(added.first() + QStringLiteral(" not in ") + expected.join(", ")));
        QCOMPARE(readFile(trash + QLatin1Char('/') + added.first() + (folder ? QStringLiteral("/inside") : QString())),
                 QByteArray("new"));
        // Checks that the earlier item was neither replaced nor renamed to make room.
        QCOMPARE(readFile(trash + QLatin1Char('/') + name), QByteArray("earlier"));
    }

    // The test sets up all the obstacles for each row, and the path chooses which one is met. The
    // numbers are those macOS uses for a missing right (13), a missing item (2), another file
    // system (18), a forbidden operation (1) and an invalid argument (22).
    void itemsThatCannotBeMovedStay_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("error"); // macOS's number
        QTest::addColumn<QString>("description");
        QTest::newRow("folder anna may not write")
            << work + QStringLiteral("/Nur lesen/Datei.txt") << 13
            << "„Datei.txt“ konnte nicht in den Papierkorb gelegt werden, da du nicht die nötigen Zugriffsrechte hast.";
        QTest::newRow("missing") << work + QStringLiteral("/fehlt.txt") << 2
                                 << "„fehlt.txt“ konnte nicht in den Papierkorb gelegt werden, da es nicht existiert.";
        QTest::newRow("another file system")
            << QStringLiteral("/opt/out/trash-test.txt") << 18
            << "„trash-test.txt“ konnte nicht in den Papierkorb gelegt werden, da es auf einem anderen Volume liegt.";
        QTest::newRow("locked") << work + QStringLiteral("/Gesperrt.txt") << 1
                                << "„Gesperrt.txt“ konnte nicht in den Papierkorb gelegt werden, da du nicht die "
                                   "nötigen Zugriffsrechte hast.";
        QTest::newRow("protected by the system")
            << work + QStringLiteral("/Geschützt") << 1
            << "„Geschützt“ konnte nicht in den Papierkorb gelegt werden, da du nicht die nötigen Zugriffsrechte hast.";
        // Moving the Trash into itself, or the root anywhere, makes no sense as a request, so both
        // give 22. Their text ends without the "da ..." clause that the other rows have.
        QTest::newRow("the Trash itself") << trash << 22 << "„.Trash“ konnte nicht in den Papierkorb gelegt werden.";
        QTest::newRow("the root") << QStringLiteral("/") << 22 << "„/“ konnte nicht in den Papierkorb gelegt werden.";
    }

    void itemsThatCannotBeMovedStay()
    {
        QFETCH(QString, path);
        QVERIFY(writeFile(work + QStringLiteral("/Nur lesen/Datei.txt"), "stay"));
        QVERIFY(::chmod(QFile::encodeName(work + QStringLiteral("/Nur lesen")).constData(), 0555) == 0);
        QVERIFY(writeFile(QStringLiteral("/opt/out/trash-test.txt"), "stay"));
        QVERIFY(writeFile(work + QStringLiteral("/Gesperrt.txt"), "stay"));
        // The 11 is the length of "hidden,uchg" without the closing zero byte. "uchg" stands
        // second in the list, so comparing the whole value with it would miss the lock. The kernel
        // gives user.* attributes no meaning, so removeAll() can still unlink this file later.
        QVERIFY(::lsetxattr(QFile::encodeName(work + QStringLiteral("/Gesperrt.txt")).constData(), "user.macsim.flags",
                            "hidden,uchg", 11, 0)
                == 0);
        QVERIFY(writeFile(work + QStringLiteral("/Geschützt/Datei"), "stay"));
        QVERIFY(::lsetxattr(QFile::encodeName(work + QStringLiteral("/Geschützt")).constData(),
                            "user.com.apple.rootless", "", 0, 0)
                == 0);
        // The row "missing" names an item that was never there. Comparing before and after fits
        // that row as well as those whose item has to stay.
        const bool existed = exists(path);

        const FileManager::Result result = FileManager::trashItem(path);
        QVERIFY(!result);
        // QTEST compares with the column of that name in the current row, so "error" and
        // "description" need no QFETCH.
        QTEST(result.error, "error");
        QTEST(result.description, "description");
        QVERIFY(!result.systemText.isEmpty());
        QCOMPARE(exists(path), existed);
        QCOMPARE(trashNames(), QStringList());
        // This file lies outside the folders init() clears, so the test removes it itself.
        QFile::remove(QStringLiteral("/opt/out/trash-test.txt"));
    }

    // Removing for good never follows a link: not the item's, not one inside a folder.
    void removingForGood()
    {
        QVERIFY(writeFile(work + QStringLiteral("/Ziel/bleibt.txt"), "keep"));
        QVERIFY(writeFile(work + QStringLiteral("/Datei.txt"), "x"));
        QVERIFY(writeFile(work + QStringLiteral("/Ordner/a/b.txt"), "x"));
        // If the removal overlooked a hidden file, the folder would not be empty and could not go.
        QVERIFY(writeFile(work + QStringLiteral("/Ordner/.versteckt"), "x"));
        // Both links point at "Ziel", one from deep inside the removed folder and one as the item
        // itself. Following either would cost "bleibt.txt", which is checked at the end.
        QVERIFY(QFile::link(work + QStringLiteral("/Ziel"), work + QStringLiteral("/Ordner/a/Verknüpfung")));
        QVERIFY(QFile::link(work + QStringLiteral("/Ziel"), work + QStringLiteral("/Verknüpfung")));

        QVERIFY(FileManager::removeItem(work + QStringLiteral("/Datei.txt")));
        QVERIFY(FileManager::removeItem(work + QStringLiteral("/Ordner")));
        // With a trailing slash the name still means the link itself.
        QVERIFY(FileManager::removeItem(work + QStringLiteral("/Verknüpfung/")));
        // The one name left shows both things at once: the file, the folder and the link are gone,
        // and the folder the links point at is still there.
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Ziel")});
        QCOMPARE(readFile(work + QStringLiteral("/Ziel/bleibt.txt")), QByteArray("keep"));
        // Removing for good must not turn into a move to the Trash.
        QCOMPARE(trashNames(), QStringList());
    }

    // The scan's time against the file system's stamps, which come from a clock a tick coarser
    // than the fine one: a change made right after the time was taken, checked at once, counts
    // as a change, and the folder stays whole outside the Trash; what was made just before it does
    // not, and the folder goes. Only the time is checked here (nothing measured).
    void theScanTimeHoldsAgainstTheStamps_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("permanently");
        // Runs the same four changes through both ways of letting a folder go, which gives eight
        // rows.
        for (const bool permanently : {false, true}) {
            const char *how = permanently ? "for good" : "into the Trash";
            QTest::addRow("%s, a file written into it right after", how) << QStringLiteral("written") << permanently;
            QTest::addRow("%s, a file of it appended to right after", how) << QStringLiteral("appended") << permanently;
            QTest::addRow("%s, her folder moved into it right after", how) << QStringLiteral("moved in") << permanently;
            QTest::addRow("%s, made right before, unchanged", how) << QString() << permanently;
        }
    }

    void theScanTimeHoldsAgainstTheStamps()
    {
        QFETCH(QString, change);
        QFETCH(bool, permanently);
        // A few rounds: each may fall anywhere in a tick.
        for (int round = 0; round < 8; ++round) {
            // Each round has its own names, because a refused folder stays in the work folder and
            // an accepted one may lie in the Trash under its name.
            const QString folder = work + QStringLiteral("/Cache %1").arg(round);
            const QString theirs = work + QStringLiteral("/Steuer %1").arg(round);
            QVERIFY(writeFile(theirs + QStringLiteral("/Beleg.pdf"), "Beleg"));
            QVERIFY(writeFile(folder + QStringLiteral("/data"), "data"));
            // The scan's time is taken after the files are written and directly before the change,
            // so both fall close to it. The -1 stands for no measured size, which leaves the time
            // as the check on the contents.
            const FileManager::Identity seen = FileManager::scannedIdentityOf(folder, -1, FileManager::now());
            // Without this check, an Identity that ignores the contents would make the refusals
            // below fail for a reason that is hard to see.
            QVERIFY(seen.checksContents());
            if (change == QLatin1String("written")) {
                QVERIFY(writeFile(folder + QStringLiteral("/neu.txt"), "neu"));
            } else if (change == QLatin1String("appended")) {
                // Appending changes the stamps of "data" but not those of the folder around it, so
                // looking at the folder alone would miss it. The QFile closes at the end of this
                // block, which writes its buffer out before the folder is acted on.
                QFile file(folder + QStringLiteral("/data"));
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
                QVERIFY(file.write("mehr") == 4);
            } else if (change == QLatin1String("moved in")) {
                // A rename leaves the stamps of "Beleg.pdf" as old as they were. What shows the
                // change is the new entry in the folder, whose modification time moves.
                QVERIFY(QFile::rename(theirs, folder + QStringLiteral("/Steuer")));
            }
            const FileManager::Result result =
                permanently ? FileManager::removeItem(home, folder, seen) : FileManager::trashItem(home, folder, seen);
            if (change.isEmpty()) {
                QVERIFY2(result, qPrintable(result.description));
                QVERIFY(!exists(folder));
                continue;
            }
            QVERIFY2(!result, qPrintable(QStringLiteral("round %1").arg(round)));
            // Results carry macOS's error numbers, and ESTALE has different values on macOS and
            // Linux, so the constant has to be converted before the comparison.
            QCOMPARE(result.error, FileManager::macErrorNumber(ESTALE));
            QVERIFY(exists(folder + QStringLiteral("/data")));
            QCOMPARE(trashNames(), QStringList());
            if (change == QLatin1String("moved in"))
                QCOMPARE(readFile(folder + QStringLiteral("/Steuer/Beleg.pdf")), QByteArray("Beleg"));
        }
    }

    // Another program of anna's at the moment that matters: one that moves her documents into the
    // folder (before the click, right after the check in place, or through a folder of it that it
    // holds open, during the removal), a running application that makes the folder again as soon
    // as it is gone. Her documents stay hers, where she can reach them and outside the Trash; the
    // folder she chose goes only as the scan saw it; a refused one is back in its place or, its
    // name taken, beside it as "Cache (nicht entfernt)", and the failure says where.
    void refusedFoldersEndWhereTheUserSeesThem_data()
    {
        QTest::addColumn<bool>("permanently");
        QTest::addColumn<QString>("documents"); // when they move in: "", "before", "checked", "held", "held back"
        QTest::addColumn<bool>("remade");       // the running program makes the folder again once it left
        QTest::addColumn<bool>("besideTaken");  // "Cache (nicht entfernt)" is there already
        QTest::addColumn<QString>("endsAs");    // where the folder ends: "" gone, else its name in its folder
        QTest::addColumn<bool>("locked");       // the move through the held folder was refused
        for (const bool permanently : {false, true}) {
            const char *how = permanently ? "for good" : "into the Trash";
            // "Trash" is a mark for a folder that ended in the Trash under its own name. It is not
            // a name in "Caches", and the test handles it apart from the refused endings.
            const QString gone = permanently ? QString() : QStringLiteral("Trash");
            QTest::addRow("%s, unchanged, made again at once", how)
                << permanently << "" << true << false << gone << false;
            // The change is there before the call, so the folder is refused while still in its
            // place. It never leaves, and the running program gets no moment to make it again.
            QTest::addRow("%s, documents moved in before, made again", how)
                << permanently << "before" << true << false << "Cache" << false;
            // Here the folder passes the check in place and leaves. The documents are noticed
            // after that, and it goes back to its own name, which is still free.
            QTest::addRow("%s, documents moved in after the check in place", how)
                << permanently << "checked" << false << false << "Cache" << false;
            // Same as the row before, but the program has taken the name "Cache" in the meantime,
            // so the folder ends beside it.
            QTest::addRow("%s, documents moved in after the check, made again", how)
                << permanently << "checked" << true << false << "Cache (nicht entfernt)" << false;
            // Both "Cache" and "Cache (nicht entfernt)" are taken, so the number goes inside the
            // brackets: "Cache (nicht entfernt 2)".
            QTest::addRow("%s, documents moved in after the check, made again twice", how)
                << permanently << "checked" << true << true << "Cache (nicht entfernt 2)" << false;
        }
        // The move into the held folder fails, so the folder holds just what the scan saw. The
        // removal succeeds, and the documents stay where they were.
        QTest::newRow("for good, documents moved in through a held folder, made again")
            << true << "held" << true << false << "" << true;
        // The program owns the folder and can give itself the write right back. The move then
        // works, and the removal has to notice the newcomer and keep the folder.
        QTest::newRow("for good, documents moved in through a held folder given its rights back, made again")
            << true << "held back" << true << false << "Cache (nicht entfernt)" << false;
        QTest::newRow("for good, a file of it written through a held descriptor")
            << true << "written" << false << false << "Cache" << false;
    }

    void refusedFoldersEndWhereTheUserSeesThem()
    {
        QFETCH(bool, permanently);
        QFETCH(QString, documents);
        QFETCH(bool, remade);
        QFETCH(bool, besideTaken);
        QFETCH(QString, endsAs);
        QFETCH(bool, locked);
        const QString caches = work + QStringLiteral("/Caches");
        const QString folder = caches + QStringLiteral("/Cache");
        const QString theirs = work + QStringLiteral("/Steuer");
        QVERIFY(writeFile(folder + QStringLiteral("/data"), "data"));
        QVERIFY(writeFile(folder + QStringLiteral("/Bilder/a.png"), "a"));
        QVERIFY(writeFile(theirs + QStringLiteral("/Beleg.pdf"), "Beleg"));
        if (besideTaken)
            QVERIFY(writeFile(caches + QStringLiteral("/Cache (nicht entfernt)/alt"), "alt"));
        // Kept to check at the end that a refused folder gets this inner folder back with the mode
        // it had, although its rights are taken away during the removal.
        const mode_t picturesMode = modeOf(folder + QStringLiteral("/Bilder"));
        // The program holds a folder of it open, as a running program may.
        const Fd held(::open(QFile::encodeName(folder + QStringLiteral("/Bilder")).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(held.valid());
        // Rights are checked when a file is opened. A descriptor opened for writing here stays
        // usable after rights are taken away, which is what the "written" row depends on.
        const Fd written(
            ::open(QFile::encodeName(folder + QStringLiteral("/data")).constData(), O_WRONLY | O_APPEND | O_CLOEXEC));
        const FileManager::Identity seen = FileManager::scannedIdentityOf(folder, -1, FileManager::now());
        QVERIFY(seen.checksContents());

        // Goes by path, so it reaches the chosen folder just as long as that one still has its own
        // name: before the call and at CheckedInPlace.
        const auto moveIn = [&] { return QFile::rename(theirs, folder + QStringLiteral("/Steuer")); };
        int heldMove = 0; // the errno of the move through the held folder
        bool madeAgain = false;
        // renameat() goes by the open descriptor, so it reaches "Bilder" wherever the folder has
        // been moved meanwhile. The errno is kept at once, before another call can change it.
        const auto throughHeld = [&](bool rightsBack) {
            if (rightsBack)
                ::fchmod(held.get(), 0755);
            heldMove =
                ::renameat(AT_FDCWD, QFile::encodeName(theirs).constData(), held.get(), "Steuer") == 0 ? 0 : errno;
        };
        if (documents == QLatin1String("before"))
            QVERIFY(moveIn());
        // The hook is called during the operation with the folder's original path, also after the
        // folder has left it. A failing check in here returns from the lambda only; QtTest records
        // the failure and the operation goes on.
        FileManager::whileActing = [&](FileManager::Moment moment, const QString &path) {
            QCOMPARE(path, folder);
            using Moment = FileManager::Moment;
            if (moment == Moment::CheckedInPlace && documents == QLatin1String("checked"))
                QVERIFY(moveIn());
            // At both moments the folder has left its name, so this makes a new "Cache" with
            // nothing but "neu" in it.
            if ((moment == Moment::Moved || moment == Moment::SetAside) && remade) {
                QVERIFY(writeFile(folder + QStringLiteral("/neu"), "neu"));
                madeAgain = true;
            }
            // startsWith() takes in both "held" and "held back"; they differ in whether the rights
            // are given back first.
            if (moment == Moment::Locked && documents.startsWith(QLatin1String("held")))
                throughHeld(documents == QLatin1String("held back"));
            if (moment == Moment::Locked && documents == QLatin1String("written"))
                QCOMPARE(::write(written.get(), "mehr", 4), ssize_t(4));
        };
        const FileManager::Result result =
            permanently ? FileManager::removeItem(home, folder, seen) : FileManager::trashItem(home, folder, seen);
        // The hook outlives this test and holds references to its local variables. It has to be
        // emptied before the first check below, since a failing check returns at once and a later
        // call would use variables that are gone.
        FileManager::whileActing = {};

        // Her documents: never in the Trash, never removed.
        if (locked)
            QCOMPARE(heldMove, EACCES);
        // The documents may still be in their first place, in a folder under the original name, in
        // the refused folder where it ended, or in its "Bilder" if they came through the held
        // descriptor.
        const QStringList places = {theirs, folder + QStringLiteral("/Steuer"),
                                    caches + QLatin1Char('/') + endsAs + QStringLiteral("/Steuer"),
                                    caches + QLatin1Char('/') + endsAs + QStringLiteral("/Bilder/Steuer")};
        if (!documents.isEmpty() && documents != QLatin1String("written")) {
            int found = 0;
            for (const QString &place : places)
                found += readFile(place + QStringLiteral("/Beleg.pdf")) == "Beleg" ? 1 : 0;
            // At least one, not exactly one: if the folder ends as "Cache", the second and third
            // place are the same path and one copy counts twice.
            QVERIFY2(found >= 1, "her documents are gone");
        }
        // What the running program made again is its own, untouched; a folder refused in place
        // never left for it to be made again.
        QCOMPARE(madeAgain, remade && documents != QLatin1String("before"));
        if (madeAgain)
            QCOMPARE(readFile(folder + QStringLiteral("/neu")), QByteArray("neu"));
        // Nothing is left aside under a name she does not know.
        const QStringList inCaches = QDir(caches).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The listing takes in hidden names, so a folder left aside under a dot name would be
        // found too.
        QVERIFY2(inCaches.filter(QStringLiteral("wird entfernt")).isEmpty(), qPrintable(inCaches.join(", ")));

        if (endsAs.isEmpty() || endsAs == QLatin1String("Trash")) {
            QVERIFY2(result, qPrintable(result.description));
            QCOMPARE(trashNames(), endsAs.isEmpty() ? QStringList() : QStringList{QStringLiteral("Cache")});
            if (!endsAs.isEmpty())
                QCOMPARE(readFile(trash + QStringLiteral("/Cache/data")), QByteArray("data"));
            // Holds also where the folder was made again: the new one has "neu" but no "data".
            QCOMPARE(exists(folder + QStringLiteral("/data")), false);
            return;
        }
        QVERIFY(!result);
        QCOMPARE(result.error, FileManager::macErrorNumber(ESTALE));
        QCOMPARE(trashNames(), QStringList());
        const QString now = caches + QLatin1Char('/') + endsAs;
        // In the "written" row the file now reads "datamehr", so the first four bytes are what all
        // the refused rows have in common.
        QCOMPARE(readFile(now + QStringLiteral("/data")).left(4), QByteArray("data"));
        QCOMPARE(readFile(now + QStringLiteral("/Bilder/a.png")), QByteArray("a"));
        QCOMPARE(modeOf(now + QStringLiteral("/Bilder")), picturesMode);
        const QString action = permanently ? QStringLiteral("entfernt") : QStringLiteral("in den Papierkorb gelegt");
        // A folder back under its own name needs no directions: keptAt stays empty and the text
        // ends after the first sentence. Otherwise keptAt has the full path, and the text names
        // just the last part.
        if (endsAs == QLatin1String("Cache")) {
            QCOMPARE(result.keptAt, QString());
            QCOMPARE(result.description, QStringLiteral("„Cache“ konnte nicht %1 werden.").arg(action));
        } else {
            QCOMPARE(result.keptAt, now);
            QCOMPARE(result.description, QStringLiteral("„Cache“ konnte nicht %1 werden. Es liegt jetzt als „%2“ im "
                                                        "selben Ordner.")
                                             .arg(action, endsAs));
        }
    }

    // A refused folder that cannot go back at all (its folder lost its write right while it was in
    // the Trash) is not left there unnamed: the failure says where it lies.
    void aFolderThatCannotGoBackIsNamed()
    {
        const QString caches = work + QStringLiteral("/Caches");
        const QString folder = caches + QStringLiteral("/Cache");
        QVERIFY(writeFile(folder + QStringLiteral("/data"), "data"));
        QVERIFY(writeFile(work + QStringLiteral("/Steuer/Beleg.pdf"), "Beleg"));
        const FileManager::Identity seen = FileManager::scannedIdentityOf(folder, -1, FileManager::now());
        // Two steps make the dead end. The documents moved in after the check cause the refusal,
        // and taking the write right from "Caches" once the folder has left makes the rename back
        // fail.
        FileManager::whileActing = [&](FileManager::Moment moment, const QString &) {
            if (moment == FileManager::Moment::CheckedInPlace)
                QFile::rename(work + QStringLiteral("/Steuer"), folder + QStringLiteral("/Steuer"));
            if (moment == FileManager::Moment::Moved)
                ::chmod(QFile::encodeName(caches).constData(), 0555);
        };
        const FileManager::Result result = FileManager::trashItem(home, folder, seen);
        // Emptied before the checks, as the lambda refers to this test's variables. The mode of
        // "Caches" comes back before them too.
        FileManager::whileActing = {};
        ::chmod(QFile::encodeName(caches).constData(), 0755);
        QVERIFY(!result);
        // With no way back, the folder stays in the Trash with the documents inside, and keptAt is
        // what tells the caller where it is.
        QCOMPARE(result.keptAt, trash + QStringLiteral("/Cache"));
        QCOMPARE(result.description, QStringLiteral("„Cache“ konnte nicht in den Papierkorb gelegt werden. Es liegt "
                                                    "jetzt als „Cache“ im Papierkorb."));
        QCOMPARE(readFile(trash + QStringLiteral("/Cache/Steuer/Beleg.pdf")), QByteArray("Beleg"));
    }

    // Emptying in place a folder whose scan kept no time but measured it: one that holds more
    // now fails as changed, and nothing of it goes. With the scan's time, only the entry that
    // changed since stays, measured or not.
    void emptyingChecksWhatTheFolderHeld_data()
    {
        // Each row keeps a measured size, the scan's time, or both. The size can tell that
        // something was added but not which entry; the time can tell the entries apart.
        QTest::addColumn<bool>("measured");
        QTest::addColumn<bool>("timed");
        QTest::addColumn<bool>("grown");
        QTest::addColumn<bool>("permanently");
        for (const bool permanently : {false, true}) {
            const char *how = permanently ? "for good" : "into the Trash";
            QTest::addRow("%s, measured, a file written into it after the scan", how)
                << true << true << true << permanently;
            QTest::addRow("%s, measured without the scan's time, a file written into it", how)
                << true << false << true << permanently;
            QTest::addRow("%s, measured without the scan's time, unchanged", how)
                << true << false << false << permanently;
            QTest::addRow("%s, measured, unchanged", how) << true << true << false << permanently;
            QTest::addRow("%s, not measured, a file written into it after the scan", how)
                << false << true << true << permanently;
        }
    }

    void emptyingChecksWhatTheFolderHeld()
    {
        QFETCH(bool, measured);
        QFETCH(bool, timed);
        QFETCH(bool, grown);
        QFETCH(bool, permanently);
        const QString folder = work + QStringLiteral("/Cache");
        QVERIFY(writeFile(folder + QStringLiteral("/data"), QByteArray(10000, 'd')));
        struct stat info {};
        QVERIFY(::lstat(QFile::encodeName(folder + QStringLiteral("/data")).constData(), &info) == 0);
        // st_blocks counts units of 512 bytes. With 4096-byte blocks, the 10000 bytes of "data"
        // take three blocks, so st_blocks is 24 and the size 12288. A second file of that length
        // doubles it. -1 means that the value was not kept.
        FileManager::Identity seen = FileManager::scannedIdentityOf(
            folder, measured ? std::int64_t(info.st_blocks) * 512 : -1, timed ? FileManager::now() : -1);
        QVERIFY(seen.checksContents());
        if (grown)
            QVERIFY(writeFile(folder + QStringLiteral("/neu.txt"), QByteArray(10000, 'n')));

        const FileManager::Emptying emptying = FileManager::emptyFolder(home, folder, seen, permanently);
        // With just the size to go by, the new entry cannot be singled out, so the whole emptying
        // is refused and "data" stays too.
        if (grown && !timed) {
            QCOMPARE(emptying.folder.error, FileManager::macErrorNumber(ESTALE));
            QCOMPARE(emptying.moved, 0);
            QVERIFY(exists(folder + QStringLiteral("/data")));
        } else {
            QVERIFY2(emptying.folder, qPrintable(emptying.folder.description));
            QCOMPARE(emptying.moved, 1);
            QVERIFY(!exists(folder + QStringLiteral("/data")));
            // An entry held back is listed by name while the emptying itself still counts as done,
            // so a caller has to look at both folder and failed.
            QCOMPARE(emptying.failed, grown ? QStringList{QStringLiteral("neu.txt")} : QStringList());
        }
        QCOMPARE(exists(folder + QStringLiteral("/neu.txt")), grown);
        // The entry arrives in the Trash by itself, as "data", without the folder it was in.
        QCOMPARE(trashNames(),
                 !permanently && emptying.moved == 1 ? QStringList{QStringLiteral("data")} : QStringList());
    }

    void whatCannotBeRemovedIsReported_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("error"); // macOS's number
        QTest::addColumn<QString>("description");
        QTest::newRow("missing") << work + QStringLiteral("/fehlt") << 2
                                 << "„fehlt“ konnte nicht entfernt werden, da es nicht existiert.";
        // The path is the folder itself. Its mode 0555 keeps the file inside from being removed,
        // and so the folder cannot go either.
        QTest::newRow("inside a folder anna may not write")
            << work + QStringLiteral("/Nur lesen") << 13
            << "„Nur lesen“ konnte nicht entfernt werden, da du nicht die nötigen Zugriffsrechte hast.";
        // "/.." after the work folder would mean "Documents", so the name is refused as invalid
        // and is not resolved.
        QTest::newRow("dot-dot") << work + QStringLiteral("/..") << 22 << "„..“ konnte nicht entfernt werden.";
    }

    void whatCannotBeRemovedIsReported()
    {
        QFETCH(QString, path);
        QVERIFY(writeFile(work + QStringLiteral("/Nur lesen/Datei.txt"), "stay"));
        QVERIFY(::chmod(QFile::encodeName(work + QStringLiteral("/Nur lesen")).constData(), 0555) == 0);
        const FileManager::Result result = FileManager::removeItem(path);
        QTEST(result.error, "error");
        QTEST(result.description, "description");
        // Holds for all rows: also where another path was given, nothing else in the work folder
        // may suffer.
        QCOMPARE(readFile(work + QStringLiteral("/Nur lesen/Datei.txt")), QByteArray("stay"));
        ::chmod(QFile::encodeName(work + QStringLiteral("/Nur lesen")).constData(), 0755);
    }

    void aTrashWithoutReadRightStillReceives()
    {
        QVERIFY(writeFile(trash + QStringLiteral("/Bild.png"), "earlier"));
        // 0300 lets files be created and opened by name but not listed. A free name therefore has
        // to be found by trying names, not by reading the folder.
        QVERIFY(::chmod(QFile::encodeName(trash).constData(), 0300) == 0);
        // Makes sure that the mode has an effect. For root the folder would still be readable, and
        // the test would show nothing.
        QVERIFY(!QDir(trash).isReadable());
        QVERIFY(writeFile(work + QStringLiteral("/Bild.png"), "new"));
        const qint64 before = QDateTime::currentSecsSinceEpoch();

        QVERIFY(FileManager::trashItem(work + QStringLiteral("/Bild.png")));
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QVERIFY(!exists(work + QStringLiteral("/Bild.png")));
        QCOMPARE(modeOf(trash), mode_t(0300));
        bool found = false;
        // The Trash cannot be listed here, so the test tries the stamped names one by one; opening
        // a known name needs no read right on the folder.
        for (const QString &stamp : stamps(before - 1, after + 1))
            found = found || readFile(trash + QStringLiteral("/Bild %1.png").arg(stamp)) == "new";
        QVERIFY(found);
        QCOMPARE(readFile(trash + QStringLiteral("/Bild.png")), QByteArray("earlier"));
    }

    void aMissingTrashIsMade()
    {
        // rmdir() works here because init() has emptied the Trash.
        QVERIFY(::rmdir(QFile::encodeName(trash).constData()) == 0);
        // With a mask of 0 nothing is taken off the mode a new folder asks for. A usual mask such
        // as 077 would turn 0777 into 0700 and hide a Trash that was made open to others.
        const mode_t oldMask = ::umask(0);
        QVERIFY(writeFile(work + QStringLiteral("/a.txt")));
        // The result is kept and checked later, so that the old mask is back before a failing
        // check can leave the test.
        const bool moved = bool(FileManager::trashItem(work + QStringLiteral("/a.txt")));
        ::umask(oldMask);
        QVERIFY(moved);
        QCOMPARE(modeOf(trash), mode_t(0700));
        QCOMPARE(trashNames(), QStringList{QStringLiteral("a.txt")});
    }

    void finderEmptiesEverythingButWhatLinksPointAt()
    {
        const QString outside = work + QStringLiteral("/bleibt");
        QVERIFY(writeFile(outside + QStringLiteral("/inhalt.txt"), "keep"));
        QVERIFY(writeFile(work + QStringLiteral("/bleibt.txt"), "keep"));
        QVERIFY(writeFile(trash + QStringLiteral("/old draft.txt")));
        QVERIFY(writeFile(trash + QStringLiteral("/.DS_Store")));
        QVERIFY(writeFile(trash + QStringLiteral("/Alte Fotos/.DS_Store")));
        QVERIFY(writeFile(trash + QStringLiteral("/Alte Fotos/Bearbeitet/IMG_1.jpg")));
        QVERIFY(writeFile(trash + QStringLiteral("/Alte Fotos/leer/.keep")));
        // A name that is not UTF-8: the Finder deletes it like any other.
        const int odd = ::open("/Users/anna/.Trash/\xff name.bin", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // The name goes to open() as raw bytes, because 0xff cannot occur in UTF-8 and a path held
        // in a QString would not reliably give the same name.
        QVERIFY(odd >= 0);
        ::close(odd);
        QVERIFY(QFile::link(work + QStringLiteral("/bleibt.txt"), trash + QStringLiteral("/link to file")));
        QVERIFY(QFile::link(outside, trash + QStringLiteral("/link to folder")));
        QVERIFY(QFile::link(outside, trash + QStringLiteral("/Alte Fotos/link inside")));

        const auto script = AppleScript::make(emptyTrash);
        QVERIFY(script);
        // execute() hands back the error entries, so an empty result is the success.
        const auto failure = script->execute();
        QVERIFY2(!failure,
                 failure ? qPrintable(failure->value(QStringLiteral("NSAppleScriptErrorMessage")).toString()) : "");

        QCOMPARE(trashNames(), QStringList());
        QCOMPARE(modeOf(trash), mode_t(0700));
        QCOMPARE(readFile(outside + QStringLiteral("/inhalt.txt")), QByteArray("keep"));
        QCOMPARE(readFile(work + QStringLiteral("/bleibt.txt")), QByteArray("keep"));
        QCOMPARE(lastEvent(), QByteArray("finder\tempty-trash\temptied"));

        // An empty Trash, and none at all, empty without complaint.
        QVERIFY(!script->execute());
        QVERIFY(::rmdir(QFile::encodeName(trash).constData()) == 0);
        QVERIFY(!script->execute());
        // Emptying a missing Trash must not make one as a side effect.
        QVERIFY(!exists(trash));
        // init() sets the mode of an existing Trash but does not make a missing one, so it is put
        // back here for the tests that follow.
        QVERIFY(::mkdir(QFile::encodeName(trash).constData(), 0700) == 0);
    }

    void finderStateDecidesTheAnswer_data()
    {
        QTest::addColumn<QString>("facility");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QVariant>("number"); // invalid: no number entry
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("event");
        QTest::newRow("automation allowed")
            << "automation"
            << "allowed" << false << QVariant() << QString() << QByteArray("finder\tempty-trash\temptied");
        QTest::newRow("automation denied")
            << "automation"
            << "denied" << true << QVariant(-1743) << "Not authorized to send Apple events to Finder."
            << QByteArray("finder\tempty-trash\tdenied\t-1743");
        // One value in the state file decides three things: -10810 comes back as the error number,
        // inside the message and at the end of the event.
        QTest::newRow("Finder error") << "finder"
                                      << "-10810" << true << QVariant(-10810)
                                      << "Finder got an error: An error of type -10810 has occurred."
                                      << QByteArray("finder\tempty-trash\tfailed\t-10810");
        // A failure may come without a number: the entry is missing altogether, and the event has
        // no last field. The empty message means that the test asks for some text but not for a
        // particular one.
        QTest::newRow("Finder error without number")
            << "finder"
            << "no-number" << true << QVariant() << QString() << QByteArray("finder\tempty-trash\tfailed");
    }

    void finderStateDecidesTheAnswer()
    {
        QFETCH(QString, facility);
        QFETCH(QString, value);
        QFETCH(bool, fails);
        QFETCH(QVariant, number);
        QFETCH(QString, message);
        QFETCH(QByteArray, event);

        // The two facilities use different keys: permission is stored under the identifier of the
        // application asked, the Finder's own failure under the command.
        setState(facility,
                 facility == QLatin1String("automation") ? QStringLiteral("com.apple.finder")
                                                         : QStringLiteral("empty-trash"),
                 value);
        QVERIFY(writeFile(trash + QStringLiteral("/Alte Fotos/IMG_1.jpg")));
        QVERIFY(writeFile(trash + QStringLiteral("/old draft.txt")));

        const auto failure = AppleScript::make(emptyTrash)->execute();
        QCOMPARE(bool(failure), fails);
        QCOMPARE(lastEvent(), event);
        if (!fails) {
            QCOMPARE(trashNames(), QStringList());
            return;
        }
        // Nothing is deleted when the Finder does not get to work.
        QCOMPARE(trashNames(), (QStringList{QStringLiteral("Alte Fotos"), QStringLiteral("old draft.txt")}));
        QCOMPARE(failure->contains(QStringLiteral("NSAppleScriptErrorNumber")), number.isValid());
        if (number.isValid()) {
            const QVariant got = failure->value(QStringLiteral("NSAppleScriptErrorNumber"));
            // The type is checked by itself because toInt() would also turn a text "-1743" into
            // the right number.
            QCOMPARE(got.typeId(), QMetaType::Int);
            QCOMPARE(got.toInt(), number.toInt());
        }
        const QString text = failure->value(QStringLiteral("NSAppleScriptErrorMessage")).toString();
        QVERIFY(!text.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(text, message);
    }

    void finderEmptiesAnUnlistableTrashAndRestoresItsMode()
    {
        QVERIFY(writeFile(trash + QStringLiteral("/Alte Fotos/IMG_1.jpg")));
        QVERIFY(writeFile(trash + QStringLiteral("/.DS_Store")));
        QVERIFY(::chmod(QFile::encodeName(trash).constData(), 0300) == 0);

        QVERIFY(!AppleScript::make(emptyTrash)->execute());
        // The order matters: the mode is compared first, and then set to 0700 so that the Trash
        // can be listed. At 0300 the list would be empty whether or not the files had gone.
        QCOMPARE(modeOf(trash), mode_t(0300));
        QVERIFY(::chmod(QFile::encodeName(trash).constData(), 0700) == 0);
        QCOMPARE(trashNames(), QStringList());
    }

    void whatCannotBeDeletedStaysAndTheFinderReportsIt()
    {
        // A folder anna may not write: its file cannot go; everything else does.
        QVERIFY(writeFile(trash + QStringLiteral("/Gesperrt/bleibt.txt"), "stays"));
        // Without the write right on "Gesperrt" its file cannot be unlinked, and a folder that
        // still holds a file cannot be removed. One obstacle thus leaves two items behind.
        QVERIFY(::chmod(QFile::encodeName(trash + QStringLiteral("/Gesperrt")).constData(), 0555) == 0);
        QVERIFY(writeFile(trash + QStringLiteral("/a.txt")));
        QVERIFY(writeFile(trash + QStringLiteral("/Ordner/b.txt")));
        QVERIFY(::chmod(QFile::encodeName(trash).constData(), 0300) == 0);

        const auto failure = AppleScript::make(emptyTrash)->execute();
        QVERIFY(failure);
        // A failure partway gives an error though most of the work is done, so a caller cannot
        // take an error to mean that nothing was deleted.
        QCOMPARE(failure->value(QStringLiteral("NSAppleScriptErrorNumber")).toInt(), -8003);
        QCOMPARE(lastEvent(), QByteArray("finder\tempty-trash\tfailed\t-8003"));
        // The mode is back also after the failure.
        QCOMPARE(modeOf(trash), mode_t(0300));
        QVERIFY(::chmod(QFile::encodeName(trash).constData(), 0700) == 0);
        QCOMPARE(trashNames(), QStringList{QStringLiteral("Gesperrt")});
        QCOMPARE(readFile(trash + QStringLiteral("/Gesperrt/bleibt.txt")), QByteArray("stays"));
    }

    void onlyTheFinderScriptCompiles_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("compiles");
        QTest::newRow("the script") << emptyTrash << true;
        // Leading blanks and a closing newline are accepted, whereas a second line with content,
        // further down, is not.
        QTest::newRow("blanks around it") << "  " + emptyTrash + "\n" << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("other application") << "tell application \"Mail\" to empty trash" << false;
        QTest::newRow("other command") << "tell application \"Finder\" to empty the trash now" << false;
        QTest::newRow("a second line") << emptyTrash + "\nbeep" << false;
        QTest::newRow("shell script") << "do shell script \"rm -rf ~/.Trash\"" << false;
    }

    void onlyTheFinderScriptCompiles()
    {
        QFETCH(QString, source);
        QFETCH(bool, compiles);
        // Refusal shows as an empty optional from make(), before anything could be executed.
        QCOMPARE(AppleScript::make(source).has_value(), compiles);
    }
};

// The guiless main sets up a QCoreApplication, so no display is needed. The include after it
// brings in the code moc generates for the Q_OBJECT class, which is needed here because the class
// is defined in a .cpp file.
QTEST_GUILESS_MAIN(TrashSimTest)
#include "TrashSimTest.moc"
