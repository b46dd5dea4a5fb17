#include "FileIconProvider.h"

#include "Workspace.h"

#include <QFileInfo>
#include <QUrl>

FileIconProvider::FileIconProvider()
    // Icons come from files inside bundles, read off the main thread.
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{}

QString FileIconProvider::pathFromId(const QString &id)
{
    QString path = QUrl::fromPercentEncoding(id.toUtf8());
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return path;
}

QImage FileIconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const int edge = qMax(requestedSize.width(), requestedSize.height()) > 0
                         ? qMax(requestedSize.width(), requestedSize.height())
                         : defaultSize;
    const QString path = pathFromId(id);
    QImage image;
    if (QFileInfo::exists(path))
        image = Workspace::icon(path, edge);
    if (image.isNull()) {
        // Gone between the existence test and the request: an empty square rather than a
        // load error.
        image = QImage(edge, edge, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (size)
        *size = image.size();
    return image;
}
