#include "ComponentTests.h"
#include "UiSetup.h"

#include <QGuiApplication>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Clearnook_UiPlugin)

std::vector<ComponentTestFactory> &componentTests()
{
    static std::vector<ComponentTestFactory> tests;
    return tests;
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    Ui::registerFonts();
    int failed = 0;
    for (const auto &make : componentTests()) {
        std::unique_ptr<QObject> test = make();
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
