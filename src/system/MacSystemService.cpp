#include "MacSystemService.h"

#include "FileManager.h"
#include "FileScanner.h"
#include "ProgressRelay.h"
#include "Shell.h"
#include "SystemLog.h"
#include "TrashMoves.h"
#include "UnfinishedWork.h"
#include "Workspace.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A folder the scan offers for removal (a bundle, a launch item that is a folder) acts as what it
// held: its time taken before the look, what it holds measured after it, so that anything that
// arrives in it later is newer than the scan or more than measured.
void measureHeld(FileManager::Identity &seen, const QString &path)
{
    if (seen.kind == FileManager::Identity::Kind::Folder)
        seen.held = FileScanner::folderSize(path).value_or(-1);
}

// The launch items of `folders`, each with what was seen of its property list before it was read:
// one replaced while the scan read it is not the one it describes.
QList<LaunchItem> scannedLaunchItems(const QList<BackgroundScanner::Folder> &folders)
{
    QHash<QString, FileManager::Identity> before;
    const std::int64_t scanned = FileManager::now();
    for (const BackgroundScanner::Folder &folder : folders) {
        for (const QString &name :
             QDir(folder.path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QString path = folder.path + QLatin1Char('/') + name;
            before.insert(path, FileManager::scannedIdentityOf(path, -1, scanned));
        }
    }
    QList<LaunchItem> items = BackgroundScanner::launchItems(folders);
    for (LaunchItem &item : items) {
        item.seen = before.value(item.plist, FileManager::scannedIdentityOf(item.plist, -1, scanned));
        measureHeld(item.seen, item.plist);
    }
    return items;
}

// The review of the applications, each finding with what was seen of its bundle before the review.
QList<Finding> reviewedApps(const QStringList &bundles, const MalwareScanner::Progress &progress)
{
    QHash<QString, FileManager::Identity> before;
    const std::int64_t scanned = FileManager::now();
    for (const QString &bundle : bundles)
        before.insert(bundle, FileManager::scannedIdentityOf(bundle, -1, scanned));
    QList<Finding> found = MalwareScanner::reviewApps(bundles, progress);
    for (Finding &finding : found) {
        finding.seen = before.value(finding.url, FileManager::scannedIdentityOf(finding.url, -1, scanned));
        measureHeld(finding.seen, finding.url);
    }
    return found;
}

} // namespace

MacSystemService::MacSystemService(QObject *parent)
    : QObject(parent),
      ownPid(qint32(::getpid())),
      // The figures exist before the first measurement.
      m_memory(PerformanceProbe::memory())
{
    // What another page took away (an application moved to the Trash) is no finding any more.
    connect(&Removals::instance(), &Removals::removed, this, [this](const Removal &removal) {
        QList<Finding> kept = findings();
        if (kept.removeIf([&](const Finding &finding) { return removal.covers(finding.url); }) > 0)
            setFindings(std::move(kept));
    });
}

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
    const QList<RunningApplication> &running = m_running;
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

QCoro::Task<QList<RunningApplication>> MacSystemService::readRunningApplications()
{
    QPointer<MacSystemService> self(this);
    auto reading = QtConcurrent::run(runningApplications);
    QList<RunningApplication> running = co_await reading;
    if (self)
        m_running = running;
    co_return running;
}

QCoro::Task<> MacSystemService::scanBackground()
{
    Operation::Run run = m_backgroundScan.start();
    auto reading = QtConcurrent::run(scannedLaunchItems, launchFolders);
    QList<LaunchItem> items = co_await reading;
    if (run.stopped())
        co_return;
    setLaunchItems(std::move(items));

    // Programs that call themselves Apple's are checked off the main thread, once each.
    const QList<RunningApplication> running = co_await readRunningApplications();
    if (run.stopped())
        co_return;
    auto checking = QtConcurrent::run([running, own = ownPid] {
        return BackgroundScanner::appleVerdicts(BackgroundScanner::locationsToCheck(running, own));
    });
    BackgroundScanner::AppleVerdicts verdicts = co_await checking;
    if (run.stopped())
        co_return;
    m_appleVerdicts = std::move(verdicts);
    setHiddenApps(readHiddenApps(running));
    run.end();
    m_hasScannedBackground.set(true);
}

void MacSystemService::setChecks(QList<SecurityCheck> checks)
{
    m_checks = std::move(checks);
    emit checksChanged();
}

QVariantList MacSystemService::checksValue() const
{
    QVariantList list;
    for (const SecurityCheck &check : m_checks)
        list.append(QVariant::fromValue(check));
    return list;
}

SecurityScore MacSystemService::securityScore() const
{
    const auto passed = std::count_if(m_checks.begin(), m_checks.end(), [](const SecurityCheck &c) { return c.isOK; });
    const auto unknown =
        std::count_if(m_checks.begin(), m_checks.end(), [](const SecurityCheck &c) { return !c.isKnown; });
    return {int(passed), int(m_checks.size() - unknown), int(unknown)};
}

