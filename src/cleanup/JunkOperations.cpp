/*
 * Scans for caches, logs and similar leftovers and removes the ones picked, all in coroutines of
 * the clean-up service. Folder walks run on pool threads and hand back plain lists, which the
 * coroutines then publish through the service's setters. The scans note in an item's `seen` what
 * lay on the disk, and the removal compares or passes on that note, so it works only with items
 * that come from a scan. In the three service coroutines each wait is followed by a question to
 * the run whether it was stopped. The removal sorts items by kind (simulator tool, Trash, emptying
 * in place, root script), then announces what went and prunes the published lists.
 */
#include "MacCleanupService.h"

#include "AdminScripts.h"
#include "CleanupLog.h"
#include "FileManager.h"
#include "FileScanner.h"
#include "Shell.h"
#include "SystemCaches.h"
#include "SystemConfiguration.h"
#include "TrashMoves.h"
#include "UnfinishedWork.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// A path without "/" comes back whole, because lastIndexOf gives -1 and the cut starts at 0; a
// path that ends in "/" gives an empty text.
QString lastComponent(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// What the first worker hands back. It is separate from the second stage so that these two lists
// can be published before the other folders are measured.
struct FirstStage {
    QList<FileItem> caches;
    QList<FileItem> logs;
};

// What the second worker hands back. The first three lists are published at once; `developer` and
// `backups` stay here until the simulator tool has answered.
struct SecondStage {
    QList<FileItem> temporary;
    QList<FileItem> containers;
    QList<FileItem> system;
    QList<FileItem> developer;
    QList<FileItem> backups;
};

// The Google folder's sub-folders, Chrome's left to the browser data, each as an item of its own.
QList<FileItem> googleItems(const QString &google)
{
    // The look-ups belong to one thread, and this function runs on a pool thread of its own, so
    // the holder in scanCaches does not serve it.
    const FileScanner::ApplicationLookups lookups;
    const std::int64_t scanned = FileManager::now();
    QList<FileItem> items;
    for (const FileItem &child : FileScanner::children(google, QStringLiteral("Caches"))) {
        if (lastComponent(child.url) == QLatin1String("Chrome"))
            continue;
        // Only these five fields are carried over. The prefix replaces the parent folder the user
        // no longer sees in the list: a child shown as "Earth" becomes "Google Earth".
        FileItem item;
        item.url = child.url;
        item.location = child.location;
        item.size = child.size;
        item.modified = child.modified;
        item.name = QStringLiteral("Google ") + child.name;
        items.append(std::move(item));
    }
    FileScanner::keepIdentities(items, scanned);
    return items;
}

} // namespace

