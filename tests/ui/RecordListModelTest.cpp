/*
 * Checks that RecordListModel reports a new list as row removals, insertions and data changes
 * instead of a reset, and that a service can be deleted while its scan is running. Small helpers
 * build lists from numbers or short texts and read a model back as text, so before and after
 * states fit in one data row. Records are matched by their equality; an optional second comparator
 * tells whether a matched record's content changed. Unlike a suite member, the class has its own
 * main.
 */
#include "RecordListModel.h"
#include "ExampleService.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

namespace {

using Items = QList<ExampleItem>;

// The number serves as both name and size, so 3 becomes "f3" of size 3 and equal numbers stand for
// the same record.
Items items(std::initializer_list<int> sizes)
{
    Items list;
    for (int size : sizes)
        list.append({QStringLiteral("f%1").arg(size), double(size)});
    return list;
}

// A record whose equality is its identity, as a finding is its URL.
struct Finding {
    Q_GADGET
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(int level MEMBER level)
public:
    QString url;
    int level = 0;
    bool operator==(const Finding &other) const { return url == other.url; }
};

// Compares the level as well: by operator== alone "b1" and "b2" are equal, and the new level would
// go unnoticed.
struct SameFinding {
    bool operator()(const Finding &a, const Finding &b) const { return a.url == b.url && a.level == b.level; }
};

using Findings = QList<Finding>;

// "a1 b2": the finding "a" at level 1, "b" at level 2.
Findings findings(const QString &text)
{
    // The first character is the URL and the rest the level, so names must be one character long.
    // Empty text gives an empty list.
    Findings list;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        list.append({word.left(1), word.mid(1).toInt()});
    return list;
}

// The inverse of findings(), which lets a test compare the model directly with the text it was
// filled from.
QString levels(const RecordListModelBase &model)
{
    QStringList words;
    for (int row = 0; row < model.count(); ++row) {
        const Finding finding = model.get(row).value<Finding>();
        words.append(finding.url + QString::number(finding.level));
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

class RecordListModelTest : public QObject
{
    Q_OBJECT

private slots:
    void changesAreReportedAsRowChanges_data()
    {
        QTest::addColumn<Items>("before");
        QTest::addColumn<Items>("after");
        QTest::addColumn<int>("removed");  // rowsRemoved signals
        QTest::addColumn<int>("inserted"); // rowsInserted signals
        QTest::addColumn<int>("changed");  // dataChanged signals

        QTest::newRow("equal list") << items({3, 2, 1}) << items({3, 2, 1}) << 0 << 0 << 0;
        // Neighbouring rows leave in one signal: 5 is one run, 2 and 1 another, so three lost rows
        // make two removals.
        QTest::newRow("pruned, scattered") << items({6, 5, 4, 3, 2, 1}) << items({6, 4, 3}) << 2 << 0 << 0;
        QTest::newRow("pruned, one run") << items({6, 5, 4, 3}) << items({6, 3}) << 1 << 0 << 0;
        QTest::newRow("pruned to empty") << items({2, 1}) << items({}) << 1 << 0 << 0;
        // 6, 4 and 2 land before, between and after the kept rows, which makes three separate
        // insertions.
        QTest::newRow("rows added") << items({5, 3}) << items({6, 5, 4, 3, 2}) << 0 << 3 << 0;
        QTest::newRow("filled from empty") << items({}) << items({2, 1}) << 0 << 1 << 0;
        // One row gives way to one row in the same place, so it is reported as changed data rather
        // than a removal and an insertion.
        QTest::newRow("rows replaced in place") << items({5, 4, 3}) << items({5, 9, 3}) << 0 << 0 << 1;
        // Between the kept 5 and 2, two rows give way to one. The sizes differ, so 4 and 3 leave
        // as one run and 8 is inserted.
        QTest::newRow("mixed") << items({5, 4, 3, 2}) << items({5, 8, 2}) << 1 << 1 << 0;
    }

    void changesAreReportedAsRowChanges()
    {
        QFETCH(Items, before);
        QFETCH(Items, after);
        QFETCH(int, removed);
        QFETCH(int, inserted);
        QFETCH(int, changed);

        RecordListModel<ExampleItem> model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setItems(before);

        // The spies are attached after the first fill, so its signals are not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy counts(&model, &RecordListModelBase::countChanged);

        QCOMPARE(model.setItems(after), before != after);
        QCOMPARE(model.items(), after);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removals.count(), removed);
        QCOMPARE(insertions.count(), inserted);
        QCOMPARE(changes.count(), changed);
        // The count is announced once per call, even when rows were both removed and inserted:
        // "mixed" goes from 4 to 3 rows with a single signal.
        QCOMPARE(counts.count(), before.size() != after.size() ? 1 : 0);
        for (int row = 0; row < after.size(); ++row)
            QCOMPARE(model.data(model.index(row), Qt::UserRole + 2).toDouble(), after.at(row).size);
    }

    // Rows are matched by identity; a changed field of the same record is shown all the same.
    void contentComparatorShowsChangedFields_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("changed");
        QTest::newRow("same content") << "a1 b1 c1"
                                      << "a1 b1 c1" << false << 0 << 0 << 0;
        QTest::newRow("a level changed") << "a1 b1 c1"
                                         << "a1 b2 c1" << true << 0 << 0 << 1;
        // Adjacent changed rows share one dataChanged signal.
        QTest::newRow("every level changed") << "a1 b1"
                                             << "a2 b2" << true << 0 << 0 << 1;
        // b leaves, and c is still recognised by its URL although its row and level both change.
        QTest::newRow("pruned and changed") << "a1 b1 c1"
                                            << "a1 c2" << true << 1 << 0 << 1;
        QTest::newRow("added and changed") << "a1 c1"
                                           << "a2 b1 c1" << true << 0 << 1 << 1;
    }

    void contentComparatorShowsChangedFields()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        RecordListModel<Finding, SameFinding> model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setItems(findings(before));
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        QTEST(model.setItems(findings(after)), "announced");
        QCOMPARE(levels(model), after);
        // QTEST looks up the column by name and needs its exact type, hence the conversion of the
        // count to int.
        QTEST(int(removals.count()), "removed");
        QTEST(int(insertions.count()), "inserted");
        QTEST(int(changes.count()), "changed");
    }

    void rolesNameTheRecordsProperties()
    {
        RecordListModel<ExampleItem> model;
        model.setItems(items({7}));
        const auto roles = model.roleNames();
        QCOMPARE(model.data(model.index(0), roles.key("name")).toString(), QStringLiteral("f7"));
        QCOMPARE(model.get(0).value<ExampleItem>().size, 7.0);
        // A row past the end gives an invalid value.
        QVERIFY(!model.get(1).isValid());
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
    }

    // The service may be gone when its background work returns; the operation must notice.
    void serviceDeletedDuringOperation()
    {
        // Starts with no permits and is released only after the service is deleted, so work
        // waiting on it resumes without its owner. The semaphore must outlive that work, which
        // waitForDone ensures before the function returns.
        QSemaphore gate;
        auto *service = new ExampleService;
        service->gate = &gate;
        service->scan(3);
        QVERIFY(service->isScanning());
        delete service;
        gate.release();
        QThreadPool::globalInstance()->waitForDone();
        // Delivers what the finished work posted to this thread, the moment when a stale pointer
        // to the service would be used.
        QCoreApplication::processEvents();
        // processEvents may leave deferred deletions pending, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(RecordListModelTest)
#include "RecordListModelTest.moc"
