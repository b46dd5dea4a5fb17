/*
 * Checks the object that holds the window's current page and the request for a full scan: its
 * starting values, its change signals, writes by property name, and the one instance that C++ and
 * QML share. Most tests build a router of their own. The last installs one with setShared, which
 * outlasts the call, and so clears it again before its local router goes out of scope.
 */
#include "Router.h"
#include "TestSuite.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

class RouterTest : public QObject
{
    Q_OBJECT

private slots:
    void startsAtOverviewWithoutRequest()
    {
        Router router(nullptr);
        QCOMPARE(router.selection(), Destination::Overview);
        QCOMPARE(router.requestFullScan(), false);
    }

    // Writing the value a property already has stores nothing new and wakes no observer.
    void onlyChangesAreAnnounced()
    {
        Router router(nullptr);
        QSignalSpy selections(&router, &Router::selectionChanged);
        QSignalSpy requests(&router, &Router::requestFullScanChanged);

        router.setSelection(Destination::Overview);
        router.setRequestFullScan(false);
        QCOMPARE(selections.count(), 0);
        QCOMPARE(requests.count(), 0);

        // The second write repeats the first, so two writes give one signal.
        router.setSelection(Destination::LargeFiles);
        router.setSelection(Destination::LargeFiles);
        QCOMPARE(router.selection(), Destination::LargeFiles);
        QCOMPARE(selections.count(), 1);
        QCOMPARE(requests.count(), 0);

        // False to true, true again, then true to false: three writes and two changes.
        router.setRequestFullScan(true);
        router.setRequestFullScan(true);
        router.setRequestFullScan(false);
        QCOMPARE(requests.count(), 2);
        QCOMPARE(selections.count(), 1);
    }

    // Through the meta-object, as QML writes it.
    void propertiesWorkThroughTheMetaObject()
    {
        Router router(nullptr);
        QSignalSpy selections(&router, &Router::selectionChanged);
        // The value arrives as a plain int and has to be converted to the enum. The later write
        // passes the enum itself; it is the same value, so the count stays at 1.
        QVERIFY(router.setProperty("selection", int(Destination::Trash)));
        QCOMPARE(router.selection(), Destination::Trash);
        QCOMPARE(router.property("selection").toInt(), int(Destination::Trash));
        QVERIFY(router.setProperty("selection", QVariant::fromValue(Destination::Trash)));
        QCOMPARE(selections.count(), 1);
    }

    // Every engine gets the application's router and none of them owns it.
    void enginesShareTheApplicationsRouter()
    {
        // Lives on the stack, so an engine that took ownership would delete memory it must not;
        // hence the check for CppOwnership below.
        Router own(nullptr);
        Router::setShared(&own);
        QCOMPARE(Router::create(nullptr, nullptr), &own);
        QCOMPARE(QJSEngine::objectOwnership(&own), QJSEngine::CppOwnership);
        Router::setShared(nullptr);

        // QML asks create() for it too, rather than making a router of its own.
        Router::setShared(&own);
        {
            // The inner scope ends the engine and its objects while the router they refer to still
            // exists.
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            component.setData(
                "import QtQml\nimport Clearnook.Ui\nQtObject { readonly property QtObject router: Router }", QUrl());
            std::unique_ptr<QObject> object(component.create());
            QVERIFY2(object, qPrintable(component.errorString()));
            QCOMPARE(object->property("router").value<QObject *>(), &own);
        }
        Router::setShared(nullptr);

        // With none set, shared() must stop handing out own, which is about to end, and must give
        // the same router each time it is asked.
        Router *fallback = Router::shared();
        QVERIFY(fallback != &own);
        QCOMPARE(Router::shared(), fallback);
    }
};

// Initialising this variable registers the class before main runs; its value is not used.
static const bool registered = TestSuite::add<RouterTest>();
#include "RouterTest.moc"
