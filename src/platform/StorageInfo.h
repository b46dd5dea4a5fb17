#pragma once

#include <QtGlobal>

#include <optional>

// Capacity and free space of the volume that holds the home folder.
struct StorageInfo {
    qint64 total = 0;
    qint64 available = 0; // free space for important use

    // total - available, never below 0.
    qint64 used() const;
    // used / total; 0 when total is not above 0.
    double usedFraction() const;

    // Read afresh from the home folder's volume; zeros when it cannot be read (in a simulated Mac
    // also when the state volume/unreadable says so). Quick enough for
    // the main thread.
    static StorageInfo current();

    // The disk measurement's figures: `available` is the capacity for important use alone, 0 when
    // the volume reports none (no fallback to the plain available capacity); zeros when the
    // volume cannot be read.
    static StorageInfo importantUseOnly();

    // From a volume's figures (none: the value is absent): the capacity for important use when it
    // is above 0, else the plain available capacity, else 0.
    static StorageInfo fromVolume(std::optional<qint64> total, std::optional<qint64> importantAvailable,
                                  std::optional<qint64> available);

    bool operator==(const StorageInfo &) const = default;
};
