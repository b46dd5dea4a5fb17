#pragma once

#include <QString>

#include <atomic>

namespace AppRemoverScan {

// Allocated size in bytes of a file, or of every regular file in a folder tree: hidden entries and
// bundle contents included, links never followed (a link adds nothing), unreadable folders left
// out, a hard-linked file counted at each of its paths. A path that is itself a link gives the
// link's own allocated size. 0 when nothing exists at the path. Never enters /proc or /sys, nor
// names that are not UTF-8. Walks the tree, possibly for long: call it from background tasks only.
qint64 folderSize(const QString &path);

} // namespace AppRemoverScan

namespace FolderSize {

// folderSize() with a chosen number of walking threads: 1 walks on the calling thread alone, 0
// (what folderSize() uses) picks by the processor count. A set `cancel` flag ends the walk early
// with a partial sum.
qint64 allocated(const QString &path, int workers, const std::atomic<bool> *cancel = nullptr);

} // namespace FolderSize
