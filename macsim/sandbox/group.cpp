#include "group.h"

#include "common.h"

#include <dirent.h>
#include <fcntl.h>
#include <fts.h>
#include <linux/audit.h>
#include <linux/falloc.h>
#include <linux/filter.h>
#include <linux/nsfs.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace macsim {

namespace {

const std::string kCgroupRoot = "/sys/fs/cgroup";

bool exists(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool writeText(const std::string &path, const std::string &text)
{
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    return fd.valid() && writeAll(fd.get(), text);
}

// The lines of /proc/PID/cgroup ("ID:CONTROLLERS:PATH") as (controllers, path); none when unreadable.
std::vector<std::pair<std::string, std::string>> groupLines(const std::string &file)
{
    std::vector<std::pair<std::string, std::string>> found;
    std::string text;
    if (!readFile(file, text, 1 << 16))
        return found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first != std::string::npos && second != std::string::npos)
            found.emplace_back(line.substr(first + 1, second - first - 1), line.substr(second + 1));
    }
    return found;
}

// The group of this process in a hierarchy, from /proc/self/cgroup: the v1 line naming the
// controller, or the v2 line ("0::") when controller is empty.
std::string ownGroup(const std::string &controller)
{
    for (const auto &[names, path] : groupLines("/proc/self/cgroup")) {
        std::string controllers = "," + names + ",";
        if (controller.empty() ? controllers == ",," : controllers.find("," + controller + ",") != std::string::npos)
            return path;
    }
    return {};
}

// The launcher's own group in the hierarchy at mount, or empty; the sandbox's lies below it, so
// that every limit the host already sets on the caller still holds.
std::string groupBase(const std::string &mount, const std::string &controller)
{
    std::string own = ownGroup(controller);
    if (own.empty() || !exists(mount + "/cgroup.procs"))
        return {};
    return mount + (own == "/" ? "" : own);
}

// Groups left behind by launchers that were killed outright: empty, their launcher gone.
void removeStale(const std::string &base)
{
    Fd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return;
    DIR *stream = ::fdopendir(::dup(dir.get()));
    if (!stream)
        return;
    while (dirent *entry = ::readdir(stream)) {
        std::string name = entry->d_name;
        if (name.rfind("macsim-", 0) != 0)
            continue;
        pid_t pid = std::atoi(name.c_str() + 7);
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            ::rmdir((base + "/" + name).c_str());
    }
    ::closedir(stream);
}

bool makeGroup(const std::string &base, std::string &group)
{
    if (base.empty())
        return false;
    removeStale(base);
    group = base + "/macsim-" + std::to_string(::getpid());
    if (::mkdir(group.c_str(), 0755) != 0 && errno != EEXIST) {
        group.clear();
        return false;
    }
    return true;
}

} // namespace

