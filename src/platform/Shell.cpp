#include "Shell.h"

#include <QCoroFuture>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Shell {

namespace {

using Clock = std::chrono::steady_clock;

QString errorText(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

Clock::duration span(double seconds)
{
    // NaN and negative limits fire at once; absurdly long ones must not overflow the clock.
    if (!(seconds > 0))
        seconds = 0;
    seconds = std::min(seconds, 1e9);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

QThreadPool *blockingPool()
{
    // Every call blocks a thread for the child's whole run. A pool of its own keeps those waits
    // from starving the shared pool the scans compute on. Never deleted: a call still running at
    // exit must not hold the exit up.
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(64);
        return created;
    }();
    return pool;
}

// The process groups of the children running now, so that the program's end can end them: each
// child leads its own group and stays a zombie until its call reaps it, after leaving this set, so
// a group id here is never another's.
struct Children {
    QMutex mutex;
    QSet<pid_t> groups;
    bool ending = false;
};

Children &children()
{
    static Children *const all = new Children; // never deleted: threads may still use it at exit
    return *all;
}

void forget(pid_t pid)
{
    Children &all = children();
    const QMutexLocker lock(&all.mutex);
    all.groups.remove(pid);
}

// The pipes around posix_spawn are plain ints that the spawn's file actions name.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

enum class Read { More, Ended, Full };

// Reads what is there, keeping at most outputCap bytes; Ended at end of file or on a read error,
// Full once the stream has passed the cap.
// Not the shared bounded reader: a pipe is read under poll, a piece at a time, up to the cap.
Read readSome(int fd, QByteArray &into)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const qsizetype room = outputCap - into.size();
            into.append(buffer, std::min<qsizetype>(n, room));
            return n > room ? Read::Full : Read::More;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return Read::More;
        return Read::Ended;
    }
}

} // namespace

QStringList osascriptArguments(const QString &script, const QStringList &args)
{
    return QStringList{QStringLiteral("-e"), script} + args;
}

