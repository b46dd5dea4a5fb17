#include "TestSuite.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Clearnook_CorePlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_UiPlugin)

// Runs every test class of the window's shared pieces in one process.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    return TestSuite::run(argc, argv);
}
