/*
 * Starts the GUI application, registers the fonts and returns the result of the registered test
 * classes.
 */
#include "TestSuite.h"
#include "UiSetup.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Clearnook_CorePlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_UiPlugin)

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    Ui::registerFonts();
    return TestSuite::run(argc, argv);
}
