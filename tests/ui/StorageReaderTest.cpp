#include "StorageReader.h"
#include "TestSuite.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>

class StorageReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void startsWithTheCurrentFigures()
    {
        // Other tests write to the same volume meanwhile: the reader's figure lies between a
        // reading before and one after.
        const StorageInfo before = StorageInfo::current();
        StorageReader reader;
        const StorageInfo after = StorageInfo::current();
        QCOMPARE(reader.info().total, before.total);
        QVERIFY(reader.info().available >= std::min(before.available, after.available));
        QVERIFY(reader.info().available <= std::max(before.available, after.available));
    }

    void figuresAndTheirFraction_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("fraction");

        QTest::newRow("half") << 1000.0 << 500.0 << 500.0 << 0.5;
        QTest::newRow("nearly full") << 1e12 << 5e10 << 9.5e11 << 0.95;
        QTest::newRow("more free than total") << 100.0 << 200.0 << 0.0 << 0.0;
        QTest::newRow("no total") << 0.0 << 200.0 << 0.0 << 0.0;
        QTest::newRow("negative") << -5.0 << -1.0 << 0.0 << 0.0;
        QTest::newRow("not a number") << double(NAN) << 1.0 << 0.0 << 0.0;
    }

    void figuresAndTheirFraction()
    {
        QFETCH(double, total);
        QFETCH(double, available);
        QFETCH(double, used);
        QFETCH(double, fraction);

        StorageReader reader;
        reader.setTotal(total);
        reader.setAvailable(available);
        QCOMPARE(reader.used(), used);
        QCOMPARE(reader.usedFraction(), fraction);
    }

    void equalFiguresStaySilent()
    {
        StorageReader reader;
        reader.setTotal(1000);
        reader.setAvailable(100);
        QSignalSpy changes(&reader, &StorageReader::changed);
        reader.setTotal(1000);
        reader.setAvailable(100);
        QCOMPARE(changes.count(), 0);
        const StorageInfo before = StorageInfo::current();
        reader.refresh();
        const StorageInfo after = StorageInfo::current();
        QCOMPARE(reader.info().total, before.total);
        QVERIFY(reader.info().available >= std::min(before.available, after.available));
        QVERIFY(reader.info().available <= std::max(before.available, after.available));
        QCOMPARE(changes.count(), 1);
    }
};

static const bool registered = TestSuite::add<StorageReaderTest>();
#include "StorageReaderTest.moc"
