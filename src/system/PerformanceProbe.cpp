/*
 * Turns raw kernel figures into a memory reading and a list of process groups. Memory needs one
 * set of figures and a plain conversion. Processor use needs two samples, because a process
 * carries only its accumulated processor time: the sampler reads once, pauses, reads again and
 * passes both to the grouping. Readings and grouping run on workers, and the sampler's lock lets
 * only one reading at a time use its source.
 */
#include "PerformanceProbe.h"

#include "BackgroundScanner.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

#include <algorithm>
#include <chrono>

QString MemoryInfo::pressureText() const
{
    // Levels outside the named ones still get a text: 0 or less reads as normal, 3 as raised, 5 as
    // critical.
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
        // The counts are unsigned, so a purgeable count above the internal one would wrap to a
        // huge number; it gives 0 instead.
        const quint64 application = pages.purgeable > pages.internal ? 0 : pages.internal - pages.purgeable;
        // With 500 internal, 100 purgeable, 200 wired and 50 compressor pages of 4096 bytes: 600 *
        // 4096 + 204800 = 2662400. The cap keeps usedFraction at 1 or below.
        info.used = std::min(info.total, (application + pages.wired) * figures.pageSize + info.compressed);
    }
    if (figures.swapUsedBytes)
        info.swapUsed = *figures.swapUsedBytes;
    if (figures.pressureLevel)
        info.pressure = *figures.pressureLevel;
    if (figures.bootTime)
        info.bootDate = QDateTime::fromSecsSinceEpoch(*figures.bootTime, Qt::UTC);
    // A load of 6 on 8 cores gives 0.75; the lower bound of 1 avoids dividing by a core count of
    // 0.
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
        // 1.5e9 ns more over one second gives 150, so a group can exceed 100. `seconds` must not
        // be 0.
        if (before != first.cend() && process.cpuTimeNs > before->cpuTimeNs)
            cpu = double(process.cpuTimeNs - before->cpuTimeNs) / 1e9 / seconds * 100;

        // The hash holds positions, not pointers, because appending may move the groups in memory.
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
        // Drops the bundle's ".app": "/Applications/Mail.app" becomes "Mail".
        group.name = bundle ? named.chopped(4) : named;
        group.bundleURL = bundle;
        group.memory = process.footprintBytes;
        group.cpu = cpu;
        group.count = 1;
        byKey.insert(key, groups.size());
        groups.append(std::move(group));
    }
    // Sorting invalidates the positions in byKey, so it comes after the last look-up.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ProcessGroup &a, const ProcessGroup &b) { return a.memory > b.memory; });
    return groups;
}

// std::function needs a copyable callable, so the reader sits behind a shared pointer and keeps
// its state from one reading to the next.
ProcessSampler::ProcessSampler(QByteArray procRoot)
    : m_reading(
        [reader = std::make_shared<KernelStatistics::ProcessReader>(std::move(procRoot))] { return reader->read(); })
{}

ProcessSampler::ProcessSampler(std::function<Sample()> reading)
    : m_reading(std::move(reading))
{}

Sample ProcessSampler::take()
{
    const std::lock_guard guard(m_lock);
    return m_reading();
}

QCoro::Task<QList<ProcessGroup>> ProcessSampler::topProcesses(std::shared_ptr<ProcessSampler> sampler)
{
    // Each worker's lambda holds its own reference, so the sampler outlives a reading still under
    // way.
    auto firstWork = QtConcurrent::run([sampler] { return sampler->take(); });
    const Sample first = co_await firstWork;
    // The pause holds no thread of the shared pool: a timer of this thread.
    co_await QCoro::sleepFor(std::chrono::seconds(1));
    auto secondWork = QtConcurrent::run([sampler] { return sampler->take(); });
    const Sample second = co_await secondWork;
    auto grouping = QtConcurrent::run([first, second] { return groups(first, second, 1.0); });
    co_return co_await grouping;
}

} // namespace PerformanceProbe
