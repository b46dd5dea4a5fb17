/*
 * Builds a per-user folder path from a base, which simulated state can replace or take away, plus
 * a suffix chosen by name, and hands it out by confstr's size rules.
 */
#include "SystemConfiguration.h"

#include "Simulation.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

// The per-user folder the sample Mac writes for its user.
constexpr const char *sampleUserFolder = "/var/folders/7x/k2m1r9vd5qb3_8g0z4wq0n1c0000gn";

// The user's folder: state darwin/user-folder, "none" for none, else the sample's.
QByteArray userFolder()
{
    const auto configured = Simulation::state(QStringLiteral("darwin"), QStringLiteral("user-folder"));
    if (!configured)
        return sampleUserFolder;
    if (*configured == QLatin1String("none") || configured->isEmpty())
        return {};
    return configured->toUtf8();
}

} // namespace

namespace SystemConfiguration {

std::size_t confstr(int name, char *buffer, std::size_t length)
{
    QByteArray value = userFolder();
    if (value.isEmpty())
        return 0;
    switch (name) {
    case darwinUserDir:
        value += "/0/";
        break;
    case darwinUserTempDir:
        value += "/T/";
        break;
    case darwinUserCacheDir:
        value += "/C/";
        break;
    default:
        return 0;
    }
    // A zero length only asks for the size and leaves `buffer` untouched. With a value of "/u/T/"
    // and length 4, "/u/" and a zero byte are written and 6 is returned, which tells the caller it
    // was cut.
    if (length > 0) {
        const std::size_t copied = std::min(std::size_t(value.size()), length - 1);
        std::memcpy(buffer, value.constData(), copied);
        buffer[copied] = '\0';
    }
    return std::size_t(value.size()) + 1;
}

} // namespace SystemConfiguration
