// The full scan's ties to the services: which operations each step awaits and which figures its
// lines read. Kept apart from the run itself, which tests drive through seams.
#include "Destination.h"
#include "DiskService.h"
#include "DuplicateFinder.h"
#include "FullScan.h"
#include "MacCleanupService.h"
#include "MacSystemService.h"

namespace {

// Adds up the item sizes and stops at the largest qint64 when the sum no longer fits. With 10
// bytes of room left and an item of 20, the result is that maximum. A wrapped, negative sum would
// drop the developer part from the leftovers line, which needs at least 1.
qint64 sizeSum(const QList<FileItem> &items)
{
    qint64 sum = 0;
    for (const FileItem &item : items) {
        if (__builtin_add_overflow(sum, item.size, &sum))
            return std::numeric_limits<qint64>::max();
    }
    return sum;
}

// Copies what the four services hold into one plain value, without starting a scan. Whatever a
// service cannot supply keeps the default from Figures, and the texts rely on that to tell "no
// value" from a real one.
FullScanText::Figures readServices()
{
    FullScanText::Figures figures;
    const DiskService *disk = DiskService::shared();
    figures.disk.hasScanned = disk->hasScanned();
    figures.disk.progress = disk->progress();
    // Without a result, measured stays false and the disk line says so instead of showing 0 bytes
    // free. This is separate from hasScanned, which decides whether the step counts as having
    // data.
    if (const auto &result = disk->result()) {
        figures.disk.measured = true;
        figures.disk.total = result->total;
        figures.disk.used = result->used;
    }
    if (const auto biggest = disk->biggest()) {
        figures.disk.biggestName = DiskService::appName(biggest->path).value_or(biggest->name);
        figures.disk.biggestSize = biggest->size;
    }

    const MacCleanupService *mac = MacCleanupService::shared();
    figures.leftovers.hasScanned = mac->hasScannedCaches();
    figures.leftovers.junk = mac->totalJunk();
    figures.leftovers.trash = mac->trashSize();
    figures.leftovers.browser = mac->browserCacheSize();
    figures.leftovers.developer = sizeSum(mac->developerItems());

    const MacSystemService *system = MacSystemService::shared();
    const MemoryInfo &memory = system->memory();
    figures.speed.usedFraction = memory.usedFraction();
    figures.speed.pressureText = memory.pressureText();
    figures.speed.pressure = memory.pressure;
    // constFirst() must not be called on an empty list. Leaving topProcess unset also matters
    // elsewhere: hasData() uses it as the sign that the speed step has been measured. The first
    // entry is taken as the biggest, so this depends on the order of the service's list.
    if (!system->processes().isEmpty())
        figures.speed.topProcess = system->processes().constFirst().name;
    figures.malware.hasScanned = system->hasScannedSecurity();
    figures.malware.progress = system->securityProgress();
    figures.malware.serious = int(system->seriousFindings().size());
    const SecurityScore score = system->securityScore();
    figures.malware.passed = score.ok;
    figures.malware.checks = score.total;
    figures.malware.unknown = score.unknown;
    figures.updates.hasChecked = system->hasCheckedUpdates();
    figures.updates.apps = int(system->appUpdates().size());
    figures.updates.system = int(system->systemUpdates().size());
    figures.updates.systemCheckFailed = system->systemUpdateCheckFailed();

    const DuplicateFinder *duplicates = DuplicateFinder::shared();
    figures.duplicates.hasScanned = duplicates->hasScanned();
    figures.duplicates.progress = duplicates->progress();
    // File and folder groups are counted together: 3 of files and 2 of folders give 5.
    figures.duplicates.groups = duplicates->fileGroupCount() + duplicates->folderGroupCount();
    figures.duplicates.wasted = duplicates->wasted();
    return figures;
}

// Completes when the step's last operation has returned. Nothing is caught here, so an exception
// reaches whoever awaits the step. The malware, speed and updates steps use the same service
// object and can overlap when steps run together.
QCoro::Task<> runServiceStep(FullScanText::Step step)
{
    using Step = FullScanText::Step;
    switch (step) {
    case Step::Disk:
        co_await DiskService::shared()->scan();
        break;
    case Step::Leftovers: {
        MacCleanupService *mac = MacCleanupService::shared();
        // These four run one after another, so the measurement that needs admin rights begins only
        // when the other three have returned. An exception in one skips those after it.
        co_await mac->scanCaches();
        co_await mac->scanBrowsers();
        co_await mac->scanTrash();
        // A refusal is left to the clean-up service's own page: the caches page, where the row's
        // "Ansehen" leads.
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
        // Has to precede scan(), which is to search with this setting.
        duplicates->setWholeDisk(true);
        co_await duplicates->scan();
        break;
    }
    }
}

} // namespace

// Points the step runner and the figure reader at the functions above, then passes the services'
// change signals on as figuresChanged. A figure added to readServices() needs its change signal
// listed here too, or its row can go stale.
void FullScan::connectServices()
{
    runStep = &runServiceStep;
    readFigures = &readServices;
    // Expands to one connect() per signal, so services with different numbers of signals share one
    // helper.
    const auto redrawOn = [this](auto *service, auto... signalList) {
        (connect(service, signalList, this, &FullScan::figuresChanged), ...);
    };
    redrawOn(DiskService::shared(), &DiskService::resultChanged, &DiskService::progressChanged);
    redrawOn(MacCleanupService::shared(), &MacCleanupService::hasScannedCachesChanged,
             &MacCleanupService::totalJunkChanged, &MacCleanupService::trashSizeChanged,
             &MacCleanupService::browserItemsChanged, &MacCleanupService::developerItemsChanged);
    redrawOn(MacSystemService::shared(), &MacSystemService::memoryChanged, &MacSystemService::processesChanged,
             &MacSystemService::hasCheckedUpdatesChanged, &MacSystemService::appUpdatesChanged,
             &MacSystemService::systemUpdatesChanged, &MacSystemService::systemUpdateCheckFailedChanged,
             &MacSystemService::hasScannedSecurityChanged, &MacSystemService::securityProgressChanged,
             &MacSystemService::findingsChanged, &MacSystemService::checksChanged);
    redrawOn(DuplicateFinder::shared(), &DuplicateFinder::hasScannedChanged, &DuplicateFinder::progressChanged,
             &DuplicateFinder::groupsChanged);
}
