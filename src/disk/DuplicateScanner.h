#pragma once

#include "DupGroup.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

// Duplicate files and folders: one parallel walk per search root, files grouped by size, a quick
// digest of their ends and a full SHA-256; folders by the names and sizes inside them, then by the
// digests of their files. Reads only; synchronous, for a background task.
namespace DuplicateScanner {

struct Root {
    QString label;
    QString path;
    bool operator==(const Root &) const = default;
};

struct Result {
    QList<DupGroup> files;   // most wasted bytes first
    QList<DupGroup> folders; // likewise; none inside another listed folder copy
};

// Called with each status text, from the scanning threads, one call at a time.
using Progress = std::function<void(const QString &text)>;

// How a file's bytes are read: pread's form. A test puts a failing one in its place.
using ReadAt = ssize_t (*)(int fd, void *buffer, size_t bytes, off_t offset);

struct Options {
    int workers = 0;         // as in FileWalk::Options
    ReadAt readAt = nullptr; // pread when none
    QString home;            // for the excluded locations and the "~" of labels; the user's by default
    bool folders = true;     // without the folder phase every file group comes back, none left out
};

// Schreibtisch, Dokumente, Downloads, Bilder, Filme and Musik of the home folder.
QList<Root> defaultFolders();

// Searches `roots` in order for duplicates of files of at least `minimumBytes`. A root below an
// earlier one that that one's walk reaches is not walked again; a root that is "/" leaves out the
// excluded system locations. Never fails: what cannot be read matches nothing.
Result scan(const QList<Root> &roots, qint64 minimumBytes, const Progress &progress, const Options &options = {});

// The digests as 64 lowercase hexadecimal digits: of the first and last 64 KiB (files up to
// 128 KiB: the first 64 KiB), and of the whole file. Absent when the file cannot be read whole.
std::optional<QString> quickHash(const QString &path);
std::optional<QString> hash(const QString &path);

// What a proof read of a copy: the copy and every folder and file below it that it read, each
// by its path below the copy ("" for the copy) and its state as read.
struct Proven {
    struct Entry {
        QByteArray relative;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t changed = 0;  // status change time, ns since the epoch
        std::int64_t modified = 0; // likewise
        bool folder = false;
    };
    std::vector<Entry> entries;
};

// Whether the copy at `path` holds, now, the content of the group whose id is `groupId`: a file,
// or every file of a folder, read again through the safe reader and hashed, each unchanged (size,
// change and modification time) from before its read to after it; a folder's entries exactly what
// the search compares, none it would pass over, and once all is read, every folder and file of it
// still as it was read (a file written meanwhile into a subfolder read earlier fails the proof).
// A link in the copy's place holds nothing. The copy's kind, device and inode, as it was read,
// come back in `found`, and what was read in `proven`.
bool holdsContent(const QString &path, const QString &groupId, FileManager::Identity *found = nullptr,
                  ReadAt readAt = nullptr, Proven *proven = nullptr);

// Whether the copy at `path` is still as its proof read it: the copy and every folder and file
// read, each the same entry with the same size, change and modification time, reached without
// following a link. A folder that gained, lost or renamed an entry has another modification time.
bool stillAsProven(const QString &path, const Proven &proven);

} // namespace DuplicateScanner
