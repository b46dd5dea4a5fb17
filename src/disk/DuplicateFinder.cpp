#include "DuplicateFinder.h"
#include "DiskLog.h"

#include "FileManager.h"
#include "FileScanner.h"
#include "OpenPanel.h"
#include "ProgressRelay.h"
#include "TrashMoves.h"
#include "UnfinishedWork.h"
#include "Workspace.h"

#include <QCoroFuture>
#include <QFile>
#include <QPointer>
#include <QtConcurrent>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

// Whether `path` lies strictly inside one of `folders`: one look-up per ancestor.
bool insideAny(const QString &path, const QSet<QString> &folders)
{
    if (folders.isEmpty())
        return false;
    for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/', slash - 1)) {
        if (folders.contains(path.left(slash)))
            return true;
    }
    return folders.contains(QStringLiteral("/")) && path != QStringLiteral("/");
}

// A copy still there as the search found it: a file of the group's size, or a folder.
bool stillThere(const QString &path, const DupGroup &group)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return group.isFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode) && qint64(info.st_size) == group.size;
}

} // namespace

DuplicateFinder::DuplicateFinder(QObject *parent)
    : QObject(parent),
      m_scan([](const QList<DuplicateScanner::Root> &roots, qint64 minimumBytes,
                const DuplicateScanner::Progress &progress) {
          return DuplicateScanner::scan(roots, minimumBytes, progress);
      }),
      m_prove([](const QString &path, const QString &groupId, FileManager::Identity *found,
                 DuplicateScanner::Proven *proven) {
          return DuplicateScanner::holdsContent(path, groupId, found, nullptr, proven);
      }),
      m_chooseFolders([] {
          return OpenPanel::chooseFolders(QStringLiteral("Hinzufügen"),
                                          QStringLiteral("Welche Ordner soll Clearnook zusätzlich nach Doppelten "
                                                         "durchsuchen?"));
      })
{
    // What the program took away elsewhere leaves the groups too.
    connect(&Removals::instance(), &Removals::removed, this, &DuplicateFinder::dropRemoved);
}

void DuplicateFinder::dropRemoved(const Removal &removal)
{
    bool changed = false;
    for (QList<DupGroup> *list : {&m_fileGroups, &m_folderGroups}) {
        for (DupGroup &group : *list) {
            if (group.items.removeIf([&](const DupItem &item) { return removal.covers(item.url); }) > 0)
                changed = true;
        }
        list->removeIf([](const DupGroup &group) { return group.items.size() < 2; });
    }
    if (changed)
        emit groupsChanged();
}

qint64 DuplicateFinder::wasted() const
{
    qint64 sum = 0;
    for (const DupGroup &group : m_fileGroups)
        sum += group.wasted();
    for (const DupGroup &group : m_folderGroups)
        sum += group.wasted();
    return sum;
}

QList<DuplicateScanner::Root> DuplicateFinder::folders() const
{
    QList<DuplicateScanner::Root> roots;
    if (m_wholeDisk) {
        const FileScanner::LabelledFolder disk = FileScanner::wholeDisk();
        roots.push_back({disk.label, disk.path});
    } else {
        roots = DuplicateScanner::defaultFolders();
    }
    for (const QString &folder : m_extraFolders.get())
        roots.push_back({FileManager::displayName(folder), folder});
    return roots;
}

QCoro::Task<> DuplicateFinder::scan()
{
    const Operation::Run run = m_search.start();
    m_progress.set(QStringLiteral("Dateien werden gesucht …"));
    QPointer<DuplicateFinder> self(this);
    auto relay = std::make_shared<ProgressRelay>([self](const QString &text) {
        if (self)
            self->m_progress.set(text);
    });
    auto work = QtConcurrent::run([scan = m_scan, roots = folders(), floor = qint64(m_minimumKB.get()) * 1024, relay] {
        // Taken before the search looks: whatever changes in a folder copy from then on is newer.
        const std::int64_t scanned = FileManager::now();
        DuplicateScanner::Result result = scan(roots, floor, [relay](const QString &text) { relay->post(text); });
        // What each copy is now, for the move to check that it is still what was compared; a
        // folder copy also by what it holds, so that one changed since the search stays.
        for (QList<DupGroup> *groups : {&result.files, &result.folders}) {
            for (DupGroup &group : *groups) {
                for (DupItem &item : group.items)
                    item.seen = FileManager::scannedIdentityOf(item.url, -1, scanned);
            }
        }
        return result;
    });
    DuplicateScanner::Result result = co_await work;
    relay->finish();
    if (run.stopped() || !self)
        co_return;
    setGroups(std::move(result.files), std::move(result.folders));
    m_hasScanned.set(true);
}

