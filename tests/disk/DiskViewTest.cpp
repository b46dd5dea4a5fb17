/*
 * Drives the DiskView page in a real window with simulated clicks, against a DiskService whose
 * measurement covers a temporary folder tree. browse() is one long scenario: it lays out the
 * files, hands the service its analyze function, builds the page and then walks down and back up,
 * so a step relies on the folder the step before it left open. Results are read either through QML
 * expressions evaluated on the page or by finding items by name.
 */
#include "DiskService.h"
#include "ItemFinder.h"
#include "TestFiles.h"
#include "Theme.h"
#include "UiSetup.h"
#include "WarningCollector.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// These macros pull statically linked QML plugins into the program; without them the import of
// Clearnook.Pages in the test's QML source would not resolve.
Q_IMPORT_QML_PLUGIN(Clearnook_CorePlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_UiPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_DiskPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_PagesPlugin)

// The disk page against a service that measures a tree of the test's own: the first visit
// measures, the top level, opening folders, the breadcrumbs, and a level of 50,000 entries of which
// only the rows on screen are made.
class DiskViewTest : public QObject
{
    Q_OBJECT

    // In memory where there is a memory file system: 50,000 folders of one small file each.
    QTemporaryDir dir{QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/diskview-XXXXXX") : QString()};
    QString path(const QString &relative) const { return dir.path() + u'/' + relative; }

    static QQuickItem *find(QQuickItem *item, const QString &name) { return findItem(item, name); }
    static void click(QQuickWindow &window, QQuickItem *item)
    {
        // mouseClick() wants window coordinates, hence the mapping of the item's centre to the
        // scene. The item is dereferenced at once, so rows are awaited with QTRY_VERIFY before
        // they are clicked.
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

private slots:
    void browse()
    {
        QVERIFY(dir.isValid());
        QVERIFY(TestFiles::allocate(path("Apps/Tidbit.app/Contents/MacOS/Tidbit"), 2'000'000));
        QVERIFY(TestFiles::allocate(path("Home/Movies/film.mov"), 3'000'000));
        const QByteArray many = QFile::encodeName(path("Home/Many/"));
        QVERIFY(QDir().mkpath(path("Home/Many")));
        for (int i = 0; i < 50'000; ++i) {
            const QByteArray folder = many + QByteArray::number(i);
            QVERIFY(::mkdir(folder.constData(), 0755) == 0);
            const int fd = ::open((folder + "/f").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0 && ::write(fd, "x", 1) == 1);
            ::close(fd);
        }

        // Set up ahead of the engine so that warnings from loading the page are collected too;
        // they are read at the very end.
        WarningCollector warnings;
        DiskService own(nullptr);
        // The page is handed no service, so the shared one has to be in place before the page is
        // created. Being declared before the engine, the service also outlives it.
        DiskService::setShared(&own);
        own.setAnalyze([&](const DiskAnalyzer::Progress &progress, const std::atomic<bool> *cancel) {
            auto result = DiskAnalyzer::analyze({{"Programme", path("Apps")}, {"Benutzerordner", path("Home")}},
                                                path("Home"), progress, 0, cancel);
            // Leaves exactly 10,000,000 bytes outside the two roots, which become the third entry,
            // "System & Sonstiges". With 4 KiB per small file Home takes about 207.8 MB (50,000 ×
            // 4096 + 3,000,000) and Apps about 2 MB, so the remainder sorts between them.
            result.total = 100'000'000'000;
            result.used = result.measured + 10'000'000;
            return result;
        });
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Ui::registerImageProviders(engine);
        QQuickWindow window;
        window.resize(890, 720);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Clearnook.Pages\nDiskView {}", QUrl());
        // Creation is split so that the page has its parent and size before completeCreate() runs
        // the Component.onCompleted handlers.
        QObject *object = component.beginCreate(engine.rootContext());
        auto *page = qobject_cast<QQuickItem *>(object);
        QVERIFY2(page, qPrintable(component.errorString()));
        page->setParentItem(window.contentItem());
        page->setSize(window.size());
        component.completeCreate();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Evaluates in the page's own context, where ids such as level and list resolve. A failing
        // expression gives an invalid QVariant, which reads as 0 or an empty string in the
        // comparisons.
        const auto eval = [&](const char *expression) {
            QQmlExpression e(engine.contextForObject(page), page, QString::fromUtf8(expression));
            return e.evaluate();
        };

        // The first visit measures once.
        QVERIFY(QTest::qWaitFor([&] { return own.hasScanned() && !own.isScanning(); }, 30000));
        QCOMPARE(eval("measureButton.text").toString(), "Neu messen");
        QCOMPARE(eval("level.count").toInt(), 3);
        QCOMPARE(eval("level.entry(0).name").toString(), "Benutzerordner");
        QCOMPARE(eval("level.entry(1).name").toString(), "System & Sonstiges");
        QTRY_VERIFY(find(page, "diskCaption") && find(page, "diskCaption")->isVisible());
        QTRY_VERIFY(find(page, "diskRow_Benutzerordner"));

        // Into the home by its row, then into the folder of 50,000.
        click(window, find(page, "diskRow_Benutzerordner"));
        QTRY_COMPARE(eval("folder").toString(), path("Home"));
        QVERIFY(!find(page, "diskCaption")->isVisible());
        QTRY_VERIFY(find(page, "diskRow_Many"));
        click(window, find(page, "diskRow_Many"));
        QTRY_COMPARE(eval("level.count").toInt(), 50'000);
        // Gives the event loop time to build rows; counting at once could see too few and hide a
        // view that goes on to create them all.
        QTest::qWait(100);
        const int built = eval("list.contentItem.children.length").toInt();
        QVERIFY2(built > 5 && built < 200, qPrintable(QString::number(built)));

        // Back by the breadcrumbs.
        QCOMPARE(eval("path.length").toInt(), 2);
        click(window, find(page, "crumb_0"));
        QTRY_COMPARE(eval("path.length").toInt(), 1);
        click(window, find(page, "crumbTop"));
        QTRY_COMPARE(eval("path.length").toInt(), 0);

        // A package row's badge: the disk colour at 15 %, 6 at the sides and 1 above and below.
        QTRY_VERIFY(find(page, "diskRow_Programme"));
        click(window, find(page, "diskRow_Programme"));
        QTRY_VERIFY(find(page, "diskRow_Tidbit"));
        QQuickItem *badge = find(find(page, "diskRow_Tidbit"), "packageBadge");
        QVERIFY(badge && badge->isVisible());
        QCOMPARE(badge->property("text").toString(), "Programm");
        auto *label = badge->property("label").value<QQuickItem *>();
        auto *capsule = badge->property("capsule").value<QQuickItem *>();
        QCOMPARE(badge->implicitWidth(), label->implicitWidth() + 12);
        QCOMPARE(badge->implicitHeight(), label->implicitHeight() + 2);
        // rgba() reduces both colours to 8 bits per channel, so small float differences in the
        // alpha do not matter: 0.15 becomes 38 of 255.
        QColor fill = Theme::disk();
        fill.setAlphaF(0.15f);
        QCOMPARE(capsule->property("color").value<QColor>().rgba(), fill.rgba());
        // Deleted before the warnings are taken, so those raised during teardown count as well,
        // and while the engine, the window and the service still exist.
        delete page;
        QVERIFY2(warnings.take().isEmpty(), "QML warnings");
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, and the
    // fonts are registered once the application object exists.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Ui::registerFonts();
    DiskViewTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "DiskViewTest.moc"
