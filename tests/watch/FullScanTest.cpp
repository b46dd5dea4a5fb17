#include "FullScan.h"
#include "Defaults.h"
#include "FakeWatchActions.h"
#include "Router.h"
#include "TestSuite.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <stdexcept>

using Step = FullScanText::Step;
using Phase = FullScanText::Phase;
using Figures = FullScanText::Figures;

namespace {

// A step that ends when the test says so.
class Gate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

} // namespace

class FullScanTest : public QObject
{
    Q_OBJECT

    FakeWatchActions actions;
    WatchFigures figures{nullptr};
    std::unique_ptr<FullScan> scan;
    QHash<Step, Gate *> gates;
    QHash<Step, int> started;
    QSet<Step> failing;
    std::vector<std::unique_ptr<Gate>> gateOwner;

    void open(Step step)
    {
        emit gates[step]->opened();
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        Defaults::shared()->remove(QLatin1String(FullScan::lastScanKey));
        Router::shared()->setRequestFullScan(false);
        actions = FakeWatchActions{};
        figures.set({});
        scan = std::make_unique<FullScan>(actions, figures, nullptr);
        gates.clear();
        started.clear();
        failing.clear();
        gateOwner.clear();
        for (Step step : FullScanText::allSteps()) {
            gateOwner.push_back(std::make_unique<Gate>());
            gates[step] = gateOwner.back().get();
        }
        actions.step = [this](Step step) -> QCoro::Task<> {
            ++started[step];
            co_await qCoro(gates[step], &Gate::opened);
            if (failing.contains(step))
                throw std::runtime_error("the service failed");
        };
    }

    void cleanup()
    {
        // Lets every child end before the gates go.
        for (Step step : FullScanText::allSteps())
            emit gates[step]->opened();
        QCoreApplication::processEvents();
        scan.reset();
    }

    // All six phases are running before the first wait; each step turns done on its own, and the
    // time is stored only when the last one ends.
    void aRunShowsEachStepAsItEnds()
    {
        QCOMPARE(scan->title(), QStringLiteral("Erster Scan"));
        QVERIFY(!scan->showsSteps());
        scan->startRun();
        QVERIFY(scan->isRunning());
        QVERIFY(scan->showsSteps());
        for (Step step : FullScanText::allSteps()) {
            QCOMPARE(scan->phase(step), Phase::Running);
            QCOMPARE(started.value(step), 1);
        }
        QVERIFY(scan->subtitle().contains(QStringLiteral("Admin-Passwort")));

        open(Step::Duplicates);
        QCOMPARE(scan->phase(Step::Duplicates), Phase::Done);
        QCOMPARE(scan->phase(Step::Disk), Phase::Running);
        QVERIFY(scan->isRunning());
        QCOMPARE(scan->lastScan(), 0.0);

        for (Step step : {Step::Speed, Step::Disk, Step::Updates, Step::Leftovers})
            open(step);
        QVERIFY(scan->isRunning());
        open(Step::Malware);
        QVERIFY(!scan->isRunning());
        QCOMPARE(scan->lastScan(), 1'800'000'000.0);
        QCOMPARE(scan->title(), QStringLiteral("Kompletter Scan"));
        QCOMPARE(scan->buttonText(), QStringLiteral("Erneut scannen"));
        QVERIFY(scan->subtitle().startsWith(QStringLiteral("Zuletzt ")));
        const QVariantList rows = scan->steps();
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("phase")).toString(), QStringLiteral("done"));
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("result")).toString(), QStringLiteral("Nicht gemessen"));
    }

    // A press or a request during a run starts nothing; the request stays for the next card.
    void noSecondRunBesideTheFirst()
    {
        scan->startRun();
        scan->startRun();
        Router::shared()->setRequestFullScan(true);
        scan->requestChanged();
        scan->cardAppeared();
        for (Step step : FullScanText::allSteps())
            QCOMPARE(started.value(step), 1);
        QVERIFY(Router::shared()->requestFullScan());
        // A card that appears during the run shows the run, not the derived phases.
        QCOMPARE(scan->phase(Step::Disk), Phase::Running);

        for (Step step : FullScanText::allSteps())
            open(step);
        QVERIFY(!scan->isRunning());
        QVERIFY(Router::shared()->requestFullScan());
        scan->cardAppeared();
        QVERIFY(!Router::shared()->requestFullScan());
        QVERIFY(scan->isRunning());
        QCOMPARE(started.value(Step::Disk), 2);
    }

    // A step whose service throws counts as done; the run still ends and stores its time.
    void aFailingStepCountsAsDone()
    {
        failing.insert(Step::Updates);
        scan->startRun();
        open(Step::Updates);
        QCOMPARE(scan->phase(Step::Updates), Phase::Done);
        for (Step step : FullScanText::allSteps())
            open(step);
        QVERIFY(!scan->isRunning());
        QVERIFY(scan->lastScan() > 0);
    }

    // Between runs a new card forgets the last run's phases: a step shows done only while a
    // time is stored and its service holds data.
    void aNewCardShowsDerivedPhases()
    {
        scan->startRun();
        for (Step step : FullScanText::allSteps())
            open(step);
        QCOMPARE(scan->phase(Step::Disk), Phase::Done);
        WatchFigures::Values values;
        values.scan.speed.topProcess = QStringLiteral("Safari");
        figures.set(values);
        scan->cardAppeared();
        QCOMPARE(scan->phase(Step::Speed), Phase::Done);
        QCOMPARE(scan->phase(Step::Disk), Phase::Waiting);
        QVERIFY(scan->showsSteps());
    }

    // A stored time that is no time counts as never scanned.
    void aStoredTimeThatIsNoTime_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("read");
        QTest::newRow("not a number") << QVariant(std::nan("")) << 0.0;
        QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << 0.0;
        QTest::newRow("negative") << QVariant(-5.0) << 0.0;
        QTest::newRow("text") << QVariant(QStringLiteral("gestern")) << 0.0;
        QTest::newRow("a time") << QVariant(1'700'000'000.5) << 1'700'000'000.5;
    }
    void aStoredTimeThatIsNoTime()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, read);
        Defaults::shared()->setValue(QLatin1String(FullScan::lastScanKey), stored);
        QCOMPARE(scan->lastScan(), read);
        QCOMPARE(scan->title(), read > 0 ? QStringLiteral("Kompletter Scan") : QStringLiteral("Erster Scan"));
    }
};

static const bool registered = TestSuite::add<FullScanTest>();

#include "FullScanTest.moc"