void DuplicateFinder::startScan() { m_search.launch(scan()); }

void DuplicateFinder::setGroups(QList<DupGroup> files, QList<DupGroup> folders)
{
    m_fileGroups = std::move(files);
    m_folderGroups = std::move(folders);
    emit groupsChanged();
}

void DuplicateFinder::addFolder()
{
    const std::optional<QStringList> chosen = m_chooseFolders();
    if (!chosen)
        return;
    QStringList folders = m_extraFolders;
    for (const QString &folder : *chosen) {
        if (!folders.contains(folder))
            folders.push_back(folder);
    }
    m_extraFolders.set(folders);
}

void DuplicateFinder::removeFolder(const QString &path)
{
    QStringList folders = m_extraFolders;
    folders.removeAll(path);
    m_extraFolders.set(folders);
}

namespace {

// What moving the chosen copies came to, handed back from the worker.
struct TrashOutcome {
    qint64 freed = 0;
    QSet<QString> moved;        // copies now in the Trash
    QSet<QString> movedFolders; // of them, the folder copies
    QSet<QString> left;         // chosen copies that stayed for a failure: not moved, unproven, or their group's
    int keeperChanged = 0;      // groups left alone: the copy that stays changed or went since the search
    QSet<QString> gone;         // chosen copies no longer there: what the user wanted, no failure
    QStringList kept;           // refused copies beside their place, as the failure says it
};

// Moves the chosen copies of `files` and `folders` (the finder's groups as they were at the
// click) to the Trash: the worker's part, reading every copy it proves. Touches no service.
TrashOutcome moveChosenCopies(const QList<DupGroup> &files, const QList<DupGroup> &folders, const QSet<QString> &ticked,
                              const DuplicateFinder::Prove &prove, const std::function<void(const QString &)> &progress)
{
    TrashOutcome outcome;
    QSet<QString> tickedFolders;
    for (const DupGroup &group : folders) {
        for (const DupItem &item : group.items) {
            if (ticked.contains(item.url))
                tickedFolders.insert(item.url);
        }
    }
    const auto chosen = [&](const QString &url) { return ticked.contains(url) || insideAny(url, tickedFolders); };

    // Groups left whole: chosen, and no unchosen copy left as the search found it (so also every
    // group all of whose copies count as chosen, which is the user's choice; one whose unchosen
    // copies went since the search is left alone and told).
    QSet<QString> whole;   // group ids
    QSet<QString> keep;    // copies of those groups: no moved folder may take them along
    QSet<QString> orphans; // copies of the groups whose copies that stay went
    for (const QList<DupGroup> *list : {&files, &folders}) {
        for (const DupGroup &group : *list) {
            bool anyChosen = false;
            bool anyUnchosen = false;
            bool intactLeft = false;
            for (const DupItem &item : group.items) {
                if (chosen(item.url)) {
                    anyChosen = true;
                } else {
                    anyUnchosen = true;
                    intactLeft = intactLeft || stillThere(item.url, group);
                }
            }
            if (anyChosen && !intactLeft) {
                whole.insert(group.id);
                for (const DupItem &item : group.items) {
                    keep.insert(item.url);
                    if (anyUnchosen)
                        orphans.insert(item.url);
                }
                if (anyUnchosen) {
                    ++outcome.keeperChanged;
                    qCWarning(lcDisk).noquote()
                        << "group" << group.name << "left whole: the copies that were to stay are gone";
                }
            }
        }
    }
    // A chosen folder copy holding a copy that must stay stays itself.
    QSet<QString> holding;
    for (const QString &url : keep) {
        for (qsizetype slash = url.lastIndexOf(u'/'); slash > 0; slash = url.lastIndexOf(u'/', slash - 1)) {
            const QString folder = url.left(slash);
            holding.insert(folder);
            if (orphans.contains(url) && ticked.contains(folder))
                outcome.left.insert(folder);
        }
    }
    for (const QString &url : orphans) {
        if (ticked.contains(url))
            outcome.left.insert(url);
    }

    TrashMoves moves(lcDisk);
    struct Keeper {
        QString url;
        FileManager::Identity identity;
        DuplicateScanner::Proven proven;
    };
    // A copy holds its group's content now, as the same entry the search saw (where it kept one).
    const auto proven = [&](const DupGroup &group, const DupItem &item, FileManager::Identity &found,
                            DuplicateScanner::Proven &read) {
        progress(QStringLiteral("„%1“ wird geprüft …").arg(FileManager::displayName(item.url)));
        return prove(item.url, group.id, &found, &read)
               && (item.seen.inode == 0 || (found.device == item.seen.device && found.inode == item.seen.inode));
    };
    // The copy that stays, proven now; none when no unchosen copy still holds the content.
    const auto provenKeeper = [&](const DupGroup &group) -> std::optional<Keeper> {
        for (const DupItem &item : group.items) {
            if (chosen(item.url) || insideAny(item.url, outcome.movedFolders))
                continue;
            Keeper keeper{item.url, {}, {}};
            if (proven(group, item, keeper.identity, keeper.proven))
                return keeper;
            qCWarning(lcDisk).noquote() << "kept copy" << item.url << "no longer holds what the search compared";
        }
        return std::nullopt;
    };
    const auto moveChosen = [&](const QList<DupGroup> &list) {
        for (const DupGroup &group : list) {
            if (whole.contains(group.id))
                continue;
            QList<DupItem> toMove;
            for (const DupItem &item : group.items) {
                if (insideAny(item.url, outcome.movedFolders))
                    continue; // went with the folder copy that held it
                if (!ticked.contains(item.url) || holding.contains(item.url) || keep.contains(item.url))
                    continue;
                // A chosen copy that is gone already is what the user wanted: it leaves the list.
                if (FileManager::identityOf(item.url).kind == FileManager::Identity::Kind::Unknown) {
                    qCInfo(lcDisk).noquote() << "not moved to the Trash:" << item.url << "is gone already";
                    outcome.gone.insert(item.url);
                    continue;
                }
                toMove.push_back(item);
            }
            if (toMove.isEmpty())
                continue;
            // Looked for before the group's first move, and only then.
            const std::optional<Keeper> keeper = provenKeeper(group);
            bool keeperHolds = bool(keeper);
            for (const DupItem &item : std::as_const(toMove)) {
                FileManager::Identity found;
                DuplicateScanner::Proven read;
                if (keeperHolds && (!proven(group, item, found, read) || found == keeper->identity)) {
                    qCWarning(lcDisk).noquote()
                        << "skipped:" << item.url << "(it no longer holds what the search compared)";
                    outcome.left.insert(item.url);
                    continue;
                }
                // The copy that stays must still be as it was proven, now that this one was read
                // (seconds, for a large copy), and so must this one.
                if (keeperHolds && !DuplicateScanner::stillAsProven(keeper->url, keeper->proven)) {
                    qCWarning(lcDisk).noquote()
                        << "kept copy" << keeper->url << "changed while" << item.url << "was read";
                    keeperHolds = false;
                }
                if (!keeperHolds) {
                    outcome.left.insert(item.url);
                    continue;
                }
                if (!DuplicateScanner::stillAsProven(item.url, read)) {
                    qCWarning(lcDisk).noquote() << "skipped:" << item.url << "(it changed after it was read)";
                    outcome.left.insert(item.url);
                    continue;
                }
                if (const FileManager::Result result =
                        moves.move(FileScanner::removalBase(item.url), item.url, item.seen)) {
                    outcome.freed += group.size;
                    outcome.moved.insert(item.url);
                    if (group.isFolder)
                        outcome.movedFolders.insert(item.url);
                } else {
                    outcome.left.insert(item.url);
                    if (!result.keptAt.isEmpty())
                        outcome.kept << result.description;
                }
            }
            if (!keeperHolds) {
                ++outcome.keeperChanged;
                if (!keeper)
                    qCWarning(lcDisk).noquote()
                        << "group" << group.name << "left whole: no copy that stays holds its content any more";
            }
        }
    };
    // Folders first: a chosen file inside a moved folder copy goes with it and counts once.
    moveChosen(folders);
    moveChosen(files);
    return outcome;
}

} // namespace

