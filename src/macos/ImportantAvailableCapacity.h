#pragma once

#include <QtGlobal>

#include <optional>

// The home volume's capacity for important usage, as a Mac reports it
// (volumeAvailableCapacityForImportantUsage): its free space plus what the system could purge
// (caches, local snapshots). Linux has no such figure: the simulated Mac states it in the state
// file volume/important-available (bytes, a decimal integer). Absent when it is not stated or
// not a number; callers then use the plain available capacity.
std::optional<qint64> importantAvailableCapacity();

// The figure as the volume reports it to a reader that takes no fallback (the disk measurement):
// the stated one; without a statement `freeSpace`, as Linux keeps nothing it could purge; absent
// when the statement is not a number.
std::optional<qint64> reportedImportantAvailableCapacity(qint64 freeSpace);

// The home volume's capacity as the simulated Mac states it in volume/total (bytes), so that
// figures measured against it do not depend on the host's disk. Absent when not stated, not a
// number or not above 0; a real machine's statvfs() tells.
std::optional<qint64> statedVolumeCapacity();

// Whether the home volume's figures cannot be read at all: the simulated Mac says so with the
// state file volume/unreadable (any content). On a real machine a failing statvfs() tells.
bool homeVolumeUnreadable();
