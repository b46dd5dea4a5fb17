#pragma once

#include "Geometry.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QQmlEngine>
#include <QQuickPaintedItem>

// Shapes drawn with QPainter: they need clip paths, conic gradients and strokes inside an
// outline, and they look the same on screen and in the offscreen page tests.

// A rounded rectangle with continuous corners: a colour or a linear gradient from the
// top-leading to the bottom-trailing corner, and a border drawn inside the outline.
class ContinuousRectItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ContinuousRect)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QList<QColor> gradient READ gradient WRITE setGradient NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)

public:
    explicit ContinuousRectItem(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QList<QColor> gradient() const { return m_gradient; }
    void setGradient(const QList<QColor> &gradient);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    template <typename T>
    void assign(T &field, const T &value);

    qreal m_radius = 0;
    QColor m_color = Qt::white;
    QList<QColor> m_gradient;
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0;
};

// The lit body of a Tile3D: bevelled rim, pressed-in face and edge, for a square of the item's
// smaller side. The measures follow the size.
class TileBodyItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TileBody)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal bevel READ bevel CONSTANT)
    Q_PROPERTY(qreal radiusFraction READ radiusFraction CONSTANT)
    Q_PROPERTY(qreal side READ side NOTIFY geometryChanged)
    Q_PROPERTY(qreal bevelWidth READ bevelWidth NOTIFY geometryChanged)
    Q_PROPERTY(qreal outerRadius READ outerRadius NOTIFY geometryChanged)
    Q_PROPERTY(qreal innerRadius READ innerRadius NOTIFY geometryChanged)
    Q_PROPERTY(qreal hairline READ hairline NOTIFY geometryChanged)

public:
    explicit TileBodyItem(QQuickItem *parent = nullptr);

    static constexpr qreal bevel() { return 0.11; }
    static constexpr qreal radiusFraction() { return 0.26; }

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    qreal side() const { return qMin(width(), height()); }
    qreal bevelWidth() const { return side() * bevel(); }
    qreal outerRadius() const { return side() * radiusFraction(); }
    qreal innerRadius() const { return qMax(outerRadius() - 0.8 * bevelWidth(), 0.06 * side()); }
    qreal hairline() const { return qMax(0.012 * side(), 0.5); }

    void paint(QPainter *painter) override;

signals:
    void colorChanged();
    void geometryChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QColor m_color = QColor(13, 153, 143);
};

// A ring band covering `fraction` of a turn clockwise from 12 o'clock (Geometry::ringSector).
class RingSectorItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RingSector)
    Q_PROPERTY(qreal fraction READ fraction WRITE setFraction NOTIFY changed)
    Q_PROPERTY(qreal bandWidth READ bandWidth WRITE setBandWidth NOTIFY changed)
    Q_PROPERTY(qreal inset READ inset WRITE setInset NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY changed)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY changed)
    Q_PROPERTY(qreal capRadius READ capRadius NOTIFY changed)
    Q_PROPERTY(qreal centerRadius READ centerRadius NOTIFY changed)
    Q_PROPERTY(qreal drawnFraction READ drawnFraction NOTIFY changed)
    Q_PROPERTY(qreal endAngle READ endAngle NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(bool isFullRing READ isFullRing NOTIFY changed)

public:
    explicit RingSectorItem(QQuickItem *parent = nullptr);

    qreal fraction() const { return m_fraction; }
    void setFraction(qreal fraction);
    qreal bandWidth() const { return m_bandWidth; }
    void setBandWidth(qreal width);
    qreal inset() const { return m_inset; }
    void setInset(qreal inset);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QColor &color);
    qreal strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(qreal width);

    Geometry::RingSector sector() const;
    qreal capRadius() const { return sector().capRadius; }
    qreal centerRadius() const { return sector().centerRadius; }
    qreal drawnFraction() const { return sector().drawnFraction; }
    qreal endAngle() const { return sector().endAngle; }
    bool isEmpty() const { return sector().empty; }
    bool isFullRing() const { return sector().full; }

    void paint(QPainter *painter) override;

signals:
    void changed();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    template <typename T>
    void assign(T &field, const T &value);

    qreal m_fraction = 0;
    qreal m_bandWidth = 18;
    qreal m_inset = 0;
    QColor m_color = Qt::black;
    QColor m_strokeColor = Qt::transparent;
    qreal m_strokeWidth = 0;
};

