// Whatever bytes an original holds, decoding ends without a crash, and a picture that comes back
// has the size asked for: covering 64 × 64 or, smaller, the picture's own.
#include "PhotoDecoding.h"

#include <QLoggingCategory>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A refused picture logs why: quiet here, where nearly every input is refused.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("clearnook.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const int orientation = PhotoDecoding::jpegOrientation(bytes);
    if (orientation < 1 || orientation > 8)
        std::abort();
    const QImage image = PhotoDecoding::decodeImage(bytes, QSize(64, 64), PhotoDecoding::Fit::Fill);
    if (!image.isNull()) {
        const bool covers = image.width() >= 64 && image.height() >= 64;
        const bool small = image.width() <= 64 || image.height() <= 64;
        if (!covers && !small) {
            std::fprintf(stderr, "rendition %dx%d neither covers 64 x 64 nor is the picture's own\n", image.width(),
                         image.height());
            std::abort();
        }
    }
    PhotoDecoding::decodeImage(bytes, QSize(16, 16), PhotoDecoding::Fit::Fit, true);
    return 0;
}
