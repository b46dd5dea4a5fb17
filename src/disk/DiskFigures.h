#pragma once

#include "DiskAnalyzer.h"
#include "DiskEntry.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What the disk service and its page derive from a measurement.
namespace DiskFigures {

// The lists of a result by the path of their folder (DiskAnalyzer::Result::children).
using Lists = std::function<QList<DiskEntry>(const QString &folder)>;
// Where the application with a bundle identifier is installed.
using ApplicationLookup = std::function<std::optional<QString>(const QString &bundleIdentifier)>;

// Used space that the measured roots do not explain: used - measured, never below 0.
qint64 systemAndOther(const DiskAnalyzer::Result &result);

// The single item worth pointing at: the largest entry of the home's list, of /Applications' list
// and of the lists of the home's Pictures, Movies, Music, Documents, Downloads, Library and
// Desktop (those seven folders and the Trash left out; the first of equal sizes wins), then followed
// into its largest child while that child holds at least 60 % of it and is a real item, never into
// a package. None when no list has an entry.
std::optional<DiskEntry> biggest(const Lists &lists, const QString &home);

// The application that owns the container or group container named in `path`, by its display
// name; none when the path names no container or no installed application owns it.
std::optional<QString> appName(const QString &path, const ApplicationLookup &lookup);

} // namespace DiskFigures
