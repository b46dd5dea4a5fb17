#include "MacSystemService.h"

#include <QCoroTask>
#include <QTest>

// The default sample Mac as the hidden-programs page reads it: the launch items of the three
// folders with their programs, owners and signatures, and the hidden applications running.
class SampleMacSimTest : public QObject
{
    Q_OBJECT

private slots:
    void backgroundOfTheSample()
    {
        MacSystemService service(nullptr);
        bool done = false;
        [](MacSystemService &s, bool &flag) -> QCoro::Task<> {
            co_await s.scanBackground();
            flag = true;
        }(service, done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);

        using K = Signer::Kind;
        using S = LaunchItem::Scope;
        struct Row {
            const char *owner;
            const char *label;
            S scope;
            const char *program;
            bool isScript;
            Signer signer;
        };
        const QString home = QStringLiteral("/Users/anna");
        const Row rows[] = {
            {"Apple", "com.apple.ReportCrash", S::Daemon, "/System/Library/CoreServices/ReportCrash", false, K::Apple},
            {"Driftwood", "com.driftwood.daemon", S::Daemon, "/Library/Application Support/Driftwood/driftwoodd", false,
             K::Missing},
            {"local.backup", "local.backup", S::User, "/Users/anna/bin/backup.sh", true, K::Unsigned},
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
            {"Tidbit", "io.tidbit.sync", S::User, "/Users/anna/Library/Application Support/Tidbit/tidbit-sync", false,
             K::Adhoc},
        };
        const QList<LaunchItem> &items = service.launchItems();
        QCOMPARE(items.size(), qsizetype(std::size(rows)));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Row &row = rows[i];
            const LaunchItem &item = items.at(i);
            QCOMPARE(item.ownerName, QString::fromUtf8(row.owner));
            QCOMPARE(item.label, QString::fromUtf8(row.label));
            QCOMPARE(item.scope, row.scope);
            QCOMPARE(item.program, QString::fromUtf8(row.program));
            QCOMPARE(item.isScript, row.isScript);
            QVERIFY2(item.signer == row.signer, qPrintable(item.label + ": " + item.signer.text()));
        }
        QVERIFY(items.at(7).keepAlive && items.at(7).runsAtLogin);
        QVERIFY(items.at(2).disabled);

        QStringList hidden;
        for (const HiddenApp &app : service.hiddenApps())
            hidden.append(app.name + "|" + app.parentApp.value_or("-") + "|" + (app.isMenuBar ? "menu" : "none"));
        QCOMPARE(hidden, (QStringList{"NimbusAgent|-|none", "SkylineHelper|Skyline|none", "Tidbit|-|menu",
                                      "updatehelper|-|menu"}));
    }
};

QTEST_GUILESS_MAIN(SampleMacSimTest)
#include "SampleMacSimTest.moc"
