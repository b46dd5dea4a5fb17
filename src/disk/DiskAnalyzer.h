#pragma once

#include "DiskEntry.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// What fills the disk: one pass over the Applications folder, the home and the shared users
// folder, kept as a shallow tree of sizes. Reads only.
namespace DiskAnalyzer {

// The deepest folder level below a root that becomes a node of the tree.
inline constexpr int rememberDepth = 5;
// Files below this many bytes are listed only as their folder's one entry for small files.
inline constexpr qint64 smallFileLimit = 1'000'000;

struct Root {
    QString label;
    QString path;
};

// The measured folders; shared, never changed, by every copy of a result.
class Tree;

// One list of a result, its entries made only when asked for: a view shows a few of many thousands.
class Level
{
public:
    qsizetype size() const { return count; }
    // 0 <= i < size().
    DiskEntry entry(qsizetype i) const;
    // Whether the entry's own list has entries.
    bool opens(qsizetype i) const;

private:
    friend struct Result;
    std::shared_ptr<const Tree> tree;
    QString folder;
    quint32 first = 0;
    qsizetype count = 0;
    qint64 lumpCount = 0;
};

struct Result {
    QList<DiskEntry> roots; // in the order measured
    qint64 total = 0;       // capacity of the home's volume
    qint64 used = 0;        // bytes in use on it
    qint64 measured = 0;    // the roots' sizes summed

    // Measured bytes of a root or of a folder down to rememberDepth below one; 0 for anything else.
    qint64 size(const QString &path) const;
    // The list of a root or of a folder down to rememberDepth - 1 below one: its sub-folders, its
    // files of at least smallFileLimit bytes and one entry for its smaller files, largest first
    // (equal sizes in byte order of the names in the paths), entries of size 0 left out. Empty
    // for any other path. The entries are made on each call. `opens`, when given, receives for
    // each entry whether its own list has entries.
    QList<DiskEntry> children(const QString &path, QList<bool> *opens = nullptr) const;
    bool hasChildren(const QString &path) const;
    // The same list, made entry by entry.
    Level level(const QString &path) const;

    // Folders kept as nodes, roots included, and the lists that have entries.
    qsizetype folderCount() const;
    qsizetype listCount() const;

    std::shared_ptr<const Tree> tree;
};

// Called with each status text. During the walk it may be called from the walking threads, one
// call at a time.
using Progress = std::function<void(const QString &text)>;

// "Programme" (/Applications), "Benutzerordner" (the home) and, when it exists, "Geteilt"
// (/Users/Shared); the store edition measures the home alone.
QList<Root> roots();

// Whether `path` is, or lies below, the home's Library/CloudStorage or Library/Mobile Documents:
// their content lives on the internet, and reading it would download it.
bool isCloudFolder(const QString &path);
bool isCloudFolder(const QString &path, const QString &home);

// The progress texts, in their order.
QString measuringText(const QString &label);
QString measuringText(const QString &label, qint64 bytesSoFar);
QString sortingText();

// Measures roots() and reads the home volume's figures. Never fails: what cannot be read is left
// out. May take minutes; call it from a background task. Once `cancel` is set the walk stops and
// what was measured so far comes back.
Result analyze(const Progress &progress, const std::atomic<bool> *cancel = nullptr);

// Measures `roots` with `home` for the cloud folders, the volume figures left at 0. `workers` as
// in FileWalk::Options. A root that is not a folder (missing, or a link) gets no entry.
Result analyze(const QList<Root> &roots, const QString &home, const Progress &progress, int workers = 0,
               const std::atomic<bool> *cancel = nullptr);

} // namespace DiskAnalyzer
