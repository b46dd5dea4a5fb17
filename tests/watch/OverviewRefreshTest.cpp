#include "OverviewRefresh.h"
#include "TestSuite.h"

#include <QSignalSpy>
#include <QTest>

// The refresh's steps in order, each only under its condition, through seams that record.
class OverviewRefreshTest : public QObject
{
    Q_OBJECT

    QStringList calls;
    bool appStore = false;
    bool cachesNeeded = true;
    bool trashNeeded = true;
    bool checksNeeded = true;

    OverviewRefresh::Steps recording()
    {
        const auto step = [this](const char *name) {
            return [this, name]() -> QCoro::Task<> {
                calls << QString::fromLatin1(name);
                co_return;
            };
        };
        OverviewRefresh::Steps steps;
        steps.readStorage = [this] {
            calls << QStringLiteral("storage");
            return StorageInfo{500, 40};
        };
        steps.refreshPhotoCounts = [this] { calls << QStringLiteral("photos"); };
        steps.isAppStore = [this] { return appStore; };
        steps.needsCaches = [this] { return cachesNeeded; };
        steps.scanCaches = step("caches");
        steps.needsTrash = [this] { return trashNeeded; };
        steps.scanTrash = step("trash");
        steps.needsChecks = [this] { return checksNeeded; };
        steps.loadChecks = step("checks");
        steps.measure = step("measure");
        return steps;
    }

private slots:
    void init()
    {
        calls.clear();
        appStore = false;
        cachesNeeded = trashNeeded = checksNeeded = true;
    }

    void stepsUnderTheirConditions_data()
    {
        QTest::addColumn<bool>("store");
        QTest::addColumn<bool>("caches");
        QTest::addColumn<bool>("trash");
        QTest::addColumn<bool>("checks");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first showing") << false << true << true << true
                                       << QStringList{"storage", "photos", "caches", "trash", "checks", "measure"};
        QTest::newRow("everything there")
            << false << false << false << false << QStringList{"storage", "photos", "measure"};
        QTest::newRow("store edition") << true << true << true << true << QStringList{"storage", "photos"};
    }
    void stepsUnderTheirConditions()
    {
        QFETCH(bool, store);
        QFETCH(bool, caches);
        QFETCH(bool, trash);
        QFETCH(bool, checks);
        QFETCH(QStringList, expected);
        appStore = store;
        cachesNeeded = caches;
        trashNeeded = trash;
        checksNeeded = checks;
        OverviewRefresh refresh(nullptr);
        refresh.steps = recording();
        QSignalSpy read(&refresh, &OverviewRefresh::storageRead);
        refresh.start();
        QTRY_COMPARE(calls, expected);
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().at(0).toDouble(), 500.0);
        QCOMPARE(read.first().at(1).toDouble(), 40.0);
    }
};

static const bool registered = TestSuite::add<OverviewRefreshTest>();

#include "OverviewRefreshTest.moc"
