/*
 * Reads an entry's creation date and cloud state from extended attributes, the date falling back
 * to the file system's birth time.
 */
#include "FileMetadata.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace FileMetadata {

std::optional<qint64> createdMs(const char *path)
{
    // A value longer than this makes lgetxattr fail with ERANGE, so it counts as missing.
    char text[40];
    const ssize_t length = ::lgetxattr(path, "user.macsim.creation-date", text, sizeof text);
    if (length > 0) {
        // from_chars: the decimal point whatever the locale says.
        double seconds = 0;
        const auto [end, error] = std::from_chars(text, text + length, seconds);
        // The bound keeps the product far inside qint64; floor rounds down before 1970 too:
        // -0.5004 s gives -501 ms.
        if (error == std::errc() && end == text + length && std::isfinite(seconds) && std::fabs(seconds) < 1e12)
            return qint64(std::floor(seconds * 1000));
    }
    struct statx info {};
    if (::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME))
        return qint64(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1'000'000;
    return std::nullopt;
}

Cloud cloudState(const char *path)
{
    char text[16];
    const ssize_t length = ::lgetxattr(path, "user.macsim.icloud", text, sizeof text);
    if (length < 0)
        return Cloud::Local;
    // The attribute carries its length, not a terminator; an empty value is NotCurrent.
    return std::string_view(text, std::size_t(length)) == "current" ? Cloud::Current : Cloud::NotCurrent;
}

} // namespace FileMetadata
