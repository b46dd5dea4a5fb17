// Small helpers shared by the sandbox launcher and the administrator client.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace macsim {

inline constexpr uid_t kSampleUid = 501;
inline constexpr gid_t kStaffGid = 20;
// As a Mac's first user, the sample user is an administrator: a member of admin.
inline constexpr gid_t kAdminGid = 80;
inline constexpr unsigned kHostIdBase = MACSIM_HOST_ID_BASE;
// The sandbox's root must never be the host's root, and its ids must fit below the overflow ids.
static_assert(kHostIdBase >= 1 && kHostIdBase + 65536 < 4294967295u);
// The only ids a sandbox started by host root maps, each N to host id BASE+N: the tree's owners and
// the user database's (root, anna; wheel, staff, admin). What the kernel counts per id (processes,
// kernel keys and their bytes) then adds up to a small bound however the sandbox's root spreads it.
inline constexpr uid_t kSandboxUids[] = {0, kSampleUid};
inline constexpr gid_t kSandboxGids[] = {0, kStaffGid, kAdminGid};
// The lines of an id map of those ids: "N BASE+N 1", or "BASE+N BASE+N 1" for the outer user
// namespace, which maps them to themselves.
std::string sandboxIdMap(bool groups, bool outer);
// Whether a host uid is one that the sandbox's users map to.
bool isSandboxHostUid(uid_t uid);

inline constexpr const char *kAdminSocket = "/private/var/run/macsim/admin.sock";
inline constexpr const char *kAdminPasswordState = "/private/var/macsim/state/admin/password";
inline constexpr const char *kAutostartList = "/private/var/macsim/autostart";
// The stand-in web's files and server; the server starts with the sandbox when the folder exists.
inline constexpr const char *kWebFolder = "/private/var/macsim/web";
inline constexpr const char *kWebServer = "/usr/libexec/macsim/web";
inline constexpr const char *kMarker = "private/var/macsim/marker";
// Paths the launcher binds read-only onto themselves, one per line: not even root removes them.
inline constexpr const char *kProtectedList = "private/var/macsim/protected";
inline constexpr std::string_view kMarkerLine = "clearnook-macsim-tree 1";

// Status of the launcher itself when it cannot start or join a sandbox.
inline constexpr int kLaunchFailed = 2;

// Messages go to stderr with a "macsim: " prefix; the process ends with _exit so that a forked
// child never runs its parent's exit handlers.
[[noreturn]] void fail(const std::string &message, int status = kLaunchFailed);
[[noreturn]] void failErrno(const std::string &what, int status = kLaunchFailed);
void warn(const std::string &message);
void setProgramName(const char *name);

class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd)
        : fd_(fd)
    {}
    Fd(Fd &&other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {}
    Fd &operator=(Fd &&other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

bool writeAll(int fd, const void *data, size_t size);
bool writeAll(int fd, std::string_view text);
// Reads exactly size bytes; false on end of file or error.
bool readExact(int fd, void *data, size_t size);
// Reads at most limit bytes of a regular file; false when it cannot be opened or is no regular file
// (a FIFO or a device is never read, so that nothing blocks on it).
bool readFile(const std::string &path, std::string &content, size_t limit = 1 << 20);
bool readRegularFile(int fd, std::string &content, size_t limit = 1 << 20);
// openat2 beneath dirFd: no link followed, no "..", no magic links (RESOLVE_BENEATH |
// RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS); O_CLOEXEC is added, and O_NONBLOCK and O_NOCTTY
// unless O_PATH.
int openBeneath(int dirFd, const std::string &path, int flags, mode_t mode = 0);
bool writeFile(const std::string &path, std::string_view content, mode_t mode);

// Start time of a process in clock ticks since boot (field 22 of /proc/PID/stat), or -1.
long long processStartTime(pid_t pid);

// "/proc/self/fd/N": lets path-taking calls act on an already resolved file.
std::string fdPath(int fd);

std::string trim(std::string_view text);

} // namespace macsim
