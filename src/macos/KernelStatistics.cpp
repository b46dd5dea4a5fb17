#include "KernelStatistics.h"

#include "Fd.h"
#include "Simulation.h"

#include <QByteArrayView>
#include <QString>

#include <cerrno>
#include <charconv>
#include <cstdlib>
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

// Reads a small /proc file whole into `buffer`; the length read, or -1.
ssize_t readAt(int dirFd, const char *name, char *buffer, size_t size)
{
    const Fd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC));
    return fd.valid() ? readUpTo(fd.get(), buffer, size) : -1;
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

struct Identity {
    quint64 startTicks = 0;
    QByteArray name;
};

// stat's figures: the processor ticks (user plus system) and the process's identity.
std::optional<std::pair<quint64, Identity>> readStat(int fd)
{
    char buffer[8192];
    const ssize_t statLength = readAt(fd, "stat", buffer, sizeof buffer);
    if (statLength <= 0)
        return std::nullopt;
    // The name in field 2 may hold ") " itself: the fields follow the last ')'.
    const std::string_view stat(buffer, size_t(statLength));
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open || close + 2 > stat.size())
        return std::nullopt;
    std::string_view rest = stat.substr(close + 2);
    quint64 ticks = 0;
    Identity identity;
    identity.name = QByteArray(stat.data() + open + 1, qsizetype(close - open - 1));
    // Fields 3 (state) … 15 (stime) are indexes 0 … 12; the start time, field 22, is index 19.
    for (int index = 0; index <= 19; ++index) {
        const size_t space = rest.find_first_of(" \n");
        if (space == std::string_view::npos && index < 19)
            return std::nullopt; // cut short
        if (index >= 11 && index <= 12) {
            const auto value = number(rest.substr(0, space));
            if (!value)
                return std::nullopt;
            ticks += *value;
        }
        if (index == 19)
            identity.startTicks = number(rest.substr(0, space)).value_or(0);
        else
            rest.remove_prefix(space + 1);
    }
    return std::pair{ticks, std::move(identity)};
}

// The executable's path, absent when it cannot be read or is no UTF-8 absolute path.
std::optional<QString> readExe(int fd)
{
    char link[4096 + 16];
    const ssize_t linkLength = ::readlinkat(fd, "exe", link, sizeof link);
    if (linkLength <= 0 || size_t(linkLength) >= sizeof link)
        return std::nullopt;
    QByteArray exe(link, linkLength);
    if (exe.endsWith(" (deleted)"))
        exe.chop(10);
    const QString path = QString::fromUtf8(exe);
    if (path.toUtf8() != exe || !path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return path;
}

std::optional<quint64> readFootprint(int fd)
{
    char buffer[8192];
    const ssize_t statusLength = readAt(fd, "status", buffer, sizeof buffer);
    if (statusLength <= 0)
        return std::nullopt;
    const std::string_view status(buffer, size_t(statusLength));
    const auto anon = field(status, "RssAnon");
    const auto shmem = field(status, "RssShmem");
    const auto swap = field(status, "VmSwap");
    if (!anon || !shmem || !swap)
        return std::nullopt;
    return (*anon + *shmem + *swap) * 1024;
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
    const long ticks = ::sysconf(_SC_CLK_TCK);
    const quint64 nsPerTick = 1000000000ULL / quint64(ticks > 0 ? ticks : 100);
    const int procFd = ::dirfd(dir);
    std::unordered_map<qint32, Known> known;
    known.reserve(m_known.size());
    // Listed here, not by FileWalk::names: /proc's entries are read relative to this listing's
    // descriptor, and platform lies above this layer.
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        qint32 pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error != std::errc() || end != name.data() + name.size() || pid <= 0)
            continue;
        const int fd = ::openat(procFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const Fd processDir(fd);
        auto stat = readStat(fd);
        if (!stat)
            continue;
        // The executable only for a process not seen before: a reused id starts later, an exec
        // renames it. One that could not be read is asked again: caught in the middle of its exec,
        // a process would otherwise stay out of its application's row for good.
        Known entryKnown;
        const auto before = m_known.find(pid);
        if (before != m_known.end() && before->second.startTicks == stat->second.startTicks
            && before->second.name == stat->second.name && before->second.path)
            entryKnown = std::move(before->second);
        else
            entryKnown = Known{stat->second.startTicks, std::move(stat->second.name), readExe(fd)};
        const bool readable = entryKnown.path.has_value();
        const QString path = entryKnown.path.value_or(QString());
        known.emplace(pid, std::move(entryKnown));
        if (!readable)
            continue;
        const auto footprint = readFootprint(fd);
        if (!footprint)
            continue;
        processes.insert(pid, Process{*footprint, stat->first * nsPerTick, path});
    }
    ::closedir(dir);
    // Ended processes are forgotten.
    m_known = std::move(known);
    return processes;
}

QHash<qint32, Process> processesAt(const QByteArray &procRoot) { return ProcessReader(procRoot).read(); }

QHash<qint32, Process> processes() { return processesAt("/proc"); }

} // namespace KernelStatistics
