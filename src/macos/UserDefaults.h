#pragma once

#include <QSettings>

#include <memory>

// The program's user defaults, kept where a Mac keeps them:
// ~/Library/Preferences/de.clearnook.Clearnook.plist, a binary property list with one flat dictionary.
namespace UserDefaults {

inline constexpr const char *domain = "de.clearnook.Clearnook";

QSettings::Format format();
QString path(); // in the process's home folder
std::unique_ptr<QSettings> open();
std::unique_ptr<QSettings> openAt(const QString &path);

// What a settings value becomes in the property list; invalid when it cannot be stored.
QVariant toPropertyListValue(const QVariant &value);

} // namespace UserDefaults
