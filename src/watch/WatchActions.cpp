// The watcher's one way to the services: what the overview's refresh and the full scan start.
#include "WatchActions.h"

#include "Destination.h"
#include "DiskService.h"
#include "DuplicateFinder.h"
#include "Edition.h"
#include "MacCleanupService.h"
#include "MacSystemService.h"
#include "PhotoLibraryService.h"

namespace {

class ServiceActions final : public WatchActions
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    bool isAppStore() const override { return Edition::isAppStore; }

    StorageInfo readStorage() override { return StorageInfo::current(); }
    void refreshPhotoCounts() override { PhotoLibraryService::shared()->refreshCountsIfAllowed(); }
    bool needsCaches() const override
    {
        const auto *mac = MacCleanupService::shared();
        return !mac->hasScannedCaches() && !mac->isScanningCaches();
    }
    QCoro::Task<> scanCaches() override { return MacCleanupService::shared()->scanCaches(); }
    bool needsTrash() const override
    {
        const auto *mac = MacCleanupService::shared();
        return !mac->trashCount() && !mac->isScanningTrash();
    }
    QCoro::Task<> scanTrash() override { return MacCleanupService::shared()->scanTrash(); }
    bool needsChecks() const override { return MacSystemService::shared()->checks().isEmpty(); }
    // Stored here, not through the service's scan: its busy flag stays untouched.
    QCoro::Task<> loadChecks() override
    {
        MacSystemService *system = MacSystemService::shared();
        QList<SecurityCheck> checks = co_await system->checksReading();
        system->setChecks(std::move(checks));
    }
    QCoro::Task<> measure() override { return MacSystemService::shared()->measure(); }

    QCoro::Task<> runStep(FullScanText::Step step) override
    {
        using Step = FullScanText::Step;
        switch (step) {
        case Step::Disk:
            co_await DiskService::shared()->scan();
            break;
        case Step::Leftovers: {
            MacCleanupService *mac = MacCleanupService::shared();
            co_await mac->scanCaches();
            co_await mac->scanBrowsers();
            co_await mac->scanTrash();
            // A refusal is left to the clean-up service's own page: the caches page, where the
            // row's "Ansehen" leads.
            co_await mac->measureSystemCachesAsAdmin(int(Destinations::Destination::Caches));
            break;
        }
        case Step::Malware:
            co_await MacSystemService::shared()->scanSecurity();
            break;
        case Step::Speed:
            co_await MacSystemService::shared()->measure();
            break;
        case Step::Updates:
            co_await MacSystemService::shared()->checkUpdates();
            break;
        case Step::Duplicates: {
            // The run searches the whole disk and leaves the page's choice so.
            DuplicateFinder *duplicates = DuplicateFinder::shared();
            duplicates->setWholeDisk(true);
            co_await duplicates->scan();
            break;
        }
        }
    }
};

} // namespace

WatchActions &WatchActions::services()
{
    static ServiceActions actions;
    return actions;
}
