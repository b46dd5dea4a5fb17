// Folders on the host that the launcher writes or lets the sandbox write: the out folder and the
// records of running sandboxes. No other host user may reach into them or replace them.
#include "launcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace macsim {

namespace {

std::string octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

} // namespace

Fd openPrivateFolder(const std::string &path, const std::string &what, bool sandboxMayOwn, std::string &error)
{
    auto refuse = [&](const std::string &message) {
        error = message;
        return Fd();
    };
    auto refuseErrno = [&](const std::string &message) { return refuse(message + ": " + std::strerror(errno)); };
    // Host root's out folders belong to the sample user (a host id of the sandbox's) once the
    // launcher made them.
    auto ownedByCaller = [&](uid_t owner) {
        return owner == ::geteuid() || (sandboxMayOwn && ::geteuid() == 0 && isSandboxHostUid(owner));
    };
    if (path.empty() || path[0] != '/')
        return refuse("refusing " + what + " " + path + ": not an absolute path");
    Fd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string walked, parent = "/";
    size_t pos = 1;
    while (current.valid() && pos < path.size()) {
        size_t slash = path.find('/', pos);
        std::string name = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        pos = slash == std::string::npos ? path.size() : slash + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
            return refuse("refusing " + what + " " + path + ": it contains \"..\"");
        if (!walked.empty())
            parent = walked;
        walked += "/" + name;
        const bool last = pos >= path.size();
        struct stat st {};
        if (::fstat(current.get(), &st) != 0)
            return refuseErrno("cannot open " + walked);
        // Whoever may write a folder on the way may swap what lies below it for a folder of theirs.
        if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || ((st.st_mode & 022) && !(st.st_mode & S_ISVTX)))
            return refuse("refusing " + what + " " + path + ": the folder " + parent
                          + " above it may be changed by another user (owned by uid " + std::to_string(st.st_uid)
                          + ", mode " + octal(st.st_mode) + ")");
        Fd next(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return refuseErrno("cannot open " + walked + " (a link?)");
        if (last) {
            if (::fstat(next.get(), &st) != 0)
                return refuseErrno("cannot open " + walked);
            if (!ownedByCaller(st.st_uid))
                return refuse("refusing " + what + " " + path + ": another user owns it (uid "
                              + std::to_string(st.st_uid) + ")");
            if (st.st_mode & 077) {
                if (st.st_mode & 022)
                    return refuse("refusing " + what + " " + path + ": others may reach into it (mode "
                                  + octal(st.st_mode) + "); it must have mode 0700");
                // Only readable by others: nothing can have been planted, it is made private.
                if (::chmod(fdPath(next.get()).c_str(), 0700) != 0)
                    return refuseErrno("cannot make " + path + " private");
            }
        }
        current = std::move(next);
    }
    if (walked.empty())
        return refuse("refusing the host's root as " + what);
    return current;
}

void stripSetIds(const std::string &folder)
{
    Fd root(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid())
        return;
    // Without recursion, each folder opened beneath the out folder without following links: the
    // sandbox may have planted links and folders of any depth (a path too long to open is counted).
    std::vector<std::string> pending{"."};
    size_t unreadable = 0;
    while (!pending.empty()) {
        std::string relative = std::move(pending.back());
        pending.pop_back();
        Fd dirFd(relative == "." ? ::openat(root.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                 : openBeneath(root.get(), relative, O_RDONLY | O_DIRECTORY));
        DIR *dir = dirFd.valid() ? ::fdopendir(::dup(dirFd.get())) : nullptr;
        if (!dir) {
            ++unreadable;
            continue;
        }
        while (dirent *entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            if (::fstatat(dirFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                pending.push_back(relative == "." ? name : relative + "/" + name);
            if (!(st.st_mode & (S_ISUID | S_ISGID)) || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
                continue;
            // Changed through a descriptor of the very file checked: a link swapped in meanwhile
            // is never followed.
            Fd file(::openat(dirFd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (file.valid() && ::fstat(file.get(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
                ::chmod(fdPath(file.get()).c_str(), st.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID));
        }
        ::closedir(dir);
    }
    if (unreadable)
        warn("could not look through " + std::to_string(unreadable) + " folder(s) of " + folder
             + " for setuid and setgid files");
}

} // namespace macsim
