/*
 * Reduces a picture to a 64-bit brightness hash and twelve colour values, and compares two such
 * prints. Both reductions go through stretchedRgb, which averages the source pixels under each
 * target cell with the per-axis weights from spans; hash and grid then round those averages to
 * bytes. An image that cannot be stretched yields an empty list there, which the two callers pass
 * on as no value.
 */
#include "ImagePrint.h"

#include <bit>
#include <cmath>

int ImagePrint::distance(const ImagePrint &other) const { return std::popcount(hash ^ other.hash); }

float ImagePrint::colorDifference(const ImagePrint &other) const
{
    // Lists of unequal length are compared over the shorter one. Without a pair the result is 1,
    // so missing colours fail a limit such as 0.04 instead of passing as equal.
    const qsizetype pairs = std::min(colors.size(), other.colors.size());
    if (pairs == 0)
        return 1.0f;
    float largest = 0.0f;
    for (qsizetype k = 0; k < pairs; ++k)
        largest = std::max(largest, std::fabs(colors[k] - other.colors[k]));
    return largest;
}

namespace ImagePrints {

namespace {

// The source span [begin, end) of target cell `index` of `count` over `size` source pixels, with
// the weight of each source pixel it touches.
struct Span {
    int first = 0;
    QList<double> weights;
};

// With size 3 and count 2 the step is 1.5: cell 0 takes pixel 0 with weight 1 and pixel 1 with
// 0.5, cell 1 takes pixel 1 with 0.5 and pixel 2 with 1.
QList<Span> spans(int size, int count)
{
    QList<Span> result(count);
    const double step = double(size) / count;
    for (int k = 0; k < count; ++k) {
        const double begin = k * step;
        const double end = (k + 1) * step;
        Span &span = result[k];
        span.first = int(std::floor(begin));
        // Subtracting 1 leaves out a pixel that starts exactly at the end; the cap keeps a
        // rounding error in the last cell from reaching past the image.
        const int last = std::min(size - 1, int(std::ceil(end)) - 1);
        for (int p = span.first; p <= last; ++p) {
            const double weight = std::min(end, double(p + 1)) - std::max(begin, double(p));
            span.weights.append(std::max(weight, 0.0));
        }
    }
    return result;
}

quint8 toByte(double value) { return quint8(std::clamp(std::lround(value), 0L, 255L)); }

} // namespace

QList<double> stretchedRgb(const QImage &image, int width, int height)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1 || width < 1 || height < 1)
        return {};
    // This format also gives the 32 bits per pixel that reading a scan line as QRgb needs.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return {};
    const QList<Span> columns = spans(source.width(), width);
    const QList<Span> rows = spans(source.height(), height);
    // The weights of a cell add up to this area, so the division gives a mean, also when
    // enlarging.
    const double cellArea = (double(source.width()) / width) * (double(source.height()) / height);
    QList<double> result(qsizetype(width) * height * 3, 0.0);
    for (int ty = 0; ty < height; ++ty) {
        const Span &row = rows[ty];
        for (int tx = 0; tx < width; ++tx) {
            const Span &column = columns[tx];
            double red = 0, green = 0, blue = 0;
            for (qsizetype dy = 0; dy < row.weights.size(); ++dy) {
                const auto *line = reinterpret_cast<const QRgb *>(source.constScanLine(row.first + int(dy)));
                for (qsizetype dx = 0; dx < column.weights.size(); ++dx) {
                    const double weight = row.weights[dy] * column.weights[dx];
                    const QRgb pixel = line[column.first + dx];
                    red += weight * qRed(pixel);
                    green += weight * qGreen(pixel);
                    blue += weight * qBlue(pixel);
                }
            }
            double *out = result.data() + (qsizetype(ty) * width + tx) * 3;
            out[0] = red / cellArea;
            out[1] = green / cellArea;
            out[2] = blue / cellArea;
        }
    }
    return result;
}

std::optional<quint64> differenceHash(const QImage &image)
{
    // Nine columns give eight neighbour comparisons per row, and eight rows fill the 64 bits.
    const QList<double> rgb = stretchedRgb(image, 9, 8);
    if (rgb.isEmpty())
        return std::nullopt;
    // The 72-byte grey buffer, row r at bytes 9r … 9r + 8.
    quint8 grey[72];
    // Rounding comes before the comparison: 100.2 and 100.4 both become 100, a tie, which leaves
    // the bit 0.
    for (int k = 0; k < 72; ++k)
        grey[k] = toByte(0.299 * rgb[k * 3] + 0.587 * rgb[k * 3 + 1] + 0.114 * rgb[k * 3 + 2]);
    quint64 hash = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (grey[9 * r + c] > grey[9 * r + c + 1])
                hash |= quint64(1) << (8 * r + c);
    return hash;
}

std::optional<QList<float>> colorGrid(const QImage &image)
{
    const QList<double> rgb = stretchedRgb(image, 2, 2);
    if (rgb.isEmpty())
        return std::nullopt;
    QList<float> values;
    values.reserve(12);
    for (double value : rgb)
        values.append(float(toByte(value)) / 255.0f);
    return values;
}

} // namespace ImagePrints
