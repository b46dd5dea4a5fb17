/*
 * Gathers the figures of the disk, clean-up, system, duplicate, photo and contact services into
 * one value and turns them into ready-made card texts. Three readers copy the current state
 * without starting a scan. An object made by following() connects to the services' change signals,
 * and each signal leads to a complete new reading that set() compares with the last one. Only a
 * real difference rebuilds the cards and emits changed(). An object made by the constructor alone
 * has no connections and changes only through set().
 */
#include "WatchFigures.h"

#include "ContactsService.h"
#include "DiskService.h"
#include "DuplicateFinder.h"
#include "MacCleanupService.h"
#include "MacSystemService.h"
#include "PhotoLibraryService.h"

namespace {

// Adds up what `size` returns for each item; an empty list gives 0. The total goes through
// saturatingAdd() because overflow of a signed integer is undefined.
template <typename Item, typename Size>
qint64 sum(const QList<Item> &items, Size size)
{
    qint64 total = 0;
    for (const Item &item : items)
        total = OverviewText::saturatingAdd(total, size(item));
    return total;
}

qint64 fileSizes(const QList<FileItem> &items)
{
    return sum(items, [](const FileItem &item) { return item.size; });
}

// Copies values as they stand, scanned or not; the hasScanned, hasChecked and measured flags tell
// whether the figures beside them mean anything.
FullScanText::Figures readScan()
{
    FullScanText::Figures figures;
    const DiskService *disk = DiskService::shared();
    figures.disk.hasScanned = disk->hasScanned();
    figures.disk.progress = disk->progress();
    // Without a result, measured, total and used keep their defaults.
    if (const auto &result = disk->result()) {
        figures.disk.measured = true;
        figures.disk.total = result->total;
        figures.disk.used = result->used;
    }
    if (const auto biggest = disk->biggest()) {
        // Prefers the application's name for the path and falls back to the plain file name.
        figures.disk.biggestName = DiskService::appName(biggest->path).value_or(biggest->name);
        figures.disk.biggestSize = biggest->size;
    }

    const MacCleanupService *mac = MacCleanupService::shared();
    figures.leftovers.hasScanned = mac->hasScannedCaches();
    figures.leftovers.junk = mac->totalJunk();
    figures.leftovers.trash = mac->trashSize();
    figures.leftovers.browser = mac->browserCacheSize();
    figures.leftovers.developer = fileSizes(mac->developerItems());

    const MacSystemService *system = MacSystemService::shared();
    const MemoryInfo &memory = system->memory();
    figures.speed.usedFraction = memory.usedFraction();
    figures.speed.pressureText = memory.pressureText();
    figures.speed.pressure = memory.pressure;
    // constFirst() must not be called on an empty list, so without processes the name stays at its
    // default.
    if (!system->processes().isEmpty())
        figures.speed.topProcess = system->processes().constFirst().name;
    figures.malware.hasScanned = system->hasScannedSecurity();
    figures.malware.progress = system->securityProgress();
    figures.malware.serious = int(system->seriousFindings().size());
    // Read once, so that passed, checks and unknown come from the same score.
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
    // File and folder groups count together: 3 and 2 give 5.
    figures.duplicates.groups = duplicates->fileGroupCount() + duplicates->folderGroupCount();
    figures.duplicates.wasted = duplicates->wasted();
    return figures;
}

// A part is filled in only after its scan has run, which keeps "not scanned" apart from "scanned
// and empty". The trash size is the exception and is always copied.
OverviewText::Parts readParts()
{
    OverviewText::Parts parts;
    const MacCleanupService *mac = MacCleanupService::shared();
    if (mac->hasScannedCaches()) {
        qint64 caches = fileSizes(mac->cacheItems());
        // Pointers avoid copying the lists. Caches of 4 GB with 1 GB temporary, 2 GB application
        // and no system items give 7 GB; logs are kept apart.
        for (const auto *list : {&mac->tempItems(), &mac->appCacheItems(), &mac->systemJunkItems()})
            caches = OverviewText::saturatingAdd(caches, fileSizes(*list));
        parts.caches = caches;
        parts.logs = fileSizes(mac->logItems());
    }
    if (mac->hasScannedFiles())
        parts.largeFiles = fileSizes(mac->largeFiles());
    parts.trash = mac->trashSize();
    const PhotoLibraryService *photos = PhotoLibraryService::shared();
    if (photos->hasScanned()) {
        const auto bytes = [](const SizedAsset &asset) { return asset.bytes; };
        parts.videos = sum(photos->largeVideos(), bytes);
        parts.screenshots = sum(photos->screenshots(), bytes);
    }
    return parts;
}

// Adds what the cards need beyond readScan(), above all which scans are running, so that a card
// can show itself busy.
OverviewCards::Figures readCards()
{
    OverviewCards::Figures figures;
    figures.diskScanning = DiskService::shared()->isScanning();
    const MacCleanupService *mac = MacCleanupService::shared();
    figures.cachesScanning = mac->isScanningCaches();
    figures.largeFiles.hasScanned = mac->hasScannedFiles();
    figures.largeFiles.scanning = mac->isScanningFiles();
    figures.largeFiles.bytes = fileSizes(mac->largeFiles());
    figures.largeFiles.count = int(mac->largeFiles().size());
    figures.largeFiles.minimumMB = mac->minimumMB();
    figures.trashCount = mac->trashCount();
    figures.trashScanning = mac->isScanningTrash();
    const PhotoLibraryService *photos = PhotoLibraryService::shared();
    figures.photos.authorized = photos->isAuthorized();
    figures.photos.hasScanned = photos->hasScanned();
    figures.photos.scanning = photos->isScanning();
    // Duplicate and similar groups are one figure here; 4 and 6 show as 10.
    figures.photos.groups = int(photos->duplicateGroups().size() + photos->similarGroups().size());
    figures.photos.photoCount = photos->photoCount();
    const ContactsService *contacts = ContactsService::shared();
    figures.contacts.hasScanned = contacts->hasScanned();
    figures.contacts.scanning = contacts->isScanning();
    figures.contacts.groups = int(contacts->groups().size());
    figures.contacts.total = contacts->totalContacts();
    const MacSystemService *system = MacSystemService::shared();
    figures.securityScanning = system->isScanningSecurity();
    figures.updatesChecking = system->isCheckingUpdates();
    return figures;
}

} // namespace

