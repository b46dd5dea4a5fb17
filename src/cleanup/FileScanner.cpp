/*
 * Finds and measures files that can be cleaned up: the entries of one folder, or large files below
 * several roots. children() lists a folder, measures its entries in one shared walk and gives them
 * readable names; largeFiles() walks each root and keeps what reaches the minimum size. Both count
 * allocated bytes rather than file lengths and return the largest first. Links are measured
 * neither as files nor as folders. Identities come straight from the walk for large files, and
 * through keepIdentities() for other lists.
 */
#include "FileScanner.h"

#include "Bundle.h"
#include "Fd.h"
#include "FileWalk.h"
#include "FolderSize.h"
#include "Packages.h"
#include "Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileScanner {

namespace {

// Names are UTF-8 on the disk as everywhere a path is built.
QString appended(const QString &folder, const char *component)
{
    // The root already ends in a slash: "/" and "Users" give "/Users", not "//Users".
    return folder == QLatin1String("/") ? QLatin1Char('/') + QString::fromUtf8(component)
                                        : folder + QLatin1Char('/') + QString::fromUtf8(component);
}

std::optional<QDateTime> dateOf(const struct stat &info)
{
    // Seconds and nanoseconds become whole milliseconds, the rest cut off: 5 s and 1,999,999 ns
    // give 5001.
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000,
                                          Qt::UTC);
}

// Whether `path` is a folder that can be listed; a link is not listed through.
bool isListableFolder(const QByteArray &path)
{
    // The flags make the open fail for a link in the last place and for anything that is no
    // folder, so no separate test can be overtaken by a change on the disk.
    Fd fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return false;
    DIR *folder = ::fdopendir(fd.get());
    if (!folder)
        return false;
    // From here the descriptor belongs to the stream. Without the release it would be closed
    // twice, the second time perhaps as another thread's file.
    fd.release(); // the listing closes it
    // An empty folder normally still lists "." and "..", so no entry at all means that reading
    // failed.
    const bool listable = ::readdir(folder) != nullptr;
    ::closedir(folder);
    return listable;
}

// The bytes of regular files below each of `names` in `folder`, from one parallel walk of the
// whole folder: measuring entry by entry would walk most of them on one thread. Empty when the
// folder is itself a link, which the walk does not enter.
std::vector<qint64> entrySizes(const QString &folder, const std::vector<std::string> &names)
{
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    // The keys point into the strings of names, which must stay unchanged during the walk. Numbers
    // start at 1, because 0 marks an entry that has inherited none.
    std::unordered_map<std::string_view, std::uint64_t> index;
    for (std::size_t i = 0; i < names.size(); ++i)
        index.emplace(names[i], i + 1);
    FileWalk::Options options;
    // One row for each worker, so the threads add without a lock. The rows are counted from the
    // same options the walk gets, as the worker number indexes them.
    std::vector<std::vector<qint64>> totals(std::size_t(FileWalk::workerCount(options)),
                                            std::vector<qint64>(names.size(), 0));
    FileWalk::walkParallel(folder, options, [&](const FileWalk::Entry &entry, int worker, bool &) {
        // Each entry of the folder hands its number down to everything below it.
        std::uint64_t number = entry.fromFolder;
        // Entries directly in the folder carry no number and are found by name. With names "a" and
        // "b", folder "b" gets 2, and a file anywhere below it inherits 2 and adds to column 1.
        if (number == 0) {
            const auto found = index.find(entry.name);
            // A name not asked for, such as a hidden one that children() took out, is not walked
            // into.
            if (found == index.end())
                return FileWalk::Step::SkipDescendants;
            number = found->second;
        }
        if (entry.kind == FileWalk::Kind::Folder)
            entry.handDown = number;
        else if (entry.kind == FileWalk::Kind::Regular)
            totals[std::size_t(worker)][number - 1] += entry.allocated;
        return FileWalk::Step::Continue;
    });
    std::vector<qint64> sizes(names.size(), 0);
    // Runs after the walk has returned, when no worker writes to the rows any more.
    for (const auto &worker : totals) {
        for (std::size_t i = 0; i < sizes.size(); ++i)
            sizes[i] += worker[i];
    }
    return sizes;
}

// folderSize() of an entry whose folder total the walk gave.
std::optional<qint64> entrySize(const QString &path, qint64 walked)
{
    // The walked total stands for folders that can be listed. A regular file is measured by
    // itself; a link, a folder that cannot be listed or an entry gone meanwhile gives no size.
    const QByteArray encoded = QFile::encodeName(path);
    if (isListableFolder(encoded))
        return walked;
    const auto values = sizeValues(path);
    if (!values || !values->isRegularFile)
        return std::nullopt;
    return sizeOf(*values);
}

} // namespace

