#include "ShellTests.h"

#include <QGuiApplication>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Clearnook_UiPlugin)

// Runs every test class of the window's shared pieces in one process.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int failed = 0;
    for (const auto &make : shellTests()) {
        std::unique_ptr<QObject> test = make();
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
