#include "Application.h"
#include "SelfUpdater.h"

#include <QTest>

class StartUpTest : public QObject
{
    Q_OBJECT

private slots:
    void appearanceFromDarstellung_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scheme"); // 0 light, 1 dark, -1 the desktop's
        QTest::newRow("hell") << "hell" << 0;
        QTest::newRow("dunkel") << "dunkel" << 1;
        QTest::newRow("capitalised follows the desktop") << "Dunkel" << -1;
        QTest::newRow("other word") << "dark" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("padded") << " hell" << -1;
    }

    void appearanceFromDarstellung()
    {
        QFETCH(QString, text);
        QFETCH(int, scheme);
        const auto forced = Application::forcedScheme(text);
        QCOMPARE(forced.has_value() ? int(*forced) : -1, scheme);
    }

    void updaterConfigurationFromBundle_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<bool>("appStore");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("version");
        QTest::newRow("repository") << QVariantMap{{"ClearnookUpdateRepo", "clearnook/clearnook"},
                                                   {"CFBundleShortVersionString", "2.1"}}
                                    << false << true << "2.1";
        QTest::newRow("store edition") << QVariantMap{{"ClearnookUpdateRepo", "clearnook/clearnook"}} << true << false
                                       << "1.0";
        QTest::newRow("no slash") << QVariantMap{{"ClearnookUpdateRepo", "clearnook"}} << false << false << "1.0";
        QTest::newRow("not a text") << QVariantMap{{"ClearnookUpdateRepo", qint64(1)},
                                                   {"CFBundleShortVersionString", qint64(2)}}
                                    << false << false << "1.0";
        QTest::newRow("nothing") << QVariantMap{} << false << false << "1.0";
    }

    void updaterConfigurationFromBundle()
    {
        QFETCH(QVariantMap, info);
        QFETCH(bool, appStore);
        QFETCH(bool, configured);
        QFETCH(QString, version);
        SelfUpdater updater(info, appStore);
        QCOMPARE(updater.isConfigured(), configured);
        QCOMPARE(updater.currentVersion(), version);

        // A manual check without a repository says so; an automatic one stays silent.
        updater.check(false);
        QCOMPARE(updater.message(), QString());
        updater.check(true);
        QCOMPARE(updater.message().isEmpty(), configured);
    }
};

QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
