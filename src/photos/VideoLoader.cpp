/*
 * Resolves a video asset to a local file URL, reporting source, loading and failure together
 * through stateChanged.
 */
#include "VideoLoader.h"

#include "PhotoLibrary.h"

#include <QUrl>

VideoLoader::VideoLoader(QObject *parent)
    : QObject(parent)
{}

void VideoLoader::setAssetId(const QString &id)
{
    if (id == m_assetId)
        return;
    m_assetId = id;
    emit assetIdChanged();
    load();
}

void VideoLoader::load()
{
    // Each load, even for an empty id, outdates earlier replies. Going from A to B and back to A
    // still drops the first A's reply, which comparing ids would let in.
    const int generation = ++m_generation;
    m_source.clear();
    m_failed = false;
    m_loading = !m_assetId.isEmpty();
    emit stateChanged();
    if (m_assetId.isEmpty())
        return;
    PhotoLibrary::Asset asset;
    asset.localIdentifier = m_assetId;
    asset.mediaType = PhotoLibrary::Video;
    PhotoLibrary::requestPlayerItem(asset, true, this, [this, generation](std::optional<QString> file) {
        if (generation != m_generation)
            return;
        m_loading = false;
        if (file)
            m_source = QUrl::fromLocalFile(*file).toString();
        else
            m_failed = true;
        emit stateChanged();
    });
}
