#pragma once

#include <QQuickImageProvider>

// image://fileicon/<absolute path>: the workspace's icon for the item at that path. The path
// may be percent-encoded (Files.iconSource does that), so names with "#" or "?" survive.
class FileIconProvider : public QQuickImageProvider
{
public:
    static constexpr const char *id = "fileicon";
    static constexpr int defaultSize = 64;

    FileIconProvider();

    // The path an image id names.
    static QString pathFromId(const QString &id);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
