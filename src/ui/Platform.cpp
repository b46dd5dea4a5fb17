/*
 * Supplies the Mac wording and builds the link to a privacy pane; opening a pane uses that same
 * builder, whose strict parse decides whether Workspace is called at all.
 */
#include "Platform.h"

#include "Workspace.h"

namespace Platform {

QString deviceName() { return QStringLiteral("Mac"); }

QString settingsHint()
{
    return QStringLiteral("Du kannst den Zugriff in den Systemeinstellungen erlauben: Datenschutz & Sicherheit.");
}

QUrl privacySettingsUrl(const QString &anchor)
{
    return QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?") + anchor, QUrl::StrictMode);
}

void openPrivacySettings(const QString &anchor)
{
    const QUrl url = privacySettingsUrl(anchor);
    if (url.isValid())
        Workspace::openUrl(url);
}

} // namespace Platform
