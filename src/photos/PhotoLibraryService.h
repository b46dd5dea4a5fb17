#pragma once

#include "ImagePrint.h"
#include "Observable.h"
#include "Operation.h"
#include "PhotoLibrary.h"
#include "PhotoRecords.h"
#include "RecordListModel.h"
#include "SharedInstance.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The photo library's access state, its counts and the results of the last scan: groups of exact
// copies and of near-identical photos, every screenshot and every video with its byte size. Runs
// the scan, deletes through the library and keeps its lists in step with what was deleted. Main
// thread only; QML reads it as the singleton PhotoLibraryService (module Clearnook.Photos).
class PhotoLibraryService : public QObject, public SharedInstance<PhotoLibraryService>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY statusChanged)
    Q_PROPERTY(int photoCount READ photoCount NOTIFY photoCountChanged)
    Q_PROPERTY(int videoCount READ videoCount NOTIFY videoCountChanged)
    Q_PROPERTY(RecordListModelBase *duplicateGroups READ duplicateGroupsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *similarGroups READ similarGroupsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *screenshots READ screenshotsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *largeVideos READ largeVideosModel CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(QVariant lastError READ lastErrorValue WRITE setLastErrorValue NOTIFY lastErrorChanged)

public:
    using ImagePrint = ::ImagePrint;
    // One fingerprinted image: the asset and its print.
    using Fingerprint = std::pair<PhotoLibrary::Asset, ImagePrint>;
    struct Groups {
        QList<PhotoGroup> duplicates;
        QList<PhotoGroup> similar;
    };

    // No default argument: QML would build its own service with it instead of asking create().
    explicit PhotoLibraryService(QObject *parent);

    int status() const { return m_status; }
    bool isAuthorized() const { return m_status == PhotoLibrary::Authorized || m_status == PhotoLibrary::Limited; }
    int photoCount() const { return m_photoCount; }
    int videoCount() const { return m_videoCount; }
    const QList<PhotoGroup> &duplicateGroups() const { return m_duplicateGroups.items(); }
    const QList<PhotoGroup> &similarGroups() const { return m_similarGroups.items(); }
    const QList<SizedAsset> &screenshots() const { return m_screenshots.items(); }
    const QList<SizedAsset> &largeVideos() const { return m_largeVideos.items(); }
    bool isScanning() const { return m_isScanning; }
    double progress() const { return m_progress; }
    bool hasScanned() const { return m_hasScanned; }
    std::optional<QString> lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> value) { m_lastError.set(std::move(value)); }

    // Re-reads the status and, with access, the photo and video counts (fetch counts only).
    void refreshCountsIfAllowed();
    QCoro::Task<> requestAccess();
    // The whole scan; returns at once without access or while a scan runs (a second start is
    // refused, the running scan goes on unaffected).
    QCoro::Task<> scan();
    // Deletes the assets through the library in one change; true only when it was carried out.
    // Assets whose deletion is pending or done are left out, and so are the photos of a group none
    // of whose kept photos is still in the library showing what the scan saw (lastError says so);
    // when none is left, false.
    QCoro::Task<bool> deleteAssets(QList<PhotoLibrary::Asset> assets, int ticket = 0);
    // The byte total of the assets, from the sizes this service has read (no query per call).
    qint64 totalSize(const QList<PhotoLibrary::Asset> &assets) const;

    // Image assets that are screenshots, in the library's order.
    static QList<PhotoLibrary::Asset> fetchScreenshots();

    // The comparing half.
    static std::optional<quint64> differenceHash(const QImage &image) { return ImagePrints::differenceHash(image); }
    static std::optional<QList<float>> colorGrid(const QImage &image) { return ImagePrints::colorGrid(image); }
    static qint64 fileSize(const PhotoLibrary::Asset &asset);
    static bool isDuplicate(const Fingerprint &a, const Fingerprint &b);
    static bool isSimilar(const Fingerprint &a, const Fingerprint &b);
    // Exact-copy and near-identical groups of a fingerprint list, in their final order.
    static Groups group(const QList<Fingerprint> &fingerprints);

    // QML entry points: each starts its operation and returns at once.
    Q_INVOKABLE void startRequestingAccess();
    Q_INVOKABLE void startScan();
    Q_INVOKABLE void refresh() { refreshCountsIfAllowed(); }
    // `ids`: local identifiers of assets this service lists. Returns a ticket that
    // deletionFinished() names when the deletion has ended.
    Q_INVOKABLE int startDeleting(const QStringList &ids);
    Q_INVOKABLE double totalSizeOf(const QStringList &ids) const;

    RecordListModelBase *duplicateGroupsModel() { return &m_duplicateGroups; }
    RecordListModelBase *similarGroupsModel() { return &m_similarGroups; }
    RecordListModelBase *screenshotsModel() { return &m_screenshots; }
    RecordListModelBase *largeVideosModel() { return &m_largeVideos; }
    QVariant lastErrorValue() const { return m_lastError.get() ? QVariant(*m_lastError.get()) : QVariant(); }
    void setLastErrorValue(const QVariant &value)
    {
        setLastError(value.isNull() ? std::nullopt : std::optional<QString>(value.toString()));
    }

