/*
 * Drives SecurityView, and in one test OverviewView, through a MacSystemService whose inputs and
 * results are set by hand. ScannedService is the shared service for as long as it lives, so each
 * test builds it before the PageFixture; locals are destroyed in reverse, and the page goes before
 * the service it reads. The tests then look up items by object name, read their properties, click
 * buttons and compare the German texts. Results are mostly published as if a scan had ended;
 * rescanKeepsTheHeader starts a scan and holds it at its first step.
 */
#include "FileManager.h"
#include "MacSystemService.h"
#include "MalwareScanner.h"
#include "PageFixture.h"
#include "QuietOverview.h"
#include "TestSuite.h"
#include "WarningCollector.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTimer>

#include <sys/stat.h>

// The malware-check page against a system service in known states.
namespace {

// The title is the last part of the path less four characters, so the path has to end in ".app":
// "/Applications/App1.app" gives "App1". The page builds object names from it, such as
// findingCard_App1.
Finding appFinding(const QString &url, Finding::Level level)
{
    return Finding{url,
                   url.section(QLatin1Char('/'), -1).chopped(4),
                   {QStringLiteral("Programm ist nicht signiert")},
                   level,
                   Finding::Kind::app()};
}

// The path lies in the same folder for every scope; what tells the items apart for the page is the
// scope inside the kind. The title joins maker and label, so "com.user.agent" is found as
// "findingCard_Maker · com.user.agent".
Finding itemFinding(const QString &label, LaunchItem::Scope scope, Finding::Level level)
{
    return Finding{QStringLiteral("/Library/LaunchAgents/") + label + QStringLiteral(".plist"),
                   QStringLiteral("Maker · ") + label,
                   {QStringLiteral("Startet ein Skript statt eines Programms")},
                   level,
                   Finding::Kind::launchItem(scope, label)};
}

// Six checks, of which the first `passing` are on: checks(4) turns on 0 to 3 and leaves 4 and 5
// off. isKnown keeps its default, so a test that needs an unread check changes the list
// afterwards.
QList<SecurityCheck> checks(int passing)
{
    QList<SecurityCheck> list;
    for (int i = 0; i < 6; ++i)
        list.append({QStringLiteral("Check %1").arg(i), QStringLiteral("Satz %1.").arg(i), i < passing,
                     QStringLiteral("lock.shield")});
    return list;
}

// Holds the service by value and hands out its address, so it must stay in place and outlive the
// page. Only one can be in use at a time: the destructor sets the shared service to null, not back
// to an earlier one.
struct ScannedService {
    MacSystemService service{nullptr};
    ScannedService()
    {
        // A scan here reads nothing of the Mac.
        service.launchFolders = {};
        service.applicationListing = [] { return QStringList(); };
        service.runningApplications = [] { return QList<RunningApplication>{}; };
        MacSystemService::setShared(&service);
    }
    // The body runs before the member is destroyed, so the shared pointer is cleared while the
    // service still exists.
    ~ScannedService() { MacSystemService::setShared(nullptr); }
    // Results as a finished scan leaves them.
    void publish(QList<Finding> findings, int passing = 4)
    {
        // The flag comes last: once the service counts as scanned, its checks and findings are
        // already in place, and an open page does not show a finished scan with the old results.
        service.setChecks(checks(passing));
        service.setFindings(std::move(findings));
        service.setHasScannedSecurity(true);
    }
};

// Walks the tree of visual children depth first, so a match comes before matches inside it, and
// the root itself is not tested. isVisible() also takes the ancestors into account: an item in a
// folded group is left out although its own flag may be set. Matches below another match count as
// well, so a prefix must not be shared by nested items.
QList<QQuickItem *> visibleBelow(QQuickItem *root, const QString &prefix)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName().startsWith(prefix) && child->isVisible())
            found.append(child);
        found.append(visibleBelow(child, prefix));
    }
    return found;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and headerCounts once per row of
