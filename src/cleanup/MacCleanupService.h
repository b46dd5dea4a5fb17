#pragma once

#include "BrowserItem.h"
#include "FileItem.h"
#include "Observable.h"
#include "Operation.h"
#include "RecordListModel.h"
#include "SharedInstance.h"
#include "TrashMoves.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The file clean-up engine's one service: results of every clean-up scan, their busy and done
// flags, the large-file search settings and one message for the user. Main thread only.
//
// QML reads it as the singleton MacCleanupService (module Clearnook.Cleanup). Lists are list
// models whose rows are the records' properties; sizes are doubles; absent values are undefined.
// QML may write the two search settings and clear the message; busy flags and results it only reads.
class MacCleanupService : public QObject, public SharedInstance<MacCleanupService>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(int minimumMB READ minimumMB WRITE setMinimumMB NOTIFY minimumMBChanged)
    Q_PROPERTY(bool largeFilesWholeDisk READ largeFilesWholeDisk WRITE setLargeFilesWholeDisk NOTIFY
                   largeFilesWholeDiskChanged)
    Q_PROPERTY(RecordListModelBase *largeFiles READ largeFilesModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *cacheItems READ cacheItemsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *logItems READ logItemsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *tempItems READ tempItemsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *appCacheItems READ appCacheItemsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *systemJunkItems READ systemJunkItemsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *developerItems READ developerItemsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *backupItems READ backupItemsModel CONSTANT)
    Q_PROPERTY(bool systemCachesMeasured READ systemCachesMeasured NOTIFY systemCachesMeasuredChanged)
    Q_PROPERTY(QVariant lastCachesScan READ lastCachesScanValue NOTIFY lastCachesScanChanged)
    Q_PROPERTY(bool isMeasuringSystemCaches READ isMeasuringSystemCaches NOTIFY isMeasuringSystemCachesChanged)
    Q_PROPERTY(RecordListModelBase *browserItems READ browserItemsModel CONSTANT)
    Q_PROPERTY(bool isScanningBrowsers READ isScanningBrowsers NOTIFY isScanningBrowsersChanged)
    Q_PROPERTY(QVariant trashSize READ trashSizeValue NOTIFY trashSizeChanged)
    Q_PROPERTY(QVariant trashCount READ trashCountValue NOTIFY trashCountChanged)
    Q_PROPERTY(bool isScanningFiles READ isScanningFiles NOTIFY isScanningFilesChanged)
    Q_PROPERTY(bool isScanningCaches READ isScanningCaches NOTIFY isScanningCachesChanged)
    Q_PROPERTY(bool isScanningTrash READ isScanningTrash NOTIFY isScanningTrashChanged)
    Q_PROPERTY(bool hasScannedFiles READ hasScannedFiles NOTIFY hasScannedFilesChanged)
    Q_PROPERTY(bool hasScannedCaches READ hasScannedCaches NOTIFY hasScannedCachesChanged)
    Q_PROPERTY(QVariant message READ messageValue WRITE setMessageValue NOTIFY messageChanged)
    // The page (a Destination) whose request the message answers, -1 for any clean-up page.
    Q_PROPERTY(int messagePage READ messagePage NOTIFY messageChanged)
    // While a browser cleaning waits for the browsers to quit: what it waits for; else empty.
    Q_PROPERTY(QString quitWait READ quitWait NOTIFY quitWaitChanged)

    // Derived, computed on every read.
    Q_PROPERTY(bool cachesResultIsOld READ cachesResultIsOld NOTIFY lastCachesScanChanged)
    Q_PROPERTY(double junkSize READ junkSizeValue NOTIFY junkChanged)
    Q_PROPERTY(double browserCacheSize READ browserCacheSizeValue NOTIFY browserItemsChanged)
    Q_PROPERTY(double totalJunk READ totalJunkValue NOTIFY totalJunkChanged)
    // Sum of the sizes of largeFiles, for the page header.
    Q_PROPERTY(double largeFilesSize READ largeFilesSizeValue NOTIFY largeFilesChanged)

