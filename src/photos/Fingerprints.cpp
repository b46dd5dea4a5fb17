/*
 * Turns photo assets into prints made of a difference hash, a colour grid and a file size. A run
 * keeps a limited number of image requests open: start() fills that window through askNext(), and
 * received() stores each final answer and refills it. The lists of assets, prints and request ids
 * share one index, so answers may come in any order. Completion, cancellation and an empty list
 * all end in finish().
 */
#include "Fingerprints.h"

#include <QThread>

#include <utility>

namespace Fingerprints {

qint64 fileSize(const QList<PhotoLibrary::Resource> &records)
{
    if (records.isEmpty())
        return 0;
    const PhotoLibrary::Resource *chosen = &records.first();
    // The first record of a listed type wins, in list order; if none matches, the first record
    // stays chosen.
    for (const PhotoLibrary::Resource &record : records) {
        if (record.type == PhotoLibrary::PhotoResource || record.type == PhotoLibrary::VideoResource
            || record.type == PhotoLibrary::FullSizePhotoResource
            || record.type == PhotoLibrary::FullSizeVideoResource) {
            chosen = &record;
            break;
        }
    }
    return chosen->fileSize.value_or(0);
}

qint64 fileSize(const PhotoLibrary::Asset &asset) { return fileSize(PhotoLibrary::resources(asset)); }

std::optional<ImagePrint> printOf(const QImage &image, qint64 bytes)
{
    if (image.isNull())
        return std::nullopt;
    const std::optional<quint64> hash = ImagePrints::differenceHash(image);
    if (!hash)
        return std::nullopt;
    std::optional<QList<float>> colors = ImagePrints::colorGrid(image);
    if (!colors)
        return std::nullopt;
    return ImagePrint{*hash, std::move(*colors), bytes};
}

} // namespace Fingerprints

// The list sizes come from m_assets because the parameter has been moved from, so m_assets must be
// declared before them. An inFlight of zero or less means two requests per ideal thread: 8 threads
// give 16.
PrintRun::PrintRun(QList<PhotoLibrary::Asset> assets, int inFlight, QObject *parent, Operation::CancelFlag cancel)
    : QObject(parent),
      m_assets(std::move(assets)),
      m_prints(m_assets.size()),
      m_requestIds(m_assets.size(), 0),
      m_inFlight(inFlight > 0 ? inFlight : 2 * std::max(1, QThread::idealThreadCount())),
      m_cancel(std::move(cancel))
{}

PrintRun::~PrintRun()
{
    for (qsizetype k = 0; k < m_requestIds.size(); ++k)
        if (m_requestIds[k] > 0 && !m_prints[k] && k >= m_handled)
            PhotoLibrary::cancelImageRequest(m_requestIds[k]);
}

void PrintRun::start()
{
    m_sinceAnnounced.start();
    if (m_assets.isEmpty() || cancelled()) {
        finish();
        return;
    }
    askNext();
}

void PrintRun::askNext()
{
    while (m_open < m_inFlight && m_next < m_assets.size()) {
        const qsizetype position = m_next++;
        ++m_open;
        PhotoLibrary::ImageRequestOptions options;
        options.deliveryMode = PhotoLibrary::DeliveryMode::HighQuality;
        options.networkAccessAllowed = false;
        m_requestIds[position] = PhotoLibrary::requestImage(
            m_assets[position], QSize(Fingerprints::RenditionSide, Fingerprints::RenditionSide),
            PhotoLibrary::ContentMode::AspectFill, options, this, [this, position](const QImage &image, bool degraded) {
                // Counting a degraded preview would lower m_open and raise m_handled twice for one
                // asset.
                if (!degraded)
                    received(position, image);
            });
    }
}

void PrintRun::received(qsizetype position, const QImage &image)
{
    --m_open;
    m_requestIds[position] = 0;
    // A null image leaves its print empty but still counts as handled, or the run would not end.
    if (!image.isNull())
        m_prints[position] = Fingerprints::printOf(image, Fingerprints::fileSize(m_assets[position]));
    ++m_handled;
    if (m_handled == m_assets.size()) {
        finish();
        return;
    }
    if (cancelled()) {
        // Withdrawn requests deliver nothing, so the run ends here.
        for (qsizetype k = 0; k < m_requestIds.size(); ++k) {
            if (m_requestIds[k] > 0)
                PhotoLibrary::cancelImageRequest(std::exchange(m_requestIds[k], 0));
        }
        m_open = 0;
        finish();
        return;
    }
    announce(false);
    askNext();
}

void PrintRun::finish()
{
    m_done = true;
    announce(true);
    emit finished();
}

void PrintRun::announce(bool force)
{
    if (!force && m_sinceAnnounced.elapsed() < 50)
        return;
    m_sinceAnnounced.restart();
    // A cancelled run ends below 1: 30 of 120 handled gives 0.25. The maximum avoids 0/0 for an
    // empty list.
    emit progress(double(m_handled) / double(std::max<qsizetype>(m_assets.size(), 1)));
}
