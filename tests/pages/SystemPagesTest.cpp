/*
 * Drives BackgroundItemsView and SpeedView against a MacSystemService with fixed readings and
 * checks texts, colours, visibility, layout and dialogs. FixedService is the shared service for as
 * long as it lives, and each test builds it before the page, so the page is destroyed first. Its
 * hooks read the memory and groups fields when they are called: a test changes a field and then
 * clicks measureButton, and only the next measurement brings the new figure to the page. The speed
 * tests wait on the count of measurements before they look at the results.
 */
#include "ItemFinder.h"
#include "MacSystemService.h"
#include "PageFixture.h"
#include "Router.h"
#include "Simulation.h"
#include "StorageInfo.h"
#include "TestSuite.h"
#include "Theme.h"
#include "WarningCollector.h"

#include <QCoroTimer>
#include <QFile>
#include <QQuickItem>
#include <QTest>

#include <algorithm>

// The hidden-programs and speed pages against a system service in known states.
namespace {

// The plist path is put together from the label and lies in the same folder for every scope; scope
// and signer are what the tests vary. Without a program the field stays empty, and the login,
// keep-alive and disabled flags keep their defaults.
LaunchItem launchItem(const QString &label, LaunchItem::Scope scope, Signer signer, const QString &owner,
                      std::optional<QString> program = {})
{
    LaunchItem item;
    item.plist = "/Users/anna/Library/LaunchAgents/" + label + ".plist";
    item.label = label;
    item.scope = scope;
    item.signer = signer;
    item.ownerName = owner;
    item.program = std::move(program);
    return item;
}

// A parent marks a program that sits inside another application. It is independent of menuBar, so
// both can be set at once, as they are for "Helper".
HiddenApp hiddenApp(qint32 pid, const QString &name, bool menuBar, std::optional<QString> parent = {})
{
    HiddenApp app;
    app.pid = pid;
    app.name = name;
    app.isMenuBar = menuBar;
    app.parentApp = std::move(parent);
    return app;
}

// The key follows from the name: "App0" becomes "/Applications/App0.app", while bundle = false
// gives "/usr/bin/tool" and no bundleURL. For a group to count as a running application that can
// be quit, a RunningApplication needs the same path as its bundlePath.
ProcessGroup process(const QString &name, quint64 memory, double cpu, int count = 1, bool bundle = true)
{
    ProcessGroup group;
    group.key = bundle ? "/Applications/" + name + ".app" : "/usr/bin/" + name;
    group.name = name;
    if (bundle)
        group.bundleURL = group.key;
    group.memory = memory;
    group.cpu = cpu;
    group.count = count;
    return group;
}

// Gauges carry their colour as "tint", which is the default; the signer marks call theirs "color".
// The item must not be null.
QColor colorOf(QQuickItem *item, const char *property = "tint") { return item->property(property).value<QColor>(); }

// A service whose measurements give fixed figures at once.
struct FixedService {
    MacSystemService service{nullptr};
    MemoryInfo memory;
    QList<ProcessGroup> groups;
    int measurements = 0;

    FixedService()
    {
        // The hooks capture `this`, so the object must not be copied or moved once it is built.
        service.memoryReading = [this] { return memory; };
        service.processReading = [this]() -> QCoro::Task<QList<ProcessGroup>> {
            // Counts the passes begun, not those whose result is on the page. A test that waits
            // for the count may therefore still have to retry on what the page shows.
            ++measurements;
            co_return groups;
        };
        service.runningApplications = [] { return QList<RunningApplication>{}; };
        MacSystemService::setShared(&service);
        // The disk half free, whatever the machine's disk holds.
        Simulation::setState("volume", "important-available", QString::number(StorageInfo::current().total / 2));
    }
    // The simulated disk figure is a file and would outlast the object, so it is removed here for
    // the tests that follow. The shared pointer is cleared before the service member is destroyed.
    ~FixedService()
    {
        MacSystemService::setShared(nullptr);
        QFile::remove(Simulation::statePath("volume", "important-available"));
    }
};

} // namespace

