// Process 1 of the sandbox and the start of programs inside it.
#include "launcher.h"

#include "group.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

extern char **environ;

namespace macsim {

namespace {

std::vector<char *> pointers(const std::vector<std::string> &strings)
{
    std::vector<char *> result;
    for (const std::string &s : strings)
        result.push_back(const_cast<char *>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

void resetSignals()
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGPIPE})
        signal(sig, SIG_DFL);
}

// mkdir -p, as the sample user: it cannot be led anywhere the user could not write to anyway.
bool makeFolders(const std::string &path, mode_t mode)
{
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        std::string prefix = path.substr(0, pos);
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The toolkit's folders lie under /private/tmp, never in the home that the program measures.
void prepareUserFolders(const Sandbox &sandbox)
{
    for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        std::string path = environmentValue(sandbox.environment, name);
        if (!path.empty() && path[0] == '/' && !makeFolders(path, 0700))
            warn("cannot create " + path + ": " + std::strerror(errno));
    }
    std::string runtime = environmentValue(sandbox.environment, "XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.empty() && ::lstat(runtime.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            warn(runtime + " is not a folder of the sample user");
        else
            ::chmod(runtime.c_str(), 0700);
    }
    std::string xauthority = environmentValue(sandbox.environment, "XAUTHORITY");
    if (!sandbox.xauthCookie.empty() && !xauthority.empty()) {
        ::unlink(xauthority.c_str());
        if (!writeFile(xauthority, sandbox.xauthCookie, 0600))
            warn("cannot write " + xauthority + ": " + std::strerror(errno));
    }
}

void redirect(int target, const char *path, int flags)
{
    Fd fd(::open(path, flags | O_CLOEXEC));
    if (fd.valid())
        ::dup2(fd.get(), target);
}

bool isExecutableFile(int dirFd, const char *name)
{
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111);
}

// The executable of an application bundle: the one named like the bundle, else the only one.
std::string bundleExecutable(const std::string &bundle)
{
    std::string folder = bundle + "/Contents/MacOS";
    Fd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid())
        return {};
    std::string name = bundle.substr(bundle.find_last_of('/') + 1);
    if (name.size() > 4 && name.ends_with(".app"))
        name.resize(name.size() - 4);
    if (isExecutableFile(dirFd.get(), name.c_str()))
        return folder + "/" + name;

    std::vector<std::string> found;
    DIR *dir = ::fdopendir(::dup(dirFd.get()));
    if (!dir)
        return {};
    while (dirent *entry = ::readdir(dir))
        if (entry->d_name[0] != '.' && isExecutableFile(dirFd.get(), entry->d_name))
            found.push_back(entry->d_name);
    ::closedir(dir);
    return found.size() == 1 ? folder + "/" + found.front() : std::string();
}

void startApplications(const Sandbox &sandbox)
{
    std::string list;
    if (!readFile(kAutostartList, list)) {
        if (errno != ENOENT)
            warn(std::string(kAutostartList) + " is no readable regular file: no application started");
        return;
    }
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        std::string bundle = trim(line);
        if (bundle.empty() || bundle[0] == '#')
            continue;
        std::string executable = bundle[0] == '/' ? bundleExecutable(bundle) : std::string();
        if (executable.empty()) {
            warn(std::string(kAutostartList) + ": no application to start at " + bundle);
            continue;
        }
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            failErrno("pipe");
        pid_t pid = ::fork();
        if (pid < 0)
            failErrno("fork");
        if (pid == 0) {
            ::close(ready[0]);
            execInSandbox(sandbox, {executable}, Launch::Application);
        }
        ::close(ready[1]);
        // The pipe closes when the child has exec'd (or died): the process then is the application.
        char byte;
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
    }
}

constexpr int kWebStartLimitTenths = 300;

// The stand-in web, when the tree has one: it has written its port once this returns.
void startWeb(const Sandbox &sandbox)
{
    struct stat info {};
    if (::lstat(kWebFolder, &info) != 0 || !S_ISDIR(info.st_mode) || ::access(kWebServer, X_OK) != 0)
        return;
    pid_t pid = ::fork();
    if (pid < 0)
        failErrno("fork");
    if (pid == 0)
        execInSandbox(sandbox, {kWebServer, "--background"}, Launch::Application);
    // What the tree holds (a FIFO among the web's files) must not hold up the start for ever.
    int status = 0;
    pid_t ended = 0;
    for (int tenths = 0; tenths < kWebStartLimitTenths && ended == 0; ++tenths) {
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0)
            ::usleep(100000);
    }
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    if (ended <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        warn(std::string(kWebServer) + " did not start: the sample Mac is offline");
}

int exitStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

void bringUpLoopback()
{
    Fd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (!socket.valid() || ::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0)
        failErrno("cannot reach the sandbox's loopback interface");
    request.ifr_flags |= IFF_UP;
    if (::ioctl(socket.get(), SIOCSIFFLAGS, &request) != 0)
        failErrno("cannot bring up the sandbox's loopback interface");
}

sigset_t forwardedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&set, sig);
    return set;
}

std::string environmentValue(const std::vector<std::string> &environment, const std::string &name)
{
    for (const std::string &entry : environment)
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    return {};
}

void writeIdMaps(const std::string &procDir, const std::string &uidMap, const std::string &gidMap, bool denySetgroups)
{
    if (denySetgroups && !writeFile(procDir + "/setgroups", "deny", 0))
        failErrno("cannot write " + procDir + "/setgroups");
    if (!writeFile(procDir + "/uid_map", uidMap, 0))
        failErrno("cannot write " + procDir + "/uid_map");
    if (!writeFile(procDir + "/gid_map", gidMap, 0))
        failErrno("cannot write " + procDir + "/gid_map");
}

void becomeSandboxRoot(bool fullIdRange)
{
    if (!fullIdRange)
        return; // only the sample user is mapped; it already is this process's user
    gid_t wheel = 0;
    if (::setgroups(1, &wheel) != 0 || ::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0)
        failErrno("cannot become the sandbox's root");
}

void checkIdMap(bool fullIdRange)
{
    if (!fullIdRange)
        return; // only the invoking host user is mapped, and it is not the host's root
    // The kernel shows the host ids of this namespace's users: never the host's root.
    auto normalized = [](const std::string &map) {
        std::istringstream lines(map);
        std::string result;
        unsigned inside = 0, outside = 0, count = 0;
        while (lines >> inside >> outside >> count)
            result += std::to_string(inside) + " " + std::to_string(outside) + " " + std::to_string(count) + "\n";
        return lines.eof() ? result : std::string("unreadable");
    };
    std::string uids, gids;
    if (!readFile("/proc/self/uid_map", uids) || !readFile("/proc/self/gid_map", gids)
        || normalized(uids) != sandboxIdMap(false, false) || normalized(gids) != sandboxIdMap(true, false))
        fail("refusing to run: the sandbox's users are not mapped to host ids " + std::to_string(kHostIdBase) + "+");
}

void writeIdMapsFrom(int parentNs, const std::string &procDir, const std::string &uidMap, const std::string &gidMap)
{
    // Only a process of the namespace's parent may map more ids than its own: a helper enters it.
    const pid_t helper = ::fork();
    if (helper < 0)
        failErrno("fork");
    if (helper == 0) {
        if (::setns(parentNs, CLONE_NEWUSER) != 0)
            failErrno("cannot enter the sandbox's outer user namespace");
        writeIdMaps(procDir, uidMap, gidMap, false);
        _exit(0);
    }
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0)
        if (errno != EINTR)
            fail("cannot map the sandbox's users");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("cannot map the sandbox's users");
}

bool nestedUserNamespaces()
{
    // Debian's switch, and Ubuntu's, which lets such a namespace be made but takes its capabilities.
    std::string debian, ubuntu;
    return !(readFile("/proc/sys/kernel/unprivileged_userns_clone", debian, 64) && trim(debian) == "0")
           && !(readFile("/proc/sys/kernel/apparmor_restrict_unprivileged_userns", ubuntu, 64) && trim(ubuntu) == "1");
}

void becomeOuterOwner()
{
    const gid_t group = kHostIdBase;
    if (::setgroups(1, &group) != 0 || ::setresgid(kHostIdBase, kHostIdBase, kHostIdBase) != 0
        || ::setresuid(kHostIdBase, kHostIdBase, kHostIdBase) != 0)
        failErrno("cannot become the owner of the sandbox's user namespace");
}

