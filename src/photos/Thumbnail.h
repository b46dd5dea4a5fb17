#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The preview of one library asset: asks the library for a 300 × 300 picture (rough first, then
// final, network allowed) while it is shown, withdraws the request when it leaves, and draws the
// picture filling its frame, centred and cropped, over the placeholder colour. A change of asset
// starts over from the placeholder.
class Thumbnail : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString assetId READ assetId WRITE setAssetId NOTIFY assetIdChanged)
    Q_PROPERTY(bool video READ video WRITE setVideo NOTIFY videoChanged)
    Q_PROPERTY(QColor placeholderColor READ placeholderColor WRITE setPlaceholderColor NOTIFY placeholderColorChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(bool requesting READ requesting NOTIFY requestingChanged)
    // Pictures delivered since the item was made (rough ones included).
    Q_PROPERTY(int deliveries READ deliveries NOTIFY imageChanged)

public:
    explicit Thumbnail(QQuickItem *parent = nullptr);
    ~Thumbnail() override;

    static constexpr int TargetSide = 300;

    QString assetId() const { return m_assetId; }
    void setAssetId(const QString &id);
    bool video() const { return m_video; }
    void setVideo(bool video);
    QColor placeholderColor() const { return m_placeholder; }
    void setPlaceholderColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool hasImage() const { return !m_image.isNull(); }
    bool requesting() const { return m_requestId != 0; }
    int deliveries() const { return m_deliveries; }

    void paint(QPainter *painter) override;

signals:
    void assetIdChanged();
    void videoChanged();
    void placeholderColorChanged();
    void radiusChanged();
    void imageChanged();
    void requestingChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    bool shown() const { return isComponentComplete() && isVisible() && window() != nullptr; }
    // Requests when shown and not yet requesting; withdraws when no longer shown.
    void follow();
    void load();
    void cancel();

    QString m_assetId;
    bool m_video = false;
    QColor m_placeholder = Qt::lightGray;
    qreal m_radius = 0;
    QImage m_image;
    int m_requestId = 0;
    int m_deliveries = 0;
};
