/*
 * Provides the low-level helpers for error reporting, descriptor input and output, id maps and
 * process lookup. Failures in the file helpers come back as false or a negative value, while fail
 * and failErrno end the process through warn. Reads and writes loop over partial transfers and
 * retry when a signal interrupts them. The path-based readers pass through readRegularFile, so one
 * type check and one size limit cover them, including the /proc lookup in processStartTime.
 */
#include "common.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace macsim {

namespace {
// Only the pointer is kept, so a name given to setProgramName must outlive every later message.
const char *programName = "macsim";
}

void setProgramName(const char *name) { programName = name; }

void warn(const std::string &message)
{
    // Joined into one string first, so that the whole line normally goes out in a single write.
    std::string line = std::string(programName) + ": " + message + "\n";
    writeAll(STDERR_FILENO, line);
}

void fail(const std::string &message, int status)
{
    warn(message);
    _exit(status);
}

// Reads errno here, so nothing that may change it should run between the failed call and this one.
void failErrno(const std::string &what, int status) { fail(what + ": " + std::strerror(errno), status); }

// On false, part of the data may already have been written.
bool writeAll(int fd, const void *data, size_t size)
{
    auto *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, std::string_view text) { return writeAll(fd, text.data(), text.size()); }

bool readExact(int fd, void *data, size_t size)
{
    auto *p = static_cast<char *>(data);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool readFile(const std::string &path, std::string &content, size_t limit)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
    // is reached.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return fd.valid() && readRegularFile(fd.get(), content, limit);
}

bool readRegularFile(int fd, std::string &content, size_t limit)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    content.clear();
    char buffer[4096];
    // The last read may overshoot, and the excess is cut below: with limit 5000 and a longer file,
    // two full reads give 8192 bytes, trimmed to 5000. A truncated file still returns true.
    while (content.size() < limit) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        content.append(buffer, size_t(n));
    }
    if (content.size() > limit)
        content.resize(limit);
    return true;
}

int openBeneath(int dirFd, const std::string &path, int flags, mode_t mode)
{
    open_how how{};
    // O_PATH allows no other flags but O_DIRECTORY and O_CLOEXEC with openat2.
    how.flags = uint64_t(flags | O_CLOEXEC | ((flags & O_PATH) ? 0 : O_NONBLOCK | O_NOCTTY));
    // openat2 rejects a nonzero mode when nothing is to be created, unlike open, which ignores it.
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how));
}

std::string sandboxIdMap(bool groups, bool outer)
{
    std::string map;
    // With a base of 100000, id 501 gives "501 100501 1", or "100501 100501 1" for the outer map.
    auto add = [&](unsigned id) {
        const std::string host = std::to_string(kHostIdBase + id);
        map += (outer ? host : std::to_string(id)) + " " + host + " 1\n";
    };
    if (groups)
        for (gid_t id : kSandboxGids)
            add(id);
    else
        for (uid_t id : kSandboxUids)
            add(id);
    return map;
}

bool isSandboxHostUid(uid_t uid)
{
    for (uid_t id : kSandboxUids)
        if (uid == kHostIdBase + id)
            return true;
    return false;
}

bool writeFile(const std::string &path, std::string_view content, mode_t mode)
{
    // The mode applies only to a newly created file, less the umask; an existing one keeps its
    // own. O_NOFOLLOW covers just the last path component.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
    return fd.valid() && writeAll(fd.get(), content);
}

long long processStartTime(pid_t pid)
{
    std::string stat;
    if (pid <= 0 || !readFile("/proc/" + std::to_string(pid) + "/stat", stat, 4096))
        return -1;
    // The command name may contain spaces and parentheses: count fields after the last ')'.
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    size_t pos = close + 1;
    // Field 3 is the first one after the name. Each pass skips blanks and moves pos to the field's
    // end, so pass 22 starts at the wanted number.
    for (int field = 3; field <= 22; ++field) {
        while (pos < stat.size() && stat[pos] == ' ')
            ++pos;
        size_t end = stat.find(' ', pos);
        if (field == 22)
            return std::atoll(stat.substr(pos, end - pos).c_str());
        if (end == std::string::npos)
            return -1;
        pos = end;
    }
    return -1;
}

std::string fdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string trim(std::string_view text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    // Cannot fail, since a non-blank character was found above: "  a b\n" gives begin 2 and end 4,
    // hence 3 characters.
    size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

} // namespace macsim
