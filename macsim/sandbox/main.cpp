// macsim-sandbox: runs a command in a simulated Mac (see --help).
#include "launcher.h"

#include "group.h"
#include "image.h"

#include <fcntl.h>
#include <linux/nsfs.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#define MACSIM_STRINGIFY(x) #x
#define MACSIM_TEXT(x) MACSIM_STRINGIFY(x)
#define MACSIM_HOST_ID_TEXT MACSIM_TEXT(MACSIM_HOST_ID_BASE)

namespace macsim {

namespace {

const char kUsage[] =
    "Usage: macsim/run [OPTIONS] [--] COMMAND [ARGS...]\n"
    "Runs COMMAND as the sample user anna (uid 501, group staff 20) in a simulated Mac: private\n"
    "mount, pid, user, IPC, UTS and network namespaces whose root file system is a Mac-shaped tree.\n"
    "\n"
    "Options:\n"
    "  --mac DIR          the tree (default: <build>/macs/sample-mac), in a folder of yours with\n"
    "                     mode 0700\n"
    "  --out DIR          folder shown read-write at /opt/out (default: $MACSIM_OUT, else\n"
    "                     <build>/macs/sandbox-out; with --root: none)\n"
    "  --env NAME         pass the host's variable NAME into the sandbox (repeatable)\n"
    "  --env NAME=VALUE   set NAME in the sandbox (repeatable)\n"
    "  --join             run COMMAND in the running sandbox of the same tree, as a member of its\n"
    "                     pid namespace\n"
    "  --root             run COMMAND as the sandbox's root (an ordinary user's sandbox: as that\n"
    "                     user), and start no applications\n"
    "  --session          stay while COMMAND, or COMMAND started again in its session, runs (a\n"
    "                     program that relaunches itself lives on; what it left ends 10 s after\n"
    "                     it), then end with COMMAND's status\n"
    "  -h, --help         show this help\n"
    "\n"
    "<build> is $MACSIM_BUILD, else <checkout>/build. Inside: HOME=/Users/anna, USER=LOGNAME=anna,\n"
    "SHELL=/bin/sh, PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin, LANG=C.UTF-8, XDG cache,\n"
    "config and runtime folders under /private/tmp/macsim-501; DISPLAY, XAUTHORITY and TERM come\n"
    "from the host; nothing else of the host's environment does. The display is passed only when\n"
    "it is the one named in MACSIM_TRUSTED_DISPLAY, a display of the caller's own (./run's).\n"
    "File descriptors other than 0, 1 and 2 are not passed on. COMMAND runs in a session of its own;\n"
    "when 0, 1 or 2 is a terminal, COMMAND gets a pseudo-terminal instead, which the launcher relays.\n"
    "The network is the sandbox's own loopback.\n"
    "\n"
    "Started by root, the sandbox's users and groups (root, anna; wheel, staff, admin) are unused host\n"
    "ids from " MACSIM_HOST_ID_TEXT " on (id N is " MACSIM_HOST_ID_TEXT
    "+N), and the sandbox's root is an ordinary host user. Started by another user, only that user is mapped (as "
    "anna).\n"
    "Inside, /usr/libexec/macsim/admin runs a script as the sandbox's root when\n"
    "/private/var/macsim/state/admin/password says \"given\".\n"
    "\n"
    "Exit status: the command's; 128+N when signal N ended it; 126/127 when it cannot be run;\n"
    "2 when the tree is missing or damaged or the sandbox cannot be started or joined.\n";

[[noreturn]] void usageError(const std::string &message) { fail(message + " (see macsim/run --help)"); }

std::string environmentOr(const char *name, const std::string &fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

std::string realPath(const std::string &path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool isDirectory(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string treeFault(int root)
{
    // Read beneath the tree without following a link, and never from anything but a regular file:
    // the sandbox may have replaced the marker by a link or a FIFO.
    std::string marker;
    Fd markerFd(openBeneath(root, kMarker, O_RDONLY));
    if (!markerFd.valid() || !readRegularFile(markerFd.get(), marker, 4096))
        return std::string(" is not a simulated Mac: ") + kMarker + " is missing or not a regular file";
    if (marker.substr(0, marker.find('\n')) != kMarkerLine)
        return std::string(" is damaged: ") + kMarker + " does not begin with \"" + std::string(kMarkerLine) + "\"";
    for (const char *folder : {"Users", "private/tmp", "private/var"})
        if (!Fd(openBeneath(root, folder, O_PATH | O_DIRECTORY)).valid())
            return std::string(" is damaged: the folder ") + folder + " is missing (or a link)";
    return {};
}

namespace {

std::string checkedTree(const std::string &given)
{
    std::string tree = realPath(given);
    if (tree.empty())
        fail("no simulated Mac at " + given + ": " + std::strerror(errno) + " (make one with macsim/make-sample)");
    if (tree == "/")
        fail("the host's root is not a simulated Mac");
    // Only the invoking user reaches a tree: no other host user may run what the sandbox left in
    // it (a setuid program) or change it while the host's tools work on it.
    std::string parent = tree.substr(0, std::max<size_t>(tree.rfind('/'), 1));
    struct stat folder {};
    if (::stat(parent.c_str(), &folder) != 0 || folder.st_uid != ::geteuid() || (folder.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(folder.st_mode & 07777));
        fail("refusing the tree " + tree + ": its folder " + parent + " must be yours with mode 0700 (it is " + mode
             + ", owned by uid " + std::to_string(folder.st_uid) + "), so that no other user reaches the tree");
    }
    Fd root(::open(tree.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid())
        fail("no simulated Mac at " + tree + ": " + std::strerror(errno));
    if (std::string fault = treeFault(root.get()); !fault.empty())
        fail(tree + fault);
    return tree;
}

std::string preparedOutFolder(const std::string &given, bool hostRoot)
{
    bool existed = isDirectory(given);
    if (!existed) {
        // Folders made on the way are private, like the folder of the trees they may share; so is
        // the out folder itself: no other host user reaches what the sandbox leaves there (a
        // setuid copy made by its root, a link for the host's tools).
        for (size_t pos = 1; pos <= given.size(); ++pos)
            if (pos == given.size() || given[pos] == '/')
                if (::mkdir(given.substr(0, pos).c_str(), 0700) != 0 && errno != EEXIST)
                    failErrno("cannot create " + given);
        // A folder made here belongs to the sample user; an existing one keeps its owner.
        if (hostRoot && ::chown(given.c_str(), kHostIdBase + kSampleUid, kHostIdBase + kStaffGid) != 0)
            failErrno("cannot hand " + given + " to the sample user");
    }
    std::string out = realPath(given);
    if (out.empty())
        failErrno("cannot open " + given);
    // Also one the caller made beforehand: only the caller may reach what the sandbox leaves there.
    std::string error;
    if (!openPrivateFolder(out, "the out folder", true, error).valid())
        fail(error);
    // Left by a run that was killed before it could clear them.
    stripSetIds(out);
    return out;
}

Options parseOptions(int argc, char **argv)
{
    Options options;
    std::string tree, out;
    int i = 1;
    auto value = [&](const std::string &arg, const std::string &name) -> std::string {
        if (arg.size() > name.size() && arg[name.size()] == '=')
            return arg.substr(name.size() + 1);
        if (i + 1 >= argc)
            usageError(name + " needs a value");
        return argv[++i];
    };
    auto is = [](const std::string &arg, const std::string &name) {
        return arg == name || (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0);
    };
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "-h" || arg == "--help") {
            writeAll(STDOUT_FILENO, kUsage);
            std::exit(0);
        } else if (arg == "--join") {
            options.join = true;
        } else if (arg == "--root") {
            options.asRoot = true;
        } else if (arg == "--session") {
            options.session = true;
        } else if (is(arg, "--mac")) {
            tree = value(arg, "--mac");
        } else if (is(arg, "--out")) {
            out = value(arg, "--out");
        } else if (is(arg, "--env")) {
            std::string env = value(arg, "--env");
            if (env.empty() || env[0] == '=')
                usageError("--env needs NAME or NAME=VALUE");
            options.envOptions.push_back(env);
        } else if (arg.size() > 1 && arg[0] == '-') {
            usageError("unknown option " + arg);
        } else {
            break;
        }
    }
    for (; i < argc; ++i)
        options.command.push_back(argv[i]);
    if (options.command.empty())
        usageError("no command given");

    std::string checkout = environmentOr("MACSIM_CHECKOUT", CLEARNOOK_SOURCE_DIR);
    std::string build = environmentOr("MACSIM_BUILD", checkout + "/build");
    options.tree = checkedTree(tree.empty() ? build + "/macs/sample-mac" : tree);
    if (!options.join && (!options.asRoot || !out.empty()))
        options.out = preparedOutFolder(out.empty() ? environmentOr("MACSIM_OUT", build + "/macs/sandbox-out") : out,
                                        ::geteuid() == 0);
    options.checkout = realPath(checkout);
    if (options.checkout.empty())
        failErrno("cannot open the checkout " + checkout);
    return options;
}

// Also drops the display's cookie when --env names XAUTHORITY: the caller then brings its own.
std::vector<std::string> sandboxEnvironment(const Options &options, std::string &cookie)
{
    const std::string folders = "/private/tmp/macsim-" + std::to_string(kSampleUid);
    std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", "/Users/anna"},
        {"USER", "anna"},
        {"LOGNAME", "anna"},
        {"SHELL", "/bin/sh"},
        {"PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
        {"LANG", "C.UTF-8"},
        {"XDG_CACHE_HOME", folders + "/cache"},
        {"XDG_CONFIG_HOME", folders + "/config"},
        {"XDG_RUNTIME_DIR", folders + "/runtime"},
    };
    auto set = [&](const std::string &name, const std::string &value) {
        for (auto &entry : env)
            if (entry.first == name) {
                entry.second = value;
                return;
            }
        env.emplace_back(name, value);
    };
    for (const char *name : {"DISPLAY", "TERM"})
        if (const char *value = std::getenv(name))
            set(name, value);
    bool xauthoritySet = false;
    for (const std::string &option : options.envOptions) {
        size_t eq = option.find('=');
        std::string name = option.substr(0, eq);
        xauthoritySet |= name == "XAUTHORITY";
        if (eq != std::string::npos)
            set(name, option.substr(eq + 1));
        else if (const char *value = std::getenv(name.c_str()))
            set(name, value);
    }
    if (xauthoritySet)
        cookie.clear();
    if (options.asRoot && ::geteuid() == 0) {
        set("HOME", "/var/root");
        set("USER", "root");
        set("LOGNAME", "root");
    }
    std::string runtime;
    for (const auto &[name, value] : env)
        if (name == "XDG_RUNTIME_DIR")
            runtime = value;
    if (!cookie.empty())
        set("XAUTHORITY", runtime + "/Xauthority");

    std::vector<std::string> result;
    for (const auto &[name, value] : env)
        result.push_back(name + "=" + value);
    return result;
}

// Runs xauth with ARGS, its input and errors on /dev/null; true when it ended with status 0.
// OUTPUT, when given, receives what it wrote.
bool runXauth(std::vector<std::string> args, std::string *output)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    args.insert(args.begin(), "xauth");
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        Fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
        ::dup2(output ? pipeFds[1] : null.get(), STDOUT_FILENO);
        ::dup2(null.get(), STDIN_FILENO);
        ::dup2(null.get(), STDERR_FILENO);
        ::execvp("xauth", argv.data());
        _exit(127);
    }
    ::close(pipeFds[1]);
    Fd in(pipeFds[0]);
    std::string data;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(in.get(), buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            data.append(buffer, size_t(n));
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    if (output)
        *output = std::move(data);
    return true;
}

// The display's cookie from the caller's authority file, in entries that match any host name (the
// family FamilyWild), so that it is valid inside whatever the host is called.
std::string xauthCookie(const std::string &display)
{
    std::string data;
    if (display.empty() || !runXauth({"extract", "-", display}, &data))
        return {};

    // Entry: family (2 bytes), then address, display number, auth name and data, each 2-byte length + bytes.
    size_t pos = 0;
    while (pos + 2 <= data.size()) {
        data[pos] = data[pos + 1] = char(0xff);
        pos += 2;
        for (int field = 0; field < 4; ++field) {
            if (pos + 2 > data.size())
                return {};
            size_t length =
                size_t(static_cast<unsigned char>(data[pos])) << 8 | static_cast<unsigned char>(data[pos + 1]);
            pos += 2 + length;
        }
    }
    return pos == data.size() ? data : std::string();
}

// What of DISPLAY the sandbox gets: only a display of the caller's own, named in
// MACSIM_TRUSTED_DISPLAY (./run's nested or virtual display, the roads' Xvfb), which holds no other
// windows, with a copy of its cookie. Any other, such as the caller's desktop, stays out: even as
// an untrusted client of it (the SECURITY extension) a program could grab its keyboard and read
// what the user types elsewhere, freeze it with a server grab, swap its buttons, move its
// pointer, read its clipboard and fill its server's memory. Said when a sandbox starts; a command
// joining a running one (every example of the README, from a desktop's terminal) is not told again.
std::string displayCookie(bool joining)
{
    const char *value = std::getenv("DISPLAY");
    if (!value || !*value)
        return {};
    const std::string display = value;
    if (const char *trusted = std::getenv("MACSIM_TRUSTED_DISPLAY"); trusted && display == trusted)
        return xauthCookie(display);
    if (!joining)
        warn("the display " + display
             + " is not passed in: a program inside could grab its keyboard and pointer, freeze it and read its "
               "clipboard; ./run shows the program on a display of its own, and MACSIM_TRUSTED_DISPLAY="
             + display + " passes a display of yours that holds nothing else");
    ::unsetenv("DISPLAY");
    return {};
}

// Records of running sandboxes, kept outside every tree in a folder only the caller reaches (else
// another user could delete them or lead --join elsewhere): one file per tree, named by a hash of
// its path.
std::string recordPath(const std::string &tree)
{
    std::string folder;
    if (const char *dir = std::getenv("MACSIM_RUN_DIR"); dir && *dir)
        folder = dir;
    else if (::geteuid() == 0)
        folder = "/run/macsim";
    else if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        folder = std::string(runtime) + "/macsim";
    else
        folder = "/tmp/macsim-" + std::to_string(::getuid());
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : tree)
        hash = (hash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx.pid", static_cast<unsigned long long>(hash));
    return folder + name;
}

struct Record {
    pid_t pid = 0;
    long long startTime = 0;
};

// A record counts only while its process 1 still runs: same pid, same start time, still the
// first process of its pid namespace.
bool liveRecord(const std::string &path, const std::string &tree, Record &record)
{
    std::string text, recordedTree, status;
    if (!readFile(path, text, 8192))
        return false;
    std::istringstream in(text);
    in >> record.pid >> record.startTime;
    in.ignore(1);
    std::getline(in, recordedTree);
    if (!in || recordedTree != tree || processStartTime(record.pid) != record.startTime)
        return false;
    if (!readFile("/proc/" + std::to_string(record.pid) + "/status", status, 16384))
        return false;
    // A process 1 that has ended and waits to be reaped runs no sandbox.
    if (size_t state = status.find("\nState:"); state == std::string::npos
                                                || status.find_first_not_of(" \t", state + 7) == std::string::npos
                                                || status[status.find_first_not_of(" \t", state + 7)] == 'Z')
        return false;
    size_t line = status.find("\nNSpid:");
    if (line == std::string::npos)
        return false;
    std::string nspid = status.substr(line + 7, status.find('\n', line + 1) - line - 7);
    return trim(nspid).ends_with("\t1") || trim(nspid).ends_with(" 1");
}

bool writeRecord(const std::string &path, const std::string &tree, pid_t pid)
{
    std::string folder = path.substr(0, path.rfind('/'));
    for (size_t pos = 1; pos <= folder.size(); ++pos)
        if (pos == folder.size() || folder[pos] == '/')
            ::mkdir(folder.substr(0, pos).c_str(), 0700);
    if (std::string error; !openPrivateFolder(folder, "the records folder", false, error).valid()) {
        warn(error + " (--join will not find this sandbox)");
        return false;
    }
    Record other;
    if (liveRecord(path, tree, other)) {
        warn("another sandbox of " + tree + " is running (pid " + std::to_string(other.pid)
             + "); --join reaches that one");
        return false;
    }
    std::string temporary = path + "." + std::to_string(::getpid());
    std::string text = std::to_string(pid) + " " + std::to_string(processStartTime(pid)) + "\n" + tree + "\n";
    if (!writeFile(temporary, text, 0644) || ::rename(temporary.c_str(), path.c_str()) != 0) {
        warn("cannot record the sandbox in " + path + ": " + std::strerror(errno) + " (--join will not find it)");
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void blockSignals()
{
    struct sigaction action {};
    action.sa_handler = [](int) {};
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaction(sig, &action, nullptr);
    // A closed output of the caller must not end the launcher while it relays.
    signal(SIGPIPE, SIG_IGN);
    sigset_t set = forwardedSignals();
    sigaddset(&set, SIGWINCH);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

char receive(int fd)
{
    char byte = 0;
    return readExact(fd, &byte, 1) ? byte : '\0';
}

// One byte, with room for one descriptor passed along (SCM_RIGHTS).
struct ByteWithFd {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    ByteWithFd()
    {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    ByteWithFd(const ByteWithFd &) = delete;
};

// The child hands the launcher its end of the pseudo-terminal: the byte 'T' with the descriptor.
bool sendMaster(int socket, int master)
{
    ByteWithFd out;
    out.byte = 'T';
    cmsghdr *header = CMSG_FIRSTHDR(&out.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &master, sizeof(int));
    return ::sendmsg(socket, &out.message, MSG_NOSIGNAL) == 1;
}

// The next byte from the child; a pseudo-terminal it hands over on the way goes to terminal. With
// signals (a signalfd of the forwarded ones), a signal that comes first ends the child (which
// kills everything it has started) and is returned as the signal number in `signal`, with '\0'.
char receiveFromChild(int socket, Terminal &terminal, int signals = -1, pid_t child = 0, int *signal = nullptr)
{
    for (;;) {
        if (signals >= 0) {
            pollfd fds[2] = {{socket, POLLIN, 0}, {signals, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            signalfd_siginfo info{};
            if ((fds[1].revents & POLLIN) && ::read(signals, &info, sizeof info) == sizeof info
                && info.ssi_signo != SIGCHLD) {
                ::kill(child, SIGKILL);
                *signal = int(info.ssi_signo);
                return '\0';
            }
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
        }
        ByteWithFd in;
        ssize_t n = ::recvmsg(socket, &in.message, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 1)
            return '\0';
        Fd passed;
        for (cmsghdr *header = CMSG_FIRSTHDR(&in.message); header; header = CMSG_NXTHDR(&in.message, header))
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
                passed.reset(fd);
            }
        if (in.byte != 'T')
            return in.byte;
        if (!passed.valid())
            return '\0';
        int flags = ::fcntl(passed.get(), F_GETFL);
        ::fcntl(passed.get(), F_SETFL, flags | O_NONBLOCK);
        terminal.adoptMaster(std::move(passed));
    }
}

int statusOf(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return kLaunchFailed;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The cloned child: process 1 of the new pid namespace.
[[noreturn]] void sandboxChild(const Options &options, Sandbox &sandbox, Terminal &terminal, int toParent,
                               int fromParent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!sandbox.fullIdRange && receive(fromParent) != 'M')
        _exit(kLaunchFailed);
    // A session of its own without the caller's terminal: nothing inside can push input into it.
    ::setsid();
    joinFreshSessionKeyring();
    buildRoot(options, sandbox.fullIdRange, localDisplayNumber(std::getenv("DISPLAY")), sandbox.changesMount);
    // The pseudo-terminal in place of the caller's terminal, from the /dev/pts just mounted; the
    // launcher gets its other end.
    if (terminal.wanted()) {
        if (sandbox.fullIdRange)
            terminal.open(kHostIdBase + kSampleUid, kHostIdBase + kStaffGid);
        else
            terminal.open(::geteuid(), ::getegid());
        if (!sendMaster(toParent, terminal.master()))
            failErrno("cannot hand over the pseudo-terminal");
        terminal.enterSandbox();
    }

    // Nothing that points at the host may stay open.
    if (::dup2(toParent, 3) < 0 || ::dup2(fromParent, 4) < 0)
        failErrno("dup2");
    toParent = 3;
    fromParent = 4;
    ::close_range(5, ~0u, 0);
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
    ::fcntl(4, F_SETFD, FD_CLOEXEC);

    // Keeps sandbox processes from tracing this one while it still holds the host root's credentials.
    if (sandbox.fullIdRange)
        ::prctl(PR_SET_DUMPABLE, 0);
    // Before the user namespace: it takes them as its ceiling. The kernel counts the processes of
    // a user namespace's users together, at its owner in its parent, up to the count its creator
    // may have: here the whole sandbox's, until the namespace exists.
    applyLimits(kSandboxProcesses, sandbox.fileSizeLimit);
    if (sandbox.outerNamespace) {
        // That count must be this sandbox's alone, and its owner no host root (whose count has no
        // limit): a parent namespace of its own, owned there by the sandbox's root's host id.
        if (::unshare(CLONE_NEWUSER) != 0)
            failErrno("cannot create the sandbox's outer user namespace");
        if (!writeAll(toParent, "O") || receive(fromParent) != 'M')
            _exit(kLaunchFailed);
        becomeOuterOwner();
    }
    // Only now the user namespace: the new mount namespace belongs to it, so that every mount
    // made above is locked (cannot be remounted writable, moved or unmounted from inside).
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        failErrno("cannot create the user namespace");
    limitProcessesPerUser();
    if (sandbox.fullIdRange) {
        if (!writeAll(toParent, "U") || receive(fromParent) != 'M')
            _exit(kLaunchFailed);
    } else {
        std::string uid = std::to_string(kSampleUid), gid = std::to_string(kStaffGid);
        writeIdMaps("/proc/self", uid + " " + uid + " 1", gid + " " + gid + " 1", true);
    }
    becomeSandboxRoot(sandbox.fullIdRange);
    // IPC objects, the host name and the network of the sandbox alone, owned by its user namespace
    // (its root may use ports below 1024 of its own loopback); only the loopback interface, up.
    if (::unshare(CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWNET) != 0)
        failErrno("cannot create the IPC, UTS and network namespaces");
    bringUpLoopback();
    runInit(sandbox, toParent, fromParent);
}

int startSandbox(const Options &options, Sandbox &sandbox)
{
    const bool hostRoot = sandbox.fullIdRange;
    // What the tree held when it was made, kept across starts: growth spread over several starts
    // adds up.
    TreeBound bound = treeBound(options.tree, options.out);
    // Where the host lets it, the sandbox's changes go to a file system of a fixed size; the tree
    // itself, its lower layer, stays as it is while the sandbox runs, so it is measured once.
    ChangesImage changes;
    const bool imaged = hostRoot && changes.open(options.tree, bound.growth, bound.inodeGrowth);
    const DiskUse lower = imaged ? diskUse(options.tree, {}) : DiskUse{};
    // What has a name; the watch adds what the sandbox's processes hold without one.
    auto measure = [&]() {
        if (!imaged)
            return diskUse(options.tree, options.out);
        DiskUse use = lower;
        use += changes.use();
        use += diskUse({}, options.out);
        return use;
    };
    sandbox.changesMount = imaged ? changes.mount() : -1;
    const DiskUse use = measure();
    if (imaged && changes.hostRoom() > 0 && !bound.exceededBy(use))
        bound.growth = std::min(bound.growth, (use.bytes > bound.start.bytes ? use.bytes - bound.start.bytes : 0)
                                                  + changes.hostRoom());
    if (bound.exceededBy(use)) {
        markExhausted(options.tree);
        fail("refusing to start: " + exhaustedMessage(bound, use)
             + "; make it again (macsim/make-sample DIR --if-stale, as ./run does)");
    }
    sandbox.fileSizeLimit = bound.bytesLeft(use);
    Terminal terminal;
    int up[2], down[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, up) != 0 || ::pipe2(down, O_CLOEXEC) != 0)
        failErrno("pipe");
    // One limit for the whole sandbox, whatever the ids inside; process 1 joins it before it
    // starts anything. MACSIM_NO_CGROUP=1 (for the tests) acts as a host that offers none.
    SandboxGroup group;
    const char *noGroup = std::getenv("MACSIM_NO_CGROUP");
    gSandboxGrouped = hostRoot && !(noGroup && std::string_view(noGroup) == "1") && group.create();
    sandbox.outerNamespace = hostRoot && !gSandboxGrouped && nestedUserNamespaces();
    if (hostRoot && !gSandboxGrouped && !sandbox.outerNamespace)
        warn("this host offers no control group and makes no user namespace inside another: the sandbox's "
             "processes are bounded per id alone ("
             + std::to_string(kProcessLimit) + " each)");
    blockSignals();
    long flags = CLONE_NEWNS | CLONE_NEWPID | SIGCHLD | (hostRoot ? 0 : CLONE_NEWUSER);
    pid_t child = pid_t(::syscall(SYS_clone, flags, nullptr, nullptr, nullptr, 0));
    if (child < 0)
        failErrno("cannot create the sandbox's namespaces");
    if (child == 0 && gSandboxGrouped && !group.add(0))
        failErrno("cannot enter the sandbox's control group");
    if (child == 0) {
        ::close(up[0]);
        ::close(down[1]);
        sandboxChild(options, sandbox, terminal, up[1], down[0]);
    }
    ::close(up[1]);
    ::close(down[0]);
    Fd fromChild(up[0]), toChild(down[1]);
    const std::string proc = "/proc/" + std::to_string(child);
    // While the sandbox starts (a stand-in may take its time), SIGTERM and Ctrl-C end it.
    sigset_t forwarded = forwardedSignals();
    Fd signals(::signalfd(-1, &forwarded, SFD_CLOEXEC));
    if (!signals.valid())
        failErrno("signalfd");
    int signal = 0;
    // What the child said before it failed is passed on.
    auto failed = [&]() {
        int status = statusOf(child);
        terminal.finish();
        return signal ? 128 + signal : status;
    };

    if (hostRoot) {
        // The child asks once each user namespace exists; only a process outside can map a range.
        // An outer one maps the sandbox's host ids to themselves; the users' one maps them from 0,
        // written from its parent.
        Fd outer;
        if (sandbox.outerNamespace) {
            if (receiveFromChild(fromChild.get(), terminal, signals.get(), child, &signal) != 'O')
                return failed();
            writeIdMaps(proc, sandboxIdMap(false, true), sandboxIdMap(true, true), false);
            outer.reset(::open((proc + "/ns/user").c_str(), O_RDONLY | O_CLOEXEC));
            if (!outer.valid())
                failErrno("cannot reach the sandbox's outer user namespace");
            if (!writeAll(toChild.get(), "M"))
                return failed();
        }
        if (receiveFromChild(fromChild.get(), terminal, signals.get(), child, &signal) != 'U')
            return failed();
        if (outer.valid())
            writeIdMapsFrom(outer.get(), proc, sandboxIdMap(false, false), sandboxIdMap(true, false));
        else
            writeIdMaps(proc, sandboxIdMap(false, false), sandboxIdMap(true, false), false);
    } else {
        std::string uid = std::to_string(kSampleUid) + " " + std::to_string(::geteuid()) + " 1";
        std::string gid = std::to_string(kStaffGid) + " " + std::to_string(::getegid()) + " 1";
        writeIdMaps(proc, uid, gid, true);
    }
    if (!writeAll(toChild.get(), "M")
        || receiveFromChild(fromChild.get(), terminal, signals.get(), child, &signal) != 'R')
        return failed();
    signals.reset();

    std::string record = recordPath(options.tree);
    bool recorded = writeRecord(record, options.tree, child);
    // On the image, files without a name meet its end as they are written: only the host's
    // folders need the count.
    std::vector<std::string> unnamedOn = {options.out};
    if (!imaged)
        unnamedOn.push_back(options.tree);
    pid_t watcher = watchTreeSize(options.tree, bound, child, measure, imaged ? changes.mount() : -1, unnamedOn);
    terminal.startRelay();
    int status = supervise(child, -1, &terminal);
    terminal.finish();
    if (watcher > 0) {
        ::kill(watcher, SIGKILL);
        ::waitpid(watcher, nullptr, 0);
    }
    // Process 1 has ended; remove the record unless another sandbox of the tree has replaced it.
    std::string text;
    if (recorded && readFile(record, text, 64) && std::atoi(text.c_str()) == child)
        ::unlink(record.c_str());
    return status;
}

// Ends what a joined command left behind in its process group and its session. The joining
// launcher stays in the host's mount namespace, so the host's /proc names them by host pids: the
// command's (child) is its session's id there.
void endSession(pid_t child)
{
    ::kill(-child, SIGKILL);
    for (int round = 0; round < 3; ++round)
        for (pid_t member : sessionMembers(child))
            ::kill(member, SIGKILL);
}

int joinSandbox(const Options &options, Sandbox &sandbox)
{
    Record record;
    std::string path = recordPath(options.tree), folder = path.substr(0, path.rfind('/')), error;
    struct stat st {};
    // No folder yet: no sandbox has been recorded.
    if ((::lstat(folder.c_str(), &st) == 0 || errno != ENOENT)
        && !openPrivateFolder(folder, "the records folder", false, error).valid())
        fail(error);
    if (!liveRecord(path, options.tree, record))
        fail("no running sandbox of " + options.tree + " to join (start one with macsim/run)");
    const std::string proc = "/proc/" + std::to_string(record.pid);
    auto open = [&](const char *name) { return Fd(::open((proc + "/ns/" + name).c_str(), O_RDONLY | O_CLOEXEC)); };
    Fd pidNs = open("pid"), userNs = open("user"), mountNs = open("mnt");
    Fd ipcNs = open("ipc"), utsNs = open("uts"), netNs = open("net");
    if (!pidNs.valid() || !userNs.valid() || !mountNs.valid() || !ipcNs.valid() || !utsNs.valid() || !netNs.valid())
        failErrno("cannot reach the sandbox (pid " + std::to_string(record.pid) + ")");
    std::string map;
    readFile(proc + "/uid_map", map);
    sandbox.fullIdRange = trim(map).starts_with("0 ");
    if (sandbox.fullIdRange != (::geteuid() == 0))
        fail("the sandbox of " + options.tree + " was started by another host user; join it as that user");

    rlimit fileSize{};
    if (::prlimit(record.pid, RLIMIT_FSIZE, nullptr, &fileSize) != 0)
        failErrno("cannot read the limits of the sandbox (pid " + std::to_string(record.pid) + ")");
    gSandboxGrouped = inSandboxGroup(record.pid);

    Terminal terminal;
    blockSignals();
    ::prctl(PR_SET_DUMPABLE, 0);
    // Entering a pid namespace needs privilege in the user namespace that owns it and in the
    // caller's own: enter that owner first unless already in it (root's sandbox: the host's;
    // an ordinary user's: the outer one of the two the launcher made).
    Fd pidOwner(::ioctl(pidNs.get(), NS_GET_USERNS));
    struct stat owner {
    }, own{};
    if (!pidOwner.valid() || ::fstat(pidOwner.get(), &owner) != 0 || ::stat("/proc/self/ns/user", &own) != 0)
        failErrno("cannot reach the sandbox (pid " + std::to_string(record.pid) + ")");
    bool enterOwner = owner.st_ino != own.st_ino || owner.st_dev != own.st_dev;
    if ((enterOwner && ::setns(pidOwner.get(), CLONE_NEWUSER) != 0) || ::setns(pidNs.get(), CLONE_NEWPID) != 0)
        failErrno("cannot join the sandbox (pid " + std::to_string(record.pid) + ")");

    // Without a terminal the command's output reaches the caller through pipes of ours, so that a
    // process it leaves behind holds no descriptor of the caller's: the caller's read ends when
    // the command does.
    std::optional<OutputRelay> relay;
    if (!terminal.wanted())
        relay.emplace();
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        failErrno("socketpair");
    Fd fromChild(channel[0]), toParent(channel[1]);
    // Only the command enters the sandbox's mount namespace (and its user namespace, which owns
    // it); this launcher stays outside. So, however long the caller leaves its output unread,
    // nothing here keeps the sandbox's mounts (the image of its changes) once its processes end.
    pid_t child = ::fork();
    if (child < 0)
        failErrno("fork");
    if (child == 0) {
        fromChild.reset();
        // A joined command counts with its sandbox, and writes no larger file than its processes may.
        joinGroupsOf(record.pid);
        if (::setns(userNs.get(), CLONE_NEWUSER) != 0 || ::setns(mountNs.get(), CLONE_NEWNS) != 0
            || ::setns(ipcNs.get(), CLONE_NEWIPC) != 0 || ::setns(utsNs.get(), CLONE_NEWUTS) != 0
            || ::setns(netNs.get(), CLONE_NEWNET) != 0)
            failErrno("cannot join the sandbox (pid " + std::to_string(record.pid) + ")");
        pidNs.reset();
        userNs.reset();
        mountNs.reset();
        ipcNs.reset();
        utsNs.reset();
        netNs.reset();
        pidOwner.reset();
        becomeSandboxRoot(sandbox.fullIdRange);
        if (terminal.wanted()) {
            terminal.open(kSampleUid, kStaffGid);
            if (!sendMaster(toParent.get(), terminal.master()))
                failErrno("cannot hand over the pseudo-terminal");
        }
        applyLimits(kProcessLimit, fileSize.rlim_max);
        if (!gSandboxGrouped)
            refuseUserNamespaces();
        if (!writeAll(toParent.get(), "R"))
            _exit(kLaunchFailed);
        toParent.reset();
        if (relay)
            relay->enterChild();
        terminal.enterSandbox();
        execInSandbox(sandbox, sandbox.command, Launch::Command);
    }
    toParent.reset();
    pidNs.reset();
    userNs.reset();
    mountNs.reset();
    ipcNs.reset();
    utsNs.reset();
    netNs.reset();
    pidOwner.reset();
    // The pseudo-terminal comes first, when there is one; then the child is ready (or has failed,
    // and its status says so).
    receiveFromChild(fromChild.get(), terminal);
    fromChild.reset();
    if (relay)
        relay->start();
    terminal.startRelay();
    int status = supervise(child, -1, &terminal, false, relay ? &*relay : nullptr);
    terminal.finish();
    endSession(child);
    if (relay)
        relay->finish();
    return status;
}

} // namespace

} // namespace macsim

// Sanitizer builds: leak checking at exit stops the process through a helper that it clones,
// which after --join would start in the sandbox's pid namespace and never report back.
extern "C" const char *__lsan_default_options() { return "detect_leaks=0"; }

int main(int argc, char **argv)
{
    using namespace macsim;
    setProgramName("macsim");
    // Inherited descriptors could point at host folders and lead out of the tree.
    ::close_range(3, ~0u, 0);
    Options options = parseOptions(argc, argv);

    Sandbox sandbox;
    sandbox.fullIdRange = ::geteuid() == 0;
    sandbox.asRoot = options.asRoot;
    sandbox.session = options.session;
    sandbox.command = options.command;
    sandbox.xauthCookie = displayCookie(options.join);
    sandbox.environment = sandboxEnvironment(options, sandbox.xauthCookie);
    if (options.join)
        return joinSandbox(options, sandbox);
    int status = startSandbox(options, sandbox);
    if (!options.out.empty())
        stripSetIds(options.out);
    return status;
}
