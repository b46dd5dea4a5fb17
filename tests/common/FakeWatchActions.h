#pragma once

#include "WatchActions.h"

#include <QStringList>

#include <functional>

// The services as the overview's refresh and the full scan see them, set up by a test: each
// call is recorded by name, and nothing of the machine is read or scanned.
class FakeWatchActions : public WatchActions
{
public:
    QStringList calls;
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    bool appStore = false;
    StorageInfo storage{500, 40};
    bool cachesNeeded = true;
    bool trashNeeded = true;
    bool checksNeeded = true;
    // The operations of a full-scan step; without one the step ends at once.
    std::function<QCoro::Task<>(FullScanText::Step)> step;

    QDateTime now() const override { return clock; }
    bool isAppStore() const override { return appStore; }
    StorageInfo readStorage() override
    {
        calls << QStringLiteral("storage");
        return storage;
    }
    void refreshPhotoCounts() override { calls << QStringLiteral("photos"); }
    bool needsCaches() const override { return cachesNeeded; }
    QCoro::Task<> scanCaches() override { return record("caches"); }
    bool needsTrash() const override { return trashNeeded; }
    QCoro::Task<> scanTrash() override { return record("trash"); }
    bool needsChecks() const override { return checksNeeded; }
    QCoro::Task<> loadChecks() override { return record("checks"); }
    QCoro::Task<> measure() override { return record("measure"); }
    QCoro::Task<> runStep(FullScanText::Step step) override
    {
        if (this->step)
            return this->step(step);
        return record("step");
    }

private:
    QCoro::Task<> record(const char *name)
    {
        calls << QString::fromLatin1(name);
        co_return;
    }
};
