/*
 * Builds the caches page on a service filled with fixed scan results and compares what it shows
 * with figures worked out from the same data. The tests set values on the service or drive the
 * page by clicks, keys and evaluated expressions, then poll until the page has followed. Two tests
 * go further and touch the disk: one moves a real folder into the Trash, the other starts a real
 * process from a made-up browser bundle. Around each test a collector gathers warnings, and one
 * left over fails that test.
 */
#include "BrowserItem.h"
#include "BrowserScanner.h"
#include "ByteText.h"
#include "FileScanner.h"
#include "PageFixture.h"
#include "PropertyList.h"
#include "TestFiles.h"
#include "TestSuite.h"
#include "WarningCollector.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

// The caches page against a service whose scans have just ended, so that it starts none of its own:
// its sections, the three dialogs' texts and the browser selection.
namespace {

// Only entries such as systemCache pass needsAdmin; the others rely on the default of false.
FileItem junk(const QString &path, qint64 size, bool needsAdmin = false)
{
    FileItem item = largeFile(path, size, {}, QStringLiteral("Caches"));
    item.needsAdmin = needsAdmin;
    return item;
}

// Any name but Safari gets Chrome's bundle ID, so a third browser needs a branch of its own here.
BrowserItem browser(const QString &name, BrowserItem::Kind kind, qint64 size, bool readable = true)
{
    BrowserItem item;
    item.browser = name;
    item.bundleID =
        name == QLatin1String("Safari") ? QStringLiteral("com.apple.Safari") : QStringLiteral("com.google.Chrome");
    item.kind = kind;
    // The path is made from name and kind, so the two Chrome entries do not share one.
    item.urls = {QStringLiteral("/Users/anna/Library/") + name + BrowserItem::rawValue(kind)};
    item.size = size;
    item.readable = readable;
    return item;
}

// The tests use these both as input and as selection keys through their url. sectionsOfAScan
// spells the sizes out as numbers, so a size changed here has to be changed there too.
const FileItem userCache = junk(QStringLiteral("/Users/anna/Library/Caches/com.example.A"), 3'000'000);
const FileItem systemCache = junk(QStringLiteral("/Library/Caches/com.example.B"), 2'000'000, true);
// Returns a new but equal item on each call, so its url and size can be compared between calls.
FileItem runtime()
{
    FileItem item = junk(QStringLiteral("/Library/Developer/CoreSimulator/Volumes/R"), 5'000'000);
    item.simRuntimeID = QStringLiteral("R");
    return item;
}

// A service as the last scans left it a moment ago.
void scanned(MacCleanupService &service)
{
    // These Trash figures are set by hand and have no tie to the real Trash folder, which is why
    // trashRowFollowsARemoval can tell a recount from them.
    service.setTrashSize(70'000);
    service.setTrashCount(3);
    service.setHasScannedCaches(true);
    service.setLastCachesScan(service.now());
    service.setCacheItems({userCache});
    service.setSystemJunkItems({systemCache});
    service.setDeveloperItems({runtime()});
    // One readable cache, one cookies entry and one unreadable cache of size 0: together they
    // cover a row that starts ticked, one that starts unticked and one that cannot be ticked.
    service.setBrowserItems({browser(QStringLiteral("Chrome"), BrowserItem::Kind::Cache, 4'000'000),
                             browser(QStringLiteral("Chrome"), BrowserItem::Kind::Cookies, 90'000),
                             browser(QStringLiteral("Safari"), BrowserItem::Kind::Cache, 0, false)});
}

} // namespace

class CachesViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<WarningCollector> m_warnings;

private slots:
    // A new collector for each test keeps one test's warnings from counting against the next.
    void init() { m_warnings = std::make_unique<WarningCollector>(); }

    void cleanup()
    {
        // Taken before the collector goes, as the list is needed for the message. The page
        // fixtures are local to the test functions and already destroyed by now, so warnings from
        // their teardown count as well.
        const QStringList seen = m_warnings->take();
        m_warnings.reset();
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
    }

    void sectionsOfAScan()
    {
        PageFixture f("CachesView {}", scanned);
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QVERIFY(!f.service.isScanningCaches());
        QCOMPARE(f.text("resultState"), QStringLiteral("list"));
        QCOMPARE(f.text("header.value"), byteText(f.service.totalJunk()));
        QCOMPARE(f.text("header.caption"), QStringLiteral("Datenmüll"));
        QCOMPARE(f.text("checkButton.text"), QStringLiteral("Neu prüfen"));
        // Gives an empty string for a section that is absent or hidden, so a single comparison
        // checks both visibility and title.
        const auto title = [&](const char *section) {
            QQuickItem *item = f.find(QLatin1String(section));
            return item && item->isVisible() ? item->property("title").toString() : QString();
        };
        QCOMPARE(title("section_trash"), QStringLiteral("Papierkorb · ") + byteText(70'000));
        // The sum over the browser rows: 4,000,000 for the cache plus 90,000 for the cookies, with
        // the unreadable Safari row adding 0.
        QCOMPARE(title("section_browser"), QStringLiteral("Browser · ") + byteText(4'090'000));
        QCOMPARE(title("section_caches"), QStringLiteral("Caches · ") + byteText(3'000'000));
        // The scan data holds no items for this section, so it must not be shown.
        QCOMPARE(title("section_temp"), QString());
        QCOMPARE(title("section_system"), QStringLiteral("System-Caches & -Protokolle · ") + byteText(2'000'000));
        QCOMPARE(title("section_developer"), QStringLiteral("Entwickler-Daten (Xcode & Co.) · ") + byteText(5'000'000));
        QVERIFY(f.find(QStringLiteral("measureButton"))->isVisible());
        QCOMPARE(f.find(QStringLiteral("trashCountText"))->property("text").toString(),
                 QStringLiteral("3 Objekte · erst beim Leeren wird der Platz wirklich frei"));

        // Measured: the note replaces the measuring row.
        f.service.setSystemCachesMeasured(true);
        // The page follows the service's change by itself, so the new state is polled before the
        // old row is checked.
        QTRY_VERIFY(f.find(QStringLiteral("systemMeasuredText"))->isVisible());
        QVERIFY(!f.find(QStringLiteral("measureRow"))->isVisible());

        // Nothing at all: the empty state, and no select-all in the header.
        f.service.setCacheItems({});
        // The Trash keeps its 3 objects and 70,000 bytes throughout, so the empty state below does
        // not depend on them.
        f.service.setSystemJunkItems({});
        f.service.setDeveloperItems({});
        f.service.setBrowserItems({});
        QTRY_COMPARE(f.text("resultState"), QStringLiteral("nothingFound"));
        QVERIFY(!f.eval("selectAllButton.visible").toBool());
    }

    // A section's file rows are reached by Tab, and Space ticks and unticks the one with the focus.
    void keyboardTicksARow()
    {
        PageFixture f("CachesView {}", scanned);
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // Key events reach a focused item only in an active window, so the test waits for
        // activation before it sends any.
        f.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // Polled until the row exists, because the pointer fetched next is used for the rest of
        // the test.
        QTRY_VERIFY(f.find(QStringLiteral("row_caches_0")));
        QQuickItem *row = f.find(QStringLiteral("row_caches_0"));
        f.find(QStringLiteral("checkButton"))->forceActiveFocus(Qt::TabFocusReason);
        // Walks the focus chain from the check button. The limit of 40 steps ends the loop if the
        // row cannot be reached, and the check after it then fails.
        for (int tab = 0; tab < 40 && !row->hasActiveFocus(); ++tab)
            QTest::keyClick(&f.window, Qt::Key_Tab);
        QVERIFY(row->hasActiveFocus());
        // The path goes into a quoted script string as it stands, so it must not contain an
        // apostrophe.
        const QString contains = QStringLiteral("selection.contains('%1')").arg(userCache.url);
        // Folder rows start unticked, unlike the browser cache rows.
        QVERIFY(!f.eval(contains).toBool());
        QTest::keyClick(&f.window, Qt::Key_Space);
        QTRY_VERIFY(f.eval(contains).toBool());
        QTest::keyClick(&f.window, Qt::Key_Space);
        QTRY_VERIFY(!f.eval(contains).toBool());
    }

    // The content's states and the Trash dialog's text.
    void statesAndTheTrashDialog()
    {
        PageFixture f("CachesView {}", scanned);
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        f.service.setIsScanningCaches(true);
        QTRY_COMPARE(f.text("resultState"), QStringLiteral("scanning"));
        QCOMPARE(f.text("resultView.text"), QStringLiteral("Größen werden ermittelt …"));
        QVERIFY(!f.eval("checkButton.enabled").toBool());
        f.service.setIsScanningCaches(false);
        // The cache items are still in the service, so it is this flag and not an empty list that
        // leads to the notScanned state.
        f.service.setHasScannedCaches(false);
        QTRY_COMPARE(f.text("resultState"), QStringLiteral("notScanned"));
        QCOMPARE(f.text("resultView.text"),
                 QStringLiteral("Klicke auf „Prüfen“, um zu sehen, wie viel Platz Caches und Protokolle belegen."));
        // Before a scan the header shows the page's name in place of a total, and no caption.
        QCOMPARE(f.text("header.value"), QStringLiteral("Caches"));
        QCOMPARE(f.text("header.caption"), QString());
        QCOMPARE(f.text("checkButton.text"), QStringLiteral("Prüfen"));
        f.service.setHasScannedCaches(true);

        // The dialog is only opened and cancelled, so nothing is emptied.
        f.click(f.find(QStringLiteral("emptyTrashButton")));
        QTRY_VERIFY(f.eval("emptyTrashDialog.opened").toBool());
        QCOMPARE(f.text("emptyTrashDialog.title"), QStringLiteral("Papierkorb endgültig leeren?"));
        QCOMPARE(f.text("emptyTrashDialog.message"),
                 QStringLiteral("3 Objekte (") + byteText(70'000)
                     + QStringLiteral(") werden endgültig gelöscht. Das lässt sich nicht rückgängig machen."));
        f.click(f.find(QStringLiteral("cancelEmptyTrashButton")));
        QTRY_VERIFY(!f.eval("emptyTrashDialog.visible").toBool());
    }

    // The folder dialog says what is deleted for good.
    void folderDialog_data()
    {
        // Each row pairs the chosen paths with the end of the message; folderDialog works out the
        // count and size in front of it. The four rows cover neither exception, each one alone,
        // and both together.
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("ending");
        const QString start =
            QStringLiteral(". Die Programme legen ihre Caches bei Bedarf neu an. Alles landet im Papierkorb");
        const QString admin = QStringLiteral(
            " – außer System-Caches und -Protokolle: Die werden mit deinem Admin-Passwort endgültig gelöscht.");
        QTest::newRow("user items") << QStringList{userCache.url} << start + QStringLiteral(".");
        QTest::newRow("a system cache") << QStringList{userCache.url, systemCache.url} << start + admin;
        QTest::newRow("a simulator")
            << QStringList{runtime().url}
            << start
                   + QStringLiteral(" – außer Xcode-Simulatoren und -Simulatorgeräten: Die löscht Xcode endgültig. "
                                    "Das lässt sich nicht rückgängig machen.");
        // The admin text already ends its sentence, so the simulator part follows as a full
        // sentence here and not as a second exception.
        QTest::newRow("both") << QStringList{systemCache.url, runtime().url}
                              << start + admin
                                     + QStringLiteral(" Xcode-Simulatoren und -Simulatorgeräte löscht Xcode endgültig. "
                                                      "Das lässt sich nicht rückgängig machen.");
    }

    void folderDialog()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QString, ending);
        PageFixture f("CachesView {}", scanned);
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        qint64 size = 0;
        for (const QString &url : chosen) {
            f.eval(QStringLiteral("selection.setChosen(\"%1\", true)").arg(url));
            // Any path other than the two caches counts as the simulator runtime, so a row with a
            // new path needs its size added here. For "both" the sum is 2,000,000 + 5,000,000 =
            // 7,000,000.
            size += url == userCache.url ? userCache.size : url == systemCache.url ? systemCache.size : runtime().size;
        }
        // A selected path the scan no longer lists counts for nothing.
        f.eval(QStringLiteral("selection.setChosen(\"/gone\", true)"));
        // The bar has slid in.
        QTRY_COMPARE(f.eval("trashBar.presence").toDouble(), 1.0);
        f.click(f.find(QStringLiteral("trashBarButton")));
        QTRY_VERIFY(f.eval("confirmDialog.opened").toBool());
        // The count comes from the chosen list, without "/gone": for "user items" the selection
        // holds two paths but the title must say 1.
        QCOMPARE(f.text("confirmDialog.title"),
                 QString::number(chosen.size()) + QStringLiteral(" Ordner in den Papierkorb legen?"));
        QCOMPARE(f.text("confirmDialog.message"), QStringLiteral("Zusammen ") + byteText(size) + ending);
        f.click(f.find(QStringLiteral("cancelRemoveButton")));
        QTRY_VERIFY(!f.eval("confirmDialog.visible").toBool());
    }

    // A removal moves its folders into the Trash: the Trash row shows the new figures at once,
    // without a check.
    void trashRowFollowsARemoval()
    {
        const QString trash = FileScanner::trashFolder();
        const QString folder = FileScanner::home() + QStringLiteral("/Library/Caches/com.example.Weg");
        // A real folder with 50,000 bytes, because the removal below works on the disk.
        QVERIFY(TestFiles::writeFile(folder + QStringLiteral("/daten"), QByteArray(50'000, 'x')));
        FileItem item = junk(folder, 50'000);
        // Read only after the folder has been written, so that the item carries the identity of
        // the folder that is actually there.
        item.seen = FileManager::identityOf(folder);
        // Starts from the usual scan and replaces the user caches, so the real folder is the only
        // item in that list.
        PageFixture f("CachesView {}", [&](MacCleanupService &service) {
            scanned(service);
            service.setCacheItems({item});
        });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QCOMPARE(f.text("trashCount"), QStringLiteral("3"));

        f.eval(QStringLiteral("selection.setAllChosen(['%1'], true)").arg(folder));
        // Calls the page's removal directly and so passes over the confirmation dialog, which
        // folderDialog covers.
        f.eval(QStringLiteral("removeSelected()"));
        QTRY_VERIFY(!QFileInfo::exists(folder));
        const QStringList entries =
            QDir(trash).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The name check shows that the folder was moved and not deleted outright.
        QVERIFY(entries.contains(QStringLiteral("com.example.Weg")));
        // The Trash may hold other entries, so the expected count is read from the disk. A
        // .DS_Store file is left out: with it and the moved folder alone, 2 - 1 gives 1.
        const int count = int(entries.size() - entries.count(QStringLiteral(".DS_Store")));
        QTRY_COMPARE_WITH_TIMEOUT(f.text("trashCount"), QString::number(count), 10000);
        // The size is compared only once the Trash scan has ended, as the title could still show
        // an older figure before that.
        QTRY_VERIFY(!f.service.isScanningTrash());
        QCOMPARE(f.find(QStringLiteral("section_trash"))->property("title").toString(),
                 QStringLiteral("Papierkorb · ") + byteText(FileScanner::folderSize(trash).value()));
        // A folder left in the Trash would satisfy the name check in a later run even if nothing
        // had been moved.
        QVERIFY(QDir(trash + QStringLiteral("/com.example.Weg")).removeRecursively());
    }

    // Which browsers run is asked again while the section is shown and when the confirmation
    // opens: the hint follows a browser that starts or quits, and the dialog names one that runs.
    void confirmationAsksWhichBrowsersRun()
    {
        const QString bundle = FileScanner::home() + QStringLiteral("/Applications/Google Chrome.app");
        const QString executable = bundle + QStringLiteral("/Contents/MacOS/Google Chrome");
        // Set up before anything is created, so a check that fails halfway still clears the bundle
        // away. Guards run in reverse order, so the process is ended before its executable is
        // removed.
        const auto removeBundle = qScopeGuard([&] { QDir(bundle).removeRecursively(); });
        QVERIFY(QDir().mkpath(QFileInfo(executable).path()));
        // Ties the executable to the bundle ID that the service's Chrome items carry.
        QVERIFY(PropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                        QVariantMap{{"CFBundleIdentifier", "com.google.Chrome"},
                                                    {"CFBundleName", "Google Chrome"},
                                                    {"CFBundleExecutable", "Google Chrome"}},
                                        PropertyList::Format::Xml));
        // A copy of sleep stands in for the browser: it stays alive without a window and runs from
        // a path inside the bundle.
        QVERIFY(QFile::copy(QStringLiteral("/usr/bin/sleep"), executable));
        QVERIFY(QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        PageFixture f("CachesView {}", scanned);
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // The selection has to be ready before the hint below means anything.
        QTRY_VERIFY(f.eval("browserSelectionReady").toBool());
        QCOMPARE(f.find(QStringLiteral("browserHint"))->property("text").toString(),
                 QStringLiteral("Nur Gewähltes wird entfernt."));

        QProcess chrome;
        // The 60 seconds outlast the polls below; the test ends the process itself well before
        // that.
        chrome.start(executable, {QStringLiteral("60")});
        QVERIFY(chrome.waitForStarted());
        const auto endChrome = qScopeGuard([&] {
            chrome.kill();
            chrome.waitForFinished();
        });
        // First makes sure that the scanner sees the process, so a failure of the next poll points
        // at the page's hint and not at detection.
        QTRY_VERIFY(!BrowserScanner::runningBrowsers({QStringLiteral("com.google.Chrome")}).isEmpty());
        // The footer follows a browser started while the section is shown.
        QTRY_COMPARE_WITH_TIMEOUT(f.find(QStringLiteral("browserHint"))->property("text").toString(),
                                  QStringLiteral("Laufende Browser werden dafür beendet."), 10000);
        f.click(f.find(QStringLiteral("cleanBrowsersButton")));
        QTRY_VERIFY(f.eval("browserDialog.opened").toBool());
        // The dialog names the program Google Chrome, as the bundle does, while the items call the
        // browser Chrome.
        QVERIFY(f.text("browserDialog.message")
                    .contains(QStringLiteral("\n\nGoogle Chrome wird dafür beendet. Offene Tabs stellt der Browser "
                                             "meist wieder her.")));
        // The footer must still show the running browser while the dialog is open.
        QCOMPARE(f.find(QStringLiteral("browserHint"))->property("text").toString(),
                 QStringLiteral("Laufende Browser werden dafür beendet."));
        f.click(f.find(QStringLiteral("cancelBrowserButton")));
        QTRY_VERIFY(!f.eval("browserDialog.visible").toBool());
        // And one that quits.
        chrome.kill();
        // Waiting also reaps the ended child, so it does not linger in the process list while the
        // hint is polled.
        chrome.waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(f.find(QStringLiteral("browserHint"))->property("text").toString(),
                                  QStringLiteral("Nur Gewähltes wird entfernt."), 10000);
    }

    // The main window's stack shows a page while it makes it; with every result at hand the
    // page's scans end before they return, and its cache rows must start ticked all the same.
    void madeOnScreen()
    {
        PageFixture f("CachesView {}", scanned, PageFixture::Shown::WhileMaking);
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QTRY_VERIFY(f.eval("browserSelectionReady").toBool());
        // The same outcome as for a page shown after it was made: only the Chrome cache is ticked,
        // neither the cookies nor the unreadable Safari row.
        QCOMPARE(f.eval("chosenBrowserItems.map(item => item.id).join()").toString(), QStringLiteral("Chrome-cache"));
    }

    // Cache rows start ticked; an unreadable row cannot be; cookies add their warning.
    void browserSelectionAndDialog()
    {
        PageFixture f("CachesView {}", scanned);
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QTRY_VERIFY(f.eval("browserSelectionReady").toBool());
        QCOMPARE(f.eval("chosenBrowserItems.map(item => item.id).join()").toString(), QStringLiteral("Chrome-cache"));
        QQuickItem *safari = f.find(QStringLiteral("browserRow_Safari-cache"));
        QVERIFY(safari);
        // Looked up inside the Safari row, because the same object name can occur in other rows.
        QCOMPARE(safari->findChild<QQuickItem *>(QStringLiteral("browserNote"))->property("text").toString(),
                 QStringLiteral("Braucht Festplattenvollzugriff für Clearnook (Systemeinstellungen › Datenschutz & "
                                "Sicherheit)."));
        QVERIFY(!safari->findChild<QQuickItem *>(QStringLiteral("browserCheckBox"))->isEnabled());
        QCOMPARE(f.find(QStringLiteral("browserHint"))->property("text").toString(),
                 QStringLiteral("Nur Gewähltes wird entfernt."));

        f.eval(QStringLiteral("setBrowserSelected(\"Chrome-cookies\", true)"));
        // Goes past the disabled check box and asks the page directly. The request must have no
        // effect, which the message below proves by leaving Safari out.
        f.eval(QStringLiteral("setBrowserSelected(\"Safari-cache\", true)"));
        f.click(f.find(QStringLiteral("cleanBrowsersButton")));
        QTRY_VERIFY(f.eval("browserDialog.opened").toBool());
        QCOMPARE(f.text("browserDialog.title"), QStringLiteral("Browser-Daten entfernen?"));
        // The total is 4,000,000 + 90,000 for the two Chrome entries, and the sign-out paragraph
        // is there because cookies were chosen.
        QCOMPARE(f.text("browserDialog.message"),
                 QStringLiteral("Chrome: Cache, Chrome: Cookies – zusammen ") + byteText(4'090'000)
                     + QStringLiteral(".\n\nDu wirst danach auf den meisten Websites abgemeldet.\n\nAlles landet im "
                                      "Papierkorb."));
        f.click(f.find(QStringLiteral("cancelBrowserButton")));
        QTRY_VERIFY(!f.eval("browserDialog.visible").toBool());
    }
};

// The initialiser runs at program start and adds the class to the suite, so this file needs no
// main of its own. The variable exists only to make that call happen.
static const bool registered = TestSuite::add<CachesViewTest>();
#include "CachesViewTest.moc"
