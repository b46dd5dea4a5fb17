/*
 * Turns fixed lists of places in the Library folder into browser items, and finds which of the
 * browsers run. scan() gathers candidate paths by kind, addAll() passes each kind to add(), and
 * add() keeps the paths that exist, tests whether they can be read and measures them. The tests
 * look at a link itself rather than its target, so that Chrome profiles are not reached through
 * one. Nothing is kept between calls.
 */
#include "BrowserScanner.h"

#include "FileScanner.h"
#include "FileWalk.h"
#include "FolderSize.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace BrowserScanner {

namespace {

// Candidate paths by kind. They need not exist: add() sorts out the missing ones.
struct Kinds {
    QStringList cache, history, cookies, websiteData;
};

bool lstatOf(const QString &path, struct stat &info)
{
    // Any failure counts as not there, a folder that may not be searched as much as a missing
    // name.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool exists(const QString &path)
{
    // A link counts even when its target is missing.
    struct stat info;
    return lstatOf(path, info);
}

bool isRealFolder(const QString &path)
{
    struct stat info;
    return lstatOf(path, info) && S_ISDIR(info.st_mode);
}

// A folder must be listable, anything else readable.
bool isReadable(const QString &path)
{
    struct stat info;
    if (!lstatOf(path, info))
        return false;
    // A link is no folder here and goes on to access(), which does follow it: the answer is then
    // about its target.
    if (S_ISDIR(info.st_mode))
        return FileWalk::names(path).has_value();
    return ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

// Appends at most one item, made of the candidates that exist. The order of the steps matters: the
// readable test and the sizes go over urls, which must be complete by then.
void add(QList<BrowserItem> &items, const QString &browser, const QString &bundleID, BrowserItem::Kind kind,
         const QStringList &candidates)
{
    BrowserItem item;
    item.browser = browser;
    item.bundleID = bundleID;
    item.kind = kind;
    for (const QString &candidate : candidates) {
        if (exists(candidate))
            item.urls << candidate;
    }
    if (item.urls.isEmpty())
        return;
    for (const QString &url : std::as_const(item.urls)) {
        // One unreadable path marks the whole item, so the rest need no test.
        if (!isReadable(url)) {
            item.readable = false;
            break;
        }
    }
    for (const QString &url : std::as_const(item.urls)) {
        // One size for each url, in the same order: the service pairs the two lists by index when
        // it records the identities.
        item.held << AppRemoverScan::folderSize(url);
        item.size += item.held.last();
    }
    // An unreadable item stays even at size 0, since its size could not be trusted to be complete.
    // A readable one that holds nothing is left out.
    if (!item.readable || item.size > 0)
        items.append(std::move(item));
}

void addAll(QList<BrowserItem> &items, const QString &browser, const QString &bundleID, const Kinds &kinds)
{
    add(items, browser, bundleID, BrowserItem::Kind::Cache, kinds.cache);
    add(items, browser, bundleID, BrowserItem::Kind::History, kinds.history);
    add(items, browser, bundleID, BrowserItem::Kind::Cookies, kinds.cookies);
    add(items, browser, bundleID, BrowserItem::Kind::WebsiteData, kinds.websiteData);
}

// Chrome's profile folders, in listing order. A profile reached through a link is not Chrome's
// own: moving it would move whatever the link leads to.
QStringList chromeProfiles(const QString &chrome)
{
    // A folder that cannot be listed gives no profiles, which is not reported as an error.
    const auto names = FileWalk::names(chrome).value_or(std::vector<std::string>{});
    QStringList profiles;
    for (const std::string &name : names) {
        const QString text = QString::fromStdString(name);
        // "Profile 1" and "Profile 12" pass, "System Profile" does not.
        if (text != QLatin1String("Default") && text != QLatin1String("Guest Profile")
            && !text.startsWith(QLatin1String("Profile ")))
            continue;
        const QString folder = chrome + QLatin1Char('/') + text;
        if (isRealFolder(folder))
            profiles << folder;
    }
    return profiles;
}

} // namespace

QList<BrowserItem> scan() { return scan(FileScanner::home() + QStringLiteral("/Library")); }

QList<BrowserItem> scan(const QString &library)
{
    QList<BrowserItem> items;
    const QString chrome = library + QStringLiteral("/Application Support/Google/Chrome");
    // A link passes this test too. The folder in Library/Caches is then the one candidate left, as
    // the profiles and shader caches need a real folder.
    if (exists(chrome)) {
        Kinds kinds;
        kinds.cache << library + QStringLiteral("/Caches/Google/Chrome");
        // Chrome's own folder as a link leads elsewhere: nothing is taken through it.
        const bool ownFolder = isRealFolder(chrome);
        const QStringList profiles = ownFolder ? chromeProfiles(chrome) : QStringList();
        if (ownFolder)
            kinds.cache << chrome + QStringLiteral("/ShaderCache") << chrome + QStringLiteral("/GrShaderCache");
        // Appends every name below every profile: with two profiles the eight cache names give 16
        // candidates, beside the three added above.
        const auto perProfile = [&profiles](QStringList &into, std::initializer_list<const char *> names) {
            for (const QString &profile : profiles) {
                for (const char *name : names)
                    into << profile + QLatin1Char('/') + QString::fromUtf8(name);
            }
        };
        perProfile(kinds.cache, {"Cache", "Code Cache", "GPUCache", "DawnCache", "DawnGraphiteCache", "DawnWebGPUCache",
                                 "Service Worker/CacheStorage", "Service Worker/ScriptCache"});
        // The journals are listed with their databases, so that both move together; a journal left
        // behind would belong to a database that is gone.
        perProfile(kinds.history, {"History", "History-journal", "Visited Links", "Top Sites", "Top Sites-journal"});
        // Cookies may lie in the profile itself or in its Network folder; whichever exist are
        // taken.
        perProfile(kinds.cookies, {"Cookies", "Cookies-journal", "Network/Cookies", "Network/Cookies-journal"});
        perProfile(kinds.websiteData, {"Local Storage", "IndexedDB", "Session Storage", "File System", "databases"});
        addAll(items, QStringLiteral("Chrome"), chromeID, kinds);
    }

    // Safari needs no test for its folder: where none of its files exist, add() appends nothing.
    const QString safari = library + QStringLiteral("/Containers/com.apple.Safari/Data/Library");
    Kinds kinds;
    kinds.cache << library + QStringLiteral("/Caches/com.apple.Safari") << safari + QStringLiteral("/Caches");
    // The -wal and -shm files are part of an SQLite database in use and hold changes not yet
    // written into it, so they go with it.
    for (const char *name : {"History.db", "History.db-wal", "History.db-shm", "History.db-lock"})
        kinds.history << library + QStringLiteral("/Safari/") + QString::fromUtf8(name);
    kinds.cookies << safari + QStringLiteral("/Cookies/Cookies.binarycookies")
                  << library + QStringLiteral("/Cookies/Cookies.binarycookies");
    kinds.websiteData << safari + QStringLiteral("/WebKit/WebsiteData")
                      << library + QStringLiteral("/Safari/LocalStorage")
                      << library + QStringLiteral("/Safari/Databases");
    addAll(items, QStringLiteral("Safari"), safariID, kinds);
    return items;
}

QList<RunningApplication> runningBrowsers(const QSet<QString> &bundleIDs)
{
    QList<RunningApplication> found;
    // Without identifiers to look for, the costly listing of the running applications is spared.
    if (bundleIDs.isEmpty())
        return found;
    for (const RunningApplication &application : RunningApplications::all()) {
        if (bundleIDs.contains(application.bundleIdentifier))
            found.append(application);
    }
    return found;
}

} // namespace BrowserScanner
