/*
 * Checks which entries the cleanup scanners offer for removal, in which order and with which
 * labels. Scanner tests build a small tree in a QTemporaryDir, give its files sizes just above or
 * below a floor, run a FileScanner function over it and compare the rows. Parser tests hand over
 * JSON or NUL-separated records as text instead. Qt Test fills each table from the slot of the
 * same name ending in _data before it runs the test once per row. One test sets the environment
 * variable MACSIM_ROOT for the whole process and unsets it when it ends.
 */
#include "AdminScripts.h"
#include "AppIdentity.h"
#include "FileScanner.h"
#include "Fixture.h"
#include "PropertyList.h"
#include "SignedApps.h"
#include "SystemCaches.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/xattr.h>
#include <unistd.h>

namespace {

using Fixture::allocate;

// Allocated sizes on either side of the scanners' floors (whole 4 KiB blocks).
constexpr qint64 under100k = 24 * 4096; // 98,304
constexpr qint64 over100k = 25 * 4096;  // 102,400
// The decimal megabyte lies between these two values. A floor of 1 MiB (1,048,576) would drop
// over1M as well, so the tests that expect rows of this size would fail.
constexpr qint64 under1M = 244 * 4096;  // 999,424
constexpr qint64 over1M = 245 * 4096;   // 1,003,520

// Keeps the order of the rows, so comparing the names also checks how a scanner sorted them.
QStringList namesOf(const QList<FileItem> &items)
{
    QStringList names;
    for (const FileItem &item : items)
        names << item.name;
    return names;
}

// Sets the attribute on the entry itself, also when it is a link, and creates or replaces it. The
// size is passed separately, so an empty value still creates the attribute. False means that the
// file system refused, which the callers turn into a failed test.
bool setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    return ::lsetxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

bool allowAll(const QString &) { return true; }

// The identifier the simulator tool would print for a letter of a test's JSON.
QString idOf(char letter)
{
    // The letter's code in hexadecimal fills the last two digits: 'A' is 65, so its identifier
    // ends in 000000000041. The result has the 8-4-4-4-12 shape of a UUID.
    return QStringLiteral("5F3C0A1E-9B2D-4C6E-8A1F-0000000000%1").arg(int(letter), 2, 16, QLatin1Char('0')).toUpper();
}

// `json` with each quoted letter A to H, as a key or a value, written as such an identifier.
QByteArray withIds(QByteArray json)
{
    // The quotes are part of the searched text, so "A" is replaced but the A in "App" or in a path
    // is not. An inserted identifier holds no single quoted letter, so a later pass cannot change
    // it.
    for (char letter = 'A'; letter <= 'H'; ++letter)
        json.replace(QByteArray("\"") + letter + '"', '"' + idOf(letter).toUtf8() + '"');
    return json;
}

} // namespace

// The data table keeps its cells as metatypes, so addColumn and QFETCH need this type declared.
// The macro has to stand at global scope, before the class that uses it.
Q_DECLARE_METATYPE(std::optional<SignedApps::Signed>)

