#include "AppRemover.h"
#include "ItemFinder.h"
#include "PageFixture.h"
#include "TestSuite.h"
#include "WarningCollector.h"

#include <QDir>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <sys/stat.h>

// The page "Programme entfernen" against an uninstaller whose scans give fixed results.
namespace {

RemovableApp removable(const QString &name, const QString &id, qint64 size, std::optional<QDateTime> used = {})
{
    RemovableApp app;
    app.url = "/Applications/" + name + ".app";
    app.name = name;
    app.bundleID = id;
    app.version = "2.0";
    app.size = size;
    app.lastUsed = std::move(used);
    return app;
}

Leftover leftover(const QString &path, const QString &place, std::optional<qint64> size, bool admin = false,
                  bool container = false)
{
    Leftover item;
    item.url = path;
    item.place = place;
    item.size = size;
    item.needsAdmin = admin;
    item.isContainer = container;
    return item;
}

struct FixedRemover {
    AppRemover remover{nullptr};
    QList<RemovableApp> apps = {
        removable("Skyline", "com.skylinesoft.Skyline", 150'000'000),
        removable("Tidbit", "io.tidbit.Tidbit", 2'000'000, QDateTime::currentDateTime().addDays(-2)),
        removable("Zeta 10", "com.example.zeta10", 2'000'000), removable("zeta 2", "com.example.zeta2", 1'000'000)};
    std::atomic<int> searches = 0;
    QList<RunningApplication> running;

    FixedRemover()
    {
        remover.appListing = [this] { return apps; };
        remover.leftoverSearch = [this](const RemovableApp &app) {
            ++searches;
            if (app.name == "Zeta 10") {
                Leftover byName = leftover("/Users/anna/Library/Application Support/Zeta 10", "Programmdaten", 7000);
                byName.byNameOnly = true;
                return QList<Leftover>{byName, leftover("/Users/anna/Library/Preferences/com.example.zeta10.plist",
                                                        "Einstellungen", 3000)};
            }
            if (app.name == "zeta 2")
                return QList<Leftover>{
                    leftover("/Users/anna/Library/Containers/com.example.zeta2", "App-Container", 9000, false, true)};
            if (app.name != "Skyline")
                return QList<Leftover>();
            return QList<Leftover>{
                leftover("/Users/anna/Library/Caches/com.skylinesoft.Skyline", "Zwischenspeicher", 25'000'000),
                leftover("/Library/LaunchDaemons/com.skylinesoft.Skyline.helper.plist", "Systemdienst", 4096, true),
                leftover("/private/var/db/receipts/com.skylinesoft.Skyline.pkg.plist", "Installationsbeleg", {}, true),
            };
        };
        remover.runningApplications = [this] { return running; };
        AppRemover::setShared(&remover);
    }
    ~FixedRemover() { AppRemover::setShared(nullptr); }
};

// Whether `inner` lies wholly inside `outer`, both as drawn in the window.
bool within(QQuickItem *inner, QQuickItem *outer)
{
    const QRectF in = inner->mapRectToScene(inner->boundingRect());
    const QRectF out = outer->mapRectToScene(outer->boundingRect()).adjusted(-0.5, -0.5, 0.5, 0.5);
    return in.width() > 0 && out.contains(in);
}

QStringList shownNames(PageFixture &f)
{
    QStringList names;
    for (const QVariant &app : f.eval("shownApps").toList())
        names.append(app.value<RemovableApp>().name);
    return names;
}

// The scan has ended and the list shows a row for each application: the rows are made when the
// list is laid out for the next frame, after the scan has ended, so a click waits for them.
bool listed(const PageFixture &f, const FixedRemover &fixed)
{
    return QTest::qWaitFor(
        [&] {
            if (!fixed.remover.hasScanned())
                return false;
            return std::all_of(fixed.apps.cbegin(), fixed.apps.cend(),
                               [&](const RemovableApp &app) { return f.find("appRow_" + app.name) != nullptr; });
        },
        TestTime::scaled(5000));
}

} // namespace

