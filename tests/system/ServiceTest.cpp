/*
 * Drives MacSystemService with launch folders, running applications, quit requests, application
 * listings and protection checks supplied by the tests, so the results do not depend on what the
 * host happens to run. Each test replaces the service's hooks first, then finishes a scan or
 * reading, then compares lists, messages and counted signals. Much of it is about order: which
 * signal comes first, what a flag says when another changes, and what waits for what. One test
 * leaves the service aside and measures the process sampler directly.
 */
#include "Finish.h"
#include "MacSystemService.h"
#include "PropertyList.h"
#include "TestFiles.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a running application from the few values a test cares about. Without a bundle the
// executable is named after the pid, so app(6, {}, {}, ...) runs /opt/bin/6 and can be recognised
// by the name 6. The start ticks default to 7; tests of quitting pass their own, since pid and
// ticks together identify a process.
RunningApplication app(qint32 pid, const QString &bundle, const QString &name, ActivationPolicy policy,
                       const QString &identifier = {}, quint64 startTicks = 7)
{
    RunningApplication a;
    a.pid = pid;
    a.bundlePath = bundle;
    a.executablePath = bundle.isEmpty() ? QStringLiteral("/opt/bin/%1").arg(pid) : bundle + "/Contents/MacOS/x";
    a.localizedName = name;
    a.activationPolicy = policy;
    a.bundleIdentifier = identifier;
    a.startTicks = startTicks;
    return a;
}

// A process row with just a key, name and bundle. The name is the last part of the key:
// /usr/bin/tool gives tool. nullopt marks a program without a bundle.
ProcessGroup group(const QString &key, std::optional<QString> bundle)
{
    ProcessGroup g;
    g.key = key;
    g.name = key.section('/', -1);
    g.bundleURL = std::move(bundle);
    return g;
}

} // namespace

