/*
 * Runs a RecordSelection over live list models and compares three views of it: the figures it
 * reports, the records it hands out and the marks the models give their rows. In the main test a
 * short text becomes the items, keys are ticked one at a time, the list is replaced, and the
 * figures are then held against a table row. The selection is given its roles before its models.
 * Two further tests cover rows that hold a list of keys and the signal a model sends when a mark
 * changes.
 */
#include "RecordSelection.h"
#include "ExampleService.h"
#include "RecordListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

using Items = QList<ExampleItem>;

// "a3 b2": the item "a" of 3 bytes, "b" of 2.
Items items(const QString &text)
{
    // Skipping empty parts makes the empty text an empty list; otherwise it would give one
    // nameless item of size 0, and the "emptied list" row would see a row that should not be
    // there.
    Items list;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
        list.append({word.left(1), word.mid(1).toDouble()});
    return list;
}

// A row with several keys, as a group of photos.
struct Group {
    // The selection refers to these properties by name: rowsOfSeveralKeys passes "members" as the
    // key role.
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QStringList members MEMBER members)
public:
    QString id;
    QStringList members;
    bool operator==(const Group &) const = default;
};

// Reads each mark as a single bool, so it fits only models whose rows hold one key. A row of
// several keys answers ChosenRole with a list, which rowsOfSeveralKeys reads itself.
QList<bool> marks(const RecordListModelBase &model)
{
    QList<bool> marks;
    for (int row = 0; row < model.count(); ++row)
        marks.append(model.data(model.index(row), RecordListModelBase::ChosenRole).toBool());
    return marks;
}

} // namespace

class RecordSelectionTest : public QObject
{
    Q_OBJECT

private slots:
    // Keys are kept by name whatever the list does; the figures count what is listed.
    void figuresFollowTheList_data()
    {
        // The texts in before and after are in the form items() reads, and rows holds the expected
        // mark of each row of after, not of before.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("allChosen");
        QTest::addColumn<QList<bool>>("rows");

        // a and c are ticked, so 2 rows and 3 + 1 = 4 bytes; the unticked b keeps allChosen false.
        QTest::newRow("ticked rows") << "a3 b2 c1" << QStringList{"a", "c"} << "a3 b2 c1" << 2 << qint64(4) << false
                                     << QList<bool>{true, false, true};
        QTest::newRow("every row") << "a3 b2" << QStringList{"a", "b"} << "a3 b2" << 2 << qint64(5) << true
                                   << QList<bool>{true, true};
        // z has no row, so it adds neither to the count nor to the bytes, yet the selection still
        // holds it and is not empty.
        QTest::newRow("a key never listed")
            << "a3" << QStringList{"z"} << "a3" << 0 << qint64(0) << false << QList<bool>{false};
        // b leaves the list and takes its 2 bytes with it; of the two ticked keys only c, 1 byte,
        // still counts.
        QTest::newRow("ticked row pruned")
            << "a3 b2 c1" << QStringList{"b", "c"} << "a3 c1" << 1 << qint64(1) << false << QList<bool>{false, true};
        QTest::newRow("whole list replaced")
            << "a3 b2" << QStringList{"a"} << "x7 y8" << 0 << qint64(0) << false << QList<bool>{false, false};
        // a is ticked while only b is listed. When a arrives its row is marked at once and its 3
        // bytes count, without a second tick.
        QTest::newRow("ticked row back") << "b2" << QStringList{"a"} << "a3 b2" << 1 << qint64(3) << false
                                         << QList<bool>{true, false};
        // The size comes from the record as listed now, 9, and not from the one seen at the time
        // of the tick, 3.
        QTest::newRow("new size of a ticked row")
            << "a3 b2" << QStringList{"a"} << "a9 b2" << 1 << qint64(9) << false << QList<bool>{true, false};
        // A list without rows does not count as wholly chosen, although no row is left unticked.
        QTest::newRow("emptied list") << "a3" << QStringList{"a"} << "" << 0 << qint64(0) << false << QList<bool>{};
    }

