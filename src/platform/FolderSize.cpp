#include "FolderSize.h"

#include "FileWalk.h"

#include <QFile>

#include <vector>

#include <sys/stat.h>

namespace {

qint64 allocatedBytes(const struct stat &info) { return qint64(info.st_blocks) * 512; }

// One running total per worker, each on a cache line of its own.
struct alignas(64) Total {
    qint64 bytes = 0;
};

} // namespace

namespace FolderSize {

qint64 allocated(const QString &path, int workers, const std::atomic<bool> *cancel)
{
    if (path.isEmpty())
        return 0;
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    if (!S_ISDIR(info.st_mode))
        return allocatedBytes(info);

    // Hidden entries and bundle contents count; links add nothing and are not followed.
    FileWalk::Options options;
    options.workers = workers;
    options.cancel = cancel;
    std::vector<Total> totals(std::size_t(FileWalk::workerCount(options)));
    FileWalk::walkParallel(path, options, [&totals](const FileWalk::Entry &entry, int worker, bool &) {
        if (entry.kind == FileWalk::Kind::Regular)
            totals[std::size_t(worker)].bytes += entry.allocated;
        return FileWalk::Step::Continue;
    });
    qint64 sum = 0;
    for (const Total &total : totals)
        sum += total.bytes;
    return sum;
}

} // namespace FolderSize

namespace AppRemoverScan {

qint64 folderSize(const QString &path) { return FolderSize::allocated(path, 0); }

} // namespace AppRemoverScan
