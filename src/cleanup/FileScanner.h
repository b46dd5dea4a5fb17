#pragma once

#include "FileItem.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The clean-up engine's file-system work: fixed folders, sizes, folder rows and the large-file
// search. Every function is synchronous, may block for long, never fails and reports nothing.
namespace FileScanner {

struct LabelledFolder {
    QString label;
    QString path;
    bool operator==(const LabelledFolder &) const = default;
};

// The user's real home folder and the folders under it; fixed on first use.
QString home();
QString cacheFolder();
QString logsFolder();
QString trashFolder();
// ("Macintosh HD", "/").
LabelledFolder wholeDisk();

// The size values the file system gives for one entry; any may be missing.
struct SizeValues {
    bool isRegularFile = false;
    std::optional<qint64> totalAllocated;
    std::optional<qint64> allocated;
    std::optional<qint64> logical;
    std::optional<QDateTime> modified;
};
// Total allocated size, else allocated size, else logical size, else 0.
qint64 sizeOf(const SizeValues &values);
// The size values of the entry at `path` itself (a link is not followed); absent when unreadable.
std::optional<SizeValues> sizeValues(const QString &path);

// Bytes occupied by a file or a whole folder tree; absent when `path` is neither a folder that can
// be listed nor a regular file. A set `cancel` flag ends the walk early with a partial sum.
std::optional<qint64> folderSize(const QString &path, const std::atomic<bool> *cancel = nullptr);

// One row per direct, non-hidden entry of `folder` that occupies at least one byte, largest first.
// The program's own folder (named like its bundle identifier, `ownIdentifier`; by default the main
// bundle's, "-" without one) is left out.
QList<FileItem> children(const QString &folder, const QString &label);
QList<FileItem> children(const QString &folder, const QString &label, const QString &ownIdentifier);

// The name shown for a folder entry: an installed application's name for a folder named after its
// bundle identifier, else the name itself.
QString friendlyName(const QString &path);

// True for the seventeen locations a whole-disk walk leaves out, and everything below them.
bool isExcludedFromDiskScan(const QString &path);
bool isExcludedFromDiskScan(const QString &path, const QString &home);
// The same locations as UTF-8 bytes, for walks that test every entry without making texts.
using ExcludedLocations = std::array<std::string, 17>;
ExcludedLocations excludedLocationBytes(const QString &home);
bool isExcludedFromDiskScan(std::string_view path, const ExcludedLocations &locations);
// `path` with the home folder written as "~".
QString readableLocation(const QString &path);
QString readableLocation(const QString &path, const QString &home);

// Downloads, Desktop, Documents, Movies and Music of the home folder, with their German labels.
QList<LabelledFolder> largeFileFolders();

// Regular files of at least `minimumBytes` allocated bytes below the five personal folders, or
// below "/" with the excluded locations cut off; largest first, equal sizes in walk order. A set
// `cancel` flag ends the search early with what it found so far.
QList<FileItem> largeFiles(qint64 minimumBytes, bool wholeDisk, const std::atomic<bool> *cancel = nullptr);

// The same search over given roots. `wholeDisk`: locations are written home-relative and the
// excluded locations of `home` are cut off; otherwise a root's path in a location becomes its label.
QList<FileItem> largeFiles(const QList<LabelledFolder> &roots, qint64 minimumBytes, bool wholeDisk, const QString &home,
                           int workers = 0, const std::atomic<bool> *cancel = nullptr);

// The floor of a search in bytes: decimal megabytes, 1 MB = 1,000,000 bytes.
inline qint64 floorBytes(int minimumMB) { return qint64(minimumMB) * 1'000'000; }

// Whether a file of this size is kept by a search with this floor (the floor is inclusive).
inline bool reachesFloor(qint64 size, qint64 minimumBytes) { return size >= minimumBytes; }

// The program's own bundle identifier; "-" when it runs outside its bundle.
QString ownBundleIdentifier();

// Application look-ups for the life of one scan: while one lives on a thread, friendlyName and
// appName on that thread read the installed applications once instead of at every look-up.
class ApplicationLookups
{
public:
    ApplicationLookups();
    ~ApplicationLookups();
    ApplicationLookups(const ApplicationLookups &) = delete;
    ApplicationLookups &operator=(const ApplicationLookups &) = delete;
};
// Where the application with this bundle identifier is installed: AppIdentity's choice, so a
// bundle that merely claims one of Apple's identifiers names nothing of Apple's.
std::optional<QString> applicationFor(const QString &identifier);

// The per-user system folder that a configuration name (SystemConfiguration) names, without the
// trailing "/" the system writes; absent when there is none.
std::optional<QString> darwinFolder(int name);

// Whether an entry may be offered at all: no protection flag and no integrity mark on the entry
// itself (a link is judged itself); unless `needsAdmin`, also owned by this user in a folder this
// user may write.
bool isRemovable(const QString &path, bool needsAdmin);

// The installed application that a container's identifier belongs to, by its name.
std::optional<QString> appName(const QString &identifier);
// The same with the look-up of an application's path by bundle identifier given.
std::optional<QString> appName(const QString &identifier,
                               const std::function<std::optional<QString>(const QString &)> &lookup);

// System paths outside the two shared Library folders that may be measured and removed.
inline const QStringList allowedSystemFolderCaches = {
    QStringLiteral("/System/Library/Caches/com.apple.coresymbolicationd")};
// The allow-list of what an administrator script may measure or remove.
bool isAllowedSystemJunkPath(const QString &path);
bool isAllowedSystemJunkPath(const QString &path, const std::function<bool(const QString &)> &isSafeAdminPath);

// Large entries of the per-user cache and temporary folders.
QList<FileItem> temporaryItems();
QList<FileItem> temporaryItems(const QList<LabelledFolder> &roots, const QString &ownIdentifier);
// Cache folders of application and group containers, to be emptied.
QList<FileItem> appContainerCaches();
QList<FileItem> appContainerCaches(const QString &libraryFolder, const QString &ownIdentifier);
// Large entries of /Library/Caches and /Library/Logs, removable with administrator rights.
QList<FileItem> systemJunkItems();
QList<FileItem> systemJunkItems(const QList<LabelledFolder> &roots,
                                const std::function<bool(const QString &)> &isSafeAdminPath);
// Re-creatable data of the developer tools, and device backups.
QList<FileItem> developerItems();
QList<FileItem> developerItems(const QString &home);
QList<FileItem> iosBackups();
QList<FileItem> iosBackups(const QString &home);

// The simulator tool of the installed Xcode, through xcrun. Absent when Xcode is not installed.
struct ToolRun {
    int status = -1;
    QByteArray out;
};
QCoro::Task<std::optional<ToolRun>> runSimulatorTool(QStringList words, double timeout);
// Seconds the simulator tool may take for a listing, a runtime's and a device's deletion; tests
// shorten them.
inline std::atomic<double> simulatorListTimeLimit{30};
inline std::atomic<double> runtimeDeletionTimeLimit{300};
inline std::atomic<double> deviceDeletionTimeLimit{120};

// Runtimes the simulator tool may delete, and devices it reports as unavailable; empty on any
// failure.
QCoro::Task<QList<FileItem>> simulatorRuntimes();
QCoro::Task<QList<FileItem>> unusableSimulatorDevices();
// The items of one answer of "runtime list -j" and of "list devices -j".
QList<FileItem> runtimeItems(const QByteArray &json);
QList<FileItem> unusableDeviceItems(const QByteArray &json, const QString &devicesFolder);
// Whether the simulator tool takes `id` as the identifier it is, not as a keyword or an option.
bool isPlainSimulatorID(const QString &id);

// The folder a removal of `path` starts from: the home for what lies in it, else "/".
QString removalBase(const QString &path);

// Notes what each item is on the disk now (FileManager::scannedIdentityOf, a folder with its
// measured size), for its removal to check, the root script's too; not for simulator items.
// `scanned`: FileManager::now() taken before the items were listed and measured, so that nothing
// that came in meanwhile counts as seen.
void keepIdentities(QList<FileItem> &items, std::int64_t scanned);

// Largest first; equal sizes keep their order.
void sortLargestFirst(QList<FileItem> &items);

} // namespace FileScanner
