/*
 * Drives the QML component LargeFilesView through a PageFixture and checks what it displays and
 * what it writes into the MacCleanupService the fixture holds. A test puts file entries and flags
 * into that service, either in the callback passed to the fixture or later, then clicks, presses
 * keys or evaluates expressions in the page and compares texts, visibility and selection. Many
 * tests share sampleFiles(), where an entry's position decides which fileRow_N shows it, so order,
 * sizes and optional fields there are part of the expected values. The test of a confirmed move
 * works on files it creates in the home folder, and the Finder test reads the simulation's event
 * log.
 */
#include "ByteText.h"
#include "DateText.h"
#include "FileManager.h"
#include "PageFixture.h"
#include "Simulation.h"
#include "TestSuite.h"
#include "Theme.h"
#include "UserHome.h"
#include "WarningCollector.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Expected in the header while largeFilesWholeDisk is off. It is compared in full, so a changed
// word in the page has to be changed here as well.
const QString personalExplanation = QStringLiteral(
    "Sucht in Downloads, Schreibtisch, Dokumente, Filme und Musik. Programme und Pakete werden übersprungen.");
// Expected once the whole disk is chosen, whether by the service's setter or by the scope picker;
// both ways are tested.
const QString wholeDiskExplanation = QStringLiteral(
    "Sucht auf der ganzen Festplatte „Macintosh HD“. macOS, Systemdaten und die Programmdaten in der Library bleiben "
    "außen vor, Programme und Pakete werden übersprungen.");
// Used by the header test and by the "not searched" row of resultArea_data, both with a service
// whose search has not finished yet.
const QString notSearchedText =
    QStringLiteral("Klicke auf „Suchen“, um die größten Dateien in deinem Benutzerordner zu finden.");

// Entries 0 and 2 of sampleFiles() carry this date. The expected detail text is formatted from it
// with DateText::abbreviated instead of being spelled out.
const QDateTime filmDate(QDate(2024, 12, 14), QTime(9, 5));

