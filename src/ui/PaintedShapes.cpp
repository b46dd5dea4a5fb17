/*
 * Draws the program's vector shapes as Qt Quick items: a rounded rectangle, a bevelled tile, a
 * ring sector, a bevelled ring and a blurred shadow. Setters store a value, signal and request a
 * repaint only when it differs, and paint() later builds the picture afresh from the stored values
 * and the current size. Outlines come from Geometry, and the layers of a picture are painted from
 * back to front, so the order of the calls within paint() matters. The shadow is the exception to
 * plain vector drawing: it is rendered into an image, blurred there and tinted.
 */
#include "PaintedShapes.h"

#include "Theme.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// An angular gradient whose stops run clockwise on screen from `startAngle` (degrees from
// 3 o'clock, clockwise); QConicalGradient runs counter-clockwise, so the stops are mirrored.
QConicalGradient clockwiseGradient(QPointF centre, qreal startAngle, const std::vector<std::pair<qreal, QColor>> &stops)
{
    // Qt measures this angle counter-clockwise, hence the minus sign: -90 becomes 90, which is 12
    // o'clock in both readings.
    QConicalGradient gradient(centre, -startAngle);
    // A stop at 0.25 goes to 0.75. With a start at 12 o'clock, three quarters of a turn
    // counter-clockwise end at 3 o'clock, just where a quarter turn clockwise does.
    for (const auto &[location, color] : stops)
        gradient.setColorAt(1 - location, color);
    return gradient;
}

// The gradient is fixed to the corners of `rect`, not to the path it fills, so several paths
// filled with it share one direction of light.
QLinearGradient diagonal(const QRectF &rect, const QColor &from, const QColor &to)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

void prepare(QQuickPaintedItem *item)
{
    item->setAntialiasing(true);
    item->setFillColor(Qt::transparent);
}

} // namespace

// ContinuousRect

ContinuousRectItem::ContinuousRectItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    prepare(this);
}

// The early return keeps a binding that delivers the same value from causing a signal and a
// repaint. update() only schedules painting, so setting several properties in a row does not paint
// once for each.
template <typename T>
void ContinuousRectItem::assign(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
    update();
}

void ContinuousRectItem::setRadius(qreal radius) { assign(m_radius, radius); }
void ContinuousRectItem::setColor(const QColor &color) { assign(m_color, color); }
void ContinuousRectItem::setGradient(const QList<QColor> &gradient) { assign(m_gradient, gradient); }
void ContinuousRectItem::setBorderColor(const QColor &color) { assign(m_borderColor, color); }
void ContinuousRectItem::setBorderWidth(qreal width) { assign(m_borderWidth, width); }

// Two or more gradient colours take precedence over the plain colour, a single one fills evenly,
// and an empty list falls back to m_color.
void ContinuousRectItem::paint(QPainter *painter)
{
    const QRectF rect(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const QPainterPath shape = Geometry::continuousRect(rect, m_radius);
    if (m_gradient.size() >= 2) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
        // Spreads the colours evenly: three of them land at 0, 0.5 and 1. The check for two or
        // more also keeps the divisor from being zero.
        for (qsizetype i = 0; i < m_gradient.size(); ++i)
            gradient.setColorAt(qreal(i) / qreal(m_gradient.size() - 1), m_gradient.at(i));
        painter->fillPath(shape, gradient);
    } else if (m_gradient.size() == 1) {
        painter->fillPath(shape, m_gradient.first());
    } else {
        painter->fillPath(shape, m_color);
    }
    if (m_borderWidth > 0 && m_borderColor.alpha() > 0)
        painter->fillPath(Geometry::continuousBorder(rect, m_radius, m_borderWidth), m_borderColor);
}

// TileBody

TileBodyItem::TileBodyItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    prepare(this);
}

void TileBodyItem::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void TileBodyItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move leaves the picture as it is, so only a new size is announced and repainted.
    if (newGeometry.size() != oldGeometry.size()) {
        emit geometryChanged();
        update();
    }
}