QString removalBase(const QString &path)
{
    // The added slash keeps a neighbour out: with the home "/home/a", "/home/a/x" is inside and
    // "/home/ab/x" is not. The home folder itself gets "/" as its base.
    const QString &folder = home();
    return path.startsWith(folder + QLatin1Char('/')) ? folder : QStringLiteral("/");
}

void keepIdentities(QList<FileItem> &items, std::int64_t scanned)
{
    for (FileItem &item : items) {
        // Simulator runtimes and devices keep an empty identity.
        if (!item.simRuntimeID && !item.simDeviceID)
            item.seen = FileManager::scannedIdentityOf(item.url, item.size, scanned);
    }
}

void sortLargestFirst(QList<FileItem> &items)
{
    // Stable, so that items of equal size keep the order in which they were found.
    std::stable_sort(items.begin(), items.end(), [](const FileItem &a, const FileItem &b) { return a.size > b.size; });
}

QString ownBundleIdentifier()
{
    // The dash stands for a missing bundle or identifier, so callers always have a text to compare
    // with.
    const auto own = Bundle::main();
    return own ? own->identifier().value_or(QStringLiteral("-")) : QStringLiteral("-");
}

QString cacheFolder()
{
    // Built at the first call and kept: a later change of the home folder would not show. The two
    // functions below do the same.
    static const QString folder = home() + QStringLiteral("/Library/Caches");
    return folder;
}

QString logsFolder()
{
    static const QString folder = home() + QStringLiteral("/Library/Logs");
    return folder;
}

QString trashFolder()
{
    static const QString folder = home() + QStringLiteral("/.Trash");
    return folder;
}

LabelledFolder wholeDisk() { return {QStringLiteral("Macintosh HD"), QStringLiteral("/")}; }

// Takes the first size known, from the space used on the disk down to the length. A file of 1 byte
// that fills a 4096-byte block counts as 4096; with no value at all the size is 0.
qint64 sizeOf(const SizeValues &values)
{
    if (values.totalAllocated)
        return *values.totalAllocated;
    if (values.allocated)
        return *values.allocated;
    return values.logical.value_or(0);
}

// Describes the entry itself, so a link is no regular file. st_blocks counts units of 512 bytes
// whatever the block size of the file system: 8 blocks are 4096 bytes.
std::optional<SizeValues> sizeValues(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    SizeValues values;
    values.isRegularFile = S_ISREG(info.st_mode);
    // This file system keeps no resource forks: the total and the data allocation are the same.
    values.totalAllocated = qint64(info.st_blocks) * 512;
    values.allocated = values.totalAllocated;
    values.logical = qint64(info.st_size);
    values.modified = dateOf(info);
    return values;
}

std::optional<qint64> folderSize(const QString &path, const std::atomic<bool> *cancel)
{
    // Whether it lists as a folder decides the way; a link is not listed through.
    if (isListableFolder(QFile::encodeName(path)))
        return FolderSize::allocated(path, 0, cancel);
    // Reached by files, links and folders that cannot be listed; the last two give no size, which
    // differs from a size of 0. cancel has no effect here.
    const auto values = sizeValues(path);
    if (!values || !values->isRegularFile)
        return std::nullopt;
    return sizeOf(*values);
}

QList<FileItem> children(const QString &folder, const QString &label)
{
    return children(folder, label, ownBundleIdentifier());
}

QList<FileItem> children(const QString &folder, const QString &label, const QString &ownIdentifier)
{
    auto listed = FileWalk::names(folder);
    // A folder that cannot be listed looks the same to the caller as an empty one.
    if (!listed)
        return {};
    std::vector<std::string> &names = *listed;
    // Done before the measuring, so that names and walked share their indexes and hidden entries
    // cost no walk.
    std::erase_if(names, [](const std::string &name) { return name.front() == '.'; });

    const std::vector<qint64> walked = entrySizes(folder, names);
    QList<FileItem> items;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string &name = names[i];
        const QString entryName = QString::fromStdString(name);
        // The program's own entry, named after its bundle identifier, is not offered.
        if (entryName == ownIdentifier)
            continue;
        const QString path = appended(folder, name.c_str());
        // No totals come back when the folder is itself a link or has gone since the listing. Each
        // entry is then measured in a walk of its own, which is slower but gives the sizes.
        const auto size = walked.empty() ? folderSize(path) : entrySize(path, walked[i]);
        // Entries without a size and those that take no space are both left out.
        if (!size || *size < 1)
            continue;
        FileItem item;
        item.url = path;
        item.name = friendlyName(path);
        item.location = label;
        item.size = *size;
        // An entry that vanished after it was measured stays in the list, without a date.
        if (const auto values = sizeValues(path))
            item.modified = values->modified;
        items.append(std::move(item));
    }
    sortLargestFirst(items);
    return items;
}

