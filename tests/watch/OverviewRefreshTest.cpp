/*
 * Runs a refresh against fake actions that note the calls by name, and compares the noted list
 * with the row's expected order. Storage and photos come first in every row; the store edition
 * stops there, and otherwise a measure closes the run. The storage figures leave through a signal.
 */
#include "OverviewRefresh.h"
#include "FakeWatchActions.h"
#include "TestSuite.h"

#include <QSignalSpy>
#include <QTest>

// The refresh's steps in order, each only under its condition, through actions that record.
class OverviewRefreshTest : public QObject
{
    Q_OBJECT

    FakeWatchActions actions;

private slots:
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
        // The three needs are set to true on purpose: the store flag must win over them.
        QTest::newRow("store edition") << true << true << true << true << QStringList{"storage", "photos"};
    }
    void stepsUnderTheirConditions()
    {
        QFETCH(bool, store);
        QFETCH(bool, caches);
        QFETCH(bool, trash);
        QFETCH(bool, checks);
        QFETCH(QStringList, expected);
        // A fresh fake drops the calls noted for the previous row.
        actions = FakeWatchActions{};
        actions.appStore = store;
        actions.cachesNeeded = caches;
        actions.trashNeeded = trash;
        actions.checksNeeded = checks;
        OverviewRefresh refresh(actions, nullptr);
        QSignalSpy read(&refresh, &OverviewRefresh::storageRead);
        refresh.start();
        // Keeps the event loop turning until the list matches, since steps may finish after start
        // returns.
        QTRY_COMPARE(actions.calls, expected);
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().at(0).toDouble(), 500.0);
        QCOMPARE(read.first().at(1).toDouble(), 40.0);
    }
};

static const bool registered = TestSuite::add<OverviewRefreshTest>();

#include "OverviewRefreshTest.moc"