Result runBlocking(const QString &path, const QStringList &args, double timeout, double grace, Output output)
{
    const QByteArray program = QFile::encodeName(path);
    std::vector<QByteArray> argBytes;
    argBytes.reserve(size_t(args.size()) + 1);
    argBytes.push_back(program);
    for (const QString &arg : args)
        argBytes.push_back(arg.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &arg : argBytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Close-on-exec from birth: a child that another thread starts meanwhile must not inherit our
    // write ends, or our reads would wait for that unrelated child.
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        for (int &fd : outPipe)
            closeFd(fd);
        for (int &fd : errPipe)
            closeFd(fd);
        return {-1, {}, errorText(error), false, {}};
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // The child gets standard input, output and error, nothing else the program holds open.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Its own process group, so that the time limit reaches whatever the child started too.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    int spawnError = 0;
    {
        // Registered under the same lock that endAll() takes, so that no child starts unseen.
        Children &all = children();
        const QMutexLocker lock(&all.mutex);
        if (all.ending)
            spawnError = ECANCELED;
        else
            spawnError = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
        if (spawnError == 0)
            all.groups.insert(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    if (spawnError != 0) {
        closeFd(outPipe[0]);
        closeFd(errPipe[0]);
        return {-1, {}, QStringLiteral("%1: %2").arg(path, errorText(spawnError)), false, {}};
    }

    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline = started + span(timeout);
    const Clock::duration graceSpan = span(grace);

    // A descriptor that becomes readable when the child ends; without one, look every 50 ms.
    // (The syscall directly: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.)
    int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    int outFd = outPipe[0];
    int errFd = errPipe[0];
    QByteArray outBytes;
    QByteArray errBytes;

    bool exited = false;     // the child has ended; it stays a zombie until the end, so its
                             // pid, and with it the group id, cannot be reused meanwhile
    bool statusLost = false; // someone else reaped it
    siginfo_t ending{};
    bool limitHit = false; // still running at the limit: SIGTERM went to the group
    bool killSent = false;
    bool abandoned = false;
    QStringList overflowed; // the streams that passed the cap
    Clock::time_point exitedAt{};
    Clock::time_point killAt{};

    const auto signalGroup = [&](int signal) {
        if (!statusLost)
            ::kill(-pid, signal);
    };
    const auto checkExit = [&](Clock::time_point now) {
        if (exited)
            return;
        siginfo_t info{};
        int rc;
        do {
            rc = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0 && info.si_pid == pid) {
            exited = true;
            exitedAt = now;
            ending = info;
        } else if (rc != 0 && errno == ECHILD) {
            exited = true;
            exitedAt = now;
            statusLost = true;
        }
    };

    for (;;) {
        const Clock::time_point now = Clock::now();
        checkExit(now);
        if (!exited && !limitHit && now >= deadline) {
            limitHit = true;
            killAt = now + graceSpan;
            signalGroup(SIGTERM);
        }
        // A child that ignores SIGTERM, and whatever of its group outlived it, end here.
        if (limitHit && !killSent && now >= killAt) {
            killSent = true;
            signalGroup(SIGKILL);
        }
        if (exited && outFd < 0 && errFd < 0)
            break;
        // A process the child left behind may hold the pipes for ever: stop reading after the
        // grace, but not before the group got its SIGKILL when the limit struck.
        if (exited && now >= exitedAt + graceSpan && (!limitHit || killSent))
            break;
        // Not even SIGKILL ended it (stuck in the kernel): return and leave the reaping behind.
        if (!exited && killSent && now >= killAt + graceSpan) {
            abandoned = true;
            break;
        }

        Clock::time_point wake = Clock::time_point::max();
        if (!exited && !limitHit)
            wake = std::min(wake, deadline);
        if (limitHit && !killSent)
            wake = std::min(wake, killAt);
        if (exited)
            wake = std::min(wake, exitedAt + graceSpan);
        if (!exited && killSent)
            wake = std::min(wake, killAt + graceSpan);
        if (!exited && pidFd < 0)
            wake = std::min(wake, now + std::chrono::milliseconds(50));
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        const int pollMs = int(std::clamp<long long>(waitMs, 0, INT_MAX));

        pollfd fds[3] = {
            {outFd, POLLIN, 0},
            {errFd, POLLIN, 0},
            {exited ? -1 : pidFd, POLLIN, 0},
        };
        const int ready = ::poll(fds, 3, pollMs);
        if (ready < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ready <= 0)
            continue;
        for (auto [revents, fd, bytes, name] : {std::tuple{fds[0].revents, &outFd, &outBytes, "standard output"},
                                                std::tuple{fds[1].revents, &errFd, &errBytes, "standard error"}}) {
            if (!revents)
                continue;
            const Read read = readSome(*fd, *bytes);
            if (read == Read::Ended)
                closeFd(*fd);
            // A flood past the cap ends the child as the time limit would; the rest is not read.
            if (read == Read::Full) {
                closeFd(*fd);
                overflowed.append(QLatin1String(name));
                if (!limitHit) {
                    limitHit = true;
                    killAt = Clock::now() + graceSpan;
                    signalGroup(SIGTERM);
                }
            }
        }
    }

    closeFd(outFd);
    closeFd(errFd);
    closeFd(pidFd);

    int status = -1; // the status is gone when another reaper took it: report a failure
    bool exitedByItself = false;
    forget(pid);
    if (exited && !statusLost) {
        int raw = 0;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        // The exit code for CLD_EXITED, the signal's number for CLD_KILLED and CLD_DUMPED.
        status = ending.si_status;
        exitedByItself = ending.si_code == CLD_EXITED;
    } else if (abandoned) {
        std::thread([pid] {
            int raw = 0;
            while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    if (limitHit) {
        status = SIGTERM;
        exitedByItself = false;
    }

    QString err = decodeUtf8(errBytes);
    for (const QString &stream : overflowed) {
        if (!err.isEmpty() && !err.endsWith(QLatin1Char('\n')))
            err.append(QLatin1Char('\n'));
        err.append(QStringLiteral("%1: %2 passed %3 MiB; the tool was ended\n")
                       .arg(path, stream)
                       .arg(outputCap / (1024 * 1024)));
    }
    if (output == Output::Bytes)
        return {status, {}, err, exitedByItself, std::move(outBytes)};
    return {status, decodeUtf8(outBytes), err, exitedByItself, {}};
}

void endAll()
{
    Children &all = children();
    QSet<pid_t> groups;
    {
        const QMutexLocker lock(&all.mutex);
        all.ending = true;
        groups = all.groups;
    }
    if (groups.isEmpty())
        return;
    // A group leaves the set only when its call has seen the child end and reaps it next, so a
    // signal sent under the lock reaches that group or none.
    const auto signalAll = [&all](int signal) {
        const QMutexLocker lock(&all.mutex);
        for (const pid_t pid : std::as_const(all.groups))
            ::kill(-pid, signal);
        return all.groups.size();
    };
    signalAll(SIGTERM);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(800);
    while (Clock::now() < until) {
        {
            const QMutexLocker lock(&all.mutex);
            if (all.groups.isEmpty())
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    signalAll(SIGKILL);
}

// Outside the coroutine on purpose: g++ 12 destroys the captures of a lambda written inside a
// co_await expression twice.
static QFuture<Result> inBackground(const QString &path, const QStringList &args, double timeout, Output output)
{
    return QtConcurrent::run(blockingPool(), [path, args, timeout, output] {
        return runBlocking(path, args, timeout, defaultGrace, output);
    });
}

QCoro::Task<Result> run(QString path, QStringList args, double timeout, Output output)
{
    co_return co_await inBackground(path, args, timeout, output);
}

QCoro::Task<Result> osascript(QString script, QStringList args, double timeout, Output output)
{
    // Named first: g++ 12 mishandles some temporaries inside a co_await expression.
    const QString tool = QStringLiteral("/usr/bin/osascript");
    const QStringList arguments = osascriptArguments(script, args);
    co_return co_await run(tool, arguments, timeout, output);
}

} // namespace Shell
