#include "PaintedShapes.h"
#include "TestSuite.h"
#include "Theme.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtMath>

namespace {

template <typename Item>
QImage paint(Item &item, int width, int height)
{
    item.setSize(QSizeF(width, height));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item.paint(&painter);
    return image;
}

bool near(QColor a, QColor b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

QPoint onCircle(QPointF centre, qreal radius, qreal turn)
{
    const qreal angle = qDegreesToRadians(turn * 360 - 90);
    return QPointF(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)).toPoint();
}

qreal lightness(const QImage &image, QPoint at) { return QColor(image.pixel(at)).lightnessF(); }

} // namespace

class PaintedShapesTest : public QObject
{
    Q_OBJECT

private slots:
    // The bevel's shades around the tile, clockwise from the top-left; the face is lighter at
    // its top than at its bottom.
    void tileLighting_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("toWhite");
        QTest::addColumn<double>("fraction");
        const int s = 200, middle = s / 2, rim = int(s * 0.11 / 2);
        QTest::newRow("top") << QPoint(middle, rim) << true << 0.30;
        QTest::newRow("right") << QPoint(s - rim, middle) << false << 0.38;
        QTest::newRow("bottom") << QPoint(middle, s - rim) << false << 0.05;
        QTest::newRow("left") << QPoint(rim, middle) << true << 0.45;
        // Near the face's ends, clear of its rim.
        QTest::newRow("face top") << QPoint(middle, int(s * 0.11) + 6) << true << 0.10;
        QTest::newRow("face bottom") << QPoint(middle, s - int(s * 0.11) - 8) << false << 0.06;
    }

    void tileLighting()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, toWhite);
        QFETCH(double, fraction);
        TileBodyItem tile;
        const QColor color = QColor::fromRgbF(0.2f, 0.4f, 0.8f);
        tile.setColor(color);
        const QImage image = paint(tile, 200, 200);
        const QColor expected = Theme::blend(color, toWhite, fraction);
        const QColor seen = image.pixelColor(at);
        QVERIFY2(near(seen, expected), qPrintable(seen.name() + QLatin1String(" instead of ") + expected.name()));
    }

    // The corners of the tile stay clear and its edge is the darkest shade.
    void tileOutline()
    {
        TileBodyItem tile;
        tile.setColor(QColor(0, 122, 255));
        const QImage image = paint(tile, 100, 100);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(99, 99)), 0);
        QVERIFY(lightness(image, QPoint(50, 0)) < lightness(image, QPoint(50, 3)));
    }

    // Raised, the tube is bright outside at the top-left and inside at the bottom-right;
    // sunken, the other way round.
    void ringLighting_data()
    {
        QTest::addColumn<bool>("sunken");
        QTest::newRow("raised") << false;
        QTest::newRow("sunken") << true;
    }

    void ringLighting()
    {
        QFETCH(bool, sunken);
        BeveledRingItem ring;
        ring.setFraction(1);
        ring.setBandWidth(40);
        ring.setFace(Qt::red);
        ring.setLight(Qt::white);
        ring.setDark(Qt::black);
        ring.setEdge(Qt::transparent);
        ring.setSunken(sunken);
        const QImage image = paint(ring, 300, 300);
        const QPointF c(150, 150);
        const qreal r = 130; // the band's centre line
        const qreal outer = r + 16, inner = r - 16;
        const bool outerTopLeftBright = lightness(image, onCircle(c, outer, 0.875)) > 0.6;
        const bool outerBottomRightDark = lightness(image, onCircle(c, outer, 0.375)) < 0.4;
        const bool innerTopLeftDark = lightness(image, onCircle(c, inner, 0.875)) < 0.4;
        const bool innerBottomRightBright = lightness(image, onCircle(c, inner, 0.375)) > 0.6;
        QCOMPARE(outerTopLeftBright, !sunken);
        QCOMPARE(outerBottomRightDark, !sunken);
        QCOMPARE(innerTopLeftDark, !sunken);
        QCOMPARE(innerBottomRightBright, !sunken);
        QVERIFY(near(image.pixelColor(onCircle(c, r, 0.3)), Qt::red, 2));
    }

    // The face gradient runs clockwise from 12 o'clock.
    void ringFaceGradient()
    {
        BeveledRingItem ring;
        ring.setFraction(1);
        ring.setBandWidth(40);
        ring.setFaceGradient({Qt::red, Qt::green, Qt::blue});
        const QImage image = paint(ring, 300, 300);
        const QColor threeOClock = image.pixelColor(onCircle({150, 150}, 130, 0.25));
        const QColor nineOClock = image.pixelColor(onCircle({150, 150}, 130, 0.75));
        const QColor sixOClock = image.pixelColor(onCircle({150, 150}, 130, 0.5));
        QVERIFY(threeOClock.red() > 80 && threeOClock.blue() < 20);
        QVERIFY(nineOClock.blue() > 80 && nineOClock.red() < 20);
        QVERIFY(near(sixOClock, Qt::green, 8));
    }

    // Only the sector is drawn; an empty one draws nothing.
    void ringSector()
    {
        BeveledRingItem ring;
        ring.setFraction(0.25);
        ring.setBandWidth(40);
        ring.setFace(Qt::red);
        const QImage quarter = paint(ring, 300, 300);
        QVERIFY(qAlpha(quarter.pixel(onCircle({150, 150}, 130, 0.125))) == 255);
        QCOMPARE(qAlpha(quarter.pixel(onCircle({150, 150}, 130, 0.5))), 0);
        ring.setFraction(0);
        const QImage none = paint(ring, 300, 300);
        QCOMPARE(none, [] {
            QImage clear(300, 300, QImage::Format_ARGB32_Premultiplied);
            clear.fill(Qt::transparent);
            return clear;
        }());
    }

    // A sharp shadow below the band, when asked for.
    void ringShadow()
    {
        BeveledRingItem ring;
        ring.setFraction(1);
        ring.setBandWidth(20);
        ring.setEdge(Qt::transparent);
        // The band ends 3 + 300 points down in a 300 × 306 item.
        const QPoint belowTheBand(150, 304);
        QCOMPARE(qAlpha(paint(ring, 300, 306).pixel(belowTheBand)), 0);
        ring.setShadowColor(Qt::black);
        ring.setShadowOffset(4);
        QVERIFY(qAlpha(paint(ring, 300, 306).pixel(belowTheBand)) > 200);

        // Laid 5 points beyond its frame with a bleed of 5, the ring keeps its frame's size and
        // place, and the shadow below 6 o'clock is drawn instead of cut at the frame's edge.
        ring.setBleed(5);
        ring.setShadowColor(Qt::transparent);
        const QImage plain = paint(ring, 310, 310);
        QVERIFY(qAlpha(plain.pixel(155, 6)) > 200); // the band's top, where the frame's top is
        QCOMPARE(qAlpha(plain.pixel(155, 3)), 0);   // nothing above it
        QCOMPARE(qAlpha(plain.pixel(155, 306)), 0); // nor below its bottom
        ring.setShadowColor(Qt::black);
        QVERIFY(qAlpha(paint(ring, 310, 310).pixel(155, 307)) > 200);
    }

    void continuousRectBorderAndGradient()
    {
        ContinuousRectItem rect;
        rect.setRadius(10);
        rect.setGradient({Qt::red, Qt::blue});
        rect.setBorderColor(Qt::green);
        rect.setBorderWidth(2);
        const QImage image = paint(rect, 100, 60);
        QVERIFY(near(image.pixelColor(50, 0), Qt::green, 2));
        QVERIFY(image.pixelColor(8, 8).red() > image.pixelColor(92, 52).red());
        QVERIFY(image.pixelColor(92, 52).blue() > image.pixelColor(8, 8).blue());
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
};

static const bool registered = TestSuite::add<PaintedShapesTest>();
#include "PaintedShapesTest.moc"
