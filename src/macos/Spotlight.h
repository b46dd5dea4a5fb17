#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What Spotlight records of a file. The simulated Mac keeps it in extended attributes
// (macsim/README.md).
namespace Spotlight {

// kMDItemLastUsedDate of the item itself (never a link's target): the attribute
// user.macsim.last-used-date in seconds since 1970; absent when missing or not a number.
std::optional<QDateTime> lastUsedDate(const QString &path);

} // namespace Spotlight
