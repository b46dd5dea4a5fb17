/*
 * Turns each QML file in the resource tree under Clearnook into a test row, then makes its object
 * in a fresh engine set up by Application::prepareEngine. An ordinary file is loaded by its URL, a
 * singleton through a small wrapper text that imports its module. Creation is repeated until the
 * required properties named in the errors are filled, and the warnings are read only after the
 * object and the engine are gone.
 */
#include "Application.h"
#include "QmlImports.h"
#include "WarningCollector.h"

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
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
            // The resource path starts with a colon, so ":/qt/qml/Clearnook/A.qml" becomes the URL
            // "qrc:/qt/qml/Clearnook/A.qml"; the test takes those three letters off again to open
            // the file.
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
            QFile file(url.mid(3));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const bool singleton = file.readLine().startsWith("pragma Singleton");
            // A component with required properties is made with each of them set to an empty text.
            QVariantMap required;
            std::unique_ptr<QQmlComponent> component;
            std::unique_ptr<QObject> object;
            static const QRegularExpression missing(QStringLiteral("Required property (\\w+) was not initialized"));
            for (;;) {
                component = std::make_unique<QQmlComponent>(&engine);
                if (singleton) {
                    // A singleton is made by its module when first used, not by a component of its file.
                    const QString module =
                        url.section(QLatin1Char('/'), 3, -2).replace(QLatin1Char('/'), QLatin1Char('.'));
                    // For "qrc:/qt/qml/Clearnook/Watch/A.qml", sections 3 to -2 give the module
                    // Clearnook.Watch, and dropping ".qml" leaves the type A.
                    const QString name = url.section(QLatin1Char('/'), -1).chopped(4);
                    component->setData(QStringLiteral("import QtQml\nimport %1\nQtObject { property var instance: %2 }")
                                           .arg(module, name)
                                           .toUtf8(),
                                       QUrl());
                } else {
                    component->loadUrl(QUrl(url));
                }
                QVERIFY2(component->isReady(), qPrintable(component->errorString()));
                object.reset(component->createWithInitialProperties(required));
                if (object)
                    break;
                bool more = false;
                for (auto it = missing.globalMatch(component->errorString()); it.hasNext();) {
                    const QString name = it.next().captured(1);
                    more = more || !required.contains(name);
                    required.insert(name, QString());
                }
                // A round that names no new property would fail the same way again, so it ends the
                // loop with the error.
                QVERIFY2(more, qPrintable(component->errorString()));
            }
            // Lets queued events run while the object still lives, so that warnings from them
            // count too.
            QCoreApplication::processEvents();
        }
        const QStringList seen = warnings.take();
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(QmlLoadTest)
#include "QmlLoadTest.moc"
