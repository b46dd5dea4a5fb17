#include "Application.h"
#include "ObjectMap.h"
#include "QmlImports.h"
#include "StartupProbe.h"

#include <QApplication>
#include <QQuickStyle>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    // Videos play through Debian's FFmpeg, which decodes H.264 without any GStreamer plugin.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // A QApplication rather than a QGuiApplication: the menu-bar extra lives in the desktop's tray.
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Clearnook"));
    QApplication::setOrganizationDomain(QStringLiteral("clearnook.de"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Application::loadQtTranslations();

    Application app;
    if (app.activatedOtherInstance())
        return 0;
    if (!app.openMainWindow())
        return 1;
    ObjectMap::startIfAsked(&app);
    StartupProbe::watch(qobject_cast<QQuickWindow *>(app.mainWindow()));
    return QApplication::exec();
}