// Largest first, as the search publishes them.
QList<FileItem> sampleFiles()
{
    // Becomes entry 2, the one with needsAdmin set, so the badge is expected in fileRow_2 and
    // hidden in rows 0, 1 and 3.
    FileItem admin = largeFile(QStringLiteral("/Library/Caches/Systemreste"), 800'000'000, filmDate,
                               QStringLiteral("/Library/Caches"));
    admin.needsAdmin = true;
    // Becomes entry 3. It has no date, so its detail line is the location alone, and it is the one
    // entry with a note.
    FileItem noted =
        largeFile(QStringLiteral("/Users/anna/Music/Mitschnitt.aiff"), 120'000'000, {}, QStringLiteral("Musik"));
    noted.note = QStringLiteral("Wird beim nächsten Öffnen neu angelegt.");
    // The first two sizes lie one byte apart on either side of the limit for the emphasised size
    // text. Entry 1 is given neither date nor location, yet its row is expected to say
    // "Downloads". Changing a size here also changes the total of 2,920,000,001 that the header
    // test expects.
    return {
        largeFile(QStringLiteral("/Users/anna/Movies/Urlaub.mov"), 1'000'000'001, filmDate, QStringLiteral("Filme")),
        largeFile(QStringLiteral("/Users/anna/Downloads/Installer.dmg"), 1'000'000'000), admin, noted};
}

// The url member holds a plain path, the same string the page's selection uses as its key. List
// order is kept, so a caller comparing with the selection's keys has to sort first.
QStringList pathsOf(const QList<FileItem> &files)
{
    QStringList paths;
    for (const FileItem &file : files)
        paths.append(file.url);
    return paths;
}

// Puts the service into the state after a finished search without running one. The list goes in
// before the flag, because a finished search with an empty list is the "nothing found" state,
// which a page that is already open would otherwise pass through.
void showResults(MacCleanupService &service, const QList<FileItem> &files)
{
    service.setLargeFiles(files);
    service.setHasScannedFiles(true);
}

// Reaches a part of a row through a property of the row that refers to it, such as "checkBox" or
// "sizeText". A null item, an unknown property and one that holds no item all give null.
QQuickItem *child(QQuickItem *item, const char *alias)
{
    return item ? item->property(alias).value<QQuickItem *>() : nullptr;
}

// The item whose `text` is `text` and that is of the given class, anywhere below `item`.
QQuickItem *findText(QQuickItem *item, const QString &text, const char *className)
{
    // Qt's inherits() takes the class name as text and accepts subclasses too, so
    // QQuickItemDelegate can be asked for without a private Qt header. The class test keeps a
    // plain label with the same text from matching. An item is tested before its children, which
    // makes the outermost match win.
    if (item->inherits(className) && item->property("text").toString() == text)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *c : children) {
        if (QQuickItem *found = findText(c, text, className))
            return found;
    }
    return nullptr;
}

// Counts the row items that exist in the visual tree, hidden ones included. For a long list this
// is the number of rows created, not the number of files.
int countRows(QQuickItem *item)
{
    int rows = item->objectName().startsWith(QLatin1String("fileRow_")) ? 1 : 0;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *c : children)
        rows += countRows(c);
    return rows;
}

// A log that cannot be opened reads as empty, so a caller that polls simply keeps waiting until
// the entry is there.
QString eventsLog()
{
    QFile log(Simulation::inTree(QStringLiteral("/private/var/macsim/events.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace

// Each test builds its own PageFixture, so ticks and settings made in the page do not carry over
// to the next one. Qt Test calls a slot once per row of the slot with the same name plus _data.
// The helper ticked() joins the selected keys with newlines and is empty when nothing is ticked,
// so expected lists have to be joined the same way.
class LargeFilesViewTest : public WarningFreeTest
{
    Q_OBJECT

    static QString ticked(const PageFixture &f) { return f.text(QStringLiteral("selection.allKeys().join('\\n')")); }

private slots:
    // Takes one open page from no search through a finished one to a repeated one. The service
    // changes after the page was built, so the header has to follow its signals and not just its
    // initial values.
    void headerFollowsTheSearch()
    {
        PageFixture f("LargeFilesView {}");
        // Comes first in the tests so that a page that fails to load reports its own error instead
        // of a row of puzzling mismatches.
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QCOMPARE(f.text("header.valueText.text"), QStringLiteral("Große Dateien"));
        QCOMPARE(f.text("header.captionText.text"), QString());
        QCOMPARE(f.text("header.explanationText.text"), personalExplanation);
        QCOMPARE(f.text("header.symbol"), QStringLiteral("doc.zipper"));
        QCOMPARE(f.text("searchButton.text"), QStringLiteral("Suchen"));
        // With no files listed there is nothing to select, so the button stays hidden until
        // results arrive.
        QVERIFY(!f.eval("selectAllButton.visible").toBool());

        // Before any search the whole disk changes the explanation, not the result text.
        f.service.setLargeFilesWholeDisk(true);
        QCOMPARE(f.text("header.explanationText.text"), wholeDiskExplanation);
        QCOMPARE(f.text("resultView.text"), notSearchedText);
        // Index 1 is the whole-disk entry. The picker has to follow the service even though nobody
        // touched it.
        QCOMPARE(f.eval("scopePicker.currentIndex").toInt(), 1);

        // One file keeps the plural wording.
        const QList<FileItem> one{largeFile(QStringLiteral("/Users/anna/Movies/Urlaub.mov"), 2'345'678'901)};
        // 2,345,678,901 is above the 32-bit signed maximum of 2,147,483,647, so the size has to
        // travel from the service to the header in a wider type.
        showResults(f.service, one);
        QCOMPARE(f.text("header.valueText.text"), byteText(2'345'678'901));
        QCOMPARE(f.text("header.captionText.text"), QStringLiteral("in 1 Dateien"));
        QCOMPARE(f.text("searchButton.text"), QStringLiteral("Erneut suchen"));

        showResults(f.service, sampleFiles());
        // 1,000,000,001 + 1,000,000,000 + 800,000,000 + 120,000,000 = 2,920,000,001; the header
        // shows the sum over the listed files, ticked or not.
        QCOMPARE(f.text("header.valueText.text"), byteText(2'920'000'001));
        QCOMPARE(f.text("header.captionText.text"), QStringLiteral("in 4 Dateien"));
        QVERIFY(f.eval("selectAllButton.visible").toBool());

        // A repeated search keeps the previous figures in the header while the area shows it busy.
        f.service.setIsScanningFiles(true);
        QCOMPARE(f.text("header.captionText.text"), QStringLiteral("in 4 Dateien"));
        QCOMPARE(f.text("header.valueText.text"), byteText(2'920'000'001));
        QVERIFY(f.eval("header.isBusy").toBool());
        QVERIFY(f.eval("selectAllButton.visible").toBool());
        // The button is locked during a search, and the scanning state covers the result area
        // although four files are still in the service.
        QVERIFY(!f.eval("searchButton.enabled").toBool());
        QCOMPARE(f.text("resultView.objectName"), QStringLiteral("scanningState"));
    }

    // The first four columns are the service's state, the last two the expected result. An empty
    // "view" stands for the list itself, when no substitute view may exist.
    void resultArea_data()
    {
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<bool>("searched");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("floor");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("text");
        const QString busy = QStringLiteral("Dateien werden gesucht …");
        QTest::newRow("not searched") << false << false << 0 << 100 << "notSearchedState" << notSearchedText;
        QTest::newRow("first search") << true << false << 0 << 100 << "scanningState" << busy;
        // A running search outranks earlier results: four files and a finished search are present,
        // yet the busy view is expected.
        QTest::newRow("repeated search") << true << true << 4 << 100 << "scanningState" << busy;
        QTest::newRow("nothing found") << false << true << 0 << 100 << "nothingFoundState"
                                       << "Keine Dateien über 100 MB gefunden.";
        // The text prints the floor in megabytes as it is stored, so 1000 appears as "1000 MB"
        // although the picker calls the same floor "ab 1 GB".
        QTest::newRow("nothing from 1 GB") << false << true << 0 << 1000 << "nothingFoundState"
                                           << "Keine Dateien über 1000 MB gefunden.";
        QTest::newRow("list") << false << true << 4 << 100 << ""
                              << "";
    }

    void resultArea()
    {
        QFETCH(bool, scanning);
        QFETCH(bool, searched);
        QFETCH(int, files);
        QFETCH(int, floor);
        QFETCH(QString, view);
        QFETCH(QString, text);
        PageFixture f("LargeFilesView {}", [&](MacCleanupService &service) {
            // mid(0, 0) gives an empty list and mid(0, 4) the whole sample, so the "files" column
            // can be used directly as a length.
            service.setLargeFiles(sampleFiles().mid(0, files));
            service.setHasScannedFiles(searched);
            service.setIsScanningFiles(scanning);
            service.setMinimumMB(floor);
        });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QCOMPARE(f.eval("list.visible").toBool(), view.isEmpty());
        QCOMPARE(f.eval("searchButton.enabled").toBool(), !scanning);
        // List and substitute view exclude each other: with the list visible, resultView has to be
        // null, and there is no name or text left to compare.
        if (view.isEmpty()) {
            QVERIFY(f.eval("resultView === null").toBool());
            // The rows may be created only after the page has been laid out, hence the retry.
            QTRY_COMPARE(countRows(f.page), files);
            return;
        }
        QCOMPARE(f.text("resultView.objectName"), view);
        QCOMPARE(f.text("resultView.text"), text);
    }

    // Picker rows write straight into the service and start nothing; the empty text follows the floor.
    void pickersWriteTheSettings_data()
    {
        // "picker" serves twice: as the name to look the item up by, and as the start of
        // expressions such as "floorPicker.popup.opened". "row" is the visible text of the entry
        // to click.
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("floor");
        QTest::addColumn<bool>("wholeDisk");
        QTest::newRow("ab 50 MB") << "floorPicker"
                                  << "ab 50 MB" << 50 << false;
        QTest::newRow("ab 500 MB") << "floorPicker"
                                   << "ab 500 MB" << 500 << false;
        // The gigabyte entry has to write 1000, not 1024, because the floor counts decimal
        // megabytes.
        QTest::newRow("ab 1 GB") << "floorPicker"
                                 << "ab 1 GB" << 1000 << false;
        // Choosing the scope must leave the floor at its initial 100, just as the floor rows
        // expect wholeDisk to stay false.
        QTest::newRow("Macintosh HD") << "scopePicker"
                                      << "Macintosh HD" << 100 << true;
    }

    void pickersWriteTheSettings()
    {
        QFETCH(QString, picker);
        QFETCH(QString, row);
        QFETCH(int, floor);
        QFETCH(bool, wholeDisk);
        // A finished search without files shows the one result text that contains the floor, which
        // makes a change of the floor visible without another search.
        PageFixture f("LargeFilesView {}", [](MacCleanupService &service) { service.setHasScannedFiles(true); });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QCOMPARE(f.text("resultView.text"), QStringLiteral("Keine Dateien über 100 MB gefunden."));

        QQuickItem *box = f.find(picker);
        QVERIFY(box && box->isVisible());
        f.click(box);
        // "opened" turns true only when the opening transition is over. A click before that could
        // miss an entry that is still moving.
        QTRY_VERIFY(f.eval(picker + QStringLiteral(".popup.opened")).toBool());
        QQuickItem *entry = nullptr;
        // The popup lives in the window's overlay and not below the page, so the search starts at
        // the window's content item. The assignment inside the retried condition leaves the found
        // entry in the variable for the click.
        QTRY_VERIFY((entry = findText(f.window.contentItem(), row, "QQuickItemDelegate")));
        f.click(entry);
        QTRY_VERIFY(!f.eval(picker + QStringLiteral(".popup.visible")).toBool());

        // The choice is checked in the service first and then in everything that depends on it:
        // the picker's text, the result text and the explanation.
        QCOMPARE(f.service.minimumMB(), floor);
        QCOMPARE(f.service.largeFilesWholeDisk(), wholeDisk);
        QCOMPARE(f.text(picker + QStringLiteral(".displayText")), row);
        QCOMPARE(f.text("resultView.text"), QStringLiteral("Keine Dateien über %1 MB gefunden.").arg(floor));
        QCOMPARE(f.text("header.explanationText.text"), wholeDisk ? wholeDiskExplanation : personalExplanation);
        // Choosing a setting is not a search; the user still has to press the button.
        QVERIFY(!f.service.isScanningFiles());
    }

    // Each row gives the ticks before the click, the title the button should then carry, and the
    // ticks after it. The title depends on whether all listed files are ticked, not on the number
    // of keys.
    void selectAll_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("after");
        const QStringList all = pathsOf(sampleFiles());
        // A key without a listed file, as may remain when a file has left the list.
        const QString gone = QStringLiteral("/Users/anna/Downloads/Weg.zip");
        QTest::newRow("none ticked") << QStringList() << "Alle auswählen" << all;
        // Two keys are set but just one belongs to a listed file, so the button still offers to
        // select all. Afterwards exactly the four listed paths are expected, so the leftover key
        // has to go.
        QTest::newRow("some ticked, one no longer listed") << QStringList{all[1], gone} << "Alle auswählen" << all;
        QTest::newRow("all ticked") << all << "Auswahl aufheben" << QStringList();
        // Five keys against four files still count as everything ticked, and the click has to
        // clear the leftover key too. Comparing the two counts for equality would fail here.
        QTest::newRow("all ticked and one no longer listed")
            << (all + QStringList{gone}) << "Auswahl aufheben" << QStringList();
    }

    void selectAll()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, title);
        QFETCH(QStringList, after);
        PageFixture f("LargeFilesView {}", [](MacCleanupService &service) { showResults(service, sampleFiles()); });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // The path is pasted into a script string without escaping, so test paths must not contain
        // double quotes or backslashes.
        for (const QString &path : before)
            f.eval(QStringLiteral("selection.setChosen(\"%1\", true)").arg(path));
        QCOMPARE(f.text("selectAllButton.button.text"), title);

        f.click(f.find(QStringLiteral("selectAllButton")));
        // The keys are expected in sorted order, not in list order: "/Library/Caches/Systemreste"
        // is third in the list but comes first among the keys.
        after.sort();
        QCOMPARE(ticked(f), after.join(QLatin1Char('\n')));
        QCOMPARE(f.eval("trashBar.shown").toBool(), !after.isEmpty());
        // Every case ends with all or none ticked, so a single expectation fits the four rows. The
        // check boxes are read as well, because the selection could be right while the rows fail
        // to follow it.
        for (int row = 0; row < 4; ++row) {
            QQuickItem *item = f.find(QStringLiteral("fileRow_%1").arg(row));
            QVERIFY(item);
            QCOMPARE(child(item, "checkBox")->property("checked").toBool(), !after.isEmpty());
        }
    }

    // Anywhere on the row ticks it, and a second click unticks it; the bar comes and goes with it.
    void clickingARowTogglesIt_data()
    {
        // Holds the name of a part of the row as child() takes it; an empty string stands for the
        // middle of the row.
        QTest::addColumn<QString>("where");
        QTest::newRow("check box") << "checkBox";
        QTest::newRow("name") << "nameText";
        QTest::newRow("size") << "sizeText";
        QTest::newRow("empty space") << "";
    }

    void clickingARowTogglesIt()
    {
        QFETCH(QString, where);
        const QList<FileItem> files = sampleFiles();
        PageFixture f("LargeFilesView {}", [&](MacCleanupService &service) { showResults(service, files); });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QQuickItem *row = f.find(QStringLiteral("fileRow_1"));
        QVERIFY(row);
        QPointF at(row->width() / 2, row->height() / 2);
        if (!where.isEmpty()) {
            QQuickItem *part = child(row, where.toLatin1().constData());
            QVERIFY(part);
            // The click position is relative to the row, while the part's centre is in its own
            // coordinates, so it has to be mapped first.
            at = part->mapToItem(row, QPointF(part->width() / 2, part->height() / 2));
        }
        QVERIFY(!f.eval("trashBar.visible").toBool());

        f.click(row, at);
        QVERIFY(row->property("isOn").toBool());
        QCOMPARE(ticked(f), files[1].url);
        QVERIFY(f.eval("trashBar.shown").toBool());
        // "shown" switches together with the selection, whereas "visible" is allowed to lag
        // behind, so only the second is waited for. The same holds when the bar leaves.
        QTRY_VERIFY(f.eval("trashBar.visible").toBool());
        QCOMPARE(f.text("trashBar.countText.text"), QStringLiteral("1 ausgewählt"));
        QCOMPARE(f.text("trashBar.sizeText.text"), byteText(files[1].size));

        // The same point is clicked again, so a part that can tick but not untick the row would be
        // caught.
        f.click(row, at);
        QVERIFY(!row->property("isOn").toBool());
        QCOMPARE(ticked(f), QString());
        QVERIFY(!f.eval("trashBar.shown").toBool());
        QTRY_VERIFY(!f.eval("trashBar.visible").toBool());
    }

    // The count 1 keeps the plural wording in the bar and the dialog; cancelling changes nothing.
    void confirmationNamesTheTickedFiles()
    {
        const QList<FileItem> files = sampleFiles();
        PageFixture f("LargeFilesView {}", [&](MacCleanupService &service) { showResults(service, files); });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // Row 2 is the entry of 800,000,000 bytes, which the dialog's message names as the total
        // below.
        f.click(f.find(QStringLiteral("fileRow_2")));
        QCOMPARE(f.text("trashBar.countText.text"), QStringLiteral("1 ausgewählt"));

        // Presence 1 means the bar has come in completely. Until then its button may not be where
        // the click would land.
        QTRY_COMPARE(f.eval("trashBar.presence").toReal(), 1.0);
        f.click(f.find(QStringLiteral("trashBarButton")));
        // The page's own "confirm" flag is set by the click at once, while the dialog counts as
        // opened only some time later.
        QVERIFY(f.eval("confirm").toBool());
        QTRY_VERIFY(f.eval("confirmDialog.opened").toBool());
        QCOMPARE(f.text("confirmDialog.title"), QStringLiteral("1 Dateien in den Papierkorb legen?"));
        QCOMPARE(f.text("confirmDialog.message"),
                 QStringLiteral("Zusammen ") + byteText(800'000'000)
                     + QStringLiteral(". Du kannst sie aus dem Papierkorb zurückholen, solange er nicht geleert ist."));
        QCOMPARE(f.text("confirmDialog.confirmButton.text"), QStringLiteral("In den Papierkorb legen"));

        f.click(f.find(QStringLiteral("cancelMoveButton")));
        QTRY_VERIFY(!f.eval("confirmDialog.visible").toBool());
        // The flag has to fall back together with the dialog, since the second half of the test
        // opens it again.
        QVERIFY(!f.eval("confirm").toBool());
        QCOMPARE(ticked(f), files[2].url);
        QCOMPARE(f.service.largeFiles(), files);

        // Escape dismisses it the same way.
        f.click(f.find(QStringLiteral("fileRow_0")));
        // No wait for the bar is needed this time: row 2 stayed ticked, so the bar has been there
        // all along.
        f.click(f.find(QStringLiteral("trashBarButton")));
        QTRY_VERIFY(f.eval("confirmDialog.opened").toBool());
        QCOMPARE(f.text("confirmDialog.title"), QStringLiteral("2 Dateien in den Papierkorb legen?"));
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QTRY_VERIFY(!f.eval("confirmDialog.visible").toBool());
        QVERIFY(!f.eval("confirm").toBool());
        QCOMPARE(f.eval("selectedCount").toInt(), 2);
        QCOMPARE(f.service.largeFiles(), files);
        // Ticked third, then first: the entries come in the order of the list.
        QCOMPARE(f.eval("selectedItems().map(item => item.url)").toStringList(),
                 (QStringList{files[0].url, files[2].url}));
    }

    // Moved rows leave, a row whose move failed stays unticked, and the alert names how many stayed.
    void confirmingMovesTheTickedFiles()
    {
        // The folder lies in the home folder, and the moved file is looked for in the .Trash of
        // that same home. QTemporaryDir deletes the folder and what is still in it at the end of
        // the test.
        QTemporaryDir folder(UserHome::url() + QStringLiteral("/large-files-XXXXXX"));
        QVERIFY(folder.isValid());
        QList<FileItem> files;
        for (const QString &name :
             {QStringLiteral("Film.mov"), QStringLiteral("Ersetzt.iso"), QStringLiteral("Archiv.zip")}) {
            const QString path = folder.filePath(name);
            // Subtracting the current list length gives 3,000,000,000, then 2,999,999,999, then
            // 2,999,999,998, so the entries are in descending order like real results. The files
            // on disk are empty; these sizes exist only in the entries.
            files.append(largeFile(path, 3'000'000'000 - files.size()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Replaced since the search: not the entry it saw, so it stays (one that is simply gone
        // would leave the list as the user wanted).
        files[1].seen = FileManager::identityOf(files[2].url);
        PageFixture f("LargeFilesView {}", [&](MacCleanupService &service) { showResults(service, files); });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // Two of the three rows are ticked, one whose move succeeds and one whose move is refused.
        // The third shows that files without a tick are left alone.
        f.click(f.find(QStringLiteral("fileRow_1")));
        f.click(f.find(QStringLiteral("fileRow_0")));
        QTRY_COMPARE(f.eval("trashBar.presence").toReal(), 1.0);
        f.click(f.find(QStringLiteral("trashBarButton")));
        QTRY_VERIFY(f.eval("confirmDialog.opened").toBool());
        QCOMPARE(f.text("confirmDialog.title"), QStringLiteral("2 Dateien in den Papierkorb legen?"));
        f.click(f.find(QStringLiteral("confirmMoveButton")));

        // Checked without a retry, so the move has to be finished by the time the click returns.
        QVERIFY(!QFile::exists(files[0].url));
        QVERIFY(QFile::exists(UserHome::url() + QStringLiteral("/.Trash/Film.mov")));
        // Only the moved entry leaves; the refused one and the one that was not ticked remain in
        // their old order.
        QCOMPARE(f.service.largeFiles(), files.mid(1));
        QCOMPARE(ticked(f), QString());
        QVERIFY(!f.eval("trashBar.shown").toBool());
        QTRY_VERIFY(!f.eval("confirmDialog.visible").toBool());
        const QString stayed = QStringLiteral("1 Einträge konnten nicht in den Papierkorb gelegt werden. Meist schützt "
                                              "macOS sie, oder ein Programm benutzt sie gerade.");
        QTRY_VERIFY(f.eval("messageAlert.opened").toBool());
        QCOMPARE(f.text("messageAlert.messageText.text"), stayed);
        // Two rows are left and the numbering has moved up, so fileRow_0 is now the refused file,
        // whose tick must be gone.
        QTRY_COMPARE(countRows(f.page), 2);
        QVERIFY(!child(f.find(QStringLiteral("fileRow_0")), "checkBox")->property("checked").toBool());
        // The moved file is no longer in the temporary folder and has to be deleted separately.
        // Left behind, it would let the check for it in the Trash pass in a later run without a
        // move.
        QFile::remove(UserHome::url() + QStringLiteral("/.Trash/Film.mov"));
    }

    // The search empties the selection before it starts, and the button waits for its end.
    void searchClearsTheSelectionFirst()
    {
        PageFixture f("LargeFilesView {}", [](MacCleanupService &service) { showResults(service, sampleFiles()); });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        f.click(f.find(QStringLiteral("fileRow_0")));
        f.click(f.find(QStringLiteral("fileRow_3")));
        QCOMPARE(f.eval("selectedCount").toInt(), 2);

        // What the page shows at the moment the search starts (it may end before the click returns).
        QString tickedAtStart = QStringLiteral("not started");
        // The starting values are the opposite of what is expected, so the checks fail if the
        // signal does not arrive at all.
        bool barAtStart = true;
        bool buttonAtStart = true;
        QString areaAtStart;
        // The handler runs inside the signal, before the service can go on, and so sees the page
        // exactly as it is when the search begins. With the page as context object the connection
        // ends when the page is destroyed.
        QObject::connect(&f.service, &MacCleanupService::isScanningFilesChanged, f.page, [&] {
            // The signal also comes when the search ends. Without this return those later values
            // would overwrite the ones from the start.
            if (!f.service.isScanningFiles())
                return;
            tickedAtStart = ticked(f);
            barAtStart = f.eval("trashBar.shown").toBool();
            buttonAtStart = f.eval("searchButton.enabled").toBool();
            areaAtStart = f.text("resultView.objectName");
        });
        f.click(f.find(QStringLiteral("searchButton")));
        // An empty string means that the ticks were already gone when the flag changed; clearing
        // them later would leave two paths here.
        QCOMPARE(tickedAtStart, QString());
        QVERIFY(!barAtStart);
        QVERIFY(!buttonAtStart);
        QCOMPARE(areaAtStart, QStringLiteral("scanningState"));
        // A real search runs here, so the wait may take up to 30 seconds instead of Qt Test's
        // usual five.
        QTRY_VERIFY_WITH_TIMEOUT(!f.service.isScanningFiles(), 30000);
        QVERIFY(f.service.hasScannedFiles());
        QVERIFY(f.eval("searchButton.enabled").toBool());
        QCOMPARE(f.text("searchButton.text"), QStringLiteral("Erneut suchen"));
    }

    void rowsShowTheirEntry()
    {
        const QList<FileItem> files = sampleFiles();
        PageFixture f("LargeFilesView {}", [&](MacCleanupService &service) { showResults(service, files); });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // The rows have to exist before they are fetched by number, since the pointers are then
        // kept for the whole test.
        QTRY_COMPARE(countRows(f.page), 4);
        QQuickItem *rows[4];
        for (int i = 0; i < 4; ++i) {
            rows[i] = f.find(QStringLiteral("fileRow_%1").arg(i));
            QVERIFY(rows[i]);
            QCOMPARE(child(rows[i], "nameText")->property("text").toString(), files[i].name);
            QCOMPARE(child(rows[i], "icon")->width(), 30.0);
        }

        // Above one decimal gigabyte orange and semibold; exactly one gigabyte as any other size.
        const auto font = [&](int i) { return child(rows[i], "sizeText")->property("font").value<QFont>(); };
        // The value is read anew at each call. Colours are compared by rgba() because QColor's own
        // comparison also takes the colour model into account.
        const auto colour = [&](int i) { return child(rows[i], "sizeText")->property("color").value<QColor>(); };
        QCOMPARE(child(rows[0], "sizeText")->property("text").toString(), byteText(1'000'000'001));
        // The limit is strict: 1,000,000,001 bytes are emphasised, 1,000,000,000 bytes in the next
        // row are not.
        QCOMPARE(font(0).weight(), QFont::DemiBold);
        QCOMPARE(colour(0).rgba(), Theme::orange().rgba());
        QCOMPARE(child(rows[1], "sizeText")->property("text").toString(), byteText(1'000'000'000));
        QCOMPARE(font(1).weight(), QFont::Normal);
        QCOMPARE(colour(1).rgba(), Theme::label().rgba());

        // Location and date, or the location alone.
        const auto detail = [&](int i) { return child(rows[i], "detailText")->property("text").toString(); };
        QCOMPARE(detail(0), QStringLiteral("Filme · ") + DateText::abbreviated(filmDate));
        QCOMPARE(detail(1), QStringLiteral("Downloads"));
        QCOMPARE(detail(3), QStringLiteral("Musik"));

        // The badge after the name; the note between the name line and the detail line.
        QQuickItem *badge = child(rows[2], "badge");
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->property("text").toString(), QStringLiteral("Admin-Passwort"));
        QQuickItem *name = child(rows[2], "nameText");
        // Name and badge may have different parents, so both edges are mapped into the row before
        // comparing: the badge must not begin left of the name's right edge.
        QVERIFY(badge->mapToItem(rows[2], QPointF()).x() >= name->mapToItem(rows[2], QPointF(name->width(), 0)).x());
        QQuickItem *note = child(rows[3], "noteText");
        QVERIFY(note->isVisible());
        // The note is optional and may be dereferenced here because entry 3 is the one that has
        // it.
        QCOMPARE(note->property("text").toString(), *files[3].note);
        const qreal noteY = note->mapToItem(rows[3], QPointF()).y();
        QVERIFY(noteY > child(rows[3], "nameText")->mapToItem(rows[3], QPointF()).y());
        QVERIFY(noteY < child(rows[3], "detailText")->mapToItem(rows[3], QPointF()).y());
        for (int i : {0, 1, 3})
            QVERIFY(!child(rows[i], "badge")->isVisible());
        for (int i : {0, 1, 2})
            QVERIFY(!child(rows[i], "noteText")->isVisible());

        // Without the date the detail line is the file's own name.
        rows[0]->setProperty("showDate", false);
        QCOMPARE(detail(0), QStringLiteral("Urlaub.mov"));
    }

    void contextMenuShowsTheFileInTheFinder()
    {
        const QList<FileItem> files = sampleFiles();
        PageFixture f("LargeFilesView {}", [&](MacCleanupService &service) { showResults(service, files); });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QQuickItem *row = f.find(QStringLiteral("fileRow_1"));
        QVERIFY(row);
        f.click(row, QPointF(200, row->height() / 2), Qt::RightButton);
        // The right button opens the menu and must not tick the row, unlike a left click at the
        // same place.
        QVERIFY(!row->property("isOn").toBool());
        QQuickItem *entry = nullptr;
        // The menu entry may not exist before the menu opens, so both its existence and its
        // visibility are waited for.
        QTRY_VERIFY((entry = f.find(QStringLiteral("revealInFinder"))) && entry->isVisible());
        QCOMPARE(entry->property("text").toString(), QStringLiteral("Im Finder zeigen"));
        QTest::qWait(300); // the menu's opening transition
        f.click(entry);
        // The closing newline makes the whole path match, not just the beginning of a longer one.
        QTRY_VERIFY(eventsLog().contains(QStringLiteral("\tworkspace\treveal\t") + files[1].url + QLatin1Char('\n')));
        QVERIFY(!row->property("isOn").toBool());
    }

    // Thousands of rows: only the rows on screen exist, and selecting all counts every listed one.
    void manyRows()
    {
        QList<FileItem> files;
        qint64 total = 0;
        for (int i = 0; i < 5000; ++i) {
            // Four padded digits give Datei-0000 to Datei-4999. The sizes fall by 1,000,000 from
            // 6,000,000,000 to 1,001,000,000, so the list is in descending order. The index is
            // widened first, because 4999 times 1,000,000 does not fit into 32 bits.
            files.append(largeFile(QStringLiteral("/Users/anna/Downloads/Datei-%1.bin").arg(i, 4, 10, QLatin1Char('0')),
                                   6'000'000'000 - qint64(i) * 1'000'000));
            total += files.last().size;
        }
        PageFixture f("LargeFilesView {}", [&](MacCleanupService &service) { showResults(service, files); });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QTRY_VERIFY(f.find(QStringLiteral("fileRow_0")));
        // 100 is a generous bound for the rows in view and a few beyond them; a view that creates
        // them all would reach 5000.
        QVERIFY(countRows(f.page) < 100);
        f.click(f.find(QStringLiteral("selectAllButton")));
        // Most of the ticked files have no row item, so the selection has to be kept outside the
        // rows.
        QCOMPARE(f.eval("selectedCount").toInt(), 5000);
        QCOMPARE(f.text("trashBar.countText.text"), QStringLiteral("5000 ausgewählt"));
        QCOMPARE(f.text("trashBar.sizeText.text"), byteText(total));
        QCOMPARE(f.text("selectAllButton.button.text"), QStringLiteral("Auswahl aufheben"));
        // The order of the list, not of the ticking.
        const QVariantList chosen = f.eval("selectedItems().map(item => item.url)").toList();
        QCOMPARE(chosen.size(), 5000);
        QCOMPARE(chosen.first().toString(), files.first().url);
        QCOMPARE(chosen.last().toString(), files.last().url);
    }
};

// The variable exists for its initializer, which adds the class to the suite when the program
// starts. The moc include that follows is needed because a class with Q_OBJECT is defined in a
// .cpp file.
static const bool registered = TestSuite::add<LargeFilesViewTest>();
#include "LargeFilesViewTest.moc"
