/*
 * Decides by path text alone which folders a whole-disk scan leaves out, and shortens paths under
 * the home folder for display. Nothing here touches the disk to compare, so links are not
 * resolved. The QString overload rebuilds the location list on each call; a walk over many paths
 * gets the list once from excludedLocationBytes and passes it to the string_view overload.
 */
#include "FileScanner.h"

#include "UserHome.h"

#include <QFile>

#include <algorithm>

// The locations the scans know, apart from the scans: the duplicate search links these alone.
namespace FileScanner {

namespace {

bool startsWithFolder(std::string_view path, std::string_view folder)
{
    // The byte after the prefix must be a slash: "/usr" covers "/usr/lib" but not "/usrdata".
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0
           && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The seventeen locations as UTF-8 bytes, so the walk compares without making texts.
std::array<std::string, 17> excludedLocations(const QString &home)
{
    const std::string own = QFile::encodeName(home).toStdString();
    // Keep the array's size equal to this list: a leftover empty entry would match every absolute
    // path.
    return {"/System", "/Library", "/private", "/usr", "/bin",     "/sbin", "/dev",           "/Volumes",     "/cores",
            "/opt",    "/etc",     "/var",     "/tmp", "/Network", "/nix",  own + "/Library", own + "/.Trash"};
}

bool isExcluded(std::string_view path, const std::array<std::string, 17> &locations)
{
    return std::any_of(locations.begin(), locations.end(),
                       [path](const std::string &location) { return startsWithFolder(path, location); });
}

} // namespace

QString home()
{
    // Looked up on the first call, then kept until the program ends.
    static const QString folder = UserHome::url();
    return folder;
}

bool isExcludedFromDiskScan(const QString &path) { return isExcludedFromDiskScan(path, home()); }

ExcludedLocations excludedLocationBytes(const QString &homePath) { return excludedLocations(homePath); }

bool isExcludedFromDiskScan(std::string_view path, const ExcludedLocations &locations)
{
    return isExcluded(path, locations);
}

bool isExcludedFromDiskScan(const QString &path, const QString &homePath)
{
    return isExcluded(QFile::encodeName(path).toStdString(), excludedLocations(homePath));
}

QString readableLocation(const QString &path) { return readableLocation(path, home()); }

QString readableLocation(const QString &path, const QString &homePath)
{
    // With home "/Users/a", "/Users/a/Docs" gives "~/Docs", while "/Users/ab" stays whole.
    if (path == homePath || path.startsWith(homePath + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(homePath.size());
    return path;
}

} // namespace FileScanner
