/*
 * Checks how the scanner sizes, filters, orders and labels files and folders, by running it over
 * small trees built on disk and comparing the rows with literal expectations. The pure rules (size
 * fallback, floor, excluded paths, readable paths) are driven by data tables, where a slot ending
 * in _data fills the rows that the slot of the same base name then fetches one by one. The walking
 * tests build a temporary folder, allocate real blocks in it, scan it and compare names, locations
 * and order. They share no state: a temporary folder lives as long as its test function. Home
 * folders are passed in as arguments, so expectations do not depend on who runs the tests.
 */
#include "FileScanner.h"
#include "Fixture.h"
#include "PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Fixture::allocate;
using Fixture::allocatedOf;
using Fixture::MiB;

// Keeps the order of the rows, so comparing the result with a list checks sorting as well as
// membership.
QStringList namesOf(const QList<FileItem> &items)
{
    QStringList names;
    for (const FileItem &item : items)
        names << item.name;
    return names;
}

} // namespace

// The scanner's functions over folders made for each test.
class FileScannerTest : public QObject
{
    Q_OBJECT

private slots:
    void sizeFallsBackInOrder_data()
    {
        // An empty optional stands for a size that could not be had, which differs from a size of
        // 0. The rows take the values away one at a time: with 8192, 4096 and 10 the total wins,
        // without the total 4096 does, then 10, and with nothing left the result is 0.
        QTest::addColumn<std::optional<qint64>>("total");
        QTest::addColumn<std::optional<qint64>>("allocated");
        QTest::addColumn<std::optional<qint64>>("logical");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("all") << std::optional<qint64>(8192) << std::optional<qint64>(4096) << std::optional<qint64>(10)
                             << qint64(8192);
        QTest::newRow("no total") << std::optional<qint64>() << std::optional<qint64>(4096) << std::optional<qint64>(10)
                                  << qint64(4096);
        QTest::newRow("logical only") << std::optional<qint64>() << std::optional<qint64>() << std::optional<qint64>(10)
                                      << qint64(10);
        QTest::newRow("none") << std::optional<qint64>() << std::optional<qint64>() << std::optional<qint64>()
                              << qint64(0);
    }

    void sizeFallsBackInOrder()
    {
        QFETCH(std::optional<qint64>, total);
        QFETCH(std::optional<qint64>, allocated);
        QFETCH(std::optional<qint64>, logical);
        // The braces fill the argument by position: the three sizes are its second to fourth
        // members, so reordering the members of that type would silently change what is tested
        // here.
        QTEST(FileScanner::sizeOf({true, total, allocated, logical, std::nullopt}), "expected");
    }

    // Decimal megabytes: a floor of N MB is N × 1,000,000 bytes, never N × 1,048,576.
    void floorIsDecimal_data()
    {
        QTest::addColumn<int>("minimumMB");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("50") << 50 << qint64(50'000'000);
        QTest::newRow("100") << 100 << qint64(100'000'000);
        QTest::newRow("500") << 500 << qint64(500'000'000);
        QTest::newRow("1000") << 1000 << qint64(1'000'000'000);
    }

    void floorIsDecimal()
    {
        QFETCH(int, minimumMB);
        QTEST(FileScanner::floorBytes(minimumMB), "bytes");
    }

    // A file between the decimal and the binary megabyte is found at a floor of 1 MB.
    void fileBetweenDecimalAndBinaryMegabyteIsFound()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.path() + QStringLiteral("/Downloads/between.bin");
        // 1,003,520 is 245 × 4096, so with blocks of 4 KiB nothing is rounded up. A failed
        // allocation is recorded as a test failure but returns from the helper alone; the lines
        // after it still run.
        allocate(file, 1'003'520);
        const qint64 size = allocatedOf(file);
        // The file system decides how much is allocated. Rounding up to 1,048,576 would let the
        // file pass a binary floor too, and the test would then prove nothing, so the window is
        // checked first.
        QVERIFY2(size >= 1'000'000 && size < 1'048'576, qPrintable(QString::number(size)));
        const QList<FileScanner::LabelledFolder> roots = {{"Downloads", dir.path() + "/Downloads"}};
        QCOMPARE(namesOf(FileScanner::largeFiles(roots, FileScanner::floorBytes(1), false, dir.path())),
                 QStringList{"between.bin"});
    }

