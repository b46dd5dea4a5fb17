// The full scan inside the bench's sample Mac, headless: the six steps one after another, each
// timed alone, then one runAll() with all six at once. A 10 ms timer on the main thread measures
// its longest stall (how late the timer came) during each; the peak memory at the end.
//
//   bench-full-scan
// Run by scripts/bench inside the sandbox, with the standard tree at /Users/Shared/Bench.

#include "FullScan.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

double peakMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// How late a 10 ms timer comes on the main thread, at worst, since the last reset.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_worst = std::max(m_worst, m_since.restart() - 10); });
        m_timer.start(10);
    }
    void reset()
    {
        m_worst = 0;
        m_since.restart();
    }
    qint64 worst() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_worst = 0;
};

QCoro::Task<> measure(FullScan *scan, StallWatch *stalls)
{
    QElapsedTimer clock;
    qint64 slowest = 0;
    qint64 sum = 0;
    for (FullScanText::Step step : FullScanText::allSteps()) {
        stalls->reset();
        clock.start();
        co_await WatchActions::services().runStep(step);
        const qint64 ms = clock.elapsed();
        slowest = std::max(slowest, ms);
        sum += ms;
        std::printf("step %-12s %7lld ms alone, longest stall %lld ms: %s\n", qPrintable(FullScanText::title(step)),
                    static_cast<long long>(ms), static_cast<long long>(stalls->worst()),
                    qPrintable(scan->result(step).text));
    }
    stalls->reset();
    clock.start();
    co_await scan->runAll();
    const qint64 all = clock.elapsed();
    std::printf("runAll()          %7lld ms (%.2f× the slowest step, %.2f× the steps in turn), longest stall %lld ms\n",
                static_cast<long long>(all), double(all) / double(std::max<qint64>(slowest, 1)),
                double(all) / double(std::max<qint64>(sum, 1)), static_cast<long long>(stalls->worst()));
    std::printf("peak memory       %7.1f MiB\n", peakMiB());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    StallWatch stalls;
    FullScan *scan = FullScan::shared();
    auto run = measure(scan, &stalls);
    QCoro::connect(std::move(run), &app, [] { QCoreApplication::quit(); });
    return app.exec();
}