// Builds the cards from the default values, so they exist before any service has been read.
WatchFigures::WatchFigures(QObject *parent)
    : QObject(parent)
{
    set(m_values);
}

// The parent owns the object; with a null parent the caller has to delete it.
WatchFigures *WatchFigures::following(QObject *parent)
{
    auto *figures = new WatchFigures(parent);
    figures->followServices();
    return figures;
}

// The braces fill Values by position, so the order of the calls has to match the order of its
// members.
WatchFigures::Values WatchFigures::readServices() { return {readScan(), readParts(), readCards()}; }

void WatchFigures::set(const Values &values)
{
    // One scan step can send several signals, each with a full reading; equal values stop here.
    // The test for empty cards lets the constructor through, where the values are equal but no
    // card exists yet.
    if (values == m_values && !m_cards.isEmpty())
        return;
    m_values = values;
    m_cards.clear();
    for (const OverviewCards::Card card : OverviewCards::allCards()) {
        // Cards depend on the scan and card figures alone. A change in the parts still rebuilds
        // them and emits changed(), since the parts belong to the values.
        const OverviewCards::Shown shown = OverviewCards::shown(card, values.scan, values.cards);
        m_cards.insert(OverviewCards::name(card), QVariantMap{{QStringLiteral("value"), shown.value},
                                                              {QStringLiteral("detail"), shown.detail},
                                                              {QStringLiteral("buttonText"), shown.buttonText},
                                                              {QStringLiteral("isBusy"), shown.isBusy}});
    }
    // Sent last, so that a listener reads values and cards that belong together.
    emit changed();
}

// Every change signal of what readServices() reads.
void WatchFigures::followServices()
{
    // Connects each listed signal to the same full reading and ignores the signal's arguments.
    // With this object as context, the connections end when it is destroyed.
    const auto follow = [this](auto *service, auto... signalList) {
        (connect(service, signalList, this, [this] { set(readServices()); }), ...);
    };
    // A figure added to one of the readers needs its signal in these lists, or it stays old until
    // some other signal arrives.
    follow(DiskService::shared(), &DiskService::resultChanged, &DiskService::progressChanged,
           &DiskService::isScanningChanged);
    follow(MacCleanupService::shared(), &MacCleanupService::hasScannedCachesChanged,
           &MacCleanupService::isScanningCachesChanged, &MacCleanupService::junkChanged,
           &MacCleanupService::totalJunkChanged, &MacCleanupService::logItemsChanged,
           &MacCleanupService::browserItemsChanged, &MacCleanupService::developerItemsChanged,
           &MacCleanupService::hasScannedFilesChanged, &MacCleanupService::isScanningFilesChanged,
           &MacCleanupService::largeFilesChanged, &MacCleanupService::minimumMBChanged,
           &MacCleanupService::trashSizeChanged, &MacCleanupService::trashCountChanged,
           &MacCleanupService::isScanningTrashChanged);
    follow(MacSystemService::shared(), &MacSystemService::memoryChanged, &MacSystemService::processesChanged,
           &MacSystemService::hasCheckedUpdatesChanged, &MacSystemService::isCheckingUpdatesChanged,
           &MacSystemService::appUpdatesChanged, &MacSystemService::systemUpdatesChanged,
           &MacSystemService::systemUpdateCheckFailedChanged, &MacSystemService::hasScannedSecurityChanged,
           &MacSystemService::isScanningSecurityChanged, &MacSystemService::securityProgressChanged,
           &MacSystemService::findingsChanged, &MacSystemService::checksChanged);
    follow(DuplicateFinder::shared(), &DuplicateFinder::hasScannedChanged, &DuplicateFinder::progressChanged,
           &DuplicateFinder::groupsChanged);
    follow(PhotoLibraryService::shared(), &PhotoLibraryService::statusChanged, &PhotoLibraryService::photoCountChanged,
           &PhotoLibraryService::hasScannedChanged, &PhotoLibraryService::isScanningChanged,
           &PhotoLibraryService::duplicateGroupsChanged, &PhotoLibraryService::similarGroupsChanged,
           &PhotoLibraryService::largeVideosChanged, &PhotoLibraryService::screenshotsChanged);
    follow(ContactsService::shared(), &ContactsService::hasScannedChanged, &ContactsService::isScanningChanged,
           &ContactsService::totalContactsChanged);
    // The group figure is just a count, so the model's countChanged is enough to follow it.
    follow(ContactsService::shared()->groupsModel(), &RecordListModelBase::countChanged);
    set(readServices());
}