SandboxGroup::~SandboxGroup()
{
    // Process 1 has ended; the kernel may still be ending the rest.
    for (const std::string &group : {pids_, memory_}) {
        if (group.empty() || (&group == &memory_ && memory_ == pids_))
            continue;
        for (int i = 0; i < 50 && ::rmdir(group.c_str()) != 0 && errno == EBUSY; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool SandboxGroup::create()
{
    if (exists(kCgroupRoot + "/cgroup.controllers")) {
        // cgroup v2: both controllers must be handed down to the sandbox's group.
        std::string base = groupBase(kCgroupRoot, "");
        if (base.empty() || !writeText(base + "/cgroup.subtree_control", "+pids +memory"))
            return false;
        std::string group;
        if (!makeGroup(base, group))
            return false;
        pids_ = memory_ = group;
        if (!writeText(group + "/pids.max", std::to_string(kSandboxProcesses))
            || !writeText(group + "/memory.max", std::to_string(kSandboxMemory))) {
            ::rmdir(group.c_str());
            pids_.clear();
            memory_.clear();
            return false;
        }
        writeText(group + "/memory.swap.max", "0");
        return true;
    }
    std::string pids, memory;
    if (!makeGroup(groupBase(kCgroupRoot + "/pids", "pids"), pids))
        return false;
    if (!makeGroup(groupBase(kCgroupRoot + "/memory", "memory"), memory)) {
        ::rmdir(pids.c_str());
        return false;
    }
    pids_ = pids;
    memory_ = memory;
    // memsw (memory and swap) may not lie below the memory limit: set after it, where it exists.
    if (!writeText(pids + "/pids.max", std::to_string(kSandboxProcesses))
        || !writeText(memory + "/memory.limit_in_bytes", std::to_string(kSandboxMemory))) {
        ::rmdir(pids.c_str());
        ::rmdir(memory.c_str());
        pids_.clear();
        memory_.clear();
        return false;
    }
    if (exists(memory + "/memory.memsw.limit_in_bytes"))
        writeText(memory + "/memory.memsw.limit_in_bytes", std::to_string(kSandboxMemory));
    return true;
}

bool SandboxGroup::add(pid_t pid) const
{
    std::string text = std::to_string(pid);
    return valid() && writeText(pids_ + "/cgroup.procs", text)
           && (memory_ == pids_ || writeText(memory_ + "/cgroup.procs", text));
}

namespace {

// (hierarchy mount, group path) of each sandbox group that the process pid is in.
std::vector<std::pair<std::string, std::string>> sandboxGroupsOf(pid_t pid)
{
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto &[controllers, path] : groupLines("/proc/" + std::to_string(pid) + "/cgroup")) {
        size_t last = path.rfind('/');
        if (last == std::string::npos || path.compare(last + 1, 7, "macsim-") != 0)
            continue;
        if (controllers.empty())
            found.emplace_back(kCgroupRoot, path);
        else if (controllers == "pids" || controllers == "memory")
            found.emplace_back(kCgroupRoot + "/" + controllers, path);
    }
    return found;
}

} // namespace

bool inSandboxGroup(pid_t pid) { return !sandboxGroupsOf(pid).empty(); }

void joinGroupsOf(pid_t pid)
{
    for (const auto &[mount, path] : sandboxGroupsOf(pid))
        if (!writeText(mount + path + "/cgroup.procs", "0"))
            failErrno("cannot join the sandbox's control group " + path);
}

namespace {

using Inodes = std::set<std::pair<dev_t, ino_t>>;

// Blocks and inodes beneath folder: physical (no link followed), its own file system only (never
// the host's below a mount point), each inode once.
void addFolder(const std::string &folder, DiskUse &use, Inodes &seen, std::set<dev_t> &devices)
{
    std::string path = folder;
    char *paths[] = {path.data(), nullptr};
    FTS *walk = ::fts_open(paths, FTS_PHYSICAL | FTS_XDEV, nullptr);
    if (!walk)
        return;
    while (FTSENT *entry = ::fts_read(walk)) {
        if (entry->fts_info == FTS_DP || !entry->fts_statp || entry->fts_info == FTS_NS)
            continue;
        const struct stat &st = *entry->fts_statp;
        if (entry->fts_level == 0)
            devices.insert(st.st_dev);
        if (!seen.insert({st.st_dev, st.st_ino}).second)
            continue;
        use.bytes += uint64_t(st.st_blocks) * 512;
        ++use.inodes;
    }
    ::fts_close(walk);
}

// Whether the process's pid namespace is the sandbox's or one made inside it.
bool inPidNamespace(const std::string &procEntry, const struct stat &sandboxNs)
{
    Fd ns(::open((procEntry + "/ns/pid").c_str(), O_RDONLY | O_CLOEXEC));
    for (int depth = 0; ns.valid() && depth < 40; ++depth) {
        struct stat st {};
        if (::fstat(ns.get(), &st) != 0)
            return false;
        if (st.st_ino == sandboxNs.st_ino && st.st_dev == sandboxNs.st_dev)
            return true;
        ns.reset(::ioctl(ns.get(), NS_GET_PARENT));
    }
    return false;
}

// Files with no name left (deleted, or O_TMPFILE) on the tree's or the out folder's file system
// that a process of the sandbox holds open or mapped, and folders with no name left that it holds
// open or as its working or root folder: their blocks are the sandbox's too.
void addUnnamed(pid_t init, const std::set<dev_t> &devices, DiskUse &use, Inodes &seen)
{
    auto add = [&](const std::string &path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) || st.st_nlink != 0
            || !devices.count(st.st_dev) || !seen.insert({st.st_dev, st.st_ino}).second)
            return;
        use.bytes += uint64_t(st.st_blocks) * 512;
        ++use.inodes;
    };
    struct stat sandboxNs {};
    if (::stat(("/proc/" + std::to_string(init) + "/ns/pid").c_str(), &sandboxNs) != 0)
        return;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent *process = ::readdir(proc)) {
        if (process->d_name[0] < '0' || process->d_name[0] > '9')
            continue;
        const std::string entry = std::string("/proc/") + process->d_name;
        if (!inPidNamespace(entry, sandboxNs))
            continue;
        add(entry + "/cwd");
        add(entry + "/root");
        for (const char *kind : {"/fd", "/map_files"}) {
            const std::string folder = entry + kind;
            DIR *held = ::opendir(folder.c_str());
            if (!held)
                continue;
            while (const dirent *file = ::readdir(held))
                if (file->d_name[0] != '.')
                    add(folder + "/" + file->d_name);
            ::closedir(held);
        }
    }
    ::closedir(proc);
}

