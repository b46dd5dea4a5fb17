// Limits for the sandbox as a whole, whatever the ids inside: a control group of its own where the
// host lets the launcher make one, and a watch on the tree's size.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace macsim {

// Processes and threads of the whole sandbox, and the memory its processes touch (page cache and
// tmpfs files included).
inline constexpr long kSandboxProcesses = 4096;
inline constexpr uint64_t kSandboxMemory = uint64_t(8) << 30;
// Without a control group: the private writable memory each process may reserve.
inline constexpr uint64_t kProcessData = uint64_t(8) << 30;
// /dev/shm inside.
inline constexpr const char *kShmSize = "1g";
// How far the tree may grow beyond its size at the start.
inline constexpr uint64_t kTreeGrowth = uint64_t(16) << 30;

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

// The tree's size in bytes (blocks used, each inode once, its own file system only).
uint64_t treeSize(const std::string &tree);
// Watches the tree from a process of its own (its pid returned): grown by more than growth bytes
// beyond start, says so and kills pid.
pid_t watchTreeSize(const std::string &tree, uint64_t start, uint64_t growth, pid_t pid);

// A seccomp filter for this process and every one it starts: fallocate with FALLOC_FL_KEEP_SIZE,
// which does not meet RLIMIT_FSIZE, refused (EFBIG) past limit; io_uring refused (EPERM); system
// calls of another architecture refused (ENOSYS).
void filterSystemCalls(uint64_t limit);

// Set by the launcher before it clones process 1 when the sandbox has a control group.
extern bool gSandboxGrouped;

} // namespace macsim