void MacSystemService::setFindings(QList<Finding> findings)
{
    QList<Finding> serious, harmless;
    for (const Finding &finding : findings)
        (finding.level == Finding::Level::Info ? harmless : serious).append(finding);
    m_seriousFindings.setItems(std::move(serious));
    m_harmlessFindings.setItems(std::move(harmless));
    if (m_findings.setItems(std::move(findings)))
        emit findingsChanged();
}

void MacSystemService::dropFindings(const QString &url)
{
    QList<Finding> kept;
    for (const Finding &finding : findings()) {
        if (finding.url != url)
            kept.append(finding);
    }
    setFindings(std::move(kept));
}

QCoro::Task<> MacSystemService::scanSecurity()
{
    Operation::Run run = m_securityScan.start();
    m_securityProgress.set(QStringLiteral("Schutzfunktionen von macOS werden geprüft …"));
    // The protection tools run side by side: the checks take as long as the slowest of them.
    QList<SecurityCheck> checks = co_await checksReading();
    if (run.stopped())
        co_return;
    setChecks(std::move(checks));

    m_securityProgress.set(QStringLiteral("Startobjekte werden geprüft …"));
    auto reading = QtConcurrent::run(scannedLaunchItems, launchFolders);
    QList<LaunchItem> items = co_await reading;
    if (run.stopped())
        co_return;
    setLaunchItems(items);
    const QList<RunningApplication> running = co_await readRunningApplications();
    if (run.stopped())
        co_return;
    // A verdict holds only for the file it was given on: a replaced executable is checked again.
    auto checking = QtConcurrent::run([running, own = ownPid, known = m_appleVerdicts] {
        return BackgroundScanner::appleVerdicts(BackgroundScanner::locationsToCheck(running, own, known));
    });
    BackgroundScanner::AppleVerdicts verdicts = co_await checking;
    if (run.stopped())
        co_return;
    m_appleVerdicts.insert(verdicts);
    setHiddenApps(readHiddenApps(running));
    m_hasScannedBackground.set(true);
    QList<Finding> found = MalwareScanner::review(items);

    m_securityProgress.set(QStringLiteral("Programme werden geprüft …"));
    // Progress goes to the main thread without waiting, every position in order; it is dropped
    // once the service is gone (the relay outlives the workers; the service may not).
    auto relay = std::make_shared<ProgressRelay>(
        [self = QPointer<MacSystemService>(this)](const QString &text) {
            if (self)
                self->m_securityProgress.set(text);
        },
        ProgressRelay::Texts::Every);
    const MalwareScanner::Progress progress = [relay](int position, int total) {
        relay->post(QStringLiteral("Programme werden geprüft … %1 von %2").arg(position).arg(total));
    };
    auto reviewing =
        QtConcurrent::run([listing = applicationListing, progress] { return reviewedApps(listing(), progress); });
    QList<Finding> apps = co_await reviewing;
    relay->finish();
    if (run.stopped())
        co_return;
    found.append(apps);
    // A launch item's finding acts on the property list the scan read; an application's on the
    // bundle as it was before its review.
    for (Finding &finding : found) {
        if (finding.kind.isApp)
            continue;
        const auto listed = std::find_if(items.cbegin(), items.cend(),
                                         [&finding](const LaunchItem &item) { return item.plist == finding.url; });
        finding.seen = listed != items.cend() ? listed->seen : FileManager::Identity{};
    }
    MalwareScanner::sortFindings(found);
    setFindings(std::move(found));
    run.end();
    m_hasScannedSecurity.set(true);
}

QCoro::Task<> MacSystemService::remove(Finding finding)
{
    const UnfinishedWork::Guard unfinished{QStringLiteral("finding removal")};
    if (!finding.kind.isApp) {
        co_await removeLaunchItem(finding.url, finding.kind.label, finding.seen);
        co_return;
    }
    const Operation::Run run = m_findingRemoval.start();
    // Only the bundle's own path moves (a link as a link); a running application is not asked to
    // quit, and runs on from the Trash.
    // One that is gone already leaves the list without a failure.
    const FileManager::Result moved =
        TrashMoves(lcSystem).move(FileScanner::removalBase(finding.url), finding.url, finding.seen);
    if (!moved && !TrashMoves::isGone(moved)) {
        // Also a bundle that changed since the review: put back whole, named, left to the user.
        const QString where = FileManager::whereItLies(moved);
        setMessage(QStringLiteral("„%1“ konnte nicht in den Papierkorb gelegt werden.%2 Ziehe es im Finder in den "
                                  "Papierkorb – macOS fragt dann nach deinem Passwort.")
                       .arg(finding.name, where.isEmpty() ? QString() : QStringLiteral(" Es ") + where + u'.'));
        co_return;
    }
    dropFindings(finding.url);
}

