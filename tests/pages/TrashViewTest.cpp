/*
 * Drives the QML page TrashView against a real folder, the .Trash below UserHome::url(), and
 * checks its texts, symbol, buttons and confirmation dialog. The tests change the folder on disk
 * or set figures on the fixture's service, then read the page through expressions given to
 * PageFixture. Since the page measures in the background, a test waits for settled() or a QTRY
 * macro before it trusts a figure. The folder is shared by all tests, so it is emptied and made
 * listable again before and after each one.
 */
#include "ByteText.h"
#include "FileScanner.h"
#include "PageFixture.h"
#include "Simulation.h"
#include "TestSuite.h"
#include "UserHome.h"
#include "WarningCollector.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

// Built anew on each call, so it follows what UserHome::url() gives at that moment.
QString trash() { return UserHome::url() + QStringLiteral("/.Trash"); }

// An empty Trash that its user may list.
bool resetTrash()
{
    // The mode comes first: a test may leave the folder at 0300, where the listing below would
    // come back empty and leftover files would pass for an empty Trash.
    if (::chmod(QFile::encodeName(trash()).constData(), 0700) != 0)
        return false;
    QDir folder(trash());
    // Hidden is needed to catch ".DS_Store"; NoDotAndDotDot keeps the loop from deleting the
    // folder itself or its parent.
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        if (QFileInfo(path).isDir() ? !QDir(path).removeRecursively() : !QFile::remove(path))
            return false;
    }
    return true;
}

// Overwrites a file of the same name. The data may still be buffered when write() returns; the
// QFile's destructor flushes and closes it before the caller goes on.
bool putIntoTrash(const QString &name, qsizetype bytes)
{
    QFile file(QDir(trash()).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'x')) == bytes;
}

