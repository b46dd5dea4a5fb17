#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Files for fixtures, the same for GoogleTest and Qt Test: each answers whether it worked, so that
// the test states what it expects with its own framework.
namespace TestFiles {

constexpr qint64 MiB = 1024 * 1024;

// Writes `content` over `path`, its folders made.
inline bool writeFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The whole file; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the entry itself exists (a link counts, whatever it points at).
inline bool exists(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A file of `bytes` whose blocks are allocated (they read as zeros), its folders made.
inline bool allocate(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool done = bytes <= 0 || ::posix_fallocate(fd, 0, bytes) == 0;
    ::close(fd);
    return done;
}

// Allocated bytes of the entry itself (a link is not followed); -1 when it is missing.
inline qint64 allocatedOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_blocks) * 512 : -1;
}

} // namespace TestFiles