namespace {

// Soft and hard limit at value, or at the caller's hard limit where that is lower: the host's
// limits on the caller still hold (and raising them needs its privilege).
bool limitTo(auto resource, rlim_t value)
{
    rlimit current{};
    if (::getrlimit(resource, &current) != 0)
        return false;
    const rlimit bounded{std::min(value, current.rlim_max), std::min(value, current.rlim_max)};
    return ::setrlimit(resource, &bounded) == 0;
}

} // namespace

void limitProcessesPerUser()
{
    if (!limitTo(RLIMIT_NPROC, kProcessLimit))
        failErrno("cannot limit the sandbox's processes");
}

void applyLimits(rlim_t processCount, rlim_t fileSize)
{
    fileSize = std::min(fileSize, kFileSizeLimit);
    // Counted per user of the sandbox's user namespace; none inside may raise them (that needs
    // CAP_SYS_RESOURCE on the host).
    if (!limitTo(RLIMIT_NPROC, processCount) || !limitTo(RLIMIT_FSIZE, fileSize))
        failErrno("cannot limit the sandbox's processes");
    // Without a control group bounding the whole sandbox's memory, each process's own.
    if (!gSandboxGrouped && !inSandboxGroup(::getpid()) && !limitTo(RLIMIT_DATA, kProcessData))
        failErrno("cannot limit the sandbox's memory");
    filterSystemCalls(fileSize);
}

void execInSandbox(const Sandbox &sandbox, const std::vector<std::string> &argv, Launch kind)
{
    resetSignals();
    checkIdMap(sandbox.fullIdRange);
    // A session of its own: no terminal of anyone else's is its controlling terminal.
    ::setsid();
    const bool asRoot = kind == Launch::Command && sandbox.asRoot;
    if (sandbox.fullIdRange && !asRoot) {
        const gid_t groups[] = {kStaffGid, kAdminGid};
        if (::setgroups(2, groups) != 0 || ::setresgid(kStaffGid, kStaffGid, kStaffGid) != 0
            || ::setresuid(kSampleUid, kSampleUid, kSampleUid) != 0)
            failErrno("cannot become the sample user");
    }
    if (asRoot && sandbox.fullIdRange) {
        if (::getuid() != 0 || ::geteuid() != 0 || ::getgid() != 0)
            fail("cannot run as the sandbox's root");
    } else if (::getuid() != kSampleUid || ::geteuid() != kSampleUid || ::getgid() != kStaffGid) {
        fail("cannot become the sample user (uid " + std::to_string(kSampleUid) + ")");
    }
    joinFreshSessionKeyring();

    if (!asRoot)
        prepareUserFolders(sandbox);
    std::string home = environmentValue(sandbox.environment, "HOME");
    if (kind == Launch::Application || home.empty() || ::chdir(home.c_str()) != 0)
        if (::chdir("/") != 0)
            failErrno("chdir /");
    if (kind == Launch::Application) {
        // Applications are not started from the terminal: neither its input nor its signals
        // reach them.
        detachFromTerminal();
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
        redirect(STDOUT_FILENO, "/dev/null", O_WRONLY);
    } else {
        // The sandbox's pseudo-terminal (never the caller's terminal) becomes the controlling
        // terminal, so that an interactive shell has job control.
        for (int fd = 0; fd <= 2; ++fd)
            if (::isatty(fd) == 1) {
                ::ioctl(fd, TIOCSCTTY, 0);
                break;
            }
    }

    std::vector<char *> args = pointers(argv);
    std::vector<char *> env = pointers(sandbox.environment);
    environ = env.data(); // execvp searches the sandbox's PATH
    ::execvp(args[0], args.data());
    int error = errno;
    fail(argv[0] + ": " + std::strerror(error), error == ENOENT ? 127 : 126);
}

std::vector<pid_t> sessionMembers(pid_t session)
{
    std::vector<pid_t> members;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return members;
    while (const dirent *entry = ::readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 1)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
        Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
        char text[1024];
        const ssize_t got = fd.valid() ? ::read(fd.get(), text, sizeof text - 1) : -1;
        if (got <= 0)
            continue;
        text[got] = 0;
        // pid (comm) state ppid pgrp session …; comm may hold blanks and parentheses.
        const char *end = std::strrchr(text, ')');
        char state = 0;
        int parent = 0, group = 0, sid = 0;
        if (end && std::sscanf(end + 1, " %c %d %d %d", &state, &parent, &group, &sid) == 4 && sid == session
            && state != 'Z')
            members.push_back(pid);
    }
    ::closedir(proc);
    return members;
}

