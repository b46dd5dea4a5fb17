/*
 * Holds the sink's latest frame as an image and repaints for each new one; an invalid frame clears
 * it, leaving just the black fill.
 */
#include "VideoFrame.h"

#include <QPainter>
#include <QVideoFrame>

VideoFrameItem::VideoFrameItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setFillColor(Qt::black);
    connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        m_frame = frame.isValid() ? frame.toImage() : QImage();
        update();
    });
}

void VideoFrameItem::paint(QPainter *painter)
{
    if (m_frame.isNull())
        return;
    // A 1920 × 1080 frame in a 400 × 400 item becomes 400 × 225, drawn 87.5 down.
    QSizeF fitted = m_frame.size();
    fitted.scale(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_frame);
}