    // The program's own cache and log folders, named like its bundle identifier, are never rows.
    void ownFoldersAreLeftOut_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("caches") << "Caches";
        QTest::newRow("logs") << "Logs";
    }

    void ownFoldersAreLeftOut()
    {
        QFETCH(QString, label);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Four folders of equal size: the identifier itself, the identifier with a suffix, the
        // identifier in other case, and a foreign one. Just the exact match may disappear; a
        // prefix match or a comparison ignoring case would drop too much.
        for (const char *name :
             {"de.clearnook.Clearnook", "de.clearnook.Clearnook.Helper", "de.clearnook.clearnook", "com.apple.Notes"})
            allocate(dir.path() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/data"), 4096);
        QStringList names = namesOf(FileScanner::children(dir.path(), label, QStringLiteral("de.clearnook.Clearnook")));
        // Sorted because the order is not the subject here. The sort is case-sensitive, so
        // "Clearnook.Helper" comes before "clearnook".
        names.sort();
        QCOMPARE(names, QStringList({"com.apple.Notes", "de.clearnook.Clearnook.Helper", "de.clearnook.clearnook"}));
    }

    // The floor is inclusive, on the allocated size.
    void floorIsInclusive()
    {
        QVERIFY(FileScanner::reachesFloor(100'000'000, 100'000'000));
        QVERIFY(!FileScanner::reachesFloor(99'999'999, 100'000'000));
        QVERIFY(FileScanner::reachesFloor(100'000'001, 100'000'000));
    }

    void folderSizes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        QDir().mkpath(root + QStringLiteral("/empty"));
        QDir().mkpath(root + QStringLiteral("/nested/a/b"));
        allocate(root + QStringLiteral("/hidden/.secret"), 4096);
        allocate(root + QStringLiteral("/file.bin"), 3 * 4096);
        // The target exists and is a regular file, so a scanner that followed the link would
        // report its size instead of nothing.
        QFile::link(root + QStringLiteral("/file.bin"), root + QStringLiteral("/link"));

        // Zero means measured and empty, while no value means not measurable. The next two checks
        // hold the line between them: nested empty folders still give 0, so the blocks of the
        // folders themselves are not counted, and a missing path gives no value.
        QCOMPARE(FileScanner::folderSize(root + QStringLiteral("/empty")), std::optional<qint64>(0));
        QCOMPARE(FileScanner::folderSize(root + QStringLiteral("/nested")), std::optional<qint64>(0));
        QCOMPARE(FileScanner::folderSize(root + QStringLiteral("/missing")), std::nullopt);
        // A path to a regular file is accepted as well and yields that file's own allocated size.
        QCOMPARE(FileScanner::folderSize(root + QStringLiteral("/file.bin")),
                 allocatedOf(root + QStringLiteral("/file.bin")));
        // Hidden files count.
        QCOMPARE(FileScanner::folderSize(root + QStringLiteral("/hidden")),
                 allocatedOf(root + QStringLiteral("/hidden/.secret")));
        // A link is neither a folder nor a regular file.
        QCOMPARE(FileScanner::folderSize(root + QStringLiteral("/link")), std::nullopt);

        // Permission bits do not stop root from reading, so the closed folder would be measured
        // after all and the check would fail.
        if (::geteuid() != 0) {
            QDir().mkpath(root + QStringLiteral("/closed"));
            // Has to be made before the mode is set to 0, since nothing can be created in the
            // folder afterwards.
            allocate(root + QStringLiteral("/closed/x"), 4096);
            ::chmod(QFile::encodeName(root + QStringLiteral("/closed")).constData(), 0);
            // An unreadable folder gives no value rather than a misleading 0. The mode is put back
            // afterwards so that the temporary folder can be removed with its contents.
            QCOMPARE(FileScanner::folderSize(root + QStringLiteral("/closed")), std::nullopt);
            ::chmod(QFile::encodeName(root + QStringLiteral("/closed")).constData(), 0700);
        }
    }

    void childrenAreRowsLargestFirst()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        allocate(root + QStringLiteral("/b-small/x"), 4096);
        allocate(root + QStringLiteral("/d-big/x"), 8 * 4096);
        allocate(root + QStringLiteral("/a-equal"), 2 * 4096);
        allocate(root + QStringLiteral("/c-equal/x"), 2 * 4096);
        // At 262,144 bytes this would be the first row if hidden entries were listed at the top
        // level. Hidden files count towards the size of a listed folder, as in "only-hidden", but
        // do not become rows themselves.
        allocate(root + QStringLiteral("/.hidden-big"), 64 * 4096);
        allocate(root + QStringLiteral("/only-hidden/.x"), 4096); // measured: hidden files count
        // Measures 0, like the empty file "zero" below; neither appears in the expected rows.
        QDir().mkpath(root + QStringLiteral("/only-empty/a/b"));
        allocate(root + QStringLiteral("/zero"), 0);

        const auto rows = FileScanner::children(root, QStringLiteral("Caches"));
        // Equal sizes keep the listing order (names in byte order).
        QCOMPARE(namesOf(rows), QStringList({"d-big", "a-equal", "c-equal", "b-small", "only-hidden"}));
        QCOMPARE(rows.first().location, QStringLiteral("Caches"));
        QCOMPARE(rows.first().url, root + QStringLiteral("/d-big"));
        // Checked for presence alone, because the time depends on when the test runs.
        QVERIFY(rows.first().modified);
        // A missing folder yields an empty list, which a caller cannot tell from a folder without
        // rows.
        QVERIFY(FileScanner::children(root + QStringLiteral("/missing"), QStringLiteral("x")).isEmpty());
    }

    void excludedLocations_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("excluded");
        // All seventeen, each itself and what lies below it.
        for (const char *location :
             {"/System", "/Library", "/private", "/usr", "/bin", "/sbin", "/dev", "/Volumes", "/cores", "/opt", "/etc",
              "/var", "/tmp", "/Network", "/nix", "/Users/anna/Library", "/Users/anna/.Trash"}) {
            QTest::newRow(location) << location << true;
            // Covers the descendants: "/usr/a/b" must be excluded just as "/usr" is. These paths
            // need not exist, as the rule is given nothing but the text of the path and the home.
            QTest::addRow("below %s", location) << QString::fromLatin1(location) + QStringLiteral("/a/b") << true;
        }
        // From here on come near misses that must stay in scope. "/Systemdaten" and "/Library2"
        // begin with an excluded name but are different folders, so a match has to end at a
        // separator or at the end of the path. "/system" shows that case counts, and the other
        // user's Library that only the given home's Library is cut off.
        QTest::newRow("/Systemdaten") << "/Systemdaten" << false;
        QTest::newRow("/Users") << "/Users" << false;
        QTest::newRow("home") << "/Users/anna" << false;
        QTest::newRow("home Documents") << "/Users/anna/Documents" << false;
        QTest::newRow("/Users/Shared") << "/Users/Shared" << false;
        QTest::newRow("/Library2") << "/Library2" << false;
        QTest::newRow("/Applications") << "/Applications" << false;
        QTest::newRow("case") << "/system" << false;
        QTest::newRow("another user's Library") << "/Users/bob/Library" << false;
        QTest::newRow("home .Trash2") << "/Users/anna/.Trash2" << false;
    }

    void excludedLocations()
    {
        QFETCH(QString, path);
        QTEST(FileScanner::isExcludedFromDiskScan(path, QStringLiteral("/Users/anna")), "excluded");
    }

    void readableLocations_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("home") << "/Users/anna"
                              << "~";
        QTest::newRow("below") << "/Users/anna/Documents/Old"
                               << "~/Documents/Old";
        QTest::newRow("other user") << "/Users/bob/x"
                                    << "/Users/bob/x";
        // Replacing the home as a bare text prefix would turn this into "~bel/x"; the home must be
        // followed by a separator or end the path.
        QTest::newRow("same prefix") << "/Users/annabel/x"
                                     << "/Users/annabel/x";
    }

    void readableLocations()
    {
        QFETCH(QString, path);
        QTEST(FileScanner::readableLocation(path, QStringLiteral("/Users/anna")), "expected");
    }

    void largeFileFoldersInOrder()
    {
        const auto folders = FileScanner::largeFileFolders();
        QStringList labels;
        // Joins the label to the last part of the path, as in "Schreibtisch=Desktop". The part
        // before it is the real home of whoever runs the test and cannot be written down here.
        for (const auto &folder : folders)
            labels << folder.label + QLatin1Char('=') + folder.path.section(QLatin1Char('/'), -1);
        QCOMPARE(labels, QStringList({"Downloads=Downloads", "Schreibtisch=Desktop", "Dokumente=Documents",
                                      "Filme=Movies", "Musik=Music"}));
        QCOMPARE(FileScanner::wholeDisk(), (FileScanner::LabelledFolder{"Macintosh HD", "/"}));
    }

    // The walk on real files: what is listed, where it says it lies, and in which order.
    void largeFilesInPersonalFolders()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString home = dir.path() + QStringLiteral("/anna");
        allocate(home + QStringLiteral("/Downloads/big.dmg"), 3 * MiB);
        // Half the floor of 1 MiB used below, so it must be missing from the result.
        allocate(home + QStringLiteral("/Downloads/small.zip"), MiB / 2);
        allocate(home + QStringLiteral("/Desktop/equal-1.mov"), 2 * MiB);
        allocate(home + QStringLiteral("/Documents/Rechnungen/equal-2.pdf"), 2 * MiB);
        // This file and the next two are larger than "big.dmg" and would lead the list if they
        // were let through: a hidden file, a visible file in a hidden folder, and a file inside a
        // document package.
        allocate(home + QStringLiteral("/Documents/.hidden.bin"), 4 * MiB);
        allocate(home + QStringLiteral("/Documents/.cache/inside.bin"), 4 * MiB);
        allocate(home + QStringLiteral("/Documents/Vortrag.key/Data/movie.mov"), 4 * MiB);
        allocate(home + QStringLiteral("/Music/track.aiff"), MiB);
        // The largest file of all, but it lies directly in the home and below none of the roots.
        allocate(home + QStringLiteral("/in-home.bin"), 5 * MiB);
        QFile::link(home + QStringLiteral("/Downloads/big.dmg"), home + QStringLiteral("/Music/link.dmg"));
        // No Movies folder at all.

        const QList<FileScanner::LabelledFolder> roots = {{"Downloads", home + "/Downloads"},
                                                          {"Schreibtisch", home + "/Desktop"},
                                                          {"Dokumente", home + "/Documents"},
                                                          {"Filme", home + "/Movies"},
                                                          {"Musik", home + "/Music"}};
        // One worker and four must give identical rows, so the order may not depend on which
        // worker finishes first. The two files of 2 MiB tie and keep the order of their roots,
        // Desktop before Documents. The root without a folder adds nothing and does not stop the
        // others.
        for (int workers : {1, 4}) {
            const auto found = FileScanner::largeFiles(roots, MiB, false, home, workers);
            QCOMPARE(namesOf(found), QStringList({"big.dmg", "equal-1.mov", "equal-2.pdf", "track.aiff"}));
            QStringList locations;
            for (const FileItem &item : found)
                locations << item.location;
            // A location is the root's label followed by the path of the containing folder below
            // that root; a file directly in the root shows the label alone.
            QCOMPARE(locations, QStringList({"Downloads", "Schreibtisch", "Dokumente/Rechnungen", "Musik"}));
            QCOMPARE(found.first().size, allocatedOf(home + QStringLiteral("/Downloads/big.dmg")));
            QCOMPARE(found.first().url, home + QStringLiteral("/Downloads/big.dmg"));
            QVERIFY(found.first().modified);
            QVERIFY(!found.first().note && !found.first().needsAdmin && !found.first().contentsOnly);
        }
        // The floor is compared with the allocated size.
        const qint64 exact = allocatedOf(home + QStringLiteral("/Music/track.aiff"));
        // The floor is the size read back from the file system, not an assumed 1 MiB. At exactly
        // that size the file is listed, and one byte more drops it.
        QVERIFY(namesOf(FileScanner::largeFiles(roots, exact, false, home)).contains(QStringLiteral("track.aiff")));
        QVERIFY(
            !namesOf(FileScanner::largeFiles(roots, exact + 1, false, home)).contains(QStringLiteral("track.aiff")));
    }

    // A file inside a package is never a row: not in a package whose type an installed
    // application declares (a virtual machine, a writing project), nor in a folder shaped as a
    // bundle; moving it to the Trash would break the package.
    void largeFilesLeavePackagesWhole()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString home = dir.path() + QStringLiteral("/anna");
        const QString app = home + QStringLiteral("/Applications/Werkzeuge/Scrivener.app/Contents");
        QVERIFY(QDir().mkpath(app));
        // Declares the extension "scriv" as a package type. The folder below is spelled
        // "Roman.Scriv", so the extension has to match regardless of case.
        const QVariantMap info{
            {"CFBundleDocumentTypes",
             QVariantList{QVariantMap{{"LSTypeIsPackage", true}, {"CFBundleTypeExtensions", QVariantList{"scriv"}}}}}};
        QVERIFY(PropertyList::writeFile(app + QStringLiteral("/Info.plist"), info, PropertyList::Format::Binary));
        allocate(home + QStringLiteral("/Documents/Roman.Scriv/Files/Data/film.mov"), 2 * MiB);
        // The declaration above does not name "pvm", so this folder must be recognised by its
        // shape. The file is all zeros and no valid property list; its place at
        // Contents/Info.plist has to be enough.
        allocate(home + QStringLiteral("/Documents/Windows.pvm/Contents/Info.plist"), 4096);
        allocate(home + QStringLiteral("/Documents/Windows.pvm/harddisk.hdd"), 2 * MiB);
        // The control: an ordinary file of the same size as the two in the packages. Without it, a
        // scan that found nothing at all would pass.
        allocate(home + QStringLiteral("/Documents/Vorlage.txt"), 2 * MiB);
        const QList<FileScanner::LabelledFolder> roots = {{"Dokumente", home + "/Documents"}};
        for (int workers : {1, 4})
            QCOMPARE(namesOf(FileScanner::largeFiles(roots, MiB, false, home, workers)), QStringList({"Vorlage.txt"}));
    }

    // The whole-disk form: locations relative to the home, its Library and Trash cut off.
    void largeFilesWholeDiskScope()
    {
        // Not below /tmp, which the scope itself leaves out.
        QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/wholedisk-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString top = dir.path();
        // Run in the simulated Mac too (filescanner_whole_disk_sim), whose home the scope covers:
        // there it never skips.
        if (FileScanner::isExcludedFromDiskScan(top, QStringLiteral("/nonexistent"))) {
            // Where the marker folder of the simulated system exists, reaching this branch is a
            // failure, so the test cannot drop out there unnoticed. Elsewhere it is skipped, since
            // the scan would leave out the whole fixture.
            QVERIFY2(!QFileInfo::exists(QStringLiteral("/private/var/macsim")), qPrintable(top));
            QSKIP("the build folder lies in a location the whole-disk scope leaves out");
        }
        const QString home = top + QStringLiteral("/Users/anna");
        allocate(home + QStringLiteral("/in-home.bin"), 2 * MiB);
        allocate(home + QStringLiteral("/Documents/doc.bin"), 2 * MiB);
        allocate(home + QStringLiteral("/Library/Caches/cache.bin"), 2 * MiB);
        allocate(home + QStringLiteral("/.Trash/trashed.bin"), 2 * MiB);
        allocate(top + QStringLiteral("/Users/Shared/shared.bin"), 2 * MiB);
        // The folder name merely starts like the home's, so its Library belongs to another user
        // and stays in the result.
        allocate(top + QStringLiteral("/Users/anna2/Library/other.bin"), 2 * MiB);

        // The flag true turns on the exclusions of the whole-disk scope, with the home given
        // separately from the root that is walked.
        const auto found = FileScanner::largeFiles({{"Macintosh HD", top}}, MiB, true, home);
        QStringList seen;
        for (const FileItem &item : found)
            seen << item.name + QLatin1Char('@') + item.location;
        // Equal sizes: the walk's order, names in byte order ("Documents" before "in-home.bin").
        QCOMPARE(seen, QStringList({"shared.bin@" + top + "/Users/Shared", "doc.bin@~/Documents", "in-home.bin@~",
                                    "other.bin@" + top + "/Users/anna2/Library"}));
    }
};

// Runs the slots under a core application, so no window system is needed. The generated moc code
// is included after it because the class with Q_OBJECT is defined in this source file rather than
// in a header.
QTEST_GUILESS_MAIN(FileScannerTest)
#include "FileScannerTest.moc"
