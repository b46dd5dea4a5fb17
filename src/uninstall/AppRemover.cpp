#include "AppRemover.h"

#include "Bundle.h"
#include "ByteText.h"
#include "CodeCheck.h"
#include "Fd.h"
#include "FileManager.h"
#include "FileScanner.h"
#include "FolderSize.h"
#include "MalwareScanner.h"
#include "QuitWait.h"
#include "Shell.h"
#include "TrashMoves.h"
#include "UnfinishedWork.h"
#include "UninstallLog.h"
#include "Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTimer>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString lastComponent(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The launch label of a property list: its file name without the last extension.
QString labelOf(const QString &plist) { return QFileInfo(lastComponent(plist)).completeBaseName(); }

// Gone only when the system says nothing is there; an item that cannot be looked at remains.
bool remains(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
}

struct Target {
    QString path;
    bool isContainer = false;
    FileManager::Identity seen;
};

struct UserOutcome {
    QStringList reasons;
    QStringList adminPaths; // at most the bundle
    QStringList done;       // removed or moved to the Trash, as the file manager said
};

// Step 5, off the main thread: each target with the user's own rights, in order.
UserOutcome removeAsUser(const QList<Target> &targets, const QString &bundle, bool permanently)
{
    UserOutcome outcome;
    for (const Target &target : targets) {
        const QString base = FileScanner::removalBase(target.path);
        if (target.isContainer) {
            if (permanently)
                AppRemover::emptyContainer(target.path, target.seen);
            if (AppRemover::isEmptyContainerShell(target.path))
                continue;
        }
        const FileManager::Result result = permanently ? FileManager::removeItem(base, target.path, target.seen)
                                                       : TrashMoves(lcUninstall).move(base, target.path, target.seen);
        // A leftover already gone is what the user wanted: removed, whoever did it. The bundle
        // gone from its place may lie wherever another program put it: root looks again.
        if (result || (result.error == FileManager::macErrorNumber(ENOENT) && target.path != bundle)) {
            outcome.done.append(target.path);
            if (permanently && result)
                Removals::announce(Removal({target.path}));
            continue;
        }
        if (permanently)
            qCWarning(lcUninstall).noquote() << "cannot remove" << target.path << ":" << result.systemText;
        // A bundle that changed since the scan is left to the user, not handed to root.
        const bool changed =
            result.error == FileManager::macErrorNumber(ESTALE) || result.error == FileManager::macErrorNumber(ELOOP);
        if (target.path == bundle && !changed) {
            outcome.adminPaths.append(target.path);
            continue;
        }
        outcome.reasons.append(QStringLiteral("%1: %2 (NSPOSIXErrorDomain %3)")
                                   .arg(lastComponent(target.path), result.description, QString::number(result.error)));
    }
    return outcome;
}

} // namespace

AppRemover::AppRemover(QObject *parent)
    : QObject(parent),
      ownPid(qint32(::getpid()))
{
    // An application another page moved to the Trash is no longer one to remove.
    connect(&Removals::instance(), &Removals::removed, this, [this](const Removal &removal) {
        QList<RemovableApp> kept = apps();
        if (kept.removeIf([&](const RemovableApp &app) { return removal.covers(app.url); }) > 0)
            setApps(std::move(kept));
    });
}

void AppRemover::setApps(QList<RemovableApp> apps) { m_apps.setItems(std::move(apps)); }

void AppRemover::setLeftovers(QHash<QString, QList<Leftover>> value)
{
    m_leftovers = std::move(value);
    emit leftoversChanged();
}

QCoro::Task<> AppRemover::scan()
{
    const Operation::Run run = m_scan.start();
    auto work = QtConcurrent::run([listing = appListing, record = setAsideRecord] {
        // Before the listing measures: what comes in meanwhile is newer than the scan.
        const std::int64_t scanned = FileManager::now();
        QList<RemovableApp> found = listing();
        for (RemovableApp &app : found)
            app.seen = FileManager::scannedIdentityOf(app.url, app.size, scanned);
        return std::make_pair(found, setAsideApps(record, scanned));
    });
    auto [found, aside] = co_await work;
    if (run.stopped())
        co_return;
    // An application a cut-short removal left aside is shown again under its own path, where the
    // next administrator script puts it back before it acts.
    m_setAside.clear();
    for (auto &[app, folder] : aside) {
        found.append(app);
        m_setAside.insert(app.url, folder);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const RemovableApp &a, const RemovableApp &b) { return a.size > b.size; });
    setApps(std::move(found));
    setLeftovers({});
    m_hasScanned.set(true);
}