public:
    // No default argument: QML would build its own service with it instead of asking create().
    explicit MacCleanupService(QObject *parent);

    int minimumMB() const { return m_minimumMB; }
    void setMinimumMB(int value) { m_minimumMB.set(value); }
    bool largeFilesWholeDisk() const { return m_largeFilesWholeDisk; }
    void setLargeFilesWholeDisk(bool value) { m_largeFilesWholeDisk.set(value); }

    const QList<FileItem> &largeFiles() const { return m_largeFiles.items(); }
    void setLargeFiles(QList<FileItem> items);
    const QList<FileItem> &cacheItems() const { return m_cacheItems.items(); }
    void setCacheItems(QList<FileItem> items);
    const QList<FileItem> &logItems() const { return m_logItems.items(); }
    void setLogItems(QList<FileItem> items);
    const QList<FileItem> &tempItems() const { return m_tempItems.items(); }
    void setTempItems(QList<FileItem> items);
    const QList<FileItem> &appCacheItems() const { return m_appCacheItems.items(); }
    void setAppCacheItems(QList<FileItem> items);
    const QList<FileItem> &systemJunkItems() const { return m_systemJunkItems.items(); }
    void setSystemJunkItems(QList<FileItem> items);
    const QList<FileItem> &developerItems() const { return m_developerItems.items(); }
    void setDeveloperItems(QList<FileItem> items);
    const QList<FileItem> &backupItems() const { return m_backupItems.items(); }
    void setBackupItems(QList<FileItem> items);
    const QList<BrowserItem> &browserItems() const { return m_browserItems.items(); }
    void setBrowserItems(QList<BrowserItem> items);

    bool systemCachesMeasured() const { return m_systemCachesMeasured; }
    void setSystemCachesMeasured(bool value) { m_systemCachesMeasured.set(value); }
    std::optional<QDateTime> lastCachesScan() const { return m_lastCachesScan; }
    void setLastCachesScan(std::optional<QDateTime> value) { m_lastCachesScan.set(std::move(value)); }
    bool isMeasuringSystemCaches() const { return m_isMeasuringSystemCaches; }
    void setIsMeasuringSystemCaches(bool value) { m_isMeasuringSystemCaches.set(value); }
    bool isScanningBrowsers() const { return m_isScanningBrowsers; }
    void setIsScanningBrowsers(bool value) { m_isScanningBrowsers.set(value); }
    std::optional<qint64> trashSize() const { return m_trashSize; }
    void setTrashSize(std::optional<qint64> value) { m_trashSize.set(value); }
    std::optional<int> trashCount() const { return m_trashCount; }
    void setTrashCount(std::optional<int> value) { m_trashCount.set(value); }
    bool isScanningFiles() const { return m_isScanningFiles; }
    void setIsScanningFiles(bool value) { m_isScanningFiles.set(value); }
    bool isScanningCaches() const { return m_isScanningCaches; }
    void setIsScanningCaches(bool value) { m_isScanningCaches.set(value); }
    bool isScanningTrash() const { return m_isScanningTrash; }
    void setIsScanningTrash(bool value) { m_isScanningTrash.set(value); }
    bool hasScannedFiles() const { return m_hasScannedFiles; }
    void setHasScannedFiles(bool value) { m_hasScannedFiles.set(value); }
    bool hasScannedCaches() const { return m_hasScannedCaches; }
    void setHasScannedCaches(bool value) { m_hasScannedCaches.set(value); }
    std::optional<QString> message() const { return m_message; }
    void setMessage(std::optional<QString> value) { setMessage(std::move(value), -1); }
    // A message for the page that asked (a Destination), shown on no other.
    void setMessage(std::optional<QString> value, int page);
    int messagePage() const { return m_messagePage; }
    const QString &quitWait() const { return m_quitWait; }

    // Derived values.
    bool cachesResultIsOld() const;
    QList<FileItem> junkItems() const;
    qint64 junkSize() const;
    qint64 browserCacheSize() const;
    qint64 totalJunk() const;

    // Operations.
    QCoro::Task<> scanLargeFiles();
    QCoro::Task<> scanTrash();
    QCoro::Task<> emptyTrash();
    int moveToTrash(const QList<FileItem> &items);
    // Fills the seven junk lists in three stages.
    QCoro::Task<> scanCaches();
    // Replaces systemJunkItems with what an administrator script measures.
    // `askedBy`: the page (a Destination) that hears of a refused password.
    QCoro::Task<> measureSystemCachesAsAdmin(int askedBy);
    // Removes the chosen junk items; returns how many are gone.
    QCoro::Task<int> removeJunk(QList<FileItem> items);
    // Replaces browserItems with what the browser scan finds.
    QCoro::Task<> scanBrowsers();
    // Asks the chosen items' browsers to quit, then moves the items' files to the Trash; returns
    // how many items went whole and their bytes.
    QCoro::Task<std::pair<int, qint64>> cleanBrowsers(QList<BrowserItem> items);
    void reveal(const QString &path);
    void openTrash();

    // QML entry points: each starts its operation and returns at once.
    Q_INVOKABLE void startLargeFileSearch();
    Q_INVOKABLE void startTrashScan();
    Q_INVOKABLE void startEmptyingTrash();
    // `items`: records as the list models give them (model.get(row) or the "record" role).
    Q_INVOKABLE int moveToTrash(const QVariantList &items);
    Q_INVOKABLE void revealInFinder(const QString &path) { reveal(path); }
    // The caches page's scans: those it starts when shown, in steps that end once `page` is gone,
    // after which automaticScansEnded(page) tells it; and its check button's.
    Q_INVOKABLE void startAutomaticScans(QObject *page);
    Q_INVOKABLE void startCachesCheck();
    Q_INVOKABLE void startSystemCachesMeasurement();
    Q_INVOKABLE void startJunkRemoval(const QVariantList &items);
    Q_INVOKABLE void startBrowserScan();
    // Cleans the browser data and, when it set no message but moved something, says how much.
    Q_INVOKABLE void startBrowserCleaning(const QVariantList &items);
    // The names of the running applications among these bundle identifiers.
    Q_INVOKABLE QStringList runningBrowserNames(const QStringList &bundleIDs) const;
    Q_INVOKABLE void openTrashInFinder() { openTrash(); }
    // While `page` shows the Trash's figures: every change of the Trash folder measures it again,
    // and a change made while no page watched is caught up at once. Ends with unwatchTrash(page)
    // or with the page.
    Q_INVOKABLE void watchTrash(QObject *page);
    Q_INVOKABLE void unwatchTrash(QObject *page);

    // The clock of cachesResultIsOld; tests move it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // QML forms.
    RecordListModelBase *largeFilesModel() { return &m_largeFiles; }
    RecordListModelBase *cacheItemsModel() { return &m_cacheItems; }
    RecordListModelBase *logItemsModel() { return &m_logItems; }
    RecordListModelBase *tempItemsModel() { return &m_tempItems; }
    RecordListModelBase *appCacheItemsModel() { return &m_appCacheItems; }
    RecordListModelBase *systemJunkItemsModel() { return &m_systemJunkItems; }
    RecordListModelBase *developerItemsModel() { return &m_developerItems; }
    RecordListModelBase *backupItemsModel() { return &m_backupItems; }
    RecordListModelBase *browserItemsModel() { return &m_browserItems; }
    QVariant lastCachesScanValue() const;
    QVariant trashSizeValue() const;
    QVariant trashCountValue() const;
    QVariant messageValue() const;
    void setMessageValue(const QVariant &value);
    double junkSizeValue() const { return double(junkSize()); }
    double browserCacheSizeValue() const { return double(browserCacheSize()); }
    double totalJunkValue() const { return double(totalJunk()); }
    double largeFilesSizeValue() const;

