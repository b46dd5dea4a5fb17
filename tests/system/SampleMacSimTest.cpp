/*
 * Runs the service's background scan and security scan against the sample Mac and compares the
 * published results with fixed tables. Each slot builds its own service, starts the scan as a
 * coroutine and keeps the event loop turning until a flag is set, since the lists are read back
 * after the scan has ended. Rows are compared by position, so the sort order is part of what is
 * expected. The expected paths lie under anna's home, and the reason texts are German.
 */
#include "MacSystemService.h"

#include <QCoroTask>
#include <QTest>

// The default sample Mac as the hidden-programs and malware-check pages read it: the launch items
// of the three folders with their programs, owners and signatures, the hidden applications
// running, the protection checks and the findings of the review.
class SampleMacSimTest : public QObject
{
    Q_OBJECT

private slots:
    void backgroundOfTheSample()
    {
        MacSystemService service(nullptr);
        bool done = false;
        // The lambda captures nothing and takes both objects as parameters. Parameters are kept in
        // the coroutine's frame, while captures would go with the temporary lambda at the end of
        // this statement, before the scan resumes.
        [](MacSystemService &s, bool &flag) -> QCoro::Task<> {
            co_await s.scanBackground();
            flag = true;
        }(service, done);
        // Turns the event loop until the coroutine has set the flag, which happens after the
        // scan's last step. Comparing earlier would read half-filled lists.
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);

