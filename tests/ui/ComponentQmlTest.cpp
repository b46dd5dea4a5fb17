/*
 * Creates the PermissionDenied view from inline QML, emits its button's clicked signal and checks
 * which settings address ends up in the simulator's events log. Each data row pairs the text given
 * to the view with the anchor expected at the end of that address. The temporary root has to be in
 * the environment before the click, and the log is then read from below the same root.
 */
#include "TestSuite.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

// What the permission view's button asks of the platform, seen in the simulated Mac's events
// log (MACSIM_ROOT moves it into a temporary folder).
class ComponentQmlTest : public QObject
{
    Q_OBJECT

private slots:
    void deniedOpensThePrivacyPane_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("photos") << "Fotos"
                                << "Privacy_Photos";
        QTest::newRow("contacts") << "Kontakte"
                                  << "Privacy_Contacts";
        // The text is matched exactly: lower-case "fotos" does not count as the photo library and
        // leads to the contacts pane.
        QTest::newRow("other case") << "fotos"
                                    << "Privacy_Contacts";
    }

    void deniedOpensThePrivacyPane()
    {
        QFETCH(QString, what);
        QFETCH(QString, anchor);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("private/var/macsim")));
        qputenv("MACSIM_ROOT", root.path().toUtf8());

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Clearnook.Ui\nPermissionDenied { width: 400; height: 300 }", QUrl());
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        view->setProperty("what", what);
        auto *button = view->property("button").value<QQuickItem *>();
        QVERIFY(button);
        // Emitting the signal by name needs neither a window nor a mouse event.
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        qunsetenv("MACSIM_ROOT");

        QFile log(root.filePath(QStringLiteral("private/var/macsim/events.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString events = QString::fromUtf8(log.readAll());
        // The newline belongs to the match, so a longer anchor that merely starts with the
        // expected one does not pass.
        QVERIFY2(events.contains(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?") + anchor
                                 + QLatin1Char('\n')),
                 qPrintable(events));
        // One newline in the whole log means that one click caused exactly one event.
        QCOMPARE(events.count(QLatin1Char('\n')), 1);
    }
};

static const bool registered = TestSuite::add<ComponentQmlTest>();
#include "ComponentQmlTest.moc"