void DuplicateFinder::setGroupsAfterTrash(const QSet<QString> &moved, const QSet<QString> &movedFolders)
{
    const auto prune = [&](QList<DupGroup> &list) {
        for (DupGroup &group : list) {
            group.items.removeIf(
                [&](const DupItem &item) { return moved.contains(item.url) || insideAny(item.url, movedFolders); });
        }
        list.removeIf([](const DupGroup &group) { return group.items.size() < 2; });
    };
    prune(m_fileGroups);
    prune(m_folderGroups);
    emit groupsChanged();
}

QCoro::Task<qint64> DuplicateFinder::trash(QSet<QString> ticked)
{
    // Quitting waits for the moves: each copy is either moved whole or left as it was.
    const UnfinishedWork::Guard unfinished{QStringLiteral("moving duplicate copies to the Trash")};
    Operation::Run run = m_trashing.start();
    if (!run)
        co_return 0;
    QPointer<DuplicateFinder> self(this);
    m_progress.set(QStringLiteral("Kopien werden geprüft …"));
    auto relay = std::make_shared<ProgressRelay>([self](const QString &text) {
        if (self)
            self->m_progress.set(text);
    });
    auto work = QtConcurrent::run(
        [files = m_fileGroups, folders = m_folderGroups, ticked = std::move(ticked), prove = m_prove, relay] {
            return moveChosenCopies(files, folders, ticked, prove, [relay](const QString &text) { relay->post(text); });
        });
    const TrashOutcome outcome = co_await work;
    relay->finish();
    if (run.stopped() || !self)
        co_return outcome.freed;
    setGroupsAfterTrash(outcome.moved | outcome.gone, outcome.movedFolders);
    Removals::announce(Removal(QStringList(outcome.gone.cbegin(), outcome.gone.cend())));
    QString text;
    if (!outcome.left.isEmpty())
        text =
            QString::number(outcome.left.size()) + QStringLiteral(" Kopien ließen sich nicht in den Papierkorb legen.");
    if (outcome.keeperChanged > 0)
        text += (text.isEmpty() ? QString() : QStringLiteral(" "))
                + (outcome.keeperChanged == 1
                       ? QStringLiteral("Bei 1 Gruppe ist die Kopie, die bleiben soll, seit der Suche geändert oder "
                                        "nicht mehr da – ihre gewählten Kopien bleiben sicherheitshalber erhalten.")
                       : QStringLiteral("Bei %1 Gruppen sind die Kopien, die bleiben sollen, seit der Suche geändert "
                                        "oder nicht mehr da – ihre gewählten Kopien bleiben sicherheitshalber "
                                        "erhalten.")
                             .arg(outcome.keeperChanged));
    if (!outcome.kept.isEmpty())
        text += QStringLiteral("\n\n") + outcome.kept.join(QLatin1Char('\n'));
    if (!text.isEmpty())
        m_message.set(text);
    run.end();
    emit trashFinished(double(outcome.freed));
    co_return outcome.freed;
}

void DuplicateFinder::startTrashing(const QStringList &chosen)
{
    m_trashing.launch([](QCoro::Task<qint64> moving) -> QCoro::Task<> {
        co_await std::move(moving);
    }(trash(QSet<QString>(chosen.begin(), chosen.end()))));
}

void DuplicateFinder::revealInFinder(const QString &path) const { Workspace::revealInFinder({path}); }

QString DuplicateFinder::displayName(const QString &path) const { return FileManager::displayName(path); }
