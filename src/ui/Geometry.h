#pragma once

#include <QPainterPath>
#include <QRectF>

// Outlines shared by the painted components.
namespace Geometry {

// A rounded rectangle with continuous (smoothed) corners: each corner runs into its edges along
// (1 + smoothing) × radius, through a circular arc joined by two curves. Smoothing 0 gives plain
// circular corners; radius and smoothing shrink where the rectangle is too small for them.
QPainterPath continuousRect(const QRectF &rect, qreal radius, qreal smoothing = 0.6);

// The band of width `width` just inside the outline of continuousRect(rect, radius): what a
// stroke drawn inside the outline covers. Fill it with the odd-even rule.
QPainterPath continuousBorder(const QRectF &rect, qreal radius, qreal width, qreal smoothing = 0.6);

// A ring band of nominal width `width` around the centre of `rect`, filled clockwise from
// 12 o'clock over `fraction` of a turn, with round ends; `inset` thins it on each side.
struct RingSector {
    qreal capRadius = 0;     // half the band's drawn width
    qreal centerRadius = 0;  // radius of the band's centre line
    qreal drawnFraction = 0; // the part of a turn drawn: 0 empty, 1 the full ring
    bool empty = true;
    bool full = false;
    qreal endAngle = -90; // degrees from 3 o'clock, clockwise on screen

    QPainterPath path(const QRectF &rect) const;
};
RingSector ringSector(const QSizeF &size, qreal fraction, qreal width, qreal inset = 0);

} // namespace Geometry
