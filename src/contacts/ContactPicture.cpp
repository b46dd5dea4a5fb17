/*
 * Draws a contact's thumbnail as a circle in Qt Quick. setImageData() decodes the bytes once and
 * keeps the image, and paint() then draws from that image. Bytes that cannot be decoded leave it
 * null, so nothing is painted.
 */
#include "ContactPicture.h"

#include "PhotoDecoding.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

ContactPicture::ContactPicture(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QImage ContactPicture::decode(const QByteArray &data, int maxSide)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is checked before the pixels are read, so an oversized picture is not decoded. An
    // unknown size is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide)
        return {};
    // Qt 6.4 reads the transparent colour of 16-bit PNGs wrongly.
    if (PhotoDecoding::isDeepTransparentPng(data))
        return PhotoDecoding::decodeDeepTransparentPng(data);
    return reader.read();
}

void ContactPicture::setImageData(const QVariant &value)
{
    const QByteArray data = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
    if (data == m_data)
        return;
    // Both members are set before the signal, since imageData and hasImage share it.
    m_data = data;
    m_image = decode(data);
    emit imageDataChanged();
    update();
}

void ContactPicture::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF bounds = boundingRect();
    QPainterPath circle;
    circle.addEllipse(bounds);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(circle);
    // Scaled to fill: the shorter side fits, the longer one is cut evenly.
    const QSizeF filled = QSizeF(m_image.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
    // A 200×100 picture in a 50×50 item is scaled to 100×50 and starts at x = -25.
    const QRectF target(bounds.center().x() - filled.width() / 2, bounds.center().y() - filled.height() / 2,
                        filled.width(), filled.height());
    painter->drawImage(target, m_image);
}
