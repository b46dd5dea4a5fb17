#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Files with really allocated blocks, for the scanner's tests.
namespace Fixture {

constexpr qint64 MiB = 1024 * 1024;

// A file of `bytes` whose blocks are allocated (they read as zeros), its folders made.
inline void allocate(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, qPrintable(path));
    if (bytes > 0)
        QCOMPARE(::posix_fallocate(fd, 0, bytes), 0);
    ::close(fd);
}

// Allocated bytes of the entry itself (a link is not followed); -1 when it is missing.
inline qint64 allocatedOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_blocks) * 512 : -1;
}

} // namespace Fixture
