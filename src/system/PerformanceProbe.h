#pragma once

#include "KernelStatistics.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// One memory reading of the Mac.
struct MemoryInfo {
    Q_GADGET
    Q_PROPERTY(double total READ totalValue)
    Q_PROPERTY(double used READ usedValue)
    Q_PROPERTY(double compressed READ compressedValue)
    Q_PROPERTY(double swapUsed READ swapUsedValue)
    Q_PROPERTY(int pressure MEMBER pressure)
    Q_PROPERTY(double load MEMBER load)
    Q_PROPERTY(QVariant bootDate READ bootDateValue)
    Q_PROPERTY(double usedFraction READ usedFraction)
    Q_PROPERTY(QString pressureText READ pressureText)

public:
    quint64 total = 0;      // physical memory, bytes
    quint64 used = 0;       // application, wired and compressed memory, at most total
    quint64 compressed = 0; // the memory compressor's bytes
    quint64 swapUsed = 0;
    int pressure = 1; // 1 normal, 2 raised, 4 critical
    double load = 0;  // one-minute load average per active core
    std::optional<QDateTime> bootDate;

    double usedFraction() const { return total == 0 ? 0.0 : double(used) / double(total); }
    // "Normal", "Erhöht", "Kritisch".
    QString pressureText() const;

    double totalValue() const { return double(total); }
    double usedValue() const { return double(used); }
    double compressedValue() const { return double(compressed); }
    double swapUsedValue() const { return double(swapUsed); }
    QVariant bootDateValue() const { return bootDate ? QVariant(*bootDate) : QVariant(); }
};

// The processes of one application, or of one executable outside any application.
struct ProcessGroup {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString id MEMBER key)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant bundleURL READ bundleValue)
    Q_PROPERTY(double memory READ memoryValue)
    Q_PROPERTY(double cpu MEMBER cpu)
    Q_PROPERTY(int count MEMBER count)

public:
    QString key; // the bundle's path, else the executable's
    QString name;
    std::optional<QString> bundleURL;
    quint64 memory = 0; // summed footprints, bytes
    double cpu = 0;     // summed processor use over the sampling second, percent of one core
    int count = 0;

    QVariant bundleValue() const { return bundleURL ? QVariant(*bundleURL) : QVariant(); }
    double memoryValue() const { return double(memory); }

    // A group is its key: a list refreshed every few seconds keeps each row's delegate and
    // only updates the figures (SameProcessFigures).
    bool operator==(const ProcessGroup &other) const { return key == other.key; }
};

struct SameProcessFigures {
    bool operator()(const ProcessGroup &a, const ProcessGroup &b) const
    {
        return a.key == b.key && a.name == b.name && a.bundleURL == b.bundleURL && a.memory == b.memory
               && a.cpu == b.cpu && a.count == b.count;
    }
};

// How busy the Mac is: memory, swap, pressure, load and boot time, and per application the
// memory footprint and processor use of its processes.
namespace PerformanceProbe {

// Synchronous and cheap: callable on the main thread.
MemoryInfo memory();
// The formulas over the kernel's figures.
MemoryInfo memoryFrom(const KernelStatistics::Memory &figures);

using Sample = QHash<qint32, KernelStatistics::Process>;
// Every readable process now. Blocking for a few milliseconds.
Sample sample();
// Groups of the second sample, with the processor use between the two taken `seconds` apart
// (a process id absent from the first, or whose time went down, counts 0); largest memory first.
QList<ProcessGroup> groups(const Sample &first, const Sample &second, double seconds = 1.0);

// Samples the processes again and again with one reader, which reads again only what changed
// (KernelStatistics::ProcessReader).
class ProcessSampler
{
public:
    explicit ProcessSampler(QByteArray procRoot = "/proc");
    // Samples from `reading` (a test's scripted samples).
    explicit ProcessSampler(std::function<Sample()> reading);
    // Samples on a worker, waits one second on a timer of the calling thread (holding no worker)
    // and samples again; then groups, the interval taken as one second.
    static QCoro::Task<QList<ProcessGroup>> topProcesses(std::shared_ptr<ProcessSampler> sampler);

private:
    Sample take();

    std::mutex m_lock; // measurements may run beside each other
    std::function<Sample()> m_reading;
};

} // namespace PerformanceProbe

Q_DECLARE_METATYPE(MemoryInfo)
Q_DECLARE_METATYPE(ProcessGroup)
