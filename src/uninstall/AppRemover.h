#pragma once

#include "FileManager.h"

#include "AdminScripts.h"
#include "AppRemoverScan.h"
#include "Observable.h"
#include "Operation.h"
#include "RecordListModel.h"
#include "RunningApplications.h"
#include "SharedInstance.h"
#include "UninstallRecords.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The application uninstaller: the installed applications, each one's leftovers (searched once
// per scan), and the removal of an application with the leftovers chosen. Main thread only.
// It hosts the administrator-script helpers (AppRemover::runAsAdmin …) through AdminScripts.
//
// QML reads it as the singleton AppRemover (module Clearnook.Uninstall).
class AppRemover : public QObject, public AdminScripts, public SharedInstance<AppRemover>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(RecordListModelBase *apps READ appsModel CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    // Application path → list of Leftover; an entry, even an empty list, means it was searched.
    Q_PROPERTY(QVariantMap leftovers READ leftoversValue NOTIFY leftoversChanged)
    Q_PROPERTY(bool isRemoving READ isRemoving NOTIFY isRemovingChanged)
    // While the removal waits for the application to quit: what it waits for; else empty.
    Q_PROPERTY(QString quitWait READ quitWait NOTIFY quitWaitChanged)
    Q_PROPERTY(QVariant message READ messageValue WRITE setMessageValue NOTIFY messageChanged)

public:
    // No default argument: QML would build its own service with it instead of asking create().
    explicit AppRemover(QObject *parent);

    const QList<RemovableApp> &apps() const { return m_apps.items(); }
    void setApps(QList<RemovableApp> apps);
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    void setHasScanned(bool value) { m_hasScanned.set(value); }
    const QHash<QString, QList<Leftover>> &leftovers() const { return m_leftovers; }
    const QSet<QString> &loadingLeftovers() const { return m_loadingLeftovers; }
    bool isRemoving() const { return m_isRemoving; }
    const QString &quitWait() const { return m_quitWait; }
    std::optional<QString> message() const { return m_message; }
    void setMessage(std::optional<QString> value) { m_message.set(std::move(value)); }

    // Reads the installed applications anew, largest first, and forgets every leftover search.
    QCoro::Task<> scan();
    // Searches the application's leftovers unless they are known or being searched.
    QCoro::Task<> loadLeftovers(RemovableApp app);
    // Quits the application, removes it with the chosen leftovers into the Trash or for good, and
    // tells the outcome in `message`. True when the bundle is gone.
    QCoro::Task<bool> remove(RemovableApp app, QList<Leftover> chosen, bool permanently);

    // The running applications that belong to the application: its identifier (or one below it),
    // or a bundle inside its own; never this program's process. `signedByApple`: the bundle carries
    // Apple's signature, without which a com.apple. identifier matches no process by identifier.
    QList<RunningApplication> runningInstances(const RemovableApp &app, bool signedByApple = false) const;

    // The administrator script for what the user's rights could not remove; empty when there is
    // nothing to do.
    static QString adminScript(const RemovableApp &app, const QList<Leftover> &parts, const QStringList &extraPaths,
                               bool permanently);
    // Deletes everything directly inside the container but its metadata property list; never
    // through a link.
    static void emptyContainer(const QString &container, const FileManager::Identity &seen = {});
    static bool isEmptyContainerShell(const QString &folder) { return AppRemoverScan::isEmptyContainerShell(folder); }
    static bool hasFullDiskAccess();
    static void openFullDiskAccessSettings();

    // The path with every occurrence of the home folder written "~".
    static QString tildePath(QString path);
    // The texts of the removal.
    static QString quitText(const QString &name);
    static QString adminText();
    // No password given, and the application itself is what is left.
    static QString passwordText(const QString &name);
    // The password was given and the script ended before it was done.
    static QString cutShortText();
    // The applications cut-short removals left aside (in the record's folders), each under the
    // path it had, with what the scan sees of it, and the folder it lies in.
    static QList<std::pair<RemovableApp, QString>> setAsideApps(const QString &record, std::int64_t scanned);

    // Puts back what a cut-short removal left aside, behind one password dialog; asks nothing when
    // nothing is aside. The program starts it once at its start.
    QCoro::Task<> putBackSetAside();
    void startPuttingBack() { m_putBack.launch(putBackSetAside()); }

    // QML entry points: each starts its operation and returns at once.
    Q_INVOKABLE void startScan();
    Q_INVOKABLE void startLoadingLeftovers(const QString &url);
    // Removes the application at `url` with the leftovers at `chosen` (of its searched ones);
    // announces removalFinished.
    Q_INVOKABLE void startRemoving(const QString &url, const QStringList &chosen, bool permanently);
    Q_INVOKABLE bool isRunning(const QString &url) const;
    Q_INVOKABLE bool fullDiskAccess() const { return hasFullDiskAccess(); }
    Q_INVOKABLE void openFullDiskAccess() const { openFullDiskAccessSettings(); }
    Q_INVOKABLE void revealInFinder(const QString &path) const;

    // Seams for tests: the scans, which applications run, how a quit request is sent, this
    // program's process, and the waits of a removal (milliseconds).
    std::function<QList<RemovableApp>()> appListing = [] { return AppRemoverScan::apps(); };
    std::function<QList<Leftover>(const RemovableApp &)> leftoverSearch = [](const RemovableApp &app) {
        return AppRemoverScan::leftovers(app);
    };
    std::function<QList<RunningApplication>()> runningApplications = &RunningApplications::all;
    std::function<bool(const RunningApplication &)> terminate = &RunningApplications::terminate;
    std::function<bool(const RunningApplication &)> isTerminated = &RunningApplications::isTerminated;
    // The record of what administrator scripts set aside.
    QString setAsideRecord = AdminScripts::recordPath();
    qint32 ownPid;
    int quitCheckIntervalMs = 250;
    int settleMs = 300;

    RecordListModelBase *appsModel() { return &m_apps; }
    QVariantMap leftoversValue() const;
    QVariant messageValue() const;
    void setMessageValue(const QVariant &value);

signals:
    void isScanningChanged();
    void hasScannedChanged();
    void leftoversChanged();
    void isRemovingChanged();
    void quitWaitChanged();
    void messageChanged();
    void removalFinished(const QString &url, bool gone);

private:
    void setLeftovers(QHash<QString, QList<Leftover>> value);

    RecordListModel<RemovableApp> m_apps{this};
    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<bool> m_hasScanned{[this] { emit hasScannedChanged(); }};
    QHash<QString, QList<Leftover>> m_leftovers;
    QHash<QString, QString> m_setAside; // application path → the folder it was left aside in
    QSet<QString> m_loadingLeftovers;
    Observable<bool> m_isRemoving{[this] { emit isRemovingChanged(); }};
    Observable<QString> m_quitWait{[this] { emit quitWaitChanged(); }};
    Observable<std::optional<QString>> m_message{[this] { emit messageChanged(); }};
    Operation m_scan{QStringLiteral("application scan"), [this](bool busy) { m_isScanning.set(busy); }};
    Operation m_search{QStringLiteral("leftover search"), [](bool) {}};
    Operation m_removal{QStringLiteral("removal"), [this](bool busy) { m_isRemoving.set(busy); }};
    Operation m_putBack{QStringLiteral("putting back"), [](bool) {}};
};
