/*
 * Checks the shared Theme's colours, radii and colour arithmetic, from C++ and through QML. Each
 * colour is read by its property name in light and in dark appearance and compared with a table
 * row within a small tolerance. The dark flag belongs to the one shared instance, so a test that
 * turns it on holds a DarkGuard to turn it off again. Other tests cover the change signal,
 * bindings in a QML object, and the blending and opacity functions.
 */
#include "Theme.h"
#include "TestSuite.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

namespace {

// The colour parts are 0 to 255, but the opacity is a fraction from 0 to 1, so that 0.85 need not
// be rounded to one of 255 steps first.
QColor rgb(int r, int g, int b, double alpha = 1)
{
    QColor c(r, g, b);
    c.setAlphaF(float(alpha));
    return c;
}

// The default tolerance is about half an 8-bit step: 1/512 is 0.00195 and a step is 1/255, or
// 0.0039. Rounding passes, a colour one step off fails. Opacity is compared like the colour parts.
bool near(const QColor &a, const QColor &b, double tolerance = 1.0 / 512)
{
    return qAbs(a.redF() - b.redF()) <= tolerance && qAbs(a.greenF() - b.greenF()) <= tolerance
           && qAbs(a.blueF() - b.blueF()) <= tolerance && qAbs(a.alphaF() - b.alphaF()) <= tolerance;
}

// Reads through the meta-object, the way QML reaches a property. A name that is no property gives
// an invalid colour instead of a read at index -1.
QColor themeColour(const char *name)
{
    const QMetaObject *meta = Theme::shared()->metaObject();
    const int index = meta->indexOfProperty(name);
    return index < 0 ? QColor() : meta->property(index).read(Theme::shared()).value<QColor>();
}

// Qt Test's checks return from the function when they fail, which would skip a reset written at
// its end. The destructor runs on that way out too, so the next test starts in light appearance.
struct DarkGuard {
    ~DarkGuard() { Theme::shared()->setDark(false); }
};

} // namespace