OutputRelay::OutputRelay()
{
    for (Stream &stream : streams_) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            failErrno("pipe");
        stream.read.reset(ends[0]);
        stream.write.reset(ends[1]);
    }
    streams_[0].target = STDOUT_FILENO;
    streams_[1].target = STDERR_FILENO;
}

void OutputRelay::enterChild()
{
    for (Stream &stream : streams_)
        if (::dup2(stream.write.get(), stream.target) < 0)
            _exit(kLaunchFailed);
}

void OutputRelay::start()
{
    for (Stream &stream : streams_) {
        stream.write.reset();
        ::fcntl(stream.read.get(), F_SETFL, ::fcntl(stream.read.get(), F_GETFL) | O_NONBLOCK);
    }
}

void OutputRelay::addPollEntries(std::vector<pollfd> &fds) const
{
    // What was read waits for the caller to take it; meanwhile nothing more is read (the command
    // waits in its turn), and the loop goes on reaping.
    for (const Stream &stream : streams_)
        if (stream.open)
            fds.push_back(stream.pending.empty() ? pollfd{stream.read.get(), POLLIN, 0}
                                                 : pollfd{stream.target, POLLOUT, 0});
}

void OutputRelay::handle(const std::vector<pollfd> &fds)
{
    for (Stream &stream : streams_)
        for (const pollfd &entry : fds) {
            if (!stream.open || !entry.revents)
                continue;
            if (stream.pending.empty() && entry.fd == stream.read.get() && entry.events == POLLIN)
                take(stream);
            else if (!stream.pending.empty() && entry.fd == stream.target && entry.events == POLLOUT)
                give(stream);
        }
}

void OutputRelay::finish()
{
    for (Stream &stream : streams_) {
        // At most what a pipe holds, several times: a process that left the session may write on.
        if (stream.open)
            pass(stream, std::size_t(1) << 20);
        stream.open = false;
        stream.read.reset();
    }
}