    void figuresFollowTheList()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, ticked);
        QFETCH(QString, after);
        QFETCH(int, count);
        QFETCH(qint64, size);
        QFETCH(bool, allChosen);
        QFETCH(QList<bool>, rows);

        RecordListModel<ExampleItem> model;
        // Watches the model's signals while setItems changes the rows, and reports a breach of the
        // item model rules as a failure of the running test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setItems(items(before));
        RecordSelection selection;
        selection.setKeyRole(QStringLiteral("name"));
        selection.setSizeRole(QStringLiteral("size"));
        selection.setModels({&model});
        // Read after each tick and before the list changes, as a page does: each read is of the
        // selection and the list as they are then.
        for (const QString &key : ticked) {
            selection.setChosen(key, true);
            QCOMPARE(selection.chosenRecords().size(), selection.count());
        }

        // Made after the ticks so that only the list's own change is heard. Where before and after
        // are equal no signal need come, so the wait below passes at once.
        QSignalSpy changed(&selection, &RecordSelection::changed);
        model.setItems(items(after));
        // A list that arrives as several row changes is counted once it is whole.
        QTRY_VERIFY(before == after || changed.count() > 0);
        QCOMPARE(selection.count(), count);
        QCOMPARE(selection.size(), size);
        QCOMPARE(selection.allChosen(), allChosen);
        QCOMPARE(marks(model), rows);
        // Emptiness goes by the keys held, not by those listed: in "emptied list" the count is 0
        // while a is still held.
        QCOMPARE(selection.isEmpty(), ticked.isEmpty());
        QStringList records;
        qint64 recordedSize = 0;
        for (const QVariant &record : selection.chosenRecords()) {
            records.append(record.value<ExampleItem>().name);
            recordedSize += qint64(record.value<ExampleItem>().size);
        }
        // Keys and records come in the same order, and both leave out a held key that has no row.
        QCOMPARE(records, selection.chosenKeys());
        QCOMPARE(records.size(), count);
        QCOMPARE(recordedSize, size);
    }

    // A row with several keys is marked key by key; every key counts.
    void rowsOfSeveralKeys()
    {
        RecordListModel<Group> model;
        model.setItems({{QStringLiteral("g1"), {QStringLiteral("p1"), QStringLiteral("p2")}},
                        {QStringLiteral("g2"), {QStringLiteral("p3")}}});
        RecordSelection selection;
        selection.setKeyRole(QStringLiteral("members"));
        selection.setModels({&model});
        // "gone" is on no row, so three keys are given and two count. The count is of keys, not
        // rows: p1 stays out although it shares its row with p2.
        selection.replace({QStringLiteral("p2"), QStringLiteral("p3"), QStringLiteral("gone")});
        QCOMPARE(selection.count(), 2);
        QCOMPARE(selection.chosenKeys(), (QStringList{QStringLiteral("p2"), QStringLiteral("p3")}));
        // The mark is a list in step with the row's members: p1 is not chosen, p2 is.
        QCOMPARE(model.data(model.index(0), RecordListModelBase::ChosenRole).toList(), (QVariantList{false, true}));
        selection.chooseAll();
        QVERIFY(selection.allChosen());
    }

    // A delegate bound to its row's mark hears every change of the selection.
    void marksAreAnnounced()
    {
        RecordListModel<ExampleItem> model;
        model.setItems(items(QStringLiteral("a3 b2")));
        RecordSelection selection;
        selection.setKeyRole(QStringLiteral("name"));
        selection.setModels({&model});
        // Made after setModels, so that the single signal counted below can only come from the
        // toggle.
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        selection.toggle(QStringLiteral("b"));
        QCOMPARE(changes.count(), 1);
        // The third argument of dataChanged lists the roles. Naming ChosenRole alone lets a view
        // leave the row's other bindings as they are.
        QCOMPARE(changes.at(0).at(2).value<QList<int>>(), QList<int>{RecordListModelBase::ChosenRole});
        QCOMPARE(marks(model), (QList<bool>{false, true}));
    }
};

QTEST_MAIN(RecordSelectionTest)
#include "RecordSelectionTest.moc"
