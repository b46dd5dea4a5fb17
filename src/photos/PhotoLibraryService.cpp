/*
 * Asks for access to the photo library, scans it into lists of screenshots, videos, copies and
 * near-identical shots, and deletes chosen photos. The long jobs are coroutines started through
 * Operation members, and after a wait they check for a stopped run before touching the service
 * again. scan() fills the lists and remembers byte sizes and prints; deleteAssets() first checks
 * the photos that stay against those prints, then takes the deleted ids out of the lists through
 * forget(). Ids deleted during a scan are remembered, so that its late groups do not bring them
 * back.
 */
#include "PhotoLibraryService.h"

#include "Fingerprints.h"
#include "LibraryReply.h"
#include "PhotoGrouping.h"
#include "PhotosLog.h"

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
    // Two undated assets compare as equal, as a sort order requires; a dated one goes before an
    // undated one.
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
    // The status is updated in any case, while without access the counts keep their last values.
    m_status.set(int(PhotoLibrary::authorizationStatus()));
    if (!isAuthorized())
        return;
    m_photoCount.set(PhotoLibrary::countAssets(PhotoLibrary::Image));
    m_videoCount.set(PhotoLibrary::countAssets(PhotoLibrary::Video));
}

QCoro::Task<> PhotoLibraryService::requestAccess()
{
    const Operation::Run run = m_access.start();
    auto *reply = new LibraryReply(this);
    PhotoLibrary::Status answer = PhotoLibrary::NotDetermined;
    PhotoLibrary::requestAuthorization(reply, [reply, &answer](PhotoLibrary::Status status) {
        answer = status;
        reply->finish();
    });
    // The answer may arrive before the request returns. done() has then already been emitted, and
    // waiting for it would never end.
    if (!reply->isDone())
        co_await qCoro(reply, &LibraryReply::done);
    // A stopped run may mean that the service is gone, and with it the reply, which is its child;
    // neither is touched from here on.
    if (run.stopped())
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
    // The indices refer to `printed`, which has the same order as `fingerprints`, so each one
    // leads straight back to its asset.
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

// Replaces the items first and emits afterwards, so that a listener already reads the new list.
// The signal is passed as a member pointer, which lets one function serve all the lists.
template <typename Record, typename SameContent>
void PhotoLibraryService::publish(RecordListModel<Record, SameContent> &model, QList<Record> items,
                                  void (PhotoLibraryService::*changed)())
{
    model.setItems(std::move(items));
    emit(this->*changed)(); // a list always counts as changed
}

QCoro::Task<> PhotoLibraryService::scan()
{
    if (!isAuthorized())
        co_return;
    const Operation::Run run = m_scan.start();
    if (!run)
        co_return; // a scan is running; it goes on unaffected
    m_progress.set(0);
    setLastError(std::nullopt);
    // Emptied before the library is read: from here on it collects what is deleted while this scan
    // works, and the groups are filtered by it at the end.
    m_deleted.clear();

    refreshCountsIfAllowed();
    // Access gone: an empty fetch is no empty library, so nothing is published.
    if (!isAuthorized())
        co_return;

    QList<SizedAsset> shots;
    for (const Asset &asset : fetchScreenshots()) {
        const qint64 bytes = fileSize(asset);
        // Remembered so that totalSize() need not determine the size again.
        m_knownBytes.insert(asset.localIdentifier, bytes);
        shots.append({asset, bytes});
    }
    std::stable_sort(shots.begin(), shots.end(), [](const SizedAsset &a, const SizedAsset &b) {
        return newerFirst(a.asset.creationMs, b.asset.creationMs);
    });
    // Published right away, like the videos below, so these lists are filled while the slow
    // fingerprinting still runs.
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
    // Screenshots have their own list and take no part in the grouping.
    images.removeIf([](const Asset &asset) { return asset.mediaSubtypes & PhotoLibrary::ScreenshotSubtype; });

    // Several pictures are decoded at once; each print keeps its place in the list. The run is the
    // coroutine's own: when the service goes, the cancel flag ends it at the next picture.
    auto prints = std::make_unique<PrintRun>(images, 0, nullptr, run.cancelFlag());
    connect(prints.get(), &PrintRun::progress, this, [this](double share) { m_progress.set(share); });
    prints->start();
    // If every picture is already handled, as with no images at all, the wait is skipped: a
    // finished() that has already been emitted would not come again.
    if (prints->handled() < prints->total() && !run.stopped())
        co_await qCoro(prints.get(), &PrintRun::finished);
    if (run.stopped())
        co_return;
    QList<Fingerprint> fingerprints;
    qsizetype unprinted = 0;
    for (qsizetype k = 0; k < images.size(); ++k) {
        // Position k of the prints belongs to image k. An image without a print is left out of the
        // grouping and only counted for the warning.
        if (const std::optional<ImagePrint> &print = prints->prints()[k]) {
            m_knownBytes.insert(images[k].localIdentifier, print->bytes);
            fingerprints.append({images[k], *print});
        } else {
            ++unprinted;
        }
    }
    prints.reset();
    // What each photo showed, for the deletion to check that a kept one still shows it.
    QHash<QString, ImagePrint> scannedPrints;
    for (const Fingerprint &fingerprint : std::as_const(fingerprints))
        scannedPrints.insert(fingerprint.first.localIdentifier, fingerprint.second);
    if (unprinted > 0)
        qCWarning(lcPhotos) << unprinted << "of" << images.size()
                            << "pictures gave no fingerprint (missing, unreadable or damaged)";

    // The task works on its own copies of the function and the fingerprints, so it does not reach
    // into the service from the other thread.
    auto grouping = QtConcurrent::run([grouping = m_grouping, fingerprints] { return grouping(fingerprints); });
    Groups groups = co_await grouping;
    if (run.stopped())
        co_return;

    // Access may have been withdrawn during the waits. The groups and prints of the previous scan
    // then stay as they are.
    refreshCountsIfAllowed();
    if (!isAuthorized())
        co_return;
    // Replaced together with the groups, without a wait in between. Until then a deletion checks
    // against the prints that belong to the groups still listed.
    m_scannedPrints = std::move(scannedPrints);
    // What was deleted while the scan ran stays deleted.
    publish(m_duplicateGroups, without(groups.duplicates, m_deleted), &PhotoLibraryService::duplicateGroupsChanged);
    publish(m_similarGroups, without(groups.similar, m_deleted), &PhotoLibraryService::similarGroupsChanged);
    m_hasScanned.set(true);
}

// Gives true only when the library reports success. Ids already being deleted or already gone are
// dropped, then those whose group would be left without a valid photo; the library is asked about
// the rest. `assets` is taken by value because the coroutine outlives the call that started it.
QCoro::Task<bool> PhotoLibraryService::deleteAssets(QList<Asset> assets, int ticket)
{
    // A second press while the library still asks must not ask again for the same photos.
    QStringList ids;
    for (const Asset &asset : assets) {
        const QString &id = asset.localIdentifier;
        if (!m_deleting.contains(id) && !m_deleted.contains(id) && !ids.contains(id))
            ids.append(id);
    }
    if (ids.isEmpty())
        co_return false;
    const Operation::Run run = m_deletion.start();
    // Marked before the first wait, so a second call that arrives meanwhile already finds these
    // ids taken.
    m_deleting.unite(QSet<QString>(ids.begin(), ids.end()));
    // The check below strikes ids from `ids`; this copy shows afterwards which ones.
    const QStringList asked = ids;
    const Withheld withheld = co_await withholdGroupsWithoutKeeper(ids, run.cancelFlag());
    if (run.stopped())
        co_return false;
    // Ids that were held back are released, so that they can be chosen again later.
    for (const QString &id : asked) {
        if (!ids.contains(id))
            m_deleting.remove(id);
    }
    // Both reasons can occur in one deletion, for different groups; their sentences are then
    // joined into one message. The remaining ids are still deleted.
    if (withheld.gone > 0 || withheld.changed > 0) {
        const auto groups = [](int count) {
            return count == 1 ? QStringLiteral("Aus 1 Gruppe wurde nichts gelöscht: ")
                              : QStringLiteral("Aus %1 Gruppen wurde nichts gelöscht: ").arg(count);
        };
        QStringList parts;
        if (withheld.gone > 0)
            parts += groups(withheld.gone)
                     + (withheld.gone == 1
                            ? QStringLiteral("Das Foto, das bleiben soll, ist nicht mehr in der Mediathek.")
                            : QStringLiteral("Die Fotos, die bleiben sollen, sind nicht mehr in der Mediathek."));
        if (withheld.changed > 0)
            parts += groups(withheld.changed)
                     + (withheld.changed == 1
                            ? QStringLiteral("Das Foto, das bleiben soll, zeigt seit der Suche ein anderes Bild.")
                            : QStringLiteral("Die Fotos, die bleiben sollen, zeigen seit der Suche andere Bilder."));
        setLastError(parts.join(u' ') + QStringLiteral(" Bitte durchsuche die Mediathek erneut."));
    }
    if (ids.isEmpty())
        co_return false;
    auto *reply = new LibraryReply(this);
    bool success = false;
    std::optional<PhotoLibrary::ChangeError> error;
    // This signal and deletionAsked enclose the library call, so a listener can relate what
    // happens in between to the ticket.
    emit deletionAsking(ticket);
    PhotoLibrary::deleteAssets(ids, reply,
                               [reply, &success, &error](bool ok, std::optional<PhotoLibrary::ChangeError> failure) {
                                   success = ok;
                                   error = std::move(failure);
                                   reply->finish();
                               });
    emit deletionAsked(ticket);
    // As with the access request, the answer may already be there when the call returns.
    if (!reply->isDone())
        co_await qCoro(reply, &LibraryReply::done);
    if (run.stopped())
        co_return false;
    reply->deleteLater();
    // Released whatever the outcome, so a declined or failed deletion can be repeated; after a
    // success m_deleted takes over.
    for (const QString &id : std::as_const(ids))
        m_deleting.remove(id);
    if (success) {
        const QSet<QString> deleted(ids.begin(), ids.end());
        // A scan still running filters its groups by this set, while forget() cleans the lists
        // already shown.
        m_deleted.unite(deleted);
        forget(deleted);
        refreshCountsIfAllowed();
        co_return true;
    }
    // Declining is the user's own decision, so it sets no error message.
    if (error && error->domain == QLatin1String("PHPhotosErrorDomain") && error->code == PhotoLibrary::UserDeclinedCode)
        co_return false;
    qCWarning(lcPhotos).noquote()
        << "deleting" << ids.size() << "assets failed:"
        << (error ? QStringLiteral("%1 %2: %3").arg(error->domain).arg(error->code).arg(error->localizedDescription)
                  : QStringLiteral("no error given"));
    // A failure the library gives no reason for is still a failure the user should hear of.
    setLastError(QStringLiteral("Löschen hat nicht geklappt: ")
                 + (error ? error->localizedDescription : QStringLiteral("Der Vorgang wurde nicht ausgeführt.")));
    co_return false;
}

// Strikes from `ids` the photos of each group in which no remaining photo is both present and
// unchanged, and counts such groups, not photos. If A and B of a group A, B, C are to go and C has
// left the library, both are struck and `gone` becomes 1. `ids` refers to a variable of the
// awaiting caller, so it must stay alive across the wait.
QCoro::Task<PhotoLibraryService::Withheld>
PhotoLibraryService::withholdGroupsWithoutKeeper(QStringList &ids, Operation::CancelFlag cancel)
{
    const QSet<QString> asked(ids.cbegin(), ids.cend());
    // The groups that lose photos, each with the photos it keeps.
    QList<QStringList> keeping;
    // Entry g here and entry g of `keeping` describe the same group. Both hold copied ids, as the
    // lists themselves may be replaced during the wait.
    QList<QStringList> losing;
    QStringList keptIds;
    for (const QList<PhotoGroup> *groups : {&duplicateGroups(), &similarGroups()}) {
        for (const PhotoGroup &group : *groups) {
            QStringList kept, lost;
            for (const Asset &asset : group.assets)
                (asked.contains(asset.localIdentifier) ? lost : kept).append(asset.localIdentifier);
            // A group chosen whole is the user's choice: it has no photo to keep.
            if (lost.isEmpty() || kept.isEmpty())
                continue;
            keeping.append(kept);
            losing.append(lost);
            keptIds += kept;
        }
    }
    Withheld withheld;
    if (keeping.isEmpty())
        co_return withheld;
    // A kept photo counts only while its original still shows what the scan fingerprinted: read
    // again now, as the scan read it.
    const QList<Asset> present = PhotoLibrary::fetchAssets(keptIds);
    auto prints = std::make_unique<PrintRun>(present, 0, nullptr, cancel);
    prints->start();
    // The same guard as in scan(): no wait for a finished() that may already have been emitted.
    if (prints->handled() < prints->total() && !(cancel && cancel->load()))
        co_await qCoro(prints.get(), &PrintRun::finished);
    if (cancel && cancel->load())
        co_return withheld; // the service is gone: nothing is deleted
    QSet<QString> there, unchanged;
    for (qsizetype k = 0; k < present.size(); ++k) {
        const Asset &asset = present[k];
        there.insert(asset.localIdentifier);
        const auto scanned = m_scannedPrints.constFind(asset.localIdentifier);
        const std::optional<ImagePrint> &now = prints->prints().value(k);
        // Both sides carry the same asset, so the pixel sizes match by themselves and the test
        // rests on hash, colours and byte size. A photo without a scanned or a current print does
        // not count as unchanged.
        if (now && scanned != m_scannedPrints.constEnd() && isDuplicate({asset, *scanned}, {asset, *now}))
            unchanged.insert(asset.localIdentifier);
    }
    prints.reset();
    QSet<QString> withholding;
    for (qsizetype g = 0; g < keeping.size(); ++g) {
        // One unchanged photo is enough for the rest of the group to be deleted.
        const bool kept = std::any_of(keeping[g].cbegin(), keeping[g].cend(),
                                      [&unchanged](const QString &id) { return unchanged.contains(id); });
        if (kept)
            continue;
        const bool anyThere = std::any_of(keeping[g].cbegin(), keeping[g].cend(),
                                          [&there](const QString &id) { return there.contains(id); });
        // A group counts as changed if at least one of its remaining photos still exists, and as
        // gone if none does.
        ++(anyThere ? withheld.changed : withheld.gone);
        // An id can be in a copy group and in a near-identical one; it is held back as soon as
        // either of them has nothing valid left.
        withholding.unite(QSet<QString>(losing[g].cbegin(), losing[g].cend()));
        qCWarning(lcPhotos).noquote() << "not deleting" << losing[g].join(u' ') << "- none of" << keeping[g].join(u' ')
                                      << (anyThere ? "still shows what the scan saw" : "is in the library any more");
    }
    ids.removeIf([&withholding](const QString &id) { return withholding.contains(id); });
    co_return withheld;
}

// Uses the sizes remembered by the scan and determines only the others. An asset that is listed
// twice counts twice.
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
        // The loop variable is a copy, so the list passed in stays unchanged.
        group.assets.removeIf([&ids](const Asset &asset) { return ids.contains(asset.localIdentifier); });
        // A single photo is no group: if two of three are deleted, the group disappears.
        if (group.assets.size() >= 2)
            kept.append(std::move(group));
    }
    return kept;
}

