#include "Application.h"
#include "QmlImports.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTest>

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void opensTheWindowAtItsSize()
    {
        Application app;
        QVERIFY(app.openMainWindow());
        auto *window = qobject_cast<QQuickWindow *>(app.mainWindow());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->title(), QStringLiteral("Clearnook"));
        QCOMPARE(window->size(), QSize(1120, 760));
        QCOMPARE(window->minimumSize(), QSize(900, 600));
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