QCoro::Task<bool> MacSystemService::removeLaunchItem(QString plist, QString label, FileManager::Identity seen)
{
    const UnfinishedWork::Guard unfinished{QStringLiteral("launch-item removal")};
    const Operation::Run run = m_removal.start();
    const QString failure =
        QStringLiteral("„%1“ konnte nicht in den Papierkorb gelegt werden.").arg(QFileInfo(plist).fileName());
    if (seen.inode == 0) {
        for (const LaunchItem &item : launchItems()) {
            if (item.plist == plist)
                seen = item.seen;
        }
    }
    // Not the property list scanned (or none was): its job is not stopped, the file not moved.
    const FileManager::Identity now = FileManager::identityOf(plist);
    if (seen.inode == 0 || !seen.matches(now.kind, now.device, now.inode, now.size, now.changed)) {
        qCWarning(lcSystem).noquote() << "skipped:" << plist << "(another entry than the scan saw)";
        setMessage(failure);
        co_return false;
    }
    // A folder that holds what the scan did not see is not moved (the move checks again), nor its
    // job stopped.
    if (seen.checksContents() && !FileManager::holdsWhatWasSeen(AT_FDCWD, QFile::encodeName(plist).constData(), seen)) {
        qCWarning(lcSystem).noquote() << "changed:" << plist << "(holds what the scan did not see)";
        setMessage(failure);
        co_return false;
    }
    // Whether the job stopped does not matter: one that was not loaded still goes to the Trash.
    const QStringList arguments{QStringLiteral("bootout"), QStringLiteral("gui/%1/%2").arg(::getuid()).arg(label)};
    auto stopping = Shell::run(QStringLiteral("/bin/launchctl"), arguments, launchctlTimeLimit.load());
    const Shell::Result stopped = co_await stopping;
    if (run.stopped())
        co_return false;
    if (stopped.status != 0)
        qCInfo(lcSystem).noquote() << "launchctl bootout" << label << "ended with" << stopped.status
                                   << stopped.err.trimmed();
    // A list already gone counts as removed, as the user wanted.
    if (const FileManager::Result moved = TrashMoves(lcSystem).move(FileScanner::removalBase(plist), plist, seen);
        !moved && !TrashMoves::isGone(moved)) {
        setMessage(failure);
        co_return false;
    }
    QList<LaunchItem> kept;
    for (const LaunchItem &item : launchItems()) {
        if (item.plist != plist)
            kept.append(item);
    }
    setLaunchItems(std::move(kept));
    dropFindings(plist);
    co_return true;
}

void MacSystemService::quit(qint32 pid, quint64 startTicks)
{
    std::optional<RunningApplication> target;
    for (const RunningApplication &app : std::as_const(m_running)) {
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
    m_quitRefresh.launch(refreshAfterQuit());
}

QCoro::Task<> MacSystemService::refreshAfterQuit()
{
    const Operation::Run run = m_quitRefresh.start();
    co_await QCoro::sleepFor(std::chrono::milliseconds(quitRefreshDelayMs));
    if (run.stopped())
        co_return;
    // The signatures checked by the last scan are reused; none is checked again here.
    const QList<RunningApplication> running = co_await readRunningApplications();
    if (run.stopped())
        co_return;
    setHiddenApps(readHiddenApps(running));
    co_await measure();
}

QCoro::Task<> MacSystemService::measure()
{
    const Operation::Run run = m_measurement.start();
    auto reading = QtConcurrent::run(memoryReading);
    MemoryInfo memory = co_await reading;
    if (run.stopped())
        co_return;
    setMemory(std::move(memory));
    QList<ProcessGroup> groups = co_await processReading();
    if (run.stopped())
        co_return;
    co_await readRunningApplications();
    if (run.stopped())
        co_return;
    setProcesses(std::move(groups));
}

std::optional<RunningApplication> MacSystemService::runningApp(const ProcessGroup &group) const
{
    if (!group.bundleURL)
        return std::nullopt;
    const QString bundle = QDir::cleanPath(*group.bundleURL);
    for (const RunningApplication &app : m_running) {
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

void MacSystemService::startBackgroundScan() { m_backgroundScan.launch(scanBackground()); }

void MacSystemService::startSecurityScan() { m_securityScan.launch(scanSecurity()); }

void MacSystemService::startRemovingFinding(const QVariant &finding)
{
    if (finding.metaType() != QMetaType::fromType<Finding>()) {
        qCWarning(lcSystem) << "not a finding to remove:" << finding;
        return;
    }
    m_findingRemoval.launch(remove(finding.value<Finding>()));
}

void MacSystemService::startRemovingLaunchItem(const QString &plist, const QString &label)
{
    m_removal.launch([](MacSystemService *self, QString plist, QString label) -> QCoro::Task<> {
        co_await self->removeLaunchItem(std::move(plist), std::move(label));
    }(this, plist, label));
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

void MacSystemService::startMeasuring() { m_measurement.launch(measure()); }

void MacSystemService::revealInFinder(const QString &path) { Workspace::revealInFinder({path}); }

QVariant MacSystemService::appBundle(const QString &path) const
{
    const auto bundle = BackgroundScanner::appBundle(path);
    return bundle ? QVariant(*bundle) : QVariant();
}
