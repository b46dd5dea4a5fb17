/*
 * Keeps one picture request in step with whether the item can be seen, and paints what arrives.
 * Changes of asset, completion, visibility and window all end in follow(), which starts or
 * withdraws the request. A non-zero m_requestId means a request is under way; the final delivery
 * or cancel() sets it back to 0. Delivered pictures go into m_image, which paint() draws over the
 * placeholder.
 */
#include "Thumbnail.h"

#include "PhotoLibrary.h"

#include <QPainter>
#include <QPainterPath>

Thumbnail::Thumbnail(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{}

Thumbnail::~Thumbnail() { cancel(); }

void Thumbnail::setAssetId(const QString &id)
{
    if (id == m_assetId)
        return;
    m_assetId = id;
    // The old request has to go first: with its id still set, follow() would take the new asset as
    // already requested and load nothing.
    cancel();
    if (!m_image.isNull()) {
        m_image = QImage();
        emit imageChanged();
        update();
    }
    emit assetIdChanged();
    follow();
}

void Thumbnail::setVideo(bool video)
{
    if (video == m_video)
        return;
    m_video = video;
    emit videoChanged();
}

void Thumbnail::setPlaceholderColor(const QColor &color)
{
    if (color == m_placeholder)
        return;
    m_placeholder = color;
    emit placeholderColorChanged();
    update();
}

void Thumbnail::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void Thumbnail::componentComplete()
{
    // The base call comes first because shown() asks isComponentComplete(), which is false until
    // it has run.
    QQuickPaintedItem::componentComplete();
    follow();
}

void Thumbnail::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        follow();
}

// A finished request also leaves the id at 0, so an item that is hidden and shown again asks anew,
// keeping its old picture until the new one arrives.
void Thumbnail::follow()
{
    if (!shown())
        cancel();
    else if (m_requestId == 0)
        load();
}

void Thumbnail::load()
{
    cancel();
    if (m_assetId.isEmpty())
        return;
    PhotoLibrary::Asset asset;
    asset.localIdentifier = m_assetId;
    asset.mediaType = m_video ? PhotoLibrary::Video : PhotoLibrary::Image;
    PhotoLibrary::ImageRequestOptions options;
    options.deliveryMode = PhotoLibrary::DeliveryMode::Opportunistic;
    options.networkAccessAllowed = true;
    m_requestId =
        PhotoLibrary::requestImage(asset, QSize(TargetSide, TargetSide), PhotoLibrary::ContentMode::AspectFill, options,
                                   this, [this, id = m_assetId](const QImage &image, bool degraded) {
                                       // A rough picture keeps the id, so the request can still be
                                       // withdrawn before the final one. The captured id keeps a
                                       // late delivery for an earlier asset from ending the
                                       // current request.
                                       if (!degraded && id == m_assetId) {
                                           m_requestId = 0;
                                           emit requestingChanged();
                                       }
                                       // No picture: what is shown stays.
                                       if (image.isNull() || id != m_assetId)
                                           return;
                                       m_image = image;
                                       ++m_deliveries;
                                       emit imageChanged();
                                       update();
                                   });
    emit requestingChanged();
}

void Thumbnail::cancel()
{
    if (m_requestId == 0)
        return;
    PhotoLibrary::cancelImageRequest(m_requestId);
    m_requestId = 0;
    emit requestingChanged();
}

void Thumbnail::paint(QPainter *painter)
{
    const QRectF frame(0, 0, width(), height());
    if (frame.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_radius > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(frame, m_radius, m_radius);
        // Set before the fill so that the placeholder gets rounded corners too.
        painter->setClipPath(rounded);
    }
    painter->fillRect(frame, m_placeholder);
    if (m_image.isNull())
        return;
    // Filling the frame with the picture's own proportions, centred: the overhang is cut off.
    const qreal scale = std::max(frame.width() / m_image.width(), frame.height() / m_image.height());
    // The part of the picture that fits, in picture pixels: 400 × 300 in a 100 × 100 frame gives
    // scale 1/3, so 300 × 300 is taken from x = 50, y = 0.
    const QSizeF shown(frame.width() / scale, frame.height() / scale);
    const QRectF source((m_image.width() - shown.width()) / 2, (m_image.height() - shown.height()) / 2, shown.width(),
                        shown.height());
    painter->drawImage(frame, m_image, source);
}
