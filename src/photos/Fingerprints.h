#pragma once

#include "ImagePrint.h"
#include "Operation.h"
#include "PhotoLibrary.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace Fingerprints {

// The byte size of the asset's main resource: the first photo, video, full-size photo or
// full-size video record, else the first record; its size, or 0 when it has none.
qint64 fileSize(const QList<PhotoLibrary::Resource> &records);
qint64 fileSize(const PhotoLibrary::Asset &asset);

// The print of a picture the library delivered, with the asset's byte size; none for no picture.
std::optional<ImagePrint> printOf(const QImage &image, qint64 bytes);

// What a fingerprint asks of the library: 64 × 64, aspect fill, high quality, no network.
constexpr int RenditionSide = 64;

} // namespace Fingerprints

// Fingerprints a list of image assets: several pictures are asked for at once (the library
// decodes them in parallel), and every result lands at its own position, so the outcome is the
// same as one after another. Once `cancel` is set, no further picture is asked for, the open
// requests are withdrawn and the run finishes with what it has. Lives on the thread that starts it.
class PrintRun : public QObject
{
    Q_OBJECT

public:
    // `inFlight`: how many requests may be open at once.
    explicit PrintRun(QList<PhotoLibrary::Asset> assets, int inFlight = 0, QObject *parent = nullptr,
                      Operation::CancelFlag cancel = {});
    ~PrintRun() override;

    void start();
    qsizetype handled() const { return m_handled; }
    qsizetype total() const { return m_assets.size(); }
    const QList<PhotoLibrary::Asset> &assets() const { return m_assets; }
    // Position by position; none where an image gave no print.
    const QList<std::optional<ImagePrint>> &prints() const { return m_prints; }

signals:
    // handled / max(total, 1), at most 20 times a second, and always at the end.
    void progress(double share);
    void finished();

private:
    void askNext();
    void received(qsizetype position, const QImage &image);
    void announce(bool force);
    bool cancelled() const { return m_cancel && m_cancel->load(); }
    void finish();

    QList<PhotoLibrary::Asset> m_assets;
    QList<std::optional<ImagePrint>> m_prints;
    QList<int> m_requestIds;
    int m_inFlight;
    int m_open = 0;
    qsizetype m_next = 0;
    qsizetype m_handled = 0;
    QElapsedTimer m_sinceAnnounced;
    Operation::CancelFlag m_cancel;
    bool m_done = false;
};