signals:
    void statusChanged();
    void photoCountChanged();
    void videoCountChanged();
    void duplicateGroupsChanged();
    void similarGroupsChanged();
    void screenshotsChanged();
    void largeVideosChanged();
    void isScanningChanged();
    void progressChanged();
    void hasScannedChanged();
    void lastErrorChanged();
    // A deletion started from QML has ended; `deleted` as deleteAssets() returned it.
    void deletionFinished(int ticket, bool deleted);
    // The library is handed the deletion of that ticket now (it may ask the user while it is
    // handed it), and has been handed it: whoever waits for its question can tell it from others.
    void deletionAsking(int ticket);
    void deletionAsked(int ticket);

protected:
    // The grouping of a scan, run on a worker thread; a test puts a failing one in its place.
    std::function<Groups(const QList<Fingerprint> &)> m_grouping = &PhotoLibraryService::group;

private:
    // Two groups are the same row when their ids match; their members may have changed.
    struct SameGroup {
        bool operator()(const PhotoGroup &a, const PhotoGroup &b) const
        {
            return a.id == b.id && a.kind == b.kind && a.assets == b.assets;
        }
    };

    // Removes the assets with these identifiers from the four lists.
    void forget(const QSet<QString> &ids);
    static QList<PhotoGroup> without(const QList<PhotoGroup> &groups, const QSet<QString> &ids);
    template <typename Record, typename SameContent>
    void publish(RecordListModel<Record, SameContent> &model, QList<Record> items,
                 void (PhotoLibraryService::*changed)());
    QList<PhotoLibrary::Asset> assetsOf(const QStringList &ids) const;
    // Groups whose photos a deletion left alone, by why: none of the photos they keep is in the
    // library any more, or those there show another picture than the scan saw.
    struct Withheld {
        int gone = 0;
        int changed = 0;
    };
    // Takes out of `ids` the photos of every group none of whose other photos (those it keeps) is
    // still in the library showing the picture the scan fingerprinted, read again now.
    QCoro::Task<Withheld> withholdGroupsWithoutKeeper(QStringList &ids, Operation::CancelFlag cancel);

    Observable<int> m_status{[this] { emit statusChanged(); }, int(PhotoLibrary::authorizationStatus())};
    Observable<int> m_photoCount{[this] { emit photoCountChanged(); }};
    Observable<int> m_videoCount{[this] { emit videoCountChanged(); }};
    RecordListModel<PhotoGroup, SameGroup> m_duplicateGroups;
    RecordListModel<PhotoGroup, SameGroup> m_similarGroups;
    RecordListModel<SizedAsset> m_screenshots;
    RecordListModel<SizedAsset> m_largeVideos;
    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<double> m_progress{[this] { emit progressChanged(); }};
    Observable<bool> m_hasScanned{[this] { emit hasScannedChanged(); }};
    Observable<std::optional<QString>> m_lastError{[this] { emit lastErrorChanged(); }};

    // The prints of the last scan, by local identifier.
    QHash<QString, ImagePrint> m_scannedPrints;
    // Byte sizes read so far, by local identifier.
    QHash<QString, qint64> m_knownBytes;
    // What was deleted since the last scan began: that scan's results must not bring it back,
    // and a second press must not delete it again.
    QSet<QString> m_deleted;
    // What the library is being asked to delete.
    QSet<QString> m_deleting;
    int m_lastTicket = 0;

    // Last member: it goes first, before the flag it writes.
    Operation m_scan{QStringLiteral("photo scan"), [this](bool busy) { m_isScanning.set(busy); },
                     Operation::SecondStart::ReturnsAtOnce};
    Operation m_access{QStringLiteral("photo access request"), [](bool) {}};
    Operation m_deletion{QStringLiteral("photo deletion"), [](bool) {}};
};
