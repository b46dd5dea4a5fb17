/*
 * Resolves a launch job's program name to a file and answers questions about where that file lies
 * and whose it is. locate() turns a name into a path using the search path and working folder of a
 * Place, then hands it to resolved(), which follows links through the kernel and sets the final
 * state. The folder predicates work on path text alone and never touch the disk, so they expect a
 * path already resolved, such as Located::real. The interpreter and variable lookups compare
 * against fixed tables that are built on first use and not changed afterwards.
 */
#include "LaunchJudge.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LaunchJudge {

namespace {

using State = Located::State;

// ENOTDIR counts as gone because a path component that is a plain file cannot hold anything below
// it. Other errors, such as EACCES or ELOOP, leave open whether the file exists, so callers report
// those as Unexaminable.
bool isGone(int error) { return error == ENOENT || error == ENOTDIR; }

// The path as the kernel follows it, and whether the file there can be read to be judged. Gone
// only on the kernel's word: its lookup searched every folder before the missing name.
Located resolved(Located at)
{
    const QByteArray encoded = QFile::encodeName(at.named);
    char buffer[PATH_MAX];
    // realpath fails unless the whole path exists, so a link whose target is gone fails here as
    // well. errno has to be read before any other call can overwrite it.
    if (!::realpath(encoded.constData(), buffer)) {
        at.state = isGone(errno) ? State::Missing : State::Unexaminable;
        return at;
    }
    at.real = QFile::decodeName(buffer);
    struct stat info {};
    // The file can vanish or become unreachable between realpath and this call, so the errors are
    // sorted the same way a second time.
    if (::stat(buffer, &info) != 0) {
        at.state = isGone(errno) ? State::Missing : State::Unexaminable;
        return at;
    }
    // A program file the user may run but not read (mode 0711, root's own) cannot be judged.
    if (S_ISREG(info.st_mode) && ::faccessat(AT_FDCWD, buffer, R_OK, AT_EACCESS) != 0) {
        at.state = State::Unexaminable;
        return at;
    }
    // Folders and other non-regular files get here too, since the read test applies to regular
    // files only. Found therefore does not by itself mean a regular file.
    at.state = State::Found;
    return at;
}

// Compares whole components, so "/usr/bin/../lib" counts while "/opt/.hidden/run" and "/opt/a..b"
// do not.
bool hasDotComponent(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    return parts.contains(QLatin1String("..")) || parts.contains(QLatin1String("."));
}

} // namespace

// A link without dot components keeps its written path even though real differs; only dots or a
// path that is not absolute bring up the real one. In any state but Found, real is not used and
// the name is returned as it stands.
QString Located::shown() const
{
    if (state == State::Found && (!named.startsWith(QLatin1Char('/')) || hasDotComponent(named)))
        return real;
    return named;
}

