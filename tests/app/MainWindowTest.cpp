#include "AppRemover.h"
#include "Application.h"
#include "Defaults.h"
#include "MacCleanupService.h"
#include "PhotoLibrary.h"
#include "QmlImports.h"
#include "QuietOverview.h"
#include "UnfinishedWork.h"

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

    // What a removal said that the user did not see (its alert not dismissed) is said at the next
    // start, however the program ended: here it simply stops, with no quit at all, as when its
    // display goes or the window's close comes after the removal gave up. What was dismissed is not
    // said again; what the last run left undone before stays in front.
    void anUnseenOutcomeIsSaidAtTheNextStart_data()
    {
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<QString>("earlier");  // what the run before that left to say
        QTest::addColumn<bool>("displayGone"); // the display went while a removal was going
        QTest::newRow("not dismissed") << false << QString() << false;
        QTest::newRow("not dismissed, after what an earlier end left") << false << QStringLiteral("Früher.") << false;
        QTest::newRow("dismissed") << true << QString() << false;
        QTest::newRow("the display went during a removal") << true << QString() << true;
    }

    void anUnseenOutcomeIsSaidAtTheNextStart()
    {
        QFETCH(bool, dismissed);
        QFETCH(QString, earlier);
        QFETCH(bool, displayGone);
        const QString notes = QStringLiteral("Notes lässt sich nicht beenden. Bitte beende es selbst (zum Beispiel "
                                             "ungesicherte Dokumente speichern) und versuche es dann noch einmal.");
        const QString caches = QStringLiteral("1 Einträge ließen sich nicht entfernen (Cache).");
        {
            Application app;
            quietOverview();
            Defaults::shared()->setValue(QStringLiteral("introGesehen"), true);
            Defaults::shared()->setValue(QStringLiteral("unerledigtBeimBeenden"),
                                         earlier.isEmpty() ? QVariant() : earlier);
            QVERIFY(app.openMainWindow());
            QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(app.mainWindow())));
            AppRemover::shared()->setProperty("message", notes);
            MacCleanupService::shared()->setProperty("message", caches);
            MacCleanupService::shared()->setProperty("message", QVariant()); // seen: its alert was dismissed
            if (dismissed)
                AppRemover::shared()->setProperty("message", QVariant());
            if (displayGone) {
                const UnfinishedWork::Guard removing{QStringLiteral("uninstall")};
                Application::noteWorkCutShort();
            }
        }
        Application app;
        quietOverview();
        QVERIFY(app.openMainWindow());
        auto *window = qobject_cast<QQuickWindow *>(app.mainWindow());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *text = window->findChild<QObject *>(QStringLiteral("leftUndoneText"));
        QVERIFY(text);
        QStringList said;
        if (!earlier.isEmpty())
            said << earlier;
        if (!dismissed)
            said << notes;
        if (displayGone)
            said << QStringLiteral("Clearnook wurde beendet, bevor es mit dem Aufräumen fertig war. Was dabei nicht "
                                   "mehr geschah, zeigt die nächste Prüfung.");
        if (said.isEmpty()) {
            QTest::qWait(100);
            QCOMPARE(text->property("text").toString(), QString());
        } else {
            QTRY_COMPARE(text->property("text").toString(),
                         QStringLiteral("Beim letzten Beenden blieb etwas unerledigt:\n\n")
                             + said.join(QStringLiteral("\n\n")));
        }
        // Said once: a third start says nothing more of it.
        Defaults::shared()->remove(QStringLiteral("unerledigtBeimBeenden"));
        QCOMPARE(Defaults::shared()->value(QStringLiteral("ungeseheneMeldungen")), QVariant());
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
