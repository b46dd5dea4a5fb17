// Limits for the sandbox as a whole, whatever the ids inside: a control group of its own where the
// host lets the launcher make one, and a watch on the tree's size.
#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace macsim {

// Processes and threads of the whole sandbox, and the memory its processes touch (page cache and
// tmpfs files included).
inline constexpr long kSandboxProcesses = 4096;
inline constexpr uint64_t kSandboxMemory = uint64_t(8) << 30;
// Without a control group: the private writable memory each process may reserve.
inline constexpr uint64_t kProcessData = uint64_t(8) << 30;
// /dev/shm inside.
inline constexpr const char *kShmSize = "1g";
// How far the tree (with the out folder) may grow beyond its size when it was made, in bytes and
// in files, folders and other inodes.
inline constexpr uint64_t kTreeGrowth = uint64_t(16) << 30;
inline constexpr uint64_t kTreeInodeGrowth = 250000;

// A control group (pids and memory) for one sandbox: cgroup v2 where /sys/fs/cgroup is one,
// else the v1 hierarchies pids and memory. Removed again when it goes out of scope.
class SandboxGroup
{
public:
    SandboxGroup() = default;
    SandboxGroup(const SandboxGroup &) = delete;
    SandboxGroup &operator=(const SandboxGroup &) = delete;
    ~SandboxGroup();

    // Makes the group with its limits; false (nothing left behind) where the host offers none.
    bool create();
    // Moves the process pid into the group.
    bool add(pid_t pid) const;
    bool valid() const { return !pids_.empty(); }

private:
    std::string pids_, memory_; // the same folder under cgroup v2
};

// Whether the process pid runs in a sandbox's control group.
bool inSandboxGroup(pid_t pid);
// Puts the calling process into the control groups of the process pid (a joined command counts
// with its sandbox).
void joinGroupsOf(pid_t pid);

// What the sandbox holds on the host's disk: the blocks and inodes of the tree and the out folder
// (each inode once, their own file systems only), and of every file that a process of the
// sandbox keeps open or mapped after it was deleted (or made without a name, O_TMPFILE).
struct DiskUse {
    uint64_t bytes = 0;
    uint64_t inodes = 0;
    DiskUse &operator+=(const DiskUse &other)
    {
        bytes += other.bytes;
        inodes += other.inodes;
        return *this;
    }
};
// Without a sandbox (init 0) the open files are not looked at; without a tree (empty) only the out
// folder is walked.
DiskUse diskUse(const std::string &tree, const std::string &out, pid_t init = 0);

// The use a tree started from, kept across starts beside it (<tree>.macsim-start, in the tree's
// private folder, out of the sandbox's reach; make-sample removes it when it writes the tree):
// what a start measures when there is none. Its second line says "exhausted" once the tree grew
// past its bound; make-sample --if-stale then makes the tree again.
struct TreeBound {
    DiskUse start;
    uint64_t growth = kTreeGrowth;
    uint64_t inodeGrowth = kTreeInodeGrowth;
    bool exceededBy(const DiskUse &use) const
    {
        return use.bytes > start.bytes + growth || use.inodes > start.inodes + inodeGrowth;
    }
    // The bytes it may still grow by (use within the bound).
    uint64_t bytesLeft(const DiskUse &use) const { return start.bytes + growth - use.bytes; }
};
TreeBound treeBound(const std::string &tree, const std::string &out);
void markExhausted(const std::string &tree);
// Notes there that the sandbox damaged what the launcher needs of its tree (a mount point turned
// into a file, the marker gone) where only the sandbox's changes show it: make-sample --if-stale
// then makes the tree again.
void markDamaged(const std::string &tree);
// The message of a tree grown past its bound.
std::string exhaustedMessage(const TreeBound &bound, const DiskUse &use);
// The files (and folders) without a name that the processes of the sandbox of init hold on the
// file systems of folders.
DiskUse unnamedUse(pid_t init, const std::vector<std::string> &folders);
// Watches the tree from a process of its own (its pid returned): grown past its bound (measure
// counts what has a name, a process of the watch's own the files without one on the file systems
// of unnamedOn), says so, marks the tree exhausted and kills init. The watch keeps no descriptor
// of the caller's but keep.
pid_t watchTreeSize(const std::string &tree, const TreeBound &bound, pid_t init,
                    const std::function<DiskUse()> &measure, int keep, const std::vector<std::string> &unnamedOn);

// A seccomp filter for this process and every one it starts: fallocate with FALLOC_FL_KEEP_SIZE,
// which does not meet RLIMIT_FSIZE, refused (EFBIG) past limit; io_uring refused (EPERM); a system
// call of another architecture ends its process (SIGSYS).
void filterSystemCalls(uint64_t limit);
// Its program (none where the launcher knows no architecture).
std::vector<sock_filter> systemCallFilter(uint64_t limit);
// Without a control group nothing counts the memory of a tmpfs that a user namespace made inside
// mounts: no user namespace is made from here on (unshare and clone with CLONE_NEWUSER: EPERM;
// clone3, whose flags a filter cannot read: ENOSYS, and the C library falls back to clone).
void refuseUserNamespaces();

// Set by the launcher before it clones process 1 when the sandbox has a control group.
extern bool gSandboxGrouped;

} // namespace macsim
