#pragma once

#include <QString>
#include <QVariantMap>

#include "PropertyList.h"

#include <optional>

// An application bundle (X.app) and its Info.plist.
struct BundleInfo {
    QString path;     // the .app folder
    QVariantMap info; // Contents/Info.plist, empty when unreadable

    std::optional<QString> identifier() const;
    std::optional<QString> string(const QString &key) const; // absent when missing or not a text
    QString executablePath() const;                          // Contents/MacOS/<CFBundleExecutable>
    QString displayName() const; // CFBundleDisplayName, else CFBundleName, else the folder name without ".app"
};

namespace Bundle {

// An Info.plist is a few kilobytes; anything over this is not one.
inline constexpr qint64 infoPlistLimit = 4 * 1024 * 1024;

// The bundle's Contents/Info.plist, read as an untrusted file; a link in its place is not followed.
PropertyList::Parsed readInfo(const QString &bundlePath);

// The bundle at `path`, absent when it is not a folder ending in ".app".
std::optional<BundleInfo> at(const QString &path);

// The bundle whose Contents/MacOS folder holds `executablePath`, "" when there is none.
QString containing(const QString &executablePath);

// The program's own bundle: the one holding its executable; absent when run from the build folder.
std::optional<BundleInfo> main();

} // namespace Bundle