// A log that cannot be opened reads as empty text, so a search for a record in it fails.
QString eventsLog()
{
    QFile log(Simulation::inTree(QStringLiteral("/private/var/macsim/events.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

const QString unknownLine = QStringLiteral("Was im Papierkorb liegt, belegt weiter Speicher.");
const QString emptyLine = QStringLiteral("Nichts zu tun – der Papierkorb ist leer.");

} // namespace

// Qt Test runs init() and cleanup() around each test function and, for showsTheFigures, around
// each data row.
class TrashViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<WarningCollector> m_warnings;

    // The page, once the measurement it starts on appearing has ended.
    static bool settled(PageFixture &f)
    {
        // A page that failed to load is not waited for. With no measurement running this returns
        // true at once, so call it after the step that starts one; it gives up after ten seconds.
        return f.error().isEmpty() && QTest::qWaitFor([&] { return !f.service.isScanningTrash(); }, 10000);
    }

private slots:
    void init()
    {
        QVERIFY(resetTrash());
        m_warnings = std::make_unique<WarningCollector>();
    }

    void cleanup()
    {
        // The warnings are taken and the collector dropped before the first QVERIFY, because a
        // failing QVERIFY returns at once and would leave the collector in place for the next
        // test.
        const QStringList seen = m_warnings->take();
        m_warnings.reset();
        QVERIFY(resetTrash());
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
    }

    // Every appearance measures again; ".DS_Store" is not counted.
    void measuresOnEveryAppearance()
    {
        QVERIFY(putIntoTrash(QStringLiteral(".DS_Store"), 6148));
        int measurements = 0;
        PageFixture f("TrashView {}", [&](MacCleanupService &service) {
            // Connected inside the fixture's callback so that the measurement begun on appearing
            // is counted too. The signal comes at the start and at the end; only the change to
            // true adds one.
            QObject::connect(&service, &MacCleanupService::isScanningTrashChanged, &service,
                             [&] { measurements += service.isScanningTrash() ? 1 : 0; });
        });
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QVERIFY(settled(f));
        QCOMPARE(measurements, 1);
        QCOMPARE(f.text("headlineText.text"), QStringLiteral("Leer"));
        QCOMPARE(f.text("countText.text"), emptyLine);

        // No events are processed between writing the file and hiding the page, so the count must
        // still be 1 there; showing the page again brings it to 2.
        QVERIFY(putIntoTrash(QStringLiteral("Bericht.pdf"), 70'000));
        f.page->setVisible(false);
        QCOMPARE(measurements, 1);
        f.page->setVisible(true);
        QVERIFY(settled(f));
        QCOMPARE(measurements, 2);
        QCOMPARE(f.text("countText.text"), QStringLiteral("1 Objekte im Papierkorb"));
        // The expected size is measured on the same folder, which still holds ".DS_Store",
        // although the count above is 1.
        QCOMPARE(f.text("headlineText.text"), byteText(FileScanner::folderSize(trash()).value()));

        // A Trash it may not list: no figures, the note, and emptying stays possible.
        QVERIFY(::chmod(QFile::encodeName(trash()).constData(), 0300) == 0);
        // Mode 0300 keeps the right to add and remove entries but takes away the right to list
        // them. The figures from the previous measurement must not linger.
        f.page->setVisible(false);
        f.page->setVisible(true);
        QVERIFY(settled(f));
        QCOMPARE(measurements, 3);
        QCOMPARE(f.text("headlineText.text"), QStringLiteral("Gefüllt"));
        QCOMPARE(f.text("countText.text"), unknownLine);
        QVERIFY(f.eval("accessNote.visible").toBool());
        QVERIFY(f.eval("emptyButton.enabled").toBool());
    }

    // While shown, what is put into the Trash from elsewhere shows without another appearance;
    // off screen nothing watches.
    void followsTheTrashWhileShown()
    {
        PageFixture f("TrashView {}");
        QVERIFY(settled(f));
        QCOMPARE(f.text("headlineText.text"), QStringLiteral("Leer"));

        QVERIFY(putIntoTrash(QStringLiteral("Bericht.pdf"), 70'000));
        // Nothing here asks for a measurement, so the change can only arrive through the event
        // loop, which this macro keeps running.
        QTRY_COMPARE_WITH_TIMEOUT(f.text("countText.text"), QStringLiteral("1 Objekte im Papierkorb"), 10000);
        QVERIFY(putIntoTrash(QStringLiteral("Notizen.txt"), 5'000));
        QTRY_COMPARE_WITH_TIMEOUT(f.text("countText.text"), QStringLiteral("2 Objekte im Papierkorb"), 10000);
        // The count can match while a measurement is still running; the size is compared only
        // after it has ended.
        QVERIFY(settled(f));
        QCOMPARE(f.text("headlineText.text"), byteText(FileScanner::folderSize(trash()).value()));

        f.page->setVisible(false);
        // The watcher is looked up by object name right after each switch, without processing
        // events, so it has to go and come back within setVisible() itself.
        QVERIFY(!f.page->findChild<QObject *>(QStringLiteral("trashWatch")));
        f.page->setVisible(true);
        QVERIFY(f.page->findChild<QObject *>(QStringLiteral("trashWatch")));
        QVERIFY(settled(f));
    }

    void showsTheFigures_data()
    {
        // Size and count are QVariants so that a row can leave them invalid, meaning unknown,
        // which the page must tell apart from 0.
        QTest::addColumn<QVariant>("size");
        QTest::addColumn<QVariant>("count");
        QTest::addColumn<bool>("measuring");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("canEmpty");
        QTest::addColumn<bool>("note");
        const QVariant none;
        QTest::newRow("empty") << QVariant(0) << QVariant(0) << false << "Leer" << emptyLine << "trash" << false
                               << false;
        // The count decides, not the size: 8192 bytes with 0 objects still reads as empty, and the
        // button stays off.
        QTest::newRow("only .DS_Store") << QVariant(8192) << QVariant(0) << false << "Leer" << emptyLine << "trash"
                                        << false << false;
        // This row and the next have the same unknown figures. Only the measuring flag differs,
        // and the note may appear only once no measurement is running.
        QTest::newRow("not listable") << none << none << false << "Gefüllt" << unknownLine << "trash.fill" << true
                                      << true;
        QTest::newRow("first measurement")
            << none << none << true << "Gefüllt" << unknownLine << "trash.fill" << true << false;
        QTest::newRow("known") << QVariant(1'234'567'890) << QVariant(7) << false << byteText(1'234'567'890)
                               << "7 Objekte im Papierkorb"
                               << "trash.fill" << true << false;
        // Known figures stay on show during a new measurement instead of falling back to
        // "Gefüllt".
        QTest::newRow("measuring again") << QVariant(1'234'567'890) << QVariant(1) << true << byteText(1'234'567'890)
                                         << "1 Objekte im Papierkorb"
                                         << "trash.fill" << true << false;
    }

    void showsTheFigures()
    {
        QFETCH(QVariant, size);
        QFETCH(QVariant, count);
        QFETCH(bool, measuring);
        QFETCH(QString, headline);
        QFETCH(QString, line);
        QFETCH(QString, symbol);
        QFETCH(bool, canEmpty);
        QFETCH(bool, note);
        PageFixture f("TrashView {}");
        // The page's own measurement must be over first, or its result would overwrite the figures
        // set below.
        QVERIFY(settled(f));
        // An invalid QVariant converts to 0, so without this check "unknown" would turn into
        // "empty".
        f.service.setTrashSize(size.isValid() ? std::optional<qint64>(size.toLongLong()) : std::nullopt);
        f.service.setTrashCount(count.isValid() ? std::optional<int>(count.toInt()) : std::nullopt);
        f.service.setIsScanningTrash(measuring);

        QCOMPARE(f.text("headlineText.text"), headline);
        QCOMPARE(f.text("countText.text"), line);
        QCOMPARE(f.text("tile.symbol"), symbol);
        QCOMPARE(f.eval("tile.isBusy").toBool(), measuring);
        QCOMPARE(f.eval("emptyButton.enabled").toBool(), canEmpty);
        QCOMPARE(f.eval("openButton.enabled").toBool(), true);
        QCOMPARE(f.eval("accessNote.visible").toBool(), note);
        if (note) {
            QCOMPARE(f.text("accessNote.titleText.text"), QStringLiteral("Größe wird von macOS geschützt"));
            QCOMPARE(f.text("accessNote.bodyText.text"),
                     QStringLiteral("Leeren funktioniert trotzdem. Um die Größe zu sehen: Systemeinstellungen › "
                                    "Datenschutz & Sicherheit › Festplattenvollzugriff › Clearnook einschalten."));
            QCOMPARE(f.text("accessNote.tile.symbol"), QStringLiteral("lock.shield"));
        }

        // A disabled button opens nothing.
        f.click(f.find(QStringLiteral("emptyTrashButton")));
        // Checks both directions: in rows with an enabled button the same click must have set
        // confirm.
        QCOMPARE(f.eval("confirm").toBool(), canEmpty);
    }

    void openShowsTheTrashInTheFinder()
    {
        PageFixture f("TrashView {}");
        QVERIFY(settled(f));
        f.click(f.find(QStringLiteral("openTrashButton")));
        // The closing newline ends the path, so a record for something inside the Trash does not
        // match.
        QVERIFY(eventsLog().contains(QStringLiteral("\tworkspace\topen-file\t") + trash() + QLatin1Char('\n')));
    }

    // Cancelling leaves the Trash as it is; confirming empties it, and the page shows the new measurement.
    void emptyingAsksFirst()
    {
        QVERIFY(putIntoTrash(QStringLiteral("Alt.txt"), 5000));
        PageFixture f("TrashView {}");
        QVERIFY(settled(f));
        QCOMPARE(f.text("countText.text"), QStringLiteral("1 Objekte im Papierkorb"));

        f.click(f.find(QStringLiteral("emptyTrashButton")));
        // The dialog opens and closes over time, so each click on its buttons waits for "opened",
        // and each check after closing waits for "visible" to turn false.
        QTRY_VERIFY(f.eval("confirmDialog.opened").toBool());
        QCOMPARE(f.text("confirmDialog.title"), QStringLiteral("Papierkorb endgültig leeren?"));
        QCOMPARE(f.text("confirmDialog.message"),
                 QStringLiteral("Alles im Papierkorb wird gelöscht. Das lässt sich nicht rückgängig machen."));
        QCOMPARE(f.text("confirmDialog.confirmButton.text"), QStringLiteral("Endgültig löschen"));
        f.click(f.find(QStringLiteral("cancelEmptyButton")));
        QTRY_VERIFY(!f.eval("confirmDialog.visible").toBool());
        QVERIFY(!f.eval("confirm").toBool());
        QVERIFY(QFile::exists(QDir(trash()).filePath(QStringLiteral("Alt.txt"))));

        f.click(f.find(QStringLiteral("emptyTrashButton")));
        QTRY_VERIFY(f.eval("confirmDialog.opened").toBool());
        f.click(f.find(QStringLiteral("confirmEmptyButton")));
        QTRY_VERIFY(!f.eval("confirmDialog.visible").toBool());
        // The headline changes only with the measurement after emptying; the file is then looked
        // up on disk as well, so the page's word is not the only proof.
        QTRY_COMPARE(f.text("headlineText.text"), QStringLiteral("Leer"));
        QVERIFY(settled(f));
        QCOMPARE(f.text("tile.symbol"), QStringLiteral("trash"));
        QVERIFY(!QFile::exists(QDir(trash()).filePath(QStringLiteral("Alt.txt"))));
    }

    // Emptied from the keyboard, the focus stays on the page: on the Finder button beside the one
    // that turned off.
    void emptyingKeepsTheFocus()
    {
        QVERIFY(putIntoTrash(QStringLiteral("Alt.txt"), 5000));
        PageFixture f("TrashView {}");
        QVERIFY(settled(f));
        // Key events and active focus need an active window, so this comes before any focus is
        // set.
        f.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.find(QStringLiteral("emptyTrashButton"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&f.window, Qt::Key_Space);
        QTRY_VERIFY(f.eval("confirmDialog.opened").toBool());
        // Sent to the window, not to a button: Return has to reach the confirming button through
        // the dialog's own focus handling.
        QTest::keyClick(&f.window, Qt::Key_Return);
        QTRY_COMPARE(f.text("headlineText.text"), QStringLiteral("Leer"));
        QVERIFY(settled(f));
        // Focus may move only after the dialog has closed and the emptying button has turned off,
        // hence the wait.
        QTRY_VERIFY(f.find(QStringLiteral("openTrashButton"))->hasActiveFocus());
    }
};

// The initialiser runs before main(), so the class is registered without being named anywhere
// else; the variable exists only to trigger the call.
static const bool registered = TestSuite::add<TrashViewTest>();
#include "TrashViewTest.moc"
