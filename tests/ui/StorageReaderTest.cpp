/*
 * Checks the reader of a volume's total and available bytes: the figures it starts with, the used
 * bytes and fraction derived from them, and when it signals a change. StatedVolume points
 * MACSIM_ROOT at a temporary folder and writes the figures there, so it has to exist and be filled
 * before a reader is built or refreshed. The tests of the arithmetic set their figures on the
 * reader directly.
 */
#include "StorageReader.h"
#include "Simulation.h"
#include "TestSuite.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// The volume's figures as a simulated Mac states them: the host's own free space moves with
// whatever other programs write beside the test. Restores MACSIM_ROOT when it goes.
class StatedVolume
{
public:
    // Keeps whether the variable was set as well as its value, because qgetenv gives an empty
    // array both for an unset variable and for an empty one.
    StatedVolume()
        : m_hadRoot(qEnvironmentVariableIsSet("MACSIM_ROOT")),
          m_oldRoot(qgetenv("MACSIM_ROOT"))
    {
        qputenv("MACSIM_ROOT", QFile::encodeName(m_dir.path()));
    }
    // The body runs before m_dir is destroyed, so the variable never names a folder that has gone.
    ~StatedVolume()
    {
        if (m_hadRoot)
            qputenv("MACSIM_ROOT", m_oldRoot);
        else
            qunsetenv("MACSIM_ROOT");
    }
    // An empty answer from setState counts as success. The chain stops at the first failure, so a
    // false result may leave the total written and the available figure not.
    bool state(qint64 total, qint64 available)
    {
        return m_dir.isValid()
               && Simulation::setState(QStringLiteral("volume"), QStringLiteral("total"), QString::number(total))
                      .isEmpty()
               && Simulation::setState(QStringLiteral("volume"), QStringLiteral("important-available"),
                                       QString::number(available))
                      .isEmpty();
    }

private:
    QTemporaryDir m_dir;
    bool m_hadRoot;
    QByteArray m_oldRoot;
};

} // namespace

class StorageReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void startsWithTheCurrentFigures()
    {
        StatedVolume volume;
        QVERIFY(volume.state(500'000'000'000, 40'000'000'000));
        StorageReader reader;
        QCOMPARE(reader.info(), (StorageInfo{500'000'000'000, 40'000'000'000}));
    }

    void figuresAndTheirFraction_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("used");
        QTest::addColumn<double>("fraction");

        QTest::newRow("half") << 1000.0 << 500.0 << 500.0 << 0.5;
        // 1e12 - 5e10 = 9.5e11 used, and 9.5e11 / 1e12 = 0.95.
        QTest::newRow("nearly full") << 1e12 << 5e10 << 9.5e11 << 0.95;
        // 100 - 200 would be -100; the used bytes stop at 0 and the fraction with them.
        QTest::newRow("more free than total") << 100.0 << 200.0 << 0.0 << 0.0;
        QTest::newRow("no total") << 0.0 << 200.0 << 0.0 << 0.0;
        QTest::newRow("negative") << -5.0 << -1.0 << 0.0 << 0.0;
        // Every ordered comparison with NaN is false, so a plain check for total <= 0 would let it
        // through; both results still have to be 0.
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

    // A refresh tells of the volume's figures once when they differ from those set, and not again
    // while they stay the same.
    void equalFiguresStaySilent()
    {
        StatedVolume volume;
        QVERIFY(volume.state(500'000'000'000, 40'000'000'000));
        StorageReader reader;
        reader.setTotal(1000);
        reader.setAvailable(100);
        // Made after the first two writes, so the repeated ones below have to leave it at 0.
        QSignalSpy changes(&reader, &StorageReader::changed);
        reader.setTotal(1000);
        reader.setAvailable(100);
        QCOMPARE(changes.count(), 0);
        // Total and available both change here, yet listeners hear of it once.
        reader.refresh();
        QCOMPARE(reader.info(), (StorageInfo{500'000'000'000, 40'000'000'000}));
        QCOMPARE(changes.count(), 1);
        reader.refresh();
        QCOMPARE(changes.count(), 1);
        // Only the available bytes differ this time, by 1'000'000'000, which is enough for a
        // second signal.
        QVERIFY(volume.state(500'000'000'000, 39'000'000'000));
        reader.refresh();
        QCOMPARE(reader.info().available, 39'000'000'000);
        QCOMPARE(changes.count(), 2);
    }
};

static const bool registered = TestSuite::add<StorageReaderTest>();
#include "StorageReaderTest.moc"
