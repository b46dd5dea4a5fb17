/*
 * Makes a page from a piece of QML in a real window, and lets tests find, evaluate and click what
 * is in it. The constructor first makes its own service the shared one and loads the QML module,
 * then makes the figures and the full scan, runs the test's set-up and only then creates the page.
 * Some failures leave the page null, so error() has to be asked before eval().
 */
#include "PageFixture.h"

#include "ItemFinder.h"
#include "TestTime.h"
#include "UiSetup.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Prepares the engine as the program does and gives its clean-up singleton.
MacCleanupService &prepared(QQmlEngine &engine, MacCleanupService &shared)
{
    // Has to come before the probe, since QML may make the singleton as soon as the probe asks for
    // it.
    MacCleanupService::setShared(&shared);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Ui::registerImageProviders(engine);
    // Asked of QML itself: the module's types exist only once an import has loaded it.
    QQmlComponent probe(&engine);
    probe.setData(
        "import QtQml\nimport Clearnook.Cleanup\nQtObject { readonly property QtObject service: MacCleanupService }",
        QUrl());
    const std::unique_ptr<QObject> object(probe.create());
    auto *service =
        object ? qobject_cast<MacCleanupService *>(object->property("service").value<QObject *>()) : nullptr;
    return service ? *service : shared;
}

} // namespace

PageFixture::PageFixture(const QByteArray &qml, const std::function<void(MacCleanupService &)> &setUp, Shown shown)
    : service(prepared(engine, own))
{
    figures.reset(WatchFigures::following(nullptr));
    WatchFigures::setShared(figures.get());
    fullScan = std::make_unique<FullScan>(WatchActions::services(), *figures, nullptr);
    FullScan::setShared(fullScan.get());
    if (&service != &own) {
        m_error = QStringLiteral("QML made a clean-up service of its own instead of using the shared one");
        return;
    }
    if (setUp)
        setUp(service);

    window.resize(pageSize);
    if (shown == Shown::WhileMaking && !showWindow())
        return;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Clearnook.Cleanup\nimport Clearnook.Pages\n" + qml, QUrl());
    // Made inside the window, as the main window's loader makes a page.
    QObject *object = component.beginCreate(engine.rootContext());
    page = qobject_cast<QQuickItem *>(object);
    if (!page) {
        m_error = component.errorString();
        delete object;
        return;
    }
    // Component.onCompleted runs in completeCreate(), so the page already has its window and size
    // by then.
    page->setParentItem(window.contentItem());
    page->setSize(pageSize);
    component.completeCreate();
    if (shown == Shown::AfterMaking) {
        showWindow();
        return;
    }
    // Drawn once, so that clicks find the page laid out.
    QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
    // The spy listens before this frame is asked for, so it cannot be missed; the window may have
    // nothing else left to draw.
    window.update();
    if (!drawn.wait(TestTime::scaled(5000)))
        m_error = QStringLiteral("the page was not drawn");
}

bool PageFixture::showWindow()
{
    window.show();
    if (QTest::qWaitForWindowExposed(&window))
        return true;
    m_error = QStringLiteral("the window was not exposed");
    return false;
}

PageFixture::~PageFixture()
{
    // setParentItem() gives a visual parent, not an owner, so the page is deleted here, while the
    // window and engine still live.
    delete page;
    MacCleanupService::setShared(nullptr);
}

QQuickItem *PageFixture::find(const QString &objectName) const { return findItem(window.contentItem(), objectName); }

QVariant PageFixture::eval(const QString &expression) const
{
    QQmlExpression evaluation(qmlContext(page), page, expression);
    // A failed expression gives an invalid value that reads as false, 0 or an empty string; the
    // warning tells it from a real one.
    const QVariant value = evaluation.evaluate();
    if (evaluation.hasError())
        qWarning("%s: %s", qPrintable(expression), qPrintable(evaluation.error().toString()));
    return value;
}

void PageFixture::click(QQuickItem *item, std::optional<QPointF> local, Qt::MouseButton button)
{
    // QVERIFY returns from this function only: the failure is recorded, but the calling test goes
    // on.
    QVERIFY(item);
    const QPointF at = item->mapToScene(local.value_or(QPointF(item->width() / 2, item->height() / 2)));
    QTest::mouseClick(&window, button, Qt::NoModifier, at.toPoint());
}

FileItem largeFile(const QString &path, qint64 size, std::optional<QDateTime> modified, const QString &location)
{
    FileItem item;
    item.url = path;
    // "/a/b.zip" gives "b.zip"; without a slash lastIndexOf() is -1, so mid(0) keeps the whole
    // path.
    item.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    item.location = location;
    item.size = size;
    item.modified = modified;
    return item;
}
