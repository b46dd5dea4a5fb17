#include "PerformanceProbe.h"

#include "BackgroundScanner.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <time.h>

QString MemoryInfo::pressureText() const
{
    if (pressure < 2)
        return QStringLiteral("Normal");
    if (pressure >= 4)
        return QStringLiteral("Kritisch");
    return QStringLiteral("Erhöht");
}

namespace PerformanceProbe {

MemoryInfo memoryFrom(const KernelStatistics::Memory &figures)
{
    MemoryInfo info;
    info.total = figures.physicalBytes;
    if (figures.pages) {
        const KernelStatistics::PageCounts &pages = *figures.pages;
        info.compressed = pages.compressor * figures.pageSize;
        const quint64 application = pages.purgeable > pages.internal ? 0 : pages.internal - pages.purgeable;
        info.used = std::min(info.total, (application + pages.wired) * figures.pageSize + info.compressed);
    }
    if (figures.swapUsedBytes)
        info.swapUsed = *figures.swapUsedBytes;
    if (figures.pressureLevel)
        info.pressure = *figures.pressureLevel;
    if (figures.bootTime)
        info.bootDate = QDateTime::fromSecsSinceEpoch(*figures.bootTime, Qt::UTC);
    if (figures.loadAverage)
        info.load = *figures.loadAverage / double(std::max(1, figures.activeProcessorCount));
    return info;
}

MemoryInfo memory() { return memoryFrom(KernelStatistics::memory()); }

Sample sample() { return KernelStatistics::processes(); }

QList<ProcessGroup> groups(const Sample &first, const Sample &second, double seconds)
{
    QList<ProcessGroup> groups;
    QHash<QString, qsizetype> byKey;
    for (auto it = second.cbegin(); it != second.cend(); ++it) {
        const KernelStatistics::Process &process = it.value();
        if (process.path.isEmpty())
            continue;
        const auto bundle = BackgroundScanner::appBundle(process.path);
        const QString key = bundle.value_or(process.path);
        double cpu = 0;
        const auto before = first.constFind(it.key());
        if (before != first.cend() && process.cpuTimeNs > before->cpuTimeNs)
            cpu = double(process.cpuTimeNs - before->cpuTimeNs) / 1e9 / seconds * 100;

        const auto known = byKey.constFind(key);
        if (known != byKey.cend()) {
            ProcessGroup &group = groups[*known];
            group.memory += process.footprintBytes;
            group.cpu += cpu;
            group.count += 1;
            continue;
        }
        ProcessGroup group;
        group.key = key;
        const QString named = key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
        group.name = bundle ? named.chopped(4) : named;
        group.bundleURL = bundle;
        group.memory = process.footprintBytes;
        group.cpu = cpu;
        group.count = 1;
        byKey.insert(key, groups.size());
        groups.append(std::move(group));
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ProcessGroup &a, const ProcessGroup &b) { return a.memory > b.memory; });
    return groups;
}

namespace {
qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
} // namespace

ProcessSampler::ProcessSampler(QByteArray procRoot)
    : m_reader(std::move(procRoot))
{}

ProcessSampler::Timed ProcessSampler::take()
{
    const std::lock_guard guard(m_lock);
    Timed sample{m_reader.read(), monotonicNs()};
    m_last = sample;
    return sample;
}

std::optional<ProcessSampler::Timed> ProcessSampler::recent(qint64 nowNs)
{
    const std::lock_guard guard(m_lock);
    if (!m_last)
        return std::nullopt;
    const qint64 ageMs = (nowNs - m_last->takenNs) / 1000000;
    if (ageMs < shortestMs || ageMs > reuseForMs)
        return std::nullopt;
    return m_last;
}

QCoro::Task<QList<ProcessGroup>> ProcessSampler::topProcesses(std::shared_ptr<ProcessSampler> sampler)
{
    std::optional<Timed> first = sampler->recent(monotonicNs());
    if (!first) {
        auto firstWork = QtConcurrent::run([sampler] { return sampler->take(); });
        first = co_await firstWork;
    }
    // A reading takes about a second, also from a recent sample: a measurement that ended within
    // milliseconds would make what shows it (a pulsing header, a disabled button) flash each pass.
    // The pause holds no thread of the shared pool: a timer of this thread.
    co_await QCoro::sleepFor(std::chrono::seconds(1));
    auto secondWork = QtConcurrent::run([sampler] { return sampler->take(); });
    const Timed second = co_await secondWork;
    const double seconds = double(second.takenNs - first->takenNs) / 1e9;
    auto grouping = QtConcurrent::run(&groups, first->processes, second.processes, seconds > 0 ? seconds : 1.0);
    co_return co_await grouping;
}

} // namespace PerformanceProbe
