#include "MacSystemService.h"

#include "FileManager.h"
#include "Shell.h"
#include "Workspace.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent>

#include <chrono>
#include <unistd.h>

MacSystemService::MacSystemService(QObject *parent)
    : QObject(parent),
      ownPid(qint32(::getpid())),
      // The figures exist before the first measurement.
      m_memory(PerformanceProbe::memory())
{}

QVariant MacSystemService::messageValue() const { return m_message.get() ? QVariant(*m_message.get()) : QVariant(); }

void MacSystemService::setMessageValue(const QVariant &value)
{
    // undefined and null clear the message; anything else is its text.
    if (!value.isValid() || value.isNull())
        setMessage(std::nullopt);
    else
        setMessage(value.toString());
}

void MacSystemService::setLaunchItems(QList<LaunchItem> items)
{
    QList<LaunchItem> own, others;
    for (const LaunchItem &item : items)
        (item.isRemovable() ? own : others).append(item);
    m_userLaunchItems.setItems(std::move(own));
    m_systemLaunchItems.setItems(std::move(others));
    if (m_launchItems.setItems(std::move(items)))
        emit launchItemsChanged();
}

void MacSystemService::setHiddenApps(QList<HiddenApp> items)
{
    if (m_hiddenApps.setItems(std::move(items)))
        emit hiddenAppsChanged();
}

void MacSystemService::setMemory(MemoryInfo value)
{
    m_memory = std::move(value);
    emit memoryChanged();
}

void MacSystemService::setProcesses(QList<ProcessGroup> groups)
{
    // Which rows may be quit, looked up once for the whole list.
    const QList<RunningApplication> running = runningApplications();
    QStringList quittable;
    for (const ProcessGroup &group : groups) {
        if (!group.bundleURL)
            continue;
        const QString bundle = QDir::cleanPath(*group.bundleURL);
        for (const RunningApplication &app : running) {
            if (app.bundlePath.isEmpty() || QDir::cleanPath(app.bundlePath) != bundle)
                continue;
            if (app.bundleIdentifier != QLatin1String("com.apple.finder") && app.pid != ownPid)
                quittable.append(group.key);
            break;
        }
    }
    m_processes.setItems(std::move(groups));
    m_quittableKeys = std::move(quittable);
    emit processesChanged();
}

QList<HiddenApp> MacSystemService::readHiddenApps(const QList<RunningApplication> &running) const
{
    return BackgroundScanner::hiddenApps(running, ownPid, m_appleVerdicts);
}

QCoro::Task<> MacSystemService::scanBackground()
{
    QPointer self(this);
    ++m_scanning;
    m_isScanningBackground.set(true);
    auto reading = QtConcurrent::run(
        qOverload<const QList<BackgroundScanner::Folder> &>(&BackgroundScanner::launchItems), launchFolders);
    QList<LaunchItem> items = co_await reading;
    if (!self)
        co_return;
    setLaunchItems(std::move(items));

    // Programs that call themselves Apple's are checked off the main thread, once each.
    const QList<RunningApplication> running = runningApplications();
    const QStringList toCheck = BackgroundScanner::locationsToCheck(running, ownPid);
    auto checking = QtConcurrent::run([toCheck] { return BackgroundScanner::appleVerdicts(toCheck); });
    BackgroundScanner::AppleVerdicts verdicts = co_await checking;
    if (!self)
        co_return;
    m_appleVerdicts = std::move(verdicts);
    setHiddenApps(readHiddenApps(running));

    if (--m_scanning == 0)
        m_isScanningBackground.set(false);
    m_hasScannedBackground.set(true);
}

QCoro::Task<bool> MacSystemService::removeLaunchItem(QString plist, QString label)
{
    QPointer self(this);
    // Whether the job stopped does not matter: one that was not loaded still goes to the Trash.
    const QStringList arguments{QStringLiteral("bootout"), QStringLiteral("gui/%1/%2").arg(::getuid()).arg(label)};
    auto stopping = Shell::run(QStringLiteral("/bin/launchctl"), arguments, launchctlTimeLimit.load());
    co_await stopping;
    if (!self)
        co_return false;
    if (!FileManager::trashItem(plist)) {
        setMessage(
            QStringLiteral("„%1“ konnte nicht in den Papierkorb gelegt werden.").arg(QFileInfo(plist).fileName()));
        co_return false;
    }
    QList<LaunchItem> kept;
    for (const LaunchItem &item : launchItems()) {
        if (item.plist != plist)
            kept.append(item);
    }
    setLaunchItems(std::move(kept));
    co_return true;
}

void MacSystemService::quit(qint32 pid, quint64 startTicks)
{
    std::optional<RunningApplication> target;
    for (const RunningApplication &app : runningApplications()) {
        if (app.pid == pid) {
            target = app;
            break;
        }
    }
    // Ended, or the id now names another process.
    if (!target || target->startTicks != startTicks)
        return;
    if (!terminate(*target)) {
        const QString name = target->localizedName.isEmpty() ? QStringLiteral("Das Programm") : target->localizedName;
        setMessage(name + QStringLiteral(" hat sich nicht beenden lassen."));
        return;
    }
    refreshAfterQuit();
}

QCoro::Task<> MacSystemService::refreshAfterQuit()
{
    QPointer self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(quitRefreshDelayMs));
    if (!self)
        co_return;
    // The signatures checked by the last scan are reused; none is checked again here.
    setHiddenApps(readHiddenApps(runningApplications()));
    co_await measure();
}

QCoro::Task<> MacSystemService::measure()
{
    QPointer self(this);
    ++m_measuring;
    m_isMeasuring.set(true);
    auto reading = QtConcurrent::run(memoryReading);
    MemoryInfo memory = co_await reading;
    if (!self)
        co_return;
    setMemory(std::move(memory));
    QList<ProcessGroup> groups = co_await processReading();
    if (!self)
        co_return;
    setProcesses(std::move(groups));
    if (--m_measuring == 0)
        m_isMeasuring.set(false);
}

std::optional<RunningApplication> MacSystemService::runningApp(const ProcessGroup &group) const
{
    if (!group.bundleURL)
        return std::nullopt;
    const QString bundle = QDir::cleanPath(*group.bundleURL);
    for (const RunningApplication &app : runningApplications()) {
        if (!app.bundlePath.isEmpty() && QDir::cleanPath(app.bundlePath) == bundle)
            return app;
    }
    return std::nullopt;
}

void MacSystemService::openSettings(const QString &pane)
{
    const QUrl url(QStringLiteral("x-apple.systempreferences:") + pane, QUrl::StrictMode);
    if (url.isValid())
        Workspace::openUrl(url);
}

void MacSystemService::startBackgroundScan() { scanBackground(); }

void MacSystemService::startRemovingLaunchItem(const QString &plist, const QString &label)
{
    removeLaunchItem(plist, label);
}

void MacSystemService::quitProcessGroup(const QVariant &bundleURL)
{
    if (!bundleURL.isValid() || bundleURL.isNull())
        return;
    ProcessGroup group;
    group.bundleURL = bundleURL.toString();
    if (const auto app = runningApp(group))
        quit(app->pid, app->startTicks);
}

void MacSystemService::startMeasuring() { measure(); }

void MacSystemService::revealInFinder(const QString &path) { Workspace::revealInFinder({path}); }

QVariant MacSystemService::appBundle(const QString &path) const
{
    const auto bundle = BackgroundScanner::appBundle(path);
    return bundle ? QVariant(*bundle) : QVariant();
}
