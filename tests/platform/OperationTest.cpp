#include "Operation.h"
#include "Observable.h"
#include "ProgressRelay.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// A service with one operation: it waits for the work it is handed and publishes its value.
class Service : public QObject
{
    Q_OBJECT

public:
    explicit Service(Operation::SecondStart secondStart = Operation::SecondStart::RunsBeside)
        : operation(
            QStringLiteral("test operation"), [this](bool value) { busy.set(value); }, secondStart)
    {}

    QCoro::Task<> run(QFuture<int> work)
    {
        const Operation::Run run = operation.start();
        if (!run)
            co_return;
        const int value = co_await work;
        if (run.stopped())
            co_return;
        published.append(value);
    }

    // Counts entries until the run is cancelled; the count is published.
    QCoro::Task<> count(std::shared_ptr<std::atomic<int>> seen)
    {
        const Operation::Run run = operation.start();
        auto work = QtConcurrent::run([cancel = run.cancelFlag(), seen] {
            int entries = 0;
            while (!cancel->load())
                seen->store(++entries);
            return entries;
        });
        const int value = co_await work;
        if (run.stopped())
            co_return;
        published.append(value);
    }

    QCoro::Task<> fail()
    {
        const Operation::Run run = operation.start();
        auto work = QtConcurrent::run([]() -> int { throw std::runtime_error("the disk went away"); });
        published.append(co_await work);
    }

    Observable<bool> busy{[this] { emit busyChanged(); }};
    QList<int> published;
    Operation operation;

signals:
    void busyChanged();
};

// Whether the task ended by an exception. (QCoro::waitFor never returns from a task that throws.)
QCoro::Task<bool> throws(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return true; // QtConcurrent hands it on wrapped in a QUnhandledException
    }
    co_return false;
}

struct Work {
    QPromise<int> promise;
    QFuture<int> future;
    Work()
    {
        promise.start();
        future = promise.future();
    }
    void finish(int value)
    {
        promise.addResult(value);
        promise.finish();
    }
};

} // namespace

class OperationTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs that overlap keep the busy flag until the last one ends; each publishes when it ends.
    void overlappingRunsStayBusyUntilTheLastEnds()
    {
        Service service;
        QSignalSpy busy(&service, &Service::busyChanged);
        Work first;
        Work second;
        QCoro::Task<> a = service.run(first.future);
        QCoro::Task<> b = service.run(second.future);
        QVERIFY(service.busy.get());

        first.finish(1);
        QCoro::waitFor(a);
        QCOMPARE(service.published, QList<int>{1});
        QVERIFY(service.busy.get());

        second.finish(2);
        QCoro::waitFor(b);
        QCOMPARE(service.published, QList<int>({1, 2}));
        QVERIFY(!service.busy.get());
        QCOMPARE(busy.count(), 2); // on once, off once
    }

    void aRefusedSecondStartLeavesTheFirstAlone()
    {
        Service service(Operation::SecondStart::ReturnsAtOnce);
        Work first;
        Work second;
        QCoro::Task<> a = service.run(first.future);
        QCoro::Task<> b = service.run(second.future);
        QVERIFY(b.isReady());
        QVERIFY(service.busy.get());
        first.finish(1);
        QCoro::waitFor(a);
        QVERIFY(!service.busy.get());
        QCOMPARE(service.published, QList<int>{1});

        // Once it has ended, the next start runs.
        Work third;
        QCoro::Task<> c = service.run(third.future);
        third.finish(3);
        QCoro::waitFor(c);
        QCOMPARE(service.published, QList<int>({1, 3}));
    }

    // The worker sees the flag between entries; the cancelled run publishes nothing, a later one runs.
    void cancelStopsTheWorkersOfTheRunsGoingNow()
    {
        Service service;
        const auto seen = std::make_shared<std::atomic<int>>(0);
        QCoro::Task<> counting = service.count(seen);
        QTRY_VERIFY(seen->load() > 0);
        service.operation.cancel();
        QCoro::waitFor(counting);
        QVERIFY(service.published.isEmpty());
        QVERIFY(!service.busy.get());

        Work later;
        QCoro::Task<> next = service.run(later.future);
        service.operation.cancel();
        Work after;
        QCoro::Task<> unaffected = service.run(after.future);
        later.finish(1);
        after.finish(2);
        QCoro::waitFor(next);
        QCoro::waitFor(unaffected);
        QCOMPARE(service.published, QList<int>{2});
    }

    // An exception from the worker still clears the busy flag, and launch() logs it.
    void anExceptionInTheWorkerClearsTheBusyFlag()
    {
        Service service;
        QVERIFY(QCoro::waitFor(throws(service.fail())));
        QVERIFY(!service.busy.get());
        QVERIFY(service.published.isEmpty());

        QTest::ignoreMessage(QtWarningMsg, "test operation ended by an exception: the disk went away");
        service.operation.launch(service.fail());
        QTRY_VERIFY(!service.busy.get());
        // Another run going keeps it set through the failure.
        Work other;
        QCoro::Task<> running = service.run(other.future);
        QVERIFY(QCoro::waitFor(throws(service.fail())));
        QVERIFY(service.busy.get());
        other.finish(1);
        QCoro::waitFor(running);
        QVERIFY(!service.busy.get());
    }

    // A service that goes away cancels its runs; they end without touching it.
    void aServiceThatGoesAwayStopsItsRuns()
    {
        auto service = std::make_unique<Service>();
        const auto seen = std::make_shared<std::atomic<int>>(0);
        QCoro::Task<> counting = service->count(seen);
        Work waiting;
        QCoro::Task<> run = service->run(waiting.future);
        QTRY_VERIFY(seen->load() > 0);
        service.reset();
        QCoro::waitFor(counting);
        waiting.finish(1);
        QCoro::waitFor(run);
    }

    // Work that ended before it was awaited resumes the awaiting coroutine at once, ahead of the
    // texts it posted: finishing the relay shows them first, and nothing it posts later.
    void textsOfEndedWorkComeBeforeWhatFollows_data()
    {
        QTest::addColumn<ProgressRelay::Texts>("texts");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("latest") << ProgressRelay::Texts::Latest << QStringList{"2 von 2", "danach"};
        QTest::newRow("every") << ProgressRelay::Texts::Every << QStringList{"1 von 2", "2 von 2", "danach"};
    }

    void textsOfEndedWorkComeBeforeWhatFollows()
    {
        QFETCH(ProgressRelay::Texts, texts);
        QFETCH(QStringList, expected);
        QStringList shown;
        auto relay = std::make_shared<ProgressRelay>([&shown](const QString &text) { shown.append(text); }, texts);
        QFuture<void> work = QtConcurrent::run([relay] {
            relay->post(QStringLiteral("1 von 2"));
            relay->post(QStringLiteral("2 von 2"));
        });
        work.waitForFinished();
        const auto following = [&]() -> QCoro::Task<> {
            co_await work;
            relay->finish();
            shown.append(QStringLiteral("danach"));
        };
        QCoro::waitFor(following());
        relay->post(QStringLiteral("zu spät"));
        QCoreApplication::processEvents();
        QCOMPARE(shown, expected);
    }
};

QTEST_GUILESS_MAIN(OperationTest)
#include "OperationTest.moc"
