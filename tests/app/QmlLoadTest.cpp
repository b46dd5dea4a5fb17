#include "Application.h"
#include "QmlImports.h"
#include "WarningCollector.h"

#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

// Loads every QML file of every module of the program and fails on any warning.
class QmlLoadTest : public QObject
{
    Q_OBJECT

private slots:
    void everyFileLoadsWithoutWarnings_data()
    {
        QTest::addColumn<QString>("url");
        QDirIterator it(QStringLiteral(":/qt/qml/Clearnook"), {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        int found = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(path)) << QStringLiteral("qrc") + path;
            ++found;
        }
        QVERIFY2(found > 0, "no QML files found in the program's modules");
    }

    void everyFileLoadsWithoutWarnings()
    {
        QFETCH(QString, url);
        WarningCollector warnings;
        {
            QQmlEngine engine;
            Application::prepareEngine(engine);
            QQmlComponent component(&engine, QUrl(url));
            QVERIFY2(component.isReady(), qPrintable(component.errorString()));
            std::unique_ptr<QObject> object(component.create());
            QVERIFY2(object, qPrintable(component.errorString()));
            QCoreApplication::processEvents();
        }
        const QStringList seen = warnings.take();
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(QmlLoadTest)
#include "QmlLoadTest.moc"
