#pragma once

#include "BackgroundScanner.h"
#include "MailBridge.h"
#include "MalwareScanner.h"
#include "Observable.h"
#include "Operation.h"
#include "PerformanceProbe.h"
#include "RecordListModel.h"
#include "RunningApplications.h"
#include "SharedInstance.h"
#include "UpdateChecker.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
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
    Q_PROPERTY(RecordListModelBase *systemUpdates READ systemUpdatesModel CONSTANT)
    Q_PROPERTY(bool systemUpdateCheckFailed READ systemUpdateCheckFailed NOTIFY systemUpdateCheckFailedChanged)
    Q_PROPERTY(RecordListModelBase *appUpdates READ appUpdatesModel CONSTANT)
    Q_PROPERTY(int checkedAppCount READ checkedAppCount NOTIFY checkedAppCountChanged)
    Q_PROPERTY(bool isCheckingUpdates READ isCheckingUpdates NOTIFY isCheckingUpdatesChanged)
    Q_PROPERTY(bool isCheckingSystemUpdates READ isCheckingSystemUpdates NOTIFY isCheckingSystemUpdatesChanged)
    Q_PROPERTY(bool hasCheckedUpdates READ hasCheckedUpdates NOTIFY hasCheckedUpdatesChanged)
    // The malware check: the six protection checks (a list of SecurityCheck), the findings in their
    // order, split into the serious ones (warning and danger) and the harmless ones (info).
    Q_PROPERTY(QVariantList checks READ checksValue NOTIFY checksChanged)
    Q_PROPERTY(RecordListModelBase *findings READ findingsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *seriousFindings READ seriousFindingsModel CONSTANT)
    Q_PROPERTY(RecordListModelBase *harmlessFindings READ harmlessFindingsModel CONSTANT)
    Q_PROPERTY(bool isScanningSecurity READ isScanningSecurity NOTIFY isScanningSecurityChanged)
    Q_PROPERTY(bool hasScannedSecurity READ hasScannedSecurity NOTIFY hasScannedSecurityChanged)
    Q_PROPERTY(QString securityProgress READ securityProgress NOTIFY securityProgressChanged)
    // The checks passed (ok), of how many (total).
    Q_PROPERTY(SecurityScore securityScore READ securityScore NOTIFY checksChanged)
    // Mail: the floor in megabytes, the large messages, the counts of junk and trash (undefined
    // until read) and the Mail folder's size (undefined when it could not be measured).
    Q_PROPERTY(int mailMinimumMB READ mailMinimumMB WRITE setMailMinimumMB NOTIFY mailMinimumMBChanged)
    Q_PROPERTY(RecordListModelBase *mailMessages READ mailMessagesModel CONSTANT)
    Q_PROPERTY(QVariant junkCount READ junkCountValue NOTIFY junkCountChanged)
    Q_PROPERTY(QVariant mailTrashCount READ mailTrashCountValue NOTIFY mailTrashCountChanged)
    Q_PROPERTY(QVariant mailFolderSize READ mailFolderSizeValue NOTIFY mailFolderSizeChanged)
    Q_PROPERTY(bool mailFolderLocked READ mailFolderLocked NOTIFY mailFolderLockedChanged)
    Q_PROPERTY(bool isScanningMail READ isScanningMail NOTIFY isScanningMailChanged)
    Q_PROPERTY(bool hasScannedMail READ hasScannedMail NOTIFY hasScannedMailChanged)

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
    // The quittable rows are judged by the last reading of the running applications.
    void setProcesses(QList<ProcessGroup> groups);
    bool isMeasuring() const { return m_isMeasuring; }
    void setIsMeasuring(bool value) { m_isMeasuring.set(value); }
    QStringList quittableProcessKeys() const { return m_quittableKeys; }

    const QList<SystemUpdate> &systemUpdates() const { return m_systemUpdates.items(); }
    void setSystemUpdates(QList<SystemUpdate> updates);
    bool systemUpdateCheckFailed() const { return m_systemUpdateCheckFailed; }
    void setSystemUpdateCheckFailed(bool value) { m_systemUpdateCheckFailed.set(value); }
    const QList<AppUpdate> &appUpdates() const { return m_appUpdates.items(); }
    void setAppUpdates(QList<AppUpdate> updates);
    int checkedAppCount() const { return m_checkedAppCount; }
    void setCheckedAppCount(int value) { m_checkedAppCount.set(value); }
    bool isCheckingUpdates() const { return m_isCheckingUpdates; }
    void setIsCheckingUpdates(bool value) { m_isCheckingUpdates.set(value); }
    bool isCheckingSystemUpdates() const { return m_isCheckingSystemUpdates; }
    void setIsCheckingSystemUpdates(bool value) { m_isCheckingSystemUpdates.set(value); }
    bool hasCheckedUpdates() const { return m_hasCheckedUpdates; }
    void setHasCheckedUpdates(bool value) { m_hasCheckedUpdates.set(value); }
    const QList<SecurityCheck> &checks() const { return m_checks; }
    // Every assignment is announced: a check has no equality.
    void setChecks(QList<SecurityCheck> checks);
    const QList<Finding> &findings() const { return m_findings.items(); }
    void setFindings(QList<Finding> findings);
    // The findings whose level is not info, in their order.
    QList<Finding> seriousFindings() const { return m_seriousFindings.items(); }
    // The checks passed, of all; 0 of 0 before any.
    SecurityScore securityScore() const;
    bool isScanningSecurity() const { return m_isScanningSecurity; }
    bool hasScannedSecurity() const { return m_hasScannedSecurity; }
    void setHasScannedSecurity(bool value) { m_hasScannedSecurity.set(value); }
    QString securityProgress() const { return m_securityProgress; }

    int mailMinimumMB() const { return m_mailMinimumMB; }
    void setMailMinimumMB(int value) { m_mailMinimumMB.set(value); }
    const QList<MailMessage> &mailMessages() const { return m_mailMessages.items(); }
    void setMailMessages(QList<MailMessage> messages);
    std::optional<int> junkCount() const { return m_junkCount; }
    std::optional<int> mailTrashCount() const { return m_mailTrashCount; }
    std::optional<qint64> mailFolderSize() const { return m_mailFolderSize; }
    bool mailFolderLocked() const { return m_mailFolderLocked; }
    bool isScanningMail() const { return m_isScanningMail; }
    bool hasScannedMail() const { return m_hasScannedMail; }

    // Operations.
    QCoro::Task<> scanBackground();
    // The protection checks, the launch items and hidden applications, then the review of both.
    QCoro::Task<> scanSecurity();
    // Moves the finding's item to the Trash (a launch item's job stopped first) and drops it.
    QCoro::Task<> remove(Finding finding);
    // Stops the user's job, then moves its property list to the Trash; true when it went there.
    // Acts only on the property list the scan saw (`seen`, else the listed item's): one replaced
    // since is neither stopped nor moved, and the message names it.
    QCoro::Task<bool> removeLaunchItem(QString plist, QString label, FileManager::Identity seen = {});
    // Asks the application to quit, when the process `pid` is still the one that started at
    // `startTicks`; otherwise does nothing, as for a process that has ended. The application is
    // looked up in the last reading of the running applications.
    void quit(qint32 pid, quint64 startTicks);
    QCoro::Task<> measure();
    // Reads the running applications off the main thread (each one's Info.plist is read) and keeps
    // them: quit(), runningApp() and the quittable rows look them up there, never on disk.
    QCoro::Task<QList<RunningApplication>> readRunningApplications();
    // The running application of a group's bundle, the first the workspace lists.
    std::optional<RunningApplication> runningApp(const ProcessGroup &group) const;
    // Opens a pane of System Settings.
    static void openSettings(const QString &pane);
    // Checks macOS and the installed applications for updates; the application results are
    // published while the macOS check may still run.
    QCoro::Task<> checkUpdates();
    // Shows an App Store update in the App Store, or launches the application.
    void open(const AppUpdate &update);
    // Mail (MailOperations.cpp): the large messages of the inbox and sent mailbox with the junk and
    // trash counts; deleting chosen messages into Mail's trash; emptying the junk mailbox.
    QCoro::Task<> scanMail();
    // Rows go only for what Mail moved or no longer has; refused ones stay listed and are told.
    QCoro::Task<> deleteMails(QList<MailMessage> messages);
    // Only the junk messages the last scan found and counted; what Mail did not confirm moved is told.
    QCoro::Task<> deleteJunk();

    // QML entry points: each starts its operation and returns at once.
    Q_INVOKABLE void startBackgroundScan();
    Q_INVOKABLE void startSecurityScan();
    // Removes the finding the page showed, as it was shown: a scan that ended since then does not
    // change what is acted on. Nothing for anything but a Finding.
    Q_INVOKABLE void startRemovingFinding(const QVariant &finding);
    Q_INVOKABLE void startRemovingLaunchItem(const QString &plist, const QString &label);
    Q_INVOKABLE void quitApp(int pid, double startTicks) { quit(qint32(pid), quint64(startTicks)); }
    // Looks the application of a process group's bundle up afresh and asks it to quit.
    Q_INVOKABLE void quitProcessGroup(const QVariant &bundleURL);
    Q_INVOKABLE void startMeasuring();
    Q_INVOKABLE void openSystemSettings(const QString &pane) { openSettings(pane); }
    Q_INVOKABLE void startUpdateCheck();
    Q_INVOKABLE void openUpdate(const QVariant &update);
    Q_INVOKABLE void openAppStoreUpdates();
    Q_INVOKABLE void startMailScan();
    // Deletes the listed messages of these ids (box|messageID).
    Q_INVOKABLE void startDeletingMails(const QStringList &ids);
    Q_INVOKABLE void startDeletingJunk();
    // Opens Mail, when it is installed.
    Q_INVOKABLE void openMail();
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
    std::function<QCoro::Task<QList<ProcessGroup>>()> processReading =
        [sampler = std::make_shared<PerformanceProbe::ProcessSampler>()] {
            return PerformanceProbe::ProcessSampler::topProcesses(sampler);
        };
    // The pause between a quit request and the refresh, milliseconds.
    int quitRefreshDelayMs = 1500;
    // The installed applications the update check reads, and the macOS check.
    std::function<QList<UpdateChecker::InstalledApp>()> installedApps = [] {
        return UpdateChecker::installedApps(MalwareScanner::applicationBundles());
    };
    std::function<QCoro::Task<std::pair<QList<SystemUpdate>, bool>>()> systemUpdateCheck =
        &UpdateChecker::systemUpdates;
    // Where the protection checks and the installed applications come from.
    std::function<QCoro::Task<QList<SecurityCheck>>()> checksReading = &MalwareScanner::systemChecks;
    std::function<QStringList()> applicationListing = qOverload<>(&MalwareScanner::applicationBundles);
    // How Mail's scripts run (script, arguments, time limit) and which folder is Mail's.
    std::function<QCoro::Task<Shell::Result>(QString, QStringList, double, Shell::Output)> runMailScript =
        &Shell::osascript;
    QString mailFolder = MailBridge::mailFolder();

    QVariant messageValue() const;
    void setMessageValue(const QVariant &value);
    RecordListModelBase *launchItemsModel() { return &m_launchItems; }
    RecordListModelBase *hiddenAppsModel() { return &m_hiddenApps; }
    RecordListModelBase *userLaunchItemsModel() { return &m_userLaunchItems; }
    RecordListModelBase *systemLaunchItemsModel() { return &m_systemLaunchItems; }
    RecordListModelBase *processesModel() { return &m_processes; }
    RecordListModelBase *systemUpdatesModel() { return &m_systemUpdates; }
    RecordListModelBase *appUpdatesModel() { return &m_appUpdates; }
    QVariantList checksValue() const;
    RecordListModelBase *findingsModel() { return &m_findings; }
    RecordListModelBase *seriousFindingsModel() { return &m_seriousFindings; }
    RecordListModelBase *harmlessFindingsModel() { return &m_harmlessFindings; }
    RecordListModelBase *mailMessagesModel() { return &m_mailMessages; }
    QVariant junkCountValue() const { return m_junkCount.get() ? QVariant(*m_junkCount.get()) : QVariant(); }
    QVariant mailTrashCountValue() const
    {
        return m_mailTrashCount.get() ? QVariant(*m_mailTrashCount.get()) : QVariant();
    }
    QVariant mailFolderSizeValue() const
    {
        return m_mailFolderSize.get() ? QVariant(double(*m_mailFolderSize.get())) : QVariant();
    }

