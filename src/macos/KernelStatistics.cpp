#include "KernelStatistics.h"

#include "Fd.h"
#include "Simulation.h"

#include <QByteArrayView>
#include <QString>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <utility>

// Linux has the counterparts of every figure in /proc: meminfo for the page counts (anonymous
// and shared memory as the application pages, unreclaimable slab, kernel stacks, page tables and
// locked pages as wired, zswap as the compressor), /proc/pressure/memory for the pressure level,
// /proc/stat for the boot time; per process status (anonymous and shared resident memory plus
// swap as the footprint), stat (user and system ticks) and the exe link.

namespace KernelStatistics {

namespace {

// Reads a small /proc file whole into `buffer`; the length read, or -1. A read that returns less
// than asked for has reached the end (a /proc file hands over its whole text at once, a regular
// file all it has), so a file that fits takes one read, not a second one to see its end.
ssize_t readAt(int dirFd, const char *name, char *buffer, size_t size)
{
    const Fd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC)); // shape: a file of the kernel's /proc
    if (!fd.valid())
        return -1;
    size_t filled = 0;
    while (filled < size) {
        const size_t wanted = size - filled;
        const ssize_t got = ::read(fd.get(), buffer + filled, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        filled += size_t(got);
        if (size_t(got) < wanted)
            break;
    }
    return ssize_t(filled);
}

std::optional<quint64> number(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    quint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// The number after "Key:" in a "Key:   value kB" file (meminfo, status); absent without it.
std::optional<quint64> field(std::string_view text, std::string_view key)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':')
            return number(line.substr(key.size() + 1));
        at = end + 1;
    }
    return std::nullopt;
}

// avg10 of the "some" or "full" line of a pressure file.
std::optional<double> pressureAverage(std::string_view text, std::string_view kind)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        if (line.substr(0, kind.size()) == kind) {
            const size_t avg = line.find("avg10=");
            if (avg == std::string_view::npos)
                return std::nullopt;
            const std::string value(line.substr(avg + 6, line.find(' ', avg) - avg - 6));
            char *stop = nullptr;
            const double parsed = std::strtod(value.c_str(), &stop);
            if (stop == value.c_str())
                return std::nullopt;
            return parsed;
        }
        at = end + 1;
    }
    return std::nullopt;
}

class Dir
{
public:
    explicit Dir(const QByteArray &path)
        : m_fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {}
    int get() const { return m_fd.get(); }
    bool valid() const { return m_fd.valid(); }

private:
    Fd m_fd;
};

std::optional<qint64> stateNumber(const QString &key)
{
    const auto text = Simulation::state(QStringLiteral("kernel"), key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// What one reading takes from a process's stat.
struct StatFigures {
    std::string_view name; // field 2, inside the reading's buffer
    quint64 flags = 0;
    quint64 ticks = 0; // user plus system
    quint64 startTicks = 0;
    std::optional<MemoryCounters> memory;
};

constexpr quint64 kernelThreadFlag = 0x00200000; // PF_KTHREAD: no executable, no memory of its own

// Gives a number in a field that is not one as absent instead of 0.
bool numberInto(std::string_view text, quint64 &value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data();
}

std::optional<StatFigures> parseStat(std::string_view stat)
{
    // The name in field 2 may hold ") " and line feeds itself: the fields follow the last ')'.
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open || close + 2 > stat.size())
        return std::nullopt;
    StatFigures figures;
    figures.name = stat.substr(open + 1, close - open - 1);
    std::string_view rest = stat.substr(close + 2);
    // Fields 3 (state) … 24 (rss) are indexes 0 … 21: flags 6, minflt 7, majflt 9, utime 11,
    // stime 12, start time 19, vsize 20, rss 21. Those up to the start time must be there.
    quint64 value = 0;
    MemoryCounters memory;
    for (int index = 0; index <= 21; ++index) {
        const size_t space = rest.find_first_of(" \n");
        if (space == std::string_view::npos && index < 19)
            return std::nullopt; // cut short
        const std::string_view text = rest.substr(0, space);
        const bool read = numberInto(text, value);
        switch (index) {
        case 6:
        case 11:
        case 12:
        case 19:
            if (!read)
                return std::nullopt;
            if (index == 6)
                figures.flags = value;
            else if (index == 19)
                figures.startTicks = value;
            else
                figures.ticks += value;
            break;
        case 7:
        case 9:
        case 20:
            memory[index == 7 ? 0 : index == 9 ? 1 : 2] = value;
            break;
        case 21:
            memory[3] = value;
            if (read)
                figures.memory = memory;
            break;
        default:
            break;
        }
        if (space == std::string_view::npos)
            break;
        rest.remove_prefix(space + 1);
    }
    return figures;
}

// The executable's path, absent when it cannot be read or is no UTF-8 absolute path. Processes
// of one executable share one string (`paths`), made and checked once.
std::optional<QString> readExe(int procFd, const char *exeName, QHash<QByteArray, QString> &paths)
{
    char link[4096 + 16];
    const ssize_t linkLength = ::readlinkat(procFd, exeName, link, sizeof link);
    if (linkLength <= 0 || size_t(linkLength) >= sizeof link)
        return std::nullopt;
    QByteArrayView exe(link, linkLength);
    if (exe.endsWith(" (deleted)"))
        exe.chop(10);
    const auto known = paths.constFind(QByteArray::fromRawData(exe.data(), exe.size()));
    if (known != paths.cend())
        return known->isEmpty() ? std::nullopt : std::optional<QString>(*known);
    // An empty string marks a path that was refused.
    const bool usable = exe.startsWith('/') && exe.isValidUtf8();
    const QString path = usable ? QString::fromUtf8(exe) : QString();
    paths.insert(exe.toByteArray(), path);
    return usable ? std::optional<QString>(path) : std::nullopt;
}

// Anonymous and shared resident memory plus swap, from status; absent without one of them.
std::optional<quint64> footprint(std::string_view status)
{
    std::optional<quint64> anon;
    std::optional<quint64> shmem;
    std::optional<quint64> swap;
    size_t at = 0;
    while (at < status.size() && !(anon && shmem && swap)) {
        size_t end = status.find('\n', at);
        if (end == std::string_view::npos)
            end = status.size();
        const std::string_view line = status.substr(at, end - at);
        at = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, colon);
        if (key == "RssAnon")
            anon = number(line.substr(colon + 1));
        else if (key == "RssShmem")
            shmem = number(line.substr(colon + 1));
        else if (key == "VmSwap")
            swap = number(line.substr(colon + 1));
    }
    if (!anon || !shmem || !swap)
        return std::nullopt;
    return (*anon + *shmem + *swap) * 1024;
}

