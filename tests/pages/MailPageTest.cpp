/*
 * Runs the page MailCleanupView through scans and deletions without a mail program. A click in the
 * page starts work in the service, whose runMailScript hook is replaced by answer(); this
 * coroutine records the arguments and returns the text the test has prepared, and the page is then
 * examined through items found by name. The Answers object links both sides: a test sets output
 * and hold before a step and reads the recorded calls after it. ScriptedMail is created before
 * PageFixture, since it installs the shared service, and therefore outlives the page.
 */
#include "ItemFinder.h"
#include "MacSystemService.h"
#include "PageFixture.h"
#include "Simulation.h"
#include "TestSuite.h"
#include "Theme.h"
#include "WarningCollector.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

// The mail page against a system service whose Mail answers with fixed output.
namespace {

// Shared between the test and each running answer(). A run that is still waiting when the test
// ends keeps the object alive through its own pointer.
struct Answers {
    QString scan;             // the scan script's output
    int status = 0;           // of every run
    QString deletion;         // the deletion script's output
    bool hold = false;        // runs wait while set
    QList<QStringList> calls; // the arguments of each run
};

// The parameters are taken by value because a coroutine keeps copies of those in its frame.
// References could point to objects that are gone after the first co_await.
QCoro::Task<Shell::Result> answer(std::shared_ptr<Answers> answers, QStringList args, Shell::Output output)
{
    // Recorded before the wait, so a test can see that a run has started while it is still held.
    answers->calls.append(args);
    // Sleeping in steps of 20 ms keeps the event loop running, so the page can be used and
    // examined during a held run.
    while (answers->hold)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    // A scan has a single argument, the floor, as in {"5000000"}. {"inbox", "2"} has two and
    // counts as a deletion, and so does anything that begins with "junk", even alone. Status and
    // output are read after the wait, so a test may still change them while the run is held.
    const bool scan = args.size() == 1 && args[0] != u"junk";
    Shell::Result result{answers->status, scan ? answers->scan : answers->deletion,
                         answers->status ? QStringLiteral("kaputt") : QString()};
    // A caller that asked for bytes gets the text as UTF-8 in outBytes and an empty out.
    if (output == Shell::Output::Bytes)
        result.outBytes = std::exchange(result.out, {}).toUtf8();
    co_return result;
}

// While it lives, its service is the shared one, so a test needs just one of these. Nothing is
// sent to a real Mail as long as the hook is in place.
struct ScriptedMail {
    MacSystemService service{nullptr};
    QTemporaryDir folder;
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();

    ScriptedMail()
    {
        service.mailFolder = folder.path();
        // Captures a copy of the pointer and not this object, so the hook does not depend on the
        // fixture's address. The script's text and the time limit are ignored.
        service.runMailScript = [a = answers](QString, QStringList args, double, Shell::Output output) {
            return answer(a, args, output);
        };
        MacSystemService::setShared(&service);
    }
    // The destructor body runs before the members are destroyed, so the shared pointer is cleared
    // while the service still exists.
    ~ScriptedMail() { MacSystemService::setShared(nullptr); }

    // Runs a scan directly on the service and waits for its end. Both flags are asked: the first
    // could still be set from an earlier scan, and the second is also false before a scan begins.
    void scan(const QString &text)
    {
        answers->scan = text;
        service.startMailScan();
        QTRY_VERIFY(service.hasScannedMail() && !service.isScanningMail());
    }
};

// Accepts a null root, so calls can be nested around waitFor() without a check in between.
QQuickItem *below(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> found = root ? itemsBelow(root, name) : QList<QQuickItem *>{};
    return found.isEmpty() ? nullptr : found.first();
}

// The replacement text shows up in a failed comparison and tells a missing item from one whose
// text is empty.
QString textOf(QQuickItem *item) { return item ? item->property("text").toString() : QStringLiteral("(none)"); }

// An item's property; an invalid value when there is no item.
QVariant propertyOf(QQuickItem *item, const char *name) { return item ? item->property(name) : QVariant(); }

// The item of that name once the page has made it (list rows, header and footer come lazily).
QQuickItem *waitFor(const PageFixture &f, const QString &name)
{
    QQuickItem *item = nullptr;
    // An item that does not turn up costs the full five seconds and gives null.
    return QTest::qWaitFor([&] { return (item = f.find(name)) != nullptr; }, 5000) ? item : nullptr;
}

// False for a missing item as well as for one that is hidden or has a hidden ancestor, so "not
// shown" alone does not prove that the item exists.
bool shown(QQuickItem *item)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible())
            return false;
    }
    return item != nullptr;
}

