#pragma once

#include <QImage>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QVideoSink>

// A video's current frame painted as an image, centred and fitted with its proportions kept: the
// player's output where the scene is drawn by the software renderer, which draws no video node.
// A MediaPlayer sends its frames to `videoSink`.
class VideoFrameItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(VideoFrame)
    Q_PROPERTY(QVideoSink *videoSink READ videoSink CONSTANT)

public:
    explicit VideoFrameItem(QQuickItem *parent = nullptr);

    QVideoSink *videoSink() { return &m_sink; }
    void paint(QPainter *painter) override;

private:
    QVideoSink m_sink;
    QImage m_frame;
};
