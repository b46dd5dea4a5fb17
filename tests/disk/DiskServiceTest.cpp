#include "DiskService.h"
#include "PoolHold.h"
#include "TestFiles.h"
#include "TrashMoves.h"

#include <QCoroTask>

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

// The service with measurements of its own: their start and end steered by the test.
class DiskServiceTest : public QObject
{
    Q_OBJECT

    // A measurement that reports `texts` and then waits until the test lets it end.
    struct Gate {
        QSemaphore go;
        std::atomic<bool> started{false};
    };
    static DiskService::Analyze gated(std::shared_ptr<Gate> gate, qint64 used, QStringList texts = {})
    {
        return [gate, used, texts](const DiskAnalyzer::Progress &progress, const std::atomic<bool> *) {
            gate->started = true;
            for (const QString &text : texts)
                progress(text);
            gate->go.acquire();
            DiskAnalyzer::Result result;
            result.used = used;
            return result;
        };
    }

private slots:
    void startsEmpty()
    {
        DiskService service(nullptr);
        QVERIFY(!service.isScanning());
        QVERIFY(!service.hasScanned());
        QCOMPARE(service.progress(), QString());
        QCOMPARE(service.systemAndOther(), 0);
        QVERIFY(!service.biggest());
        QVERIFY(!service.property("biggest").isValid());
        QVERIFY(!service.property("biggestNote").isValid());
    }