std::string startFile(const std::string &tree) { return tree + ".macsim-start"; }

uint64_t environmentNumber(const char *name, uint64_t fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

} // namespace

DiskUse diskUse(const std::string &tree, const std::string &out, pid_t init)
{
    DiskUse use;
    Inodes seen;
    std::set<dev_t> devices;
    if (!tree.empty())
        addFolder(tree, use, seen, devices);
    if (!out.empty())
        addFolder(out, use, seen, devices);
    if (init > 0)
        addUnnamed(init, devices, use, seen);
    return use;
}

DiskUse unnamedUse(pid_t init, const std::vector<std::string> &folders)
{
    DiskUse use;
    Inodes seen;
    std::set<dev_t> devices;
    for (const std::string &folder : folders) {
        struct stat st {};
        if (!folder.empty() && ::lstat(folder.c_str(), &st) == 0)
            devices.insert(st.st_dev);
    }
    if (init > 0 && !devices.empty())
        addUnnamed(init, devices, use, seen);
    return use;
}

TreeBound treeBound(const std::string &tree, const std::string &out)
{
    TreeBound bound;
    bound.growth = environmentNumber("MACSIM_TREE_GROWTH", kTreeGrowth);
    bound.inodeGrowth = environmentNumber("MACSIM_TREE_INODES", kTreeInodeGrowth);
    // Beside the tree, in its folder that only the caller enters: nothing inside reaches it.
    std::string text;
    unsigned long long bytes = 0, inodes = 0;
    if (readFile(startFile(tree), text, 4096) && std::sscanf(text.c_str(), "%llu %llu", &bytes, &inodes) == 2) {
        bound.start = {bytes, inodes};
        return bound;
    }
    bound.start = diskUse(tree, out);
    const std::string path = startFile(tree), temporary = path + ".new";
    ::unlink(temporary.c_str());
    if (!writeFile(temporary, std::to_string(bound.start.bytes) + " " + std::to_string(bound.start.inodes) + "\n", 0600)
        || ::rename(temporary.c_str(), path.c_str()) != 0)
        warn("cannot keep the tree's size at " + path + ": each start measures it afresh");
    return bound;
}

namespace {

void noteBeside(const std::string &tree, const std::string &word)
{
    std::string text;
    if (readFile(startFile(tree), text, 4096) && text.find(word) == std::string::npos) {
        Fd fd(::open(startFile(tree).c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
        if (fd.valid())
            writeAll(fd.get(), word + "\n");
    }
}

} // namespace

void markExhausted(const std::string &tree) { noteBeside(tree, "exhausted"); }

void markDamaged(const std::string &tree) { noteBeside(tree, "damaged"); }

std::string exhaustedMessage(const TreeBound &bound, const DiskUse &use)
{
    char message[320];
    if (use.bytes > bound.start.bytes + bound.growth)
        std::snprintf(message, sizeof message, "its tree grew by %llu MiB, past the %llu MiB it may grow",
                      (unsigned long long)((use.bytes - bound.start.bytes) >> 20),
                      (unsigned long long)(bound.growth >> 20));
    else
        std::snprintf(message, sizeof message, "its tree grew by %llu files and folders, past the %llu it may add",
                      (unsigned long long)(use.inodes - bound.start.inodes), (unsigned long long)bound.inodeGrowth);
    return message;
}

bool gSandboxGrouped = false;

// The architecture the sandbox's filters read system calls as; 0 where they know none.
#if defined(__x86_64__)
constexpr uint32_t nativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t nativeArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t nativeArch = 0;
#endif

std::vector<sock_filter> systemCallFilter(uint64_t limit)
{
    if (!nativeArch)
        return {};
    auto low = [](int arg) { return uint32_t(offsetof(seccomp_data, args) + 8 * arg); };
    auto high = [&](int arg) { return low(arg) + 4; };
    const uint32_t limitHigh = uint32_t(limit >> 32), limitLow = uint32_t(limit);
    // The checks below read the arguments as this architecture passes them: a system call of
    // another one (i386's int 0x80, arm32, x86-64's x32 numbers) could take any road past them.
    // Nothing inside makes one; a process that does is ended (an error would read as the answer of
    // a kernel without that architecture, and the process would try the next road).
    // io_uring submits the same operations (fallocate among them) where no filter sees them;
    // nothing inside needs it.
    // The end of the fallocate range (offset + len, args 2 and 3) in 32-bit halves: M[0] high, M[1] low.
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nativeArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000 /* __X32_SYSCALL_BIT */, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_enter, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_register, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fallocate, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low(1)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, FALLOC_FL_KEEP_SIZE, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, high(2)),
        BPF_STMT(BPF_MISC | BPF_TAX, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, high(3)),
        BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
        BPF_STMT(BPF_ST, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low(2)),
        BPF_STMT(BPF_MISC | BPF_TAX, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low(3)),
        BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
        BPF_STMT(BPF_ST, 1),
        // The low halves' sum wrapped: carry one.
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_X, 0, 3, 0),
        BPF_STMT(BPF_LD | BPF_MEM, 0),
        BPF_STMT(BPF_ALU | BPF_ADD | BPF_K, 1),
        BPF_STMT(BPF_ST, 0),
        BPF_STMT(BPF_LD | BPF_MEM, 0),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, limitHigh, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, limitHigh, 0, 2),
        BPF_STMT(BPF_LD | BPF_MEM, 1),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, limitLow, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EFBIG),
    };
    return filter;
}