// A ring band drawn as a lit tube (raised) or a groove (sunken), in the centred square of the
// item's smaller side. `face` is a colour, or `faceGradient` colours spaced evenly around an
// angular gradient that starts at 12 o'clock and runs clockwise. A shadow colour with opacity
// draws the band's silhouette `shadowOffset` points lower, without blur, behind it. `bleed` is
// room left around the ring inside the item, for what is drawn outside the ring's square (the
// shadow): a caller that lays the item `bleed` points beyond its frame on every side keeps the
// ring where the frame puts it, and the shadow is not cut at the frame's edge.
class BeveledRingItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(BeveledRing)
    Q_PROPERTY(qreal fraction READ fraction WRITE setFraction NOTIFY changed)
    Q_PROPERTY(qreal bandWidth READ bandWidth WRITE setBandWidth NOTIFY changed)
    Q_PROPERTY(QColor face READ face WRITE setFace NOTIFY changed)
    Q_PROPERTY(QList<QColor> faceGradient READ faceGradient WRITE setFaceGradient NOTIFY changed)
    Q_PROPERTY(QColor light READ light WRITE setLight NOTIFY changed)
    Q_PROPERTY(QColor dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor edge READ edge WRITE setEdge NOTIFY changed)
    Q_PROPERTY(bool sunken READ sunken WRITE setSunken NOTIFY changed)
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY changed)
    Q_PROPERTY(qreal shadowOffset READ shadowOffset WRITE setShadowOffset NOTIFY changed)
    Q_PROPERTY(qreal bleed READ bleed WRITE setBleed NOTIFY changed)
    Q_PROPERTY(qreal drawnFraction READ drawnFraction NOTIFY changed)
    Q_PROPERTY(qreal endAngle READ endAngle NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(bool isFullRing READ isFullRing NOTIFY changed)
    Q_PROPERTY(qreal faceOutlineWidth READ faceOutlineWidth NOTIFY changed)
    Q_PROPERTY(qreal edgeWidth READ edgeWidth NOTIFY changed)

public:
    explicit BeveledRingItem(QQuickItem *parent = nullptr);

    qreal fraction() const { return m_fraction; }
    void setFraction(qreal fraction);
    qreal bandWidth() const { return m_bandWidth; }
    void setBandWidth(qreal width);
    QColor face() const { return m_face; }
    void setFace(const QColor &color);
    QList<QColor> faceGradient() const { return m_faceGradient; }
    void setFaceGradient(const QList<QColor> &colors);
    QColor light() const { return m_light; }
    void setLight(const QColor &color);
    QColor dark() const { return m_dark; }
    void setDark(const QColor &color);
    QColor edge() const { return m_edge; }
    void setEdge(const QColor &color);
    bool sunken() const { return m_sunken; }
    void setSunken(bool sunken);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color);
    qreal shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(qreal offset);
    qreal bleed() const { return m_bleed; }
    void setBleed(qreal bleed);

    Geometry::RingSector sector(qreal inset = 0) const;
    qreal drawnFraction() const { return sector().drawnFraction; }
    qreal endAngle() const { return sector().endAngle; }
    bool isEmpty() const { return sector().empty; }
    bool isFullRing() const { return sector().full; }
    qreal faceOutlineWidth() const { return qMax(0.03 * m_bandWidth, 0.5); }
    qreal edgeWidth() const { return qMax(0.04 * m_bandWidth, 0.75); }

    void paint(QPainter *painter) override;

signals:
    void changed();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    template <typename T>
    void assign(T &field, const T &value);
    QRectF square() const;

    qreal m_fraction = 0;
    qreal m_bandWidth = 18;
    QColor m_face = Qt::gray;
    QList<QColor> m_faceGradient;
    QColor m_light = Qt::white;
    QColor m_dark = Qt::black;
    QColor m_edge = Qt::black;
    bool m_sunken = false;
    QColor m_shadowColor = Qt::transparent;
    qreal m_shadowOffset = 0;
    qreal m_bleed = 0;
};

// The soft shadow of a ContinuousRect of the same corner radius: the shape blurred like a Gaussian
// of deviation (radius + 1) / 3.3333, as the graphical effects' drop shadow draws it, in `color`
// and moved by the offsets. Painted once per size, with no shader, so that it draws the same
// under every scene renderer; the item reaches `extent` beyond the shape on every side.
class SoftShadowItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SoftShadow)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal horizontalOffset READ horizontalOffset WRITE setHorizontalOffset NOTIFY changed)
    Q_PROPERTY(qreal verticalOffset READ verticalOffset WRITE setVerticalOffset NOTIFY changed)
    Q_PROPERTY(qreal extent READ extent NOTIFY changed)

public:
    explicit SoftShadowItem(QQuickItem *parent = nullptr);

    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal horizontalOffset() const { return m_horizontalOffset; }
    void setHorizontalOffset(qreal offset);
    qreal verticalOffset() const { return m_verticalOffset; }
    void setVerticalOffset(qreal offset);
    // How far the blur reaches beyond the shape, offsets included, in whole points.
    qreal extent() const;

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    template <typename T>
    void assign(T &field, const T &value);

    qreal m_cornerRadius = 0;
    qreal m_radius = 0;
    QColor m_color = QColor(0, 0, 0, 64);
    qreal m_horizontalOffset = 0;
    qreal m_verticalOffset = 0;
};

namespace SoftShadow {
// The blurred coverage of `shape` (its alpha only) in an image of `size`: three box blurs each way
// that together follow a Gaussian of deviation `sigma`.
QImage blurredShape(const QSize &size, const QPainterPath &shape, qreal sigma);
} // namespace SoftShadow