// headerCounts_data. Each test makes its own service and page, so none relies on what an earlier
// one left behind.
class SecurityViewTest : public WarningFreeTest
{
    Q_OBJECT

private slots:
    void beforeAnyScan()
    {
        // Nothing is published, so the service is still in the state before a first scan.
        ScannedService fixed;
        PageFixture f("SecurityView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QCOMPARE(f.text("header.value"), QStringLiteral("Malware-Check"));
        QCOMPARE(f.text("scanButton.text"), QStringLiteral("Prüfen"));
        QVERIFY(f.find("securityEmpty")->isVisible());
        QCOMPARE(f.find("securityEmpty")->property("text").toString(),
                 QStringLiteral("Klicke auf „Prüfen“. Das dauert etwa eine Minute und verändert nichts."));
        QVERIFY(!f.find("securityResults")->isVisible());
        QVERIFY(!fixed.service.isScanningSecurity()); // the page starts nothing by itself
    }

    void headerCounts_data()
    {
        // The levels are the numbers behind Finding::Level. Zero is harmless and everything above
        // it counts for the headline: {2, 1, 0} gives two. `note` is whether the line saying
        // nothing is suspicious shows, which the rows expect exactly when that count is zero.
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<bool>("note");
        QTest::newRow("nothing") << QList<int>{} << "Alles in Ordnung" << true;
        QTest::newRow("only harmless") << QList<int>{0, 0, 0} << "Alles in Ordnung" << true;
        QTest::newRow("one warning") << QList<int>{1, 0} << "1 Auffälligkeit" << false;
        QTest::newRow("two") << QList<int>{2, 1, 0} << "2 Auffälligkeiten" << false;
    }

    void headerCounts()
    {
        QFETCH(QList<int>, levels);
        QFETCH(QString, headline);
        QFETCH(bool, note);
        ScannedService fixed;
        QList<Finding> findings;
        // Each finding gets its own path, and through it its own title, so the cards and rows have
        // distinct object names.
        for (int i = 0; i < levels.size(); ++i)
            findings.append(appFinding(QStringLiteral("/Applications/App%1.app").arg(i), Finding::Level(levels[i])));
        fixed.publish(findings);
        PageFixture f("SecurityView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QCOMPARE(f.text("header.value"), headline);
        QCOMPARE(f.text("scanButton.text"), QStringLiteral("Neu prüfen"));
        QCOMPARE(f.find("nothingSuspicious")->isVisible(), note);
        // Suspicious findings get a card, harmless ones a row in the foldable group. For {2, 1, 0}
        // that makes one harmless finding, two cards and a visible group; without a harmless one
        // the group is hidden altogether.
        const qsizetype harmless = std::count(levels.begin(), levels.end(), 0);
        QCOMPARE(visibleBelow(f.page, QStringLiteral("findingCard_")).size(), levels.size() - harmless);
        QCOMPARE(f.find("harmlessGroup")->isVisible(), harmless > 0);
        if (harmless > 0) {
            QCOMPARE(f.find("harmlessLabel")->property("text").toString(),
                     QString::number(harmless) + QStringLiteral(" harmlose Hinweise"));
            // Folded at first; a click opens it.
            QVERIFY(visibleBelow(f.page, QStringLiteral("findingRow_")).isEmpty());
            // The rows are counted with a retry because they need not be visible at the moment the
            // click returns.
            f.click(f.find("harmlessToggle"));
            QTRY_COMPARE(visibleBelow(f.page, QStringLiteral("findingRow_")).size(), harmless);
        }
        // The protection checks are listed in full whatever the findings are, the two that are off
        // included.
        QCOMPARE(visibleBelow(f.page, QStringLiteral("check_")).size(), 6);
    }

    // A FIFO in place of an application's Info.plist, as a program of the user's can leave one in
    // /Applications: its icon is looked up off the main thread, so the page keeps drawing and the
    // icon ends as an empty square instead of holding the window until something writes to it.
    void fifoInfoPlistDoesNotHoldThePage()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString app = dir.path() + QStringLiteral("/Applications/Blocker.app");
        QVERIFY(QDir().mkpath(app + QStringLiteral("/Contents/MacOS")));
        // mkfifo takes the path in the file system's encoding and returns 0 on success. Checking
        // it keeps the test from passing on a bundle that merely has no Info.plist.
        QCOMPARE(::mkfifo(QFile::encodeName(app + QStringLiteral("/Contents/Info.plist")).constData(), 0644), 0);
        ScannedService fixed;
        fixed.publish({appFinding(app, Finding::Level::Danger)});
        PageFixture f("SecurityView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QQuickItem *icon = f.find(QStringLiteral("findingIcon"));
        QVERIFY(icon);
        QVERIFY(icon->property("showsIcon").toBool());
        auto *image = icon->property("image").value<QQuickItem *>();
        QVERIFY(image);
        // Loaded, whatever it shows: the provider answered.
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1, 20000);
        // The spy is connected before the update is requested, so the frame cannot slip by unseen.
        // One swapped frame after the icon has been answered shows that the window still draws.
        QSignalSpy frames(&f.window, &QQuickWindow::frameSwapped);
        f.window.requestUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 20000);
        QCOMPARE(f.text("header.value"), QStringLiteral("1 Auffälligkeit"));
    }

