#pragma once

#include <QtGlobal>

#include <optional>

// File metadata that a Mac keeps and this system lacks: the creation date and the iCloud
// download state. The simulated Mac keeps them in extended attributes (macsim/README.md). Paths
// are UTF-8 bytes, as the walk has them; an entry is always judged itself, never a link's target.
namespace FileMetadata {

// The creation date, ms since 1970: the attribute user.macsim.creation-date (seconds, decimals
// allowed), else the file system's birth time; absent when neither is there.
std::optional<qint64> createdMs(const char *path);

enum class Cloud {
    Local,      // no iCloud item
    Current,    // an iCloud item whose current version is on this Mac
    NotCurrent, // an iCloud item whose current version is not here (not downloaded, or an old one)
};
// From the attribute user.macsim.icloud: "current", "downloaded" or "not-downloaded".
Cloud cloudState(const char *path);

} // namespace FileMetadata
