/*
 * Tests the menu bar item from its plain figures up to the live panel. The first slots check
 * limits, rounding, placement and the drawn logo without a window; the free-space text is read
 * from a simulated volume; the last slot loads the QML panel and operates it with mouse and keys.
 * That slot shares application-wide state with the code under test, the stored setting
 * "Menüleiste", the router's selection and the window's show callback, so it clears the setting
 * before and after and removes its callback at the end.
 */
#include "Defaults.h"
#include "ItemFinder.h"
#include "MainWindow.h"
#include "MenuBarFigures.h"
#include "MenuBarLogo.h"
#include "MenuBarPanelHost.h"
#include "MenuBarStatus.h"
#include "Router.h"
#include "Simulation.h"
#include "UiSetup.h"
#include "WarningCollector.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in statically; without these lines their plugins would not be
// registered and the panel's imports would fail.
Q_IMPORT_QML_PLUGIN(Clearnook_CorePlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_UiPlugin)
Q_IMPORT_QML_PLUGIN(Clearnook_WatchPlugin)

namespace {

QQuickItem *find(QQuickWindow *window, const QString &name) { return findItem(window->contentItem(), name); }

// A missing item yields a text naming it, so the comparison fails with a readable message instead
// of a null access.
QString text(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = find(window, name);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

// Clicks the item's centre, converted to window coordinates. The item must exist, as it is used
// without a check.
void click(QQuickWindow *window, QQuickItem *item)
{
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
}

} // namespace

class MenuBarTest : public WarningFreeTest
{
    Q_OBJECT

private slots:
    void storageColour_data()
    {
        QTest::addColumn<double>("used");
        QTest::addColumn<bool>("red");
        // The limit is exclusive: nine tenths used is not red, the slightest bit more is.
        QTest::newRow("exactly nine tenths") << 0.9 << false;
        QTest::newRow("above") << 0.9000001 << true;
        QTest::newRow("nothing") << 0.0 << false;
    }
    void storageColour()
    {
        QFETCH(double, used);
        QFETCH(bool, red);
        QCOMPARE(MenuBarFigures::storageCritical(used), red);
    }

    void memoryFigures_data()
    {
        QTest::addColumn<double>("used");
        QTest::addColumn<QString>("value");
        // 0.625 is exact in binary, so 62.5 is a true half and must round up.
        QTest::newRow("0.625 rounds up") << 0.625 << "63 % belegt";
        QTest::newRow("0.624 rounds down") << 0.624 << "62 % belegt";
        QTest::newRow("0.63") << 0.63 << "63 % belegt";
        QTest::newRow("no total") << 0.0 << "0 % belegt";
        QTest::newRow("all") << 1.0 << "100 % belegt";
    }
    void memoryFigures()
    {
        QFETCH(double, used);
        QFETCH(QString, value);
        QCOMPARE(MenuBarFigures::memoryValue(used), value);
    }

    void memoryColour()
    {
        // Pressure 1 the page colour, 2 and 3 orange, 4 red.
        const QList<int> levels{MenuBarFigures::memoryLevel(1), MenuBarFigures::memoryLevel(2),
                                MenuBarFigures::memoryLevel(3), MenuBarFigures::memoryLevel(4)};
        QCOMPARE(levels, (QList<int>{0, 1, 1, 2}));
    }

    // Under the item, kept on the screen; at the top right without an item.
    void panelPlace_data()
    {
        QTest::addColumn<QRect>("item");
        QTest::addColumn<QPoint>("place");
        const QRect none;
        QTest::newRow("room to the right") << QRect(100, 0, 24, 24) << QPoint(100, 24);
        // Starting at 1850, a panel 290 wide would end at 2140, beyond the screen's 1920. It is
        // aligned to the item's right edge instead, 1850 + 24 = 1874.
        QTest::newRow("right edge at the item's") << QRect(1850, 0, 24, 24) << QPoint(1874 - 290, 24);
        // Below the item, at 1080, the screen ends, so the panel's foot sits on the item's top
        // edge, 1056.
        QTest::newRow("tray at the foot") << QRect(100, 1056, 24, 24) << QPoint(100, 1056 - 400);
        QTest::newRow("no item") << none << QPoint(1920 - 290, 0);
    }
    void panelPlace()
    {
        QFETCH(QRect, item);
        QFETCH(QPoint, place);
        // The table's null rectangle stands for "no item" and becomes an empty optional.
        const std::optional<QRect> where = item.isNull() ? std::nullopt : std::optional<QRect>(item);
        QCOMPARE(MenuBarFigures::panelPlace(QRect(0, 0, 1920, 1080), where, QSize(290, 400)), place);
    }

    // The ring is open at the upper right, where the sparkle sits; y grows upwards.
    void logo()
    {
        const QImage image = MenuBarLogo::image(180);
        // The drawing is 18 units wide and the image 180 pixels, so one unit is 10 pixels. Image
        // rows count downwards, hence 18 - y: the point (1.9, 8.2) reads pixel (19, 98). Only the
        // alpha is compared, not the colour.
        const auto at = [&](double x, double y) { return qAlpha(image.pixel(int(x * 10), int((18 - y) * 10))); };
        QCOMPARE(at(1.9, 8.2), 217);   // the ring's west
        QCOMPARE(at(8.2, 1.9), 217);   // south
        QCOMPARE(at(8.2, 8.2), 0);     // the hole
        QCOMPARE(at(12.65, 12.65), 0); // the gap, upper right
        QCOMPARE(at(14.3, 14.3), 217); // the sparkle's centre
        QCOMPARE(at(14.3, 3.7), 0);    // no sparkle below
    }

