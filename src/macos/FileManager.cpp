#include "FileManager.h"

#include "Fd.h"
#include "FileFlags.h"
#include "MacosLog.h"
#include "MacsimFlags.h"
#include "MacsimTool.h"
#include "UserFolders.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using UserFolders::userHome;

// The user's Trash, made with 0700 when missing. Never a link: a link there would lead the
// move out of the home.
int openTrash()
{
    const QByteArray home = userHome();
    if (home.isEmpty())
        return -1;
    const Fd homeFd(::open(home.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!homeFd.valid())
        return -1;
    if (::mkdirat(homeFd.get(), ".Trash", 0700) == 0)
        ::fchmodat(homeFd.get(), ".Trash", 0700, 0);
    else if (errno != EEXIST)
        return -1;
    return ::openat(homeFd.get(), ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// "Bericht.pdf" → ("Bericht", ".pdf"); "archive.tar.gz" → ("archive.tar", ".gz"); ".profile",
// "Fotos" → (the name, "").
std::pair<QByteArray, QByteArray> splitExtension(const QByteArray &name)
{
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || dot == name.size() - 1)
        return {name, {}};
    return {name.left(dot), name.mid(dot)};
}

QByteArray timeOfMove()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Read once: names are asked for whole folder listings at a time.
const QString &homePath()
{
    static const QString home = QFile::decodeName(userHome());
    return home;
}

enum class Verb { Trash, Remove };

// The Finder's sentence for an item it could not move to the Trash or remove.
FileManager::Result failure(int error, const QString &path, Verb verb)
{
    if (error == 0)
        error = EIO; // a failure without a number is still a failure
    QString name = path;
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty())
        name = path;
    const QString action =
        verb == Verb::Trash ? QStringLiteral("in den Papierkorb gelegt") : QStringLiteral("entfernt");
    QString reason;
    switch (error) {
    case EACCES:
    case EPERM:
        reason = QStringLiteral(", da du nicht die nötigen Zugriffsrechte hast");
        break;
    case ENOENT:
        reason = QStringLiteral(", da es nicht existiert");
        break;
    case EBUSY:
    case ETXTBSY:
        reason = QStringLiteral(", da es gerade verwendet wird");
        break;
    case EROFS:
        reason = QStringLiteral(", da das Volume schreibgeschützt ist");
        break;
    case EXDEV:
        reason = QStringLiteral(", da es auf einem anderen Volume liegt");
        break;
    default:
        break;
    }
    return {FileManager::macErrorNumber(error),
            QStringLiteral("„%1“ konnte nicht %2 werden%3.").arg(name, action, reason),
            QString::fromLocal8Bit(std::strerror(error)),
            {}};
}

// Removes the entry `name` of the folder `parent`, and first everything in it when it is a folder;
// links are never followed. A folder that is no longer `expected` (device and inode) is left alone.
// 0 when done, else the first error.
int removeAt(int parent, const char *name, const struct stat *expected = nullptr)
{
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(parent, name, 0) == 0 ? 0 : errno;

    // Opened without following: a link put in the folder's place meanwhile fails here.
    Fd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return errno;
    struct stat opened {};
    if (expected
        && (::fstat(fd.get(), &opened) != 0 || opened.st_dev != expected->st_dev || opened.st_ino != expected->st_ino))
        return ESTALE;
    DIR *listing = ::fdopendir(fd.get());
    if (!listing)
        return errno;
    fd.release(); // the listing closes it
    int error = 0;
    // Names first, removals after: removing while reading a folder may skip entries.
    std::vector<QByteArray> names;
    errno = 0;
    // Listed through the descriptor the removal holds, not by path (FileWalk::names).
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    error = errno;
    for (const QByteArray &inner : names) {
        if (error)
            break;
        error = removeAt(::dirfd(listing), inner.constData());
    }
    ::closedir(listing);
    if (error)
        return error;
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

FileManager::Identity::Kind kindOf(mode_t mode)
{
    using Kind = FileManager::Identity::Kind;
    return S_ISREG(mode) ? Kind::File : S_ISDIR(mode) ? Kind::Folder : S_ISLNK(mode) ? Kind::Link : Kind::Other;
}

std::int64_t changeTimeOf(const struct stat &info)
{
    return std::int64_t(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
}

// Adds up the files below the open folder `folder` into `bytes` and fails on the first entry
// changed after `scanned` (-1: not kept), on a folder it cannot list, or below `depth` levels.
bool unchangedBelow(int folder, std::int64_t scanned, std::int64_t &bytes, int depth)
{
    if (depth <= 0)
        return false;
    const int own = ::dup(folder);
    if (own < 0)
        return false;
    DIR *listing = ::fdopendir(own);
    if (!listing) {
        ::close(own);
        return false;
    }
    std::vector<QByteArray> folders;
    bool unchanged = true;
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
            || (scanned >= 0 && changeTimeOf(info) > scanned)) {
            unchanged = false;
            break;
        }
        if (S_ISREG(info.st_mode))
            bytes += std::int64_t(info.st_blocks) * 512;
        else if (S_ISDIR(info.st_mode))
            folders.emplace_back(entry->d_name);
        errno = 0;
    }
    if (unchanged && errno != 0)
        unchanged = false;
    for (const QByteArray &name : folders) {
        if (!unchanged)
            break;
        const Fd inner(
            ::openat(::dirfd(listing), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        unchanged = inner.valid() && unchangedBelow(inner.get(), scanned, bytes, depth - 1);
    }
    ::closedir(listing);
    return unchanged;
}

// The components of an absolute path; none for "/", absent for a relative path or one with an
// empty, "." or ".." component. Trailing slashes name the entry itself.
std::optional<QList<QByteArray>> componentsOf(QByteArray path)
{
    if (!path.startsWith('/'))
        return std::nullopt;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    if (path == "/")
        return QList<QByteArray>{};
    QList<QByteArray> components = path.mid(1).split('/');
    if (std::any_of(components.cbegin(), components.cend(),
                    [](const QByteArray &c) { return c.isEmpty() || c == "." || c == ".."; }))
        return std::nullopt;
    return components;
}

// An item reached for acting on it: its opened parent, its name and what it is now.
struct Reached {
    Fd parent;
    QByteArray name;
    struct stat info {};
    int error = 0;
};

// Whether the entry in `folder` carries a flag or mark that forbids moving it; judged through the
// descriptor, so no link on the way is followed.
bool isUnmovable(int folder, const QByteArray &name)
{
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(folder) + '/' + name;
    // A Mac refuses to rename a locked, append-only, undeletable or system-protected entry.
    constexpr std::uint32_t unmovable = FileFlags::userImmutable | FileFlags::userAppend | FileFlags::systemImmutable
                                        | FileFlags::systemAppend | FileFlags::restricted | FileFlags::systemNoUnlink;
    return (macsim::fileFlags(path.constData()) & unmovable) || macsim::hasRootlessAttribute(path.constData());
}

// Reaches the item at `path` below `base`, one component at a time without following a link (but
// for the system's own links directly in "/"), and checks it against `seen`. Logs why an item is
// skipped.
Reached reach(const QString &base, const QString &path, const FileManager::Identity &seen)
{
    Reached reached;
    const auto skip = [&](int error, const char *why) {
        qCWarning(lcMacos).noquote() << "skipped:" << path << QStringLiteral("(%1)").arg(QLatin1String(why));
        reached.error = error;
        return std::move(reached);
    };
    const auto baseComponents = componentsOf(QFile::encodeName(base));
    const auto components = componentsOf(QFile::encodeName(path));
    if (!baseComponents || !components)
        return skip(EINVAL, "not a plain absolute path");
    if (components->size() <= baseComponents->size()
        || !std::equal(baseComponents->cbegin(), baseComponents->cend(), components->cbegin()))
        return skip(EINVAL, "not below its base folder");

    Fd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        reached.error = errno;
        return reached;
    }
    for (qsizetype i = 0; i + 1 < components->size(); ++i) {
        const QByteArray &component = components->at(i);
        const int follow = i == 0 ? 0 : O_NOFOLLOW;
        Fd next(::openat(folder.get(), component.constData(), O_PATH | O_DIRECTORY | follow | O_CLOEXEC));
        if (!next.valid()) {
            const int error = errno;
            struct stat info {};
            if (::fstatat(folder.get(), component.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(info.st_mode))
                return skip(ELOOP, "a link on the way");
            reached.error = error;
            return reached;
        }
        folder = std::move(next);
    }
    reached.name = components->last();
    if (::fstatat(folder.get(), reached.name.constData(), &reached.info, AT_SYMLINK_NOFOLLOW) != 0) {
        reached.error = errno;
        return reached;
    }
    using Kind = FileManager::Identity::Kind;
    if (seen.kind != Kind::Unknown && seen.kind != kindOf(reached.info.st_mode))
        return skip(ESTALE, "of another kind than the scan saw");
    if (!seen.matches(kindOf(reached.info.st_mode), reached.info.st_dev, reached.info.st_ino, reached.info.st_size,
                      changeTimeOf(reached.info)))
        return skip(ESTALE, "another entry than the scan saw");
    reached.parent = std::move(folder);
    return reached;
}

// Moves the entry `name` of `parent` into the Trash under a free name. 0 when done, else the error.
int moveInto(int parent, const QByteArray &name, int trash, QByteArray *movedAs = nullptr)
{
    const auto [base, extension] = splitExtension(name);
    const QByteArray stamped = base + ' ' + timeOfMove();
    // The plain name, then the time of the move, then numbered; far beyond what a Trash holds.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const QByteArray target = attempt == 0   ? name
                                  : attempt == 1 ? stamped + extension
                                                 : stamped + ' ' + QByteArray::number(attempt) + extension;
        // One rename on the one volume: an item that cannot be renamed stays where it is.
        if (::renameat2(parent, name.constData(), trash, target.constData(), RENAME_NOREPLACE) == 0) {
            if (movedAs)
                *movedAs = target;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Whether a name is UTF-8, as every name a path is built from must be.
bool isUtf8(const QByteArray &name) { return QString::fromUtf8(name).toUtf8() == name; }

// A file of the program's own for reading the file system's clock: nameless where the temporary
// folder's file system allows it, else named and unlinked at once. -1 when none can be made.
int stampFile()
{
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    const int flags = O_TMPFILE | O_RDWR | O_CLOEXEC;
    const int nameless = ::open(folder.constData(), flags, 0600); // shape: a new file of its own
    if (nameless >= 0)
        return nameless;
    QByteArray name = folder + "/.clearnook-clock.XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.constData());
    return named;
}

// Deeper than any folder a scan walks through: not proven.
constexpr int deepest = 256;

void acting(FileManager::Moment moment, const QString &path)
{
    if (FileManager::whileActing)
        FileManager::whileActing(moment, path);
}

// The folder a path names its item in: "/Users/anna/Library/Caches" for ".../Caches/Cache/".
QString parentPath(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 0));
}

// Whether the entry `name` of `folder` is still the one `info` describes (device and inode).
bool isEntry(int folder, const QByteArray &name, const struct stat &info)
{
    struct stat now {};
    return ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == info.st_dev
           && now.st_ino == info.st_ino;
}

// "Cache" → "Cache", "Cache (SUFFIX)", "Cache (SUFFIX 2)" … for the attempts 0, 1, 2 ….
QByteArray nameWith(const QByteArray &name, const char *suffix, int attempt)
{
    if (attempt == 0)
        return name;
    QByteArray text = name + " (" + suffix;
    if (attempt > 1)
        text += ' ' + QByteArray::number(attempt);
    return text + ')';
}

// Renames the entry `from` of `folder` (or of `source`) to the first free name of `name` with
// `suffix` in `folder`, starting at `first`. 0 when done, with the name in `renamed`.
int renameFree(int source, const QByteArray &from, int folder, const QByteArray &name, const char *suffix, int first,
               QByteArray *renamed)
{
    for (int attempt = first; attempt < 1000; ++attempt) {
        const QByteArray target = nameWith(name, suffix, attempt);
        if (::renameat2(source, from.constData(), folder, target.constData(), RENAME_NOREPLACE) == 0) {
            *renamed = target;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Sets the entry `name` of `folder` aside in the same folder, under a name that its path does not
// reach. 0 when done.
int setAside(int folder, const QByteArray &name, QByteArray *aside)
{
    return renameFree(folder, name, folder, name, "wird entfernt", 1, aside);
}

// The failure of an item refused after it left its place (the entry `moved` of `from`, which is
// the folder `fromPath`): it goes back under its name, or beside it under a free one when a
// program made it again meanwhile; the failure names where it lies when that is not its place.
FileManager::Result refused(int from, const QByteArray &moved, const QString &fromPath, const Reached &item,
                            const QString &path, Verb verb, int error)
{
    FileManager::Result result = failure(error, path, verb);
    QByteArray now;
    if (const int notBack = renameFree(from, moved, item.parent.get(), item.name, "nicht entfernt", 0, &now)) {
        // Where it lies is said, whatever it is: never left unnamed.
        qCWarning(lcMacos).noquote() << "cannot put back" << path << ":" << std::strerror(notBack);
        result.keptAt = fromPath + QLatin1Char('/') + QString::fromUtf8(moved);
    } else if (now != item.name) {
        result.keptAt = parentPath(path) + QLatin1Char('/') + QString::fromUtf8(now);
    }
    if (!result.keptAt.isEmpty()) {
        qCWarning(lcMacos).noquote() << "kept:" << path << "now lies at" << result.keptAt;
        result.description += QStringLiteral(" Es ") + FileManager::whereItLies(result) + QLatin1Char('.');
    }
    return result;
}

// What a removal found at its check: the folders with the modes they had, and every entry there
// was. Only these are removed; what came after the check is not.
struct Locked {
    std::unordered_map<ino_t, mode_t> folders;
    std::unordered_set<ino_t> entries;
    dev_t device = 0;
};

// Takes the write rights of the open folder `folder` and of every folder below it, noting each
// with its mode and each entry in `locked`, and checks what it holds against the scan: nothing
// changed after `scanned`, files taking `bytes`. Each folder loses its rights before it is listed,
// and its own change time is read before that. 0, ESTALE for a change, else the error.
int lockBelow(int folder, std::int64_t scanned, std::int64_t &bytes, Locked &locked, int depth)
{
    if (depth <= 0)
        return ESTALE;
    const int own = ::dup(folder);
    if (own < 0)
        return errno;
    DIR *listing = ::fdopendir(own);
    if (!listing) {
        const int error = errno;
        ::close(own);
        return error;
    }
    std::vector<QByteArray> names;
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    int error = errno;
    for (const QByteArray &name : names) {
        if (error)
            break;
        struct stat info {};
        if (::fstatat(::dirfd(listing), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno == ENOENT ? ESTALE : errno;
            break;
        }
        if ((scanned >= 0 && changeTimeOf(info) > scanned) || info.st_dev != locked.device) {
            error = ESTALE;
            break;
        }
        locked.entries.insert(info.st_ino);
        if (S_ISREG(info.st_mode))
            bytes += std::int64_t(info.st_blocks) * 512;
        if (!S_ISDIR(info.st_mode))
            continue;
        const Fd inner(
            ::openat(::dirfd(listing), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!inner.valid() || ::fstat(inner.get(), &opened) != 0) {
            error = errno;
            break;
        }
        if (opened.st_ino != info.st_ino) {
            error = ESTALE;
            break;
        }
        locked.folders.emplace(opened.st_ino, opened.st_mode & 07777);
        if (::fchmod(inner.get(), opened.st_mode & 07555) != 0) {
            error = errno;
            break;
        }
        error = lockBelow(inner.get(), scanned, bytes, locked, depth - 1);
    }
    ::closedir(listing);
    return error;
}

// lockBelow() for the folder `name` of `parent`, which must be the one `info` describes, then the
// scan's measure of it.
int lock(int parent, const QByteArray &name, const struct stat &info, const FileManager::Identity &seen, Locked &locked)
{
    const Fd folder(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!folder.valid() || ::fstat(folder.get(), &opened) != 0)
        return errno;
    if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
        return ESTALE;
    locked.device = opened.st_dev;
    locked.entries.insert(opened.st_ino);
    locked.folders.emplace(opened.st_ino, opened.st_mode & 07777);
    if (::fchmod(folder.get(), opened.st_mode & 07555) != 0)
        return errno;
    std::int64_t bytes = 0;
    if (const int error = lockBelow(folder.get(), seen.scanned, bytes, locked, deepest))
        return error;
    return seen.held >= 0 && bytes > seen.held ? ESTALE : 0;
}

// Removes the entry `name` of `parent` and everything below it that the check found (`locked`),
// entry by entry through descriptors; a folder gets its own rights back just while it is emptied.
// Stops at an entry the check did not find or that changed after `scanned` (ESTALE), and at the
// first one it cannot remove. 0 when done. `looking`: only looks whether it would stop at such an
// entry, and changes nothing.
int removeLocked(int parent, const char *name, std::int64_t scanned, const Locked &locked, int depth,
                 bool looking = false)
{
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (info.st_dev != locked.device || !locked.entries.contains(info.st_ino))
        return ESTALE;
    if (!S_ISDIR(info.st_mode)) {
        if (scanned >= 0 && changeTimeOf(info) > scanned)
            return ESTALE;
        if (looking)
            return 0;
        return ::unlinkat(parent, name, 0) == 0 ? 0 : errno;
    }
    const auto mode = locked.folders.find(info.st_ino);
    if (depth <= 0 || mode == locked.folders.end())
        return ESTALE;
    Fd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0)
        return errno;
    if (opened.st_ino != info.st_ino)
        return ESTALE;
    // Its own mode: a folder the user may not write stays as it would without the removal's lock.
    if (!looking && ::fchmod(fd.get(), mode->second) != 0)
        return errno;
    DIR *listing = ::fdopendir(fd.get());
    if (!listing)
        return errno;
    fd.release(); // the listing closes it
    std::vector<QByteArray> names;
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    int error = errno;
    for (const QByteArray &inner : names) {
        if (error)
            break;
        error = removeLocked(::dirfd(listing), inner.constData(), scanned, locked, depth - 1, looking);
    }
    ::closedir(listing);
    if (error || looking)
        return error;
    // Whatever came in since the listing keeps the folder: ENOTEMPTY, and it stays.
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

// Gives the folders that lock() took the rights of, where they are still below the entry `name` of
// `parent`, their modes back.
void unlock(int parent, const char *name, const Locked &locked, int depth)
{
    if (depth <= 0)
        return;
    const Fd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != locked.device)
        return;
    const auto mode = locked.folders.find(opened.st_ino);
    if (mode == locked.folders.end())
        return; // not one of the item's: what came in is left as it came
    ::fchmod(fd.get(), mode->second);
    const int own = ::dup(fd.get());
    DIR *listing = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!listing) {
        if (own >= 0)
            ::close(own);
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(listing)) {
        if ((entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) && std::strcmp(entry->d_name, ".") != 0
            && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    for (const QByteArray &inner : names)
        unlock(::dirfd(listing), inner.constData(), locked, depth - 1);
    ::closedir(listing);
}

} // namespace

namespace FileManager {

QString displayName(const QString &path)
{
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    static const QHash<QString, QString> system = {
        {QStringLiteral("/Applications"), QStringLiteral("Programme")},
        {QStringLiteral("/Users"), QStringLiteral("Benutzer")},
        {QStringLiteral("/Users/Shared"), QStringLiteral("Für alle Benutzer")},
    };
    if (const auto found = system.constFind(clean); found != system.cend())
        return *found;
    const qsizetype slash = clean.lastIndexOf(u'/');
    const QString name = clean.mid(slash + 1);
    if (name.isEmpty())
        return clean;
    if (!homePath().isEmpty() && QStringView(clean).left(slash) == homePath()) {
        static const QHash<QString, QString> home = {
            {QStringLiteral("Desktop"), QStringLiteral("Schreibtisch")},
            {QStringLiteral("Documents"), QStringLiteral("Dokumente")},
            {QStringLiteral("Movies"), QStringLiteral("Filme")},
            {QStringLiteral("Music"), QStringLiteral("Musik")},
            {QStringLiteral("Pictures"), QStringLiteral("Bilder")},
            {QStringLiteral("Public"), QStringLiteral("Öffentlich")},
        };
        if (const auto found = home.constFind(name); found != home.cend())
            return *found;
    }
    if (name.size() > 4 && name.endsWith(QLatin1String(".app"), Qt::CaseInsensitive))
        return name.left(name.size() - 4);
    return name;
}

int macErrorNumber(int error)
{
    // Both number the classic errors alike; they part from EAGAIN on.
    if (error >= EPERM && error <= ERANGE && error != EAGAIN && error != EDEADLK)
        return error;
    switch (error) {
    case EAGAIN:
        return 35;
    case EDEADLK:
        return 11;
    case EINPROGRESS:
        return 36;
    case EALREADY:
        return 37;
    case ENOTSUP:
        return 45;
    case ELOOP:
        return 62;
    case ENAMETOOLONG:
        return 63;
    case ENOTEMPTY:
        return 66;
    case EDQUOT:
        return 69;
    case ESTALE:
        return 70;
    case ENOLCK:
        return 77;
    case ENOSYS:
        return 78;
    case EOVERFLOW:
        return 84;
    case ECANCELED:
        return 89;
    case EILSEQ:
        return 92;
    case ENODATA:
        return 93; // ENOATTR: the extended attribute is missing
    default:
        return EIO;
    }
}

Identity identityOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    const Identity::Kind kind = kindOf(info.st_mode);
    const bool file = kind == Identity::Kind::File;
    return {kind, std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), file ? std::int64_t(info.st_size) : -1,
            file ? changeTimeOf(info) : -1};
}

std::int64_t now()
{
    // The kernel stamps change times from a clock up to a tick behind CLOCK_REALTIME: a change made
    // just after a reading of that clock can carry a change time before it. So the time is read off
    // the file system's own stamps, on a file of the program's: stamped as it is made, then again
    // until the stamp moves on. Whatever changed before the first stamp is at or before it;
    // whatever changes after the call is stamped at or after the last.
    const Fd stamp(stampFile());
    struct stat info {};
    if (stamp.valid() && ::fstat(stamp.get(), &info) == 0) {
        const std::int64_t first = changeTimeOf(info);
        // A tick is a few milliseconds; one that does not come in this long leaves the first
        // stamp, which errs to the safe side (a change of that very tick counts as later).
        for (int tries = 0; tries < 200; ++tries) {
            if (::futimens(stamp.get(), nullptr) != 0 || ::fstat(stamp.get(), &info) != 0)
                break;
            if (changeTimeOf(info) > first)
                return changeTimeOf(info) - 1;
            ::usleep(250);
        }
        return first - 1;
    }
    // No stamp to be had (no temporary folder to write in): a reading of the fine clock, set back
    // by more than its lead over the stamps.
    struct timespec time {};
    ::clock_gettime(CLOCK_REALTIME, &time);
    struct timespec tick {};
    ::clock_getres(CLOCK_REALTIME_COARSE, &tick);
    const std::int64_t margin =
        std::max<std::int64_t>(2 * (std::int64_t(tick.tv_sec) * 1'000'000'000 + tick.tv_nsec), 20'000'000);
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec - margin;
}

Identity scannedIdentityOf(const QString &path, std::int64_t heldBytes, std::int64_t scanned)
{
    // The time is taken before the look: whatever changes from then on is newer than the scan.
    Identity identity = identityOf(path);
    if (identity.kind == Identity::Kind::Folder) {
        identity.scanned = scanned;
        identity.held = heldBytes;
    }
    return identity;
}

bool holdsWhatWasSeen(int parent, const char *name, const Identity &seen)
{
    const Fd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!folder.valid())
        return false;
    std::int64_t bytes = 0;
    return unchangedBelow(folder.get(), seen.scanned, bytes, deepest) && (seen.held < 0 || bytes <= seen.held);
}

QString whereItLies(const Result &result)
{
    if (result.keptAt.isEmpty())
        return {};
    const qsizetype slash = result.keptAt.lastIndexOf(u'/');
    const QString name = result.keptAt.mid(slash + 1);
    const bool inTrash = !homePath().isEmpty() && result.keptAt.left(slash) == homePath() + QStringLiteral("/.Trash");
    return QStringLiteral("liegt jetzt als „%1“ %2")
        .arg(name, inTrash ? QStringLiteral("im Papierkorb") : QStringLiteral("im selben Ordner"));
}

Result trashItem(const QString &base, const QString &path, const Identity &seen)
{
    // Moving is deleting from where the item was: never outside a simulated Mac.
    if (!macsim::insideSimulatedMac())
        return failure(EPERM, path, Verb::Trash);
    const Reached item = reach(base, path, seen);
    if (item.error)
        return failure(item.error, path, Verb::Trash);
    if (isUnmovable(item.parent.get(), item.name))
        return failure(EPERM, path, Verb::Trash);
    // Checked in place first: a folder that holds what the scan did not see never leaves its place.
    if (seen.checksContents() && !holdsWhatWasSeen(item.parent.get(), item.name.constData(), seen)) {
        qCWarning(lcMacos).noquote() << "changed:" << path << "(holds what the scan did not see)";
        return failure(ESTALE, path, Verb::Trash);
    }
    acting(Moment::CheckedInPlace, path);
    const Fd trash(openTrash());
    if (!trash.valid())
        return failure(errno, path, Verb::Trash);
    QByteArray moved;
    if (const int error = moveInto(item.parent.get(), item.name, trash.get(), &moved))
        return failure(error, path, Verb::Trash);
    acting(Moment::Moved, path);
    // Checked again where it lies now, out of reach of its path: what arrived between the check and
    // the move, or another entry moved into its place, goes back with it.
    if (!isEntry(trash.get(), moved, item.info)
        || (seen.checksContents() && !holdsWhatWasSeen(trash.get(), moved.constData(), seen))) {
        qCWarning(lcMacos).noquote() << "changed:" << path << "(holds what the scan did not see)";
        return refused(trash.get(), moved, homePath() + QStringLiteral("/.Trash"), item, path, Verb::Trash, ESTALE);
    }
    return {};
}

Result removeItem(const QString &base, const QString &path, const Identity &seen)
{
    // Never outside a simulated Mac.
    if (!macsim::insideSimulatedMac())
        return failure(EPERM, path, Verb::Remove);
    const Reached item = reach(base, path, seen);
    if (item.error)
        return failure(item.error, path, Verb::Remove);
    if (seen.checksContents() && !holdsWhatWasSeen(item.parent.get(), item.name.constData(), seen)) {
        qCWarning(lcMacos).noquote() << "changed:" << path << "(holds what the scan did not see)";
        return failure(ESTALE, path, Verb::Remove);
    }
    acting(Moment::CheckedInPlace, path);
    // Aside in its own folder: from here on its path leads to nothing of it, so a program that
    // makes the folder again makes a new one, which stays.
    const int parent = item.parent.get();
    QByteArray aside;
    if (const int error = setAside(parent, item.name, &aside))
        return failure(error, path, Verb::Remove);
    acting(Moment::SetAside, path);
    const QString folder = parentPath(path);
    if (!isEntry(parent, aside, item.info)) {
        qCWarning(lcMacos).noquote() << "skipped:" << path << "(another entry took its place)";
        return refused(parent, aside, folder, item, path, Verb::Remove, ESTALE);
    }
    if (!S_ISDIR(item.info.st_mode)) {
        if (::unlinkat(parent, aside.constData(), 0) != 0)
            return refused(parent, aside, folder, item, path, Verb::Remove, errno);
        return {};
    }
    // No write rights below it while it is checked: nothing moves in through a folder held open.
    Locked locked;
    int error = lock(parent, aside, item.info, seen, locked);
    if (error == 0) {
        acting(Moment::Locked, path);
        // Nothing came since the check, nothing changed since the scan: looked at whole first, so
        // that a refusal finds the folder as it was; then removed, stopping at what comes meanwhile.
        error = removeLocked(parent, aside.constData(), seen.scanned, locked, deepest, true);
        if (error == 0)
            error = removeLocked(parent, aside.constData(), seen.scanned, locked, deepest);
    }
    if (error == 0)
        return {};
    if (error == ESTALE)
        qCWarning(lcMacos).noquote() << "changed:" << path << "(holds what the scan or the check did not see)";
    unlock(parent, aside.constData(), locked, deepest);
    return refused(parent, aside, folder, item, path, Verb::Remove, error);
}

Emptying emptyFolder(const QString &base, const QString &folder, const Identity &seen, bool permanently,
                     const QStringList &keep)
{
    const Verb verb = permanently ? Verb::Remove : Verb::Trash;
    Emptying emptying;
    if (!macsim::insideSimulatedMac()) {
        emptying.folder = failure(EPERM, folder, verb);
        return emptying;
    }
    const Reached item = reach(base, folder, seen);
    if (item.error) {
        emptying.folder = failure(item.error, folder, verb);
        return emptying;
    }
    // Where the scan kept its time, what changed since is judged entry by entry below; without
    // it, only what the scan measured tells: a folder that holds more now is not what was shown,
    // and nothing of it goes.
    if (seen.checksContents() && seen.scanned < 0 && seen.held >= 0) {
        Identity measured;
        measured.kind = Identity::Kind::Folder;
        measured.held = seen.held;
        if (!holdsWhatWasSeen(item.parent.get(), item.name.constData(), measured)) {
            qCWarning(lcMacos).noquote() << "changed:" << folder << "(holds more than the scan measured)";
            emptying.folder = failure(ESTALE, folder, verb);
            return emptying;
        }
    }
    // Opened without following and checked to be the folder just reached: never another one, and a
    // FIFO or device in its place is not opened at all.
    Fd fd(::openat(item.parent.get(), item.name.constData(),
                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        emptying.folder = failure(errno, folder, verb);
        return emptying;
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || opened.st_dev != item.info.st_dev || opened.st_ino != item.info.st_ino) {
        fd.reset();
        qCWarning(lcMacos).noquote() << "skipped:" << folder << "(replaced while it was opened)";
        emptying.folder = failure(ESTALE, folder, verb);
        return emptying;
    }
    DIR *listing = ::fdopendir(fd.get());
    if (!listing) {
        emptying.folder = failure(errno, folder, verb);
        return emptying;
    }
    fd.release(); // the listing closes it
    std::vector<QByteArray> names;
    errno = 0;
    // Listed through the descriptor the emptying holds, not by path (FileWalk::names).
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // A name that is not UTF-8 is passed over, as everywhere; the folder is then not emptied.
        if (!isUtf8(name)) {
            qCWarning(lcMacos).noquote() << "passed over in" << folder << ": a name that is not UTF-8";
            emptying.complete = false;
            continue;
        }
        if (!keep.contains(QString::fromUtf8(name)))
            names.push_back(name);
    }
    if (errno != 0) {
        emptying.complete = false;
        qCWarning(lcMacos).noquote() << "cannot list all of" << folder << ":" << std::strerror(errno);
    }
    std::sort(names.begin(), names.end());

    const Fd trash(permanently ? -1 : openTrash());
    // Each entry as what the scan saw of the folder: one that arrived or changed since stays.
    Identity sinceScan;
    sinceScan.kind = Identity::Kind::Folder;
    sinceScan.scanned = seen.scanned;
    const auto changedSinceScan = [&](const QByteArray &name) {
        if (seen.scanned < 0)
            return false;
        struct stat info {};
        if (::fstatat(::dirfd(listing), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
            || changeTimeOf(info) > seen.scanned)
            return true;
        return S_ISDIR(info.st_mode) && !holdsWhatWasSeen(::dirfd(listing), name.constData(), sinceScan);
    };
    for (const QByteArray &name : names) {
        int error = 0;
        if (changedSinceScan(name))
            error = ESTALE;
        else if (permanently)
            error = removeAt(::dirfd(listing), name.constData());
        else if (!trash.valid())
            error = EACCES;
        else if (isUnmovable(::dirfd(listing), name))
            error = EPERM;
        else
            error = moveInto(::dirfd(listing), name, trash.get());
        if (error == 0) {
            ++emptying.moved;
            continue;
        }
        qCWarning(lcMacos).noquote() << "cannot" << (permanently ? "remove" : "move") << name << "of" << folder << ":"
                                     << std::strerror(error);
        emptying.failed << QString::fromUtf8(name);
    }
    ::closedir(listing);
    return emptying;
}

} // namespace FileManager