        using K = Signer::Kind;
        using S = LaunchItem::Scope;
        // One expected launch item. A null program stands for a property list that could not be
        // read, so it drives two checks below: no program, and isReadable false.
        struct Row {
            const char *owner;
            const char *label;
            S scope;
            const char *program;
            bool isScript;
            Signer signer;
        };
        const QString home = QStringLiteral("/Users/anna");
        // Ordered by owner without regard to case: local.backup stands between Example and
        // Pricefox. The findings in the other slot sort differently, with local.backup after
        // Wetterfrosch.
        const Row rows[] = {
            {"Apple", "com.apple.ReportCrash", S::Daemon, "/System/Library/CoreServices/ReportCrash", false, K::Apple},
            {"Driftwood", "com.driftwood.daemon", S::Daemon, "/Library/Application Support/Driftwood/driftwoodd", false,
             K::Missing},
            // No property list: listed under its file name, nothing known of what it runs.
            {"Example", "com.example.broken", S::User, nullptr, false, K::Missing},
            {"local.backup", "local.backup", S::User, "/Users/anna/bin/backup.sh", true, K::Unsigned},
            {"Pricefox", "com.pricefox.update", S::User,
             "/private/var/folders/zz/zyxvpxvq6csfxvn_n0000000000000/T/PriceFox/pricefox", false, K::Unsigned},
            {"Searchmarquis", "com.searchmarquis.agent", S::User,
             "/Users/anna/Library/Application Support/.searchmarquis/SearchMarquis", false, K::Unsigned},
            {"Skyline", "com.skylinesoft.Skyline.updater", S::AllUsers,
             "/Applications/Skyline.app/Contents/MacOS/Skyline", false,
             Signer(K::Developer, QStringLiteral("Skyline Software GmbH"))},
            {"Skyline Software GmbH", "com.skylinesoft.Skyline.helper", S::Daemon,
             "/Library/PrivilegedHelperTools/com.skylinesoft.Skyline.helper", false,
             Signer(K::Developer, QStringLiteral("Skyline Software GmbH"))},
            // The one-liner: sh runs inline code, so sh is the program and it counts as a script.
            {"Softupdate", "com.softupdate.helper", S::User, "/bin/sh", true, K::Unsigned},
            {"Syncdrop", "com.syncdrop.agent", S::User, "/Users/Shared/SyncDrop/syncdrop", false, K::Unsigned},
            {"Tidbit", "io.tidbit.sync", S::User, "/Users/anna/Library/Application Support/Tidbit/tidbit-sync", false,
             K::Adhoc},
        };
        const QList<LaunchItem> &items = service.launchItems();
        // Must come before the loop: a failed compare leaves the slot, so rows[i] is never read
        // past the end of the table.
        QCOMPARE(items.size(), qsizetype(std::size(rows)));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Row &row = rows[i];
            const LaunchItem &item = items.at(i);
            QCOMPARE(item.ownerName, QString::fromUtf8(row.owner));
            QCOMPARE(item.label, QString::fromUtf8(row.label));
            QCOMPARE(item.scope, row.scope);
            // The program is an optional, so an unknown program has to be nullopt; an empty string
            // would not match.
            QCOMPARE(item.program, row.program ? std::optional(QString::fromUtf8(row.program)) : std::nullopt);
            QCOMPARE(item.isReadable, row.program != nullptr);
            QCOMPARE(item.isScript, row.isScript);
            // Compares kind and name together, so a developer signature with another team name
            // fails too. The failure text gives the label, because the row number alone says
            // little.
            QVERIFY2(item.signer == row.signer, qPrintable(item.label + ": " + item.signer.text()));
        }
        // Index 10 is io.tidbit.sync and index 3 below is local.backup. Both follow the table
        // above, so a new row before them shifts these numbers.
        QVERIFY(items.at(10).keepAlive && items.at(10).runsAtLogin);
        QVERIFY(items.at(3).disabled);

        QStringList hidden;
        // Folds name, parent application and kind into one string, with "-" for no parent, so that
        // a single compare shows the whole list when it fails.
        for (const HiddenApp &app : service.hiddenApps())
            hidden.append(app.name + "|" + app.parentApp.value_or("-") + "|" + (app.isMenuBar ? "menu" : "none"));
        QCOMPARE(hidden, (QStringList{"NimbusAgent|-|none", "SkylineHelper|Skyline|none", "Tidbit|-|menu",
                                      "updatehelper|-|menu"}));
    }

    // The malware check of the sample: four of six checks pass, and the findings in their order.
    void malwareCheckOfTheSample()
    {
        MacSystemService service(nullptr);
        bool done = false;
        [](MacSystemService &s, bool &flag) -> QCoro::Task<> {
            co_await s.scanSecurity();
            flag = true;
        }(service, done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
        QCOMPARE(service.securityScore(), (SecurityScore{4, 6}));
        QStringList findings;
        // The level is written as its number: 2 sorts first, then 1, then 0, and within a level
        // the names go by code point. Launch items read "owner · label", so Tidbit can appear
        // twice, once as a job and once by its plain name.
        for (const Finding &finding : service.findings())
            findings.append(QString::number(int(finding.level)) + "|" + finding.name);
        QCOMPARE(
            findings,
            (QStringList{"2|Pricefox · com.pricefox.update", "2|SearchMine Toolbar", "2|Syncdrop · com.syncdrop.agent",
                         "1|Example · com.example.broken", "1|Photo Resizer", "1|Quick Rename", "1|Renderfarm",
                         "1|Searchmarquis · com.searchmarquis.agent", "1|Softupdate · com.softupdate.helper",
                         "1|Tidbit · io.tidbit.sync", "1|Wetterfrosch", "1|local.backup · local.backup",
                         "0|Chrome Updater", "0|Driftwood · com.driftwood.daemon", "0|Tidbit"}));
        // Index 1 is SearchMine Toolbar, the second entry of the list just compared. Its reasons
        // are checked in order as well.
        QCOMPARE(service.findings().at(1).reasons,
                 (QStringList{"Name passt zu bekannter Mac-Adware", "Programm ist nicht signiert"}));
        QCOMPARE(service.findings().at(1).url, QStringLiteral("/Users/anna/Applications/SearchMine Toolbar.app"));
        QVERIFY(service.findings().at(1).canTrash());
    }
};

QTEST_GUILESS_MAIN(SampleMacSimTest)
#include "SampleMacSimTest.moc"
