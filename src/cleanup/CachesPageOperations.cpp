#include "MacCleanupService.h"

#include "Destination.h"

#include <QCoroSignal>
#include <QPointer>

// What the caches page starts: its automatic scans, its check, and the operations of its buttons.

QCoro::Task<> MacCleanupService::automaticScans(QPointer<QObject> page)
{
    QPointer<MacCleanupService> self(this);
    // The page may close at every step; its scans end with it.
    const auto gone = [&] { return !self || !page; };
    if (!trashSize() && !isScanningTrash()) {
        co_await scanTrash();
        if (gone())
            co_return;
    }
    if ((!hasScannedCaches() || cachesResultIsOld()) && !isScanningCaches()) {
        co_await scanCaches();
        if (gone())
            co_return;
        co_await scanBrowsers();
        if (gone())
            co_return;
        co_await scanTrash();
        if (gone())
            co_return;
    }
    if (browserItems().isEmpty() && !isScanningBrowsers()) {
        co_await scanBrowsers();
        if (gone())
            co_return;
    }
    // A browser scan started elsewhere (the page shown a second time, the full scan) is still
    // running: the page ticks its defaults from the browser items once it hears of the end, so
    // it hears of it only once that scan has set them.
    while (isScanningBrowsers()) {
        co_await qCoro(this, &MacCleanupService::isScanningBrowsersChanged);
        if (gone())
            co_return;
    }
    emit automaticScansEnded(page);
}

QCoro::Task<> MacCleanupService::checkCaches()
{
    QPointer<MacCleanupService> self(this);
    co_await scanCaches();
    if (!self)
        co_return;
    co_await scanBrowsers();
    if (!self)
        co_return;
    co_await scanTrash();
}

QCoro::Task<> MacCleanupService::removeJunkFromPage(QList<FileItem> items) { co_await removeJunk(std::move(items)); }

void MacCleanupService::startAutomaticScans(QObject *page) { m_cachesScan.launch(automaticScans(page)); }

void MacCleanupService::startCachesCheck() { m_cachesScan.launch(checkCaches()); }

void MacCleanupService::startSystemCachesMeasurement()
{
    m_systemCachesMeasurement.launch(measureSystemCachesAsAdmin(int(Destinations::Destination::Caches)));
}

void MacCleanupService::startJunkRemoval(const QVariantList &items)
{
    QList<FileItem> records;
    for (const QVariant &value : items) {
        if (value.canConvert<FileItem>())
            records.append(value.value<FileItem>());
    }
    m_junkRemoval.launch(removeJunkFromPage(std::move(records)));
}