void TileBodyItem::paint(QPainter *painter)
{
    const qreal s = side();
    if (s <= 0)
        return;
    // Centres the square tile in the item. With a side of 60 in an item of 100 by 60, it starts at
    // x = 20 and y = 0.
    const QRectF tile((width() - s) / 2, (height() - s) / 2, s, s);
    const qreal b = bevelWidth();
    const qreal r = outerRadius();
    const qreal w = hairline();
    const auto shade = [this](bool toWhite, qreal fraction) { return Theme::blend(m_color, toWhite, fraction); };
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);

    // Body: lit from the top-left, darkest towards the right.
    const QPainterPath body = Geometry::continuousRect(tile, r);
    // -135 degrees is the top-left corner. The stop at 0.375 lies 135 degrees further clockwise,
    // at 3 o'clock, and has the strongest dark shade. The first and last stops are equal, so no
    // seam shows where the turn closes.
    painter->fillPath(body, clockwiseGradient(tile.center(), -135,
                                              {{0, shade(true, 0.45)},
                                               {0.125, shade(true, 0.30)},
                                               {0.25, shade(false, 0.10)},
                                               {0.375, shade(false, 0.38)},
                                               {0.5, shade(false, 0.30)},
                                               {0.625, shade(false, 0.05)},
                                               {0.75, shade(true, 0.20)},
                                               {0.875, shade(true, 0.45)},
                                               {1, shade(true, 0.45)}}));

    // Face, pressed in: dark rim above and left, light rim below and right.
    const QRectF faceRect = tile.adjusted(b, b, -b, -b);
    const qreal innerRadius = this->innerRadius();
    QLinearGradient face(faceRect.topLeft(), faceRect.bottomLeft());
    face.setColorAt(0, shade(true, 0.10));
    face.setColorAt(1, shade(false, 0.06));
    painter->fillPath(Geometry::continuousRect(faceRect, innerRadius), face);
    painter->fillPath(Geometry::continuousBorder(faceRect, innerRadius, w),
                      diagonal(faceRect, shade(false, 0.18), shade(true, 0.25)));

    // Edge.
    painter->fillPath(Geometry::continuousBorder(tile, r, w), shade(false, 0.35));
}

// RingSector

RingSectorItem::RingSectorItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    prepare(this);
}

template <typename T>
void RingSectorItem::assign(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
    update();
}

void RingSectorItem::setFraction(qreal fraction) { assign(m_fraction, fraction); }
void RingSectorItem::setBandWidth(qreal width) { assign(m_bandWidth, width); }
void RingSectorItem::setInset(qreal inset) { assign(m_inset, inset); }
void RingSectorItem::setColor(const QColor &color) { assign(m_color, color); }
void RingSectorItem::setStrokeColor(const QColor &color) { assign(m_strokeColor, color); }
void RingSectorItem::setStrokeWidth(qreal width) { assign(m_strokeWidth, width); }

// Depends on the item's size as well as on the properties, which is why geometryChange() emits
// changed() too.
Geometry::RingSector RingSectorItem::sector() const
{
    return Geometry::ringSector(size(), m_fraction, m_bandWidth, m_inset);
}

void RingSectorItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        emit changed();
        update();
    }
}

void RingSectorItem::paint(QPainter *painter)
{
    const QPainterPath path = sector().path(QRectF(0, 0, width(), height()));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, m_color);
    // The stroke follows the fill and is centred on the outline: a width of 2 covers 1 unit of the
    // fill and reaches 1 unit beyond it.
    if (m_strokeWidth > 0 && m_strokeColor.alpha() > 0) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(m_strokeColor, m_strokeWidth));
        painter->drawPath(path);
    }
}

// BeveledRing

BeveledRingItem::BeveledRingItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    prepare(this);
}

template <typename T>
void BeveledRingItem::assign(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
    update();
}

void BeveledRingItem::setFraction(qreal fraction) { assign(m_fraction, fraction); }
void BeveledRingItem::setBandWidth(qreal width) { assign(m_bandWidth, width); }
void BeveledRingItem::setFace(const QColor &color) { assign(m_face, color); }
void BeveledRingItem::setFaceGradient(const QList<QColor> &colors) { assign(m_faceGradient, colors); }
void BeveledRingItem::setLight(const QColor &color) { assign(m_light, color); }
void BeveledRingItem::setDark(const QColor &color) { assign(m_dark, color); }
void BeveledRingItem::setEdge(const QColor &color) { assign(m_edge, color); }
void BeveledRingItem::setSunken(bool sunken) { assign(m_sunken, sunken); }
void BeveledRingItem::setShadowColor(const QColor &color) { assign(m_shadowColor, color); }
void BeveledRingItem::setShadowOffset(qreal offset) { assign(m_shadowOffset, offset); }
// Clamped before the comparison, so a negative value counts as 0 and causes no signal if the bleed
// is 0 already.
void BeveledRingItem::setBleed(qreal bleed) { assign(m_bleed, qMax(0.0, bleed)); }

// The bleed is a margin kept free on each side, where the shadow and the outer half of the edge
// stroke can fall. An item of 120 by 100 with a bleed of 10 gives a square of side 80 at (20, 10).
// A bleed of half the shorter side or more gives an empty square, and paint() then draws nothing.
QRectF BeveledRingItem::square() const
{
    const qreal s = qMax(0.0, qMin(width(), height()) - 2 * m_bleed);
    return QRectF((width() - s) / 2, (height() - s) / 2, s, s);
}