QCoro::Task<> AppRemover::loadLeftovers(RemovableApp app)
{
    if (m_leftovers.contains(app.url) || m_loadingLeftovers.contains(app.url))
        co_return;
    const Operation::Run run = m_search.start();
    m_loadingLeftovers.insert(app.url);
    auto work = QtConcurrent::run([search = leftoverSearch, app] {
        const std::int64_t scanned = FileManager::now();
        QList<Leftover> found = search(app);
        for (Leftover &item : found) {
            if (!item.isReceipt())
                item.seen = FileManager::scannedIdentityOf(item.url, item.size.value_or(-1), scanned);
        }
        return found;
    });
    QList<Leftover> found = co_await work;
    if (run.stopped())
        co_return;
    m_loadingLeftovers.remove(app.url);
    m_leftovers.insert(app.url, std::move(found));
    emit leftoversChanged();
}

QCoro::Task<> AppRemover::putBackSetAside()
{
    const Operation::Run run = m_putBack.start();
    auto putting = AdminScripts::putBackSetAside();
    const AdminRun putBack = co_await putting;
    if (run.stopped())
        co_return;
    // Refused: the applications among it are shown by the next scan, the caches by the measurement.
    if (putBack.outcome != AdminOutcome::Done)
        qCWarning(lcUninstall).noquote() << "what an earlier removal left aside stays aside for now";
}

QList<RunningApplication> AppRemover::runningInstances(const RemovableApp &app, bool signedByApple) const
{
    using AppRemoverScan::IdentifierUse;
    const IdentifierUse use = AppRemoverScan::identifierUse(app.bundleID, signedByApple);
    const QString key = app.bundleID.toLower();
    const QString bundle = MalwareScanner::standardized(app.url);
    QList<RunningApplication> found;
    for (const RunningApplication &running : runningApplications()) {
        if (running.pid == ownPid)
            continue;
        const QString identifier = running.bundleIdentifier.toLower();
        const bool byIdentifier =
            !identifier.isEmpty() && (use == IdentifierUse::Exact || use == IdentifierUse::Prefix)
            && (identifier == key || (use == IdentifierUse::Prefix && identifier.startsWith(key + QLatin1Char('.'))));
        const QString path =
            running.bundlePath.isEmpty() ? QString() : MalwareScanner::standardized(running.bundlePath);
        const bool inside = !path.isEmpty() && bundle != QLatin1String("/")
                            && (path == bundle || path.startsWith(bundle + QLatin1Char('/')));
        if (byIdentifier || inside)
            found.append(running);
    }
    return found;
}

QString AppRemover::tildePath(QString path)
{
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QLatin1String("/"))
        path.replace(home, QStringLiteral("~"));
    return path;
}

QString AppRemover::quitText(const QString &name)
{
    return name
           + QStringLiteral(" lässt sich nicht beenden. Bitte beende es selbst (zum Beispiel ungesicherte Dokumente "
                            "speichern) und versuche es dann noch einmal.");
}

QString AppRemover::passwordText(const QString &name)
{
    return QStringLiteral("Ohne Admin-Passwort konnte Clearnook %1 nicht entfernen.").arg(name);
}

QString AppRemover::cutShortText()
{
    return QStringLiteral("Das Entfernen mit Admin-Passwort wurde abgebrochen, bevor es fertig war.");
}