// The swap in use, as meminfo tells; absent without it.
std::optional<quint64> swapUsedAt(int procFd)
{
    char buffer[16384];
    const ssize_t length = readAt(procFd, "meminfo", buffer, sizeof buffer);
    if (length <= 0)
        return std::nullopt;
    const std::string_view meminfo(buffer, size_t(length));
    const auto total = field(meminfo, "SwapTotal");
    const auto free = field(meminfo, "SwapFree");
    if (!total || !free)
        return std::nullopt;
    return *total > *free ? *total - *free : 0;
}

} // namespace

Memory memoryAt(const QByteArray &procRoot)
{
    Memory memory;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    memory.pageSize = pageSize > 0 ? quint64(pageSize) : 4096;
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    memory.activeProcessorCount = cores > 0 ? int(cores) : 0;

    const Dir proc(procRoot);
    if (!proc.valid())
        return memory;
    char buffer[16384];

    const ssize_t meminfoLength = readAt(proc.get(), "meminfo", buffer, sizeof buffer);
    if (meminfoLength > 0) {
        const std::string_view meminfo(buffer, size_t(meminfoLength));
        const auto kB = [&](std::string_view key) { return field(meminfo, key); };
        memory.physicalBytes = kB("MemTotal").value_or(0) * 1024;
        const auto anon = kB("AnonPages");
        const auto shmem = kB("Shmem");
        const auto slab = kB("SUnreclaim");
        const auto stack = kB("KernelStack");
        const auto tables = kB("PageTables");
        const auto locked = kB("Mlocked");
        if (anon && shmem && slab && stack && tables && locked) {
            const quint64 pageKB = memory.pageSize / 1024;
            PageCounts pages;
            pages.internal = (*anon + *shmem) / pageKB;
            pages.wired = (*slab + *stack + *tables + *locked) / pageKB;
            pages.compressor = kB("Zswap").value_or(0) / pageKB;
            memory.pages = pages;
        }
        const auto swapTotal = kB("SwapTotal");
        const auto swapFree = kB("SwapFree");
        if (swapTotal && swapFree)
            memory.swapUsedBytes = (*swapTotal > *swapFree ? *swapTotal - *swapFree : 0) * 1024;
    }

    const ssize_t pressureLength = readAt(proc.get(), "pressure/memory", buffer, sizeof buffer);
    if (pressureLength > 0) {
        const std::string_view pressure(buffer, size_t(pressureLength));
        const auto some = pressureAverage(pressure, "some");
        const auto full = pressureAverage(pressure, "full");
        if (some || full)
            memory.pressureLevel = full.value_or(0) >= 10 ? 4 : some.value_or(0) >= 10 ? 2 : 1;
    }

    const ssize_t statLength = readAt(proc.get(), "stat", buffer, sizeof buffer);
    if (statLength > 0) {
        const std::string_view stat(buffer, size_t(statLength));
        const size_t at = stat.find("\nbtime ");
        if (at != std::string_view::npos) {
            if (const auto seconds = number(stat.substr(at + 7, stat.find('\n', at + 1) - at - 7)))
                memory.bootTime = qint64(*seconds);
        }
    }

    const ssize_t loadLength = readAt(proc.get(), "loadavg", buffer, sizeof buffer - 1);
    if (loadLength > 0) {
        buffer[loadLength] = '\0';
        char *stop = nullptr;
        const double load = std::strtod(buffer, &stop);
        if (stop != buffer)
            memory.loadAverage = load;
    }
    return memory;
}