// Publishes in three steps: caches and logs, then temporary, container and system items, then
// developer data with the simulator's rows, and backups. A run stopped between two steps leaves
// what was already published in place and does not touch the later lists.
QCoro::Task<> MacCleanupService::scanCaches()
{
    const Operation::Run run = m_cachesScan.start();

    // The lambda captures nothing and touches no member of the service, so the walk shares no
    // state with the window's thread; its result travels back only through the future.
    auto listing = QtConcurrent::run([] {
        const FileScanner::ApplicationLookups lookups;
        const std::int64_t scanned = FileManager::now();
        FirstStage stage{FileScanner::children(FileScanner::cacheFolder(), QStringLiteral("Caches")),
                         FileScanner::children(FileScanner::logsFolder(), QStringLiteral("Protokolle"))};
        FileScanner::keepIdentities(stage.caches, scanned);
        FileScanner::keepIdentities(stage.logs, scanned);
        return stage;
    });
    FirstStage first = co_await listing;
    if (run.stopped())
        co_return;
    // Safari's cache belongs to the browser data.
    first.caches.removeIf(
        [](const FileItem &item) { return lastComponent(item.url) == QLatin1String("com.apple.Safari"); });
    const auto google = std::find_if(first.caches.cbegin(), first.caches.cend(), [](const FileItem &item) {
        return lastComponent(item.url) == QLatin1String("Google");
    });
    if (google != first.caches.cend()) {
        // Copied before the removal: removeIf changes the list that `google` points into, so
        // neither the iterator nor a reference to its url may be used afterwards.
        const QString googleFolder = google->url;
        first.caches.removeIf([&googleFolder](const FileItem &item) { return item.url == googleFolder; });
        auto googleListing = QtConcurrent::run(googleItems, googleFolder);
        const QList<FileItem> split = co_await googleListing;
        if (run.stopped())
            co_return;
        // Both lists arrive in size order, but joined they are not: 500 and 20 followed by 80 must
        // become 500, 80, 20.
        first.caches.append(split);
        FileScanner::sortLargestFirst(first.caches);
    }
    // Published here, before the second worker starts, so these rows can be shown while the rest
    // is still being measured.
    setCacheItems(std::move(first.caches));
    setLogItems(std::move(first.logs));

    auto scanning = QtConcurrent::run([] {
        const FileScanner::ApplicationLookups lookups;
        const std::int64_t scanned = FileManager::now();
        SecondStage stage;
        stage.temporary = FileScanner::temporaryItems();
        stage.containers = FileScanner::appContainerCaches();
        stage.system = FileScanner::systemJunkItems();
        stage.developer = FileScanner::developerItems();
        stage.backups = FileScanner::iosBackups();
        // Pointers, so that the identities are written into the stage's own lists and not into
        // copies. One time serves all five lists; it was taken before the first was measured,
        // which puts it before the others as well.
        for (QList<FileItem> *list :
             {&stage.temporary, &stage.containers, &stage.system, &stage.developer, &stage.backups})
            FileScanner::keepIdentities(*list, scanned);
        return stage;
    });
    SecondStage second = co_await scanning;
    if (run.stopped())
        co_return;
    setTempItems(std::move(second.temporary));
    setAppCacheItems(std::move(second.containers));
    setSystemJunkItems(std::move(second.system));
    // The list just set comes from a scan without administrator rights, so a mark left by an
    // earlier measureSystemCachesAsAdmin no longer describes it.
    setSystemCachesMeasured(false);
    // Noted before the simulator tool is asked. A run stopped during those listings keeps this
    // time, while m_hasScannedCaches is set only at the very end.
    setLastCachesScan(now());

    auto runtimesRun = FileScanner::simulatorRuntimes();
    // There is no error branch: without Xcode, or when the tool fails, the list is empty and the
    // scan goes on with the folder rows alone.
    const QList<FileItem> runtimes = co_await runtimesRun;
    if (run.stopped())
        co_return;
    // A device's folder holds the data of the apps tried in it: its deletion checks that folder
    // against what this scan measured.
    const std::int64_t devicesScanned = FileManager::now();
    auto devicesRun = FileScanner::unusableSimulatorDevices();
    QList<FileItem> devices = co_await devicesRun;
    if (run.stopped())
        co_return;
    // Runtimes get no such note; removeJunk compares their listed size instead. For a device the
    // size goes into the identity, because its folder is checked again before the deletion.
    for (FileItem &device : devices)
        device.seen = FileManager::scannedIdentityOf(device.url, device.size, devicesScanned);
    // `second` may still be used here: only its temporary, container and system lists were moved
    // away. The folder rows stay in size order, with runtimes and then devices behind them;
    // nothing is sorted again at this point.
    second.developer.append(runtimes);
    second.developer.append(devices);
    setDeveloperItems(std::move(second.developer));
    setBackupItems(std::move(second.backups));
    m_hasScannedCaches.set(true);
}

// Measures the system caches with a root script and replaces the system list with the parsed
// result. On any outcome but Done the previous list and its mark stay as they are, and only a
// message is set for the page that asked.
QCoro::Task<> MacCleanupService::measureSystemCachesAsAdmin(int askedBy)
{
    const Operation::Run run = m_systemCachesMeasurement.start();

    const QString skipped =
        SystemCaches::skippedFolder(FileScanner::darwinFolder(SystemConfiguration::darwinUserCacheDir));
    // Taken before the dialog: whatever changes in a folder from here on was not measured.
    const std::int64_t measuredFrom = FileManager::now();
    auto running = AdminScripts::run(SystemCaches::measurementScript(skipped), SystemCaches::prompt(),
                                     SystemCaches::timeLimit.load());
    const AdminRun result = co_await running;
    if (run.stopped())
        co_return;
    if (result.outcome != AdminOutcome::Done) {
        qCWarning(lcCleanup).noquote() << "the system caches were not measured:" << result.message.trimmed();
        // Told where it was asked for: left to any clean-up page, it met the user much later elsewhere.
        setMessage(QStringLiteral("Ohne Admin-Passwort kann Clearnook die System-Caches nicht messen."), askedBy);
        co_return;
    }
    // Naming the rows reads the installed applications and their signatures: not on the main thread.
    auto parsing = QtConcurrent::run([output = result.output] {
        // Parsing has its own holder because it runs on a pool thread. It works on a captured copy
        // of the script's output, so it does not depend on the coroutine's `result`.
        const FileScanner::ApplicationLookups lookups;
        return SystemCaches::parse(output);
    });
    QList<FileItem> measured = co_await parsing;
    if (run.stopped())
        co_return;
    for (FileItem &item : measured) {
        // Only folders are given a time and a held size, since their contents can change without
        // the folder entry itself telling. Other kinds keep the identity that the parser read from
        // the script's output.
        if (item.seen.kind == FileManager::Identity::Kind::Folder) {
            item.seen.scanned = measuredFrom;
            item.seen.held = item.size;
        }
    }
    setSystemJunkItems(std::move(measured));
    setSystemCachesMeasured(true);
}