QList<std::pair<RemovableApp, QString>> AppRemover::setAsideApps(const QString &record, std::int64_t scanned)
{
    QList<std::pair<RemovableApp, QString>> found;
    for (const QString &folder : AdminScripts::setAsideFolders(record)) {
        const std::optional<QString> name = AdminScripts::setAsideName(folder);
        if (!name || !name->endsWith(QLatin1String(".app")))
            continue;
        const QString item = folder + QStringLiteral("/item");
        const auto parsed = Bundle::readInfo(item);
        BundleInfo bundle{item, {}};
        if (parsed.ok() && parsed.value.typeId() == QMetaType::QVariantMap)
            bundle.info = parsed.value.toMap();
        struct stat info {};
        if (::lstat(QFile::encodeName(item).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        // Shown whatever it holds: what was set aside is never hidden, even without an identifier.
        RemovableApp app;
        app.bundleID = bundle.identifier().value_or(QString());
        app.version = bundle.string(QStringLiteral("CFBundleShortVersionString")).value_or(QString());
        app.size = FolderSize::allocated(item, 1);
        app.seen = FileManager::scannedIdentityOf(item, app.size, scanned);
        // Where the next script puts it back: its own name, or the first free one beside it when
        // another took it meanwhile (a reinstall).
        const QString parent = folder.left(folder.lastIndexOf(QLatin1Char('/')) + 1);
        int number = 0;
        while (remains(parent + AdminScripts::besideName(*name, number)))
            ++number;
        app.url = parent + AdminScripts::besideName(*name, number);
        app.name = AdminScripts::besideName(*name, number).chopped(4);
        found.append({app, folder});
    }
    return found;
}

QString AppRemover::adminText()
{
    return QStringLiteral("Ohne Admin-Passwort konnte Clearnook die Reste außerhalb deines Benutzerordners nicht "
                          "entfernen.");
}

QCoro::Task<bool> AppRemover::remove(RemovableApp app, QList<Leftover> chosen, bool permanently)
{
    const UnfinishedWork::Guard unfinished{QStringLiteral("uninstall")};
    const Operation::Run run = m_removal.start();

    // Quit: one normal request each, then up to 20 checks.
    bool signedByApple = false;
    if (AppRemoverScan::isInAppleNamespace(app.bundleID)) {
        auto signing =
            QtConcurrent::run([url = app.url] { return CodeCheck::signer(url).kind == Signer::Kind::Apple; });
        signedByApple = co_await signing;
        if (run.stopped())
            co_return false;
    }
    const QList<RunningApplication> instances = runningInstances(app, signedByApple);
    for (const RunningApplication &instance : instances) {
        qCInfo(lcUninstall).noquote() << "asking" << instance.bundleIdentifier << instance.pid << "to quit";
        terminate(instance);
    }
    const auto anyRunning = [this, &instances] {
        return std::any_of(instances.cbegin(), instances.cend(),
                           [this](const RunningApplication &a) { return !isTerminated(a); });
    };
    {
        // The page says what the removal waits for, and only for as long as it waits.
        const QPointer<AppRemover> self(this);
        const auto waited = qScopeGuard([self] {
            if (self)
                self->m_quitWait.set({});
        });
        // Set without a check of its own: the checks are counted (20 and one after).
        if (!instances.isEmpty())
            m_quitWait.set(quitWaitText({app.name}));
        for (int check = 0; check < 20 && anyRunning(); ++check) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(quitCheckIntervalMs));
            if (run.stopped())
                co_return false;
        }
    }
    if (anyRunning()) {
        setMessage(quitText(app.name));
        co_return false;
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(settleMs));
    if (run.stopped())
        co_return false;

    // The user's own launch agents, stopped before their files go.
    for (const Leftover &item : chosen) {
        if (item.kind.kind != Leftover::KindCase::UserAgent)
            continue;
        QStringList arguments{QStringLiteral("bootout"),
                              QStringLiteral("gui/%1/%2").arg(::getuid()).arg(labelOf(item.url))};
        auto stopping = Shell::run(QStringLiteral("/bin/launchctl"), std::move(arguments), 10);
        const Shell::Result stopped = co_await stopping;
        if (run.stopped())
            co_return false;
        if (stopped.status != 0)
            qCInfo(lcUninstall).noquote() << "launchctl bootout" << item.url << "ended with" << stopped.status;
    }

    // With the user's rights, off the main thread; an application left aside only root can reach.
    const bool setAside = m_setAside.contains(app.url) && !remains(app.url);
    QList<Target> targets;
    if (!setAside)
        targets.append({app.url, false, app.seen});
    QList<Leftover> adminParts;
    for (const Leftover &item : chosen) {
        if (item.needsAdmin)
            adminParts.append(item);
        else
            targets.append({item.url, item.isContainer, item.seen});
    }
    auto removing = QtConcurrent::run(removeAsUser, targets, app.url, permanently);
    UserOutcome user = co_await removing;
    if (run.stopped())
        co_return false;
    if (setAside)
        user.adminPaths.prepend(app.url);

    AdminRun admin{AdminOutcome::Done, {}, {}};
    // Said before what is left: no password given, or the script cut short after it was.
    std::optional<QString> adminNote;
    bool cutShort = false;
    if (!adminParts.isEmpty() || !user.adminPaths.isEmpty()) {
        const QString script = adminScript(app, adminParts, user.adminPaths, permanently);
        auto running = AdminScripts::run(script);
        admin = co_await running;
        if (run.stopped())
            co_return false;
        // What root's script moved or removed, as its report confirms it, leaves every list.
        Removals::announce(Removal(
            [&] {
                QStringList confirmed = user.adminPaths;
                for (const Leftover &item : adminParts)
                    confirmed.append(item.url);
                // The bundle gone from its place is not proven removed: another program may have moved it.
                confirmed.removeIf(
                    [&](const QString &path) { return !AdminScripts::confirms(admin, path, path != app.url); });
                return confirmed;
            }(),
            {}, !permanently));
        // A password not given explains what is left; other failures show in what remains.
        cutShort = admin.outcome == AdminOutcome::TimedOut && AdminScripts::started(script);
        if (cutShort)
            adminNote = cutShortText();
        else if (admin.outcome == AdminOutcome::Cancelled || admin.outcome == AdminOutcome::TimedOut)
            adminNote = adminText();
    }

    // Stock-taking, off the main thread.
    QStringList inspected{app.url};
    auto taking = QtConcurrent::run([inspected, chosen, admin, done = user.done]() mutable {
        QSet<QString> receipts;
        for (const Leftover &item : chosen) {
            // A receipt counts by its property list: one the installer database kept is left.
            if (item.isReceipt())
                receipts.insert(item.url);
            if (!(item.isContainer && AppRemover::isEmptyContainerShell(item.url)))
                inspected.append(item.url);
        }
        QList<std::pair<QString, std::optional<QString>>> left;
        for (const QString &path : inspected) {
            // Gone only where the file manager or its root script line said so: an item missing
            // from its folder may lie aside, or wherever another program put it.
            const bool confirmed = receipts.contains(path) ? !remains(path)
                                   : path == inspected.first()
                                       ? done.contains(path) || AdminScripts::confirms(admin, path, false)
                                       : done.contains(path) || AdminScripts::confirms(admin, path);
            if (!confirmed)
                left.append({path, AdminScripts::keptAt(admin, path)});
        }
        return left;
    });
    const QList<std::pair<QString, std::optional<QString>>> remaining = co_await taking;
    if (run.stopped())
        co_return false;
    // Where each item left now is: where a refused one was put, else its own path.
    const auto whereNow = [](const std::pair<QString, std::optional<QString>> &item) {
        return item.second && !item.second->isEmpty() ? *item.second : item.first;
    };

    const bool gone = remaining.isEmpty() || remaining.first().first != app.url;
    if (!gone) {
        const auto &bundle = remaining.first();
        // The application itself is what is left, and that is what the text names.
        const bool forLackOfPassword = adminNote && !cutShort && user.adminPaths.contains(app.url);
        QString text =
            forLackOfPassword ? passwordText(app.name) : app.name + QStringLiteral(" konnte nicht entfernt werden.");
        if (bundle.second && !bundle.second->isEmpty())
            text += QStringLiteral(" Es liegt jetzt unter %1.").arg(tildePath(*bundle.second));
        else if ((bundle.second || cutShort) && !remains(app.url))
            text += QStringLiteral(" Clearnook legt es beim nächsten Start an seinen Platz zurück.");
        setMessage(adminNote && !forLackOfPassword ? *adminNote + QStringLiteral("\n\n") + text : text);
        co_return false;
    }
    QList<RemovableApp> kept;
    for (const RemovableApp &listed : apps()) {
        if (listed.url != app.url)
            kept.append(listed);
    }
    setApps(std::move(kept));
    if (m_leftovers.remove(app.url))
        emit leftoversChanged();

    if (!remaining.isEmpty()) {
        const qsizetype n = remaining.size();
        QString text = app.name + QStringLiteral(" ist entfernt, aber ")
                       + (n == 1 ? QStringLiteral("1 Rest ist") : QStringLiteral("%1 Reste sind").arg(n))
                       + QStringLiteral(" noch da:\n");
        QStringList shown;
        for (qsizetype i = 0; i < std::min<qsizetype>(4, n); ++i)
            shown.append(tildePath(whereNow(remaining.at(i))));
        text += shown.join(QLatin1Char('\n'));
        if (std::any_of(remaining.cbegin(), remaining.cend(),
                        [](const auto &item) { return item.first.contains(QLatin1String("/Containers/")); }))
            text += QStringLiteral("\n\nApp-Container schützt macOS besonders. Damit Clearnook sie löschen darf, "
                                   "schalte Clearnook unter Systemeinstellungen › Datenschutz & Sicherheit › "
                                   "Festplattenvollzugriff ein und deinstalliere noch einmal.");
        if (!user.reasons.isEmpty())
            text += QStringLiteral("\n\nGrund: ") + user.reasons.mid(0, 2).join(QStringLiteral("; "));
        if (std::any_of(remaining.cbegin(), remaining.cend(), [cutShort](const auto &item) {
                return (cutShort || (item.second && item.second->isEmpty())) && !remains(item.first);
            }))
            text += QStringLiteral("\n\nWas beiseitegelegt blieb, legt Clearnook beim nächsten Start an seinen "
                                   "Platz zurück.");
        setMessage(adminNote ? *adminNote + QStringLiteral("\n\n") + text : text);
        co_return true;
    }

    qint64 freed = app.size;
    for (const Leftover &item : chosen)
        freed += item.size.value_or(0);
    const QString count = QString::number(chosen.size());
    setMessage(permanently ? QStringLiteral("%1 ist restlos deinstalliert – samt %2 Resten. %3 sind frei.")
                                 .arg(app.name, count, byteText(freed))
                           : QStringLiteral("%1 ist samt %2 Resten im Papierkorb (%3). Frei wird der Platz, sobald du "
                                            "den Papierkorb leerst.")
                                 .arg(app.name, count, byteText(freed)));
    co_return true;
}

