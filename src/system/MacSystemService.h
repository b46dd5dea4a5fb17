#pragma once

#include "BackgroundScanner.h"
#include "Observable.h"
#include "Operation.h"
#include "PerformanceProbe.h"
#include "RecordListModel.h"
#include "RunningApplications.h"
#include "SharedInstance.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <optional>

// The one service of the system pages: what starts by itself and runs hidden, the speed figures,
// and one message for the user. Main thread only.
//
// QML reads it as the singleton MacSystemService (module Clearnook.System). Lists are list models
// whose rows are the records' properties; absent values are undefined.
class MacSystemService : public QObject, public SharedInstance<MacSystemService>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QVariant message READ messageValue WRITE setMessageValue NOTIFY messageChanged)
    Q_PROPERTY(RecordListModelBase *launchItems READ launchItemsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *hiddenApps READ hiddenAppsModel CONSTANT)
    // launchItems split by scope, in its order: the user's own, and those of all users and daemons.
    Q_PROPERTY(RecordListModelBase *userLaunchItems READ userLaunchItemsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *systemLaunchItems READ systemLaunchItemsModel CONSTANT)
    Q_PROPERTY(bool isScanningBackground READ isScanningBackground NOTIFY isScanningBackgroundChanged)
    Q_PROPERTY(bool hasScannedBackground READ hasScannedBackground NOTIFY hasScannedBackgroundChanged)
    Q_PROPERTY(MemoryInfo memory READ memory NOTIFY memoryChanged)
    Q_PROPERTY(RecordListModelBase *processes READ processesModel CONSTANT)
    Q_PROPERTY(bool isMeasuring READ isMeasuring NOTIFY isMeasuringChanged)
    // Keys of the process groups whose application may be quit from the speed page, worked out
    // once per published list (the look-up reads every running application's Info.plist).
    Q_PROPERTY(QStringList quittableProcessKeys READ quittableProcessKeys NOTIFY processesChanged)

public:
    // No default argument: QML would build its own service with it instead of asking create().
    explicit MacSystemService(QObject *parent);

    std::optional<QString> message() const { return m_message; }
    void setMessage(std::optional<QString> value) { m_message.set(std::move(value)); }

    const QList<LaunchItem> &launchItems() const { return m_launchItems.items(); }
    void setLaunchItems(QList<LaunchItem> items);
    const QList<HiddenApp> &hiddenApps() const { return m_hiddenApps.items(); }
    void setHiddenApps(QList<HiddenApp> items);
    bool isScanningBackground() const { return m_isScanningBackground; }
    void setIsScanningBackground(bool value) { m_isScanningBackground.set(value); }
    bool hasScannedBackground() const { return m_hasScannedBackground; }
    void setHasScannedBackground(bool value) { m_hasScannedBackground.set(value); }

    const MemoryInfo &memory() const { return m_memory; }
    // Every assignment is announced: a reading has no equality.
    void setMemory(MemoryInfo value);
    const QList<ProcessGroup> &processes() const { return m_processes.items(); }
    void setProcesses(QList<ProcessGroup> groups);
    bool isMeasuring() const { return m_isMeasuring; }
    void setIsMeasuring(bool value) { m_isMeasuring.set(value); }
    QStringList quittableProcessKeys() const { return m_quittableKeys; }

    // Operations.
    QCoro::Task<> scanBackground();
    // Stops the user's job, then moves its property list to the Trash; true when it went there.
    QCoro::Task<bool> removeLaunchItem(QString plist, QString label);
    // Asks the application to quit, when the process `pid` is still the one that started at
    // `startTicks`; otherwise does nothing, as for a process that has ended.
    void quit(qint32 pid, quint64 startTicks);
    QCoro::Task<> measure();
    // The running application of a group's bundle, the first the workspace lists.
    std::optional<RunningApplication> runningApp(const ProcessGroup &group) const;
    // Opens a pane of System Settings.
    static void openSettings(const QString &pane);

    // QML entry points: each starts its operation and returns at once.
    Q_INVOKABLE void startBackgroundScan();
    Q_INVOKABLE void startRemovingLaunchItem(const QString &plist, const QString &label);
    Q_INVOKABLE void quitApp(int pid, double startTicks) { quit(qint32(pid), quint64(startTicks)); }
    // Looks the application of a process group's bundle up afresh and asks it to quit.
    Q_INVOKABLE void quitProcessGroup(const QVariant &bundleURL);
    Q_INVOKABLE void startMeasuring();
    Q_INVOKABLE void openSystemSettings(const QString &pane) { openSettings(pane); }
    Q_INVOKABLE void revealInFinder(const QString &path);
    // The application bundle enclosing a path, or undefined.
    Q_INVOKABLE QVariant appBundle(const QString &path) const;

    // Seams for tests: where launch items are read, which applications run, how a quit request
    // is sent, this program's process id, how long launchctl may take (seconds), and where the
    // speed figures come from.
    QList<BackgroundScanner::Folder> launchFolders = BackgroundScanner::folders();
    std::function<QList<RunningApplication>()> runningApplications = &RunningApplications::all;
    std::function<bool(const RunningApplication &)> terminate = &RunningApplications::terminate;
    qint32 ownPid;
    static inline std::atomic<double> launchctlTimeLimit{15};
    std::function<MemoryInfo()> memoryReading = &PerformanceProbe::memory;
    std::function<QCoro::Task<QList<ProcessGroup>>()> processReading = &PerformanceProbe::topProcesses;
    // The pause between a quit request and the refresh, milliseconds.
    int quitRefreshDelayMs = 1500;

    QVariant messageValue() const;
    void setMessageValue(const QVariant &value);
    RecordListModelBase *launchItemsModel() { return &m_launchItems; }
    RecordListModelBase *hiddenAppsModel() { return &m_hiddenApps; }
    RecordListModelBase *userLaunchItemsModel() { return &m_userLaunchItems; }
    RecordListModelBase *systemLaunchItemsModel() { return &m_systemLaunchItems; }
    RecordListModelBase *processesModel() { return &m_processes; }

