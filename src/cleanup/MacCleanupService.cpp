/*
 * Keeps the lists of removable files and the Trash figures that pages show, and carries out moving
 * to the Trash and emptying it. Slow disk work runs on worker threads inside coroutines; after
 * each wait the coroutine checks whether its run was stopped before it stores anything. Announced
 * removals come back through one signal, which prunes the lists and, once the Trash has been
 * measured, starts a new measurement. Folder watchers owned by the pages lead to that same
 * measurement, and changes arriving while it runs are merged into one more pass.
 */
#include "MacCleanupService.h"

#include "AppleScript.h"
#include "CleanupLog.h"
#include "Fd.h"
#include "FileManager.h"
#include "FileScanner.h"
#include "FileWalk.h"
#include "PathWatcher.h"
#include "TrashMoves.h"
#include "UnfinishedWork.h"
#include "Workspace.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QSet>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 sizeSum(const QList<FileItem> &items)
{
    qint64 sum = 0;
    for (const FileItem &item : items)
        sum += item.size;
    return sum;
}

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

const QString trashWatchName = QStringLiteral("trashWatch");

// Moving an entry in or out changes the folder's modification time; invalid when there is none.
QDateTime trashStamp() { return QFileInfo(FileScanner::trashFolder()).lastModified(); }

