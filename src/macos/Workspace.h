#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The shared workspace: opening URLs, files and applications, showing files in the Finder,
// finding applications by bundle identifier, and file icons.
namespace Workspace {

// Each returns whether the request was accepted.
bool openUrl(const QUrl &url);
bool openApplication(const QString &bundlePath);
void revealInFinder(const QStringList &paths);

// Where the application with this bundle identifier is installed.
std::optional<QString> urlForApplication(const QString &bundleIdentifier);
// Every installed application by bundle identifier, read in one pass: what urlForApplication
// answers for each identifier.
QHash<QString, QString> installedApplications();

// The icon the Finder shows for the item at `path`, `size` pixels square.
QImage icon(const QString &path, int size);

} // namespace Workspace
