#include "OverviewFigures.h"

#include "MacCleanupService.h"
#include "PhotoLibraryService.h"
#include "Theme.h"

#include <cmath>
#include <limits>

namespace {

qint64 fromDouble(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return value >= 9.2e18 ? std::numeric_limits<qint64>::max() : qint64(value);
}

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

QColor colorOf(OverviewText::Tone tone)
{
    switch (tone) {
    case OverviewText::Tone::Caches:
        return Theme::caches();
    case OverviewText::Tone::Logs:
        return Theme::logs();
    case OverviewText::Tone::Files:
        return Theme::files();
    case OverviewText::Tone::Trash:
        return Theme::trash();
    case OverviewText::Tone::Videos:
        return Theme::videos();
    case OverviewText::Tone::Photos:
        return Theme::photos();
    case OverviewText::Tone::Other:
        break;
    }
    QColor other = Theme::secondaryLabel();
    other.setAlphaF(other.alphaF() * 0.55);
    return other;
}

} // namespace

OverviewFigures::OverviewFigures(QObject *parent)
    : QObject(parent)
{
    const auto follow = [this](auto *service, auto... signalList) {
        (connect(service, signalList, this, &OverviewFigures::update), ...);
    };
    follow(MacCleanupService::shared(), &MacCleanupService::hasScannedCachesChanged, &MacCleanupService::junkChanged,
           &MacCleanupService::logItemsChanged, &MacCleanupService::hasScannedFilesChanged,
           &MacCleanupService::largeFilesChanged, &MacCleanupService::trashSizeChanged);
    follow(PhotoLibraryService::shared(), &PhotoLibraryService::hasScannedChanged,
           &PhotoLibraryService::largeVideosChanged, &PhotoLibraryService::screenshotsChanged);
    follow(Theme::shared(), &Theme::darkChanged);
    update();
}

void OverviewFigures::setTotal(double total)
{
    if (fromDouble(total) == m_storage.total)
        return;
    m_storage.total = fromDouble(total);
    emit storageChanged();
    update();
}

void OverviewFigures::setAvailable(double available)
{
    if (fromDouble(available) == m_storage.available)
        return;
    m_storage.available = fromDouble(available);
    emit storageChanged();
    update();
}

OverviewText::Parts OverviewFigures::readParts()
{
    OverviewText::Parts parts;
    const MacCleanupService *mac = MacCleanupService::shared();
    if (mac->hasScannedCaches()) {
        qint64 caches = fileSizes(mac->cacheItems());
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

void OverviewFigures::update()
{
    QVariantList segments;
    for (const auto &segment : OverviewText::segments(readParts(), m_storage))
        segments.append(QVariantMap{{QStringLiteral("name"), segment.name},
                                    {QStringLiteral("color"), colorOf(segment.tone)},
                                    {QStringLiteral("bytes"), double(segment.bytes)}});
    if (segments != m_segments) {
        m_segments = segments;
        emit segmentsChanged();
    }
}
