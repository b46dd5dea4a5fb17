/*
 * Checks the shapes that Geometry computes: ring sectors for gauges, and rectangles with smoothed
 * corners and their borders. Ring tests compare the computed numbers first and then probe the
 * painted path with points just inside and just outside its edges. Most of these use a 200 × 200
 * square and a band of 18, so the centre line has radius 91 and the band reaches from 82 to 100.
 */
#include "Geometry.h"
#include "TestSuite.h"

#include <QTest>
#include <QtMath>

namespace {

// The point at `turn` of a full turn clockwise from 12 o'clock, `radius` from the centre.
QPointF onCircle(QPointF centre, qreal radius, qreal turn)
{
    // Angle 0 points to 3 o'clock, so a quarter turn is taken off. With y growing downwards,
    // larger angles run clockwise: turn 0.25 gives 0 degrees, the rightmost point.
    const qreal angle = qDegreesToRadians(turn * 360 - 90);
    return {centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)};
}

} // namespace

class GeometryTest : public QObject
{
    Q_OBJECT

private slots:
    // A 200 × 200 gauge with a band of 18.
    void workedExample()
    {
        const auto band = Geometry::ringSector(QSizeF(200, 200), 0.5, 18);
        // Half the side less half the band: 100 - 9 = 91. The round ends have half the band as
        // radius, 9.
        QCOMPARE(band.centerRadius, 91.0);
        QCOMPARE(band.capRadius, 9.0);
        // The last argument narrows the band from both sides: 18 - 2 × 3.6 = 10.8, and half of
        // that is 5.4.
        const auto face = Geometry::ringSector(QSizeF(200, 200), 0.5, 18, 3.6);
        QCOMPARE(face.capRadius, 5.4);
        const auto nearlyFull = Geometry::ringSector(QSizeF(200, 200), 0.999, 18);
        // The ring stops 1.15 × 18 = 20.7 points short of closing. On a circumference of 2π × 91,
        // about 571.8, that is 0.0362 of a turn, so 0.999 is drawn as 0.9638.
        QCOMPARE(nearlyFull.drawnFraction, 1 - 1.15 * 18 / (2 * M_PI * 91));
        QVERIFY(qAbs(nearlyFull.drawnFraction - 0.9638) < 0.0001);
    }

    void fractions_data()
    {
        QTest::addColumn<qreal>("fraction");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("full");
        QTest::addColumn<qreal>("drawn");
        QTest::newRow("zero") << 0.0 << true << false << 0.0;
        QTest::newRow("negative") << -1.0 << true << false << 0.0;
        // 0.0005 itself still counts as empty, and the next row shows that 0.0006 is drawn.
        QTest::newRow("0.0005") << 0.0005 << true << false << 0.0;
        QTest::newRow("0.0006") << 0.0006 << false << false << 0.0006;
        QTest::newRow("half") << 0.5 << false << false << 0.5;
        // From here on the ring is closed and drawn as a whole turn, without the shortening that
        // 0.999 gets.
        QTest::newRow("0.9999") << 0.9999 << false << true << 1.0;
        QTest::newRow("1") << 1.0 << false << true << 1.0;
        QTest::newRow("above 1") << 1.7 << false << true << 1.0;
    }

    void fractions()
    {
        QFETCH(qreal, fraction);
        QFETCH(bool, empty);
        QFETCH(bool, full);
        QFETCH(qreal, drawn);
        const auto band = Geometry::ringSector(QSizeF(200, 200), fraction, 18);
        QCOMPARE(band.empty, empty);
        QCOMPARE(band.full, full);
        QCOMPARE(band.drawnFraction, drawn);
        QCOMPARE(band.path(QRectF(0, 0, 200, 200)).isEmpty(), empty);
    }

    // A band thinner than 1 point keeps round ends of radius 0.5.
    void thinBand()
    {
        // 10 - 2 × 4.8 leaves 0.4, and half of that would be 0.2, so the lower limit of 0.5
        // applies.
        QCOMPARE(Geometry::ringSector(QSizeF(100, 100), 0.5, 10, 4.8).capRadius, 0.5);
        // Here the inset eats up more than the band, 10 - 18 = -8, and the same limit keeps the
        // radius positive.
        QCOMPARE(Geometry::ringSector(QSizeF(100, 100), 0.5, 10, 9).capRadius, 0.5);
    }

    // In a wide space the ring keeps to the smaller side.
    void nonSquare() { QCOMPARE(Geometry::ringSector(QSizeF(300, 200), 0.5, 18).centerRadius, 91.0); }

    void sectorOutline()
    {
        const QRectF rect(0, 0, 200, 200);
        const QPointF c = rect.center();
        const QPainterPath half = Geometry::ringSector(rect.size(), 0.5, 18).path(rect);
        // Half a ring covers the right side, from 12 to 6 o'clock; 0.75 is 9 o'clock and must stay
        // free.
        QVERIFY(half.contains(onCircle(c, 91, 0.125)));
        QVERIFY(half.contains(onCircle(c, 91, 0.375)));
        QVERIFY(!half.contains(onCircle(c, 91, 0.75)));
        QVERIFY(!half.contains(c));
        // Round ends: the end bulges past 6 o'clock, the start left of 12 o'clock.
        QVERIFY(half.contains(c + QPointF(-5, 91)));
        // The cap is centred on the ring's start with radius 9, so 5 points to the left are
        // covered and 10 are not.
        QVERIFY(half.contains(c + QPointF(-5, -91)));
        QVERIFY(!half.contains(c + QPointF(-10, -91)));
        // Outer and inner edge.
        QVERIFY(half.contains(onCircle(c, 99.5, 0.25)));
        QVERIFY(!half.contains(onCircle(c, 100.5, 0.25)));
        QVERIFY(half.contains(onCircle(c, 82.5, 0.25)));
        QVERIFY(!half.contains(onCircle(c, 81.5, 0.25)));
    }