QString friendlyName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Bundle identifiers contain dots, so a name without one is shown as it is and the look-up is
    // spared.
    if (!name.contains(QLatin1Char('.')))
        return name;
    const auto application = applicationFor(name);
    if (!application)
        return name;
    // The Finder's name of the application: its folder name, shown without ".app".
    QString shown = QFileInfo(*application).fileName();
    // Cuts the four characters of the ending: "/Applications/Safari.app" is shown as "Safari".
    if (shown.endsWith(QLatin1String(".app")))
        shown.chop(4);
    return shown;
}

QList<LabelledFolder> largeFileFolders()
{
    // The labels are what the user reads; the folders on the disk keep their English names.
    // largeFiles() puts the label in place of the path.
    const QString folder = home();
    return {
        {QStringLiteral("Downloads"), appended(folder, "Downloads")},
        {QStringLiteral("Schreibtisch"), appended(folder, "Desktop")},
        {QStringLiteral("Dokumente"), appended(folder, "Documents")},
        {QStringLiteral("Filme"), appended(folder, "Movies")},
        {QStringLiteral("Musik"), appended(folder, "Music")},
    };
}

QList<FileItem> largeFiles(qint64 minimumBytes, bool wholeDiskScope, const std::atomic<bool> *cancel)
{
    const QList<LabelledFolder> roots = wholeDiskScope ? QList<LabelledFolder>{wholeDisk()} : largeFileFolders();
    return largeFiles(roots, minimumBytes, wholeDiskScope, home(), 0, cancel);
}

QList<FileItem> largeFiles(const QList<LabelledFolder> &roots, qint64 minimumBytes, bool wholeDiskScope,
                           const QString &homePath, int workers, const std::atomic<bool> *cancel)
{
    // Worked out once for all roots, since the visitor asks for every entry of a whole-disk scan.
    const auto excluded = excludedLocationBytes(homePath);
    FileWalk::Options options;
    options.skipHidden = true;
    options.skipPackageContents = true;
    // A file inside a package is never offered: removing it would break the package. Folders
    // shaped as bundles count too, whatever their extension.
    options.packages = std::make_shared<const Packages::Rule>(Packages::rule(homePath, true));
    options.workers = workers;
    options.cancel = cancel;

    QList<FileItem> found;
    for (const LabelledFolder &root : roots) {
        // The visitor reads the shared values and changes none of them; what it finds it returns,
        // and collect() gathers it.
        const std::function<std::pair<FileWalk::Step, std::optional<FileItem>>(const FileWalk::Entry &)> visit =
            [&](const FileWalk::Entry &entry) -> std::pair<FileWalk::Step, std::optional<FileItem>> {
            // Comes before the test for regular files, so that an excluded folder is cut off with
            // everything below it.
            if (wholeDiskScope && isExcludedFromDiskScan(entry.path, excluded))
                return {FileWalk::Step::SkipDescendants, std::nullopt};
            if (entry.kind != FileWalk::Kind::Regular)
                return {FileWalk::Step::Continue, std::nullopt};
            // Both allocation fields get the allocated bytes, so the minimum applies to the space
            // used: a sparse file 10 GB long that occupies 1 MB counts as 1 MB.
            const qint64 size = sizeOf({true, entry.allocated, entry.allocated, entry.size, std::nullopt});
            if (!reachesFloor(size, minimumBytes))
                return {FileWalk::Step::Continue, std::nullopt};
            const std::string_view path = entry.path;
            const size_t slash = path.rfind('/');
            // For a file directly in the root the slash is at 0, and one character is kept so that
            // the parent is "/" and not empty. "/a/b.mov" has its slash at 2 and gives "/a".
            QString parent = QString::fromUtf8(path.substr(0, slash == 0 ? 1 : slash));
            FileItem item;
            item.url = QString::fromUtf8(path);
            item.name = QString::fromUtf8(entry.name);
            // Below a labelled root the label replaces the path: a file in the subfolder "Trips"
            // of the downloads folder is shown in "Downloads/Trips".
            if (wholeDiskScope)
                item.location = readableLocation(parent, homePath);
            else
                item.location = parent.replace(root.path, root.label);
            item.size = size;
            if (entry.modifiedMs)
                item.modified = QDateTime::fromMSecsSinceEpoch(*entry.modifiedMs, Qt::UTC);
            // Taken from the same visit as the size, so the later check at removal compares with
            // exactly the file that was measured.
            item.seen = {FileManager::Identity::Kind::File, entry.device, entry.inode, entry.size, entry.changedNs};
            return {FileWalk::Step::Continue, std::move(item)};
        };
        found.append(FileWalk::collect<FileItem>(root.path, options, visit));
    }
    // Each root's finds were appended one after another; sorting here ranks them across all roots.
    sortLargestFirst(found);
    return found;
}

} // namespace FileScanner