signals:
    void messageChanged();
    void launchItemsChanged();
    void hiddenAppsChanged();
    void isScanningBackgroundChanged();
    void hasScannedBackgroundChanged();
    void memoryChanged();
    void processesChanged();
    void isMeasuringChanged();
    void systemUpdatesChanged();
    void systemUpdateCheckFailedChanged();
    void appUpdatesChanged();
    void checkedAppCountChanged();
    void isCheckingUpdatesChanged();
    void isCheckingSystemUpdatesChanged();
    void hasCheckedUpdatesChanged();
    void checksChanged();
    void findingsChanged();
    void isScanningSecurityChanged();
    void hasScannedSecurityChanged();
    void securityProgressChanged();
    void mailMinimumMBChanged();
    void mailMessagesChanged();
    void junkCountChanged();
    void mailTrashCountChanged();
    void mailFolderSizeChanged();
    void mailFolderLockedChanged();
    void isScanningMailChanged();
    void hasScannedMailChanged();

private:
    QCoro::Task<> refreshAfterQuit();
    QList<HiddenApp> readHiddenApps(const QList<RunningApplication> &running) const;
    QCoro::Task<bool> checkAppUpdates();
    // Drops every finding of `url`.
    void dropFindings(const QString &url);
    // Takes the messages of these ids (box|messageID) off the list.
    void dropMails(const QSet<QString> &ids);

    Observable<std::optional<QString>> m_message{[this] { emit messageChanged(); }};
    RecordListModel<LaunchItem> m_launchItems;
    RecordListModel<LaunchItem> m_userLaunchItems;
    RecordListModel<LaunchItem> m_systemLaunchItems;
    RecordListModel<HiddenApp> m_hiddenApps;
    Observable<bool> m_isScanningBackground{[this] { emit isScanningBackgroundChanged(); }, false};
    Observable<bool> m_hasScannedBackground{[this] { emit hasScannedBackgroundChanged(); }, false};
    MemoryInfo m_memory;
    RecordListModel<ProcessGroup, SameProcessFigures> m_processes;
    QStringList m_quittableKeys;
    Observable<bool> m_isMeasuring{[this] { emit isMeasuringChanged(); }, false};
    RecordListModel<SystemUpdate> m_systemUpdates;
    Observable<bool> m_systemUpdateCheckFailed{[this] { emit systemUpdateCheckFailedChanged(); }, false};
    RecordListModel<AppUpdate, SameAppUpdate> m_appUpdates;
    Observable<int> m_checkedAppCount{[this] { emit checkedAppCountChanged(); }, 0};
    Observable<bool> m_isCheckingUpdates{[this] { emit isCheckingUpdatesChanged(); }, false};
    Observable<bool> m_isCheckingSystemUpdates{[this] { emit isCheckingSystemUpdatesChanged(); }, false};
    Observable<bool> m_hasCheckedUpdates{[this] { emit hasCheckedUpdatesChanged(); }, false};
    QList<SecurityCheck> m_checks;
    RecordListModel<Finding, SameFinding> m_findings;
    RecordListModel<Finding, SameFinding> m_seriousFindings;
    RecordListModel<Finding, SameFinding> m_harmlessFindings;
    Observable<bool> m_isScanningSecurity{[this] { emit isScanningSecurityChanged(); }, false};
    Observable<bool> m_hasScannedSecurity{[this] { emit hasScannedSecurityChanged(); }, false};
    Observable<QString> m_securityProgress{[this] { emit securityProgressChanged(); }};
    Observable<int> m_mailMinimumMB{[this] { emit mailMinimumMBChanged(); }, 5};
    RecordListModel<MailMessage> m_mailMessages;
    Observable<std::optional<int>> m_junkCount{[this] { emit junkCountChanged(); }};
    // The ids of the junk messages counted in m_junkCount, as the scan read them.
    QStringList m_junkIDs;
    Observable<std::optional<int>> m_mailTrashCount{[this] { emit mailTrashCountChanged(); }};
    Observable<std::optional<qint64>> m_mailFolderSize{[this] { emit mailFolderSizeChanged(); }};
    Observable<bool> m_mailFolderLocked{[this] { emit mailFolderLockedChanged(); }, false};
    Observable<bool> m_isScanningMail{[this] { emit isScanningMailChanged(); }, false};
    Observable<bool> m_hasScannedMail{[this] { emit hasScannedMailChanged(); }, false};
    // The last reading of the running applications, made off the main thread.
    QList<RunningApplication> m_running;
    // Which programs that call themselves Apple's Apple really signed, from the last scan.
    BackgroundScanner::AppleVerdicts m_appleVerdicts;

    // The long operations (platform/Operation.h); a second start runs beside the first, and the
    // busy flag stays set until the last run ends. Removals and the refresh after a quit have no
    // flag of their own.
    Operation m_backgroundScan{QStringLiteral("background scan"),
                               [this](bool busy) { m_isScanningBackground.set(busy); }};
    Operation m_measurement{QStringLiteral("speed measurement"), [this](bool busy) { m_isMeasuring.set(busy); }};
    Operation m_removal{QStringLiteral("launch-item removal"), [](bool) {}};
    Operation m_securityScan{QStringLiteral("security scan"), [this](bool busy) { m_isScanningSecurity.set(busy); }};
    Operation m_findingRemoval{QStringLiteral("finding removal"), [](bool) {}};
    Operation m_quitRefresh{QStringLiteral("refresh after a quit"), [](bool) {}};
    // A second update check runs beside the first; each part's flag stays up until its last run ends.
    Operation m_appUpdateCheck{QStringLiteral("application update check"),
                               [this](bool busy) { m_isCheckingUpdates.set(busy); }};
    Operation m_systemUpdateCheck{QStringLiteral("macOS update check"),
                                  [this](bool busy) { m_isCheckingSystemUpdates.set(busy); }};
    Operation m_mailScan{QStringLiteral("mail scan"), [this](bool busy) { m_isScanningMail.set(busy); }};
    Operation m_mailDeletion{QStringLiteral("mail deletion"), [](bool) {}};
};