// The service on the host, with injected launch folders and running applications.
class ServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void startsEmptyWithMemoryFigures()
    {
        MacSystemService service(nullptr);
        QVERIFY(service.launchItems().isEmpty());
        QVERIFY(service.hiddenApps().isEmpty());
        QVERIFY(service.processes().isEmpty());
        // Two different questions: whether a scan is running now and whether one has ever
        // finished. A fresh service answers no to both, which tells "not looked yet" from "looked
        // and found nothing".
        QVERIFY(!service.isScanningBackground() && !service.hasScannedBackground() && !service.isMeasuring());
        QVERIFY(!service.message());
        // Memory figures are there from construction, before any measurement has been asked for.
        QVERIFY(service.memory().total > 0);
    }

    void announcesChangesOnly()
    {
        MacSystemService service(nullptr);
        QSignalSpy items(&service, &MacSystemService::launchItemsChanged);
        QSignalSpy memory(&service, &MacSystemService::memoryChanged);
        QSignalSpy processes(&service, &MacSystemService::processesChanged);
        QSignalSpy message(&service, &MacSystemService::messageChanged);
        service.runningApplications = [] { return QList<RunningApplication>{}; };
        LaunchItem item;
        item.plist = QStringLiteral("/a.plist");
        // The launch items are compared before they are announced: the same list set twice gives
        // one signal. Memory, processes and system updates below are announced on each call, equal
        // or not, hence their count of two.
        service.setLaunchItems({item});
        service.setLaunchItems({item});
        QCOMPARE(items.count(), 1);
        service.setMemory(service.memory());
        service.setMemory(service.memory());
        QCOMPARE(memory.count(), 2);
        service.setProcesses({});
        service.setProcesses({});
        QCOMPARE(processes.count(), 2);
        QSignalSpy updates(&service, &MacSystemService::systemUpdatesChanged);
        service.setSystemUpdates({SystemUpdate{QStringLiteral("macOS 14.5"), true}});
        service.setSystemUpdates({SystemUpdate{QStringLiteral("macOS 14.5"), true}});
        QCOMPARE(updates.count(), 2);
        // The last writer wins; null from QML clears.
        service.setMessage(QStringLiteral("eins"));
        service.setMessage(QStringLiteral("zwei"));
        QCOMPARE(service.messageValue().toString(), QStringLiteral("zwei"));
        // A null assigned in QML arrives as a variant holding nullptr. It has to clear the message
        // and not become an empty text.
        service.setMessageValue(QVariant::fromValue(nullptr));
        QVERIFY(!service.message());
        // Three signals: eins, zwei and the clearing.
        QCOMPARE(message.count(), 3);
        // An empty text is still a message.
        service.setMessageValue(QString());
        QVERIFY(service.message().has_value());
    }

    void scanReadsBothLists()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(dir.path() + "/agents"));
        QVERIFY(PropertyList::writeFile(dir.path() + "/agents/com.maker.agent.plist",
                                        QVariantMap{{"Label", "com.maker.agent"}}, PropertyList::Format::Xml));
        MacSystemService service(nullptr);
        // Makes pid 99 the service's own process. Its entry below is an accessory and would
        // otherwise count as a hidden application.
        service.ownPid = 99;
        // The second folder does not exist. It must add nothing and must not stop the first from
        // being read.
        service.launchFolders = {{dir.path() + "/agents", LaunchItem::Scope::User},
                                 {dir.path() + "/missing", LaunchItem::Scope::Daemon}};
        // A program that calls itself Apple's but has no Apple signature is listed; an executable
        // without a bundle is listed under its file name.
        service.runningApplications = [] {
            // Four cases: an accessory claiming an Apple identifier, a bundle-less program with no
            // name, a regular application, which is not hidden, and the service itself. The first
            // two are expected in the list.
            return QList<RunningApplication>{
                app(5, QStringLiteral("/Users/anna/Library/Application Support/updatehelper.app"), "updatehelper",
                    ActivationPolicy::Accessory, "com.apple.updatehelper"),
                app(6, {}, {}, ActivationPolicy::Prohibited),
                app(7, "/Applications/Doc.app", "Doc", ActivationPolicy::Regular),
                app(99, "/Applications/Clearnook.app", "Clearnook", ActivationPolicy::Accessory),
            };
        };
        QSignalSpy busy(&service, &MacSystemService::isScanningBackgroundChanged);
        // The busy flag clears before the done flag turns on.
        std::optional<bool> busyWhenDone;
        // Notes the busy flag at the very moment the done flag changes. Reading it after the scan
        // would not show the order of the two.
        connect(&service, &MacSystemService::hasScannedBackgroundChanged, &service,
                [&] { busyWhenDone = service.isScanningBackground(); });
        finish(service.scanBackground());
        // The optional stays empty if the signal never came, and an empty optional is not equal to
        // false, so a missing signal fails here too.
        QCOMPARE(busyWhenDone, false);
        QCOMPARE(service.launchItems().size(), 1);
        // The property list holds nothing but a label, so the owner shown is drawn from
        // com.maker.agent, which is also the file's name: Maker.
        QCOMPARE(service.launchItems().first().ownerName, QStringLiteral("Maker"));
        QCOMPARE(service.hiddenApps().size(), 2);
        // Pid 6 has neither name nor bundle, so the file name of /opt/bin/6 stands in for it.
        QCOMPARE(service.hiddenApps().at(0).name, QStringLiteral("6"));
        QCOMPARE(service.hiddenApps().at(0).bundleURL, std::nullopt);
        QCOMPARE(service.hiddenApps().at(1).name, QStringLiteral("updatehelper"));
        QVERIFY(!service.isScanningBackground());
        QVERIFY(service.hasScannedBackground());
        // One change to busy and one back. A flag set again to the value it already had would
        // raise the count.
        QCOMPARE(busy.count(), 2);

        // All folders missing: empty lists, flags as before.
        service.launchFolders = {{dir.path() + "/none", LaunchItem::Scope::User}};
        service.runningApplications = [] { return QList<RunningApplication>{}; };
        finish(service.scanBackground());
        // A scan that finds nothing empties the lists of the scan before; old rows must not
        // linger.
        QVERIFY(service.launchItems().isEmpty());
        QVERIFY(service.hiddenApps().isEmpty());
        QVERIFY(!service.isScanningBackground() && service.hasScannedBackground());
    }

    // quit acts only on the same process: a stale start time or an ended pid do nothing; a refusal
    // is told; an accepted request refreshes the list after the pause and measures once.
    void quitByPidAndStartTicks()
    {
        MacSystemService service(nullptr);
        // Shortens the pause between an accepted quit and the refresh, so the test does not sit
        // through the normal one.
        service.quitRefreshDelayMs = 50;
        // Captured by reference in the hook below, so taking A out of this list later changes what
        // the next reading returns.
        QList<RunningApplication> running{app(10, "/Applications/A.app", "A", ActivationPolicy::Accessory, "a", 100),
                                          app(11, {}, {}, ActivationPolicy::Prohibited, {}, 200)};
        service.runningApplications = [&running] { return running; };
        // Looked up in the last reading, made off the main thread.
        finish(service.readRunningApplications());
        QList<qint32> asked;
        bool accept = false;
        // Stands in for the real quit request: it notes whom it was asked to end and answers with
        // the current value of accept, which the test flips halfway.
        service.terminate = [&](const RunningApplication &a) {
            asked.append(a.pid);
            return accept;
        };

        // Pid 10 is running, but with ticks 100, not 101. Matching on the pid alone could end a
        // process that merely inherited the number.
        service.quit(10, 101); // the pid now names another process
        service.quit(12, 0);   // ended
        QVERIFY(asked.isEmpty());
        QVERIFY(!service.message());

        service.quit(10, 100);
        // The refusal is told during the call itself; no event loop runs in between.
        QCOMPARE(service.message(), QStringLiteral("A hat sich nicht beenden lassen."));
        service.quit(11, 200);
        // Pid 11 has no name, so the message falls back to a general wording instead of starting
        // with a blank.
        QCOMPARE(service.message(), QStringLiteral("Das Programm hat sich nicht beenden lassen."));
        QCOMPARE(asked, (QList<qint32>{10, 11}));

        service.setMessage(std::nullopt);
        accept = true;
        QSignalSpy hidden(&service, &MacSystemService::hiddenAppsChanged);
        QSignalSpy processes(&service, &MacSystemService::processesChanged);
        service.quit(10, 100);
        // Removed after the accepted request and before the event loop runs again, so the delayed
        // refresh finds A gone, as if it had ended meanwhile.
        running.removeFirst();
        // The process list is the later of the two results, so once it has been announced the
        // hidden applications must have been refreshed as well.
        QTRY_COMPARE_WITH_TIMEOUT(processes.count(), 1, 20000);
        // The list was empty until now, as no scan has run. The refresh fills it once with pid 11,
        // the one program left.
        QCOMPARE(hidden.count(), 1);
        QCOMPARE(service.hiddenApps().size(), 1);
        QCOMPARE(service.hiddenApps().first().pid, 11);
        QVERIFY(!service.isMeasuring());
        QVERIFY(!service.message());
    }

    void runningAppAndQuittableRows()
    {
        MacSystemService service(nullptr);
        // Clearnook below has pid 3, so the service sees itself in the list and must not offer to
        // quit itself.
        service.ownPid = 3;
        service.runningApplications = [] {
            return QList<RunningApplication>{
                app(1, "/Applications/A.app", "A first", ActivationPolicy::Regular),
                app(2, "/Applications/A.app", "A second", ActivationPolicy::Regular),
                app(3, "/Applications/Clearnook.app", "Clearnook", ActivationPolicy::Regular),
                app(4, "/System/Library/CoreServices/Finder.app", "Finder", ActivationPolicy::Regular,
                    "com.apple.finder"),
            };
        };
        finish(service.readRunningApplications());
        // Two instances share the bundle and the first in the list is taken. The trailing slash
        // here and the double slash in the next line must not keep the paths from matching.
        QCOMPARE(service.runningApp(group("/Applications/A.app", "/Applications/A.app/"))->pid, 1);
        QCOMPARE(service.runningApp(group("/Applications/A.app", "/Applications//A.app"))->pid, 1);
        // No match in two ways: a row without a bundle cannot belong to an application, and B.app
        // is not among the running ones.
        QVERIFY(!service.runningApp(group("/usr/bin/tool", std::nullopt)));
        QVERIFY(!service.runningApp(group("/Applications/B.app", "/Applications/B.app")));

        service.setProcesses(
            {group("/Applications/A.app", "/Applications/A.app"), group("/usr/bin/tool", std::nullopt),
             group("/Applications/Clearnook.app", "/Applications/Clearnook.app"),
             group("/System/Library/CoreServices/Finder.app", "/System/Library/CoreServices/Finder.app"),
             group("/Applications/B.app", "/Applications/B.app")});
        // One of five rows is left. The tool has no bundle, Clearnook is the service's own
        // process, the Finder is not offered, and B.app is not running.
        QCOMPARE(service.quittableProcessKeys(), QStringList{"/Applications/A.app"});
    }

    void openSettingsOpensTheSettingsUrl()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The log read back below lies in this folder, so the folder is made before the call.
        QVERIFY(QDir().mkpath(root.path() + "/private/var/macsim"));
        qputenv("MACSIM_ROOT", root.path().toUtf8());
        MacSystemService::openSettings(QStringLiteral("com.apple.LoginItems-Settings.extension"));
        // Cleared before the first check that could leave the slot early; otherwise the tests
        // after this one would go on inside a temporary folder that is gone.
        qunsetenv("MACSIM_ROOT");
        const QByteArray log = TestFiles::readFile(root.path() + "/private/var/macsim/events.log");
        // Matches the fields with their tabs and the line end, so a longer address that merely
        // begins the same way does not pass.
        QVERIFY2(
            log.contains("\tworkspace\topen-url\tx-apple.systempreferences:com.apple.LoginItems-Settings.extension\n"),
            log.constData());
    }

    // The security scan: its progress texts in order, the checks, both reviews joined and sorted,
    // and the flags; a rescan whose findings changed only in level is shown.
    // Each reading of the processor figures takes its own two samples a second apart: none counts
    // from a sample an earlier reading took, however recent. The use is per that second.
    void processFiguresSampleTheirOwnSecond()
    {
        QElapsedTimer clock;
        clock.start();
        // Filled from the worker and read here after finish has returned, so the two threads do
        // not use the list at the same time.
        QList<qint64> taken; // by one reader after the other, on a worker
        quint64 cpu = 0;
        // The sampler is shared, as it is handed to both readings. Whatever it might remember from
        // the first one would show in the second.
        auto sampler = std::make_shared<PerformanceProbe::ProcessSampler>([&] {
            taken.append(clock.elapsed());
            // One process, pid 7, whose processor time grows by the same amount from sample to
            // sample. The growth, not the total, makes the figure.
            const PerformanceProbe::Sample sample{{7, {100, cpu, QStringLiteral("/opt/busy")}}};
            cpu += 500000000; // half a second of processor time between any two samples
            return sample;
        });
        for (int figure = 0; figure < 2; ++figure) {
            const QList<ProcessGroup> groups = finish(PerformanceProbe::ProcessSampler::topProcesses(sampler));
            QCOMPARE(groups.size(), 1);
            // Half a second of processor time over one second is 50 percent. The match is exact
            // although timers drift, because the figure is taken per nominal second and not per
            // measured time.
            QCOMPARE(groups[0].cpu, 50.0);
        }
        // Two readings with two samples each. Reusing the last sample of the first reading would
        // leave three.
        QCOMPARE(taken.size(), 4);
        // A timer may fire a little early, never much.
        for (int first : {0, 2})
            QVERIFY2(taken[first + 1] - taken[first] >= 900,
                     qPrintable(QStringLiteral("samples %1 ms apart").arg(taken[first + 1] - taken[first])));
    }

    void securityScanPublishesInOrder()
    {
        // Not in the build folder: the checkout may lie in a temporary folder, itself a risky
        // place to start from. /var/tmp is none (on a Mac it is /private/var/tmp).
        QTemporaryDir dir(QStringLiteral("/var/tmp/clearnook-security-XXXXXX"));
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(dir.path() + "/agents"));
        // A script agent (warning) and one whose program is gone (info), in a folder of the machine.
        const QString gone =
            QStringLiteral("/Library/Application Support/Gone %1/").arg(QCoreApplication::applicationPid());
        // A precondition: the program of a.gone must really be missing. The process number in the
        // path keeps it apart from whatever the machine holds.
        QVERIFY(!QFileInfo::exists(gone));
        QVERIFY(TestFiles::writeFile(dir.path() + "/bin/run.sh", "#!/bin/sh\n"));
        // The program is sh with a script file that exists, so the finding is about a script and
        // not about something missing.
        QVERIFY(PropertyList::writeFile(
            dir.path() + "/agents/b.plist",
            QVariantMap{{"Label", "b.agent"},
                        {"ProgramArguments", QVariantList{"/bin/sh", dir.path() + "/bin/run.sh"}}},
            PropertyList::Format::Xml));
        QVERIFY(PropertyList::writeFile(dir.path() + "/agents/a.plist",
                                        QVariantMap{{"Label", "a.gone"}, {"Program", gone + "gone"}},
                                        PropertyList::Format::Xml));
        // Unsigned applications: one named like adware.
        for (const char *name : {"Tool.app", "Genieo Helper.app"})
            QVERIFY(TestFiles::writeFile(dir.path() + "/Applications/" + name + "/Contents/Info.plist", "<plist/>"));

        MacSystemService service(nullptr);
        service.launchFolders = {{dir.path() + "/agents", LaunchItem::Scope::User}};
        service.runningApplications = [] { return QList<RunningApplication>{}; };
        // Limits the review to the two bundles made above; the applications installed on the host
        // stay out of the findings.
        service.applicationListing = [&dir] {
            return MalwareScanner::applicationBundles({dir.path() + "/Applications"});
        };
        int passing = 4;
        // The lambda is a coroutine with a capture, which works because the service's field keeps
        // the lambda alive and passing outlives the scan. With passing at 4, checks 0 to 3 pass
        // and 4 and 5 fail, giving the score 4 of 6.
        service.checksReading = [&passing]() -> QCoro::Task<QList<SecurityCheck>> {
            QList<SecurityCheck> checks;
            for (int i = 0; i < 6; ++i)
                checks.append({QString::number(i), {}, i < passing, {}});
            co_return checks;
        };
        // Before the first scan there are no checks, so the score is 0 of 0 and not 0 of 6.
        QCOMPARE(service.securityScore(), (SecurityScore{0, 0}));
        QStringList progress;
        connect(&service, &MacSystemService::securityProgressChanged, &service,
                [&] { progress.append(service.securityProgress()); });
        QSignalSpy busy(&service, &MacSystemService::isScanningSecurityChanged);
        std::optional<bool> busyWhenDone;
        connect(&service, &MacSystemService::hasScannedSecurityChanged, &service,
                [&] { busyWhenDone = service.isScanningSecurity(); });
        finish(service.scanSecurity());
        QCOMPARE(busyWhenDone, false);
        // Polls instead of comparing at once, which leaves room for a text delivered through the
        // event loop after the scan's task has ended. Five texts: one for the checks, one for the
        // launch items, and three for the applications, the last two counting to 2.
        QTRY_COMPARE(progress.size(), 5);
        QCOMPARE(progress, (QStringList{"Schutzfunktionen von macOS werden geprüft …", "Startobjekte werden geprüft …",
                                        "Programme werden geprüft …", "Programme werden geprüft … 1 von 2",
                                        "Programme werden geprüft … 2 von 2"}));
        QCOMPARE(service.securityScore(), (SecurityScore{4, 6}));
        // QML reads it as .ok and .total.
        const QVariant score = service.property("securityScore");
        // Goes the way QML does, through the meta-object. A type without one would leave .ok and
        // .total undefined there while the C++ compare above still passed.
        const QMetaObject *meta = score.metaType().metaObject();
        QVERIFY(meta);
        QCOMPARE(meta->property(meta->indexOfProperty("ok")).readOnGadget(score.constData()).toInt(), 4);
        QCOMPARE(meta->property(meta->indexOfProperty("total")).readOnGadget(score.constData()).toInt(), 6);
        QStringList names;
        for (const Finding &f : service.findings())
            names.append(f.name + "|" + QString::number(int(f.level)));
        // Danger, then the warnings by code point (upper case first), then the info.
        QCOMPARE(names, (QStringList{"Genieo Helper|2", "Tool|1", "b.agent · b.agent|1", "a.gone · a.gone|0"}));
        // Levels 2 and 1 count as serious: Genieo Helper, Tool and b.agent. The leftover a.gone is
        // level 0.
        QCOMPARE(service.seriousFindings().size(), 3);
        QCOMPARE(service.launchItems().size(), 2);
        // The security scan reads the launch items too, so it also counts as a background scan.
        QVERIFY(service.hasScannedSecurity() && service.hasScannedBackground());
        QVERIFY(!service.isScanningSecurity());
        QCOMPARE(busy.count(), 2);

        // Same findings, one level changed: the models show it; the checks are announced again.
        QSignalSpy checksAnnounced(&service, &MacSystemService::checksChanged);
        // The same file and label, now with a program that does not exist: b.agent drops from
        // warning to info, while name and path of the finding stay the same.
        QVERIFY(PropertyList::writeFile(dir.path() + "/agents/b.plist",
                                        QVariantMap{{"Label", "b.agent"}, {"Program", gone + "none"}},
                                        PropertyList::Format::Xml));
        finish(service.scanSecurity());
        // The six checks have the same outcome as before and are announced all the same.
        QCOMPARE(checksAnnounced.count(), 1);
        auto *model = service.findingsModel();
        QStringList shown;
        // Looks the role number up by its name. QML binds to the names, so the numbers may change
        // without breaking this.
        const int nameRole = model->roleNames().key("name");
        const int levelRole = model->roleNames().key("levelValue");
        for (int row = 0; row < model->count(); ++row)
            shown.append(model->data(model->index(row), nameRole).toString() + "|"
                         + model->data(model->index(row), levelRole).toString());
        // b.agent moves behind a.gone because both are now level 0 and sort by name. A model that
        // compared findings by name or path alone would still show the old level.
        QCOMPARE(shown, (QStringList{"Genieo Helper|2", "Tool|1", "a.gone · a.gone|0", "b.agent · b.agent|0"}));
        // The two part models split the four findings: two serious, two harmless.
        QCOMPARE(service.seriousFindingsModel()->count(), 2);
        QCOMPARE(service.harmlessFindingsModel()->count(), 2);

        // Slow checks come first: the launch items and the applications wait for them, and the
        // checks are stored before the launch items are read.
        bool release = false;
        // Holds the checks open until release is set, looking every 10 ms. Sleeping with co_await
        // gives the event loop back; a plain loop would block the thread that has to set the flag.
        service.checksReading = [&release]() -> QCoro::Task<QList<SecurityCheck>> {
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            co_return QList<SecurityCheck>{{QStringLiteral("0"), {}, true, {}}};
        };
        QStringList steps;
        connect(&service, &MacSystemService::checksChanged, &service, [&] { steps.append(QStringLiteral("checks")); });
        // Records the order of the two signals. The launch items have not changed since the last
        // scan, so the test does not insist on their signal, just that the checks come first.
        connect(&service, &MacSystemService::launchItemsChanged, &service,
                [&] { steps.append(QStringLiteral("launch items")); });
        progress.clear();
        // Starts the scan without waiting for it; finish would never return here, as release is
        // set further down.
        service.startSecurityScan();
        // Long enough for about twenty looks at the flag. A scan that did not wait for the checks
        // would have moved on to its second text by then.
        QTest::qWait(200);
        QCOMPARE(progress, QStringList{QStringLiteral("Schutzfunktionen von macOS werden geprüft …")});
        QVERIFY(steps.isEmpty());
        QVERIFY(service.isScanningSecurity());
        release = true;
        QTRY_VERIFY(!service.isScanningSecurity());
        QTRY_COMPARE(progress.size(), 5);
        QCOMPARE(progress, (QStringList{"Schutzfunktionen von macOS werden geprüft …", "Startobjekte werden geprüft …",
                                        "Programme werden geprüft …", "Programme werden geprüft … 1 von 2",
                                        "Programme werden geprüft … 2 von 2"}));
        // value(0) gives an empty string when nothing was recorded, so a missing signal fails the
        // compare instead of reading outside the list.
        QCOMPARE(steps.value(0), QStringLiteral("checks"));
        // The single check of this reading replaces the six of the one before; the score is not
        // added up.
        QCOMPARE(service.securityScore(), (SecurityScore{1, 1}));
    }
};

QTEST_GUILESS_MAIN(ServiceTest)
#include "ServiceTest.moc"