Located locate(const QString &name, const Place &place)
{
    Located at;
    at.named = name;
    // An empty name keeps the default state, Missing.
    if (name.isEmpty())
        return at;
    // Joins without tidying: "/srv/job" and "../run" give "/srv/job/../run". The ".." must stay
    // for realpath, because dropping it as text would give another file when the folder before it
    // is a link.
    const auto inWorkingFolder = [&place](const QString &relative) -> std::optional<QString> {
        if (!place.workingDirectory || !place.workingDirectory->startsWith(QLatin1Char('/')))
            return std::nullopt;
        return *place.workingDirectory + QLatin1Char('/') + relative;
    };
    if (name.contains(QLatin1Char('/'))) {
        if (!name.startsWith(QLatin1Char('/'))) {
            // Relative to a working folder the job does not name: where launchd stands is no
            // proof of anything.
            const std::optional<QString> path = inWorkingFolder(name);
            if (!path) {
                at.state = State::Unexaminable;
                return at;
            }
            at.named = *path;
        }
        return resolved(at);
    }
    // A bare name: the first folder of the search path that holds a file the job's user may run,
    // as execvp tries them. A folder that cannot be searched may hold it: nothing after it counts.
    for (const QString &entry : place.searchPath) {
        QString folder = entry;
        if (!folder.startsWith(QLatin1Char('/'))) {
            // With working folder "/srv/job", the entry "bin" becomes "/srv/job/bin". Without a
            // usable one the search stops here, since this folder would have come before the later
            // ones, and named stays the bare name.
            const std::optional<QString> path = inWorkingFolder(folder);
            if (!path) {
                at.state = State::Unexaminable;
                return at;
            }
            folder = *path;
        }
        const QString candidate = folder + QLatin1Char('/') + name;
        const QByteArray encoded = QFile::encodeName(candidate);
        struct stat info {};
        // stat follows links, so a dangling link in a search folder reads as gone and the search
        // moves on.
        if (::stat(encoded.constData(), &info) != 0) {
            if (isGone(errno))
                continue;
            at.named = candidate;
            at.state = State::Unexaminable;
            return at;
        }
        if (!S_ISREG(info.st_mode))
            continue;
        // Whether the job's user may run it: the user who scans asks the kernel; root runs any file
        // with an execute bit; another user's rights cannot be told from here.
        bool runs = false;
        if (place.user == Place::User::Scanner) {
            runs = ::access(encoded.constData(), X_OK) == 0;
        } else if (place.user == Place::User::Root || (info.st_mode & 0111) == 0) {
            // Root and files without any execute bit share this branch. Mode 0644 gives false for
            // every user but the scanner, so the search goes on; mode 0711 gives true for root,
            // while for another user it falls to the branch below.
            runs = (info.st_mode & 0111) != 0;
        } else {
            at.named = candidate;
            at.state = State::Unexaminable;
            return at;
        }
        if (!runs)
            continue;
        at.named = candidate;
        // The first runnable match ends the search even when resolved() then finds it unreadable;
        // a later folder is not tried in its place.
        return resolved(at);
    }
    // Reached only when no folder held a runnable regular file and none was unexaminable, so named
    // is still the bare name.
    at.state = State::Missing;
    return at;
}

// The added slash lets a folder match its own prefix: "/usr" becomes "/usr/", while "/usrx" does
// not match. Dot components are not checked here, so the caller must pass a clean path.
bool onSealedVolume(const QString &cleanPath)
{
    const QString folder = cleanPath + QLatin1Char('/');
    const auto under = [&folder](QLatin1String prefix) { return folder.startsWith(prefix, Qt::CaseInsensitive); };
    static const QLatin1String sealed[] = {QLatin1String("/System/"), QLatin1String("/usr/"), QLatin1String("/bin/"),
                                           QLatin1String("/sbin/"), QLatin1String("/Library/Apple/")};
    // These exceptions win over the prefixes above: "/usr/local/bin/tool" matches "/usr/" but is
    // refused because of "/usr/local/".
    static const QLatin1String dataVolume[] = {
        QLatin1String("/System/Volumes/"),
        QLatin1String("/System/Library/Caches/"),
        QLatin1String("/System/Library/Assets/"),
        QLatin1String("/System/Library/AssetsV2/"),
        QLatin1String("/System/Library/PreinstalledAssets/"),
        QLatin1String("/System/Library/PreinstalledAssetsV2/"),
        QLatin1String("/System/Library/Speech/"),
        QLatin1String("/System/Library/CoreServices/CoreTypes.bundle/Contents/Library/"),
        QLatin1String("/usr/local/"),
        QLatin1String("/usr/libexec/cups/"),
        QLatin1String("/usr/share/snmp/")};
    return std::any_of(std::begin(sealed), std::end(sealed), under)
           && std::none_of(std::begin(dataVolume), std::end(dataVolume), under);
}

// Narrower than onSealedVolume(): a file below "/usr/lib" or "/usr/share" passes there but not
// here. Both tests are needed, since "/System/Volumes/Data/x" matches "/System/" in this list and
// is refused only by the other.
bool inApplesFolders(const QString &realPath)
{
    if (!realPath.startsWith(QLatin1Char('/')) || hasDotComponent(realPath))
        return false;
    static const QLatin1String folders[] = {QLatin1String("/bin/"),          QLatin1String("/sbin/"),
                                            QLatin1String("/usr/bin/"),      QLatin1String("/usr/sbin/"),
                                            QLatin1String("/usr/libexec/"),  QLatin1String("/System/"),
                                            QLatin1String("/Library/Apple/")};
    const auto under = [&realPath](QLatin1String folder) { return realPath.startsWith(folder, Qt::CaseInsensitive); };
    return std::any_of(std::begin(folders), std::end(folders), under) && onSealedVolume(realPath);
}