Memory memory()
{
    Memory memory = memoryAt("/proc");
    // What the host cannot show: the simulated Mac's state sets it.
    if (const auto level = stateNumber(QStringLiteral("pressure-level")))
        memory.pressureLevel = int(*level);
    if (const auto boot = stateNumber(QStringLiteral("boot-time")))
        memory.bootTime = *boot;
    if (const auto swap = stateNumber(QStringLiteral("swap-used")); swap && *swap >= 0)
        memory.swapUsedBytes = quint64(*swap);
    return memory;
}

ProcessReader::ProcessReader(QByteArray procRoot)
    : m_root(std::move(procRoot))
{}

QHash<qint32, Process> ProcessReader::read()
{
    QHash<qint32, Process> processes;
    DIR *dir = ::opendir(m_root.constData());
    if (!dir) {
        m_known.clear();
        return processes;
    }
    const quint64 pass = ++m_pass;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    const quint64 nsPerTick = 1000000000ULL / quint64(ticks > 0 ? ticks : 100);
    const int procFd = ::dirfd(dir);
    processes.reserve(qsizetype(m_known.size()) + 64);
    QHash<QByteArray, QString> paths;
    // Swap given back (a process dropping pages that lay in swap) moves none of stat's counters:
    // every footprint is read afresh when the swap in use changed, or cannot be told.
    const std::optional<quint64> swapUsed = swapUsedAt(procFd);
    const bool swapMoved = !swapUsed || swapUsed != m_swapUsed;
    m_swapUsed = swapUsed;
    // Files are opened as "PID/stat" beside the listing, not through a descriptor of each
    // process's folder: one open and close less per process. A process that ends between two of
    // its files fails the later one and is left out; its id is not handed out again within a pass.
    char name[64];
    char buffer[16384];
    // Listed here, not by FileWalk::names: /proc's entries are read relative to this listing's
    // descriptor, and platform lies above this layer.
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view id(entry->d_name);
        qint32 pid = 0;
        const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), pid);
        if (error != std::errc() || end != id.data() + id.size() || pid <= 0 || id.size() > 16)
            continue;
        const auto file = [&](const char *leaf) {
            std::memcpy(name, id.data(), id.size());
            std::strcpy(name + id.size(), leaf);
            return name;
        };
        const ssize_t statLength = readAt(procFd, file("/stat"), buffer, sizeof buffer);
        if (statLength <= 0)
            continue;
        const auto stat = parseStat(std::string_view(buffer, size_t(statLength)));
        if (!stat || (stat->flags & kernelThreadFlag) != 0)
            continue;
        const quint64 cpuTimeNs = stat->ticks * nsPerTick;
        // The executable only for a process not seen before: a reused id starts later, an exec
        // renames it. One that could not be read is asked again: caught in the middle of its exec,
        // a process would otherwise stay out of its application's row for good.
        Known &known = m_known[pid];
        if (known.pass == 0 || known.startTicks != stat->startTicks || known.name != stat->name || !known.path) {
            known.startTicks = stat->startTicks;
            known.name.assign(stat->name);
            known.path = readExe(procFd, file("/exe"), paths);
            known.footprint.reset();
        }
        known.pass = pass;
        if (!known.path)
            continue;
        // status costs as much as stat again: its footprint is kept while stat's memory counters
        // stand still (a page that comes counts a fault, one that goes lowers rss or vsize), and
        // read anyway every few passes, spread over the processes, as rss moves in steps.
        const bool stale = !known.footprint || !stat->memory || known.counters != *stat->memory || swapMoved
                           || (pass + quint64(pid)) % statusAtLeastEvery == 0;
        if (stale) {
            known.footprint.reset();
            const ssize_t statusLength = readAt(procFd, file("/status"), buffer, sizeof buffer);
            if (statusLength > 0)
                known.footprint = footprint(std::string_view(buffer, size_t(statusLength)));
            known.counters = stat->memory.value_or(MemoryCounters{});
        }
        if (!known.footprint)
            continue;
        processes.insert(pid, Process{*known.footprint, cpuTimeNs, *known.path});
    }
    ::closedir(dir);
    // Ended processes are forgotten.
    std::erase_if(m_known, [pass](const auto &entry) { return entry.second.pass != pass; });
    return processes;
}

QHash<qint32, Process> processesAt(const QByteArray &procRoot) { return ProcessReader(procRoot).read(); }

QHash<qint32, Process> processes() { return processesAt("/proc"); }

} // namespace KernelStatistics
