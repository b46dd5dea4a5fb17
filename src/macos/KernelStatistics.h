#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <unordered_map>

// The kernel's figures that the performance probe needs: memory pages, swap, memory pressure,
// boot time, load and processor count, and per process its memory footprint, processor time and
// executable. Each figure is absent when it cannot be read. Any thread; nothing is kept between
// calls.
namespace KernelStatistics {

// Page counts of the virtual-memory statistics.
struct PageCounts {
    quint64 internal = 0;   // anonymous (application) pages
    quint64 purgeable = 0;  // pages the system may drop at will
    quint64 wired = 0;      // pages the kernel holds
    quint64 compressor = 0; // pages the memory compressor occupies

    bool operator==(const PageCounts &) const = default;
};

struct Memory {
    quint64 physicalBytes = 0; // 0 when unknown
    quint64 pageSize = 0;
    std::optional<PageCounts> pages;
    std::optional<quint64> swapUsedBytes;
    std::optional<int> pressureLevel;  // 1 normal, 2 warning, 4 critical
    std::optional<qint64> bootTime;    // Unix seconds
    std::optional<double> loadAverage; // one minute
    int activeProcessorCount = 0;

    bool operator==(const Memory &) const = default;
};

Memory memory();

struct Process {
    quint64 footprintBytes = 0;
    quint64 cpuTimeNs = 0; // user plus system time since the process started
    QString path;          // its executable; empty when it cannot be read

    bool operator==(const Process &) const = default;
};

// Every process whose figures could be read, by process id.
QHash<qint32, Process> processes();

// stat's minor and major faults, virtual size and resident pages: what moves when a process's
// memory does.
using MemoryCounters = std::array<quint64, 4>;

// Reads the processes again and again: what does not change while a process lives (its
// executable) is read once; each reading opens stat of a known process, and its status only when
// its memory may have changed. One thread at a time.
class ProcessReader
{
public:
    explicit ProcessReader(QByteArray procRoot = "/proc");
    QHash<qint32, Process> read();

    // A kept footprint is read again at least every this many passes.
    static constexpr quint64 statusAtLeastEvery = 12;

private:
    struct Known {
        quint64 startTicks = 0;
        std::string name;            // stat's field 2; an exec changes it
        std::optional<QString> path; // absent: unreadable, asked again on the next pass
        quint64 pass = 0;            // the last reading that found it
        MemoryCounters counters{};   // stat's when the footprint was read
        std::optional<quint64> footprint;
    };
    QByteArray m_root;
    std::unordered_map<qint32, Known> m_known;
    quint64 m_pass = 0;
    std::optional<quint64> m_swapUsed; // kB, at the last pass
};

// The same over a folder shaped like /proc (tests give a fixture); without the simulated Mac's
// state overrides.
Memory memoryAt(const QByteArray &procRoot);
QHash<qint32, Process> processesAt(const QByteArray &procRoot);

} // namespace KernelStatistics