    // The text changes only when the formatted figure does.
    void freeTextNotifiesOnChange()
    {
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        qputenv("MACSIM_ROOT", tree.path().toUtf8());
        // Set before the status object exists, so that its first text already comes from the
        // simulated volume.
        Simulation::setState(QStringLiteral("volume"), QStringLiteral("important-available"),
                             QStringLiteral("12000000000"));
        MenuBarStatus status(nullptr);
        QCOMPARE(status.freeText(), QStringLiteral("12 GB"));
        QSignalSpy spy(&status, &MenuBarStatus::freeTextChanged);
        // One byte more still formats as 12 GB, so the refresh must stay silent; 13 GB then gives
        // exactly one signal.
        Simulation::setState(QStringLiteral("volume"), QStringLiteral("important-available"),
                             QStringLiteral("12000000001"));
        status.refresh();
        QCOMPARE(spy.size(), 0);
        Simulation::setState(QStringLiteral("volume"), QStringLiteral("important-available"),
                             QStringLiteral("13000000000"));
        status.refresh();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(status.freeText(), QStringLiteral("13 GB"));
        // The tree is deleted when the slot ends, so later slots must not be pointed at it.
        qunsetenv("MACSIM_ROOT");
    }

    // The panel: its rows in order, a shortcut selects, shows the window and closes the panel;
    // Escape, a press outside and "Symbol ausblenden" close it.
    void panel()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Defaults::shared()->remove(QStringLiteral("Menüleiste"));
        QStringList calls;
        // Records the selection at the moment the window is shown. The check after the click
        // therefore also proves the order: the shortcut has to select its page before it calls
        // show.
        MainWindow::setShow([&] { calls.append(QStringLiteral("show %1").arg(int(Router::shared()->selection()))); });
        MenuBarPanelHost host(&engine);
        host.open();
        // This pointer is used again after each reopening below, so the test relies on the host
        // keeping one window.
        QQuickWindow *window = host.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->width(), 290);

        QCOMPARE(text(window, QStringLiteral("storageMeterTitle")), QStringLiteral("Speicher"));
        QVERIFY(text(window, QStringLiteral("storageMeterValue")).endsWith(QStringLiteral(" frei")));
        QVERIFY(text(window, QStringLiteral("storageMeterDetail")).startsWith(QStringLiteral("von ")));
        QCOMPARE(text(window, QStringLiteral("memoryMeterTitle")), QStringLiteral("Arbeitsspeicher"));
        QVERIFY(text(window, QStringLiteral("memoryMeterValue")).endsWith(QStringLiteral(" % belegt")));
        QVERIFY(text(window, QStringLiteral("memoryMeterDetail")).startsWith(QStringLiteral("Auslastung: ")));

        const QStringList pages{"overview", "caches", "largeFiles", "duplicates", "speed", "security"};
        const QStringList titles{"Übersicht",        "Caches & Protokolle", "Große Dateien",
                                 "Doppelte Dateien", "Beschleunigen",       "Malware-Check"};
        // Starts below zero so that a first row at y 0 passes; from then on each row must lie
        // strictly lower than the one before.
        qreal above = -1;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            QQuickItem *row = find(window, QStringLiteral("panelShortcut_") + pages.at(i));
            QVERIFY2(row, qPrintable(pages.at(i)));
            QCOMPARE(row->property("text").toString(), titles.at(i));
            const qreal y = row->mapToScene(QPointF()).y();
            QVERIFY(y > above);
            above = y;
        }

        click(window, find(window, QStringLiteral("panelShortcut_caches")));
        QCOMPARE(calls, QStringList{QStringLiteral("show %1").arg(int(Destination::Caches))});
        QVERIFY(!host.isOpen());

        host.open();
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!host.isOpen());

        host.open();
        // 20 pixels left of the window's edge. The press alone must close the panel; no release is
        // sent.
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(-20, 10));
        QVERIFY(!host.isOpen());

        host.open();
        click(window, find(window, QStringLiteral("panelHide")));
        QVERIFY(!host.isOpen());
        QCOMPARE(Defaults::shared()->value(QStringLiteral("Menüleiste")), QVariant(false));
        Defaults::shared()->remove(QStringLiteral("Menüleiste"));

        // Hidden, its rows take no click that still reaches its window.
        calls.clear();
        click(window, find(window, QStringLiteral("panelShortcut_overview")));
        QCOMPARE(calls, QStringList());
        QVERIFY(!host.isOpen());
        // The callback holds a reference to the local list of calls and must not outlive this
        // slot.
        MainWindow::setShow({});
    }
};

// Has its own main because the panel needs a GUI application and some set-up in order: the
// application object first, as fonts need it, then the style, which must be chosen before any QML
// with controls is loaded.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Ui::registerFonts();
    MenuBarTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MenuBarTest.moc"
