#include "Geometry.h"

#include <QtMath>

#include <array>
#include <cmath>

namespace Geometry {

QPainterPath continuousRect(const QRectF &rect, qreal radius, qreal smoothing)
{
    QPainterPath path;
    if (rect.width() <= 0 || rect.height() <= 0)
        return path;
    const qreal budget = qMin(rect.width(), rect.height()) / 2;
    const qreal r = qBound<qreal>(0, radius, budget);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    qreal s = qMax<qreal>(0, smoothing);
    qreal p = (1 + s) * r;
    if (p > budget) {
        s = qMax<qreal>(0, budget / r - 1);
        p = budget;
    }

    // One corner's measures, along the edge that leads into it and the one that leads out.
    const qreal arcMeasure = 90 * (1 - s);
    const qreal arcSection = std::sin(qDegreesToRadians(arcMeasure / 2)) * r * M_SQRT2;
    const qreal alpha = (90 - arcMeasure) / 2;
    const qreal p3ToP4 = r * std::tan(qDegreesToRadians(alpha / 2));
    const qreal beta = 45 * s;
    const qreal c = p3ToP4 * std::cos(qDegreesToRadians(beta));
    const qreal d = c * std::tan(qDegreesToRadians(beta));
    const qreal b = (p - arcSection - c - d) / 3;
    const qreal a = 2 * b;

    struct Corner {
        QPointF k, in, out;
    };
    // Clockwise on screen, starting at the top-right corner.
    const std::array<Corner, 4> corners{{
        {rect.topRight(), {1, 0}, {0, 1}},
        {rect.bottomRight(), {0, 1}, {-1, 0}},
        {rect.bottomLeft(), {-1, 0}, {0, -1}},
        {rect.topLeft(), {0, -1}, {1, 0}},
    }};
    bool first = true;
    for (const Corner &corner : corners) {
        // s: distance before the corner along the incoming edge; t: along the outgoing edge.
        const auto at = [&](qreal before, qreal after) { return corner.k - before * corner.in + after * corner.out; };
        const QPointF start = at(p, 0);
        if (first) {
            path.moveTo(start);
            first = false;
        } else {
            path.lineTo(start);
        }
        const QPointF arcStart = at(arcSection + d, d);
        path.cubicTo(at(p - a, 0), at(p - a - b, 0), arcStart);
        if (arcMeasure > 0) {
            const QPointF centre = at(r, r);
            const qreal startAngle =
                qRadiansToDegrees(std::atan2(arcStart.y() - centre.y(), arcStart.x() - centre.x()));
            path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -startAngle, -arcMeasure);
        }
        path.cubicTo(at(0, d + arcSection + c), at(0, d + arcSection + b + c), at(0, p));
    }
    path.closeSubpath();
    return path;
}

QPainterPath continuousBorder(const QRectF &rect, qreal radius, qreal width, qreal smoothing)
{
    QPainterPath path = continuousRect(rect, radius, smoothing);
    const QRectF inner = rect.adjusted(width, width, -width, -width);
    if (inner.width() > 0 && inner.height() > 0)
        path.addPath(continuousRect(inner, qMax<qreal>(0, radius - width), smoothing));
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

RingSector ringSector(const QSizeF &size, qreal fraction, qreal width, qreal inset)
{
    RingSector sector;
    sector.capRadius = qMax<qreal>(width / 2 - inset, 0.5);
    sector.centerRadius = qMin(size.width(), size.height()) / 2 - width / 2;
    if (fraction <= 0 || std::isnan(fraction))
        return sector;
    if (fraction <= 1) {
        if (fraction <= 0.0005)
            return sector;
        if (fraction < 0.9999) {
            // Keeps the two round ends apart on a nearly full ring.
            const qreal limit = 1 - 1.15 * width / (2 * M_PI * qMax<qreal>(sector.centerRadius, 1));
            sector.empty = false;
            sector.drawnFraction = qMin(fraction, limit);
            sector.endAngle = sector.drawnFraction * 360 - 90;
            return sector;
        }
    }
    sector.empty = false;
    sector.full = true;
    sector.drawnFraction = 1;
    sector.endAngle = 270;
    return sector;
}

QPainterPath RingSector::path(const QRectF &rect) const
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    if (empty)
        return path;
    const QPointF centre = rect.center();
    const qreal outer = centerRadius + capRadius;
    const qreal inner = centerRadius - capRadius;
    if (full) {
        path.addEllipse(centre, outer, outer);
        path.addEllipse(centre, inner, inner);
        return path;
    }
    // Angles are clockwise on screen here; QPainterPath counts them the other way.
    const qreal sweep = drawnFraction * 360;
    const qreal theta = qDegreesToRadians(endAngle);
    const auto square = [](QPointF c, qreal r) { return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r); };
    const QPointF endCap(centre.x() + centerRadius * std::cos(theta), centre.y() + centerRadius * std::sin(theta));
    const QPointF startCap(centre.x(), centre.y() - centerRadius);

    path.moveTo(centre.x(), centre.y() - outer);
    path.arcTo(square(centre, outer), 90, -sweep);
    path.arcTo(square(endCap, capRadius), -endAngle, -180);
    path.arcTo(square(centre, qAbs(inner)), -endAngle, sweep);
    path.arcTo(square(startCap, capRadius), -90, -180);
    path.closeSubpath();
    return path;
}

} // namespace Geometry