// What the pipe holds now, to the caller's descriptor (whose flags are the caller's: the write may
// block); the stream is closed at its end.
void OutputRelay::pass(Stream &stream, std::size_t limit)
{
    if (!stream.pending.empty() && !writeAll(stream.target, stream.pending)) {
        stream.open = false;
        return;
    }
    stream.pending.clear();
    char buffer[65536];
    for (std::size_t passed = 0; passed < limit;) {
        const ssize_t got = ::read(stream.read.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        if (got <= 0 || !writeAll(stream.target, std::string_view(buffer, std::size_t(got)))) {
            stream.open = false;
            return;
        }
        passed += std::size_t(got);
    }
}

// While the command runs: what the pipe holds, kept until the caller's descriptor takes it.
void OutputRelay::take(Stream &stream)
{
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(stream.read.get(), buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (got < 0 && errno == EAGAIN)
        return;
    if (got <= 0) {
        stream.open = false;
        return;
    }
    stream.pending.assign(buffer, std::size_t(got));
}

// A part the caller's descriptor takes without waiting once it polls writable: a pipe takes as
// much as a page at once.
void OutputRelay::give(Stream &stream)
{
    const std::size_t size = std::min<std::size_t>(stream.pending.size(), 4096);
    ssize_t written;
    while ((written = ::write(stream.target, stream.pending.data(), size)) < 0 && errno == EINTR) {
    }
    if (written < 0 && errno == EAGAIN)
        return;
    if (written <= 0) {
        stream.open = false;
        return;
    }
    stream.pending.erase(0, std::size_t(written));
}

namespace {

// Whether a live process of the session runs under the name `program` (/proc/PID/comm).
bool sessionRuns(pid_t session, const std::string &program)
{
    for (pid_t member : sessionMembers(session)) {
        std::string name;
        if (readFile("/proc/" + std::to_string(member) + "/comm", name) && name == program + "\n")
            return true;
    }
    return false;
}

} // namespace

int supervise(pid_t child, int watchFd, Terminal *terminal, bool session, OutputRelay *relay,
              const std::string &program)
{
    // How long a session lives on without its program: a program that relaunches itself runs again
    // well within it.
    constexpr auto relaunchGrace = std::chrono::seconds(10);
    std::chrono::steady_clock::time_point programSeen;
    sigset_t set = forwardedSignals();
    if (terminal && terminal->active())
        sigaddset(&set, SIGWINCH);
    Fd signals(::signalfd(-1, &set, SFD_CLOEXEC));
    if (!signals.valid())
        failErrno("signalfd");
    std::vector<pollfd> fds;
    std::optional<int> ended; // the child's status, once it has ended and its session lives on
    for (;;) {
        int status = 0;
        pid_t pid;
        // Reaps every child: process 1 inherits the orphans of the whole sandbox.
        while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0)
            if (pid == child) {
                if (!session)
                    return exitStatus(status);
                ended = exitStatus(status);
                programSeen = std::chrono::steady_clock::now();
            }
        if (ended && sessionMembers(child).empty())
            return *ended;
        // The program is gone and did not start again: what it left in its session (a hung tool)
        // ends with the sandbox rather than keep it, and whoever waits for it, running.
        if (ended && !program.empty()) {
            const auto now = std::chrono::steady_clock::now();
            if (sessionRuns(child, program))
                programSeen = now;
            else if (now - programSeen > relaunchGrace)
                return *ended;
        }
        if (pid < 0 && errno == ECHILD)
            return ended.value_or(1);

        fds.assign({{signals.get(), POLLIN, 0}});
        if (watchFd >= 0)
            fds.push_back({watchFd, POLLIN, 0});
        if (terminal)
            terminal->addPollEntries(fds);
        if (relay)
            relay->addPollEntries(fds);
        // A session's last member may be no child of ours: look again now and then.
        if (::poll(fds.data(), fds.size(), ended ? 200 : -1) < 0)
            continue;
        if (watchFd >= 0 && fds[1].revents) {
            ::kill(child, SIGKILL);
            watchFd = -1;
        }
        if (terminal)
            terminal->handle(fds);
        if (relay)
            relay->handle(fds);
        signalfd_siginfo info{};
        if ((fds[0].revents & POLLIN) && ::read(signals.get(), &info, sizeof info) == sizeof info) {
            if (info.ssi_signo == SIGWINCH) {
                if (terminal)
                    terminal->windowChanged();
            } else if (info.ssi_signo != SIGCHLD) {
                // Also the terminal's signals (Ctrl-C where input is not relayed): the command
                // runs in a session of its own and would not get them otherwise.
                if (!ended)
                    ::kill(child, int(info.ssi_signo));
                else
                    for (pid_t member : sessionMembers(child))
                        ::kill(member, int(info.ssi_signo));
            }
        }
    }
}

void runInit(const Sandbox &sandbox, int toParent, int fromParent)
{
    // Credentials changed since the clone, which cleared the parent-death signal.
    checkIdMap(sandbox.fullIdRange);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    pollfd parent{fromParent, POLLIN, 0};
    if (::poll(&parent, 1, 0) != 0)
        _exit(kLaunchFailed);
    // Its namespaces are made: none after them where no control group counts their memory.
    if (!gSandboxGrouped)
        refuseUserNamespaces();

    int listenFd = openAdminSocket();
    if (listenFd >= 0) {
        pid_t broker = ::fork();
        if (broker < 0)
            failErrno("fork");
        if (broker == 0) {
            ::close(toParent);
            ::close(fromParent);
            runBroker(listenFd, sandbox);
        }
        ::close(listenFd);
    }
    startWeb(sandbox);
    if (!sandbox.asRoot)
        startApplications(sandbox);

    if (!writeAll(toParent, "R"))
        _exit(kLaunchFailed);
    ::close(toParent);
    pid_t command = ::fork();
    if (command < 0)
        failErrno("fork");
    if (command == 0)
        execInSandbox(sandbox, sandbox.command, Launch::Command);
    // When process 1 ends, the kernel ends every other process of the sandbox.
    // A session lives on for the program only: its process name, as the kernel keeps it (15 bytes).
    const std::string &path = sandbox.command.front();
    const std::string program = path.substr(path.find_last_of('/') + 1).substr(0, 15);
    _exit(supervise(command, fromParent, nullptr, sandbox.session, nullptr, program));
}

} // namespace macsim