QString AppRemover::adminScript(const RemovableApp &app, const QList<Leftover> &parts, const QStringList &extraPaths,
                                bool permanently)
{
    const uid_t uid = ::getuid();
    const QString trash = QDir::homePath() + QStringLiteral("/.Trash");
    QStringList lines;
    for (const Leftover &part : parts) {
        if (part.kind.kind == Leftover::KindCase::SystemAgent)
            lines.append(QStringLiteral("launchctl bootout gui/%1/%2 >/dev/null 2>&1 || true")
                             .arg(QString::number(uid), quote(labelOf(part.url))));
        else if (part.kind.kind == Leftover::KindCase::SystemDaemon)
            lines.append(
                QStringLiteral("launchctl bootout system/%1 >/dev/null 2>&1 || true").arg(quote(labelOf(part.url))));
    }
    // Each item with what the scan saw of it; the root side acts on nothing else.
    QList<std::pair<QString, FileManager::Identity>> items;
    for (const QString &path : extraPaths)
        items.append({path, path == app.url ? app.seen : FileManager::Identity{}});
    for (const Leftover &part : parts) {
        if (!part.isReceipt())
            items.append({part.url, part.seen});
    }
    for (const auto &[path, seen] : items) {
        if (!isSafeAdminPath(path))
            continue;
        if (permanently) {
            lines.append(guardedRemove(path, seen));
            continue;
        }
        const QString name = lastComponent(MalwareScanner::standardized(path)) + QLatin1Char(' ')
                             + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toUpper();
        lines.append(guardedMove(path, trash, name, int(uid), seen));
    }
    for (const Leftover &part : parts) {
        if (part.isReceipt())
            lines.append(QStringLiteral("pkgutil --forget %1 >/dev/null 2>&1 || true").arg(quote(part.kind.packageID)));
    }
    return lines.isEmpty() ? QString() : guardedScript(lines);
}

