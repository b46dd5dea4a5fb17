#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>
#include <string_view>
#include <vector>

// Folders the Finder shows as one item: packages. A folder is one when its extension is a known
// package extension, or one that an installed application declares as a package type. Where a
// removal would act on what lies inside, a folder shaped as a bundle (Contents/Info.plist) counts
// as one too: such a folder may be a package whose type nothing here declares.
namespace Packages {

// Whether a folder with this name is a package by the known extensions alone: its extension
// (after the last "."; a name's leading dot starts no extension) is a package extension, compared
// without regard to case.
bool isPackageName(std::string_view folderName);

// What one scan counts as a package, read once at its start (Packages::rule).
struct Rule {
    std::vector<std::string> declared; // extensions applications declare as packages: folded, sorted, unique
    bool bundleShape = false;          // a folder holding Contents/Info.plist is one

    // Known or declared by its name.
    bool isPackageName(std::string_view folderName) const;
    // The folder `name` of the folder open as `parentFd` (AT_FDCWD: `name` is a path): by its name,
    // and with bundleShape by what it holds.
    bool isPackage(int parentFd, const char *name, std::string_view folderName) const;
};

// Whether the folder `name` of the folder open as `parentFd` (AT_FDCWD: a path) holds
// Contents/Info.plist, whatever that is: never read, never waited for.
bool hasBundleShape(int parentFd, const char *name);

// The extensions these Info.plists declare as package types: document types marked LSTypeIsPackage
// (their CFBundleTypeExtensions and LSItemContentTypes), and exported or imported types that
// conform to com.apple.package, also through other types declared here. Folded, sorted, unique.
std::vector<std::string> declaredExtensions(const QList<QVariant> &infoPlists);

// The folders where the system finds applications, `home`'s own among them; each is read with one
// level of subfolders (/Applications/Utilities).
QStringList applicationFolders(const QString &home);

// The extensions the applications in `folders` declare as packages. Reads every bundle's
// Info.plist as an untrusted file, up to a bound of bundles and bytes; blocks: never on the
// window's thread.
std::vector<std::string> declaredBy(const QStringList &folders);

// The rule of one scan for the user whose home is `home`.
Rule rule(const QString &home, bool bundleShape);

} // namespace Packages
