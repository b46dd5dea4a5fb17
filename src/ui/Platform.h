#pragma once

#include "ProcessInfo.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

// What depends on the device the program runs on.
namespace Platform {

inline constexpr bool isMac = true;
QString deviceName();   // "Mac"
QString settingsHint(); // the sentence of the refused-access card

// "x-apple.systempreferences:com.apple.preference.security?" directly followed by the anchor;
// invalid when the text is no URL.
QUrl privacySettingsUrl(const QString &anchor);
// Opens the privacy pane at the anchor ("Privacy_Photos", "Privacy_Contacts"); an anchor that
// makes the URL invalid does nothing.
void openPrivacySettings(const QString &anchor);

} // namespace Platform

// QML: Platform.isMac, Platform.deviceName, Platform.settingsHint, Platform.operatingSystemVersionString,
// Platform.openPrivacySettings(anchor).
class PlatformInfo : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Platform)
    QML_SINGLETON
    Q_PROPERTY(bool isMac READ isMac CONSTANT)
    Q_PROPERTY(QString deviceName READ deviceName CONSTANT)
    Q_PROPERTY(QString settingsHint READ settingsHint CONSTANT)
    Q_PROPERTY(QString operatingSystemVersionString READ operatingSystemVersionString CONSTANT)

public:
    using QObject::QObject;

    bool isMac() const { return Platform::isMac; }
    QString deviceName() const { return Platform::deviceName(); }
    QString settingsHint() const { return Platform::settingsHint(); }
    QString operatingSystemVersionString() const { return ProcessInfo::operatingSystemVersionString(); }
    Q_INVOKABLE void openPrivacySettings(const QString &anchor) const { Platform::openPrivacySettings(anchor); }
};
