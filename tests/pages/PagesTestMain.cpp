/*
 * Runs the page tests in one process: the statically linked QML plugins are imported first, so the
 * pages' modules can be resolved, and main prepares application, style and fonts before
 * TestSuite::run.
 */
#include "TestSuite.h"
#include "UiSetup.h"

#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Clearnook_CorePlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_UiPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_CleanupPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_SystemPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_UninstallPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_PagesPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_WatchPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_PhotosPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_ContactsPlugin)

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Takes effect only before Quick Controls are first loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Ui::registerFonts();
    return TestSuite::run(argc, argv);
}