Geometry::RingSector BeveledRingItem::sector(qreal inset) const
{
    return Geometry::ringSector(square().size(), m_fraction, m_bandWidth, inset);
}

void BeveledRingItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        emit changed();
        update();
    }
}

void BeveledRingItem::paint(QPainter *painter)
{
    const QRectF frame = square();
    const Geometry::RingSector band = sector();
    if (band.empty || frame.isEmpty())
        return;
    const QPainterPath bandPath = band.path(frame);
    // The face is the same sector with a larger inset, 4 for a band 20 wide, so a strip of the
    // bevel stays visible around it.
    const QPainterPath facePath = sector(0.2 * m_bandWidth).path(frame);
    const QColor first = m_sunken ? m_dark : m_light;
    const QColor second = m_sunken ? m_light : m_dark;
    // The two halves of the band get the same colours in opposite directions. This makes the ring
    // look raised, or sunken once the colours are swapped.
    const QLinearGradient outerGradient = diagonal(frame, first, second);
    const QLinearGradient innerGradient = diagonal(frame, second, first);
    // Diameter of the circle along the middle of the band: a frame of 80 with a band of 20 gives
    // 60, so the radius 30 lies midway between 40 and 20.
    const qreal d = frame.width() - m_bandWidth;
    QPainterPath centreCircle;
    centreCircle.addEllipse(frame.center(), d / 2, d / 2);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);

    // Painted first, so that the band covers all of the shadow but the part that the offset moves
    // out from under it.
    if (m_shadowColor.alpha() > 0)
        painter->fillPath(bandPath.translated(0, m_shadowOffset), m_shadowColor);

    // Outer half of the band, outside the centre line.
    painter->save();
    QPainterPath outside;
    outside.addRect(QRectF(0, 0, width(), height()));
    outside.addPath(centreCircle);
    // Under this rule a point within both the rectangle and the circle is counted twice and drops
    // out, which leaves the area outside the circle as the clip.
    outside.setFillRule(Qt::OddEvenFill);
    painter->setClipPath(outside);
    painter->fillPath(bandPath, outerGradient);
    painter->restore();

    // Inner half.
    painter->save();
    painter->setClipPath(centreCircle);
    painter->fillPath(bandPath, innerGradient);
    painter->restore();

    // Face.
    if (m_faceGradient.size() >= 2) {
        std::vector<std::pair<qreal, QColor>> stops;
        // The colours are spread over the full turn from 12 o'clock, whatever the fraction, so a
        // shorter sector shows only part of them.
        for (qsizetype i = 0; i < m_faceGradient.size(); ++i)
            stops.emplace_back(qreal(i) / qreal(m_faceGradient.size() - 1), m_faceGradient.at(i));
        painter->fillPath(facePath, clockwiseGradient(frame.center(), -90, stops));
    } else {
        painter->fillPath(facePath, m_faceGradient.isEmpty() ? m_face : m_faceGradient.first());
    }

    // Face outline, then the edge, both centred on their outlines.
    painter->setBrush(Qt::NoBrush);
    // Limits the opacity and the gradient pen to the face outline. The empty brush is set before
    // the save, so it still holds for the edge, which is drawn last at full opacity.
    painter->save();
    painter->setOpacity(0.6);
    painter->setPen(QPen(QBrush(innerGradient), faceOutlineWidth()));
    painter->drawPath(facePath);
    painter->restore();
    painter->setPen(QPen(m_edge, edgeWidth()));
    painter->drawPath(bandPath);
}

// SoftShadow

namespace {

// The widths of three box blurs whose sum follows a Gaussian of deviation `sigma`.
std::array<int, 3> boxWidths(qreal sigma)
{
    // For sigma 3 the ideal width is the root of 37, about 6.08. The floor 6 is even and drops to
    // 5, so the widths to mix are 5 and 7. Odd widths have a middle value and therefore do not
    // shift the picture.
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // The number of passes that take the smaller width. For sigma 3 it is -36 / -24 = 1.5, rounded
    // to 2, which gives 5, 5 and 7.
    const qreal m = (12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4);
    const int smaller = int(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i)
        widths[size_t(i)] = std::max(1, i < smaller ? lower : upper);
    return widths;
}

// One box blur of `width` along a line of `count` values `stride` apart, from `in` to `out`.
void boxLine(const float *in, float *out, int count, int stride, int width)
{
    // The window always covers 2r + 1 values, so an even width acts like the next odd one: 4 and 5
    // both give r = 2.
    const int r = width / 2;
    const float scale = 1.0f / float(2 * r + 1);
    float sum = 0;
    // Sums the window around the first value. Positions outside the line count as zero, so
    // coverage fades out towards the image's border.
    for (int i = -r; i <= r; ++i)
        sum += (i >= 0 && i < count) ? in[i * stride] : 0.0f;
    for (int i = 0; i < count; ++i) {
        out[i * stride] = sum * scale;
        // The window slides by one value: with r = 2, after writing value 0 it takes in value 3
        // and drops value -2. The cost thus does not grow with the width. `in` and `out` must be
        // different buffers, as values behind the current position are still needed.
        const int enter = i + r + 1;
        const int leave = i - r;
        sum += (enter < count ? in[enter * stride] : 0.0f) - (leave >= 0 ? in[leave * stride] : 0.0f);
    }
}

} // namespace

