#include "AppleScript.h"

#include "Fd.h"
#include "MacsimTool.h"
#include "Simulation.h"
#include "UserFolders.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString emptyTrashSource = QStringLiteral("tell application \"Finder\" to empty trash");
const QString forceQuitSource =
    QStringLiteral("tell application \"System Events\" to key code 53 using {command down, option down}");

// Error numbers as AppleScript reports them.
constexpr int notAuthorized = -1743;         // errAEEventNotPermitted: no Automation right for the Finder
constexpr int notRunning = -600;             // procNotFound: there is no Finder to talk to
constexpr int unexpectedFinderError = -8003; // the Finder's answer when items of the Trash stay
constexpr int unknownError = -2700;

QVariantMap error(std::optional<int> number, const QString &message)
{
    QVariantMap map;
    if (number)
        map.insert(QStringLiteral("NSAppleScriptErrorNumber"), *number);
    map.insert(QStringLiteral("NSAppleScriptErrorMessage"), message);
    map.insert(QStringLiteral("NSAppleScriptErrorBriefMessage"), message);
    return map;
}

QString finderError(int number)
{
    return QStringLiteral("Finder got an error: An error of type %1 has occurred.").arg(number);
}

using UserFolders::userHome;

// Names in a folder, "." and ".." left out; false when it cannot be listed.
bool listNames(int folder, QList<QByteArray> &names)
{
    Fd copy(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!copy.valid())
        return false;
    DIR *dir = ::fdopendir(copy.get());
    if (!dir)
        return false;
    copy.release(); // the listing closes it
    errno = 0;
    // Through the descriptor already open, and FileWalk::names lies above this layer.
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

// Deletes everything in `folder`, as its user may: links themselves, never what they point at;
// folders depth first, never entered through a link nor onto another file system. True when
// nothing is left.
bool removeContents(int folder, dev_t device)
{
    QList<QByteArray> names;
    bool all = listNames(folder, names);
    for (const QByteArray &name : std::as_const(names)) {
        struct stat info {};
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            all = all && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (info.st_dev != device) {
                all = false;
                continue;
            }
            const Fd child(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child.valid() || !removeContents(child.get(), device)) {
                all = false;
                continue;
            }
            if (::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0)
                all = false;
        } else if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT) {
            all = false;
        }
    }
    return all;
}

// Empties the user's Trash. Without Full Disk Access the program may not list it, but the Finder
// may: it lends the folder u+rwx for the time it needs and puts its mode back. True when the
// Trash is empty afterwards (also when there is none).
bool emptyUsersTrash()
{
    const QByteArray home = userHome();
    if (home.isEmpty())
        return false;
    const Fd homeFd(::open(home.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!homeFd.valid())
        return false;
    const Fd trashPath(::openat(homeFd.get(), ".Trash", O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!trashPath.valid())
        return errno == ENOENT;
    struct stat trash {};
    if (::fstat(trashPath.get(), &trash) != 0 || !S_ISDIR(trash.st_mode))
        return false;

    // Through the descriptor, so the mode changes on this very folder even if the name is
    // replaced meanwhile.
    const QByteArray viaProc = "/proc/self/fd/" + QByteArray::number(trashPath.get());
    const mode_t original = trash.st_mode & 07777;
    const bool lend = trash.st_uid == ::getuid() && (original & 0700) != 0700;
    if (lend && ::chmod(viaProc.constData(), original | 0700) != 0)
        return false;
    struct Restore {
        const QByteArray &path;
        mode_t mode;
        bool active;
        ~Restore()
        {
            if (active)
                ::chmod(path.constData(), mode);
        }
    } restore{viaProc, original, lend};

    const Fd folder(::open(viaProc.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return false;
    return removeContents(folder.get(), trash.st_dev);
}

} // namespace

// Option-Command-Escape through System Events: the system opens its Force Quit window.
std::optional<QVariantMap> AppleScript::pressForceQuitKeys()
{
    const auto permission = Simulation::state(QStringLiteral("automation"), QStringLiteral("com.apple.systemevents"));
    if (permission && *permission == QLatin1String("denied")) {
        Simulation::appendEvent(QStringLiteral("system-events"), QStringLiteral("force-quit-window"),
                                {QStringLiteral("denied"), QString::number(notAuthorized)});
        return error(notAuthorized, QStringLiteral("Not authorized to send Apple events to System Events."));
    }
    Simulation::appendEvent(QStringLiteral("system-events"), QStringLiteral("force-quit-window"));
    return std::nullopt;
}

std::optional<AppleScript> AppleScript::make(const QString &source)
{
    if (source.trimmed() != emptyTrashSource && source.trimmed() != forceQuitSource)
        return std::nullopt;
    return AppleScript(source.trimmed());
}

std::optional<QVariantMap> AppleScript::execute() const
{
    if (m_source == forceQuitSource)
        return pressForceQuitKeys();
    const QString source = QStringLiteral("finder");
    const QString action = QStringLiteral("empty-trash");

    // Outside a simulated Mac there is no Finder of ours; the host's files are never emptied.
    if (!macsim::insideSimulatedMac())
        return error(notRunning, QStringLiteral("Finder got an error: Application isn’t running."));

    const auto permission = Simulation::state(QStringLiteral("automation"), QStringLiteral("com.apple.finder"));
    if (permission && *permission != QLatin1String("allowed")) {
        Simulation::appendEvent(source, action, {QStringLiteral("denied"), QString::number(notAuthorized)});
        return error(notAuthorized, QStringLiteral("Not authorized to send Apple events to Finder."));
    }

    if (const auto failure = Simulation::state(QStringLiteral("finder"), QStringLiteral("empty-trash"))) {
        if (*failure == QLatin1String("no-number")) {
            Simulation::appendEvent(source, action, {QStringLiteral("failed")});
            return error(std::nullopt, QStringLiteral("Finder got an error: The operation can’t be completed."));
        }
        bool isNumber = false;
        const int number = failure->toInt(&isNumber);
        if (!isNumber) {
            Simulation::appendEvent(source, action, {QStringLiteral("failed"), QString::number(unknownError)});
            return error(unknownError, QStringLiteral("finder/empty-trash: \"%1\" is not understood by the "
                                                      "macsim stand-in")
                                           .arg(*failure));
        }
        Simulation::appendEvent(source, action, {QStringLiteral("failed"), QString::number(number)});
        return error(number, finderError(number));
    }

    if (!emptyUsersTrash()) {
        Simulation::appendEvent(source, action, {QStringLiteral("failed"), QString::number(unexpectedFinderError)});
        return error(unexpectedFinderError, finderError(unexpectedFinderError));
    }
    Simulation::appendEvent(source, action, {QStringLiteral("emptied")});
    return std::nullopt;
}
