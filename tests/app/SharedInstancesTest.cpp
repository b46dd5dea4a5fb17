/*
 * Checks that a service's QML name and its C++ shared() function lead to the same object. Each row
 * names a module and a type; the test makes an Application, takes the service from shared(), then
 * reads the type through a small QML object in two engines, one after the other. The service must
 * be the application's child, stay owned by C++ and still be what shared() returns once both
 * engines are gone.
 */
#include "AppRemover.h"
#include "Application.h"
#include "ContactsService.h"
#include "DiskService.h"
#include "DuplicateFinder.h"
#include "FullScan.h"
#include "MacCleanupService.h"
#include "MacSystemService.h"
#include "MenuBarStatus.h"
#include "OverviewRefresh.h"
#include "PhotoLibraryService.h"
#include "QmlImports.h"
#include "SelfUpdater.h"
#include "WatchFigures.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <map>
#include <memory>

// Every service that QML reads is the one the application made: one instance for the whole run.
class SharedInstancesTest : public QObject
{
    Q_OBJECT

private slots:
    void everyEngineGetsTheApplicationsServices_data()
    {
        QTest::addColumn<QString>("module");
        // The type serves both as the name in the QML text and as the key into the test's map, so
        // a new row needs an entry there too; at() throws on a name it lacks.
        QTest::addColumn<QString>("type");
        QTest::newRow("clean-up") << "Clearnook.Cleanup"
                                  << "MacCleanupService";
        QTest::newRow("disk") << "Clearnook.Disk"
                              << "DiskService";
        QTest::newRow("duplicates") << "Clearnook.Disk"
                                    << "DuplicateFinder";
        QTest::newRow("system") << "Clearnook.System"
                                << "MacSystemService";
        QTest::newRow("uninstaller") << "Clearnook.Uninstall"
                                     << "AppRemover";
        QTest::newRow("photos") << "Clearnook.Photos"
                                << "PhotoLibraryService";
        QTest::newRow("contacts") << "Clearnook.Contacts"
                                  << "ContactsService";
        QTest::newRow("menu-bar status") << "Clearnook.Watch"
                                         << "MenuBarStatus";
        QTest::newRow("full scan") << "Clearnook.Watch"
                                   << "FullScan";
        QTest::newRow("overview refresh") << "Clearnook.Watch"
                                          << "OverviewRefresh";
        QTest::newRow("watcher's figures") << "Clearnook.Watch"
                                           << "WatchFigures";
        QTest::newRow("self-updater") << "Clearnook.Update"
                                      << "SelfUpdater";
    }

    void everyEngineGetsTheApplicationsServices()
    {
        QFETCH(QString, module);
        QFETCH(QString, type);
        // The entries are functions, not pointers, because the map is built before the
        // Application; shared() is called only once that exists.
        const std::map<QString, QObject *(*)()> shared = {
            {"MacCleanupService", []() -> QObject * { return MacCleanupService::shared(); }},
            {"DiskService", []() -> QObject * { return DiskService::shared(); }},
            {"DuplicateFinder", []() -> QObject * { return DuplicateFinder::shared(); }},
            {"MacSystemService", []() -> QObject * { return MacSystemService::shared(); }},
            {"AppRemover", []() -> QObject * { return AppRemover::shared(); }},
            {"PhotoLibraryService", []() -> QObject * { return PhotoLibraryService::shared(); }},
            {"ContactsService", []() -> QObject * { return ContactsService::shared(); }},
            {"MenuBarStatus", []() -> QObject * { return MenuBarStatus::shared(); }},
            {"SelfUpdater", []() -> QObject * { return SelfUpdater::shared(); }},
            {"FullScan", []() -> QObject * { return FullScan::shared(); }},
            {"OverviewRefresh", []() -> QObject * { return OverviewRefresh::shared(); }},
            {"WatchFigures", []() -> QObject * { return WatchFigures::shared(); }},
        };

        Application app;
        QObject *const service = shared.at(type)();
        // Being its child ties the service's life to this row's Application, which is destroyed at
        // the end of the row.
        QCOMPARE(service->parent(), &app);
        // Two engines, as the window and the menu-bar panel have: both get the same instance.
        for (int i = 0; i < 2; ++i) {
            QQmlEngine engine;
            Application::prepareEngine(engine);
            QQmlComponent component(&engine);
            // For the disk row the text imports Clearnook.Disk and binds the property to
            // DiskService; a singleton's name used as a value yields its instance.
            component.setData(
                QStringLiteral("import QtQml\nimport %1\nQtObject { readonly property QtObject service: %2 }")
                    .arg(module, type)
                    .toUtf8(),
                QUrl());
            std::unique_ptr<QObject> object(component.create());
            // A module or type name that does not resolve gives a null object here, with the
            // reason in errorString().
            QVERIFY2(object, qPrintable(component.errorString()));
            QCOMPARE(object->property("service").value<QObject *>(), service);
            // With C++ ownership neither the garbage collector nor the end of this engine deletes
            // the service, which the next pass still needs.
            QCOMPARE(QJSEngine::objectOwnership(service), QJSEngine::CppOwnership);
        }
        QCOMPARE(shared.at(type)(), service);
    }
};

// QTEST_MAIN makes the Qt application object, so each row can create and destroy an Application of
// its own beside it.
QTEST_MAIN(SharedInstancesTest)
#include "SharedInstancesTest.moc"