// The hiddenPrograms tests open BackgroundItemsView, the speed tests SpeedView. Each one has its
// own service, but the Router is shared by all of them and keeps the selection a test has made.
class SystemPagesTest : public WarningFreeTest
{
    Q_OBJECT

private slots:
    void hiddenProgramsBeforeAndAfterTheScan()
    {
        FixedService fixed;
        // No launch folders and, from FixedService, no running applications: the scan that the
        // page starts has nothing to find, on whatever machine it runs.
        fixed.service.launchFolders = {};
        PageFixture f("BackgroundItemsView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // The scan it started publishes empty lists: the count covers every group, empty ones too.
        QTRY_VERIFY(fixed.service.hasScannedBackground());
        QCOMPARE(f.text("header.value"), QStringLiteral("0"));
        QCOMPARE(f.text("header.caption"), QStringLiteral("im Hintergrund"));
        QVERIFY(!f.find("backgroundScanning")->isVisible());
        for (const char *none : {"noHiddenApps", "noUserItems", "noSystemItems"})
            QVERIFY2(f.find(none)->isVisible(), none);
        // Before the first scan has ended: the title and "Wird gesucht …" instead of the lists.
        fixed.service.setHasScannedBackground(false);
        // The flag is turned back only after the page's own scan has ended, so that scan can no
        // longer set it again while the lines below look at the page.
        QCOMPARE(f.text("header.value"), QStringLiteral("Versteckte Programme"));
        QCOMPARE(f.text("header.caption"), QString());
        QVERIFY(f.find("backgroundScanning")->isVisible());
        QVERIFY(!f.find("backgroundList")->isVisible());
    }

    void hiddenProgramsRowsMarksAndBadges()
    {
        using K = Signer::Kind;
        using S = LaunchItem::Scope;
        FixedService fixed;
        LaunchItem daemon = launchItem("com.d.daemon", S::Daemon, K::Invalid, "D");
        // All three flags are set on one item, so a single row shows every badge together with the
        // one for its scope.
        daemon.runsAtLogin = daemon.keepAlive = daemon.disabled = true;
        fixed.service.setLaunchItems({
            launchItem("com.a.agent", S::User, Signer(K::Developer, "A GmbH"), "A",
                       "/Applications/A.app/Contents/MacOS/A"),
            launchItem("com.b.agent", S::User, K::Adhoc, "B"),
            launchItem("com.c.agent", S::AllUsers, K::Missing, "C"),
            launchItem("com.e.agent", S::AllUsers, K::Unexaminable, "E"),
            daemon,
        });
        fixed.service.setHiddenApps({hiddenApp(1, "Helper", true, QStringLiteral("Maker")), hiddenApp(2, "Menu", true),
                                     hiddenApp(3, "Agent", false)});
        // Marked as scanned before the page opens, so the page shows the lists given here instead
        // of looking for items first.
        fixed.service.setHasScannedBackground(true);
        PageFixture f("BackgroundItemsView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // Five launch items and three hidden programs.
        QCOMPARE(f.text("header.value"), QStringLiteral("8"));

        // A user's item can be removed and revealed; the others only revealed.
        QVERIFY(f.find("removeButton_com.a.agent")->isVisible());
        QVERIFY(f.find("revealButton_com.a.agent")->isVisible());
        QVERIFY(!f.find("removeButton_com.c.agent")->isVisible());
        QVERIFY(f.find("revealButton_com.d.daemon")->isVisible());

        // Inside another application reads "Gehört zu" also in the menu bar.
        QStringList kinds;
        for (const char *name : {"hiddenApp_Helper", "hiddenApp_Menu", "hiddenApp_Agent"}) {
            QQuickItem *row = f.find(name);
            QVERIFY(row);
            for (QQuickItem *child : itemsBelow(row, QStringLiteral("hiddenAppKind")))
                kinds.append(child->property("text").toString());
        }
        QCOMPARE(kinds, (QStringList{"Gehört zu Maker", "In der Menüleiste", "Ohne Fenster"}));

        // Signature marks by class, in their colours; the daemon's badges.
        const QList<QQuickItem *> marks = itemsBelow(f.page, QStringLiteral("signerMark"));
        // One mark for each launch item. itemsBelow returns them in the order of the page, which
        // the comparisons by index below depend on.
        QCOMPARE(marks.size(), 5);
        QStringList symbols;
        QList<QColor> colors;
        for (QQuickItem *mark : marks) {
            symbols.append(mark->property("symbol").toString());
            colors.append(colorOf(mark, "color"));
        }
        // The user's items first, then those of all users and daemons.
        // A program that cannot be looked at is a warning, never the calm mark of one that is gone.
        QCOMPARE(symbols, (QStringList{"checkmark.seal.fill", "exclamationmark.triangle.fill", "questionmark.circle",
                                       "exclamationmark.triangle.fill", "xmark.octagon.fill"}));
        // The indexes follow the page: 0 is the developer's signature, 1 ad hoc, 2 missing, 3
        // unexaminable, and 4 the invalid one of the daemon, which is listed last. The colour at
        // index 2 is not compared.
        QCOMPARE(colors.at(0), Theme::security());
        QCOMPARE(colors.at(1), Theme::orange());
        QCOMPARE(colors.at(3), Theme::orange());
        QCOMPARE(colors.at(4), Theme::red());

        // Badges in their order, each only when its condition holds.
        const auto badges = [&](const QString &label) {
            // The row is found from its remove button, two parents up, so moving that button in
            // the page changes which items are searched. If there is no button of that name, the
            // search covers the whole page. A badge is recognized by having a capsule property at
            // all, whatever its value.
            QStringList shown;
            QQuickItem *owner = nullptr;
            for (QQuickItem *item : itemsBelow(f.page, QStringLiteral("removeButton_") + label))
                owner = item->parentItem()->parentItem();
            for (QQuickItem *item : itemsBelow(owner ? owner : f.page)) {
                if (item->property("capsule").isValid() && item->isVisible())
                    shown.append(item->property("text").toString());
            }
            return shown;
        };
        QCOMPARE(badges("com.d.daemon"),
                 (QStringList{"Systemdienst", "Beim Anmelden", "Läuft dauerhaft", "Ausgeschaltet"}));
        // An item of the user's own with no flags set has no badge, not even one for its scope.
        QCOMPARE(badges("com.a.agent"), QStringList());
    }

    void hiddenProgramsDialogs()
    {
        FixedService fixed;
        // The label and the owner differ, so the comparisons show which of the two each text uses:
        // the title names the label, the message the maker.
        fixed.service.setLaunchItems(
            {launchItem("com.a.agent", LaunchItem::Scope::User, Signer::Kind::Adhoc, "Maker")});
        fixed.service.setHiddenApps({hiddenApp(1, "Tidbit", true)});
        fixed.service.setHasScannedBackground(true);
        PageFixture f("BackgroundItemsView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));

        f.click(f.find("removeButton_com.a.agent"));
        QTRY_VERIFY(f.eval("removeDialog.visible").toBool());
        QCOMPARE(f.text("removeDialog.title"), QStringLiteral("„com.a.agent“ entfernen?"));
        QVERIFY(f.text("removeDialog.message").startsWith("Das Startobjekt von Maker wird angehalten"));
        // Waits for the pending item to be cleared, not only for the dialog to close, and then
        // checks that cancelling has kept the item.
        f.click(f.find("removeItemDialogCancel"));
        QTRY_VERIFY(f.eval("pendingItem === null").toBool());
        QCOMPARE(fixed.service.launchItems().size(), 1);

        // Quitting has a dialog and a pending value of its own, separate from removal.
        f.click(f.find("quitButton_Tidbit"));
        QTRY_VERIFY(f.eval("quitDialog.visible").toBool());
        QCOMPARE(f.text("quitDialog.title"), QStringLiteral("Tidbit beenden?"));
        f.click(f.find("quitAppDialogCancel"));
        QTRY_VERIFY(f.eval("pendingQuit === null").toBool());

        // A message set while the page is open shows at once; closing it clears it.
        fixed.service.setMessage(QStringLiteral("„x.plist“ konnte nicht in den Papierkorb gelegt werden."));
        QTRY_VERIFY(f.eval("messageAlert.visible").toBool());
        f.click(f.find("messageOkButton"));
        // The message belongs to the service, so closing the alert has to clear it there; a page
        // that only hid the alert would fail here.
        QTRY_VERIFY(!fixed.service.message());
    }

    // Every row is aimed at one gauge. The other columns hold values that keep the remaining
    // readings ordinary, and `color` is a name that speedGauges turns into a theme colour.
    void speedGauges_data()
    {
        QTest::addColumn<QString>("gauge");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("swap");
        QTest::addColumn<int>("pressure");
        QTest::addColumn<double>("load");
        QTest::addColumn<double>("uptimeHours");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("color");
        // Sizes are shown in decimal units: 9 * 1e9 bytes read as "9 GB".
        const double g = 1e9;
        // The limit itself still counts as normal: 9 of 10 is exactly 0.9 and keeps the usual
        // colour, 9.5 of 10 lies above it and turns orange.
        QTest::newRow("memory at 0.9") << "memoryGauge" << 10 * g << 9 * g << 0.0 << 1 << 0.1 << 1.0 << "9 GB von 10 GB"
                                       << "security";
        QTest::newRow("memory above 0.9")
            << "memoryGauge" << 10 * g << 9.5 * g << 0.0 << 1 << 0.1 << 1.0 << "9,5 GB von 10 GB"
            << "orange";
        QTest::newRow("pressure 1") << "pressureGauge" << g << 0.0 << 0.0 << 1 << 0.1 << 1.0 << "Normal"
                                    << "security";
        QTest::newRow("pressure 2") << "pressureGauge" << g << 0.0 << 0.0 << 2 << 0.1 << 1.0 << "Erhöht"
                                    << "orange";
        QTest::newRow("pressure 4") << "pressureGauge" << g << 0.0 << 0.0 << 4 << 0.1 << 1.0 << "Kritisch"
                                    << "red";
        QTest::newRow("no swap") << "swapGauge" << g << 0.0 << 0.0 << 1 << 0.1 << 1.0 << "Nichts"
                                 << "security";
        QTest::newRow("swap 4 GB") << "swapGauge" << g << 0.0 << 4 * g << 1 << 0.1 << 1.0 << "4 GB"
                                   << "security";
        // One byte over the limit. The text is rounded to the same "4 GB" as in the row before,
        // yet the colour changes, so it has to come from the bytes and not from the text.
        QTest::newRow("swap above 4 GB") << "swapGauge" << g << 0.0 << 4 * g + 1 << 1 << 0.1 << 1.0 << "4 GB"
                                         << "orange";
        // 90.5 % is shown as 91 % and is above the limit of 0.9; the next row sits exactly on it
        // and stays normal.
        QTest::newRow("load 0.905") << "processorGauge" << g << 0.0 << 0.0 << 1 << 0.905 << 1.0 << "91 % ausgelastet"
                                    << "orange";
        QTest::newRow("load 0.9") << "processorGauge" << g << 0.0 << 0.0 << 1 << 0.9 << 1.0 << "90 % ausgelastet"
                                  << "security";
        // 0.125 is exact in binary, so this is a true half: 12.5 becomes 13, which rounding halves
        // to the even number would turn into 12.
        QTest::newRow("load half") << "processorGauge" << g << 0.0 << 0.0 << 1 << 0.125 << 1.0 << "13 % ausgelastet"
                                   << "security";
        QTest::newRow("under a day") << "uptimeGauge" << g << 0.0 << 0.0 << 1 << 0.1 << 23.0 << "Heute"
                                     << "security";
        QTest::newRow("one day") << "uptimeGauge" << g << 0.0 << 0.0 << 1 << 0.1 << 24.0 << "1 Tag"
                                 << "security";
        // Only full days count: 191 hours are 7 days and 23 hours and read as 7. At 192 hours,
        // exactly 8 days, the colour changes too.
        QTest::newRow("7 days 23 hours") << "uptimeGauge" << g << 0.0 << 0.0 << 1 << 0.1 << 191.0 << "7 Tage"
                                         << "security";
        QTest::newRow("8 days") << "uptimeGauge" << g << 0.0 << 0.0 << 1 << 0.1 << 192.0 << "8 Tage"
                                << "orange";
    }

    void speedGauges()
    {
        QFETCH(QString, gauge);
        QFETCH(double, total);
        QFETCH(double, used);
        QFETCH(double, swap);
        QFETCH(int, pressure);
        QFETCH(double, load);
        QFETCH(double, uptimeHours);
        QFETCH(QString, value);
        QFETCH(QString, color);
        FixedService fixed;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The doubles of the table hold whole bytes exactly at this size, 4 * g + 1 included, so
        // nothing is lost in the conversion.
        fixed.memory.total = quint64(total);
        fixed.memory.used = quint64(used);
        fixed.memory.swapUsed = quint64(swap);
        fixed.memory.pressure = pressure;
        fixed.memory.load = load;
        // The start lies a minute further back than the row says, which puts it clearly past a
        // day's edge: 24 hours become 86460 seconds and count as one day. 191 hours still have 59
        // minutes left before the eighth day.
        fixed.memory.bootDate = now.addSecs(-qint64(uptimeHours * 3600) - 60);
        PageFixture f("SpeedView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QTRY_COMPARE(fixed.measurements, 1);
        QQuickItem *item = f.find(gauge);
        QVERIFY(item);
        QCOMPARE(item->property("value").toString(), value);
        // A name other than "orange" or "red" stands for the normal colour, so a misspelt one in
        // the table would be taken for that as well.
        const QColor expected = color == "orange" ? Theme::orange() : color == "red" ? Theme::red() : Theme::security();
        QCOMPARE(colorOf(item), expected);
    }

    // Advice rows in table order; without any condition exactly the last three.
    void speedAdvice()
    {
        FixedService fixed;
        // The page works with the share in use, so small numbers do: 85 of 100 is exactly the
        // limit for the advice to quit programs. Eight days since the start bring up the advice to
        // restart.
        fixed.memory.total = 100;
        fixed.memory.used = 85;
        fixed.memory.bootDate = QDateTime::currentDateTimeUtc().addDays(-8);
        PageFixture f("SpeedView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QTRY_COMPARE(fixed.measurements, 1);
        // The names are gone through in a fixed order, so the list tells which rows are visible,
        // not where they stand. speedDiskAdvice compares their positions.
        const auto shown = [&] {
            QStringList names;
            for (const char *name :
                 {"restartTip", "quitTip", "diskTip", "backgroundTip", "updatesTip", "noRamCleanerTip"})
                if (f.find(name)->isVisible())
                    names.append(name);
            return names;
        };
        // Exactly 0.85 and pressure 1: no advice to quit.
        QCOMPARE(shown(), (QStringList{"restartTip", "backgroundTip", "updatesTip", "noRamCleanerTip"}));
        QCOMPARE(f.find("restartTip")->property("text").toString(),
                 QStringLiteral("Dein Mac läuft seit 8 Tagen. Ein Neustart räumt Arbeitsspeicher und hängende "
                                "Hintergrundprozesse auf."));
        QCOMPARE(f.text("header.value"), QStringLiteral("85 %"));

        // Memory is still at 85 of 100, so the advice to quit now comes from the pressure alone.
        // Without a start date there is no uptime to advise on, and the restart row goes.
        fixed.memory.pressure = 2;
        fixed.memory.bootDate.reset();
        f.click(f.find("measureButton"));
        QTRY_COMPARE(fixed.measurements, 2);
        QTRY_COMPARE(shown(), (QStringList{"quitTip", "backgroundTip", "updatesTip", "noRamCleanerTip"}));
        // With the pressure normal and little memory in use, what remains are the rows that depend
        // on no reading.
        fixed.memory.pressure = 1;
        fixed.memory.used = 10;
        f.click(f.find("measureButton"));
        QTRY_COMPARE(shown(), (QStringList{"backgroundTip", "updatesTip", "noRamCleanerTip"}));

        f.click(f.find("backgroundTipButton"));
        // The click only changes the router's selection; no other page is opened here.
        QCOMPARE(Router::shared()->selection(), Destination::Background);
    }

    // The header pulses and "Neu messen" is disabled for as long as a measurement runs, from its
    // start.
    void speedHeaderFollowsTheMeasurement()
    {
        // Declared before the service, so it is destroyed after it, and the coroutine below, which
        // holds a reference, does not outlive it.
        bool hold = true;
        FixedService fixed;
        fixed.service.processReading = [&]() -> QCoro::Task<QList<ProcessGroup>> {
            // Counted before the wait, so the test can see that the measurement has begun while it
            // is still held. Sleeping in the coroutine lets the event loop run on.
            ++fixed.measurements;
            while (hold)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            co_return fixed.groups;
        };
        PageFixture f("SpeedView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QTRY_COMPARE(fixed.measurements, 1);
        // The measurement cannot end before `hold` is cleared, so the three states can be compared
        // at once, without a retry.
        QVERIFY(fixed.service.isMeasuring());
        QVERIFY(f.eval("header.isBusy").toBool());
        QVERIFY(!f.find("measureButton")->isEnabled());
        hold = false;
        QTRY_VERIFY(!fixed.service.isMeasuring());
        QVERIFY(!f.eval("header.isBusy").toBool());
        QVERIFY(f.find("measureButton")->isEnabled());
    }

    // The uptime counts to the last measurement, not to the moment the page opened.
    void speedUptimeFollowsTheClock()
    {
        FixedService fixed;
        fixed.memory.total = 100;
        // 25 hours make one full day with an hour to spare, so the seconds the test takes cannot
        // change the result.
        fixed.memory.bootDate = QDateTime::currentDateTimeUtc().addSecs(-25 * 3600);
        PageFixture f("SpeedView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QTRY_COMPARE(fixed.measurements, 1);
        QCOMPARE(f.find("uptimeGauge")->property("value").toString(), QStringLiteral("1 Tag"));
        // As if the page had opened a day ago, an hour after the start.
        f.eval("now = new Date(Date.now() - 24 * 3600 * 1000)");
        // `now` is the moment the page counts to. Set back by 24 hours, it leaves 25 - 24 = 1 hour
        // of uptime, less than a day.
        QCOMPARE(f.find("uptimeGauge")->property("value").toString(), QStringLiteral("Heute"));
        // The start date is the same as before. The text can return to one day only if the
        // measurement brings `now` up to date.
        f.click(f.find("measureButton"));
        QTRY_COMPARE(fixed.measurements, 2);
        QTRY_COMPARE(f.find("uptimeGauge")->property("value").toString(), QStringLiteral("1 Tag"));
    }

    void speedProcessRows()
    {
        FixedService fixed;
        fixed.memory.total = 100;
        // Thirteen groups, one more than the page shows, with memory falling from 1000 to 988 so
        // that they come in order of size.
        for (int i = 0; i < 13; ++i)
            fixed.groups.append(process(QStringLiteral("App%1").arg(i), quint64(1000 - i), 1.0));
        fixed.groups[0].cpu = 150;
        fixed.groups[0].count = 3;
        // 50.4 and 50 are both shown as 50 %, but only the first is above the limit and turns
        // orange: the colour goes by the exact figure. 0.5 is there for the rounding and becomes 1
        // %.
        fixed.groups[1].cpu = 50.4;
        fixed.groups[2].cpu = 50;
        fixed.groups[2].count = 2;
        fixed.groups[3].cpu = 0.5;
        // A program without a bundle takes the place of App4 and keeps its memory of 996, so the
        // order stays intact.
        fixed.groups[4] = process("tool", 996, 0, 1, false);
        fixed.service.runningApplications = [] {
            RunningApplication app;
            app.pid = 42;
            app.bundlePath = QStringLiteral("/Applications/App0.app");
            return QList<RunningApplication>{app};
        };
        PageFixture f("SpeedView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QTRY_COMPARE(fixed.measurements, 1);
        // Once the line about measuring has gone, the rows of the first result are in place and
        // can be counted.
        QTRY_VERIFY(!f.find("measuringLine")->isVisible());

        // Only visible items count, since the page may keep others built. Twelve rows have eleven
        // dividers between them and none after the last.
        int rows = 0, dividers = 0;
        for (QQuickItem *item : itemsBelow(f.page)) {
            if (item->objectName().startsWith("processEntry_") && item->isVisible())
                ++rows;
            if (item->objectName() == QLatin1String("processDivider") && item->isVisible())
                ++dividers;
        }
        QCOMPARE(rows, 12);
        QCOMPARE(dividers, 11);
        // App12 is the thirteenth group. It may have no row at all or a hidden one; both are
        // accepted.
        const QQuickItem *thirteenth = f.find("processEntry_App12");
        QVERIFY(!thirteenth || !thirteenth->isVisible());

        // Gives text and colour together, so one comparison covers both.
        const auto cpu = [&](const QString &name) {
            QQuickItem *text = itemsBelow(f.find("processEntry_" + name), "processCpu").value(0);
            return std::pair(text->property("text").toString(), text->property("color").value<QColor>());
        };
        QCOMPARE(cpu("App0"), std::pair(QStringLiteral("150 % CPU"), Theme::orange()));
        QCOMPARE(cpu("App1").first, QStringLiteral("50 % CPU"));
        QCOMPARE(cpu("App1").second, Theme::orange());
        QCOMPARE(cpu("App2").first, QStringLiteral("50 % CPU"));
        QVERIFY(cpu("App2").second != Theme::orange());
        QCOMPARE(cpu("App3").first, QStringLiteral("1 % CPU"));

        const auto countLine = [&](const QString &name) {
            return itemsBelow(f.find("processEntry_" + name), "processCount").value(0);
        };
        // The number of processes is shown from two upwards; a group with a single one has no such
        // line.
        QVERIFY(countLine("App2")->isVisible());
        QCOMPARE(countLine("App2")->property("text").toString(), QStringLiteral("2 Prozesse"));
        QVERIFY(!countLine("App1")->isVisible());

        // Only App0's application runs: the others keep an invisible, disabled button in place.
        QQuickItem *quittable = f.find("quitGroupButton_App0");
        QQuickItem *other = f.find("quitGroupButton_tool");
        // The button is hidden by its opacity, not by `visible`, so it still takes up its place in
        // the row. That keeps the columns aligned, which the comparison of x checks.
        QVERIFY(quittable->isEnabled() && quittable->opacity() == 1);
        QVERIFY(!other->isEnabled() && other->opacity() == 0);
        // Laid out over a few passes on a loaded machine.
        QTRY_COMPARE(other->x(), quittable->x());

        // The dialog is cancelled on purpose: process number 42 is made up and might belong to
        // something else on the machine.
        f.click(quittable);
        QTRY_VERIFY(f.eval("quitDialog.visible").toBool());
        QCOMPARE(f.text("quitDialog.title"), QStringLiteral("App0 beenden?"));
        f.click(f.find("quitGroupDialogCancel"));
        QTRY_VERIFY(f.eval("pendingQuit === null").toBool());
    }

    // The window narrowed while the page is open: the page lays itself out again at once, fewer
    // gauges a row and every quit button in sight.
    void speedFollowsANarrowerWindow()
    {
        FixedService fixed;
        fixed.memory.total = 100;
        fixed.groups.append(process(QStringLiteral("App0"), 1000, 1.0));
        fixed.service.runningApplications = [] {
            RunningApplication app;
            app.pid = 42;
            app.bundlePath = QStringLiteral("/Applications/App0.app");
            return QList<RunningApplication>{app};
        };
        PageFixture f("SpeedView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QTRY_COMPARE(fixed.measurements, 1);
        // The window and the page are sized separately. The wide layout with four columns has to
        // be reached first, or the narrower one would not be a change.
        f.window.resize(1120, 720);
        f.page->setSize(QSizeF(1120, 720));
        QTRY_COMPARE(f.find("gauges")->property("columns").toInt(), 4);

        f.page->setSize(QSizeF(680, 720));
        f.window.resize(680, 720);
        // The right edge in the page's own coordinates. A missing item gives 1e9, which is beyond
        // any page width, so the comparison fails instead of following a null pointer.
        const auto rightEdge = [&](const char *name) {
            QQuickItem *item = f.find(QLatin1String(name));
            return item ? item->mapToItem(f.page, QPointF(item->width(), 0)).x() : 1e9;
        };
        // The number of columns is only required to fall; how many are left is for the page to
        // decide. The layout may need several passes, hence the retries.
        QTRY_VERIFY(f.find("gauges")->property("columns").toInt() < 4);
        QTRY_VERIFY2(rightEdge("processCard") <= f.page->width(),
                     qPrintable(QString::number(rightEdge("processCard"))));
        QTRY_VERIFY(rightEdge("quitGroupButton_App0") <= f.page->width());
        QTRY_VERIFY(rightEdge("gauges") <= f.page->width());
    }

    // A pass whose groups trade places shows the new order in the rows already built, and a group
    // that falls past the twelfth gets no row.
    void speedRowsFollowTheOrder()
    {
        FixedService fixed;
        fixed.memory.total = 100;
        QList<ProcessGroup> groups;
        // Exactly as many groups as the page shows. The load equals the number in the name, so it
        // can be told which group a row shows.
        for (int i = 0; i < 12; ++i)
            groups.append(process(QStringLiteral("App%1").arg(i), quint64(1000 - i), double(i)));
        fixed.groups = groups;
        PageFixture f("SpeedView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QTRY_COMPARE(fixed.measurements, 1);
        QTRY_VERIFY(f.find("processEntry_App11"));
        // Collects the rows from top to bottom. They are sorted by position because the order of
        // the items in the tree need not be the order on the screen.
        const auto rows = [&] {
            QList<QQuickItem *> found;
            for (QQuickItem *item : itemsBelow(f.page))
                if (item->objectName().startsWith("processEntry_"))
                    found.append(item);
            std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
            return found;
        };
        const QList<QQuickItem *> before = rows();
        QCOMPARE(before.size(), 12);

        // The order becomes App1, App0, App2, App3, App4, Newcomer, App5 and so on, which moves
        // App11 to the thirteenth place. The swapped groups keep their memory figures, 999 now
        // before 1000, so the page has to follow the list as given and not sort it itself.
        groups.swapItemsAt(0, 1);
        groups.insert(5, process("Newcomer", 995, 7));
        fixed.groups = groups;
        f.click(f.find("measureButton"));
        QTRY_COMPARE(fixed.measurements, 2);
        QTRY_VERIFY(f.find("processEntry_Newcomer"));
        QList<QQuickItem *> after = rows();
        QCOMPARE(after.size(), 12);
        // Compares pointers: the twelve rows are the same items as before, in the same places, and
        // only their contents have changed, as the names below show.
        QCOMPARE(after, before);
        QCOMPARE(after[0]->objectName(), QStringLiteral("processEntry_App1"));
        QCOMPARE(after[1]->objectName(), QStringLiteral("processEntry_App0"));
        QCOMPARE(after[5]->objectName(), QStringLiteral("processEntry_Newcomer"));
        QCOMPARE(itemsBelow(after[5], "processCpu").value(0)->property("text").toString(), QStringLiteral("7 % CPU"));
        QVERIFY(!f.find("processEntry_App11"));
    }

    // More than 90 % of the disk in use: its gauge turns orange and "Platz schaffen" leads to the
    // overview, after the first two rows.
    void speedDiskAdvice()
    {
        FixedService fixed;
        fixed.memory.total = 100;
        // Brings up the advice to quit programs, so the disk's row has one before it to be
        // compared with.
        fixed.memory.pressure = 2;
        // A twentieth free means 95 % in use, above the limit of 90 %. It must come after
        // FixedService, whose constructor sets half the disk free, and before the page measures.
        // An empty result means that the figure was stored.
        QVERIFY(
            Simulation::setState("volume", "important-available", QString::number(StorageInfo::current().total / 20))
                .isEmpty());
        PageFixture f("SpeedView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        QTRY_COMPARE(fixed.measurements, 1);
        QCOMPARE(colorOf(f.find("diskGauge")), Theme::orange());
        QVERIFY(f.find("quitTip")->isVisible() && f.find("diskTip")->isVisible());
        // The positions settle with the layout, so they are compared with a retry: quit, then
        // disk, then background.
        QTRY_VERIFY(f.find("quitTip")->y() < f.find("diskTip")->y());
        QTRY_VERIFY(f.find("diskTip")->y() < f.find("backgroundTip")->y());
        f.click(f.find("overviewTipButton"));
        QCOMPARE(Router::shared()->selection(), Destination::Overview);
    }

    // The loop measures again 5 s after a measurement; hidden, the page starts none.
    void speedLoopEndsWithThePage()
    {
        FixedService fixed;
        PageFixture f("SpeedView {}");
        QVERIFY2(f.error().isEmpty(), qPrintable(f.error()));
        // The loop: a second measurement about 5 s after the first. The limit only catches a hang:
        // a machine loaded far beyond its cores renders this page slowly.
        QTRY_COMPARE_WITH_TIMEOUT(fixed.measurements, 2, 60000);
        f.page->setVisible(false);
        // Read after the page is hidden, with no event loop in between, so a pass that had already
        // begun is included.
        const int made = fixed.measurements;
        // A second longer than the pause between two measurements, so a loop that was still
        // running would have raised the count by now.
        QTest::qWait(6000);
        QCOMPARE(fixed.measurements, made);
    }
};

// As in SecurityViewTest.cpp, the initializer is what matters: it adds the class before main
// starts the run.
static const bool registered = TestSuite::add<SystemPagesTest>();
#include "SystemPagesTest.moc"
