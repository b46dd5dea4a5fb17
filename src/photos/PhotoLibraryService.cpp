#include "PhotoLibraryService.h"

#include "Fingerprints.h"
#include "LibraryReply.h"
#include "PhotoGrouping.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>

using PhotoLibrary::Asset;

namespace {

PhotoGrouping::Printed printedOf(const PhotoLibraryService::Fingerprint &fingerprint)
{
    const Asset &asset = fingerprint.first;
    return {asset.pixelWidth, asset.pixelHeight, asset.creationMs, fingerprint.second};
}

// Newest first; an asset without a date counts as the most distant past.
bool newerFirst(const std::optional<qint64> &a, const std::optional<qint64> &b)
{
    if (!b)
        return bool(a);
    return a && *a > *b;
}

} // namespace

PhotoLibraryService::PhotoLibraryService(QObject *parent)
    : QObject(parent)
{}

void PhotoLibraryService::refreshCountsIfAllowed()
{
    m_status.set(int(PhotoLibrary::authorizationStatus()));
    if (!isAuthorized())
        return;
    m_photoCount.set(PhotoLibrary::countAssets(PhotoLibrary::Image));
    m_videoCount.set(PhotoLibrary::countAssets(PhotoLibrary::Video));
}

QCoro::Task<> PhotoLibraryService::requestAccess()
{
    QPointer self(this);
    auto *reply = new LibraryReply(this);
    PhotoLibrary::Status answer = PhotoLibrary::NotDetermined;
    PhotoLibrary::requestAuthorization(reply, [reply, &answer](PhotoLibrary::Status status) {
        answer = status;
        reply->finish();
    });
    if (!reply->isDone())
        co_await qCoro(reply, &LibraryReply::done);
    if (!self)
        co_return;
    reply->deleteLater();
    m_status.set(int(answer));
    refreshCountsIfAllowed();
}

QList<Asset> PhotoLibraryService::fetchScreenshots()
{
    return PhotoLibrary::fetchAssets(PhotoLibrary::Image, PhotoLibrary::FetchOptions{PhotoLibrary::ScreenshotSubtype});
}

qint64 PhotoLibraryService::fileSize(const Asset &asset) { return Fingerprints::fileSize(asset); }

bool PhotoLibraryService::isDuplicate(const Fingerprint &a, const Fingerprint &b)
{
    return PhotoGrouping::isDuplicate(printedOf(a), printedOf(b));
}

bool PhotoLibraryService::isSimilar(const Fingerprint &a, const Fingerprint &b)
{
    return PhotoGrouping::isSimilar(printedOf(a), printedOf(b));
}

PhotoLibraryService::Groups PhotoLibraryService::group(const QList<Fingerprint> &fingerprints)
{
    QList<PhotoGrouping::Printed> printed;
    printed.reserve(fingerprints.size());
    for (const Fingerprint &fingerprint : fingerprints)
        printed.append(printedOf(fingerprint));
    const PhotoGrouping::Groups found = PhotoGrouping::group(printed);
    auto build = [&](const QList<QList<int>> &lists, PhotoGroup::Kind kind) {
        QList<PhotoGroup> groups;
        for (const QList<int> &members : lists) {
            QList<Asset> assets;
            for (int index : members)
                assets.append(fingerprints[index].first);
            groups.append(PhotoGroup(assets, kind));
        }
        return groups;
    };
    return {build(found.duplicates, PhotoGroup::Kind::Duplicate), build(found.similar, PhotoGroup::Kind::Similar)};
}

template <typename Record>
void PhotoLibraryService::publish(RecordListModel<Record> &model, QList<Record> items,
                                  void (PhotoLibraryService::*changed)())
{
    model.setItems(std::move(items));
    emit(this->*changed)(); // a list always counts as changed
}

QCoro::Task<> PhotoLibraryService::scan()
{
    if (!isAuthorized() || m_isScanning)
        co_return;
    QPointer self(this);
    m_isScanning.set(true);
    m_progress.set(0);
    setLastError(std::nullopt);
    m_deletedDuringScan.clear();

    refreshCountsIfAllowed();
    // Access gone: an empty fetch is no empty library, so nothing is published.
    if (!isAuthorized()) {
        m_isScanning.set(false);
        co_return;
    }

    QList<SizedAsset> shots;
    for (const Asset &asset : fetchScreenshots()) {
        const qint64 bytes = fileSize(asset);
        m_knownBytes.insert(asset.localIdentifier, bytes);
        shots.append({asset, bytes});
    }
    std::stable_sort(shots.begin(), shots.end(), [](const SizedAsset &a, const SizedAsset &b) {
        return newerFirst(a.asset.creationMs, b.asset.creationMs);
    });
    publish(m_screenshots, shots, &PhotoLibraryService::screenshotsChanged);

    QList<SizedAsset> videos;
    for (const Asset &asset : PhotoLibrary::fetchAssets(PhotoLibrary::Video)) {
        const qint64 bytes = fileSize(asset);
        m_knownBytes.insert(asset.localIdentifier, bytes);
        videos.append({asset, bytes});
    }
    std::stable_sort(videos.begin(), videos.end(),
                     [](const SizedAsset &a, const SizedAsset &b) { return a.bytes > b.bytes; });
    publish(m_largeVideos, videos, &PhotoLibraryService::largeVideosChanged);

    QList<Asset> images = PhotoLibrary::fetchAssets(PhotoLibrary::Image, PhotoLibrary::FetchOptions{0, true});
    images.removeIf([](const Asset &asset) { return asset.mediaSubtypes & PhotoLibrary::ScreenshotSubtype; });

    // Several pictures are decoded at once; each print keeps its place in the list.
    auto *run = new PrintRun(images, 0, this);
    connect(run, &PrintRun::progress, this, [this](double share) { m_progress.set(share); });
    run->start();
    if (run->handled() < run->total())
        co_await qCoro(run, &PrintRun::finished);
    if (!self)
        co_return;
    QList<Fingerprint> fingerprints;
    for (qsizetype k = 0; k < images.size(); ++k) {
        if (const std::optional<ImagePrint> &print = run->prints()[k]) {
            m_knownBytes.insert(images[k].localIdentifier, print->bytes);
            fingerprints.append({images[k], *print});
        }
    }
    run->deleteLater();

    auto grouping = QtConcurrent::run([fingerprints] { return group(fingerprints); });
    Groups groups = co_await grouping;
    if (!self)
        co_return;

    refreshCountsIfAllowed();
    if (!isAuthorized()) {
        m_isScanning.set(false);
        co_return;
    }
    // What was deleted while the scan ran stays deleted.
    publish(m_duplicateGroups, without(groups.duplicates, m_deletedDuringScan),
            &PhotoLibraryService::duplicateGroupsChanged);
    publish(m_similarGroups, without(groups.similar, m_deletedDuringScan), &PhotoLibraryService::similarGroupsChanged);
    m_deletedDuringScan.clear();
    m_isScanning.set(false);
    m_hasScanned.set(true);
}

