/*
 * Lays out small Library folders in a temporary folder, scans each with BrowserScanner::scan and
 * compares the items found with the expected ones. The data function gives each row its files, its
 * links and its items; the test function builds the folder in that order, so that a link's target
 * is there before the link. Each item is boiled down to its id and its number of paths, as in
 * Chrome-cache:4, and the list is compared in order.
 */
#include "BrowserScanner.h"
#include "Fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The browser scan over a Library folder in a temporary folder: which Chrome folders are profiles,
// when Chrome is looked at, and which kinds make an item.
namespace {

using Fixture::allocate;

} // namespace

class BrowserScannerTest : public QObject
{
    Q_OBJECT

private slots:
    // Files given relative to the Library folder, with their sizes (0: an empty file), and the
    // items the scan makes, with the number of each one's paths.
    void itemsOfALibrary_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("links"); // "name=target", relative to the Library folder
        QTest::addColumn<QStringList>("items"); // "id:paths"
        const QString chrome = QStringLiteral("Application Support/Google/Chrome/");
        QTest::newRow("no Chrome folder: its cache is not looked at")
            << QStringList{"Caches/Google/Chrome/data"} << QStringList{} << QStringList{};
        // The four cache paths are the shared folder under Caches, ShaderCache, and the Cache
        // folders of Default and Profile 3.
        QTest::newRow("profiles only, and Chrome's shared caches")
            << QStringList{"Caches/Google/Chrome/data",  chrome + "ShaderCache/a",          chrome + "Default/Cache/a",
                           chrome + "Profile 3/Cache/a", chrome + "System Profile/Cache/a", chrome + "Profile/Cache/a",
                           chrome + "Profile 3/History", chrome + "Default/Network/Cookies"}
            << QStringList{} << QStringList{"Chrome-cache:4", "Chrome-history:1", "Chrome-cookies:1"};
        QTest::newRow("a profile reached through a link is not Chrome's")
            << QStringList{chrome + "Default/Cache/a", "Elsewhere/Cache/a"}
            << QStringList{chrome + "Profile 9=Elsewhere"} << QStringList{"Chrome-cache:1"};
        QTest::newRow("a kind of 0 bytes makes no item")
            << QStringList{"Safari/History.db=0", "Cookies/Cookies.binarycookies"} << QStringList{}
            << QStringList{"Safari-cookies:1"};
        // The -wal file counts as a second path of the history item, and the cookies are found
        // inside Safari's container.
        QTest::newRow("Safari's kinds in their order")
            << QStringList{"Safari/LocalStorage/a", "Safari/History.db-wal", "Safari/History.db",
                           "Caches/com.apple.Safari/Cache.db",
                           "Containers/com.apple.Safari/Data/Library/Cookies/Cookies.binarycookies"}
            << QStringList{}
            << QStringList{"Safari-cache:1", "Safari-history:2", "Safari-cookies:1", "Safari-websiteData:1"};
    }

    void itemsOfALibrary()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, links);
        QTemporaryDir library;
        QVERIFY(library.isValid());
        for (const QString &file : files) {
            // A trailing =0 is a mark and not part of the name: chopped(2) cuts it off and the
            // file is made empty. Without the mark a file gets 4096 bytes.
            const bool empty = file.endsWith(QLatin1String("=0"));
            const QString path = library.filePath(empty ? file.chopped(2) : file);
            allocate(path, empty ? 0 : 4096);
        }
        for (const QString &link : links) {
            const QStringList parts = link.split(QLatin1Char('='));
            QVERIFY(QFile::link(library.filePath(parts[1]), library.filePath(parts[0])));
        }
        const QList<BrowserItem> items = BrowserScanner::scan(library.path());
        QStringList found;
        for (const BrowserItem &item : items) {
            found << item.id() + QLatin1Char(':') + QString::number(item.urls.size());
            QVERIFY(item.readable);
            // Holds because in these rows each path found has exactly one file of 4096 bytes:
            // Chrome-cache:4 must be 16384 bytes. A row with two files under one path would need
            // another check.
            QCOMPARE(item.size, 4096 * item.urls.size());
            for (const QString &url : item.urls)
                QVERIFY2(!url.contains(QLatin1String("Profile 9")), qPrintable(url));
        }
        QTEST(found, "items");
    }

    void nothingRunsForNoIdentifiers() { QVERIFY(BrowserScanner::runningBrowsers({}).isEmpty()); }
};

QTEST_GUILESS_MAIN(BrowserScannerTest)
#include "BrowserScannerTest.moc"
