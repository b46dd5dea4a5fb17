#pragma once

#include "FakeWatchActions.h"
#include "OverviewRefresh.h"

// The overview refreshes whenever it is shown, which scans the user's caches and Trash. Tests
// that show it on the host leave the machine's own home alone: the refresh then only reads the
// storage figures (the machine's, unless the test sets others) and stops where the store
// edition's refresh stops.
inline FakeWatchActions &quietOverview()
{
    static FakeWatchActions actions;
    static OverviewRefresh *const refresh = new OverviewRefresh(actions, nullptr);
    actions = FakeWatchActions{};
    actions.storage = StorageInfo::current();
    actions.appStore = true;
    OverviewRefresh::setShared(refresh);
    return actions;
}
