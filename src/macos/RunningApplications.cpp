/*
 * Finds the calling user's processes that run from inside an application bundle, and signals them.
 * Each lookup reads /proc afresh: a pid leads to its executable, that to the bundle around it, and
 * the bundle's info to the rest of the record. A pid alone may be reused, so a record also keeps
 * the process's start ticks, and later calls compare both before acting on it. Readiness, refusal
 * to quit and activation go through Simulation, not a window system.
 */
#include "RunningApplications.h"

#include "Bundle.h"
#include "PropertyList.h"
#include "Simulation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

struct ProcStat {
    char state = '?';
    quint64 startTicks = 0;
};

// Fields 3 (state) and 22 (start time) of /proc/<pid>/stat; the name in field 2 may hold spaces.
std::optional<ProcStat> procStat(qint32 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid)); // shape: the kernel's own file
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    // The last ')' ends the name even when the name itself contains one. Splitting starts two
    // characters later, so index 0 is field 3 and index 19 is field 22, which is why at least 20
    // parts are needed.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields.at(0).isEmpty())
        return std::nullopt;
    bool ok = false;
    const quint64 start = fields.at(19).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ProcStat{fields.at(0).at(0), start};
}

qint64 bootTime()
{
    // Read once per run, in whole seconds since the epoch. 0 means unknown, and that result is
    // kept too.
    static const qint64 seconds = [] {
        QFile file(QStringLiteral("/proc/stat")); // shape: the kernel's own file
        if (!file.open(QIODevice::ReadOnly))
            return qint64(0);
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("btime "))
                return line.mid(6).trimmed().toLongLong();
        }
        return qint64(0);
    }();
    return seconds;
}

// A stand-in application is ready once its process runs, unless the state launching/<bundle id>
// says "never" or a number of seconds after its launch.
bool finishedLaunching(const RunningApplication &app)
{
    if (app.bundleIdentifier.isEmpty())
        return true;
    const auto launching = Simulation::state(QStringLiteral("launching"), app.bundleIdentifier);
    if (!launching)
        return true;
    if (*launching == QLatin1String("never"))
        return false;
    bool ok = false;
    const double seconds = launching->toDouble(&ok);
    // Without a usable number or a launch date there is nothing to wait for, so the application
    // counts as ready. With "2.5" it becomes ready 2500 ms after launch.
    if (!ok || !std::isfinite(seconds) || !app.launchDate)
        return true;
    return double(QDateTime::currentMSecsSinceEpoch() - app.launchDate->toMSecsSinceEpoch()) >= seconds * 1000;
}

std::optional<RunningApplication> applicationOf(qint32 pid)
{
    struct stat info {};
    const QByteArray procPath = QByteArray("/proc/") + QByteArray::number(pid);
    // Another user's process is left out, as is one that has already gone.
    if (::stat(procPath.constData(), &info) != 0 || info.st_uid != ::getuid())
        return std::nullopt;
    const QString executable = QFileInfo(QString::fromLatin1(procPath) + QStringLiteral("/exe")).symLinkTarget();
    const QString bundlePath = Bundle::containing(executable);
    if (bundlePath.isEmpty())
        return std::nullopt;
    const auto stat = procStat(pid);
    if (!stat || stat->state == 'Z' || stat->state == 'X')
        return std::nullopt;
    const auto bundle = Bundle::at(bundlePath);
    if (!bundle)
        return std::nullopt;

    RunningApplication app;
    app.pid = pid;
    app.bundleIdentifier = bundle->identifier().value_or(QString());
    app.bundlePath = bundlePath;
    app.executablePath = executable;
    app.localizedName = bundle->displayName();
    app.activationPolicy = RunningApplications::policyFor(bundle->info);
    app.startTicks = stat->startTicks;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // Multiplying before dividing keeps the milliseconds: 12345 ticks at 100 a second give 123450
    // ms after boot, not 123000. With no boot time the date stays unset.
    if (bootTime() > 0 && ticks > 0)
        app.launchDate =
            QDateTime::fromMSecsSinceEpoch(bootTime() * 1000 + qint64(stat->startTicks) * 1000 / ticks, Qt::UTC);
    // Must come last, since it reads the bundle identifier and launch date set above.
    app.finishedLaunching = finishedLaunching(app);
    return app;
}

} // namespace