// Count (".DS_Store" left out) and size of the Trash; both absent when it cannot be listed (a link
// in the folder's place among others), the size alone when it is listed but cannot be measured.
std::pair<std::optional<qint64>, std::optional<int>> measureTrash(const QString &trash, const std::atomic<bool> *cancel)
{
    int error = 0;
    // The Trash's own entries: a link in its place is not listed through.
    const auto names = FileWalk::names(trash, false, &error);
    // Without names there is nothing to count, so the size is not tried either and the caller gets
    // two absent values.
    if (!names) {
        qCWarning(lcCleanup) << "cannot list the Trash" << trash << ":" << errorText(error);
        return {};
    }
    // Counted at the top level only: a folder with a thousand files is one entry, and "a", "b" and
    // ".DS_Store" give 2.
    const auto count =
        std::count_if(names->begin(), names->end(), [](const std::string &name) { return name != ".DS_Store"; });
    const auto size = FileScanner::folderSize(trash, cancel);
    if (!size) {
        // The cause: a link in the folder's place, or what opening it as the measurement does says.
        const QByteArray path = QFile::encodeName(trash);
        // lstat looks at the entry itself; stat would follow a link and report the folder behind
        // it.
        struct stat info {};
        const bool isLink = ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
        const Fd opened(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // errno means something only after a failed open, hence the 0 for a valid descriptor. It
        // has to be read before another call can overwrite it.
        const int error = opened.valid() ? 0 : errno;
        qCWarning(lcCleanup) << "cannot measure the Trash" << trash << ":"
                             << (isLink  ? QStringLiteral("a symbolic link, not a folder")
                                 : error ? errorText(error)
                                         : QStringLiteral("it cannot be listed"));
    }
    // An absent size is passed on beside a known count, so a page can still show how many entries
    // there are.
    return {size, int(count)};
}

// The Trash's entries by path, every one of them (a name that is not UTF-8 too, as it reads);
// none when it cannot be listed whole.
std::optional<QStringList> trashEntries(const QString &trash)
{
    // O_NOFOLLOW makes the open fail when a link stands in the folder's place, so entries of a
    // foreign folder can never pass for the Trash's own.
    Fd folder(::open(QFile::encodeName(trash).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    DIR *listing = folder.valid() ? ::fdopendir(folder.get()) : nullptr;
    // If fdopendir failed, it did not take the descriptor over, and that still belongs to folder.
    if (!listing)
        return std::nullopt;
    folder.release(); // closedir closes it
    QStringList paths;
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must be 0 before each call.
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            paths.append(trash + u'/' + QString::fromUtf8(entry->d_name));
        // Converting and appending the name may have set errno, which would make a complete
        // listing look broken.
        errno = 0;
    }
    // Read before closedir, which can change errno itself.
    const bool whole = errno == 0;
    ::closedir(listing);
    // A partial listing is withheld: compared with an earlier one, its missing entries would look
    // removed.
    return whole ? std::optional(paths) : std::nullopt;
}

// What the Finder took from the Trash, told to every list: the Trash emptied when nothing but
// ".DS_Store" is left; else each entry it held before and holds no more. Nothing without a
// listing after (what went cannot be proven).
Removal emptiedTrash(const QString &trash, const std::optional<QStringList> &held,
                     const std::optional<QStringList> &left)
{
    if (!left)
        return {};
    const QString store = trash + QStringLiteral("/.DS_Store");
    // all_of is true for an empty list too, so a Trash with no entries at all takes this path as
    // well.
    if (std::all_of(left->cbegin(), left->cend(), [&](const QString &path) { return path == store; }))
        return Removal({}, {trash});
    QStringList gone;
    // Without a listing from before there is nothing to compare, and gone stays empty. With "a"
    // and "b" held and "b" left, gone is just "a".
    if (held) {
        const QSet<QString> still(left->cbegin(), left->cend());
        for (const QString &path : *held) {
            if (!still.contains(path))
                gone.append(path);
        }
    }
    return Removal(gone);
}

} // namespace

MacCleanupService::MacCleanupService(QObject *parent)
    : QObject(parent)
{
    // The joined junk list and the total follow every list they are made of.
    for (auto signal : {&MacCleanupService::cacheItemsChanged, &MacCleanupService::logItemsChanged,
                        &MacCleanupService::tempItemsChanged, &MacCleanupService::appCacheItemsChanged,
                        &MacCleanupService::systemJunkItemsChanged}) {
        // One changed list thus sets off a chain: its own signal, then junkChanged, then
        // totalJunkChanged.
        connect(this, signal, this, &MacCleanupService::junkChanged);
    }
    connect(this, &MacCleanupService::junkChanged, this, &MacCleanupService::totalJunkChanged);
    // Browser items count towards the total but are not in the joined junk list, so they skip
    // junkChanged.
    connect(this, &MacCleanupService::browserItemsChanged, this, &MacCleanupService::totalJunkChanged);
    // What the program took away, from any page, leaves every list; its moves into the Trash
    // change figures already shown, which are read again (figures never measured stay the pages'
    // own to measure).
    connect(&Removals::instance(), &Removals::removed, this, [this](const Removal &removal) {
        // The lists are pruned first, without waiting for the Trash, whose new figures arrive
        // later from a worker thread.
        dropRemoved(removal);
        if (removal.intoTrash && m_trashMeasuredStamp)
            trashFolderChanged();
    });
}

// Lists: an equal list stays silent, a different one is announced once.
#define CLEARNOOK_LIST_SETTER(Type, name, member, signal) \
    void MacCleanupService::name(QList<Type> items)       \
    {                                                     \
        if (member.setItems(std::move(items)))            \
            emit signal();                                \
    }
CLEARNOOK_LIST_SETTER(FileItem, setLargeFiles, m_largeFiles, largeFilesChanged)
CLEARNOOK_LIST_SETTER(FileItem, setCacheItems, m_cacheItems, cacheItemsChanged)
CLEARNOOK_LIST_SETTER(FileItem, setLogItems, m_logItems, logItemsChanged)
CLEARNOOK_LIST_SETTER(FileItem, setTempItems, m_tempItems, tempItemsChanged)
CLEARNOOK_LIST_SETTER(FileItem, setAppCacheItems, m_appCacheItems, appCacheItemsChanged)
CLEARNOOK_LIST_SETTER(FileItem, setSystemJunkItems, m_systemJunkItems, systemJunkItemsChanged)
CLEARNOOK_LIST_SETTER(FileItem, setDeveloperItems, m_developerItems, developerItemsChanged)
CLEARNOOK_LIST_SETTER(FileItem, setBackupItems, m_backupItems, backupItemsChanged)
CLEARNOOK_LIST_SETTER(BrowserItem, setBrowserItems, m_browserItems, browserItemsChanged)
#undef CLEARNOOK_LIST_SETTER

bool MacCleanupService::cachesResultIsOld() const
{
    // No scan yet counts as old. The limit is one minute, exclusive: after 60,000 ms the result
    // still holds, after 60,001 ms it is old.
    const auto last = lastCachesScan();
    return !last || last->msecsTo(now()) > 60'000;
}

// Joins five lists in a fixed order. Large files, developer items and backups stay out, and so do
// not enter junkSize or totalJunk either.
QList<FileItem> MacCleanupService::junkItems() const
{
    QList<FileItem> joined;
    joined.reserve(cacheItems().size() + logItems().size() + tempItems().size() + appCacheItems().size()
                   + systemJunkItems().size());
    // The loop goes over pointers, so the lists are not copied once more before being joined.
    for (const auto *list : {&cacheItems(), &logItems(), &tempItems(), &appCacheItems(), &systemJunkItems()})
        joined.append(*list);
    return joined;
}

qint64 MacCleanupService::junkSize() const { return sizeSum(junkItems()); }

// Browser items of other kinds may be in the list, but they add nothing to this sum.
qint64 MacCleanupService::browserCacheSize() const
{
    qint64 sum = 0;
    for (const BrowserItem &item : browserItems()) {
        if (item.kind == BrowserItem::Kind::Cache)
            sum += item.size;
    }
    return sum;
}

// A Trash without a known size counts as 0: 300 bytes of junk and 200 of browser cache give 500
// until it is measured.
qint64 MacCleanupService::totalJunk() const { return junkSize() + browserCacheSize() + trashSize().value_or(0); }

double MacCleanupService::largeFilesSizeValue() const { return double(sizeSum(largeFiles())); }

QVariant MacCleanupService::lastCachesScanValue() const
{
    const auto last = lastCachesScan();
    return last ? QVariant(*last) : QVariant();
}

// An invalid value means the size is not known, which differs from a measured 0. The double holds
// byte counts exactly up to 2^53.
QVariant MacCleanupService::trashSizeValue() const
{
    const auto size = trashSize();
    return size ? QVariant(double(*size)) : QVariant();
}

QVariant MacCleanupService::trashCountValue() const
{
    const auto count = trashCount();
    return count ? QVariant(*count) : QVariant();
}

QVariant MacCleanupService::messageValue() const
{
    const auto text = message();
    return text ? QVariant(*text) : QVariant();
}

void MacCleanupService::setMessage(std::optional<QString> value, int page)
{
    // The same text can move to another page. Then set() sees no change, and the signal has to be
    // sent here so that the new page shows it.
    const bool moved = m_messagePage != page;
    // Stored before the text, so whoever reacts to the new text already reads the page it belongs
    // to.
    m_messagePage = page;
    if (!m_message.set(std::move(value)) && moved)
        emit messageChanged();
}

void MacCleanupService::setMessageValue(const QVariant &value)
{
    // undefined and null clear the message; anything else is its text.
    if (!value.isValid() || value.isNull())
        setMessage(std::nullopt);
    else
        setMessage(value.toString());
}

QCoro::Task<> MacCleanupService::scanLargeFiles()
{
    const Operation::Run run = m_largeFileSearch.start();
    // The settings as they are now; changing them during the search changes nothing.
    const qint64 minimumBytes = FileScanner::floorBytes(minimumMB());
    const bool wholeDisk = largeFilesWholeDisk();
    // The worker gets copies and its share of the cancel flag, never the service itself, so it
    // does not depend on the service's members while it runs.
    auto search = QtConcurrent::run([minimumBytes, wholeDisk, cancel = run.cancelFlag()] {
        return FileScanner::largeFiles(minimumBytes, wholeDisk, cancel.get());
    });
    QList<FileItem> found = co_await search;
    // A stopped search leaves the previous list and the scanned mark as they were.
    if (run.stopped())
        co_return;
    setLargeFiles(std::move(found));
    // Set after the list, so whoever reacts to the mark finds the results in place.
    m_hasScannedFiles.set(true);
}

QCoro::Task<> MacCleanupService::scanTrash()
{
    const Operation::Run run = m_trashMeasurement.start();
    const QString trash = FileScanner::trashFolder();
    // Taken before measuring. A change made during the measurement then leaves the folder with a
    // different stamp, and watchTrash sees that the figures are out of date.
    m_trashMeasuredStamp = trashStamp();
    auto measuring =
        QtConcurrent::run([trash, cancel = run.cancelFlag()] { return measureTrash(trash, cancel.get()); });
    const auto [size, count] = co_await measuring;
    if (run.stopped())
        co_return;
    // Absent values are stored too: a Trash that can no longer be read loses its old figures
    // instead of keeping them.
    m_trashSize.set(size);
    m_trashCount.set(count);
}

QCoro::Task<> MacCleanupService::emptyTrash()
{
    // Held until the coroutine ends, so it spans both listings, the Finder's work and the final
    // measurement.
    const UnfinishedWork::Guard unfinished{QStringLiteral("emptying the Trash")};
    const Operation::Run run = m_trashEmptying.start();
    // The Finder says only whether it failed: what went is what the Trash held and holds no more.
    const QString trash = FileScanner::trashFolder();
    // Must be complete before the Finder is asked, as it is the only record of what was there. A
    // run stopped during this wait empties nothing.
    auto listing = QtConcurrent::run(&trashEntries, trash);
    const std::optional<QStringList> held = co_await listing;
    if (run.stopped())
        co_return;
    // Synchronous on purpose: the Finder answers before anything else happens here.
    if (const auto script = AppleScript::make(QStringLiteral("tell application \"Finder\" to empty trash"))) {
        if (const auto error = script->execute()) {
            const QVariant number = error->value(QStringLiteral("NSAppleScriptErrorNumber"));
            qCWarning(lcCleanup) << "the Finder did not empty the Trash:" << number
                                 << error->value(QStringLiteral("NSAppleScriptErrorMessage")).toString();
            // The type is checked first because toLongLong would also convert other types, such as
            // text. Only an integer -1743 leads to the message about the Automation setting; other
            // errors get the general one.
            const bool isInteger = number.typeId() == QMetaType::Int || number.typeId() == QMetaType::LongLong;
            if (isInteger && number.toLongLong() == -1743) {
                setMessage(QStringLiteral("Clearnook darf den Finder noch nicht steuern. Erlaube es unter "
                                          "Systemeinstellungen › Datenschutz & Sicherheit › Automation."));
            } else {
                setMessage(QStringLiteral("Der Papierkorb konnte nicht geleert werden."));
            }
        }
    }
    // Listed again even after an error, since some entries may have gone before it occurred.
    auto relisting = QtConcurrent::run(&trashEntries, trash);
    const std::optional<QStringList> left = co_await relisting;
    if (run.stopped())
        co_return;
    // Goes through the shared announcement, which also reaches this object's own handler from the
    // constructor, so no list is pruned directly here.
    Removals::announce(emptiedTrash(trash, held, left));
    co_await scanTrash();
}

// Returns how many distinct paths are gone, not how many moves succeeded: with three moved, one
// already gone and one failed, the result is 4.
int MacCleanupService::moveToTrash(const QList<FileItem> &items)
{
    TrashMoves moves(lcCleanup);
    QSet<QString> moved;
    for (const FileItem &item : items) {
        // One already gone is gone, as the user wanted: it leaves the list too.
        if (const FileManager::Result result = moves.move(FileScanner::removalBase(item.url), item.url, item.seen);
            result || TrashMoves::isGone(result))
            moved.insert(item.url);
    }
    const int failures = moves.failures();
    // These three lists are pruned by exact path. The others are left to dropRemoved, which acts
    // when a removal is announced.
    pruneInPlace(m_largeFiles, moved, &MacCleanupService::largeFilesChanged);
    pruneInPlace(m_cacheItems, moved, &MacCleanupService::cacheItemsChanged);
    pruneInPlace(m_logItems, moved, &MacCleanupService::logItemsChanged);
    if (failures > 0) {
        setMessage(QString::number(failures)
                   + QStringLiteral(" Einträge konnten nicht in den Papierkorb gelegt werden. Meist schützt "
                                    "macOS sie, oder ein Programm benutzt sie gerade."));
    }
    return int(moved.size());
}

// Drops the entries whose path is in the set and puts the rest back. The signal goes out even when
// nothing matched, unlike in dropCovered.
template <typename Model>
void MacCleanupService::pruneInPlace(Model &model, const QSet<QString> &moved, void (MacCleanupService::*changed)())
{
    auto kept = model.items();
    kept.removeIf([&moved](const FileItem &item) { return moved.contains(item.url); });
    model.setItems(std::move(kept));
    emit(this->*changed)();
}

// Leaves out the items the removal covers and stays silent when there are none. The path field is
// passed as a member pointer, so the item type need not call it url.
template <typename Model, typename Item>
void MacCleanupService::dropCovered(Model &model, const Removal &removal, void (MacCleanupService::*changed)(),
                                    QString Item::*path)
{
    auto kept = model.items();
    if (kept.removeIf([&](const Item &item) { return removal.covers(item.*path); }) > 0) {
        model.setItems(std::move(kept));
        emit(this->*changed)();
    }
}

// Each list speaks for itself: a removal that touches only a cache item sends cacheItemsChanged
// and leaves the other lists quiet.
void MacCleanupService::dropRemoved(const Removal &removal)
{
    dropCovered(m_largeFiles, removal, &MacCleanupService::largeFilesChanged, &FileItem::url);
    dropCovered(m_cacheItems, removal, &MacCleanupService::cacheItemsChanged, &FileItem::url);
    dropCovered(m_logItems, removal, &MacCleanupService::logItemsChanged, &FileItem::url);
    dropCovered(m_tempItems, removal, &MacCleanupService::tempItemsChanged, &FileItem::url);
    dropCovered(m_appCacheItems, removal, &MacCleanupService::appCacheItemsChanged, &FileItem::url);
    dropCovered(m_systemJunkItems, removal, &MacCleanupService::systemJunkItemsChanged, &FileItem::url);
    dropCovered(m_developerItems, removal, &MacCleanupService::developerItemsChanged, &FileItem::url);
    dropCovered(m_backupItems, removal, &MacCleanupService::backupItemsChanged, &FileItem::url);
}

void MacCleanupService::reveal(const QString &path) { Workspace::revealInFinder({path}); }

void MacCleanupService::openTrash() { Workspace::openUrl(QUrl::fromLocalFile(FileScanner::trashFolder())); }

// A QCoro task starts at once, so the search has already run up to its first wait when launch
// receives it.
void MacCleanupService::startLargeFileSearch() { m_largeFileSearch.launch(scanLargeFiles()); }

void MacCleanupService::startTrashScan() { m_trashMeasurement.launch(scanTrash()); }

void MacCleanupService::startEmptyingTrash() { m_trashEmptying.launch(emptyTrash()); }

void MacCleanupService::watchTrash(QObject *page)
{
    // One watcher per page: a second call for the same page does nothing, so a change is not
    // reported twice.
    if (!page || page->findChild<PathWatcher *>(trashWatchName, Qt::FindDirectChildrenOnly))
        return;
    // The page is the parent, so the watcher ends with it even if unwatchTrash is never called.
    auto *watcher = new PathWatcher(FileScanner::trashFolder(), page);
    // The name is how the check above and unwatchTrash find the watcher again.
    watcher->setObjectName(trashWatchName);
    connect(watcher, &PathWatcher::changed, this, &MacCleanupService::trashFolderChanged);
    // Figures never measured are the pages' own to measure.
    if (m_trashMeasuredStamp && *m_trashMeasuredStamp != trashStamp())
        trashFolderChanged();
}

void MacCleanupService::unwatchTrash(QObject *page)
{
    // Without a watcher findChild gives null, and deleting null does nothing, so calling this
    // twice does no harm.
    if (page)
        delete page->findChild<PathWatcher *>(trashWatchName, Qt::FindDirectChildrenOnly);
}

// Merges bursts of changes. While a measurement is being followed, a change only sets a mark:
// three changes during one pass lead to one further pass, not three.
void MacCleanupService::trashFolderChanged()
{
    if (m_followingTrash)
        m_trashChangedAgain = true;
    else
        m_trashMeasurement.launch(followTrash());
}

QCoro::Task<> MacCleanupService::followTrash()
{
    // The service may be destroyed during the wait. The pointer then turns null, and no member may
    // be touched after that.
    QPointer self(this);
    // Set before the first wait, so a change that arrives during the measurement does not launch a
    // second loop.
    m_followingTrash = true;
    do {
        // Cleared before measuring, not after; otherwise a change reported during the measurement
        // would be wiped and its figures never read.
        m_trashChangedAgain = false;
        co_await scanTrash();
        if (!self)
            co_return;
    } while (m_trashChangedAgain);
    // Only now does the next change launch a new loop.
    m_followingTrash = false;
}

// Takes the untyped list and hands it to the typed overload. Values that cannot become a FileItem
// are skipped without a message and are missing from the returned count.
int MacCleanupService::moveToTrash(const QVariantList &items)
{
    QList<FileItem> records;
    records.reserve(items.size());
    for (const QVariant &value : items) {
        if (value.canConvert<FileItem>())
            records.append(value.value<FileItem>());
    }
    return moveToTrash(records);
}
