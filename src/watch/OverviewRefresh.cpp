#include "OverviewRefresh.h"

#include "Edition.h"
#include "MacCleanupService.h"
#include "MacSystemService.h"
#include "PhotoLibraryService.h"
#include "WatchLog.h"

#include <QPointer>

OverviewRefresh::OverviewRefresh(QObject *parent)
    : QObject(parent),
      steps(serviceSteps())
{}

OverviewRefresh::Steps OverviewRefresh::serviceSteps()
{
    Steps steps;
    steps.readStorage = &StorageInfo::current;
    steps.refreshPhotoCounts = [] { PhotoLibraryService::shared()->refreshCountsIfAllowed(); };
    steps.isAppStore = [] { return Edition::isAppStore; };
    steps.needsCaches = [] {
        const auto *mac = MacCleanupService::shared();
        return !mac->hasScannedCaches() && !mac->isScanningCaches();
    };
    steps.scanCaches = [] { return MacCleanupService::shared()->scanCaches(); };
    steps.needsTrash = [] {
        const auto *mac = MacCleanupService::shared();
        return !mac->trashCount() && !mac->isScanningTrash();
    };
    steps.scanTrash = [] { return MacCleanupService::shared()->scanTrash(); };
    steps.needsChecks = [] { return MacSystemService::shared()->checks().isEmpty(); };
    // Stored here, not through the service's scan: its busy flag stays untouched.
    steps.loadChecks = []() -> QCoro::Task<> {
        MacSystemService *system = MacSystemService::shared();
        QList<SecurityCheck> checks = co_await system->checksReading();
        system->setChecks(std::move(checks));
    };
    steps.measure = [] { return MacSystemService::shared()->measure(); };
    return steps;
}

QCoro::Task<StorageInfo> OverviewRefresh::refresh()
{
    // The steps are copied: a test may change them while a refresh is going.
    const Steps run = steps;
    const StorageInfo storage = run.readStorage();
    emit storageRead(double(storage.total), double(storage.available));
    run.refreshPhotoCounts();
    if (run.isAppStore())
        co_return storage;
    QPointer<OverviewRefresh> self(this);
    // A caches result, once there, is never renewed from here.
    if (run.needsCaches())
        co_await run.scanCaches();
    if (run.needsTrash())
        co_await run.scanTrash();
    if (run.needsChecks())
        co_await run.loadChecks();
    co_await run.measure();
    co_return storage;
}

void OverviewRefresh::start()
{
    [](OverviewRefresh *refresher) -> QCoro::Task<> {
        try {
            co_await refresher->refresh();
        } catch (const std::exception &error) {
            qCWarning(lcWatch) << "overview refresh ended with" << error.what();
        }
    }(this);
}
