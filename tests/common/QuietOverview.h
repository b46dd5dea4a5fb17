#pragma once

#include "OverviewRefresh.h"

// The overview refreshes whenever it is shown, which scans the user's caches and Trash. Tests
// that show it on the host leave the machine's own home alone: the refresh then only reads the
// storage figures and stops where the store edition's refresh stops.
inline void quietOverview()
{
    OverviewRefresh::Steps steps;
    steps.readStorage = &StorageInfo::current;
    steps.refreshPhotoCounts = [] {};
    steps.isAppStore = [] { return true; };
    OverviewRefresh::shared()->steps = steps;
}