QString eventsLog()
{
    QFile file(Simulation::eventsPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One record per line with tabs between the fields. J gives the junk count; M gives mailbox,
// number, size in bytes, a time value, sender and subject. The third mail has time value 0 and no
// subject, for the rows that lack both. There is no T line, so the count of mails in the trash
// stays unknown. The lines are deliberately usable as an unsorted list: the page has to put
// "inbox|2" first.
const QString listed = QStringLiteral("J\t0\n"
                                      "M\tinbox\t1\t20000000\t-86400\tAnna\tGenau 20 MB\n"
                                      "M\tinbox\t2\t20000001\t-86400\tBen\tEin Byte mehr\n"
                                      "M\tsent\t3\t6000000\t0\tClara\t\n");

} // namespace

// A mail's key is mailbox and number joined by "|", for example "inbox|2". It forms the row's name
// after "mailRow_" and is also what isSelected() takes.
class MailPageTest : public WarningFreeTest
{
    Q_OBJECT

private slots:
    void beforeTheFirstScan()
    {
        ScriptedMail mail;
        PageFixture f("MailCleanupView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QCOMPARE(f.text("header.value"), QStringLiteral("Mails"));
        QCOMPARE(f.text("header.caption"), QString());
        QCOMPARE(textOf(waitFor(f, "mailScanButton")), QStringLiteral("Prüfen"));
        QVERIFY(shown(waitFor(f, "mailEmptyState")));
        QVERIFY(shown(waitFor(f, "gmailTip")));
        QVERIFY(!shown(waitFor(f, "mailResults")));
        // Uses find() and not waitFor(), because the card is not expected and waiting for it would
        // only cost time.
        QVERIFY(!shown(f.find("junkCard")));
        // Opening the page must not run a script by itself; the first scan is the user's decision.
        QVERIFY(mail.answers->calls.isEmpty());
    }

    // While the scan runs: the scanning state, the button off, the picker on.
    void scanning()
    {
        ScriptedMail mail;
        PageFixture f("MailCleanupView {}");
        // Set before the click, so the scan cannot finish before its intermediate state has been
        // examined.
        mail.answers->hold = true;
        f.click(waitFor(f, "mailScanButton"));
        QTRY_VERIFY(shown(waitFor(f, "mailScanning")));
        QVERIFY(!propertyOf(waitFor(f, "mailScanButton"), "enabled").toBool());
        QVERIFY(propertyOf(waitFor(f, "mailFloorPicker"), "enabled").toBool());
        QVERIFY(f.eval("header.isBusy").toBool());
        // The initial floor of 5 MB is passed as decimal bytes, in a single argument.
        QTRY_COMPARE(mail.answers->calls, QList<QStringList>{{QStringLiteral("5000000")}});
        mail.answers->hold = false;
        QTRY_VERIFY(shown(waitFor(f, "mailResults")));
        QCOMPARE(textOf(waitFor(f, "mailScanButton")), QStringLiteral("Neu prüfen"));
    }

    // Emphasis from 20,000,001 bytes, "(Kein Betreff)", no date without " · ", no divider below
    // the last row, "–" for a count never read, the junk button off at 0.
    void rows()
    {
        ScriptedMail mail;
        PageFixture f("MailCleanupView {}");
        mail.scan(listed);
        // 20,000,000 + 20,000,001 + 6,000,000 = 46,000,001 bytes, shown as 46 MB.
        QCOMPARE(f.text("header.value"), QStringLiteral("46 MB"));
        QCOMPARE(f.text("header.caption"), QStringLiteral("in 3 großen E-Mails"));
        QQuickItem *exact = waitFor(f, "mailRow_inbox|1");
        QQuickItem *above = waitFor(f, "mailRow_inbox|2");
        QQuickItem *last = waitFor(f, "mailRow_sent|3");
        QVERIFY(exact && above && last);
        // A missing item would give an invalid value, which converts to a default font of normal
        // weight and could pass a check below.
        QVERIFY(below(exact, "mailSize") && below(above, "mailSize"));
        QCOMPARE(propertyOf(below(exact, "mailSize"), "color").value<QColor>(), Theme::label());
        QCOMPARE(propertyOf(below(exact, "mailSize"), "font").value<QFont>().weight(), QFont::Normal);
        QCOMPARE(propertyOf(below(above, "mailSize"), "color").value<QColor>(), Theme::orange());
        QCOMPARE(propertyOf(below(above, "mailSize"), "font").value<QFont>().weight(), QFont::DemiBold);
        QCOMPARE(textOf(below(last, "mailSubject")), QStringLiteral("(Kein Betreff)"));
        QCOMPARE(textOf(below(last, "mailSender")), QStringLiteral("Clara"));
        const QString dated = textOf(below(exact, "mailSender"));
        // "Anna · " has seven characters, so a longer text means that a date follows. The date
        // itself is not compared.
        QVERIFY2(dated.startsWith("Anna · ") && dated.size() > 7, qPrintable(dated));
        QVERIFY(propertyOf(below(above, "mailDivider"), "visible").toBool());
        QVERIFY(propertyOf(below(exact, "mailDivider"), "visible").toBool());
        QVERIFY(!propertyOf(below(last, "mailDivider"), "visible").toBool());
        // One card, with its hairline and shadow, behind the rows from the first to the last.
        QQuickItem *card = waitFor(f, "mailListCard");
        QVERIFY(shown(card));
        // The extremes start out of reach and are narrowed to the outer edges of the three rows,
        // measured in the coordinates of the card's parent so that they can be compared with the
        // card's own position.
        qreal top = 1e9, bottom = -1e9;
        for (QQuickItem *row : {exact, above, last}) {
            const QRectF r = row->mapRectToItem(card->parentItem(), QRectF(0, 0, row->width(), row->height()));
            top = std::min(top, r.top());
            bottom = std::max(bottom, r.bottom());
        }
        // The card may follow the rows with a delay, so its top edge is waited for and the other
        // edges are compared afterwards.
        QTRY_COMPARE(card->y(), top);
        QCOMPARE(card->y() + card->height(), bottom);
        QCOMPARE(card->x(), exact->x());
        QCOMPARE(card->width(), exact->width());
        // The dash means "not read", the zero below means "read and none": the scan output has a J
        // line with 0 but no T line.
        QCOMPARE(textOf(below(waitFor(f, "mailTrashCard"), "mailTrashCount")), QStringLiteral("–"));
        QCOMPARE(textOf(below(waitFor(f, "junkCard"), "junkCount")), QStringLiteral("0"));
        QVERIFY(!propertyOf(waitFor(f, "junkDeleteButton"), "enabled").toBool());
        QVERIFY(!shown(waitFor(f, "fullDiskAccessButton")));
        QVERIFY(!shown(waitFor(f, "noLargeMails")));
    }

    // The bar counts ticked rows that are still listed; the dialog takes those and the page empties
    // its ticks; rows ticked again during their deletion count for nothing once gone; a scan
    // clears the ticks at once.
    void selection()
    {
        ScriptedMail mail;
        PageFixture f("MailCleanupView {}");
        mail.scan(listed);
        f.click(waitFor(f, "mailRow_inbox|2"));
        QTRY_COMPARE(f.eval("selectedMails.length").toInt(), 1);
        QTRY_VERIFY(propertyOf(waitFor(f, "mailSelectionBar"), "shown").toBool());
        QCOMPARE(textOf(waitFor(f, "trashBarCount")), QStringLiteral("1 ausgewählt"));
        QCOMPARE(textOf(waitFor(f, "trashBarSize")), QStringLiteral("20 MB"));
        QCOMPARE(textOf(waitFor(f, "trashBarButton")), QStringLiteral("In den Papierkorb von Mail …"));
        // The closed dialog already has the right title, since it follows the selection and is not
        // set on opening.
        QCOMPARE(f.text("deleteDialog.title"), QStringLiteral("1 E-Mails löschen?"));
        f.click(waitFor(f, "mailRow_sent|3"));
        QTRY_COMPARE(f.eval("selectedMails.length").toInt(), 2);
        // 20,000,001 + 6,000,000 = 26,000,001 bytes.
        QCOMPARE(f.eval("selectionSum").toDouble(), 26000001.0);
        f.click(waitFor(f, "mailRow_sent|3"));
        QTRY_COMPARE(f.eval("selectedMails.length").toInt(), 1);
        f.click(waitFor(f, "mailRow_sent|3"));
        QTRY_COMPARE(f.eval("selectedMails.length").toInt(), 2);

        // Deleting: the two go to Mail, inbox first; ticked again while Mail works, they count for
        // nothing once they have left the list.
        mail.answers->hold = true;
        // The same text answers both deletion runs and confirms numbers 2 and 3 each time. The
        // trash count must still end at 2.
        mail.answers->deletion = QStringLiteral("D\t2\nD\t3\n");
        // Once the bar has slid in.
        QTRY_VERIFY(propertyOf(waitFor(f, "mailSelectionBar"), "presence").toDouble() > 0.999);
        f.click(waitFor(f, "trashBarButton"));
        QTRY_VERIFY(f.eval("deleteDialog.opened").toBool());
        QCOMPARE(f.text("deleteDialog.title"), QStringLiteral("2 E-Mails löschen?"));
        f.click(waitFor(f, "mailDeleteDialogConfirm"));
        // One scan and one deletion: while the first mailbox's run is held, the second one must
        // not have started.
        QTRY_COMPARE(mail.answers->calls.size(), 2);
        QCOMPARE(mail.answers->calls.last(), (QStringList{"inbox", "2"}));
        QCOMPARE(f.eval("selectedMails.length").toInt(), 0);
        QVERIFY(!f.eval("confirmDelete").toBool());
        // Ticks a mail that is already being deleted, the case in which a key outlives its row.
        f.click(waitFor(f, "mailRow_inbox|2"));
        QTRY_COMPARE(f.eval("selectedMails.length").toInt(), 1);
        mail.answers->hold = false;
        QTRY_VERIFY(!f.find("mailRow_inbox|2"));
        QCOMPARE(mail.answers->calls.last(), (QStringList{"sent", "3"}));
        QTRY_VERIFY(!f.find("mailRow_sent|3"));
        // The key is still selected but has no listed mail, so it does not count and the bar goes
        // away.
        QVERIFY(f.eval("isSelected('inbox|2')").toBool());
        QCOMPARE(f.eval("selectedMails.length").toInt(), 0);
        QTRY_VERIFY(!propertyOf(waitFor(f, "mailSelectionBar"), "shown").toBool());
        QCOMPARE(textOf(below(waitFor(f, "mailTrashCard"), "mailTrashCount")), QStringLiteral("2"));

        // A scan empties the ticks at once.
        f.click(waitFor(f, "mailRow_inbox|1"));
        QTRY_COMPARE(f.eval("selectedMails.length").toInt(), 1);
        mail.answers->hold = true;
        f.click(waitFor(f, "mailScanButton"));
        // No retry here: the ticks have to be gone when the click returns, while the scan is still
        // held.
        QCOMPARE(f.eval("selectedMails.length").toInt(), 0);
        QTRY_VERIFY(!propertyOf(waitFor(f, "mailSelectionBar"), "shown").toBool());
        mail.answers->hold = false;
        QTRY_VERIFY(shown(waitFor(f, "mailResults")));
        // The scan output still lists "inbox|2", whose key had outlived its row. Zero shows that
        // this old tick did not come back with the mail.
        QCOMPARE(f.eval("selectedMails.length").toInt(), 0);
    }

    // Without a mouse: Tab reaches the rows, the arrows move among them, Space ticks and unticks.
    void keyboardTick()
    {
        ScriptedMail mail;
        PageFixture f("MailCleanupView {}");
        mail.scan(listed);
        QVERIFY(waitFor(f, "mailRow_sent|3"));
        // Key presses and active focus depend on the window being active.
        f.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QQuickItem *list = waitFor(f, "mailResults");
        waitFor(f, "mailScanButton")->forceActiveFocus(Qt::TabFocusReason);
        // The number of stops between the button and the list is left open; twelve presses are the
        // limit, so the loop ends even if the list cannot be reached.
        for (int tab = 0; tab < 12 && !list->hasActiveFocus(); ++tab)
            QTest::keyClick(&f.window, Qt::Key_Tab);
        QVERIFY(list->hasActiveFocus());
        // Largest first: "inbox|2", "inbox|1", "sent|3".
        QCOMPARE(list->property("currentIndex").toInt(), 0);
        // One step down from the first row leads to "inbox|1", and Space ticks it. The next step
        // reaches "sent|3", and going up again unticks "inbox|1", which leaves one.
        QTest::keyClick(&f.window, Qt::Key_Down);
        QTest::keyClick(&f.window, Qt::Key_Space);
        QTRY_COMPARE(f.eval("selectedMails.length").toInt(), 1);
        QVERIFY(f.eval("isSelected('inbox|1')").toBool());
        QTest::keyClick(&f.window, Qt::Key_Down);
        QTest::keyClick(&f.window, Qt::Key_Space);
        QTRY_COMPARE(f.eval("selectedMails.length").toInt(), 2);
        QVERIFY(f.eval("isSelected('sent|3')").toBool());
        QTest::keyClick(&f.window, Qt::Key_Up);
        QTest::keyClick(&f.window, Qt::Key_Space);
        QTRY_COMPARE(f.eval("selectedMails.length").toInt(), 1);
        QVERIFY(!f.eval("isSelected('inbox|1')").toBool());
        QVERIFY(list->hasActiveFocus());
        // The ring marks the row the keys act on.
        QQuickItem *ring = list->findChild<QQuickItem *>("listFocusRing");
        QVERIFY(ring && ring->isVisible());
    }

    // Nothing above the floor: the note names the floor, at once when it changes; the junk dialog
    // names the count and empties the junk.
    void noneFoundAndJunk()
    {
        ScriptedMail mail;
        PageFixture f("MailCleanupView {}");
        // Builds three matching texts for the mails 3001 to 3012: the scan's J and JM lines, the
        // deletion's confirmations, and the expected arguments, which begin with "junk".
        QString junk = QStringLiteral("J\t12\n");
        QStringList ids{QStringLiteral("junk")};
        for (int id = 3001; id <= 3012; ++id) {
            junk += QStringLiteral("JM\t%1\n").arg(id);
            mail.answers->deletion += QStringLiteral("D\t%1\n").arg(id);
            ids.append(QString::number(id));
        }
        mail.scan(junk + QStringLiteral("T\t4\n"));
        QQuickItem *note = waitFor(f, "noLargeMails");
        QVERIFY(note);
        QVERIFY(shown(note));
        QCOMPARE(note->property("title").toString(), QStringLiteral("Keine E-Mails über 5 MB"));
        // The floor is changed in the service and not in the picker, so note and picker both have
        // to follow it. The call count below shows that no new scan was started.
        mail.service.setMailMinimumMB(25);
        QCOMPARE(note->property("title").toString(), QStringLiteral("Keine E-Mails über 25 MB"));
        QCOMPARE(propertyOf(waitFor(f, "mailFloorPicker"), "currentIndex").toInt(), 3);
        QCOMPARE(mail.answers->calls.size(), 1);

        QVERIFY(propertyOf(waitFor(f, "junkDeleteButton"), "enabled").toBool());
        f.click(waitFor(f, "junkDeleteButton"));
        QTRY_VERIFY(f.eval("junkDialog.opened").toBool());
        QCOMPARE(f.text("junkDialog.title"), QStringLiteral("Alle 12 Werbe-E-Mails löschen?"));
        f.click(waitFor(f, "junkDialogConfirm"));
        QTRY_COMPARE(textOf(below(waitFor(f, "junkCard"), "junkCount")), QStringLiteral("0"));
        QCOMPARE(mail.answers->calls.last(), ids);
        // The 4 mails from the T line plus the 12 deleted ones make 16, without asking Mail again.
        QCOMPARE(textOf(below(waitFor(f, "mailTrashCard"), "mailTrashCount")), QStringLiteral("16"));
        QVERIFY(!propertyOf(waitFor(f, "junkDeleteButton"), "enabled").toBool());
        QVERIFY(!f.eval("confirmJunk").toBool());
    }

    // A folder that cannot be listed; a refused Mail before any scan succeeded: the alert, "–".
    void lockedFolderAndRefusedMail()
    {
        ScriptedMail mail;
        // The path does not exist, so the folder's size cannot be determined and the card has to
        // show the protected state.
        mail.service.mailFolder = mail.folder.filePath("missing");
        mail.answers->status = 1;
        mail.answers->scan = QStringLiteral("J\t3");
        PageFixture f("MailCleanupView {}");
        // Replaces the hook that ScriptedMail installed. The lambda captures nothing, which
        // matters for a coroutine: captures live in the lambda object and not in the coroutine's
        // frame.
        mail.service.runMailScript = [](QString, QStringList, double, Shell::Output) -> QCoro::Task<Shell::Result> {
            co_return Shell::Result{
                1, {}, QStringLiteral("execution error: Not authorized to send Apple events to Mail. (-1743)")};
        };
        f.click(waitFor(f, "mailScanButton"));
        // A refused scan also counts as done, so the page leaves its first state and shows the
        // cards, with dashes for the counts it could not read.
        QTRY_VERIFY(mail.service.hasScannedMail());
        QCOMPARE(textOf(below(waitFor(f, "mailFolderCard"), "mailFolderSize")), QStringLiteral("Geschützt"));
        QCOMPARE(propertyOf(waitFor(f, "mailFolderCard"), "detail").toString(),
                 QStringLiteral("Größe sichtbar mit Festplattenvollzugriff für Clearnook."));
        QCOMPARE(textOf(below(waitFor(f, "junkCard"), "junkCount")), QStringLiteral("–"));
        QCOMPARE(textOf(below(waitFor(f, "mailTrashCard"), "mailTrashCount")), QStringLiteral("–"));
        QVERIFY(!propertyOf(waitFor(f, "junkDeleteButton"), "enabled").toBool());
        QVERIFY(shown(waitFor(f, "noLargeMails")));
        QTRY_VERIFY(shown(waitFor(f, "systemMessageText")));
        QVERIFY(textOf(waitFor(f, "systemMessageText")).startsWith("Clearnook darf Mail noch nicht steuern."));
        f.click(waitFor(f, "messageOkButton"));
        // Confirming the alert has to clear the message in the service, not merely hide the text.
        QTRY_VERIFY(!mail.service.message());

        // Earlier entries may already be in the log, so only what is added from here on is
        // examined.
        const qsizetype before = eventsLog().size();
        QVERIFY(shown(waitFor(f, "fullDiskAccessButton")));
        f.click(waitFor(f, "fullDiskAccessButton"));
        QTRY_VERIFY(eventsLog().mid(before).contains(
            "\tworkspace\topen-url\tx-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles\n"));
        // No Mail in this Mac: "Mail öffnen" does nothing.
        f.click(waitFor(f, "openMailButton"));
        QVERIFY(!eventsLog().mid(before).contains("open-application"));
    }
};

// Adds the class to the suite during program start; the value itself is not needed.
static const bool registered = TestSuite::add<MailPageTest>();
#include "MailPageTest.moc"
