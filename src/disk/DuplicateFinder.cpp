#include "DuplicateFinder.h"
#include "DiskLog.h"

#include "FileManager.h"
#include "FileScanner.h"
#include "OpenPanel.h"
#include "ProgressRelay.h"
#include "TrashMoves.h"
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
        DuplicateScanner::Result result = scan(roots, floor, [relay](const QString &text) { relay->post(text); });
        // What each copy is now, for the move to check that it is still what was compared.
        for (QList<DupGroup> *groups : {&result.files, &result.folders}) {
            for (DupGroup &group : *groups) {
                for (DupItem &item : group.items)
                    item.seen = FileManager::identityOf(item.url);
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

qint64 DuplicateFinder::trash(const QSet<QString> &ticked)
{
    QSet<QString> tickedFolders;
    for (const DupGroup &group : m_folderGroups) {
        for (const DupItem &item : group.items) {
            if (ticked.contains(item.url))
                tickedFolders.insert(item.url);
        }
    }
    const auto chosen = [&](const QString &url) { return ticked.contains(url) || insideAny(url, tickedFolders); };

    // Groups left whole: chosen, and no unchosen copy left as the search found it (so also every
    // group all of whose copies count as chosen).
    QSet<QString> whole; // group ids
    QSet<QString> keep;  // copies of those groups: no moved folder may take them along
    for (const QList<DupGroup> *list : {&m_fileGroups, &m_folderGroups}) {
        for (const DupGroup &group : *list) {
            bool anyChosen = false;
            bool intactLeft = false;
            for (const DupItem &item : group.items) {
                if (chosen(item.url))
                    anyChosen = true;
                else if (stillThere(item.url, group))
                    intactLeft = true;
            }
            if (anyChosen && !intactLeft) {
                whole.insert(group.id);
                for (const DupItem &item : group.items)
                    keep.insert(item.url);
            }
        }
    }
    // A chosen folder copy holding a copy that must stay stays itself.
    QSet<QString> holding;
    for (const QString &url : keep) {
        for (qsizetype slash = url.lastIndexOf(u'/'); slash > 0; slash = url.lastIndexOf(u'/', slash - 1))
            holding.insert(url.left(slash));
    }

    qint64 freed = 0;
    TrashMoves moves(lcDisk);
    int unproven = 0; // chosen copies that no longer hold their group's content
    QSet<QString> movedFolders;
    QStringList gone; // chosen copies no longer there
    // A copy holds its group's content now, as the same entry the search saw (where it kept one).
    const auto proven = [](const DupGroup &group, const DupItem &item, FileManager::Identity &found) {
        return DuplicateScanner::holdsContent(item.url, group.id, &found)
               && (item.seen.inode == 0 || (found.device == item.seen.device && found.inode == item.seen.inode));
    };
    // The copy that stays, proven now; none when no unchosen copy still holds the content.
    const auto provenKeeper = [&](const DupGroup &group) -> std::optional<FileManager::Identity> {
        for (const DupItem &item : group.items) {
            if (chosen(item.url) || insideAny(item.url, movedFolders))
                continue;
            FileManager::Identity found;
            if (proven(group, item, found))
                return found;
            qCWarning(lcDisk).noquote() << "kept copy" << item.url << "no longer holds what the search compared";
        }
        return std::nullopt;
    };
    const auto moveChosen = [&](QList<DupGroup> &list) {
        for (DupGroup &group : list) {
            if (whole.contains(group.id))
                continue;
            // Looked for before the group's first move, and only then.
            std::optional<std::optional<FileManager::Identity>> keeper;
            QList<DupItem> left;
            for (const DupItem &item : group.items) {
                if (insideAny(item.url, movedFolders))
                    continue; // went with the folder copy that held it
                if (!ticked.contains(item.url) || holding.contains(item.url) || keep.contains(item.url)) {
                    left.push_back(item);
                    continue;
                }
                // A chosen copy that is gone already is what the user wanted: it leaves the list.
                if (FileManager::identityOf(item.url).kind == FileManager::Identity::Kind::Unknown) {
                    qCInfo(lcDisk).noquote() << "not moved to the Trash:" << item.url << "is gone already";
                    gone.append(item.url);
                    continue;
                }
                if (!keeper) {
                    keeper = provenKeeper(group);
                    if (!*keeper)
                        qCWarning(lcDisk).noquote()
                            << "group" << group.name << "left whole: no copy that stays holds its content any more";
                }
                FileManager::Identity found;
                if (!*keeper) {
                    left.push_back(item);
                    continue;
                }
                if (!proven(group, item, found) || found == **keeper) {
                    qCWarning(lcDisk).noquote()
                        << "skipped:" << item.url << "(it no longer holds what the search compared)";
                    ++unproven;
                    left.push_back(item);
                    continue;
                }
                if (moves.move(FileScanner::removalBase(item.url), item.url, item.seen)) {
                    freed += group.size;
                    if (group.isFolder)
                        movedFolders.insert(item.url);
                } else {
                    left.push_back(item);
                }
            }
            group.items = std::move(left);
        }
    };
    // Folders first: a chosen file inside a moved folder copy goes with it and counts once.
    moveChosen(m_folderGroups);
    moveChosen(m_fileGroups);
    if (!movedFolders.isEmpty()) {
        for (DupGroup &group : m_folderGroups)
            group.items.removeIf([&](const DupItem &item) { return insideAny(item.url, movedFolders); });
    }
    const auto thin = [](QList<DupGroup> &list) {
        list.removeIf([](const DupGroup &group) { return group.items.size() < 2; });
    };
    thin(m_fileGroups);
    thin(m_folderGroups);
    emit groupsChanged();
    Removals::announce(Removal(gone));
    if (moves.failures() + unproven > 0)
        m_message.set(QString::number(moves.failures() + unproven)
                      + QStringLiteral(" Kopien ließen sich nicht in den Papierkorb legen."));
    return freed;
}

double DuplicateFinder::trashChosen(const QStringList &chosen)
{
    return double(trash(QSet<QString>(chosen.begin(), chosen.end())));
}

void DuplicateFinder::revealInFinder(const QString &path) const { Workspace::revealInFinder({path}); }

QString DuplicateFinder::displayName(const QString &path) const { return FileManager::displayName(path); }
