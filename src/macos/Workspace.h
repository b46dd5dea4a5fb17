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

// Every bundle that names this identifier in its Info.plist, in the system's order of preference.
// Anyone may write any identifier there: which of them is the application is AppIdentity's matter.
QStringList urlsForApplication(const QString &bundleIdentifier);
// The same for every identifier, read in one pass.
QHash<QString, QStringList> installedApplications();

// The icon the Finder shows for the item at `path`, `size` pixels square.
QImage icon(const QString &path, int size);

} // namespace Workspace