signals:
    void messageChanged();
    void launchItemsChanged();
    void hiddenAppsChanged();
    void isScanningBackgroundChanged();
    void hasScannedBackgroundChanged();
    void memoryChanged();
    void processesChanged();
    void isMeasuringChanged();

private:
    QCoro::Task<> refreshAfterQuit();
    QList<HiddenApp> readHiddenApps(const QList<RunningApplication> &running) const;

    Observable<std::optional<QString>> m_message{[this] { emit messageChanged(); }};
    RecordListModel<LaunchItem> m_launchItems;
    RecordListModel<LaunchItem> m_userLaunchItems;
    RecordListModel<LaunchItem> m_systemLaunchItems;
    RecordListModel<HiddenApp> m_hiddenApps;
    Observable<bool> m_isScanningBackground{[this] { emit isScanningBackgroundChanged(); }, false};
    Observable<bool> m_hasScannedBackground{[this] { emit hasScannedBackgroundChanged(); }, false};
    MemoryInfo m_memory;
    RecordListModel<ProcessGroup> m_processes;
    QStringList m_quittableKeys;
    Observable<bool> m_isMeasuring{[this] { emit isMeasuringChanged(); }, false};
    // Which programs that call themselves Apple's Apple really signed, from the last scan.
    BackgroundScanner::AppleVerdicts m_appleVerdicts;

    // The long operations (platform/Operation.h); a second start runs beside the first, and the
    // busy flag stays set until the last run ends. Removals and the refresh after a quit have no
    // flag of their own.
    Operation m_backgroundScan{QStringLiteral("background scan"),
                               [this](bool busy) { m_isScanningBackground.set(busy); }};
    Operation m_measurement{QStringLiteral("speed measurement"), [this](bool busy) { m_isMeasuring.set(busy); }};
    Operation m_removal{QStringLiteral("launch-item removal"), [](bool) {}};
    Operation m_quitRefresh{QStringLiteral("refresh after a quit"), [](bool) {}};
};