    // Texts from the walk reach the main thread, the latest winning; the result is published
    // and the busy flag cleared at the end.
    void measuresAndPublishes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(TestFiles::allocate(dir.filePath("Apps/big"), 2'000'000));
        DiskService service(nullptr);
        service.setAnalyze([&](const DiskAnalyzer::Progress &progress, const std::atomic<bool> *cancel) {
            DiskAnalyzer::Result result =
                DiskAnalyzer::analyze({{"Programme", dir.filePath("Apps")}}, dir.path(), progress, 0, cancel);
            result.used = result.measured + 5000;
            return result;
        });
        QSignalSpy progress(&service, &DiskService::progressChanged);
        QSignalSpy published(&service, &DiskService::resultChanged);
        PoolHold hold;
        service.startScan();
        QVERIFY(service.isScanning());
        QCOMPARE(service.progress(), "Wird gemessen …");
        hold.release();
        QVERIFY(QTest::qWaitFor([&] { return !service.isScanning(); }, 10000));
        QCOMPARE(published.count(), 1);
        QVERIFY(service.hasScanned());
        QCOMPARE(service.progress(), "Wird sortiert …"); // kept after the end
        QCOMPARE(service.systemAndOther(), 5000);
        QCOMPARE(service.result()->children(dir.filePath("Apps")).size(), 1);
    }

    // Overlapping measurements: busy until the last ends; each publishes, the last one stays.
    void overlappingMeasurements()
    {
        DiskService service(nullptr);
        auto first = std::make_shared<Gate>();
        auto second = std::make_shared<Gate>();
        QSignalSpy published(&service, &DiskService::resultChanged);
        QSignalSpy busy(&service, &DiskService::isScanningChanged);
        service.setAnalyze(gated(first, 100));
        service.startScan();
        service.setAnalyze(gated(second, 200));
        service.startScan();
        QVERIFY(QTest::qWaitFor([&] { return first->started && second->started; }, 10000));
        second->go.release();
        QVERIFY(QTest::qWaitFor([&] { return published.count() == 1; }, 10000));
        QVERIFY(service.isScanning());
        QCOMPARE(service.result()->used, 200);
        first->go.release();
        QVERIFY(QTest::qWaitFor([&] { return published.count() == 2; }, 10000));
        QVERIFY(!service.isScanning());
        QCOMPARE(service.result()->used, 100);
        QCOMPARE(busy.count(), 2); // on once, off once
    }

    // What the program takes away after a measurement leaves every figure shown without a new one:
    // an application moved into the Trash leaves the Applications' list and root and counts in the
    // Trash; the Trash emptied leaves the home's list, and what it held no longer counts as used.
    void removalsFollowWithoutMeasuring()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString apps = dir.filePath("Apps"), home = dir.filePath("Home"), trash = home + "/.Trash";
        const QString skyline = apps + "/Skyline.app";
        QVERIFY(TestFiles::allocate(skyline + "/Contents/MacOS/Skyline", 8'000'000));
        QVERIFY(TestFiles::allocate(apps + "/Tidbit.app/Contents/MacOS/Tidbit", 2'000'000));
        QVERIFY(TestFiles::allocate(trash + "/old.mov", 5'000'000));
        QVERIFY(TestFiles::allocate(home + "/Documents/brief.pdf", 3'000'000));
        DiskService service(nullptr);
        service.trashFolder = trash;
        service.setAnalyze([&](const DiskAnalyzer::Progress &progress, const std::atomic<bool> *cancel) {
            DiskAnalyzer::Result result =
                DiskAnalyzer::analyze({{"Programme", apps}, {"Benutzerordner", home}}, home, progress, 0, cancel);
            result.total = result.measured * 4;
            result.used = result.measured + 1'000'000;
            return result;
        });
        QCoro::waitFor(service.scan());
        const DiskAnalyzer::Result measured = *service.result();
        const auto rootSize = [&](const QString &path) {
            for (const DiskEntry &root : service.result()->roots) {
                if (root.path == path)
                    return root.size;
            }
            return qint64(-1);
        };
        const auto sizeIn = [&](const QString &folder, const QString &path) {
            const auto list = service.listWithoutGone(folder);
            for (const DiskEntry &entry : list ? list->first : service.result()->children(folder)) {
                if (entry.path == path)
                    return entry.size;
            }
            return qint64(-1);
        };
        const qint64 skylineSize = sizeIn(apps, skyline), trashSize = sizeIn(home, trash);
        QVERIFY(skylineSize >= 8'000'000);
        QVERIFY(trashSize >= 5'000'000);
        QSignalSpy changed(&service, &DiskService::resultChanged);

        Removals::announce(Removal({skyline}, {}, true));
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(sizeIn(apps, skyline), -1);
        QCOMPARE(rootSize(apps), measured.roots.at(0).size - skylineSize);
        QCOMPARE(service.listWithoutGone(apps)->second, measured.roots.at(0).size - skylineSize);
        QCOMPARE(sizeIn(home, trash), trashSize + skylineSize); // it lies in the Trash now
        QCOMPARE(rootSize(home), measured.roots.at(1).size + skylineSize);
        QCOMPARE(service.result()->used, measured.used);
        QCOMPARE(service.result()->measured, measured.measured);
        QCOMPARE(service.systemAndOther(), 1'000'000);

        // The Finder empties the Trash: nothing of it is listed, and it is free space now.
        Removals::announce(Removal({}, {trash}));
        QTRY_COMPARE(changed.count(), 2);
        const qint64 trashLeft = std::max<qint64>(sizeIn(home, trash), 0); // the folder itself at most
        QVERIFY(trashLeft < 1'000'000);
        QCOMPARE(rootSize(home), measured.roots.at(1).size - (trashSize - trashLeft));
        QCOMPARE(service.result()->used, measured.used - skylineSize - (trashSize - trashLeft));
        QCOMPARE(service.systemAndOther(), 1'000'000);
        QCOMPARE(service.result()->total, measured.total);

        // The next measurement stands as it is.
        QCoro::waitFor(service.scan());
        QCOMPARE(sizeIn(apps, skyline), skylineSize);
    }

    // The service going away during a measurement: the walk's last texts and its result find
    // nothing to write to.
    void goneDuringAMeasurement()
    {
        auto gate = std::make_shared<Gate>();
        auto service = std::make_unique<DiskService>(nullptr);
        service->setAnalyze(gated(gate, 1, {"A wird gemessen …"}));
        service->startScan();
        QVERIFY(QTest::qWaitFor([&] { return gate->started.load(); }, 10000));
        service.reset();
        gate->go.release();
        QTest::qWait(200);
    }
};

QTEST_GUILESS_MAIN(DiskServiceTest)
#include "DiskServiceTest.moc"
