/*
 * Draws the logo, an open ring with a four-pointed star in its gap, as a square transparent image
 * of any pixel size. Both shapes are vector paths in canvas units with y pointing up; image()
 * scales and flips them.
 */
#include "MenuBarLogo.h"

#include <QPainter>
#include <QtMath>

namespace MenuBarLogo {

QPainterPath ring()
{
    // From east clockwise through 273.6°, leaving the gap at the upper right.
    constexpr double cx = 8.2, cy = 8.2, r = 6.3, sweep = 273.6;
    QPainterPath path;
    constexpr int steps = 96;
    for (int i = 0; i <= steps; ++i) {
        // Negative angles run clockwise because y points up. Each of the 96 segments spans 2.85°,
        // short enough to look round.
        const double angle = qDegreesToRadians(-sweep * i / steps);
        const QPointF point(cx + r * std::cos(angle), cy + r * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    return path;
}

QPainterPath sparkle()
{
    // The tips lie 3.4 from the centre (14.3, 14.3). Both control points of a curve coincide close
    // to the centre, which pulls the sides inwards.
    QPainterPath path(QPointF(14.3, 17.7));
    path.cubicTo(QPointF(15.184, 15.184), QPointF(15.184, 15.184), QPointF(17.7, 14.3));
    path.cubicTo(QPointF(15.184, 13.416), QPointF(15.184, 13.416), QPointF(14.3, 10.9));
    path.cubicTo(QPointF(13.416, 13.416), QPointF(13.416, 13.416), QPointF(10.9, 14.3));
    path.cubicTo(QPointF(13.416, 15.184), QPointF(13.416, 15.184), QPointF(14.3, 17.7));
    path.closeSubpath();
    return path;
}

QImage image(int pixels, QColor color)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Canvas points with the origin at the bottom left.
    const double scale = pixels / canvas;
    // Moves the origin to the bottom edge before the negative y scale; without it the drawing
    // would fall above the image.
    painter.translate(0, pixels);
    painter.scale(scale, -scale);
    QPen pen(color, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(ring(), pen);
    painter.fillPath(sparkle(), color);
    return image;
}

} // namespace MenuBarLogo