    // A ring just short of full leaves a gap of about 0.15 × the band between its ends.
    void gapOfANearlyFullRing()
    {
        const QRectF rect(0, 0, 200, 200);
        const QPointF c = rect.center();
        // The drawn part stops 20.7 points before 12 o'clock and its cap gives back 9, leaving
        // 11.7. The start's cap reaches back 9, so 2.7 points stay open.
        const QPainterPath path = Geometry::ringSector(rect.size(), 0.9998, 18).path(rect);
        // The gap on the centre line runs from 9 + 2.7 to 9 points before 12 o'clock.
        const qreal perPoint = 1 / (2 * M_PI * 91);
        // The middle of the gap: 9 + 2.7 / 2 = 10.35 points before 12 o'clock.
        QVERIFY(!path.contains(onCircle(c, 91, 1 - (9 + 1.35) * perPoint)));
        QVERIFY(path.contains(onCircle(c, 91, 1 - 8 * perPoint)));
        QVERIFY(path.contains(onCircle(c, 91, 1 - (9 + 2.7 + 1) * perPoint)));
    }

    void fullRingHasAHole()
    {
        const QRectF rect(0, 0, 200, 200);
        const QPainterPath path = Geometry::ringSector(rect.size(), 1, 18).path(rect);
        QVERIFY(!path.contains(rect.center()));
        // Just before the seam at 12 o'clock the band must be closed.
        QVERIFY(path.contains(onCircle(rect.center(), 91, 0.9999)));
        QVERIFY(path.contains(onCircle(rect.center(), 91, 0.5)));
    }

    void continuousRect_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("card") << QRectF(10, 20, 300, 120) << 20.0;
        QTest::newRow("tile") << QRectF(0, 0, 40, 40) << 10.4;
        // A radius of 20 does not fit a height of 10; the outline must still fill the rectangle
        // exactly.
        QTest::newRow("radius too large") << QRectF(0, 0, 30, 10) << 20.0;
        QTest::newRow("square corners") << QRectF(0, 0, 30, 10) << 0.0;
    }

    void continuousRect()
    {
        QFETCH(QRectF, rect);
        QFETCH(qreal, radius);
        const QPainterPath path = Geometry::continuousRect(rect, radius);
        QVERIFY(qAbs(path.boundingRect().left() - rect.left()) < 0.01);
        QVERIFY(qAbs(path.boundingRect().right() - rect.right()) < 0.01);
        QVERIFY(qAbs(path.boundingRect().top() - rect.top()) < 0.01);
        QVERIFY(qAbs(path.boundingRect().bottom() - rect.bottom()) < 0.01);
        QVERIFY(path.contains(rect.center()));
        // Edge midpoints are on the outline; the very corner is cut off unless the radius is 0.
        QVERIFY(path.contains(QPointF(rect.center().x(), rect.top() + 0.5)));
        QCOMPARE(path.contains(rect.topLeft() + QPointF(0.5, 0.5)), radius == 0);
        QCOMPARE(path.contains(rect.bottomRight() - QPointF(0.5, 0.5)), radius == 0);
    }

    // The corner passes where a circular corner does at its middle, and its curve reaches
    // further along the edges.
    void cornerShape()
    {
        const QRectF rect(0, 0, 200, 200);
        // A circular corner of radius 20 crosses the diagonal 20 - 14.14 = 5.86 points from each
        // edge. The probes at 6.16 and 5.56 enclose this, with and without smoothing.
        const qreal middle = 20 - 20 / M_SQRT2;
        for (const qreal smoothing : {0.6, 0.0}) {
            const QPainterPath path = Geometry::continuousRect(rect, 20, smoothing);
            QVERIFY(path.contains(QPointF(middle + 0.3, middle + 0.3)));
            QVERIFY(!path.contains(QPointF(middle - 0.3, middle - 0.3)));
        }
        // A circular corner ends at x = 20, so at 20.5 the edge is straight and a point 0.4 below
        // it is inside.
        QVERIFY(Geometry::continuousRect(rect, 20, 0).contains(QPointF(20.5, 0.4)));
        // With smoothing the probe sits further out, at x = 33, where the outline must have come
        // within 0.2 of the edge.
        QVERIFY(Geometry::continuousRect(rect, 20, 0.6).contains(QPointF(33, 0.2)));
    }

    void borderIsInsideTheOutline()
    {
        const QRectF rect(0, 0, 100, 60);
        const QPainterPath border = Geometry::continuousBorder(rect, 12, 2);
        // The border is 2 wide and grows inwards from the top edge: y = 1 lies in it, y = 3 is
        // already past it.
        QVERIFY(border.contains(QPointF(50, 1)));
        QVERIFY(!border.contains(QPointF(50, 3)));
        QVERIFY(!border.contains(rect.center()));
    }
};

static const bool registered = TestSuite::add<GeometryTest>();
#include "GeometryTest.moc"