QImage SoftShadow::blurredShape(const QSize &size, const QPainterPath &shape, qreal sigma)
{
    QImage coverage(size, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        // The block ends the painter before the pixels are read or the image is returned.
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape, Qt::black);
    }
    // Too little blur to matter: the sharp shape is the result.
    if (sigma <= 0.1 || size.isEmpty())
        return coverage;
    const int w = size.width(), h = size.height();
    // Floats keep the fractions between the six passes, which bytes would round away each time.
    // The rows are packed without gaps, unlike the image's scan lines, which Qt pads; hence the
    // copying line by line.
    std::vector<float> a(size_t(w) * size_t(h)), b(a.size());
    for (int y = 0; y < h; ++y) {
        const uchar *line = coverage.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[size_t(y) * size_t(w) + size_t(x)] = line[x];
    }
    // Each round blurs the rows from `a` to `b` and the columns back from `b` to `a`, with a
    // stride of one row. The result is therefore in `a` again for the next round and for the copy
    // below.
    for (const int width : boxWidths(sigma)) {
        for (int y = 0; y < h; ++y)
            boxLine(a.data() + size_t(y) * size_t(w), b.data() + size_t(y) * size_t(w), w, 1, width);
        for (int x = 0; x < w; ++x)
            boxLine(b.data() + x, a.data() + x, h, w, width);
    }
    for (int y = 0; y < h; ++y) {
        uchar *line = coverage.scanLine(y);
        for (int x = 0; x < w; ++x)
            line[x] = uchar(std::clamp(std::lround(a[size_t(y) * size_t(w) + size_t(x)]), 0L, 255L));
    }
    return coverage;
}

SoftShadowItem::SoftShadowItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    prepare(this);
}

template <typename T>
void SoftShadowItem::assign(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
    update();
}

void SoftShadowItem::setCornerRadius(qreal radius) { assign(m_cornerRadius, radius); }
void SoftShadowItem::setRadius(qreal radius) { assign(m_radius, radius); }
void SoftShadowItem::setColor(const QColor &color) { assign(m_color, color); }
void SoftShadowItem::setHorizontalOffset(qreal offset) { assign(m_horizontalOffset, offset); }
void SoftShadowItem::setVerticalOffset(qreal offset) { assign(m_verticalOffset, offset); }

// The margin needed on each side for three deviations of blur plus the larger offset. A radius of
// 9 gives a sigma just above 3; with an offset of 4 the sum is just above 13 and is rounded up to
// 14.
qreal SoftShadowItem::extent() const
{
    const qreal sigma = (m_radius + 1) / 3.3333;
    return std::ceil(3 * sigma + std::max(std::abs(m_horizontalOffset), std::abs(m_verticalOffset)));
}

void SoftShadowItem::paint(QPainter *painter)
{
    const qreal reach = extent();
    // The item must be larger than the casting shape by extent() on each side. With a reach of 14,
    // an item of 128 by 128 holds a shape of 100 by 100, which a vertical offset of 4 moves from y
    // = 14 to y = 18.
    const QRectF shape = QRectF(0, 0, width(), height())
                             .adjusted(reach, reach, -reach, -reach)
                             .translated(m_horizontalOffset, m_verticalOffset);
    if (shape.width() <= 0 || shape.height() <= 0 || m_color.alpha() == 0)
        return;
    // Fractional sizes are rounded up so that the last partial pixel has room. A radius of 0
    // passes sigma 0 and so gives a sharp shadow.
    const QImage coverage = SoftShadow::blurredShape(QSize(int(std::ceil(width())), int(std::ceil(height()))),
                                                     Geometry::continuousRect(shape, m_cornerRadius),
                                                     m_radius > 0 ? (m_radius + 1) / 3.3333 : 0);
    QImage tinted(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.drawImage(0, 0, coverage);
        // SourceIn keeps the new colour only in proportion to the alpha already there. The
        // coverage thus becomes the shadow's opacity, multiplied by the colour's own alpha.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), m_color);
    }
    painter->drawImage(0, 0, tinted);
}