// Publishes all four lists, including those that held none of the ids, so each change signal is
// emitted once per call.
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

// Gives one asset per id, in the order of `ids`. An id found in no list still gets an entry, a
// default asset carrying just the id.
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

void PhotoLibraryService::startRequestingAccess() { m_access.launch(requestAccess()); }

void PhotoLibraryService::startScan() { m_scan.launch(scan()); }

// The ticket ties the deletion signals to this call. The coroutine runs at once up to its first
// real wait, so with no ids deletionFinished is emitted before the ticket is returned.
int PhotoLibraryService::startDeleting(const QStringList &ids)
{
    const int ticket = ++m_lastTicket;
    // Everything is passed as a parameter because parameters live in the coroutine's frame,
    // whereas captures would vanish with the temporary lambda. The guarded pointer is tested after
    // the wait, as the service may have been destroyed by then.
    m_deletion.launch([](QPointer<PhotoLibraryService> self, QList<Asset> assets, int ticket) -> QCoro::Task<> {
        const bool deleted = co_await self->deleteAssets(std::move(assets), ticket);
        if (self)
            emit self->deletionFinished(ticket, deleted);
    }(this, assetsOf(ids), ticket));
    return ticket;
}

// A double holds whole byte counts exactly up to 2^53.
double PhotoLibraryService::totalSizeOf(const QStringList &ids) const { return double(totalSize(assetsOf(ids))); }