void AppRemover::emptyContainer(const QString &container, const FileManager::Identity &seen)
{
    // Listed through the opened folder, each entry removed as itself relative to it: a container's
    // Data/Documents link to ~/Documents goes as a link, and a container that became a link is
    // not entered.
    const FileManager::Emptying emptied = FileManager::emptyFolder(FileScanner::removalBase(container), container, seen,
                                                                   true, {AppRemoverScan::containerMetadata});
    if (emptied.moved > 0)
        Removals::announce(Removal({}, {container}));
    if (!emptied.folder)
        qCInfo(lcUninstall).noquote() << "cannot empty" << container << ":" << emptied.folder.systemText;
    else if (!emptied.failed.isEmpty())
        qCInfo(lcUninstall).noquote() << "cannot empty" << container << ":" << emptied.failed.join(QStringLiteral(", "))
                                      << "stayed";
}

bool AppRemover::hasFullDiskAccess()
{
    const QString home = QDir::homePath();
    for (const char *folder : {"/Library/Safari", "/Library/Mail", "/Library/Messages"}) {
        const QByteArray path = QFile::encodeName(home + QLatin1String(folder));
        struct stat info {};
        if (::stat(path.constData(), &info) != 0)
            continue;
        bool ok = false;
        AppRemoverScan::listNames(home + QLatin1String(folder), &ok);
        return ok;
    }
    // Only whether it opens is asked; a FIFO or a link put in its place neither blocks nor counts.
    const Fd database(::open(
        QFile::encodeName(home + QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db")).constData(),
        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat info {};
    return database.valid() && ::fstat(database.get(), &info) == 0 && S_ISREG(info.st_mode);
}

void AppRemover::openFullDiskAccessSettings()
{
    const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"));
    if (url.isValid())
        Workspace::openUrl(url);
}

void AppRemover::startScan() { m_scan.launch(scan()); }

void AppRemover::startLoadingLeftovers(const QString &url)
{
    for (const RemovableApp &app : apps()) {
        if (app.url == url) {
            m_search.launch(loadLeftovers(app));
            return;
        }
    }
}

void AppRemover::startRemoving(const QString &url, const QStringList &chosen, bool permanently)
{
    const auto found =
        std::find_if(apps().cbegin(), apps().cend(), [&url](const RemovableApp &a) { return a.url == url; });
    if (found == apps().cend())
        return;
    const RemovableApp app = *found;
    QList<Leftover> items;
    for (const Leftover &item : m_leftovers.value(url)) {
        if (chosen.contains(item.url))
            items.append(item);
    }
    m_removal.launch(
        [](QPointer<AppRemover> self, RemovableApp app, QList<Leftover> items, bool permanently) -> QCoro::Task<> {
            const bool gone = co_await self->remove(app, items, permanently);
            if (self)
                emit self->removalFinished(app.url, gone);
        }(QPointer<AppRemover>(this), app, items, permanently));
}

bool AppRemover::isRunning(const QString &url) const
{
    for (const RemovableApp &app : apps()) {
        if (app.url == url)
            return !runningInstances(app).isEmpty();
    }
    return false;
}

void AppRemover::revealInFinder(const QString &path) const { Workspace::revealInFinder({path}); }

QVariantMap AppRemover::leftoversValue() const
{
    QVariantMap map;
    for (auto it = m_leftovers.cbegin(); it != m_leftovers.cend(); ++it) {
        QVariantList items;
        for (const Leftover &item : it.value())
            items.append(QVariant::fromValue(item));
        map.insert(it.key(), items);
    }
    return map;
}

QVariant AppRemover::messageValue() const { return m_message.get() ? QVariant(*m_message.get()) : QVariant(); }

void AppRemover::setMessageValue(const QVariant &value)
{
    setMessage(value.isValid() && !value.isNull() ? std::optional<QString>(value.toString()) : std::nullopt);
}
