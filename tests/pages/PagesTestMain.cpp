#include "PageTests.h"
#include "UiSetup.h"

#include <QGuiApplication>
#include <QQuickStyle>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Clearnook_UiPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_CleanupPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_PagesPlugin)

std::vector<PageTestFactory> &pageTests()
{
    static std::vector<PageTestFactory> tests;
    return tests;
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Ui::registerFonts();
    int failed = 0;
    for (const auto &make : pageTests()) {
        std::unique_ptr<QObject> test = make();
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