// Removes the items kind by kind and returns how many distinct paths went, or 0 when the run is
// stopped. The list is taken by value because the coroutine outlives the caller's expression at
// its first wait. An item that fails does not end the removal: its name is collected and the next
// one follows.
QCoro::Task<int> MacCleanupService::removeJunk(QList<FileItem> items)
{
    // Lives in the coroutine's frame, so it covers the waits as well and ends with whichever
    // co_return is reached.
    const UnfinishedWork::Guard unfinished{QStringLiteral("removal of caches and logs")};
    const Operation::Run run = m_junkRemoval.start();
    // `removed` holds paths and decides later what is announced and pruned. `failures` holds
    // display texts for the message; one item can add several, so the two do not add up to the
    // number of items.
    QSet<QString> removed;
    QStringList failures;

    // The simulator tool, one deletion at a time.
    const auto deleteSimulator = [](QStringList words, double timeout) -> QCoro::Task<bool> {
        // Joined before `words` is moved into the call, since the log lines below still need the
        // text.
        const QString command = words.join(QLatin1Char(' '));
        auto running = FileScanner::runSimulatorTool(std::move(words), timeout);
        const auto run = co_await running;
        if (!run)
            qCWarning(lcCleanup).noquote() << "simctl" << command << "not run: Xcode is not installed";
        else if (run->status != 0)
            qCWarning(lcCleanup).noquote() << "simctl" << command << "ended with status" << run->status;
        // Success needs both a tool that ran and exit status 0; a ToolRun left at its initial
        // status of -1 counts as a failure.
        co_return run && run->status == 0;
    };
    // The tool deletes by id, whatever the item has become since the scan: only what it still
    // offers as it was shown goes, and a device only with the folder the scan measured.
    const bool anyRuntime =
        std::any_of(items.begin(), items.end(), [](const FileItem &item) { return item.simRuntimeID.has_value(); });
    // An item that carries both ids counts as a runtime. The two simulator loops below follow the
    // same rule, so it is deleted once and not asked for again as a device.
    const bool anyDevice = std::any_of(items.begin(), items.end(),
                                       [](const FileItem &item) { return item.simDeviceID && !item.simRuntimeID; });
    // Fresh listings, fetched only for the kinds that are present. An empty answer makes each item
    // of that kind fail the comparison below, so nothing is deleted on the strength of the old
    // scan alone.
    QList<FileItem> runtimesNow, devicesNow;
    if (anyRuntime) {
        auto listing = FileScanner::simulatorRuntimes();
        runtimesNow = co_await listing;
        if (run.stopped())
            co_return 0;
    }
    if (anyDevice) {
        auto listing = FileScanner::unusableSimulatorDevices();
        devicesNow = co_await listing;
        if (run.stopped())
            co_return 0;
    }
    // Path and both ids must agree. A runtime must also have the same size: one shown with 7,000
    // bytes and now listed with 7,001 is refused. A device's size is not compared here, because
    // folderAsSeen looks at the folder itself.
    const auto stillOffered = [](const FileItem &item, const QList<FileItem> &now) {
        return std::any_of(now.begin(), now.end(), [&](const FileItem &listed) {
            return listed.url == item.url && listed.simRuntimeID == item.simRuntimeID
                   && listed.simDeviceID == item.simDeviceID && (item.simDeviceID || listed.size == item.size);
        });
    };
    // An inode of 0 means that the scan could note nothing, and that is refused. The entry's own
    // values are compared first; the contents are walked only when those agree and the identity
    // asks for it.
    const auto folderAsSeen = [](const FileItem &item) {
        const FileManager::Identity seen = item.seen;
        const FileManager::Identity now = FileManager::identityOf(item.url);
        return seen.inode != 0 && seen.matches(now.kind, now.device, now.inode, now.size, now.changed)
               && (!seen.checksContents()
                   || FileManager::holdsWhatWasSeen(AT_FDCWD, QFile::encodeName(item.url).constData(), seen));
    };
    // Runtimes go first. An item that is no longer offered, has an id that is not plain, or makes
    // the tool fail ends up in `failures`, because `deleted` is set only by the tool's own answer.
    for (const FileItem &item : items) {
        if (!item.simRuntimeID)
            continue;
        bool deleted = false;
        if (!stillOffered(item, runtimesNow))
            qCWarning(lcCleanup).noquote() << "skipped:" << item.url << "(not offered as the scan saw it)";
        else if (FileScanner::isPlainSimulatorID(*item.simRuntimeID)) {
            const QStringList words = {QStringLiteral("runtime"), QStringLiteral("delete"), *item.simRuntimeID};
            auto deleting = deleteSimulator(words, FileScanner::runtimeDeletionTimeLimit);
            deleted = co_await deleting;
            if (run.stopped())
                co_return 0;
        }
        if (deleted)
            removed.insert(item.url);
        else
            failures << item.name;
    }
    // Devices pass two tests before the tool is called: the fresh listing, then the folder on the
    // disk. The cheaper comparison comes first, so a device that is no longer listed costs no
    // walk.
    for (const FileItem &item : items) {
        if (!item.simDeviceID || item.simRuntimeID)
            continue;
        bool deleted = false;
        // A device's folder may hold many files: it is walked off the window's thread.
        bool asSeen = false;
        if (stillOffered(item, devicesNow)) {
            // QtConcurrent copies both the function and the item, so the worker does not read the
            // list that the coroutine is going through.
            auto checking = QtConcurrent::run(folderAsSeen, item);
            asSeen = co_await checking;
            if (run.stopped())
                co_return 0;
        }
        if (!asSeen)
            qCWarning(lcCleanup).noquote() << "skipped:" << item.url << "(not the device the scan saw)";
        else if (FileScanner::isPlainSimulatorID(*item.simDeviceID)) {
            const QStringList words = {QStringLiteral("delete"), *item.simDeviceID};
            auto deleting = deleteSimulator(words, FileScanner::deviceDeletionTimeLimit);
            deleted = co_await deleting;
            if (run.stopped())
                co_return 0;
        }
        if (deleted)
            removed.insert(item.url);
        else
            failures << item.name;
    }

    // The user's own items go to the Trash; a container's caches only with their contents.
    TrashMoves moves(lcCleanup);
    // The conditions of the four loops split the items without overlap: runtime id, device id
    // without a runtime id, neither id without administrator rights, neither id with them. A
    // change to one condition needs the matching change in the others, or an item is handled twice
    // or not at all.
    for (const FileItem &item : items) {
        if (item.needsAdmin || item.simRuntimeID || item.simDeviceID)
            continue;
        const QString base = FileScanner::removalBase(item.url);
        if (!item.contentsOnly) {
            // One already gone counts as removed, as the user wanted.
            if (const FileManager::Result moved = moves.move(base, item.url, item.seen);
                moved || TrashMoves::isGone(moved))
                removed.insert(item.url);
            else
                failures << TrashMoves::named(item.name, moved);
            continue;
        }
        // Listed through the folder's own descriptor, each entry moved relative to it.
        const FileManager::Emptying emptied = FileManager::emptyFolder(base, item.url, item.seen);
        // Without the folder itself there are no entries to report, so the item fails as a whole
        // under its own name.
        if (!emptied.folder) {
            qCWarning(lcCleanup).noquote() << "cannot empty" << item.url << ":" << emptied.folder.systemText;
            failures << item.name;
            continue;
        }
        // Entries that stayed are named below their item, for instance "Mail/tmp", so the message
        // tells which part of a folder was left.
        for (const QString &name : emptied.failed)
            failures << item.name + QLatin1Char('/') + name;
        // A folder that could not be listed whole is not emptied, whatever moved.
        if (!emptied.complete) {
            failures << item.name;
            continue;
        }
        removed.insert(item.url);
    }

    // Every administrator item in one script, so the password is asked for once.
    QList<FileItem> adminItems;
    for (const FileItem &item : items) {
        if (!item.needsAdmin || item.simRuntimeID || item.simDeviceID)
            continue;
        // The path is tested again here, whatever the scan decided, because root will act on it. A
        // trailing "/" is refused since it makes the system follow a link to its target instead of
        // naming the link.
        if (FileScanner::isAllowedSystemJunkPath(item.url) && !item.url.endsWith(QLatin1Char('/'))) {
            adminItems << item;
        } else {
            qCWarning(lcCleanup).noquote() << "not removed: a root script may not touch" << item.url;
            failures << item.name;
        }
    }
    if (!adminItems.isEmpty()) {
        QStringList lines;
        // One line per item, each with the identity noted by the scan, so the script can judge
        // every item separately.
        for (const FileItem &item : adminItems)
            lines << AdminScripts::guardedRemove(item.url, item.seen);
        const QString script = AdminScripts::guardedScript(lines);
        auto running = AdminScripts::run(script);
        const AdminRun outcome = co_await running;
        if (run.stopped())
            co_return 0;
        // Only logged, not left: some lines may have done their work before the script ended, and
        // the loop below sorts that out item by item.
        if (outcome.outcome != AdminOutcome::Done)
            qCWarning(lcCleanup).noquote() << "the root script did not remove everything:" << outcome.message;
        // True only when the time ran out after the script had begun. A password dialog that was
        // never answered moved nothing, so a missing item may not be explained by it.
        const bool cutShort = outcome.outcome == AdminOutcome::TimedOut && AdminScripts::started(script);
        // Removed only where its line said so: an item gone from its folder may lie aside, or
        // elsewhere. A refused one is named with where it lies now when that is not its place.
        for (const FileItem &item : adminItems) {
            if (AdminScripts::confirms(outcome, item.url)) {
                removed.insert(item.url);
                continue;
            }
            // Three answers matter: a path where the item lies now, an empty text when it was kept
            // without such a path, and no value when the script said nothing about it.
            const std::optional<QString> kept = AdminScripts::keptAt(outcome, item.url);
            struct stat info {};
            // lstat looks at the entry and not at a link's target. Only ENOENT proves that it is
            // missing; a refused access or another error leaves the question open and gives the
            // plain failure.
            const bool gone = ::lstat(QFile::encodeName(item.url).constData(), &info) != 0 && errno == ENOENT;
            if (kept && !kept->isEmpty())
                failures << QStringLiteral("%1 – liegt jetzt unter %2").arg(item.name, *kept);
            else if ((kept || cutShort) && gone)
                failures << QStringLiteral("%1 – kommt beim nächsten Start an seinen Platz zurück").arg(item.name);
            else
                failures << item.name;
        }
    }

    // Every list of the program hears of what went: a folder emptied in place stays, its content
    // goes.
    Removal removal;
    removal.intoTrash = true;
    for (const FileItem &item : items) {
        // An administrator item counts as gone itself even when it is marked contentsOnly;
        // `emptied` is for folders that the Trash loop cleared and left standing.
        if (removed.contains(item.url))
            (item.contentsOnly && !item.needsAdmin ? removal.emptied : removal.items).append(item.url);
    }
    Removals::announce(removal);

    // Removed items leave every list they are in; the others keep their order.
    const auto prune = [&removed](const QList<FileItem> &list) {
        QList<FileItem> kept = list;
        kept.removeIf([&removed](const FileItem &item) { return removed.contains(item.url); });
        return kept;
    };
    // The lists are read now, after the waits, so rows that a scan published in the meantime are
    // pruned as they stand and not overwritten with an older copy. With nothing removed, the
    // setters are not called at all.
    if (!removed.isEmpty()) {
        setCacheItems(prune(cacheItems()));
        setLogItems(prune(logItems()));
        setTempItems(prune(tempItems()));
        setAppCacheItems(prune(appCacheItems()));
        setSystemJunkItems(prune(systemJunkItems()));
        setDeveloperItems(prune(developerItems()));
        setBackupItems(prune(backupItems()));
    }
    // Gives the full number but at most three names: five failures read "5 Einträge … (a, b, c
    // …)", while two are both named without the dots.
    if (!failures.isEmpty()) {
        setMessage(QString::number(failures.size()) + QStringLiteral(" Einträge ließen sich nicht entfernen (")
                   + failures.mid(0, 3).join(QStringLiteral(", "))
                   + (failures.size() > 3 ? QStringLiteral(" …") : QString())
                   + QStringLiteral(
                       "). Meist benutzt ein Programm sie gerade – nach einem Neustart des Mac klappt es meist."));
    }
    // Counts paths and not items, so the same path given twice counts once.
    co_return int(removed.size());
}