    // A second scan: the busy view with the progress text, the old headline, the button disabled.
    void rescanKeepsTheHeader()
    {
        ScannedService fixed;
        fixed.publish({appFinding(QStringLiteral("/Applications/A.app"), Finding::Level::Danger)});
        bool release = false;
        // Sleeping in a coroutine gives control back to the event loop, so the page can go on
        // updating while the checks are held. The lambda refers to `release` on the stack and its
        // captures live in the service's hook, so neither may go away, nor the hook be replaced,
        // while the scan runs.
        fixed.service.checksReading = [&release]() -> QCoro::Task<QList<SecurityCheck>> {
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            co_return checks(6);
        };
        PageFixture f("SecurityView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // Started after the page is built, so the page has to follow the change from results to
        // the busy view.
        fixed.service.startSecurityScan();
        QTRY_VERIFY(f.find("securityScanning")->isVisible());
        // The held checks come first: the scan waits on them before it reads anything else.
        QTRY_COMPARE(f.find("securityScanning")->property("text").toString(),
                     QStringLiteral("Schutzfunktionen von macOS werden geprüft …"));
        QCOMPARE(f.text("header.value"), QStringLiteral("1 Auffälligkeit"));
        QCOMPARE(f.text("scanButton.text"), QStringLiteral("Neu prüfen"));
        QVERIFY(!f.eval("scanButton.enabled").toBool());
        // The test waits for the end of the scan, since the held coroutine still reads the local
        // flag.
        release = true;
        QTRY_VERIFY(!fixed.service.isScanningSecurity());
    }

    // Removal is offered only where the item may be moved; the dialog's texts by kind.
    void removalDialogs()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Mine.app has to exist on disk: the finding for Gone.app, whose path does not, is
        // expected to offer no removal.
        QVERIFY(QDir().mkpath(dir.filePath("Mine.app/Contents")));
        ScannedService fixed;
        const QString mine = dir.filePath("Mine.app");
        Finding shown = appFinding(mine, Finding::Level::Warning);
        // The identity is taken from the bundle as it stands now. The last part of the test puts
        // another folder at the same path.
        shown.seen = FileManager::identityOf(mine);
        fixed.publish({shown, itemFinding("com.user.agent", LaunchItem::Scope::User, Finding::Level::Warning),
                       itemFinding("com.all.agent", LaunchItem::Scope::AllUsers, Finding::Level::Warning),
                       itemFinding("com.sys.daemon", LaunchItem::Scope::Daemon, Finding::Level::Info),
                       appFinding("/nonexistent/Gone.app", Finding::Level::Danger)});
        PageFixture f("SecurityView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // Opens the harmless group, so the row of the daemon is on show and its lacking a button
        // means something.
        f.eval("harmlessExpanded = true");

        // Gives the first visible remove button in a card or row, or null if there is none. The
        // card itself must exist, because visibleBelow goes straight to its children.
        const auto removeButton = [&](const QString &name) -> QQuickItem * {
            QQuickItem *card = f.find(name);
            for (QQuickItem *item : visibleBelow(card, QStringLiteral("removeButton")))
                return item;
            return nullptr;
        };
        QVERIFY(removeButton(QStringLiteral("findingCard_Mine")));
        QVERIFY(removeButton(QStringLiteral("findingCard_Maker · com.user.agent")));
        QVERIFY(!removeButton(QStringLiteral("findingCard_Maker · com.all.agent")));
        QVERIFY(!removeButton(QStringLiteral("findingRow_Maker · com.sys.daemon")));
        QVERIFY(!removeButton(QStringLiteral("findingCard_Gone")));
        // A launch item shows the symbol, an application its icon.
        QCOMPARE(visibleBelow(f.find("findingCard_Maker · com.user.agent"), "findingIcon")
                     .first()
                     ->property("url")
                     .toString(),
                 QString());

        f.click(removeButton(QStringLiteral("findingCard_Mine")));
        QTRY_VERIFY(f.eval("removeDialog.visible").toBool());
        QCOMPARE(f.text("removeDialog.title"), QStringLiteral("„Mine“ in den Papierkorb legen?"));
        QCOMPARE(f.text("removeDialog.message"), QStringLiteral("Es wird in den Papierkorb gelegt. Solange du den "
                                                                "Papierkorb nicht leerst, kannst du es zurückholen."));
        // `pending` is the finding the dialog asks about. Waiting until it is null makes sure that
        // this dialog is done before the next one opens; cancelling leaves all five findings.
        f.click(f.find("removeFindingDialogCancel"));
        QTRY_VERIFY(f.eval("pending === null").toBool());
        QCOMPARE(fixed.service.findings().size(), 5);

        f.click(removeButton(QStringLiteral("findingCard_Maker · com.user.agent")));
        QTRY_VERIFY(f.eval("removeDialog.visible").toBool());
        QCOMPARE(f.text("removeDialog.message"),
                 QStringLiteral("Es wird angehalten und in den Papierkorb gelegt. Solange du den Papierkorb nicht "
                                "leerst, kannst du es zurückholen."));
        f.click(f.find("removeFindingDialogCancel"));
        QTRY_VERIFY(f.eval("pending === null").toBool());

        // A scan ends while the dialog asks, and no longer lists the bundle, now replaced by another:
        // the removal still acts on the finding that was shown, and tells why it could not move it.
        // (One simply gone would leave the list as the user wanted.)
        f.click(removeButton(QStringLiteral("findingCard_Mine")));
        QTRY_VERIFY(f.eval("removeDialog.visible").toBool());
        // Other.app is made while Mine.app still exists, so the two are distinct folders on disk,
        // and the rename then puts the second one at the first one's path.
        QVERIFY(QDir().mkpath(dir.filePath("Other.app/Contents")));
        QVERIFY(QDir(mine).removeRecursively());
        QVERIFY(QDir().rename(dir.filePath("Other.app"), mine));
        fixed.service.setFindings({appFinding(QStringLiteral("/nonexistent/Gone.app"), Finding::Level::Danger)});
        QVERIFY(!fixed.service.message());
        // The new list lacks Mine, so the page has to use what it kept from the click. The list
        // stays at one entry, Gone, as the failed removal takes nothing out.
        f.click(f.find("removeFindingDialogConfirm"));
        QTRY_COMPARE(fixed.service.message(),
                     QStringLiteral("„Mine“ konnte nicht in den Papierkorb gelegt werden. Ziehe es im Finder in "
                                    "den Papierkorb – macOS fragt dann nach deinem Passwort."));
        QCOMPARE(fixed.service.findings().size(), 1);
    }

    // A check that could not be read shows neither the tick nor the warning sign, and the
    // overview's card does not call everything on while one is unknown.
    void uncheckedProtection()
    {
        ScannedService fixed;
        fixed.publish({});
        // publish() has already set four passing checks; this list replaces them. With check 0
        // unknown, five are on out of five that could be read, and one is left over: {5, 5, 1}.
        QList<SecurityCheck> list = checks(6);
        list[0].isOK = false;
        list[0].isKnown = false;
        list[0].detail = MalwareScanner::notCheckedDetail;
        fixed.service.setChecks(list);
        QCOMPARE(fixed.service.securityScore(), (SecurityScore{5, 5, 1}));
        PageFixture f("SecurityView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // A missing icon gives "(none)", so a failed comparison names the problem instead of
        // ending in a null pointer.
        const auto mark = [&f](const char *check) {
            QQuickItem *icon = visibleBelow(f.find(QString::fromUtf8(check)), QStringLiteral("checkMark")).value(0);
            return icon ? icon->property("name").toString() : QStringLiteral("(none)");
        };
        QCOMPARE(mark("check_Check 0"), QStringLiteral("questionmark.circle.fill"));
        QCOMPARE(mark("check_Check 1"), QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(visibleBelow(f.find(QStringLiteral("check_Check 0")), QStringLiteral("checkDetail"))
                     .value(0)
                     ->property("text")
                     .toString(),
                 MalwareScanner::notCheckedDetail);

        quietOverview();
        PageFixture overview("OverviewView {}");
        QVERIFY2(overview.error().isEmpty(), qPrintable(overview.error()));
        QQuickItem *card = overview.find(QStringLiteral("securityCard"));
        QVERIFY(card);
        QCOMPARE(card->property("value").toString(), QStringLiteral("5 von 5"));
        QCOMPARE(card->property("detail").toString(), QStringLiteral("Nicht alle ließen sich prüfen."));
        // The overview stays open and has to follow the service. Check 1 is now off and check 0
        // still unknown: the card reads 4 of 5, and the text about a check being off wins over the
        // one about an unread check.
        list[1].isOK = false;
        fixed.service.setChecks(list);
        QCOMPARE(card->property("value").toString(), QStringLiteral("4 von 5"));
        QCOMPARE(card->property("detail").toString(), QStringLiteral("Nicht alle Schutzfunktionen sind an."));
    }

    // Long names and paths are shortened in the middle; a long detail wraps.
    void longTexts()
    {
        ScannedService fixed;
        // 14 + 60 + 1 + 80 + 4 characters, 159 in all, too long for the line at the fixture's
        // width.
        const QString longPath = QStringLiteral("/Applications/") + QString(60, QLatin1Char('x')) + QStringLiteral("/")
                                 + QString(80, QLatin1Char('y')) + QStringLiteral(".app");
        fixed.publish({appFinding(longPath, Finding::Level::Danger)});
        QList<SecurityCheck> list = checks(6);
        // Each of the 40 letters becomes "lang ", which makes 200 characters with spaces to break
        // at.
        list[0].detail = QString(40, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("lang "));
        fixed.service.setChecks(list);
        PageFixture f("SecurityView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QQuickItem *path = visibleBelow(f.page, QStringLiteral("findingPath")).value(0);
        QVERIFY(path);
        const QString shown = path->property("text").toString();
        // U+2026 is the ellipsis. With both the start and the ".app" kept, it can only stand for
        // something left out in between.
        QVERIFY2(shown.contains(QChar(0x2026)) && shown.startsWith(QStringLiteral("/Applications/"))
                     && shown.endsWith(QStringLiteral(".app")),
                 qPrintable(shown));
        QQuickItem *detail =
            visibleBelow(f.find(QStringLiteral("check_Check 0")), QStringLiteral("checkDetail")).value(0);
        QVERIFY(detail);
        // Both conditions are needed: more than one line shows that the text wraps, and not
        // truncated that no part of it is cut off.
        QVERIFY(detail->property("lineCount").toInt() > 1);
        QCOMPARE(detail->property("truncated").toBool(), false);
    }
};

// The variable exists for the call in its initializer, which adds the class during static
// initialization, before main gets to TestSuite::run. Being static, its name does not clash with
// the same one in SystemPagesTest.cpp.
static const bool registered = TestSuite::add<SecurityViewTest>();

#include "SecurityViewTest.moc"
