#include "Application.h"
#include "QmlImports.h"
#include "QuietOverview.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void opensTheWindowAtItsSize()
    {
        Application app;
        quietOverview();
        QVERIFY(app.openMainWindow());
        auto *window = qobject_cast<QQuickWindow *>(app.mainWindow());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // It opens on the overview, titled after it.
        QCOMPARE(window->title(), QStringLiteral("Übersicht"));
        QCOMPARE(window->size(), QSize(1120, 760));
        QCOMPARE(window->minimumSize(), QSize(900, 600));
    }

    // Control-Q quits, standing in for the Mac's Command-Q.
    void controlQQuits()
    {
        Application app;
        quietOverview();
        QVERIFY(app.openMainWindow());
        auto *window = qobject_cast<QQuickWindow *>(app.mainWindow());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQmlEngine *engine = qmlEngine(window);
        QVERIFY(engine);
        QSignalSpy quit(engine, &QQmlEngine::quit);
        QTest::keyClick(window, Qt::Key_Q);
        QCOMPARE(quit.count(), 0);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.count(), 1);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
