#pragma once

#include <QImage>
#include <QList>

#include <cstdint>
#include <optional>

// The small fingerprint of one photo: a difference hash of a 9 × 8 grey rendering, the colours of
// a 2 × 2 rendering and the byte size of the photo's main resource.
struct ImagePrint {
    quint64 hash = 0;
    // Red, green and blue of each pixel of the 2 × 2 rendering (top left, top right, bottom left,
    // bottom right), each from 0 to 1.
    QList<float> colors;
    qint64 bytes = 0;

    // Hamming distance of the two hashes, 0 to 64.
    int distance(const ImagePrint &other) const;
    // Largest absolute difference of paired colour values; 1 when there is no pair.
    float colorDifference(const ImagePrint &other) const;

    bool operator==(const ImagePrint &) const = default;
};

namespace ImagePrints {

// Bit 8r + c is 1 when the grey value at row r (from the top), column c is strictly greater than
// the one at column c + 1, in the whole image stretched to 9 × 8 pixels. Transparent parts are
// drawn over black. None for an empty image.
std::optional<quint64> differenceHash(const QImage &image);

// The 12 colour values of the whole image stretched to 2 × 2 pixels, drawn over black. None for
// an empty image.
std::optional<QList<float>> colorGrid(const QImage &image);

// The image stretched to width × height: every target pixel the area-weighted mean of the source
// pixels it covers, premultiplied (so drawn over black). Three values (red, green, blue, 0 to
// 255) per pixel, rows from the top. Empty for an empty image or target.
QList<double> stretchedRgb(const QImage &image, int width, int height);

} // namespace ImagePrints