// The junk scanners, the simulator tool's answers and the administrator measurement's records,
// over folders and texts made for each test.
class JunkScannerTest : public QObject
{
    Q_OBJECT

private slots:
    // The expected list is the sequence of lookups. A leading "group." and a team prefix of ten
    // capitals or digits go first, then the last piece is dropped as long as two remain:
    // "com.example.notes" asks for itself and "com.example", but not for "com".
    void appNameLooksUpShorterIdentifiers_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("team prefix") << "ABCDE12345.com.example.notes"
                                     << QStringList{"com.example.notes", "com.example"};
        QTest::newRow("group and team") << "group.ABCDE12345.com.example.notes"
                                        << QStringList{"com.example.notes", "com.example"};
        // One lowercase letter makes the first piece an ordinary one, so it stays in front and
        // counts as one of the two pieces a lookup needs. The next row does the same with nine
        // characters.
        QTest::newRow("lowercase in prefix")
            << "ABCDe12345.com.example" << QStringList{"ABCDe12345.com.example", "ABCDe12345.com"};
        QTest::newRow("nine characters") << "ABCDE1234.com.example"
                                         << QStringList{"ABCDE1234.com.example", "ABCDE1234.com"};
        // Empty pieces fall out before the lookup: "com..example." leaves com and example, which
        // is one question.
        QTest::newRow("empty pieces") << "com..example." << QStringList{"com.example"};
        QTest::newRow("no dot") << "Notes" << QStringList{};
        // Removing the prefix leaves the single piece "notes", too short for a lookup.
        QTest::newRow("prefix only") << "ABCDE12345.notes" << QStringList{};
    }

    void appNameLooksUpShorterIdentifiers()
    {
        QFETCH(QString, identifier);
        QStringList asked;
        // The lookup finds nothing for each identifier, which drives appName through its whole
        // list; a hit would end the search early and hide the rest.
        const auto name = FileScanner::appName(identifier, [&asked](const QString &id) {
            asked << id;
            return std::optional<QString>();
        });
        QCOMPARE(name, std::nullopt);
        QTEST(asked, "asked");
    }

    // Xcode's developer folder is where xcrun runs the simulator tool from, and Xcode names
    // Apple's developer data: only Apple's own Xcode, whole, is Xcode. A bundle that merely calls
    // itself com.apple.dt.Xcode (before the real one in the folder's order) is never used.
    void onlyApplesXcodeIsXcode_data()
    {
        using SignedApps::Signed;
        QTest::addColumn<bool>("real");
        // An empty optional means that no second bundle is made; otherwise the value says how that
        // bundle is signed.
        QTest::addColumn<std::optional<Signed>>("fake");
        QTest::addColumn<bool>("toolAdded"); // a tool put into the real Xcode after signing
        QTest::addColumn<QString>("found");
        QTest::newRow("Xcode") << true << std::optional<Signed>() << false << "Xcode";
        QTest::newRow("an unsigned one alone") << false << std::optional(Signed::Not) << false << "";
        QTest::newRow("an unsigned one beside Xcode") << true << std::optional(Signed::Not) << false << "Xcode";
        QTest::newRow("another team's alone") << false << std::optional(Signed::OtherTeam) << false << "";
        QTest::newRow("another team's beside Xcode") << true << std::optional(Signed::OtherTeam) << false << "Xcode";
        // The bundle is signed first and gets a further file afterwards. Its identifier and signer
        // are still right, but its contents no longer match the seal, so the answer must be empty.
        QTest::newRow("Xcode with a tool its seal does not cover") << true << std::optional<Signed>() << true << "";
    }

    void onlyApplesXcodeIsXcode()
    {
        QFETCH(bool, real);
        QFETCH(std::optional<SignedApps::Signed>, fake);
        QFETCH(bool, toolAdded);
        QFETCH(QString, found);
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        QCOMPARE(SignedApps::trustSampleRoot(tree.path()), QString());
        const QString tool = QStringLiteral("Developer/usr/bin/simctl");
        const QString id = QStringLiteral("com.apple.dt.Xcode");
        if (real) {
            const QString xcode = tree.path() + QStringLiteral("/Applications/Xcode.app");
            QCOMPARE(SignedApps::app(xcode, id, SignedApps::Signed::Apple, {tool}), QString());
            if (toolAdded)
                QVERIFY(TestFiles::writeFile(xcode + QStringLiteral("/Contents/Developer/usr/bin/xctrace"),
                                             "#!/bin/sh\nexit 0\n"));
        }
        if (fake) // "Xcode-beta.app" comes first in the folder's order
            QCOMPARE(SignedApps::app(tree.path() + QStringLiteral("/Applications/Xcode-beta.app"), id, *fake, {tool}),
                     QString());
        qputenv("MACSIM_ROOT", tree.path().toUtf8());
        // A failing QCOMPARE returns from the function at once. The guard unsets the variable on
        // that way out too, otherwise later tests would look into a deleted folder.
        const auto unset = qScopeGuard([] { qunsetenv("MACSIM_ROOT"); });

        const std::optional<QString> expected =
            found.isEmpty() ? std::nullopt : std::optional(tree.path() + "/Applications/" + found + ".app");
        QCOMPARE(FileScanner::applicationFor(id), expected);
        {
            // The same question must get the same answer without an ApplicationLookups object and,
            // asked twice, while one lives. The braces end its lifetime before the next check.
            const FileScanner::ApplicationLookups lookups;
            QCOMPARE(FileScanner::applicationFor(id), expected);
            QCOMPARE(FileScanner::applicationFor(id), expected);
        }
        // A missing key gives an empty string here, so the expected value is turned into one as
        // well.
        QCOMPARE(AppIdentity::installed().value(id), expected.value_or(QString()));
        // Without Xcode no developer tool runs at all.
        if (!expected)
            QCOMPARE(QCoro::waitFor(FileScanner::runSimulatorTool({QStringLiteral("list")}, 5)), std::nullopt);
    }

    // The full identifier without "group." finds nothing, the shorter "com.example" does. The name
    // is then the bundle's file name without its ending, and "Example.app.app" must lose both.
    void appNameIsTheFoundBundlesName()
    {
        const auto lookup = [](const QString &id) -> std::optional<QString> {
            if (id == QLatin1String("com.example"))
                return QStringLiteral("/Applications/Example.app.app");
            return std::nullopt;
        };
        QCOMPARE(FileScanner::appName(QStringLiteral("group.com.example.helper"), lookup), QStringLiteral("Example"));
    }

    void removability()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        // Every entry gets a path of its own, because flags and owners set on one would otherwise
        // carry over to the next check. The paths made in the loop below are used again by name
        // later.
        const auto make = [&](const QString &name) {
            const QString path = root + QLatin1Char('/') + name;
            allocate(path, 4096);
            return path;
        };
        const QString plain = make(QStringLiteral("plain"));
        QVERIFY(FileScanner::isRemovable(plain, false));
        // An entry that does not exist is not removable, even when administrator rights are
        // assumed.
        QVERIFY(!FileScanner::isRemovable(root + QStringLiteral("/missing"), true));

        // Any protection flag keeps an entry, with or without administrator rights; others do not.
        for (const char *flag : {"uchg", "uappnd", "schg", "sappnd", "restricted", "sunlnk", "uchg,hidden"}) {
            const QString path = make(QLatin1String("flag-") + QLatin1String(flag));
            // The flags are read as text from this attribute, as a list with commas. "uchg,hidden"
            // shows that one protecting name among harmless ones is enough.
            QVERIFY(setAttribute(path, "user.macsim.flags", flag));
            QVERIFY2(!FileScanner::isRemovable(path, false), flag);
            QVERIFY2(!FileScanner::isRemovable(path, true), flag);
        }
        for (const char *flag : {"hidden", "nodump", "arch"}) {
            const QString path = make(QLatin1String("harmless-") + QLatin1String(flag));
            QVERIFY(setAttribute(path, "user.macsim.flags", flag));
            QVERIFY2(FileScanner::isRemovable(path, false), flag);
        }
        const QString rootless = make(QStringLiteral("rootless"));
        // An empty value suffices: the presence of the attribute counts, not what it holds.
        QVERIFY(setAttribute(rootless, "user.com.apple.rootless", QByteArray()));
        QVERIFY(!FileScanner::isRemovable(rootless, true));

        // A link is judged itself: a locked target does not keep it.
        const QString link = root + QStringLiteral("/link");
        // Needs the entry "flag-uchg" from the loop above, which carries the protecting flag.
        QVERIFY(QFile::link(root + QStringLiteral("/flag-uchg"), link));
        QVERIFY(FileScanner::isRemovable(link, false));

        // Someone else's entry is offered only for removal with administrator rights.
        const QString foreign = make(QStringLiteral("foreign"));
        // Giving a file to another user needs root, so this part runs only as root and is passed
        // over otherwise. lchown changes the entry itself and does not follow a link.
        if (::getuid() == 0) {
            QCOMPARE(::lchown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
            QVERIFY(!FileScanner::isRemovable(foreign, false));
            QVERIFY(FileScanner::isRemovable(foreign, true));
        }
    }

    // Two shapes are allowed: the symbolication folder itself, without what lies in it, and
    // anything below a C folder that stands exactly two levels under /private/var/folders. C
    // itself is not allowed, with or without a final slash.
    void allowListOfSystemPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("symbolication") << "/System/Library/Caches/com.apple.coresymbolicationd" << true;
        QTest::newRow("below symbolication") << "/System/Library/Caches/com.apple.coresymbolicationd/x" << false;
        QTest::newRow("entry of C") << "/private/var/folders/ab/xyz/C/com.example" << true;
        QTest::newRow("deeper in C") << "/private/var/folders/ab/xyz/C/com.example/a" << true;
        QTest::newRow("C itself") << "/private/var/folders/ab/xyz/C" << false;
        QTest::newRow("C with slash") << "/private/var/folders/ab/xyz/C/" << false;
        QTest::newRow("entry of T") << "/private/var/folders/ab/xyz/T/com.example" << false;
        // Here the third piece after folders is "x" and C is the second, so the position of C
        // decides and not its mere presence in the path.
        QTest::newRow("C one level up") << "/private/var/folders/ab/C/x/y" << false;
        // The text starts like an allowed path, but the four steps up lead from C to /private/var,
        // and the whole to /private/var/Users. Comparing pieces without refusing ".." would let it
        // through.
        QTest::newRow("dot dot") << "/private/var/folders/ab/xyz/C/../../../../Users" << false;
        // The dot would count as the second level and put C in the right place, although the real
        // path has just one level above C.
        QTest::newRow("dot") << "/private/var/folders/ab/./C/x/y" << false;
        QTest::newRow("double slash") << "/private/var/folders/ab//xyz/C/x" << false;
        QTest::newRow("C deeper only") << "/private/var/folders/ab/xyz/0/C/x" << false;
        // On macOS /var is a link to /private/var, yet the spelling through the link is refused:
        // the comparison is by text.
        QTest::newRow("var without private") << "/var/folders/ab/xyz/C/com.example" << false;
    }

    void allowListOfSystemPaths()
    {
        QFETCH(QString, path);
        // With a test that accepts nothing, the function's own two shapes alone decide the row's
        // result.
        const auto nothingSafe = [](const QString &) { return false; };
        QTEST(FileScanner::isAllowedSystemJunkPath(path, nothingSafe), "allowed");
        // What the administrator-path test accepts is allowed as it is.
        QVERIFY(FileScanner::isAllowedSystemJunkPath(path, &allowAll));
    }

    // Five entries exist, two may come back: com.example.small lies under the floor with 98,304
    // bytes, the helper's folder starts with the app's own identifier and "locked" carries a flag.
    // The rest is sorted by size, scratch with 307,200 before com.example.big with 102,400, across
    // both folders.
    void temporaryItemsKeepLargeRemovableEntries()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString cache = dir.path() + QStringLiteral("/C");
        const QString temporary = dir.path() + QStringLiteral("/T");
        allocate(cache + QStringLiteral("/com.example.small/f"), under100k);
        allocate(cache + QStringLiteral("/com.example.big/f"), over100k);
        // Twice the floor's size, so that its absence can come only from the name. The identifier
        // passed to the scanner is a prefix of it, not the whole name.
        allocate(cache + QStringLiteral("/de.clearnook.Clearnook.helper/f"), 2 * over100k);
        allocate(cache + QStringLiteral("/locked/f"), over100k);
        QVERIFY(setAttribute(cache + QStringLiteral("/locked"), "user.macsim.flags", "uchg"));
        allocate(temporary + QStringLiteral("/scratch"), 3 * over100k);
        // Each pair is a label and a folder; the label returns as the location of the rows found
        // in that folder.
        const QList<FileItem> items = FileScanner::temporaryItems(
            {{QStringLiteral("Zwischenspeicher von macOS"), cache}, {QStringLiteral("Temporäre Dateien"), temporary}},
            QStringLiteral("de.clearnook.Clearnook"));
        QCOMPARE(namesOf(items), (QStringList{"scratch", "com.example.big"}));
        QCOMPARE(items[0].location, QStringLiteral("Temporäre Dateien"));
        QCOMPARE(items[1].location, QStringLiteral("Zwischenspeicher von macOS"));
        QVERIFY(!items[0].needsAdmin && !items[0].contentsOnly);
    }

    void containerCaches()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString library = dir.path();
        const auto containerCache = [&](const QString &name) {
            return library + QStringLiteral("/Containers/") + name + QStringLiteral("/Data/Library/Caches");
        };
        allocate(containerCache(QStringLiteral("com.example.big")) + QStringLiteral("/a"), over1M);
        allocate(containerCache(QStringLiteral("com.example.small")) + QStringLiteral("/a"), under1M);
        // The app's identifier exists as a container and, in the next line, as a group container,
        // both above the floor. The expected list holds that name once, so exactly one of the two
        // is left out.
        allocate(containerCache(QStringLiteral("de.clearnook.Clearnook")) + QStringLiteral("/a"), 2 * over1M);
        allocate(library + QStringLiteral("/Group Containers/de.clearnook.Clearnook/Library/Caches/a"), 3 * over1M);
        // Containers reached through a link lead elsewhere: neither is offered.
        const QString elsewhere = library + QStringLiteral("/elsewhere");
        // The largest size of all: if a link were followed, its row would stand first in the list
        // and the comparison of names would fail.
        allocate(elsewhere + QStringLiteral("/Data/Library/Caches/a"), 4 * over1M);
        QVERIFY(QFile::link(elsewhere, library + QStringLiteral("/Containers/com.example.linked")));
        // The path ends one level above Caches, since QFile::link cannot create a link where an
        // entry already exists. The first case links the whole container, this one just its Caches
        // folder.
        QDir().mkpath(library + QStringLiteral("/Containers/com.example.inner/Data/Library"));
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/Data/Library/Caches"),
                            containerCache(QStringLiteral("com.example.inner"))));

        const QList<FileItem> items =
            FileScanner::appContainerCaches(library, QStringLiteral("de.clearnook.Clearnook"));
        QCOMPARE(namesOf(items), (QStringList{"de.clearnook.Clearnook", "com.example.big"}));
        // The row's path is the Caches folder while its name is the container's. That folder has
        // to stay for the app, which is why the row is marked contentsOnly below.
        QCOMPARE(items[1].url, containerCache(QStringLiteral("com.example.big")));
        QCOMPARE(items[1].location, QStringLiteral("App-Caches"));
        QVERIFY(items[1].contentsOnly);
        QVERIFY(items[1].modified.has_value());
    }

    // Four cache entries and one log: com.example.small falls under the floor, one is refused by
    // the callback and one by its attribute. The log with 204,800 bytes comes before
    // com.example.big with 102,400, though its folder is listed second.
    void systemJunkNeedsAdministrator()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString caches = dir.path() + QStringLiteral("/Caches");
        const QString logs = dir.path() + QStringLiteral("/Logs");
        allocate(caches + QStringLiteral("/com.example.small"), under100k);
        allocate(caches + QStringLiteral("/com.example.big"), over100k);
        allocate(caches + QStringLiteral("/com.example.unsafe"), over100k);
        allocate(caches + QStringLiteral("/com.example.rootless"), over100k);
        // The callback accepts this path, so the attribute is the sole reason for its absence.
        QVERIFY(setAttribute(caches + QStringLiteral("/com.example.rootless"), "user.com.apple.rootless", "x"));
        allocate(logs + QStringLiteral("/install.log"), 2 * over100k);
        // Stands in for the check of administrator paths and refuses by the end of the name, so
        // exactly one entry fails it.
        const auto safe = [](const QString &path) { return !path.endsWith(QLatin1String("unsafe")); };
        const QList<FileItem> items = FileScanner::systemJunkItems(
            {{QStringLiteral("System-Caches"), caches}, {QStringLiteral("System-Protokolle"), logs}}, safe);
        QCOMPARE(namesOf(items), (QStringList{"install.log", "com.example.big"}));
        QVERIFY(items[0].needsAdmin && items[1].needsAdmin);
        QCOMPARE(items[0].location, QStringLiteral("System-Protokolle"));
    }

    void developerData()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString home = dir.path();
        const QString developer = home + QStringLiteral("/Library/Developer");
        allocate(developer + QStringLiteral("/Xcode/DerivedData/App-abc/x"), over1M);
        allocate(developer + QStringLiteral("/Xcode/DerivedData/Small-abc/x"), under1M);
        // Above the floor on purpose: it is missing from the result because its name starts with a
        // dot, not because of its size.
        allocate(developer + QStringLiteral("/Xcode/DerivedData/.hidden/x"), 2 * over1M);
        allocate(developer + QStringLiteral("/CoreSimulator/Temp/sim.tmp"), over1M);
        allocate(home + QStringLiteral("/Library/Logs/CoreSimulator/old.log"), 2 * over1M);
        // Archives lie one level deeper than the other data, in a folder per day. The row is the
        // archive, not the day.
        allocate(developer + QStringLiteral("/Xcode/Archives/2024-05-01/App 1.0.xcarchive/x"), 3 * over1M);
        allocate(developer + QStringLiteral("/Xcode/Archives/Loose.xcarchive"), 4 * over1M);
        allocate(home + QStringLiteral("/.npm/_cacache/index"), over1M);

        // The sizes in units of over1M are 3 for the archive, 2 for the old log and 1 each for
        // App-abc, sim.tmp and the npm cache. Small-abc misses the floor by 576 bytes if that is a
        // decimal megabyte.
        const QList<FileItem> items = FileScanner::developerItems(home);
        // Equal sizes keep the order of the folders; the loose archive file is no date folder.
        QCOMPARE(namesOf(items), (QStringList{"App 1.0.xcarchive", "old.log", "App-abc", "sim.tmp", "npm-Cache"}));
        QCOMPARE(items[0].location, QStringLiteral("Xcode-Archive"));
        QCOMPARE(items[1].location, QStringLiteral("Xcode-Protokolle"));
        QCOMPARE(items[3].location, QStringLiteral("Simulator-Caches"));
        QCOMPARE(items[3].note, QStringLiteral("Temporäre Dateien der Simulatoren."));
        QCOMPARE(items[4].modified, std::nullopt);
        QVERIFY(items[2].modified.has_value());
    }

    void deviceBackups()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString backups = dir.path() + QStringLiteral("/Library/Application Support/MobileSync/Backup");
        // A property list in XML stores dates in UTC and whole seconds. A date with milliseconds
        // would not come back equal.
        const QDateTime date(QDate(2024, 3, 2), QTime(8, 5), Qt::UTC);
        allocate(backups + QStringLiteral("/one/data"), over1M);
        PropertyList::writeFile(backups + QStringLiteral("/one/Info.plist"),
                                QVariantMap{{"Display Name", "Annas iPad"}, {"Last Backup Date", date}},
                                PropertyList::Format::Xml);
        // Both names are present here, and "Device Name" wins over "Display Name". The first
        // backup has just the latter, which is then used.
        allocate(backups + QStringLiteral("/two/data"), 2 * over1M);
        PropertyList::writeFile(backups + QStringLiteral("/two/Info.plist"),
                                QVariantMap{{"Device Name", "Annas iPhone"}, {"Display Name", "iPhone"}},
                                PropertyList::Format::Xml);
        // Without an Info.plist the backup is still offered, under the general word "Gerät" and
        // without a date in its note.
        allocate(backups + QStringLiteral("/three/data"), 3 * over1M);
        allocate(backups + QStringLiteral("/small/data"), under1M);

        const QList<FileItem> items = FileScanner::iosBackups(dir.path());
        QCOMPARE(namesOf(items), (QStringList{"Backup von Gerät", "Backup von Annas iPhone", "Backup von Annas iPad"}));
        const QString warning = QStringLiteral("Löschst du es, ist dieses Backup weg. Nur löschen, wenn du es nicht "
                                               "mehr brauchst – etwa weil das Gerät in iCloud sichert.");
        QCOMPARE(items[0].note, warning);
        QCOMPARE(items[2].modified, date);
        // A known backup date adds a sentence in front of the warning. Only its beginning and the
        // end of the note are compared; the text between them is left open.
        QVERIFY(items[2].note->startsWith(QStringLiteral("Vom ")));
        QVERIFY(items[2].note->endsWith(QStringLiteral(". ") + warning));
        QCOMPARE(items[2].location, QStringLiteral("iOS-Geräte-Backups"));
    }

    void simulatorRuntimesFromTheToolsAnswer_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("names");
        // The sizes 9, 7, 6 and 5 give the order. A runtimeIdentifier loses its part up to the
        // last dot and its hyphens become spaces; without one the name falls back to "Simulator".
        // A missing "deletable", or one that is the text "no", does not hold a row back: that
        // takes a real false.
        QTest::newRow("offered") << withIds(
            R"({"A":{"sizeBytes":5,"runtimeIdentifier":"com.apple.CoreSimulator.SimRuntime.iOS-17-4"},
            "B":{"deletable":true,"sizeBytes":9,"runtimeIdentifier":"plain-name"},
            "C":{"deletable":"no","sizeBytes":7},
            "com.apple.CoreSimulator.SimRuntime.watchOS-10-4":{"sizeBytes":6}})")
                                 << QStringList{"Simulator plain name", "Simulator Simulator", "Simulator Simulator",
                                                "Simulator iOS 17 4"};
        // Each member fails for one reason: not deletable, then sizes that are zero, negative, a
        // text, missing, a fraction, 2 to the power of 64 and far beyond any integer.
        QTest::newRow("not offered") << withIds(R"({"A":{"deletable":false,"sizeBytes":5},"B":{"sizeBytes":0},
            "C":{"sizeBytes":-3},"D":{"sizeBytes":"5"},"E":{},"F":{"sizeBytes":1.5},
            "G":{"sizeBytes":18446744073709551616},"H":{"sizeBytes":1e300}})")
                                     << QStringList{};
        // This is 2^63 - 1. Read as a double it would round up to 2^63, which no longer fits into
        // qint64, so the size has to be read as an integer.
        QTest::newRow("largest 64-bit") << withIds(R"({"A":{"sizeBytes":9223372036854775807}})")
                                        << QStringList{"Simulator Simulator"};
        // Only what the tool prints as identifiers: a path made of anything else would leave its folder.
        QTest::newRow("keywords, options and paths") << QByteArray(
            R"({"all":{"sizeBytes":5},"unavailable":{"sizeBytes":5},"-rf":{"sizeBytes":5},"":{"sizeBytes":5},
            ".":{"sizeBytes":5},"..":{"sizeBytes":5},"../x":{"sizeBytes":5},"a/b":{"sizeBytes":5},
            "com..apple":{"sizeBytes":5},"com.apple.":{"sizeBytes":5},"6A1F0C2E-iOS-17-4":{"sizeBytes":5},
            "6A1F0C2E-7B3D-4C15-9E2A-1D4F6B8C0A1":{"sizeBytes":5},"6A1F0C2E-7B3D-4C15-9E2A-1D4F6B8C0A1Z":{"sizeBytes":5}})")
                                                     << QStringList{};
        // Member A alone would be offered. One member that is not an object makes the whole answer
        // unusable, so nothing is.
        QTest::newRow("one member of another shape") << withIds(R"({"A":{"sizeBytes":5},"B":[1]})") << QStringList{};
        QTest::newRow("not an object") << QByteArray(R"([{"sizeBytes":5}])") << QStringList{};
        QTest::newRow("not JSON") << QByteArray("runtime list") << QStringList{};
    }

    void simulatorRuntimesFromTheToolsAnswer()
    {
        QFETCH(QByteArray, json);
        const QList<FileItem> items = FileScanner::runtimeItems(json);
        QTEST(namesOf(items), "names");
        // Each row must carry simRuntimeID, since it is dereferenced here, and the path must end
        // in exactly that identifier. For tables that expect no rows the loop does nothing.
        for (const FileItem &item : items) {
            QCOMPARE(item.url, QStringLiteral("/Library/Developer/CoreSimulator/Volumes/") + *item.simRuntimeID);
            QCOMPARE(item.location, QStringLiteral("Xcode-Simulatoren"));
        }
    }

    void unusableDevicesFromTheToolsAnswer()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString devices = dir.path() + QStringLiteral("/Devices");
        allocate(devices + QLatin1Char('/') + idOf('A') + QStringLiteral("/data/x"), over1M);
        allocate(dir.path() + QStringLiteral("/elsewhere/data/x"), 2 * over1M);
        // The device's folder is a link to a folder of twice the size. Its row is refused although
        // the tool reports the device as unavailable.
        QVERIFY(QFile::link(dir.path() + QStringLiteral("/elsewhere"), devices + QLatin1Char('/') + idOf('D')));
        allocate(devices + QStringLiteral("/x/data/x"), over1M);
        // The temporary path is put in first and the letters are replaced afterwards. A quoted "A"
        // as udid thus becomes the same identifier that idOf('A') gave the folder above.
        const QByteArray json = withIds(QStringLiteral(R"({"devices":{"r1":[
            {"isAvailable":false,"udid":"A","name":"iPhone 15"},
            {"isAvailable":false,"udid":"B","dataPath":"%1/moved/data","name":"data elsewhere"},
            {"isAvailable":false,"udid":"G","dataPath":"%1/Devices/A/data","name":"data of another"},
            {"isAvailable":true,"udid":"C","name":"available"},
            {"udid":"E","name":"no flag"},
            {"isAvailable":false,"name":"no udid"},
            {"isAvailable":false,"udid":"D","name":"through a link"},
            {"isAvailable":false,"udid":"F","name":"no folder"},
            {"isAvailable":false,"udid":"all","name":"keyword"},
            {"isAvailable":false,"udid":"--set","name":"option"},
            {"isAvailable":false,"udid":".","name":"dot"},
            {"isAvailable":false,"udid":"..","name":"dot dot"},
            {"isAvailable":false,"udid":"../x","name":"up"},
            {"isAvailable":false,"udid":"Devices/x","name":"slash"},
            {"isAvailable":false,"udid":"","name":"empty"}],
            "r2":[]}})")
                                            .arg(dir.path())
                                            .toUtf8());
        // Device A is reported unavailable and has a real folder, so it is offered. C is
        // available, and E shows that a missing isAvailable does not count as false.
        const QList<FileItem> items = FileScanner::unusableDeviceItems(json, devices);
        // A row is the device's own folder: an answer that names another is not offered.
        QCOMPARE(namesOf(items), (QStringList{"iPhone 15"}));
        QCOMPARE(items[0].url, devices + QLatin1Char('/') + idOf('A'));
        QCOMPARE(items[0].simDeviceID, idOf('A'));

        // A valid device beside a number: the whole answer is dropped, as with the runtimes. The
        // next two lines do the same for an object in place of a list and a list in place of an
        // object.
        QVERIFY(FileScanner::unusableDeviceItems(withIds(R"({"devices":{"r1":[{"isAvailable":false,"udid":"A"}, 3]}})"),
                                                 devices)
                    .isEmpty());
        QVERIFY(FileScanner::unusableDeviceItems(R"({"devices":{"r1":{}}})", devices).isEmpty());
        QVERIFY(FileScanner::unusableDeviceItems(R"({"devices":[]})", devices).isEmpty());
    }

    void measurementRecords_data()
    {
        // Records as the script prints them, each ended by a NUL byte.
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("paths");
        // A prefix that the allow list accepts, so a row is refused for its other fields and not
        // for its folder.
        const QString c = QStringLiteral("/private/var/folders/ab/xyz/C/");
        // Sizes are in KiB and the floor is included: 1024 stands for 1,048,576 bytes and is kept,
        // 1023 is dropped.
        QTest::newRow("floor") << QStringList{"1023\t-\t" + c + "low", "1024\t-\t" + c + "high"}
                               << QStringList{c + "high"};
        // A protecting flag counts at any place in the list, as in "hidden,restricted". A list of
        // harmless names such as "hidden,arch" keeps the record.
        QTest::newRow("flags") << QStringList{"2048\thidden,restricted\t" + c + "a", "2048\tuchg\t" + c + "b",
                                              "2048\tschg\t" + c + "c", "2048\tsunlnk\t" + c + "d",
                                              "2048\thidden,arch\t" + c + "e"}
                               << QStringList{c + "e"};
        // No field may be empty: flags, size and path are missing in turn. A file without flags is
        // written as "-", so an empty field means a broken record.
        QTest::newRow("empty fields") << QStringList{"2048\t\t" + c + "a", "\t-\t" + c + "b", "2048\t-\t"}
                                      << QStringList{};
        // Only the tabs before the path divide fields; any further one belongs to the name.
        QTest::newRow("tab in name") << QStringList{"2048\t-\t" + c + "a\tb"} << QStringList{c + "a\tb"};
        // The name holds a line break followed by what looks like a second record. Records end at
        // the NUL byte, so this is one record, and a control character in its path drops it whole.
        QTest::newRow("line break cannot forge a record")
            << QStringList{"2048\t-\t" + c + "a\n4096\t-\t/Library/Caches/b"} << QStringList{};
        // A replacement character stands for bytes that could not be decoded, so the path would no
        // longer name the real file. U+0085 and U+007F are control characters outside the usual
        // range below the space.
        QTest::newRow("carriage return, replaced bytes, controls")
            << QStringList{"2048\t-\t" + c + "a\rb", "2048\t-\t" + c + QChar::ReplacementCharacter,
                           "2048\t-\t" + c + QChar(0x85), "2048\t-\t" + c + QChar(0x7f)}
            << QStringList{};
        // U+2028 separates lines but is no control character, and quotes or "$(x)" are plain text
        // in a name. Such paths must come through unchanged.
        QTest::newRow("separator and quotes stay")
            << QStringList{"2048\t-\t" + c + "a" + QChar(0x2028) + "b", "2048\t-\t" + c + "'$(x)\""}
            << QStringList{c + "a" + QChar(0x2028) + "b", c + "'$(x)\""};
        // Digits only, and below 2^53 = 9007199254740992. Times 1024 that value would be 2^63, one
        // more than qint64 can hold; 2^53 - 1 still fits and is the one kept.
        QTest::newRow("size not a plain number") << QStringList{"+2048\t-\t" + c + "a",
                                                                " 2048\t-\t" + c + "b",
                                                                "2048x\t-\t" + c + "c",
                                                                "9007199254740992\t-\t" + c + "d",
                                                                "99999999999999999999999\t-\t" + c + "e",
                                                                "9007199254740991\t-\t" + c + "f"}
                                                 << QStringList{c + "f"};
        QTest::newRow("not allowed") << QStringList{"2048\t-\t/private/var/folders/ab/xyz/T/a", "2048\t-\trelative"}
                                     << QStringList{};
    }

    void measurementRecords()
    {
        QFETCH(QStringList, records);
        // Each record with an identity after its flags.
        for (QString &record : records) {
            // Finds the second tab and puts the identity behind it: size, tab, "-", tab, path
            // becomes size, tab, "-", tab, identity, tab, path. Later tabs, as in "a\tb", stay in
            // the name.
            const qsizetype second = record.indexOf('\t', record.indexOf('\t') + 1);
            if (record.indexOf('\t') >= 0 && second >= 0)
                record.insert(second + 1, QStringLiteral("2049 77 4 96 1714560000.000000000\t"));
        }
        const QString output = records.join(QChar(0)) + QChar(0);
        QStringList paths;
        for (const FileItem &item : SystemCaches::parse(output, [](const QString &path) {
                 return FileScanner::isAllowedSystemJunkPath(path, [](const QString &) { return false; });
             }))
            paths << item.url;
        QTEST(paths, "paths");
    }

    void measuredItems()
    {
        // The identity is device, inode, type, size and time. The type is the file type of the
        // mode in octal: 4 is a folder, 10 a file and 12 a link. The sizes in front give the order
        // 4096, 2048, 2048, 1024, and the two equal ones keep the order of their records.
        const QString output =
            QStringList{
                "2048\t-\t2049 77 4 4096 1714560000.000000001\t/Library/Logs/DiagnosticReports",
                "1024\t-\t2049 78 4 96 1714560000.000000000\t/System/Library/Caches/com.apple.coresymbolicationd",
                "4096\t-\t2049 79 10 4194304 1714560001.123456789\t/Library/Caches/com.example",
                "2048\t-\t2049 80 12 9 1714560000.000000000\t/Library/Caches/com.example.two",
                // Without an identity there is nothing to check at the removal: not offered.
                "2048\t-\t\t/Library/Caches/none", "2048\t-\t2049 0 4 96 1714560000.000000000\t/Library/Caches/zero",
                "2048\t-\t2049 81 4 96 1714560000\t/Library/Caches/seconds",
                "2048\t-\t-1 81 4 96 1714560000.000000000\t/Library/Caches/negative", "2048\t-\t/Library/Caches/old"}
                .join(QChar(0));
        const QList<FileItem> items = SystemCaches::parse(output, &allowAll);
        // Five of the nine records are refused: an empty identity, inode 0, a time without its
        // fraction, a negative device and a record without the identity field.
        QCOMPARE(items.size(), 4);
        using Kind = FileManager::Identity::Kind;
        // Just a file keeps size and time; for a folder or a link both are -1. The time becomes a
        // single number of nanoseconds, 1714560001 times 10^9 plus 123456789.
        QCOMPARE(items[0].seen, (FileManager::Identity{Kind::File, 2049, 79, 4194304, 1714560001'123456789}));
        QCOMPARE(items[1].seen, (FileManager::Identity{Kind::Folder, 2049, 77, -1, -1}));
        QCOMPARE(items[2].seen, (FileManager::Identity{Kind::Link, 2049, 80, -1, -1}));
        QCOMPARE(items[0].size, 4096 * 1024);
        QCOMPARE(items[1].url, QStringLiteral("/Library/Logs/DiagnosticReports"));
        QCOMPARE(items[1].location, QStringLiteral("System-Protokolle"));
        QCOMPARE(items[2].url, QStringLiteral("/Library/Caches/com.example.two"));
        QCOMPARE(items[3].location, QStringLiteral("System-Caches"));
        QVERIFY(items[3].note->startsWith(QStringLiteral("Damit macht macOS Absturzberichte lesbar.")));
        QVERIFY(items[0].needsAdmin && !items[0].contentsOnly && !items[0].modified);
    }

    void measurementScript()
    {
        // The last piece is cut off and /private put in front, because the paths in the script's
        // loop are spelled that way. The skipped folder thus covers all of the user's own entries,
        // not just C.
        QCOMPARE(SystemCaches::skippedFolder(QStringLiteral("/var/folders/ab/xyz/C")),
                 QStringLiteral("/private/var/folders/ab/xyz"));
        // Without a folder the pattern becomes "-", which matches no path in the loop, since they
        // all start with a slash.
        QCOMPARE(SystemCaches::skippedFolder(std::nullopt), QStringLiteral("-"));
        // What a removal cut short left aside is put back first.
        const QString script = SystemCaches::measurementScript(QStringLiteral("/private/var/folders/a'b"));
        const QString restore = AdminScripts::restoreStep() + QLatin1Char('\n');
        QVERIFY(script.startsWith(restore));
        const QStringList lines = script.mid(restore.size()).split('\n');
        QCOMPARE(lines.first(),
                 QStringLiteral("for p in /Library/Caches/* /Library/Logs/* /private/var/folders/*/*/C/* "
                                "/System/Library/Caches/com.apple.coresymbolicationd; do"));
        // Within single quotes the shell knows no escape, so the quote in a'b is written by
        // closing the text, adding \' and opening it again. The star stands outside the quotes and
        // matches everything below the folder.
        QCOMPARE(lines[1], QStringLiteral("  case \"$p\" in '/private/var/folders/a'\\''b'*) continue;; esac"));
        QCOMPARE(lines.last(), QStringLiteral("done"));
    }
};

QTEST_GUILESS_MAIN(JunkScannerTest)
#include "JunkScannerTest.moc"
