#pragma once

#include <QByteArray>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// A contact's thumbnail, scaled to fill the item and clipped to a circle. Bytes that make no
// picture (or one too large to be a thumbnail) show nothing, and hasImage says so.
class ContactPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // Bytes; anything else (undefined while there is no contact) is no picture.
    Q_PROPERTY(QVariant imageData READ imageData WRITE setImageData NOTIFY imageDataChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageDataChanged)

public:
    explicit ContactPicture(QQuickItem *parent = nullptr);

    QVariant imageData() const { return m_data; }
    void setImageData(const QVariant &data);
    bool hasImage() const { return !m_image.isNull(); }

    void paint(QPainter *painter) override;

    // The picture of the bytes, none when they are none or larger than `maxSide` on a side.
    static QImage decode(const QByteArray &data, int maxSide = 4096);

signals:
    void imageDataChanged();

private:
    QByteArray m_data;
    QImage m_image;
};
