#include "FileManager.h"

#include "MacsimTool.h"
#include "UserFolders.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <ctime>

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

bool trashItem(const QString &path)
{
    // Moving is deleting from where the item was: never outside a simulated Mac.
    if (!macsim::insideSimulatedMac())
        return false;

    QByteArray source = QFile::encodeName(path);
    while (source.size() > 1 && source.endsWith('/'))
        source.chop(1);
    const QByteArray name = source.mid(source.lastIndexOf('/') + 1);
    if (source.isEmpty() || name.isEmpty() || name == "." || name == "..")
        return false;

    struct stat item {};
    if (::lstat(source.constData(), &item) != 0)
        return false;

    const Fd trash(openTrash());
    if (!trash.valid())
        return false;

    const auto [base, extension] = splitExtension(name);
    const QByteArray stamped = base + ' ' + timeOfMove();
    // The plain name, then the time of the move, then numbered; far beyond what a Trash holds.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        QByteArray target = attempt == 0   ? name
                            : attempt == 1 ? stamped + extension
                                           : stamped + ' ' + QByteArray::number(attempt) + extension;
        // One rename on the one volume: an item that cannot be renamed stays where it is.
        if (::renameat2(AT_FDCWD, source.constData(), trash.get(), target.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace FileManager
