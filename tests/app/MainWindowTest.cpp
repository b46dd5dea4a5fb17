#include "Application.h"
#include "PhotoLibrary.h"
#include "QmlImports.h"
#include "QuietOverview.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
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

    // The photo library asks through the main window before it deletes: the count, Return allows
    // (here the library then refuses: no access), Escape declines. A second deletion asked
    // meanwhile waits for the first answer.
    void photoDeletionIsAsked()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        qputenv("MACSIM_ROOT", QFile::encodeName(root.path()));
        Application app;
        QVERIFY(app.openMainWindow());
        auto *window = qobject_cast<QQuickWindow *>(app.mainWindow());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *dialog = window->findChild<QObject *>(QStringLiteral("photosDeleteDialog"));
        QVERIFY(dialog);
        QList<int> codes;
        auto remember = [&codes](bool success, std::optional<PhotoLibrary::ChangeError> error) {
            codes.append(success ? 0 : error ? error->code : -1);
        };
        PhotoLibrary::deleteAssets({QStringLiteral("A"), QStringLiteral("B")}, window, remember);
        PhotoLibrary::deleteAssets({QStringLiteral("C")}, window, remember);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Darf „Clearnook“ diese 2 Objekte löschen?"));
        QVERIFY(window->findChild<QObject *>(QStringLiteral("photosDeleteConfirm")));
        QCOMPARE(window->findChild<QObject *>(QStringLiteral("photosDeleteDeny"))->property("text").toString(),
                 QStringLiteral("Nicht erlauben"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(codes.size(), 1);
        QVERIFY(codes[0] != 0 && codes[0] != PhotoLibrary::UserDeclinedCode);

        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Darf „Clearnook“ dieses Objekt löschen?"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(codes.size(), 2);
        QCOMPARE(codes[1], PhotoLibrary::UserDeclinedCode);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        qunsetenv("MACSIM_ROOT");
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
