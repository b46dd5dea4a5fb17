/*
 * Turns a decimal count of seconds held in an extended attribute into a UTC time.
 */
#include "Spotlight.h"

#include <QFile>

#include <charconv>
#include <cmath>

#include <sys/xattr.h>

namespace Spotlight {

std::optional<QDateTime> lastUsedDate(const QString &path)
{
    char text[40];
    const ssize_t length =
        ::lgetxattr(QFile::encodeName(path).constData(), "user.macsim.last-used-date", text, sizeof text);
    // Also where a value over 40 bytes ends up, as the call then fails.
    if (length <= 0)
        return std::nullopt;
    // from_chars: the decimal point whatever the locale says.
    double seconds = 0;
    const auto [end, error] = std::from_chars(text, text + length, seconds);
    // Refuses "12x", "inf" and "nan"; the bound keeps the milliseconds within qint64.
    if (error != std::errc() || end != text + length || !std::isfinite(seconds) || std::fabs(seconds) >= 1e12)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds * 1000)), Qt::UTC);
}

} // namespace Spotlight