void filterSystemCalls(uint64_t limit)
{
    std::vector<sock_filter> filter = systemCallFilter(limit);
    if (filter.empty())
        return;
    sock_fprog program{uint16_t(filter.size()), filter.data()};
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        failErrno("cannot filter the sandbox's system calls");
}

void refuseUserNamespaces()
{
    if (!nativeArch)
        return;
    sock_filter filter[] = {
        // Other architectures' calls are refused already.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nativeArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_unshare, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_NEWUSER, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{uint16_t(sizeof filter / sizeof filter[0]), filter};
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
        failErrno("cannot refuse the sandbox's user namespaces");
}

pid_t watchTreeSize(const std::string &tree, const TreeBound &bound, pid_t init,
                    const std::function<DiskUse()> &measure, int keep, const std::vector<std::string> &unnamedOn)
{
    pid_t parent = ::getpid();
    pid_t watcher = ::fork();
    if (watcher != 0)
        return watcher;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        _exit(0);
    // Holds nothing of the caller's but stderr, for its message: no pipe waits on it.
    Fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    ::dup2(null.get(), STDIN_FILENO);
    ::dup2(null.get(), STDOUT_FILENO);
    if (keep >= 3) {
        if (keep > 3)
            ::close_range(3, unsigned(keep) - 1, 0);
        ::close_range(unsigned(keep) + 1, ~0u, 0);
    } else {
        ::close_range(3, ~0u, 0);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // The files without a name are found by walking every descriptor of the sandbox's processes,
    // which costs as many descriptors as they hold: a process of its own walks them and leaves
    // its last count here, so that however many there are, the rest is looked at as often.
    struct Unnamed {
        std::atomic<uint64_t> bytes{0}, inodes{0};
    };
    void *shared = ::mmap(nullptr, sizeof(Unnamed), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        _exit(0);
    Unnamed *unnamed = new (shared) Unnamed;
    const pid_t watch = ::getpid();
    if (::fork() == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != watch)
            _exit(0);
        for (;;) {
            auto began = std::chrono::steady_clock::now();
            const DiskUse held = unnamedUse(init, unnamedOn);
            unnamed->bytes = held.bytes;
            unnamed->inodes = held.inodes;
            auto spent = std::chrono::steady_clock::now() - began;
            std::this_thread::sleep_for(
                std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(2), spent * 4));
        }
    }
    for (;;) {
        auto began = std::chrono::steady_clock::now();
        DiskUse use = measure();
        use += DiskUse{unnamed->bytes.load(), unnamed->inodes.load()};
        if (bound.exceededBy(use)) {
            markExhausted(tree);
            writeAll(STDERR_FILENO, "macsim: the sandbox is stopped: " + exhaustedMessage(bound, use) + "\n");
            ::kill(init, SIGKILL);
            _exit(0);
        }
        // Walking at most a fifth of the time, however large the tree, and not more often than every 2 s.
        auto spent = std::chrono::steady_clock::now() - began;
        std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(2), spent * 4));
    }
}

} // namespace macsim