class UninstallViewTest : public WarningFreeTest
{
    Q_OBJECT

private slots:
    // Before the first scan the title and the busy view; then the count, the search and the
    // three orders.
    void listSearchAndOrder()
    {
        FixedRemover fixed;
        PageFixture f("UninstallView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QVERIFY(listed(f, fixed));
        QCOMPARE(f.text("header.value"), QStringLiteral("4"));
        QCOMPARE(f.text("header.caption"), QStringLiteral("Programme"));
        QVERIFY(!f.find("uninstallScanning")->isVisible());
        QCOMPARE(shownNames(f), QStringList({"Skyline", "Tidbit", "Zeta 10", "zeta 2"}));
        f.eval("sort = 'Name'");
        QCOMPARE(shownNames(f), QStringList({"Skyline", "Tidbit", "zeta 2", "Zeta 10"}));
        f.eval("sort = 'Zuletzt benutzt'");
        QCOMPARE(shownNames(f), QStringList({"Skyline", "Zeta 10", "zeta 2", "Tidbit"}));
        f.eval("search = 'ZETA'");
        QCOMPARE(shownNames(f), QStringList({"Zeta 10", "zeta 2"}));
        QCOMPARE(f.text("header.value"), QStringLiteral("4"));
        f.eval("search = ''");
        QCOMPARE(f.find("appList")->property("count").toInt(), 4);

        fixed.remover.setHasScanned(false);
        QCOMPARE(f.text("header.value"), QStringLiteral("Programme entfernen"));
        QCOMPARE(f.text("header.caption"), QString());
        QVERIFY(f.find("uninstallScanning")->isVisible());
    }

    // Ctrl+F reaches the search field wherever the focus is on the page: the letters typed after
    // it search, and the order stays as it was.
    void findShortcutReachesTheSearch()
    {
        FixedRemover fixed;
        PageFixture f("UninstallView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QVERIFY(listed(f, fixed));
        f.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QQuickItem *picker = f.find("sortPicker");
        picker->forceActiveFocus();
        QTRY_VERIFY(picker->hasActiveFocus());
        QTest::keyClick(&f.window, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(f.find("searchField")->hasActiveFocus());
        for (const char letter : {'z', 'e', 't', 'a'})
            QTest::keyClick(&f.window, letter);
        QCOMPARE(f.eval("search").toString(), QStringLiteral("zeta"));
        QCOMPARE(f.eval("sort").toString(), QStringLiteral("Größe"));
        QCOMPARE(shownNames(f), QStringList({"Zeta 10", "zeta 2"}));
    }

    // Without a mouse: the search finds the application, Down goes into the list and on to the
    // next match, Return asks, Return again takes the default (into the Trash), and the removal
    // starts on what the keys chose. Tab reaches the list from the search as well.
    void keyboardOnlyUninstall()
    {
        FixedRemover fixed;
        RunningApplication zeta;
        zeta.pid = 4242;
        zeta.bundleIdentifier = "com.example.zeta2";
        zeta.localizedName = "zeta 2";
        QString asked;
        // Running, the removal first asks it to quit: that shows which one it removes, and it
        // touches nothing while it waits.
        fixed.remover.runningApplications = [&] { return QList<RunningApplication>{zeta}; };
        fixed.remover.terminate = [&](const RunningApplication &app) {
            asked = app.bundleIdentifier;
            return true;
        };
        fixed.remover.isTerminated = [](const RunningApplication &) { return false; };
        fixed.remover.quitCheckIntervalMs = 50;
        PageFixture f("UninstallView {}");
        QVERIFY(listed(f, fixed));
        f.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QQuickItem *list = f.find("appList");
        QTest::keyClick(&f.window, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(f.find("searchField")->hasActiveFocus());
        for (const char letter : {'z', 'e', 't', 'a'})
            QTest::keyClick(&f.window, letter);
        QCOMPARE(shownNames(f), QStringList({"Zeta 10", "zeta 2"}));

        // Tab from the search passes the order's pop-up and comes to the list.
        QTest::keyClick(&f.window, Qt::Key_Tab);
        QTest::keyClick(&f.window, Qt::Key_Tab);
        QVERIFY(list->hasActiveFocus());
        f.find("searchField")->forceActiveFocus(Qt::TabFocusReason);

        QTest::keyClick(&f.window, Qt::Key_Down);
        QVERIFY(list->hasActiveFocus());
        QCOMPARE(f.text("selection"), QStringLiteral("/Applications/Zeta 10.app"));
        QTest::keyClick(&f.window, Qt::Key_Down);
        QCOMPARE(f.text("selection"), QStringLiteral("/Applications/zeta 2.app"));
        QTRY_VERIFY(f.find("uninstallButton")->isEnabled());
        QTest::keyClick(&f.window, Qt::Key_Return);
        QTRY_VERIFY(f.eval("dialog.opened").toBool());
        QCOMPARE(f.text("dialog.title"), QStringLiteral("zeta 2 restlos deinstallieren?"));
        // Centred over the page (not over the window, whose sidebar would put it over the list).
        QTRY_VERIFY(
            std::abs(
                f.eval("dialog.x + dialog.width / 2 - dialog.centredArea.x - dialog.centredArea.width / 2").toDouble())
            <= 1);
        QTRY_VERIFY(
            std::abs(f.eval("dialog.y + dialog.height / 2 - dialog.centredArea.y - dialog.centredArea.height / 2")
                         .toDouble())
            <= 1);
        QCOMPARE(f.eval("dialog.centredArea.width === width").toBool(), true);
        QTest::keyClick(&f.window, Qt::Key_Return);
        QTRY_COMPARE(asked, QStringLiteral("com.example.zeta2"));
        QVERIFY(!f.eval("confirming").toBool());
        QTRY_VERIFY(!fixed.remover.isRemoving());
    }

    // The detail pane of a selection: its parts with ticks, the total, the notes, the dialog.
    void detailAndConfirmation()
    {
        FixedRemover fixed;
        PageFixture f("UninstallView {}");
        QVERIFY(listed(f, fixed));
        QVERIFY(f.find("noSelection")->isVisible());
        f.click(f.find("appRow_Skyline"));
        QCOMPARE(f.text("selection"), QStringLiteral("/Applications/Skyline.app"));
        QTRY_VERIFY(fixed.remover.leftovers().contains("/Applications/Skyline.app"));
        QTRY_VERIFY(f.find("uninstallButton")->isEnabled());
        QCOMPARE(f.eval("detail.total").toDouble(), 175'004'096.0);
        QVERIFY(f.find("adminNote")->isVisible());
        QVERIFY(!f.find("appStoreNote")->isVisible());
        QVERIFY(!f.find("runningBadge")->isVisible());

        // Unticking the cache takes its size out; another selection ticks everything again.
        f.eval("detail.setTicked('/Users/anna/Library/Caches/com.skylinesoft.Skyline', false)");
        QCOMPARE(f.eval("detail.total").toDouble(), 150'004'096.0);
        f.eval("confirming = true");
        QTRY_VERIFY(f.eval("dialog.opened").toBool());
        QCOMPARE(f.text("dialog.title"), QStringLiteral("Skyline restlos deinstallieren?"));
        QVERIFY(
            f.text("dialog.message").startsWith(QStringLiteral("Das Programm und 2 Reste (150 MB) werden entfernt.")));
        QVERIFY(f.text("dialog.message").endsWith(QStringLiteral("\n\nmacOS fragt nach deinem Admin-Passwort.")));
        // Left to right: for good, into the Trash (the default button), "Abbrechen".
        const auto left = [&f](const char *name) { return f.find(name)->mapToScene({0, 0}).x(); };
        QTRY_VERIFY(left("uninstallPermanently") < left("uninstallToTrash"));
        QVERIFY(left("uninstallToTrash") < left("uninstallCancel"));
        QVERIFY(f.find("uninstallToTrash")->property("prominent").toBool());
        QVERIFY(!f.find("uninstallPermanently")->property("prominent").toBool());
        f.click(f.find("uninstallCancel"));
        QTRY_VERIFY(!f.eval("confirming").toBool());
        QCOMPARE(fixed.remover.apps().size(), 4);

        f.click(f.find("appRow_Tidbit"));
        QCOMPARE(f.eval("excluded").toList().size(), 0);
        QTRY_VERIFY(f.find("noLeftovers")->isVisible());
        QCOMPARE(f.eval("detail.total").toDouble(), 2'000'000.0);

        // What the name alone found starts unticked, when it arrives and whenever the application
        // is chosen again; a tick the user sets stays while other searches end.
        f.click(f.find("appRow_Zeta 10"));
        const QString byName = "/Users/anna/Library/Application Support/Zeta 10";
        QTRY_COMPARE(f.eval("excluded").toStringList(), QStringList{byName});
        QCOMPARE(f.eval("detail.total").toDouble(), 2'003'000.0);
        // The row says why it starts unticked; the others say nothing of the kind.
        const auto noteOf = [&f](const char *row) {
            QQuickItem *note = f.find(row)->findChild<QQuickItem *>("partNote");
            return note && note->isVisible() ? note->property("text").toString() : QString();
        };
        QTRY_VERIFY(f.find("partRow_Programmdaten_Zeta 10"));
        QCOMPARE(noteOf("partRow_Programmdaten_Zeta 10"),
                 QStringLiteral("Nur am Namen erkannt – kann zu einem anderen Programm gehören"));
        QCOMPARE(noteOf("partRow_Einstellungen_com.example.zeta10.plist"), QString());
        f.eval("detail.setTicked('" + byName + "', true)");
        QCOMPARE(f.eval("detail.total").toDouble(), 2'010'000.0);
        fixed.remover.startLoadingLeftovers("/Applications/zeta 2.app");
        QTRY_VERIFY(fixed.remover.leftovers().contains("/Applications/zeta 2.app"));
        QCOMPARE(f.eval("excluded").toStringList(), QStringList());
        f.click(f.find("appRow_Tidbit"));
        f.click(f.find("appRow_Zeta 10"));
        QCOMPARE(f.eval("excluded").toStringList(), QStringList{byName});
        f.click(f.find("appRow_Tidbit"));

        // A rescan forgets the searches; the pane asks again for the application it shows.
        const int before = fixed.searches;
        f.click(f.find("rescanButton"));
        QTRY_VERIFY(fixed.searches > before);
        QTRY_VERIFY(f.find("noLeftovers")->isVisible());
    }

    // A leftover's tick is the check mark of every ticking list; a click or the space bar turns it.
    void leftoverTicks()
    {
        FixedRemover fixed;
        PageFixture f("UninstallView {}");
        QVERIFY(listed(f, fixed));
        f.click(f.find("appRow_Skyline"));
        QTRY_VERIFY(f.find("partRow_Zwischenspeicher_com.skylinesoft.Skyline"));
        QQuickItem *tick =
            f.find("partRow_Zwischenspeicher_com.skylinesoft.Skyline")->findChild<QQuickItem *>("partCheck");
        QVERIFY(tick);
        QVERIFY(QString(tick->metaObject()->className()).startsWith("CheckMark"));
        QVERIFY(tick->property("checked").toBool());
        // The rows lay themselves out once the pane's width is known: the click goes where the
        // tick stands then.
        QVERIFY(QQuickTest::qWaitForPolish(&f.window));
        f.click(tick);
        QCOMPARE(f.eval("excluded").toStringList(), QStringList{"/Users/anna/Library/Caches/com.skylinesoft.Skyline"});
        QVERIFY(!tick->property("checked").toBool());
        tick->forceActiveFocus();
        QTest::keyClick(&f.window, Qt::Key_Space);
        QCOMPARE(f.eval("excluded").toStringList(), QStringList());
        QVERIFY(tick->property("checked").toBool());
    }

    // While the application is asked to quit, the pane says what the removal waits for; the
    // refusal is told only once the wait is over, and nothing is touched.
    void quitWait()
    {
        FixedRemover fixed;
        RunningApplication skyline;
        skyline.pid = 4242;
        skyline.bundleIdentifier = "com.skylinesoft.Skyline";
        skyline.localizedName = "Skyline";
        bool asked = false;
        fixed.remover.runningApplications = [&] { return QList<RunningApplication>{skyline}; };
        fixed.remover.terminate = [&](const RunningApplication &) { return asked = true; };
        fixed.remover.isTerminated = [](const RunningApplication &) { return false; };
        fixed.remover.quitCheckIntervalMs = 50;
        PageFixture f("UninstallView {}");
        QVERIFY(listed(f, fixed));
        f.click(f.find("appRow_Skyline"));
        QTRY_VERIFY(f.find("uninstallButton")->isEnabled());
        QVERIFY(!f.find("quitWait")->isVisible());

        fixed.remover.startRemoving("/Applications/Skyline.app", {}, false);
        QTRY_VERIFY(f.find("quitWait")->isVisible());
        QVERIFY(asked);
        QCOMPARE(f.find("quitWaitText")->property("text").toString(),
                 QStringLiteral("Warte, bis Skyline beendet ist …"));
        QCOMPARE(fixed.remover.message(), std::nullopt);
        QTRY_VERIFY(!fixed.remover.isRemoving());
        QVERIFY(!f.find("quitWait")->isVisible());
        QCOMPARE(fixed.remover.message(), AppRemover::quitText("Skyline"));
    }

    // What changes while the pane is shown shows there: the application quits, the badge goes; it
    // starts again, the badge comes back; access is granted in System Settings, the card goes.
    void badgeAndAccessFollowTheMac()
    {
        FixedRemover fixed;
        RunningApplication zeta;
        zeta.pid = 4242;
        zeta.bundleIdentifier = "com.example.zeta2";
        zeta.bundlePath = "/Applications/zeta 2.app";
        fixed.running = {zeta};
        // Full Disk Access is read from whether Safari's folder may be listed.
        const QString safari = QDir::homePath() + "/Library/Safari";
        const bool hadSafari = QFileInfo::exists(safari);
        QVERIFY(QDir().mkpath(safari));
        QVERIFY(::chmod(QFile::encodeName(safari).constData(), 0) == 0);
        const auto restore = qScopeGuard([&] {
            ::chmod(QFile::encodeName(safari).constData(), 0755);
            if (!hadSafari)
                QDir().rmdir(safari);
        });

        PageFixture f("UninstallView {}");
        QVERIFY(listed(f, fixed));
        f.click(f.find("appRow_zeta 2"));
        QTRY_VERIFY(f.find("fullDiskAccessCard") && f.find("fullDiskAccessCard")->isVisible());
        QVERIFY(f.find("runningBadge")->isVisible());

        fixed.running.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!f.find("runningBadge")->isVisible(), 10000);
        QVERIFY(f.find("fullDiskAccessCard")->isVisible());
        QVERIFY(::chmod(QFile::encodeName(safari).constData(), 0755) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(!f.find("fullDiskAccessCard")->isVisible(), 10000);
        // Started again while it stays selected, with nothing else to wait for: the badge comes
        // back.
        fixed.running = {zeta};
        QTRY_VERIFY_WITH_TIMEOUT(f.find("runningBadge")->isVisible(), 10000);
    }

    // In the pane of the smallest window a leftover with a long path keeps its place, badge, size
    // and Finder button inside the card (the path gives way), and the dialog keeps its three
    // buttons inside its frame.
    void narrowPaneKeepsEveryPart()
    {
        FixedRemover fixed;
        fixed.remover.leftoverSearch = [](const RemovableApp &) {
            return QList<Leftover>{
                leftover("/Users/anna/Library/Containers/com.skylinesoft.Skyline.with.a.rather.long.name/Data/Library",
                         "App-Container", 12'000'000, false, true),
                leftover("/Library/LaunchDaemons/com.skylinesoft.Skyline.helper.plist", "Systemdienst", 4096, true)};
        };
        PageFixture f("UninstallView {}");
        f.window.resize(670, 560);
        f.page->setSize(QSizeF(670, 560));
        QVERIFY(listed(f, fixed));
        f.click(f.find("appRow_Skyline"));
        QTRY_VERIFY(f.find("uninstallButton")->isEnabled());
        QQuickItem *card = f.find("partsCard");
        const QStringList rows{"partRow_App-Container_Library",
                               "partRow_Systemdienst_com.skylinesoft.Skyline.helper.plist"};
        // The rows wrap their texts over a few layout passes; a slow machine shows the passes
        // between, so the parts are judged once the layout has come to rest.
        const auto misfit = [&]() -> QString {
            for (const QString &name : rows) {
                QQuickItem *row = f.find(name);
                if (!row)
                    return name + " missing";
                for (const char *part : {"partPlace", "partBadge", "partSize", "revealButton"}) {
                    QQuickItem *item = itemsBelow(row, part).value(0);
                    const QString what = name + " " + part;
                    if (!item || !item->isVisible())
                        return what + " not shown";
                    if (!within(item, card))
                        return what + " outside the card";
                    if (item->property("truncated").toBool())
                        return what + " truncated";
                    if (item->width() < item->implicitWidth() - 0.5)
                        return what + " squeezed";
                }
            }
            return {};
        };
        QTRY_COMPARE(misfit(), QString());
        QCOMPARE(itemsBelow(f.find(rows.first()), "partBadge").value(0)->property("text").toString(),
                 QStringLiteral("Festplattenvollzugriff"));

        f.eval("confirming = true");
        QTRY_VERIFY(f.eval("dialog.opened").toBool());
        QQuickItem *frame = f.eval("dialog.background").value<QQuickItem *>();
        for (const char *button : {"uninstallPermanently", "uninstallToTrash", "uninstallCancel"})
            QTRY_VERIFY2(within(f.find(button), frame), button);
        f.click(f.find("uninstallCancel"));
        QTRY_VERIFY(!f.eval("confirming").toBool());
    }
};

static const bool registered = TestSuite::add<UninstallViewTest>();
#include "UninstallViewTest.moc"