QCoro::Task<bool> PhotoLibraryService::deleteAssets(QList<Asset> assets)
{
    if (assets.isEmpty())
        co_return false;
    QPointer self(this);
    QStringList ids;
    for (const Asset &asset : assets)
        ids.append(asset.localIdentifier);
    auto *reply = new LibraryReply(this);
    bool success = false;
    std::optional<PhotoLibrary::ChangeError> error;
    PhotoLibrary::deleteAssets(ids, reply,
                               [reply, &success, &error](bool ok, std::optional<PhotoLibrary::ChangeError> failure) {
                                   success = ok;
                                   error = std::move(failure);
                                   reply->finish();
                               });
    if (!reply->isDone())
        co_await qCoro(reply, &LibraryReply::done);
    if (!self)
        co_return false;
    reply->deleteLater();
    if (success) {
        const QSet<QString> deleted(ids.begin(), ids.end());
        if (m_isScanning)
            m_deletedDuringScan.unite(deleted);
        forget(deleted);
        refreshCountsIfAllowed();
        co_return true;
    }
    if (error && error->domain == QLatin1String("PHPhotosErrorDomain") && error->code == PhotoLibrary::UserDeclinedCode)
        co_return false;
    // A failure the library gives no reason for is still a failure the user should hear of.
    setLastError(QStringLiteral("Löschen hat nicht geklappt: ")
                 + (error ? error->localizedDescription : QStringLiteral("Der Vorgang wurde nicht ausgeführt.")));
    co_return false;
}

qint64 PhotoLibraryService::totalSize(const QList<Asset> &assets) const
{
    qint64 total = 0;
    for (const Asset &asset : assets) {
        const auto known = m_knownBytes.constFind(asset.localIdentifier);
        total += known != m_knownBytes.constEnd() ? *known : fileSize(asset);
    }
    return total;
}

QList<PhotoGroup> PhotoLibraryService::without(const QList<PhotoGroup> &groups, const QSet<QString> &ids)
{
    if (ids.isEmpty())
        return groups;
    QList<PhotoGroup> kept;
    for (PhotoGroup group : groups) {
        group.assets.removeIf([&ids](const Asset &asset) { return ids.contains(asset.localIdentifier); });
        if (group.assets.size() >= 2)
            kept.append(std::move(group));
    }
    return kept;
}

void PhotoLibraryService::forget(const QSet<QString> &ids)
{
    publish(m_duplicateGroups, without(m_duplicateGroups.items(), ids), &PhotoLibraryService::duplicateGroupsChanged);
    publish(m_similarGroups, without(m_similarGroups.items(), ids), &PhotoLibraryService::similarGroupsChanged);
    auto prune = [&ids](QList<SizedAsset> items) {
        items.removeIf([&ids](const SizedAsset &item) { return ids.contains(item.id()); });
        return items;
    };
    publish(m_screenshots, prune(m_screenshots.items()), &PhotoLibraryService::screenshotsChanged);
    publish(m_largeVideos, prune(m_largeVideos.items()), &PhotoLibraryService::largeVideosChanged);
}

QList<Asset> PhotoLibraryService::assetsOf(const QStringList &ids) const
{
    QHash<QString, Asset> listed;
    for (const QList<PhotoGroup> *groups : {&duplicateGroups(), &similarGroups()})
        for (const PhotoGroup &group : *groups)
            for (const Asset &asset : group.assets)
                listed.insert(asset.localIdentifier, asset);
    for (const QList<SizedAsset> *items : {&screenshots(), &largeVideos()})
        for (const SizedAsset &item : *items)
            listed.insert(item.id(), item.asset);
    QList<Asset> assets;
    for (const QString &id : ids) {
        Asset asset = listed.value(id);
        asset.localIdentifier = id;
        assets.append(asset);
    }
    return assets;
}

void PhotoLibraryService::startRequestingAccess() { requestAccess(); }

void PhotoLibraryService::startScan() { scan(); }

void PhotoLibraryService::startDeleting(const QStringList &ids) { deleteAssets(assetsOf(ids)); }

double PhotoLibraryService::totalSizeOf(const QStringList &ids) const { return double(totalSize(assetsOf(ids))); }
