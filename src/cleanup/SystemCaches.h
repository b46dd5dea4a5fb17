#pragma once

#include "FileItem.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// Measuring the system's caches and logs with administrator rights (AdminScripts::run): the
// shell script, the password dialog's text, and reading what the script printed.
namespace SystemCaches {

// The prompt of the password dialog.
QString prompt();

// The per-user folder the measurement leaves out (the user's own, which the temporary-items scan
// covers), from the user's cache folder; "-" (matching no path) without one.
QString skippedFolder(const std::optional<QString> &userCacheFolder);

// The measurement script. For each candidate it prints size in KiB, flags, identity
// (AdminScripts::identityFormat) and path, separated by tabs and ended by a NUL byte, so no name
// can forge a record. A candidate whose folder is not where its path says (a link on the way) is
// skipped.
QString measurementScript(const QString &skippedFolder);

// The items of the script's output, largest first, each with the identity measured as `seen`. A
// record is ignored unless it has four fields, a size of at least 1024 KiB whose bytes fit in 64
// bits, no protection flag, an identity, and a path without control characters (a tab aside) or
// replaced bytes that `isAllowed` accepts.
QList<FileItem> parse(const QString &output);
QList<FileItem> parse(const QString &output, const std::function<bool(const QString &)> &isAllowed);

// Seconds the password dialog and the measurement get together; tests shorten it.
inline std::atomic<double> timeLimit{600};

} // namespace SystemCaches
