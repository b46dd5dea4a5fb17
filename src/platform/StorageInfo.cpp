/*
 * Reads the home folder's volume and turns its figures into a total and an available size. Both
 * readers start from readHomeVolume() and return zeros when it yields nothing. current() then lets
 * fromVolume() fall back to the plain available capacity, while importantUseOnly() has no such
 * fallback.
 */
#include "StorageInfo.h"

#include "ImportantAvailableCapacity.h"
#include "PlatformLog.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/statvfs.h>

qint64 StorageInfo::used() const
{
    qint64 difference = 0;
    // Overflow needs opposite signs: a negative available pushes the result past the maximum, a
    // negative total below the minimum, so the answer is capped at the maximum or at 0.
    if (__builtin_sub_overflow(total, available, &difference))
        return available < 0 ? std::numeric_limits<qint64>::max() : 0;
    // More available than total, say 120 of 100, gives -20 and counts as 0 used.
    return std::max<qint64>(difference, 0);
}

double StorageInfo::usedFraction() const { return total > 0 ? double(used()) / double(total) : 0.0; }

StorageInfo StorageInfo::fromVolume(std::optional<qint64> total, std::optional<qint64> importantAvailable,
                                    std::optional<qint64> available)
{
    StorageInfo info;
    info.total = total.value_or(0);
    // A reported 0 is treated like an absent value: figures of 100, 0 and 30 give 30 available.
    if (importantAvailable && *importantAvailable > 0)
        info.available = *importantAvailable;
    else
        info.available = available.value_or(0);
    return info;
}

static std::optional<qint64> bytes(unsigned long long blocks, unsigned long long blockSize)
{
    unsigned long long product = 0;
    // A product too large for qint64 is capped at its maximum instead of wrapping to a small or
    // negative size.
    if (__builtin_mul_overflow(blocks, blockSize, &product)
        || product > static_cast<unsigned long long>(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(product);
}

namespace {

struct VolumeFigures {
    std::optional<qint64> total;
    std::optional<qint64> available;
};

std::optional<VolumeFigures> readHomeVolume()
{
    struct statvfs volume {};
    if (homeVolumeUnreadable())
        return std::nullopt;
    if (::statvfs(QFile::encodeName(QDir::homePath()).constData(), &volume) != 0) {
        qCWarning(lcPlatform) << "cannot read the home volume's figures:"
                              << QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    // f_bavail, not f_bfree: what an ordinary user may still write, as a Mac's figure means.
    // A stated capacity keeps figures measured against it off the host's disk.
    const auto stated = statedVolumeCapacity();
    // statvfs counts both block figures in units of f_frsize, not f_bsize: 1000 blocks of 4096
    // give 4096000 bytes.
    return VolumeFigures{stated ? stated : bytes(volume.f_blocks, volume.f_frsize),
                         bytes(volume.f_bavail, volume.f_frsize)};
}

} // namespace

StorageInfo StorageInfo::current()
{
    const std::optional<VolumeFigures> volume = readHomeVolume();
    if (!volume)
        return {};
    return fromVolume(volume->total, importantAvailableCapacity(), volume->available);
}

StorageInfo StorageInfo::importantUseOnly()
{
    const std::optional<VolumeFigures> volume = readHomeVolume();
    if (!volume)
        return {};
    return {volume->total.value_or(0), reportedImportantAvailableCapacity(volume->available.value_or(0)).value_or(0)};
}
