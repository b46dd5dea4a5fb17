#pragma once

#include "FullScanText.h"
#include "StorageInfo.h"

#include <QCoroTask>
#include <QDateTime>

// What the overview's refresh and the full scan ask of the services: the one way from `watch` to
// them. The application's instance acts on the services; tests hand in one that records.
class WatchActions
{
public:
    virtual ~WatchActions() = default;

    virtual QDateTime now() const = 0;
    virtual bool isAppStore() const = 0;

    // The overview's refresh, step by step.
    virtual StorageInfo readStorage() = 0;
    virtual void refreshPhotoCounts() = 0;
    virtual bool needsCaches() const = 0;
    virtual QCoro::Task<> scanCaches() = 0;
    virtual bool needsTrash() const = 0;
    virtual QCoro::Task<> scanTrash() = 0;
    virtual bool needsChecks() const = 0;
    virtual QCoro::Task<> loadChecks() = 0;
    virtual QCoro::Task<> measure() = 0;

    // The operations of one step of the full scan, awaited in the step's order.
    virtual QCoro::Task<> runStep(FullScanText::Step step) = 0;

    // The instance that acts on the application's services.
    static WatchActions &services();
};
