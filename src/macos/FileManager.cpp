#include "FileManager.h"

#include "FileFlags.h"
#include "MacsimTool.h"
#include "UserFolders.h"

#include <QFile>
#include <QHash>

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

using UserFolders::Fd;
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

// The item a path names, and its name; no name for "/", "." and "..". "Fotos/" names the entry
// Fotos itself, also when it is a link: the trailing slash would have the kernel follow it.
std::pair<QByteArray, QByteArray> itemOf(const QString &path)
{
    QByteArray item = QFile::encodeName(path);
    while (item.size() > 1 && item.endsWith('/'))
        item.chop(1);
    const QByteArray name = item.mid(item.lastIndexOf('/') + 1);
    if (name == "." || name == "..")
        return {item, {}};
    return {item, name};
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
            QString::fromLocal8Bit(std::strerror(error))};
}

// Removes the entry `name` of the folder `parent`, and first everything in it when it is a folder;
// links are never followed. 0 when done, else the first error.
int removeAt(int parent, const char *name)
{
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(parent, name, 0) == 0 ? 0 : errno;

    // Opened without following: a link put in the folder's place meanwhile fails here.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR *listing = ::fdopendir(fd);
    if (!listing) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    int error = 0;
    // Names first, removals after: removing while reading a folder may skip entries.
    std::vector<QByteArray> names;
    errno = 0;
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

Result trashItem(const QString &path)
{
    // Moving is deleting from where the item was: never outside a simulated Mac.
    if (!macsim::insideSimulatedMac())
        return failure(EPERM, path, Verb::Trash);

    const auto [source, name] = itemOf(path);
    if (name.isEmpty())
        return failure(EINVAL, path, Verb::Trash);

    struct stat item {};
    if (::lstat(source.constData(), &item) != 0)
        return failure(errno, path, Verb::Trash);
    // A Mac refuses to rename a locked, append-only, undeletable or system-protected entry.
    constexpr std::uint32_t unmovable = FileFlags::userImmutable | FileFlags::userAppend | FileFlags::systemImmutable
                                        | FileFlags::systemAppend | FileFlags::restricted | FileFlags::systemNoUnlink;
    if ((FileFlags::flags(path) & unmovable) || FileFlags::hasRootlessAttribute(path))
        return failure(EPERM, path, Verb::Trash);

    const Fd trash(openTrash());
    if (!trash.valid())
        return failure(errno, path, Verb::Trash);

    const auto [base, extension] = splitExtension(name);
    const QByteArray stamped = base + ' ' + timeOfMove();
    // The plain name, then the time of the move, then numbered; far beyond what a Trash holds.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        QByteArray target = attempt == 0   ? name
                            : attempt == 1 ? stamped + extension
                                           : stamped + ' ' + QByteArray::number(attempt) + extension;
        // One rename on the one volume: an item that cannot be renamed stays where it is.
        if (::renameat2(AT_FDCWD, source.constData(), trash.get(), target.constData(), RENAME_NOREPLACE) == 0)
            return {};
        if (errno != EEXIST)
            return failure(errno, path, Verb::Trash);
    }
    return failure(EEXIST, path, Verb::Trash);
}

Result removeItem(const QString &path)
{
    // Never outside a simulated Mac.
    if (!macsim::insideSimulatedMac())
        return failure(EPERM, path, Verb::Remove);

    const auto [item, name] = itemOf(path);
    if (name.isEmpty())
        return failure(EINVAL, path, Verb::Remove);
    const qsizetype slash = item.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : item.left(slash);

    const Fd folder(::open(parent.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return failure(errno, path, Verb::Remove);
    if (const int error = removeAt(folder.get(), name.constData()))
        return failure(error, path, Verb::Remove);
    return {};
}

} // namespace FileManager