signals:
    void minimumMBChanged();
    void largeFilesWholeDiskChanged();
    void largeFilesChanged();
    void cacheItemsChanged();
    void logItemsChanged();
    void tempItemsChanged();
    void appCacheItemsChanged();
    void systemJunkItemsChanged();
    void developerItemsChanged();
    void backupItemsChanged();
    void systemCachesMeasuredChanged();
    void lastCachesScanChanged();
    void isMeasuringSystemCachesChanged();
    void quitWaitChanged();
    void browserItemsChanged();
    void isScanningBrowsersChanged();
    void trashSizeChanged();
    void trashCountChanged();
    void isScanningFilesChanged();
    void isScanningCachesChanged();
    void isScanningTrashChanged();
    void hasScannedFilesChanged();
    void hasScannedCachesChanged();
    void messageChanged();
    // Any part of junkItems changed.
    void junkChanged();
    void totalJunkChanged();
    // The automatic scans that `page` started have ended while it was still there.
    void automaticScansEnded(QObject *page);

private:
    QCoro::Task<> automaticScans(QPointer<QObject> page);
    QCoro::Task<> checkCaches();
    QCoro::Task<> removeJunkFromPage(QList<FileItem> items);
    QCoro::Task<> cleanBrowsersFromPage(QList<BrowserItem> items);
    void trashFolderChanged();
    QCoro::Task<> followTrash();

    // Drops what the program took away from every list; announces each list that changed.
    void dropRemoved(const Removal &removal);
    template <typename Model, typename Item>
    void dropCovered(Model &model, const Removal &removal, void (MacCleanupService::*changed)(), QString Item::*path);
    // Removes the items whose path is in `moved`, in place; announces whenever called.
    template <typename Model>
    void pruneInPlace(Model &model, const QSet<QString> &moved, void (MacCleanupService::*changed)());

    Observable<int> m_minimumMB{[this] { emit minimumMBChanged(); }, 100};
    Observable<bool> m_largeFilesWholeDisk{[this] { emit largeFilesWholeDiskChanged(); }, false};
    RecordListModel<FileItem> m_largeFiles;
    RecordListModel<FileItem> m_cacheItems;
    RecordListModel<FileItem> m_logItems;
    RecordListModel<FileItem> m_tempItems;
    RecordListModel<FileItem> m_appCacheItems;
    RecordListModel<FileItem> m_systemJunkItems;
    RecordListModel<FileItem> m_developerItems;
    RecordListModel<FileItem> m_backupItems;
    Observable<bool> m_systemCachesMeasured{[this] { emit systemCachesMeasuredChanged(); }, false};
    Observable<std::optional<QDateTime>> m_lastCachesScan{[this] { emit lastCachesScanChanged(); }};
    Observable<bool> m_isMeasuringSystemCaches{[this] { emit isMeasuringSystemCachesChanged(); }, false};
    RecordListModel<BrowserItem> m_browserItems;
    Observable<bool> m_isScanningBrowsers{[this] { emit isScanningBrowsersChanged(); }, false};
    Observable<std::optional<qint64>> m_trashSize{[this] {
        emit trashSizeChanged();
        emit totalJunkChanged();
    }};
    Observable<std::optional<int>> m_trashCount{[this] { emit trashCountChanged(); }};
    Observable<bool> m_isScanningFiles{[this] { emit isScanningFilesChanged(); }, false};
    Observable<bool> m_isScanningCaches{[this] { emit isScanningCachesChanged(); }, false};
    Observable<bool> m_isScanningTrash{[this] { emit isScanningTrashChanged(); }, false};
    Observable<bool> m_hasScannedFiles{[this] { emit hasScannedFilesChanged(); }, false};
    Observable<bool> m_hasScannedCaches{[this] { emit hasScannedCachesChanged(); }, false};
    Observable<std::optional<QString>> m_message{[this] { emit messageChanged(); }};
    int m_messagePage = -1;
    Observable<QString> m_quitWait{[this] { emit quitWaitChanged(); }};
    // The Trash folder's modification time when its last measurement started.
    std::optional<QDateTime> m_trashMeasuredStamp;
    // A burst of changes (a removal of many items) gives one measurement at a time, and one after.
    bool m_followingTrash = false;
    bool m_trashChangedAgain = false;

    // The long operations (platform/Operation.h): their busy flags, cancel flags and second starts.
    Operation m_largeFileSearch{QStringLiteral("large-file search"),
                                [this](bool busy) { m_isScanningFiles.set(busy); }};
    Operation m_trashMeasurement{QStringLiteral("Trash measurement"),
                                 [this](bool busy) { m_isScanningTrash.set(busy); }};
    Operation m_cachesScan{QStringLiteral("caches scan"), [this](bool busy) { m_isScanningCaches.set(busy); }};
    Operation m_browserScan{QStringLiteral("browser scan"), [this](bool busy) { m_isScanningBrowsers.set(busy); }};
    Operation m_systemCachesMeasurement{QStringLiteral("system caches measurement"),
                                        [this](bool busy) { m_isMeasuringSystemCaches.set(busy); }};
    // The removals publish no busy flag.
    Operation m_junkRemoval{QStringLiteral("removal of caches and logs"), [](bool) {}};
    Operation m_browserCleaning{QStringLiteral("browser cleaning"), [](bool) {}};
    Operation m_trashEmptying{QStringLiteral("emptying the Trash"), [](bool) {}};
};
