/*
 * Opens files only when they prove to be regular and reads them into memory under a byte limit.
 * Each opener looks at the path first, opens it without blocking, then checks the descriptor
 * itself, and reports trouble as a Result inside Opened. read() goes through readAt(), which goes
 * through openAt(); openBeneath() repeats the sequence with stricter path rules. A descriptor
 * passes to the caller only after these checks, and readAt() is such a caller.
 */
#include "UntrustedFile.h"

#include "Fd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace UntrustedFile {

namespace {

Result failure(Problem problem, const QByteArray &path, const QString &what, int errorNumber = 0)
{
    return {problem, {}, QFile::decodeName(path) + QStringLiteral(": ") + what, errorNumber};
}

// Sorts errno into the problems callers tell apart: ELOOP counts as NotRegular because that is
// what O_NOFOLLOW gives for a link, and everything unlisted, such as EACCES, is Unreadable.
Result systemFailure(const QByteArray &path, int error)
{
    const Problem problem = error == ENOENT || error == ENOTDIR ? Problem::Missing
                            : error == ELOOP                    ? Problem::NotRegular
                                                                : Problem::Unreadable;
    return failure(problem, path, QString::fromLocal8Bit(std::strerror(error)), error);
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISLNK(mode))
        return QStringLiteral("a link");
    return QStringLiteral("no regular file");
}

} // namespace

Opened open(const QByteArray &path, Links links) { return openAt(AT_FDCWD, path, links); }

Opened openAt(int folder, const QByteArray &path, Links links)
{
    Opened opened;
    // Looked at before opening: some devices act on being opened.
    struct stat before {};
    // With links refused, a link is looked at itself, so the type check below reports it as "a
    // link".
    if (::fstatat(folder, path.constData(), &before, links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        opened.failure = systemFailure(path, errno);
        return opened;
    }
    if (!S_ISREG(before.st_mode)) {
        opened.failure = failure(Problem::NotRegular, path, kindOf(before.st_mode));
        return opened;
    }
    // O_NONBLOCK keeps a FIFO swapped in since the look from holding the open, and O_NOCTTY keeps
    // a terminal from becoming the process's controlling one.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    Fd fd(::openat(folder, path.constData(), flags));
    if (!fd.valid()) {
        opened.failure = systemFailure(path, errno);
        return opened;
    }
    // What was opened may have been swapped in after the look.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        opened.failure = systemFailure(path, errno);
        return opened;
    }
    if (!S_ISREG(info.st_mode)) {
        opened.failure = failure(Problem::NotRegular, path, kindOf(info.st_mode));
        return opened;
    }
    // Given up only now: the earlier returns leave the descriptor to `fd`, and from here the
    // caller must close it.
    opened.fd = fd.release();
    opened.size = qint64(info.st_size);
    opened.info = info;
    return opened;
}

Opened openBeneath(int folderFd, const QByteArray &relative)
{
    Opened opened;
    // Looked at before opening, as open() does: some devices act on being opened.
    struct stat before {};
    if (::fstatat(folderFd, relative.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        opened.failure = systemFailure(relative, errno);
        return opened;
    }
    if (!S_ISREG(before.st_mode)) {
        opened.failure = failure(Problem::NotRegular, relative, kindOf(before.st_mode));
        return opened;
    }
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    // O_NOFOLLOW covers just the last part of the path; these flags make the kernel refuse links
    // in every part and any step out of the folder.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    Fd fd(int(::syscall(SYS_openat2, folderFd, relative.constData(), &how, sizeof how)));
    if (!fd.valid()) {
        // Leaving the folder or passing a link: refused as a link is.
        const int error = errno == EXDEV ? ELOOP : errno;
        // As ELOOP, an escape is reported as NotRegular; EXDEV itself would come out as
        // Unreadable.
        opened.failure = systemFailure(relative, error);
        return opened;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        opened.failure = systemFailure(relative, errno);
        return opened;
    }
    if (!S_ISREG(info.st_mode)) {
        opened.failure = failure(Problem::NotRegular, relative, kindOf(info.st_mode));
        return opened;
    }
    opened.fd = fd.release();
    opened.size = qint64(info.st_size);
    return opened;
}

Result read(const QString &path, qint64 limit, Links links)
{
    return readAt(AT_FDCWD, QFile::encodeName(path), limit, links);
}

Result readAt(int folder, const QByteArray &native, qint64 limit, Links links)
{
    const Opened opened = openAt(folder, native, links);
    if (opened.fd < 0)
        return opened.failure;
    const Fd fd(opened.fd);
    const auto tooLarge = [&] {
        return failure(Problem::TooLarge, native, QStringLiteral("more than %1 bytes").arg(limit));
    };
    // Spares the reading of a file already known to be too big; the loop still checks, as the size
    // may be out of date.
    if (opened.size > limit)
        return tooLarge();
    // One byte more than the size, to see a file that grows while it is read.
    QByteArray bytes(qsizetype(opened.size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        const ssize_t got = readUpTo(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0)
            return systemFailure(native, errno);
        filled += got;
        // It ended short of the buffer, or it is past the limit.
        if (filled < bytes.size() || filled > limit)
            break;
        // Growth stops at limit + 1, enough to prove the file too large. With size 100 and limit
        // 150 the buffer goes from 101 to 151 bytes, and 151 bytes read means TooLarge.
        bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, limit + 1)));
    }
    if (filled > limit)
        return tooLarge();
    bytes.truncate(filled);
    return {Problem::None, std::move(bytes), {}, 0};
}

} // namespace UntrustedFile