bool inSystemFolder(const QString &realPath)
{
    if (!realPath.startsWith(QLatin1Char('/')) || hasDotComponent(realPath))
        return false;
    // The direct parent folder must match exactly, case included: "/bin/sh" gives "/bin", whereas
    // a file in a subfolder of "/usr/libexec" fails. The minimum of 1 keeps "/" as the parent of a
    // file in the root folder.
    const QString folder = realPath.left(std::max<qsizetype>(realPath.lastIndexOf(QLatin1Char('/')), 1));
    static const QSet<QString> system{QStringLiteral("/bin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
                                      QStringLiteral("/usr/sbin"), QStringLiteral("/usr/libexec")};
    return system.contains(folder);
}

namespace {

struct Family {
    QLatin1String developer; // the name its Developer ID certificate carries
    QLatin1String kind;
    QList<QLatin1String> words; // a part of the identifier that names the interpreter
};

// Words must be lower case, because they are compared with an identifier already lowered. Several
// developers may share one kind, as the Java makers do.
const QList<Family> &families()
{
    static const QList<Family> known{
        {QLatin1String("Microsoft Corporation"),
         QLatin1String("pwsh"),
         {QLatin1String("powershell"), QLatin1String("pwsh")}},
        {QLatin1String("Oracle America, Inc."),
         QLatin1String("java"),
         {QLatin1String("java"), QLatin1String("jdk"), QLatin1String("jre")}},
        {QLatin1String("Azul Systems, Inc."),
         QLatin1String("java"),
         {QLatin1String("java"), QLatin1String("jdk"), QLatin1String("jre")}},
        {QLatin1String("Eclipse Foundation, Inc."),
         QLatin1String("java"),
         {QLatin1String("java"), QLatin1String("jdk"), QLatin1String("jre")}},
        {QLatin1String("Amazon.com Services LLC"),
         QLatin1String("java"),
         {QLatin1String("java"), QLatin1String("jdk"), QLatin1String("corretto")}},
        {QLatin1String("Deno Land Inc."), QLatin1String("deno"), {QLatin1String("deno")}},
        {QLatin1String("Oven"), QLatin1String("bun"), {QLatin1String("bun")}},
        {QLatin1String("Node.js Foundation"), QLatin1String("node"), {QLatin1String("node"), QLatin1String("nodejs")}},
        {QLatin1String("OpenJS Foundation"), QLatin1String("node"), {QLatin1String("node"), QLatin1String("nodejs")}},
        {QLatin1String("Blender Foundation"), QLatin1String("blender"), {QLatin1String("blender")}},
        {QLatin1String("Python Software Foundation"),
         QLatin1String("python"),
         {QLatin1String("python"), QLatin1String("python3")}},
    };
    return known;
}

} // namespace

// "node" and "python" are kinds in the table above but are absent here, so a match in that table
// does not imply true from this function.
bool isDevelopersInterpreter(const QString &kind)
{
    static const QSet<QString> kinds{QStringLiteral("pwsh"), QStringLiteral("java"), QStringLiteral("deno"),
                                     QStringLiteral("bun"), QStringLiteral("blender")};
    return kinds.contains(kind);
}

// Both the developer and a word must match. "com.microsoft.powershell" under "Microsoft
// Corporation" gives "pwsh"; the same identifier under another name gives nothing. A word has to
// equal a whole part between dots, so "javatool" does not count as "java".
QString developersInterpreter(const QString &developer, const QString &identifier)
{
    const QStringList parts = identifier.toLower().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const Family &family : families()) {
        if (developer.compare(family.developer, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &part : parts) {
            if (std::any_of(family.words.cbegin(), family.words.cend(),
                            [&part](QLatin1String word) { return part == word; }))
                return family.kind;
        }
    }
    return {};
}

// Matching is case-sensitive, and "LC_" covers the whole group, such as "LC_ALL" and "LC_CTYPE". A
// name not listed returns false, so an unfamiliar variable is taken as one that may matter.
bool isInert(const QString &variable)
{
    static const QSet<QString> inert{QStringLiteral("LANG"),
                                     QStringLiteral("LANGUAGE"),
                                     QStringLiteral("TZ"),
                                     QStringLiteral("NSUnbufferedIO"),
                                     QStringLiteral("PYTHONUNBUFFERED"),
                                     QStringLiteral("PYTHONIOENCODING"),
                                     QStringLiteral("PYTHONDONTWRITEBYTECODE")};
    return inert.contains(variable) || variable.startsWith(QLatin1String("LC_"));
}

} // namespace LaunchJudge
