#include "Application.h"
#include "ObjectMap.h"
#include "QmlImports.h"
#include "SceneRenderer.h"
#include "Shell.h"
#include "StartupProbe.h"

#include <QApplication>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdlib>

namespace {

QtMessageHandler previousHandler = nullptr;

// The display went (its server ended, its window was closed): Qt's xcb plugin says so in English
// and ends the process from its reading thread. The tools the program started go with it, and it
// ends without a word: there is no window left to say anything in; the next start says what the
// user did not see.
void endQuietlyWhenTheDisplayGoes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"))) {
        // What the user had not seen is written down already; what is still going is cut short.
        Application::noteWorkCutShort();
        Shell::endAll();
        std::_Exit(1);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    // Videos play through Debian's FFmpeg, which decodes H.264 without any GStreamer plugin.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // A QApplication rather than a QGuiApplication: the menu-bar extra lives in the desktop's tray.
    QApplication qtApp(argc, argv);
    previousHandler = qInstallMessageHandler(endQuietlyWhenTheDisplayGoes);
    QApplication::setApplicationName(QStringLiteral("Clearnook"));
    QApplication::setOrganizationDomain(QStringLiteral("clearnook.de"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    SceneRenderer::choose();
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
