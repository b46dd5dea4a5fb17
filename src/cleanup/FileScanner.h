#pragma once

#include "FileItem.h"

#include <QList>
#include <QString>

#include <atomic>
#include <optional>
#include <string>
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

// The names directly in `folder`, hidden ones included, in no particular order; absent when it
// cannot be listed, with the error number in `error` when one is given. Names that are not UTF-8
// are left out, as the walk leaves them out.
std::optional<std::vector<std::string>> shallowListing(const QString &folder, int *error = nullptr);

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

} // namespace FileScanner
