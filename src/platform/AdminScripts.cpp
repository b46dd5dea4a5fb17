#include "AdminScripts.h"

#include "Shell.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>

#include <sys/stat.h>

namespace {

// ".", ".." and repeated slashes resolved, no trailing slash. A ".." at the top stays, so that a
// path climbing above "/" keeps its "/../" and is refused.
QString standardized(const QString &path)
{
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..") && !parts.isEmpty() && parts.last() != QLatin1String("..")) {
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// Walks the path as the kernel will when the script uses it, and fails on the first existing
// component that is a symbolic link. The user's own programs can plant links in folders the user
// may write (~/Applications), and a root "rm -rf" or "mv" through one acts on the link's target
// instead. Components that do not exist cannot be links, and the kernel stops at them too.
bool reachedWithoutLinks(const QString &path, const QString &root)
{
    QByteArray base = QFile::encodeName(root);
    while (base.endsWith('/'))
        base.chop(1);
    QStringList walked; // every entry already checked is a real folder, so ".." is lexical
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!walked.isEmpty())
                walked.removeLast();
            continue;
        }
        walked.append(part);
        const QByteArray at = base + QFile::encodeName(QLatin1Char('/') + walked.join(QLatin1Char('/')));
        struct stat st {};
        if (::lstat(at.constData(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR; // anything else: cannot tell, refuse
        if (S_ISLNK(st.st_mode))
            return false;
    }
    return true;
}

} // namespace

QString AdminScripts::appleScript()
{
    return QStringLiteral("on run argv\n"
                          "    do shell script (item 1 of argv) with prompt "
                          "\"Clearnook möchte Programmreste außerhalb deines Benutzerordners entfernen.\""
                          " with administrator privileges\n"
                          "end run");
}

QCoro::Task<bool> AdminScripts::runAsAdmin(QString script)
{
    if (script.isEmpty())
        co_return true;
    // An argument ends at its first NUL: the part before it would run alone.
    if (script.contains(QChar(0)))
        co_return false;
    // Named, not braced in the call: g++ 12 miscompiles initializer lists inside co_await.
    QStringList args(script);
    const Shell::Result result = co_await Shell::osascript(appleScript(), std::move(args), timeLimit.load());
    co_return result.status == 0;
}

bool AdminScripts::isSafeAdminPath(const QString &path) { return isSafeAdminPathAt(path, QDir::homePath(), QString()); }

bool AdminScripts::isSafeAdminPathAt(const QString &path, const QString &home, const QString &root)
{
    // A relative path would be tested against this process's working folder but used from the
    // script's; a NUL would cut the path the script gets short of the one tested.
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    const QString standard = standardized(path);
    if (standard.contains(QLatin1String("/../")))
        return false;
    for (const char *protectedArea : {"/System", "/Library/Apple", "/usr", "/bin", "/sbin"}) {
        if (standard.startsWith(QLatin1String(protectedArea)))
            return false;
    }

    QStringList allowed = {
        QStringLiteral("/Library/Application Support/"),   QStringLiteral("/Library/Caches/"),
        QStringLiteral("/Library/Preferences/"),           QStringLiteral("/Library/Logs/"),
        QStringLiteral("/Library/LaunchAgents/"),          QStringLiteral("/Library/LaunchDaemons/"),
        QStringLiteral("/Library/PrivilegedHelperTools/"), QStringLiteral("/Applications/"),
    };
    if (home.startsWith(QLatin1Char('/'))) {
        const QString homeFolder = standardized(home);
        allowed.append(homeFolder == QLatin1String("/") ? QStringLiteral("/Applications/")
                                                        : homeFolder + QStringLiteral("/Applications/"));
    }
    bool inside = false;
    for (const QString &folder : allowed) {
        if (standard.startsWith(folder) && standard.size() > folder.size()) {
            inside = true;
            break;
        }
    }
    return inside && reachedWithoutLinks(path, root);
}

QString AdminScripts::quote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
