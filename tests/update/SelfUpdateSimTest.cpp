#include "Defaults.h"
#include "SelfUpdater.h"
#include "Simulation.h"
#include "TestFiles.h"

#include <QCoroTask>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The release check over real HTTPS to the sample Mac's stand-in GitHub (variant "web"): a newer
// release is offered, and a server that drips its answer ends the check instead of holding it.
class SelfUpdateSimTest : public QObject
{
    Q_OBJECT

    static void run(QCoro::Task<> task)
    {
        bool done = false;
        [](QCoro::Task<> t, bool &flag) -> QCoro::Task<> {
            co_await t;
            flag = true;
        }(std::move(task), done);
        QVERIFY(QTest::qWaitFor([&] { return done; }, 60000));
    }

private slots:
    void releaseOverTheWeb()
    {
        const QString latest = "/private/var/macsim/web/api.github.com/repos/clearnook/clearnook/releases/latest";
        QVERIFY(TestFiles::writeFile(
            latest,
            "{\"tag_name\":\"v0.2.0\",\"html_url\":\"https://github.com/clearnook/clearnook/releases/tag/v0.2.0\","
            "\"body\":\"<b>Schneller</b>\",\"assets\":[{\"name\":\"Clearnook-0.2.0.zip\",\"browser_download_url\":"
            "\"https://github.com/clearnook/clearnook/releases/download/v0.2.0/Clearnook-0.2.0.zip\"}]}"));
        QTemporaryDir dir;
        Defaults defaults(std::make_unique<QSettings>(dir.filePath("defaults.ini"), QSettings::IniFormat));
        SelfUpdater updater(
            QVariantMap{{"ClearnookUpdateRepo", "clearnook/clearnook"}, {"CFBundleShortVersionString", "0.1.0"}},
            false);
        updater.defaults = &defaults;

        const qsizetype before = TestFiles::readFile(Simulation::eventsPath()).size();
        run(updater.check(false));
        QVERIFY(updater.available());
        QCOMPARE(updater.available()->version, QStringLiteral("0.2.0"));
        QCOMPARE(updater.available()->notes, QStringLiteral("<b>Schneller</b>"));
        QVERIFY(updater.showPrompt());
        QVERIFY(TestFiles::readFile(Simulation::eventsPath())
                    .mid(before)
                    .contains("\tweb\tget\thttps://api.github.com/repos/clearnook/clearnook/releases/latest\n"));

        // A server that drips: the check ends at its deadline, with the sentence of a failure.
        QVERIFY(TestFiles::writeFile(latest + ".how", "drip 1 1\n"));
        UrlSession::defaultDeadline = std::chrono::milliseconds(2000);
        run(updater.check(true));
        UrlSession::defaultDeadline = std::chrono::milliseconds(60000);
        QVERIFY(!updater.isChecking());
        QCOMPARE(updater.message(),
                 QStringLiteral(
                     "GitHub war gerade nicht erreichbar, oder es gibt dort noch keine Version zum Herunterladen."));
    }
};

QTEST_GUILESS_MAIN(SelfUpdateSimTest)
#include "SelfUpdateSimTest.moc"