namespace RunningApplications {

ActivationPolicy policyFor(const QVariantMap &info)
{
    // Checked first, so a bundle that sets both keys is an Accessory. A value that isn't a boolean
    // counts as false.
    if (PropertyList::boolean(info, QStringLiteral("LSUIElement")).value_or(false))
        return ActivationPolicy::Accessory;
    if (PropertyList::boolean(info, QStringLiteral("LSBackgroundOnly")).value_or(false))
        return ActivationPolicy::Prohibited;
    return ActivationPolicy::Regular;
}

QList<RunningApplication> all()
{
    QList<RunningApplication> apps;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint32 pid = entry.toInt(&ok);
        if (!ok)
            continue;
        // A process may end between the listing and this read; it is then skipped.
        if (auto app = applicationOf(pid))
            apps.append(std::move(*app));
    }
    // Oldest first; the pid settles the order of processes started within the same tick.
    std::sort(apps.begin(), apps.end(), [](const RunningApplication &a, const RunningApplication &b) {
        return a.startTicks != b.startTicks ? a.startTicks < b.startTicks : a.pid < b.pid;
    });
    return apps;
}

QList<RunningApplication> withBundleIdentifier(const QString &bundleIdentifier)
{
    QList<RunningApplication> matching;
    for (auto &app : all()) {
        // Bundles without an identifier are stored with an empty one, so an empty query must match
        // nothing rather than all of those.
        if (!bundleIdentifier.isEmpty() && app.bundleIdentifier == bundleIdentifier)
            matching.append(std::move(app));
    }
    return matching;
}

std::optional<RunningApplication> current() { return applicationOf(qint32(::getpid())); }

bool isTerminated(const RunningApplication &application)
{
    const auto stat = procStat(application.pid);
    // Different start ticks mean the pid now belongs to another process, so the recorded one has
    // ended. A zombie counts as ended too.
    return !stat || stat->state == 'Z' || stat->state == 'X' || stat->startTicks != application.startTicks;
}

static bool sendSignal(const RunningApplication &application, int number)
{
    // kill() treats 0 and negative ids as process groups or as every process it may signal, so
    // they must not get through.
    if (application.pid <= 0 || isTerminated(application))
        return false;
    return ::kill(application.pid, number) == 0;
}

// The simulated Mac's quit/<bundle id> "refused": the application cannot be asked to quit (as a
// Mac answers false for one that is not ready for Apple events); nothing is sent.
static bool refusesQuit(const RunningApplication &application)
{
    // With no state set the optional is empty and compares unequal, so quitting is allowed.
    return !application.bundleIdentifier.isEmpty()
           && Simulation::state(QStringLiteral("quit"), application.bundleIdentifier) == QLatin1String("refused");
}

// True means the signal was sent, not that the process has ended.
bool terminate(const RunningApplication &application)
{
    return !refusesQuit(application) && sendSignal(application, SIGTERM);
}

bool forceTerminate(const RunningApplication &application)
{
    return !refusesQuit(application) && sendSignal(application, SIGKILL);
}

std::optional<ProcessHandle> ProcessHandle::open(const RunningApplication &application)
{
    if (application.pid <= 0)
        return std::nullopt;
    const int fd = int(::syscall(SYS_pidfd_open, application.pid, 0));
    if (fd < 0)
        return std::nullopt;
    // The order of the two checks matters: if the held process is still alive after its stat was
    // read, its pid can't have been reused meanwhile, so the start ticks compared were its own.
    ProcessHandle handle(fd);
    // Checked after opening: the handle now holds whichever process has the id, so it must be ours.
    if (isTerminated(application) || !handle.exists())
        return std::nullopt;
    return handle;
}

bool ProcessHandle::exists() const
{
    // A pidfd becomes readable when its process ends.
    pollfd wait{m_fd.get(), POLLIN, 0};
    // A zero timeout makes poll answer at once: 0 means still running, while 1 (ended) and -1
    // (error) both give false.
    return m_fd.valid() && ::poll(&wait, 1, 0) == 0;
}

bool ProcessHandle::kill() const
{
    // The signal goes through the descriptor, so it can't reach a later process that took over the
    // pid.
    return m_fd.valid() && ::syscall(SYS_pidfd_send_signal, m_fd.get(), SIGKILL, nullptr, 0) == 0;
}

bool activate(const RunningApplication &application)
{
    if (isTerminated(application))
        return false;
    Simulation::appendEvent(QStringLiteral("workspace"), QStringLiteral("activate"),
                            {application.bundleIdentifier, QString::number(application.pid)});
    return true;
}

} // namespace RunningApplications
