#include "DateText.h"
#include "Finish.h"
#include "MacSystemService.h"
#include "MalwareScanner.h"
#include "PropertyList.h"
#include "Shell.h"
#include "Simulation.h"
#include "TestFiles.h"
#include "TestTime.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Runs as anna inside a minimal sample Mac: the four protection tools in each of their states,
// XProtect's date as root sets it, the application list and removal of findings with her rights.
namespace {

const QString xprotect = MalwareScanner::xprotectInfo;

// A shell line run as the sandbox's root, through the administrator broker.
bool asRoot(const QString &script)
{
    Simulation::setState(QStringLiteral("admin"), QStringLiteral("password"), QStringLiteral("given"));
    const Shell::Result result = Shell::runBlocking(QStringLiteral("/usr/libexec/macsim/admin"), {script}, 30);
    if (result.status != 0)
        qWarning().noquote() << "as root:" << script << "→" << result.status << result.err;
    return result.status == 0;
}

bool touchXprotect(const QDateTime &when)
{
    return asRoot(QStringLiteral("touch -m -d @%1 '%2'").arg(when.toSecsSinceEpoch()).arg(xprotect));
}

void clearToolStates()
{
    for (const auto &[facility, key] : {std::pair{"spctl", "status"}, std::pair{"csrutil", "status"},
                                        std::pair{"socketfilterfw", "globalstate"}, std::pair{"fdesetup", "status"}})
        QFile::remove(Simulation::statePath(QString::fromUtf8(facility), QString::fromUtf8(key)));
}

} // namespace

class ProtectionSimTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        clearToolStates();
        MalwareScanner::toolTimeLimit = 90;
    }

    void toolStates_data()
    {
        QTest::addColumn<QString>("facility");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("check");
        QTest::addColumn<bool>("isOK");
        QTest::addColumn<bool>("isKnown");
        const QString passedGate = QStringLiteral("Prüft Programme aus dem Internet vor dem ersten Start.");
        QTest::newRow("Gatekeeper on") << "spctl"
                                       << "status"
                                       << "enabled" << 0 << true << true;
        QTest::newRow("Gatekeeper off") << "spctl"
                                        << "status"
                                        << "disabled" << 0 << false << true;
        QTest::newRow("Gatekeeper on stderr") << "spctl"
                                              << "status"
                                              << "enabled-on-stderr" << 0 << true << true;
        QTest::newRow("SIP on") << "csrutil"
                                << "status"
                                << "enabled" << 1 << true << true;
        QTest::newRow("SIP off") << "csrutil"
                                 << "status"
                                 << "disabled" << 1 << false << true;
        QTest::newRow("SIP custom") << "csrutil"
                                    << "status"
                                    << "custom" << 1 << false << true;
        QTest::newRow("firewall off") << "socketfilterfw"
                                      << "globalstate"
                                      << "off" << 2 << false << true;
        QTest::newRow("firewall on") << "socketfilterfw"
                                     << "globalstate"
                                     << "on" << 2 << true << true;
        QTest::newRow("firewall blocks all") << "socketfilterfw"
                                             << "globalstate"
                                             << "block-all" << 2 << true << true;
        QTest::newRow("FileVault on") << "fdesetup"
                                      << "status"
                                      << "on" << 3 << true << true;
        QTest::newRow("FileVault off") << "fdesetup"
                                       << "status"
                                       << "off" << 3 << false << true;
        QTest::newRow("FileVault deferred") << "fdesetup"
                                            << "status"
                                            << "deferred" << 3 << false << true;
        for (const auto &[facility, key, check] :
             {std::tuple{"spctl", "status", 0}, std::tuple{"csrutil", "status", 1},
              std::tuple{"socketfilterfw", "globalstate", 2}, std::tuple{"fdesetup", "status", 3}}) {
            QTest::addRow("%s crashes", facility) << facility << key << "crash" << check << false << false;
            QTest::addRow("%s floods", facility) << facility << key << "garbage" << check << false << true;
        }
    }

    void toolStates()
    {
        QFETCH(QString, facility);
        QFETCH(QString, key);
        QFETCH(QString, state);
        QFETCH(int, check);
        QFETCH(bool, isOK);
        QFETCH(bool, isKnown);
        Simulation::setState(facility, key, state);
        const QList<SecurityCheck> checks = MalwareScanner::systemChecksBlocking();
        QCOMPARE(checks.size(), 6);
        QCOMPARE(checks[check].isOK, isOK);
        QCOMPARE(checks[check].isKnown, isKnown);
        // The other tools as shipped: all on but the firewall.
        for (int i = 0; i < 4; ++i) {
            if (i != check)
                QCOMPARE(checks[i].isOK, i != 2);
        }
    }

    // As shipped: four of six, the firewall off and XProtect's data of the tree's date stale.
    void sampleDefaults()
    {
        const QList<SecurityCheck> checks = MalwareScanner::systemChecksBlocking();
        QStringList titles;
        QList<bool> passed;
        for (const SecurityCheck &c : checks) {
            titles.append(c.title);
            passed.append(c.isOK);
        }
        QCOMPARE(titles, (QStringList{"Gatekeeper", "Systemintegritätsschutz", "Firewall", "FileVault",
                                      "XProtect (Virenschutz von macOS)", "Sicherheitsupdates automatisch"}));
        QCOMPARE(passed, (QList<bool>{true, true, false, true, false, true}));
        QCOMPARE(checks[4].detail,
                 QStringLiteral("Version 5286, aktualisiert am 1. Mai 2024. Länger nicht aktualisiert – "
                                "prüfe die Updates."));
        QCOMPARE(checks[4].symbol, QStringLiteral("shield.lefthalf.filled"));
    }

    // A Mac without the four tools (a tree made without them): still six checks, the four unknown.
    void missingTools()
    {
        if (QFileInfo::exists(QStringLiteral("/usr/sbin/spctl")))
            QSKIP("the tools are there; the test made without them checks this");
        const QList<SecurityCheck> checks = MalwareScanner::systemChecksBlocking();
        QCOMPARE(checks.size(), 6);
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(!checks[i].isOK && !checks[i].isKnown, qPrintable(checks[i].title));
            QCOMPARE(checks[i].detail, MalwareScanner::notCheckedDetail);
        }
        QVERIFY(checks[5].isOK);
    }

    // Gatekeeper hanging alone: not "off" but not checked, and the score leaves it out.
    void hangingGatekeeper()
    {
        // The limit is shared: the five that answer must start within it on a busy machine too.
        MalwareScanner::toolTimeLimit = TestTime::scaled(2000) / 1000.0;
        Simulation::setState(QStringLiteral("spctl"), QStringLiteral("status"), QStringLiteral("hang"));
        MacSystemService service(nullptr);
        service.setChecks(MalwareScanner::systemChecksBlocking());
        const QList<SecurityCheck> checks = service.checks();
        QCOMPARE(checks[0].title, QStringLiteral("Gatekeeper"));
        QVERIFY(!checks[0].isKnown);
        QVERIFY(!checks[0].isOK);
        QCOMPARE(checks[0].detail, MalwareScanner::notCheckedDetail);
        for (int i = 1; i < 6; ++i)
            QVERIFY2(checks[i].isKnown, qPrintable(checks[i].title));
        // As shipped the others are SIP, FileVault and the updates on, the firewall and XProtect off.
        QCOMPARE(service.securityScore(), (SecurityScore{3, 5, 1}));
    }

    // A tool that never answers is ended at the limit and judged on what it wrote: nothing, so
    // its check is unknown. The others run at the same time, so the whole costs one limit.
    void hangingTools()
    {
        // Scaled, as the two tools that answer run under the same limit.
        const double limit = TestTime::scaled(1000) / 1000.0;
        MalwareScanner::toolTimeLimit = limit;
        for (const auto &[facility, key] :
             {std::pair{"spctl", "status"}, std::pair{"csrutil", "status"}, std::pair{"socketfilterfw", "globalstate"},
              std::pair{"fdesetup", "status"}})
            Simulation::setState(QString::fromUtf8(facility), QString::fromUtf8(key), QStringLiteral("hang"));
        QElapsedTimer clock;
        clock.start();
        const QList<SecurityCheck> checks = MalwareScanner::systemChecksBlocking();
        QCOMPARE(checks.size(), 6);
        for (int i = 0; i < 4; ++i)
            QVERIFY(!checks[i].isOK && !checks[i].isKnown);
        // One after the other, the four would take four limits.
        QVERIFY2(clock.elapsed() < 4 * limit * 1000, "the tools did not run at once");
    }

    // A slow tool holds the malware check at its first step: the checks are stored before the
    // launch items are read, and the progress texts come in the scan's order, each once.
    void securityScanWaitsForTheChecks()
    {
        MalwareScanner::toolTimeLimit = TestTime::scaled(1000) / 1000.0;
        Simulation::setState(QStringLiteral("spctl"), QStringLiteral("status"), QStringLiteral("hang"));
        MacSystemService service(nullptr);
        QStringList steps;
        connect(&service, &MacSystemService::securityProgressChanged, &service,
                [&] { steps.append(service.securityProgress()); });
        connect(&service, &MacSystemService::checksChanged, &service, [&] { steps.append(QStringLiteral("checks")); });
        finish(service.scanSecurity());
        const qsizetype apps = MalwareScanner::applicationBundles().size();
        QVERIFY(apps > 1);
        QStringList expected{QStringLiteral("Schutzfunktionen von macOS werden geprüft …"), QStringLiteral("checks"),
                             QStringLiteral("Startobjekte werden geprüft …"),
                             QStringLiteral("Programme werden geprüft …")};
        for (qsizetype k = 1; k <= apps; ++k)
            expected.append(QStringLiteral("Programme werden geprüft … %1 von %2").arg(k).arg(apps));
        QTRY_COMPARE(steps, expected);
        QCOMPARE(service.checks().size(), 6);
        QVERIFY(!service.checks()[0].isKnown);
        QVERIFY(service.hasScannedSecurity());
    }

    void xprotectDates_data()
    {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<bool>("fresh");
        QTest::newRow("59 days") << 59 << true;
        QTest::newRow("61 days") << 61 << false;
        QTest::newRow("in the future") << -3 << true;
    }

    void xprotectDates()
    {
        QFETCH(int, daysAgo);
        QFETCH(bool, fresh);
        const QDateTime when = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
        QVERIFY(touchXprotect(when));
        const SecurityCheck check = MalwareScanner::systemChecksBlocking().at(4);
        QCOMPARE(check.isOK, fresh);
        QCOMPARE(check.detail, QStringLiteral("Version 5286, aktualisiert am ") + DateText::abbreviated(when)
                                   + (fresh ? QStringLiteral(".")
                                            : QStringLiteral(". Länger nicht aktualisiert – prüfe die Updates.")));
    }

    // Without a version the text says "?"; the plist replaced by a folder or a FIFO holds nothing up.
    void xprotectWithoutVersion()
    {
        QVERIFY(asRoot(QStringLiteral("cp '%1' /private/tmp/xprotect.keep && printf '<plist><dict/></plist>' > '%1'")
                           .arg(xprotect)));
        QVERIFY(
            MalwareScanner::xprotectCheck(xprotect).detail.startsWith(QStringLiteral("Version ?, aktualisiert am ")));
        QVERIFY(asRoot(QStringLiteral("rm '%1' && mkfifo '%1'").arg(xprotect)));
        QVERIFY(MalwareScanner::xprotectCheck(xprotect).detail.startsWith(QStringLiteral("Version ?")));
        QVERIFY(asRoot(QStringLiteral("rm '%1' && mv /private/tmp/xprotect.keep '%1'").arg(xprotect)));
    }

    // Whether an application may be moved: she needs to write its folder and, since a folder that
    // changes parents rewrites its own "..", the bundle; in a sticky folder she also needs to own one.
    void canTrash()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto app = [](const QString &path) {
            return Finding{path, {}, {}, Finding::Level::Info, Finding::Kind::app()};
        };
        const auto path = [&dir](const char *p) { return dir.filePath(QString::fromUtf8(p)); };
        const auto mode = [](const QString &p, mode_t m) {
            QVERIFY(::chmod(QFile::encodeName(p).constData(), m) == 0);
        };
        for (const char *bundle : {"open/A.app", "readonly/B.app", "open/Locked.app"})
            QVERIFY(QDir().mkpath(path(bundle) + "/Contents"));
        mode(path("readonly"), 0555);
        mode(path("open/Locked.app"), 0555);

        QVERIFY(app(path("open/A.app")).canTrash());
        QVERIFY(!app(path("readonly/B.app")).canTrash());
        QVERIFY(!app(path("open/Locked.app")).canTrash());
        QVERIFY(!app(path("open/Gone.app")).canTrash());
        // In the sticky /Users/Shared: her own bundle, not root's.
        QVERIFY(QDir().mkpath(QStringLiteral("/Users/Shared/Mine.app/Contents")));
        QVERIFY(app(QStringLiteral("/Users/Shared/Mine.app")).canTrash());
        QVERIFY(asRoot(QStringLiteral("mkdir -p /Users/Shared/Root.app/Contents && chmod 777 /Users/Shared/Root.app")));
        QVERIFY(!app(QStringLiteral("/Users/Shared/Root.app")).canTrash());
        for (const auto scope : {LaunchItem::Scope::User, LaunchItem::Scope::AllUsers, LaunchItem::Scope::Daemon}) {
            const Finding launch{path("x.plist"), {}, {}, Finding::Level::Info, Finding::Kind::launchItem(scope, "x")};
            QCOMPARE(launch.canTrash(), scope == LaunchItem::Scope::User);
        }
        mode(path("readonly"), 0755);
        mode(path("open/Locked.app"), 0755);
    }

    // Her own bundle in the admin-writable /Applications may go; root's Notes may not; the move
    // takes only the bundle's own path.
    void applicationsAndTheirRemoval()
    {
        const QStringList bundles = MalwareScanner::applicationBundles();
        QVERIFY(bundles.contains(QStringLiteral("/Applications/Notes.app")));
        QVERIFY(bundles.contains(QStringLiteral("/Applications/Tidbit.app")));
        const Finding notes{"/Applications/Notes.app", "Notes", {"x"}, Finding::Level::Warning, Finding::Kind::app()};
        Finding tidbit{"/Applications/Tidbit.app", "Tidbit", {"x"}, Finding::Level::Info, Finding::Kind::app()};
        QVERIFY(!notes.canTrash());
        QVERIFY(tidbit.canTrash());

        // A link in ~/Applications named like a bundle moves as a link; its target stays.
        QVERIFY(QDir().mkpath(QStringLiteral("/Users/anna/Applications")));
        QVERIFY(QFile::link(QStringLiteral("/Applications/Notes.app"),
                            QStringLiteral("/Users/anna/Applications/Link.app")));
        MacSystemService service(nullptr);
        const Finding link{
            "/Users/anna/Applications/Link.app", "Link", {"x"}, Finding::Level::Warning, Finding::Kind::app()};
        service.setFindings({notes, link});
        finish(service.remove(link));
        QVERIFY(QFileInfo(QStringLiteral("/Users/anna/.Trash/Link.app")).isSymLink());
        QVERIFY(TestFiles::exists(QStringLiteral("/Applications/Notes.app/Contents/Info.plist")));
        QCOMPARE(service.findings(), QList<Finding>{notes});
        // Root's bundle cannot be moved: the message, and the finding stays.
        finish(service.remove(notes));
        QVERIFY(service.message().has_value());
        QVERIFY(service.message()->startsWith(QStringLiteral("„Notes“ konnte nicht in den Papierkorb gelegt werden.")));
        QCOMPARE(service.findings().size(), 1);
        QVERIFY(TestFiles::exists(QStringLiteral("/Applications/Notes.app/Contents/Info.plist")));
        // A bundle gone meanwhile is what the user wanted: it leaves the list without a failure.
        const Finding gone{"/Applications/Gone.app", "Gone", {"x"}, Finding::Level::Warning, Finding::Kind::app()};
        service.setMessage(std::nullopt);
        service.setFindings({notes, gone});
        finish(service.remove(gone));
        QCOMPARE(service.message(), std::nullopt);
        QCOMPARE(service.findings(), QList<Finding>{notes});
    }
};

QTEST_GUILESS_MAIN(ProtectionSimTest)
#include "ProtectionSimTest.moc"
