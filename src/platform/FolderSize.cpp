#include "FolderSize.h"

#include "FileWalk.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 blockBytes = 512;

// Folders listed on the calling thread before helpers are started: most measured items (an
// application bundle, a cache folder) are done by then, and starting threads would cost more.
constexpr int foldersBeforeHelpers = 32;

qint64 allocatedBytes(const struct stat &info)
{
    return qint64(info.st_blocks) * blockBytes;
}

std::string joined(const std::string &folder, const char *name)
{
    std::string path;
    path.reserve(folder.size() + 1 + std::strlen(name));
    path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

bool isPseudoFileSystemPath(const std::string &path)
{
    for (const char *top : {"/proc", "/sys"}) {
        const size_t length = std::strlen(top);
        if (path.compare(0, length, top) == 0 && (path.size() == length || path[length] == '/'))
            return true;
    }
    return false;
}

// Adds up the regular files directly in `folder` and appends its subfolders to `subfolders`.
// `systemRoot`: the folder is "/", whose proc and sys the walk never enters.
qint64 listFolder(const std::string &folder, bool systemRoot, std::vector<std::string> &subfolders)
{
    // O_NOFOLLOW: a folder replaced by a link since it was listed is not followed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    qint64 sum = 0;
    alignas(struct dirent64) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::getdents64(fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (!FileWalk::isValidName(name))
                continue;
            unsigned char type = entry->d_type;
            struct stat info;
            if (type == DT_REG || type == DT_UNKNOWN) {
                if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (S_ISREG(info.st_mode))
                    sum += allocatedBytes(info);
                else if (S_ISDIR(info.st_mode))
                    type = DT_DIR;
            }
            if (type == DT_DIR) {
                if (systemRoot && (std::strcmp(name, "proc") == 0 || std::strcmp(name, "sys") == 0))
                    continue;
                subfolders.push_back(joined(folder, name));
            }
        }
    }
    ::close(fd);
    return sum;
}

struct SharedWalk {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::string> pending; // taken from the back: depth first, so the queue stays short
    int busy = 0;                     // workers listing a folder, which may add more
    std::atomic<qint64> total{0};
};

void walkShared(SharedWalk &walk)
{
    qint64 sum = 0;
    std::vector<std::string> found;
    std::unique_lock lock(walk.mutex);
    for (;;) {
        walk.wake.wait(lock, [&] { return !walk.pending.empty() || walk.busy == 0; });
        if (walk.pending.empty())
            break;
        std::string folder = std::move(walk.pending.back());
        walk.pending.pop_back();
        ++walk.busy;
        lock.unlock();
        found.clear();
        sum += listFolder(folder, false, found);
        lock.lock();
        --walk.busy;
        for (std::string &path : found)
            walk.pending.push_back(std::move(path));
        if (found.size() > 1 || (walk.pending.empty() && walk.busy == 0))
            walk.wake.notify_all();
        else if (found.size() == 1)
            walk.wake.notify_one();
    }
    walk.total += sum;
}

qint64 walkTree(const std::string &root, bool systemRoot, int workers)
{
    std::vector<std::string> pending;
    qint64 total = listFolder(root, systemRoot, pending);
    for (int listed = 1; !pending.empty() && (workers <= 1 || listed < foldersBeforeHelpers); ++listed) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        total += listFolder(folder, false, pending);
    }
    if (pending.empty())
        return total;

    SharedWalk walk;
    walk.pending = std::move(pending);
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(workers - 1));
    for (int i = 1; i < workers; ++i)
        helpers.emplace_back([&walk] { walkShared(walk); });
    walkShared(walk);
    for (std::thread &helper : helpers)
        helper.join();
    return total + walk.total;
}

int defaultWorkers()
{
    // Past the processor count more threads only contend for the directory locks.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

} // namespace

namespace FolderSize {

qint64 allocated(const QString &path, int workers)
{
    if (path.isEmpty())
        return 0;
    const QByteArray given = QFile::encodeName(path);
    struct stat info;
    if (::lstat(given.constData(), &info) != 0)
        return 0;
    if (!S_ISDIR(info.st_mode))
        return allocatedBytes(info);

    char *resolved = ::realpath(given.constData(), nullptr);
    if (!resolved)
        return 0;
    const std::string root = resolved;
    std::free(resolved);
    if (isPseudoFileSystemPath(root))
        return 0;
    return walkTree(root, root == "/", workers > 0 ? workers : defaultWorkers());
}

} // namespace FolderSize

namespace AppRemoverScan {

qint64 folderSize(const QString &path)
{
    return FolderSize::allocated(path, 0);
}

} // namespace AppRemoverScan