class ThemeTest : public QObject
{
    Q_OBJECT

private slots:
    // Every colour as QML reads it, in light and dark appearance.
    void colours_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        // The name serves both as the row's tag and as the property to read, so it has to match
        // the Theme's property exactly.
        const auto row = [](const char *name, QColor light, QColor dark) {
            QTest::newRow(name) << QByteArray(name) << light << dark;
        };
        const QColor orange = rgb(255, 149, 0), orangeDark = rgb(255, 159, 10);
        row("orange", orange, orangeDark);
        row("pink", rgb(255, 45, 85), rgb(255, 55, 95));
        row("blue", rgb(0, 122, 255), rgb(10, 132, 255));
        row("purple", rgb(175, 82, 222), rgb(191, 90, 242));
        row("indigo", rgb(88, 86, 214), rgb(94, 92, 230));
        row("gray", rgb(142, 142, 147), rgb(152, 152, 157));
        row("cyan", rgb(85, 190, 240), rgb(90, 200, 245));
        row("green", rgb(40, 205, 65), rgb(50, 215, 75));
        row("mint", rgb(0, 199, 190), rgb(102, 212, 207));
        row("red", rgb(255, 59, 48), rgb(255, 69, 58));
        row("windowBackground", rgb(236, 236, 236), rgb(50, 50, 50));
        row("controlBackground", rgb(255, 255, 255), rgb(30, 30, 30));
        // The four label colours are black or white at some opacity, so here the opacity tells
        // them apart. Light and dark need not agree in it: 0.50 against 0.55 for the second.
        row("label", rgb(0, 0, 0, 0.85), rgb(255, 255, 255, 0.85));
        row("secondaryLabel", rgb(0, 0, 0, 0.50), rgb(255, 255, 255, 0.55));
        row("tertiaryLabel", rgb(0, 0, 0, 0.26), rgb(255, 255, 255, 0.25));
        row("quaternaryLabel", rgb(0, 0, 0, 0.10), rgb(255, 255, 255, 0.10));
        // Page colours drawn from the platform's colours.
        row("photos", orange, orangeDark);
        row("warm", orange, orangeDark);
        row("videos", rgb(255, 45, 85), rgb(255, 55, 95));
        row("files", rgb(0, 122, 255), rgb(10, 132, 255));
        row("caches", rgb(175, 82, 222), rgb(191, 90, 242));
        row("logs", rgb(88, 86, 214), rgb(94, 92, 230));
        row("trash", rgb(142, 142, 147), rgb(152, 152, 157));
        row("mail", rgb(85, 190, 240), rgb(90, 200, 245));
        row("security", rgb(40, 205, 65), rgb(50, 215, 75));
        row("background", rgb(0, 199, 190), rgb(102, 212, 207));
        row("speed", rgb(255, 59, 48), rgb(255, 69, 58));
        row("groupedBackground", rgb(236, 236, 236), rgb(50, 50, 50));
        row("cardBackground", rgb(255, 255, 255), rgb(30, 30, 30));
        row("placeholder", rgb(0, 0, 0, 0.10), rgb(255, 255, 255, 0.10));
        // Fixed sRGB colours look the same in both.
        const auto fixed = [&](const char *name, double r, double g, double b, double a = 1) {
            // Takes fractions of 1, not 0 to 255, and enters one colour for both appearances, so a
            // change with the dark flag would fail the row.
            const QColor c = QColor::fromRgbF(float(r), float(g), float(b), float(a));
            row(name, c, c);
        };
        fixed("accent", 0.05, 0.60, 0.56);
        fixed("accentDeep", 0.16, 0.42, 0.90);
        fixed("contacts", 0.35, 0.55, 0.95);
        fixed("uninstall", 0.95, 0.35, 0.45);
        fixed("duplicates", 0.93, 0.62, 0.10);
        fixed("disk", 0.40, 0.47, 0.68);
        fixed("updates", 0.25, 0.45, 1.0);
        // The accent's own three parts at an opacity of 0.12.
        fixed("soft", 0.05, 0.60, 0.56, 0.12);
    }

    void colours()
    {
        QFETCH(QByteArray, name);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        DarkGuard guard;
        // Set outright, so the light reading does not lean on what ran before.
        Theme::shared()->setDark(false);
        QVERIFY2(near(themeColour(name), light), qPrintable(themeColour(name).name(QColor::HexArgb)));
        // Reading again gives the same value.
        QCOMPARE(themeColour(name), themeColour(name));
        // The same property is read again after the switch; a colour kept from the light reading
        // would fail here.
        Theme::shared()->setDark(true);
        QVERIFY2(near(themeColour(name), dark), qPrintable(themeColour(name).name(QColor::HexArgb)));
    }

    void gradientAndRadii()
    {
        // The order counts: accent comes first and accentDeep second.
        QCOMPARE(Theme::accentGradient(), (QList<QColor>{Theme::accent(), Theme::accentDeep()}));
        QCOMPARE(Theme::radius(), 20.0);
        QCOMPARE(Theme::smallRadius(), 12.0);
    }

    void darkNotifiesOnlyOnChange()
    {
        DarkGuard guard;
        QSignalSpy spy(Theme::shared(), &Theme::darkChanged);
        // The flag is already false, so this write must pass without a signal.
        Theme::shared()->setDark(false);
        QCOMPARE(spy.count(), 0);
        Theme::shared()->setDark(true);
        Theme::shared()->setDark(true);
        QCOMPARE(spy.count(), 1);
        QVERIFY(Theme::dark());
    }

    // QML reads the one instance that C++ writes.
    void qmlFollowsTheApplication()
    {
        DarkGuard guard;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // Both properties are bindings, so the object built here has to follow the later switch
        // without being created again.
        component.setData("import QtQuick\nimport Clearnook.Ui\nQtObject { property color c: Theme.files; property "
                          "bool d: Theme.dark }",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QVERIFY(near(object->property("c").value<QColor>(), rgb(0, 122, 255)));
        // Bindings are evaluated again while the change signal is delivered, so the checks can
        // follow directly without a turn of the event loop.
        Theme::shared()->setDark(true);
        QVERIFY(object->property("d").toBool());
        QVERIFY(near(object->property("c").value<QColor>(), rgb(10, 132, 255)));
    }

    void blended_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("toWhite");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QColor>("expected");
        const QColor base = QColor::fromRgbF(0.2f, 0.4f, 0.6f);
        // The parts of base, 0.2, 0.4 and 0.6, all differ, so a result with two parts exchanged
        // would not pass.
        QTest::newRow("fraction 0 keeps the colour") << base << true << 0.0 << base;
        // Each part goes half of its way to 1: 0.2 + 0.8 * 0.5 = 0.6, 0.4 + 0.6 * 0.5 = 0.7 and
        // 0.6 + 0.4 * 0.5 = 0.8.
        QTest::newRow("half to white") << base << true << 0.5 << QColor::fromRgbF(0.6f, 0.7f, 0.8f);
        // Towards black each part is halved: 0.2, 0.4 and 0.6 become 0.1, 0.2 and 0.3.
        QTest::newRow("half to black") << base << false << 0.5 << QColor::fromRgbF(0.1f, 0.2f, 0.3f);
        QTest::newRow("all the way to white") << base << true << 1.0 << QColor(Qt::white);
        QTest::newRow("all the way to black") << base << false << 1.0 << QColor(Qt::black);
        // Without a limit the red part would become 0.2 + 0.8 * 3 = 2.6, so the fraction has to
        // stop at 1.
        QTest::newRow("beyond 1 stays white") << base << true << 3.0 << QColor(Qt::white);
        // Another colour model is converted to sRGB first.
        QTest::newRow("hsv") << QColor::fromHsvF(0.5f, 1.0f, 1.0f) << false << 0.0 << QColor(0, 255, 255);
        // Opacity blends like the other components.
        QTest::newRow("translucent") << QColor::fromRgbF(0, 0, 0, 0.5f) << true << 0.5
                                     << QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.75f);
        // A colour without an sRGB form is taken as the platform gray.
        QTest::newRow("invalid") << QColor() << false << 0.0 << rgb(142, 142, 147);
        // Half of 142, 142, 147 is 71, 71, 73.5; the expected 73 is half a step away, inside the
        // wider tolerance used below.
        QTest::newRow("invalid to black") << QColor() << false << 0.5 << rgb(71, 71, 73);
    }

    void blended()
    {
        QFETCH(QColor, color);
        QFETCH(bool, toWhite);
        QFETCH(double, fraction);
        QFETCH(QColor, expected);
        // Opacity moves towards the target's 1 as well: in the "translucent" row 0.5 + 0.5 * 0.5
        // gives 0.75.
        const QColor result = Theme::shared()->blended(color, toWhite, fraction);
        QCOMPARE(result, result.toRgb()); // plain RGB, as the platform colours are
        QVERIFY2(near(result, expected, 1.0 / 255), qPrintable(result.name(QColor::HexArgb)));
    }

    void opacityMultiplies()
    {
        // 0.85 * 0.07 = 0.0595: the factor scales the opacity the colour already has and does not
        // replace it.
        QVERIFY(near(Theme::shared()->opacity(rgb(0, 0, 0, 0.85), 0.07), rgb(0, 0, 0, 0.0595)));
        // 1 * 2 is held at 1, so an opaque colour stays as it is.
        QVERIFY(near(Theme::shared()->opacity(Qt::red, 2), QColor(Qt::red)));
    }
};

static const bool registered = TestSuite::add<ThemeTest>();
#include "ThemeTest.moc"
