#include "PhotoDecoding.h"

#include "HevcDecoder.h"
#include "MacosLog.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <libheif/heif.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdio> // before jpeglib.h, which needs FILE
#include <jerror.h>
#include <jpeglib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace PhotoDecoding {

QSize renditionSize(QSize source, QSize target, Fit fit)
{
    if (source.width() < 1 || source.height() < 1)
        return {};
    if (target.width() < 1 || target.height() < 1)
        return source;
    const double sx = double(target.width()) / source.width();
    const double sy = double(target.height()) / source.height();
    const double scale = fit == Fit::Fill ? std::max(sx, sy) : std::min(sx, sy);
    if (scale >= 1.0)
        return source;
    // Covering: round up, so that a filled side never falls short of the target.
    auto side = [&](int length, int wanted) {
        const double exact = length * scale;
        const int rounded = fit == Fit::Fill ? int(std::ceil(exact - 1e-9)) : int(std::lround(exact));
        return std::clamp(std::max(rounded, fit == Fit::Fill ? std::min(wanted, length) : 1), 1, length);
    };
    return {side(source.width(), target.width()), side(source.height(), target.height())};
}

namespace {

constexpr quint32 fourCC(const char (&name)[5])
{
    return quint32(uchar(name[0])) << 24 | quint32(uchar(name[1])) << 16 | quint32(uchar(name[2])) << 8
           | quint32(uchar(name[3]));
}

// Big-endian numbers from [at, end) of a buffer; a read past the end gives 0 and fails the reader.
struct BigEndian {
    const uchar *data;
    qint64 at, end;
    bool ok = true;
    quint64 take(int bytes)
    {
        ok = ok && bytes <= end - at;
        quint64 value = 0;
        for (int k = 0; ok && k < bytes; ++k)
            value = value << 8 | data[at++];
        return value;
    }
};

struct Span {
    qint64 begin = 0, end = 0;
};

// The boxes one after another in `span`, each as its type and payload, up to the first that does
// not fit.
template <typename Visit>
void forEachBox(const uchar *data, Span span, Visit visit)
{
    for (qint64 at = span.begin; span.end - at >= 8;) {
        BigEndian header{data, at, span.end};
        quint64 size = header.take(4);
        const auto type = quint32(header.take(4));
        if (size == 1)
            size = header.take(8);
        else if (size == 0)
            size = quint64(span.end - at);
        if (!header.ok || size < quint64(header.at - at) || size > quint64(span.end - at))
            return;
        visit(type, Span{header.at, at + qint64(size)});
        at += qint64(size);
    }
}

} // namespace

// libheif 1.15 bounds each side of a picture, not its area, and does not tell the size a grid or
// overlay says it makes: a file of a few hundred bytes could have it fill gigabytes. So the sizes
// are read here, from each such item's own header, for the item decoded and every item it is made
// of (other items are never decoded with it). A grid or overlay whose size cannot be read here
// does not fit: libheif reads some that this cannot (it ignores a data reference, for one).
bool heifDerivedPicturesFit(const QByteArray &bytes, quint32 decoded, QSize bound)
{
    constexpr std::size_t MaxReferences = 256 * 256 * 2;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    Span meta, iinf, iloc, idat, iref; // the first of each; empty where there is none
    forEachBox(data, {0, bytes.size()}, [&](quint32 type, Span span) {
        if (type == fourCC("meta") && !meta.end)
            meta = span;
    });
    const auto keep = [](Span &found, Span span) {
        if (!found.end)
            found = span;
    };
    forEachBox(data, {std::min(meta.begin + 4, meta.end), meta.end}, [&](quint32 type, Span span) {
        if (type == fourCC("iinf"))
            keep(iinf, span);
        else if (type == fourCC("iloc"))
            keep(iloc, span);
        else if (type == fourCC("idat"))
            keep(idat, span);
        else if (type == fourCC("iref"))
            keep(iref, span);
    });
    // The items each item is made of, as libheif follows them, and its auxiliary pictures (an
    // alpha plane is decoded with its picture).
    std::multimap<quint32, quint32> parts;
    BigEndian references{data, iref.begin, iref.end};
    const int idSize = references.take(1) == 0 ? 2 : 4;
    references.take(3);
    forEachBox(data, {references.ok ? references.at : iref.end, iref.end}, [&](quint32 type, Span span) {
        BigEndian reference{data, span.begin, span.end};
        const auto from = quint32(reference.take(idSize));
        const quint64 count = reference.take(2);
        for (quint64 k = 0; k < count && reference.ok && parts.size() <= MaxReferences; ++k) {
            const auto to = quint32(reference.take(idSize));
            if (type == fourCC("dimg") && reference.ok)
                parts.emplace(from, to);
            else if (type == fourCC("auxl") && reference.ok)
                parts.emplace(to, from);
        }
    });
    // A grid has at most 256 × 256 tiles: far more references are no picture, only memory.
    if (parts.size() > MaxReferences)
        return false;
    std::set<quint32> reached{decoded};
    std::vector<quint32> pending{decoded};
    while (!pending.empty()) {
        const quint32 item = pending.back();
        pending.pop_back();
        for (auto [at, end] = parts.equal_range(item); at != end; ++at)
            if (reached.insert(at->second).second)
                pending.push_back(at->second);
    }
    BigEndian list{data, iinf.begin, iinf.end};
    list.take(list.take(1) == 0 ? 5 : 7); // flags and the entry count
    std::map<quint32, quint32> derived;   // item → its type, of the items decoded
    forEachBox(data, {list.ok ? list.at : iinf.end, iinf.end}, [&](quint32 type, Span span) {
        BigEndian entry{data, span.begin, span.end};
        const auto version = entry.take(1);
        entry.take(3);
        const auto item = quint32(entry.take(version == 2 ? 2 : 4));
        entry.take(2);
        const auto itemType = quint32(entry.take(4));
        // As libheif reads them: every version from 2 on has a type.
        if (type == fourCC("infe") && version >= 2 && entry.ok
            && (itemType == fourCC("grid") || itemType == fourCC("iovl")) && reached.count(item))
            derived.emplace(item, itemType);
    });
    if (derived.empty())
        return true;
    std::set<quint32> fitting;
    BigEndian r{data, iloc.begin, iloc.end};
    const auto version = r.take(1);
    r.take(3);
    const auto sizes = int(r.take(2));
    const int offsetSize = sizes >> 12, lengthSize = sizes >> 8 & 15, baseSize = sizes >> 4 & 15;
    const int indexSize = version == 0 ? 0 : sizes & 15;
    for (const int size : {offsetSize, lengthSize, baseSize, indexSize})
        if (size != 0 && size != 4 && size != 8)
            return false;
    const quint64 count = version > 2 ? 0 : r.take(version < 2 ? 2 : 4);
    for (quint64 k = 0; k < count && r.ok; ++k) {
        const auto item = quint32(r.take(version < 2 ? 2 : 4));
        const auto method = version == 0 ? 0 : r.take(2) & 15;
        r.take(2); // the data reference, which libheif reads as this file whatever it says
        const quint64 base = r.take(baseSize);
        // Extents that take no bytes to read are all alike: one is enough, whatever their count.
        const quint64 extents = std::min<quint64>(r.take(2), offsetSize + lengthSize + indexSize ? 0xffff : 1);
        // The item's first bytes, read on through its extents while each lies whole in its source.
        const Span source = method == 0 ? Span{0, bytes.size()} : method == 1 ? idat : Span{};
        const auto room = quint64(source.end - source.begin);
        QByteArray header;
        bool whole = source.end > 0;
        for (quint64 e = 0; e < extents && r.ok; ++e) {
            r.take(indexSize);
            const quint64 offset = r.take(offsetSize), length = r.take(lengthSize);
            whole = whole && base <= room && offset <= room - base
                    && (length == 0 ? offset + base < room : length <= room - base - offset);
            if (whole && header.size() < 18) {
                const qint64 start = source.begin + qint64(base + offset);
                header.append(bytes.constData() + start,
                              std::min<qint64>(length ? qint64(length) : source.end - start, 18 - header.size()));
            }
        }
        const auto found = derived.find(item);
        if (found == derived.end() || !r.ok)
            continue;
        BigEndian reader{reinterpret_cast<const uchar *>(header.constData()), 0, header.size()};
        const auto headerVersion = reader.take(1);
        const int side = reader.take(1) & 1 ? 4 : 2;
        reader.take(found->second == fourCC("grid") ? 2 : 8); // rows and columns, or the fill colour
        const quint64 width = reader.take(side), height = reader.take(side);
        if (!reader.ok || headerVersion != 0 || width > quint64(bound.width()) || height > quint64(bound.height())
            || width * height > quint64(MaxPixels))
            return false;
        fitting.insert(item);
    }
    return fitting.size() == derived.size();
}

QImage smoothlyScaled(const QImage &image, QSize size)
{
    // Qt 6.4 scales a picture of indexed colours smoothly without its palette's alpha.
    const bool indexed = image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono
                         || image.format() == QImage::Format_MonoLSB;
    const QImage source =
        indexed ? image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32) : image;
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool isDeepTransparentPng(const QByteArray &bytes)
{
    // IHDR first, its bit depth at byte 24; tRNS, where there is one, before the image data.
    if (bytes.size() < 33 || !bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.mid(12, 4) != "IHDR"
        || uchar(bytes[24]) != 16)
        return false;
    for (qint64 at = 8; at + 8 <= bytes.size();) {
        const QByteArray type = bytes.mid(at + 4, 4);
        if (type == "tRNS")
            return true;
        if (type == "IDAT" || type == "IEND")
            return false;
        const quint64 length = quint64(uchar(bytes[at])) << 24 | quint64(uchar(bytes[at + 1])) << 16
                               | quint64(uchar(bytes[at + 2])) << 8 | quint64(uchar(bytes[at + 3]));
        at += qint64(length) + 12;
    }
    return false;
}

namespace {

struct PngSource {
    const QByteArray &bytes;
    qsizetype at = 0;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (length > size_t(source->bytes.size() - source->at))
        png_error(png, "cut off");
    std::memcpy(out, source->bytes.constData() + source->at, length);
    source->at += qsizetype(length);
}

void pngFailed(png_structp png, png_const_charp message)
{
    if (auto *error = static_cast<std::string *>(png_get_error_ptr(png)))
        *error = message ? message : "";
    png_longjmp(png, 1);
}
void pngWarned(png_structp, png_const_charp) {}

} // namespace

QImage decodeDeepTransparentPng(const QByteArray &bytes)
{
    if (!isDeepTransparentPng(bytes))
        return {};
    // What changes after the jump point lives outside this frame, so that a failure finds it intact.
    struct Decoded {
        QImage image;
        std::vector<png_bytep> rows;
        std::string error;
    };
    const auto decoded = std::make_unique<Decoded>();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decoded->error, pngFailed, pngWarned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    PngSource source{bytes};
    QImage &image = decoded->image;
    std::vector<png_bytep> &rows = decoded->rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        qCWarning(lcMacos) << "16-bit PNG with a transparent colour not read:" << decoded->error.c_str();
        return {};
    }
    png_set_read_fn(png, &source, readPngBytes);
    png_set_user_limits(png, 65535, 65535);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // The bounds of Qt's own reader: its pixels, and the memory it may take for them.
    if (width < 1 || height < 1 || qint64(width) * height > MaxPixels
        || (QImageReader::allocationLimit() > 0
            && qint64(width) * height * 8 > qint64(QImageReader::allocationLimit()) * 1024 * 1024))
        png_error(png, "too large");
    // As 16-bit RGBA in the machine's order: the transparent colour becomes alpha.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if (!(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 8 || png_get_bit_depth(png, info) != 16)
        png_error(png, "unexpected form");
    image = QImage(int(width), int(height), QImage::Format_RGBA64);
    if (image.isNull())
        png_error(png, "no memory");
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.scanLine(int(y));
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return std::move(image);
}

namespace {

bool tooLarge(qint64 width, qint64 height)
{
    return width < 1 || height < 1 || width > 65535 || height > 65535 || width * height > MaxPixels;
}

// The size libheif decodes an item at: its size property with the item's crops and quarter turns
// applied in the order the item lists them. libheif 1.15 reports the size property it read last,
// so an item that lists a turn or crop before its size (as several AVIF writers do) is reported at
// its coded size and decoded turned or cropped. libheif rounds a crop's edges, which may make it a
// pixel off the crop's own size: `cropped` says so. Empty where the item has no size property.
struct ShownSize {
    QSize size;
    bool cropped = false;
};

ShownSize heifShownSize(const QByteArray &bytes, quint32 item)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    Span meta, iprp, ipco;
    std::vector<Span> associations;
    forEachBox(data, {0, bytes.size()}, [&](quint32 type, Span span) {
        if (type == fourCC("meta") && !meta.end)
            meta = span;
    });
    forEachBox(data, {std::min(meta.begin + 4, meta.end), meta.end}, [&](quint32 type, Span span) {
        if (type == fourCC("iprp") && !iprp.end)
            iprp = span;
    });
    forEachBox(data, iprp, [&](quint32 type, Span span) {
        if (type == fourCC("ipco") && !ipco.end)
            ipco = span;
        else if (type == fourCC("ipma"))
            associations.push_back(span);
    });
    std::vector<std::pair<quint32, Span>> properties;
    forEachBox(data, ipco, [&](quint32 type, Span span) { properties.emplace_back(type, span); });
    std::vector<std::pair<quint32, Span>> listed; // the item's properties, in its order
    for (const Span &span : associations) {
        BigEndian r{data, span.begin, span.end};
        const auto version = r.take(1);
        const auto flags = r.take(3);
        const quint64 count = r.take(4);
        for (quint64 k = 0; k < count && r.ok; ++k) {
            const auto id = quint32(r.take(version < 1 ? 2 : 4));
            const quint64 n = r.take(1);
            for (quint64 j = 0; j < n && r.ok; ++j) {
                const quint64 index = flags & 1 ? r.take(2) & 0x7fff : r.take(1) & 0x7f;
                if (id == item && r.ok && index >= 1 && index <= properties.size())
                    listed.push_back(properties[std::size_t(index - 1)]);
            }
        }
    }
    ShownSize shown;
    for (const auto &[type, span] : listed) {
        BigEndian r{data, span.begin, span.end};
        if (type != fourCC("ispe"))
            continue;
        r.take(4);
        const quint64 width = r.take(4), height = r.take(4);
        if (r.ok && !tooLarge(qint64(width), qint64(height)))
            shown.size = QSize(int(width), int(height));
    }
    for (const auto &[type, span] : listed) {
        BigEndian r{data, span.begin, span.end};
        if (!shown.size.isValid())
            break;
        if (type == fourCC("irot") && r.take(1) & 1 && r.ok) {
            shown.size.transpose();
        } else if (type == fourCC("clap")) {
            const quint64 widthN = r.take(4), widthD = r.take(4), heightN = r.take(4), heightD = r.take(4);
            if (!r.ok || !widthD || !heightD)
                continue;
            // A crop larger than its picture, which libheif cuts to the picture, says another
            // picture than the one decoded (a thumbnail's that took its primary's crop, in some
            // files): its own size then fails the decoded one.
            const auto side = [](quint64 n, quint64 d) { return int(std::clamp<quint64>((n + d / 2) / d, 1, 65535)); };
            shown.size = QSize(side(widthN, widthD), side(heightN, heightD));
            shown.cropped = true;
        }
    }
    return shown;
}

// Whether libheif decoded the picture at the size its item says it makes.
bool decodedAsItSays(QSize got, const ShownSize &shown)
{
    if (!shown.cropped)
        return got == shown.size;
    return std::abs(got.width() - shown.size.width()) <= 1 && std::abs(got.height() - shown.size.height()) <= 1;
}

QImage oriented(const QImage &image, int orientation)
{
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.transformed(QTransform().rotate(180));
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

QImage finished(const QImage &image, QSize target, Fit fit, bool rough)
{
    if (image.isNull() || rough)
        return image;
    const QSize size = renditionSize(image.size(), target, fit);
    if (size == image.size())
        return image;
    return smoothlyScaled(image, size);
}

quint16 read16(const uchar *p, bool little) { return little ? quint16(p[0] | p[1] << 8) : quint16(p[0] << 8 | p[1]); }

quint32 read32(const uchar *p, bool little)
{
    return little ? quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24
                  : quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

struct TurboHandle {
    tjhandle handle = tjInitDecompress();
    ~TurboHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
};

// The orientation (1–8) the first directory of a TIFF structure gives; 1 where it gives none.
int tiffOrientation(const uchar *tiff, qsizetype length)
{
    if (length < 8)
        return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    // 64-bit offsets: a first directory near 4 GiB must not wrap round to the start.
    const quint64 ifd = read32(tiff + 4, little);
    if (ifd + 2 > quint64(length))
        return 1;
    const int entries = read16(tiff + ifd, little);
    for (int e = 0; e < entries; ++e) {
        const quint64 entry = ifd + 2 + quint64(e) * 12;
        if (entry + 12 > quint64(length))
            return 1;
        if (read16(tiff + entry, little) == 0x0112) {
            const int value = read16(tiff + entry + 8, little);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// The EXIF orientation of a TIFF, PNG (its eXIf chunk) or WebP file (its EXIF chunk); 1 for other
// files and where there is none. Qt 6.4 reads none for PNG and WebP, and turns TIFF's wrongly.
int fileOrientation(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 8 && (std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0))
        return tiffOrientation(p, n);
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) {
        for (qsizetype at = 8; n - at >= 12;) {
            const quint64 length = read32(p + at, false);
            if (length > quint64(n - at - 12) || std::memcmp(p + at + 4, "IEND", 4) == 0)
                return 1;
            if (std::memcmp(p + at + 4, "eXIf", 4) == 0)
                return tiffOrientation(p + at + 8, qsizetype(length));
            at += 12 + qsizetype(length);
        }
        return 1;
    }
    if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0) {
        for (qsizetype at = 12; n - at >= 8;) {
            const quint64 length = read32(p + at + 4, true);
            if (length > quint64(n - at - 8))
                return 1;
            if (std::memcmp(p + at, "EXIF", 4) == 0) {
                // Some writers keep JPEG's "Exif\0\0" before the TIFF structure.
                const bool prefixed = length >= 6 && std::memcmp(p + at + 8, "Exif\0\0", 6) == 0;
                return tiffOrientation(p + at + 8 + (prefixed ? 6 : 0), qsizetype(length) - (prefixed ? 6 : 0));
            }
            at += 8 + qsizetype(length) + qsizetype(length & 1);
        }
    }
    return 1;
}

// The JPEG without the stray bytes some writers leave between the segments before its coded
// picture (a segment whose length is counted short, for one): libjpeg skips them with a warning
// of "extraneous bytes before marker", which would otherwise fail the picture like damage. The
// same bytes where there are none. Stray bytes within the coded picture are judged on decoding.
QByteArray withoutStrayBytes(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return bytes;
    QByteArray cleaned;
    qsizetype kept = 0; // bytes up to here are in `cleaned`, or need not be copied
    qsizetype at = 2;
    while (n - at >= 4) {
        // libjpeg reads a marker as 0xFF and a byte other than 0 or 0xFF; anything before it is stray.
        if (p[at] != 0xFF || p[at + 1] == 0x00) {
            const qsizetype next = bytes.indexOf('\xff', at + 1);
            if (next < 0)
                break;
            cleaned.append(bytes.constData() + kept, at - kept);
            kept = next;
            at = next;
            continue;
        }
        const uchar marker = p[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // The coded picture, its end, or a marker without a length: nothing more is looked at.
        if (marker == 0xDA || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            break;
        const qsizetype length = read16(p + at + 2, false);
        if (length < 2 || length > n - at - 2)
            break;
        at += 2 + length;
    }
    if (kept == 0)
        return bytes;
    cleaned.append(bytes.constData() + kept, n - kept);
    return cleaned;
}

// libjpeg's reading of a coded picture, warning by warning: whether every part of it decoded whole,
// the only fault being stray bytes after a part's last block and before the marker that ends it
// (a webcam's or a camera's padding), which libjpeg skips as it resynchronises at the marker. Any
// other warning (a bad code, a part that ends early, data cut off) leaves grey or noise in the
// picture: damage. Decoded at an eighth of the size: every code is read all the same.
struct WarningWatch {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegStopped(j_common_ptr info) { std::longjmp(reinterpret_cast<WarningWatch *>(info->err)->jump, 1); }

void jpegMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code != JWRN_EXTRANEOUS_DATA)
        jpegStopped(info);
}

bool decodesWholeBesideStrayBytes(const QByteArray &bytes)
{
    // Only plain values live across the jump: nothing to destroy is skipped by it.
    jpeg_decompress_struct info{};
    WarningWatch watch{};
    info.err = jpeg_std_error(&watch.manager);
    watch.manager.error_exit = jpegStopped;
    watch.manager.emit_message = jpegMessage;
    if (setjmp(watch.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        jpegStopped(reinterpret_cast<j_common_ptr>(&info));
    info.scale_num = 1;
    info.scale_denom = 8;
    info.do_fancy_upsampling = FALSE;
    info.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

QImage decodeJpeg(const QByteArray &original, QSize target, Fit fit, bool rough)
{
    const QByteArray bytes = withoutStrayBytes(original);
    TurboHandle turbo;
    if (!turbo.handle)
        return {};
    auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(turbo.handle, data, size, &width, &height, &subsampling, &colorspace) != 0)
        return {};
    // CMYK pictures would need a colour profile to come out right: none rather than wrong.
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK || tooLarge(width, height))
        return {};
    const int orientation = jpegOrientation(bytes);
    const bool turned = orientation >= 5;
    QSize need = renditionSize(turned ? QSize(height, width) : QSize(width, height), target, fit);
    if (turned)
        need.transpose();
    int factorCount = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&factorCount);
    int scaledWidth = width, scaledHeight = height;
    for (int k = 0; factors && k < factorCount; ++k) {
        const tjscalingfactor f = factors[k];
        if (f.num > f.denom)
            continue;
        const int w = TJSCALED(width, f), h = TJSCALED(height, f);
        if (w >= need.width() && h >= need.height() && qint64(w) * h < qint64(scaledWidth) * scaledHeight) {
            scaledWidth = w;
            scaledHeight = h;
        }
    }
    QImage image(scaledWidth, scaledHeight, QImage::Format_RGBX8888);
    if (image.isNull())
        return {};
    // A warning (a truncated or damaged file) fails as well: its missing part would be grey. Stray
    // bytes that libjpeg skipped between whole parts of the picture leave it whole.
    if (tjDecompress2(turbo.handle, data, size, image.bits(), scaledWidth, int(image.bytesPerLine()), scaledHeight,
                      TJPF_RGBX, 0)
            != 0
        && (tjGetErrorCode(turbo.handle) != TJERR_WARNING || !decodesWholeBesideStrayBytes(bytes)))
        return {};
    return finished(oriented(image, orientation), target, fit, rough);
}

// What decoding a picture of this size holds at its peak, as measured with libheif: the codec's
// planes, the conversion's full-size planes and the decoded pixels, about 10 bytes a pixel.
qint64 decodingBytes(qint64 width, qint64 height) { return width * height * 10; }

// Decoders of large pictures share a budget of the machine's memory: one waits while the others
// would leave too little for it, so that all threads decoding 200 MP photos at once cannot
// exhaust the memory. A decode always runs when no other holds any of the budget.
class MemoryBudget
{
public:
    static MemoryBudget &instance() // shape: one budget for the worker threads of the process, not a service
    {
        static MemoryBudget budget;
        return budget;
    }

    class Share
    {
    public:
        Share(MemoryBudget &budget, qint64 bytes)
            : m_budget(budget),
              m_bytes(bytes < LargeDecode ? 0 : std::min(bytes, budget.m_total))
        {
            if (!m_bytes)
                return;
            std::unique_lock lock(m_budget.m_mutex);
            m_budget.m_freed.wait(
                lock, [&] { return m_budget.m_used == 0 || m_budget.m_used + m_bytes <= m_budget.m_total; });
            m_budget.m_used += m_bytes;
        }
        ~Share()
        {
            if (!m_bytes)
                return;
            {
                std::lock_guard lock(m_budget.m_mutex);
                m_budget.m_used -= m_bytes;
            }
            m_budget.m_freed.notify_all();
        }
        Share(const Share &) = delete;
        Share &operator=(const Share &) = delete;

    private:
        MemoryBudget &m_budget;
        qint64 m_bytes;
    };

private:
    // Decodes below this share nothing: many small ones at once are what the threads are for.
    static constexpr qint64 LargeDecode = 256LL * 1024 * 1024;

    MemoryBudget()
    {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGE_SIZE);
        const qint64 physical = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 4LL * 1024 * 1024 * 1024;
        m_total = std::max<qint64>(physical / 4, 1LL * 1024 * 1024 * 1024);
    }

    std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_used = 0;
    qint64 m_total = 0;
};

using HeifHandle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;

// The decoded pixels as a picture, without a copy: the picture releases the codec's image.
QImage heifPicture(heif_image *decoded, bool alpha)
{
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    if (!plane || tooLarge(width, height) || stride < width * (alpha ? 4 : 3)) {
        heif_image_release(decoded);
        return {};
    }
    return QImage(
        plane, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
        [](void *image) { heif_image_release(static_cast<heif_image *>(image)); }, decoded);
}

QImage decodeHeifImage(const heif_image_handle *handle, const ShownSize &shown)
{
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(heif_decoding_options_alloc(),
                                                                                          heif_decoding_options_free);
    MemoryBudget::Share share(MemoryBudget::instance(),
                              decodingBytes(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)));
    heif_image *decoded = nullptr;
    // Rotations and mirrorings of the file are applied while decoding.
    const heif_error error =
        heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    if (error.code != heif_error_Ok) {
        qCWarning(lcMacos) << "HEIF picture not decoded:" << error.message;
        return {};
    }
    // Another size than the item says (a thumbnail's, in some files) would be a different picture.
    const QSize got(heif_image_get_width(decoded, heif_channel_interleaved),
                    heif_image_get_height(decoded, heif_channel_interleaved));
    if (!decodedAsItSays(got, shown)) {
        qCWarning(lcMacos) << "HEIF picture decoded at" << got << "not at the size its item says";
        heif_image_release(decoded);
        return {};
    }
    return heifPicture(decoded, alpha);
}

// The mean of a plane's samples over each block of `factor` × `factor` pixels, `width` × `height`
// of them, the last ones cut by the plane's edge. 64-bit sums: one block may hold a whole 200-MP
// picture.
std::vector<uint8_t> reducedPlane(const heif_image *image, heif_channel channel, int factor, int width, int height)
{
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image, channel, &stride);
    const int planeWidth = heif_image_get_width(image, channel), planeHeight = heif_image_get_height(image, channel);
    std::vector<uint8_t> out(std::size_t(width) * std::size_t(height));
    std::vector<uint64_t> sums(static_cast<std::size_t>(width));
    std::vector<uint64_t> counts(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        const int top = y * factor, bottom = std::min(planeHeight, std::max(top + 1, (y + 1) * factor));
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int row = top; row < bottom; ++row) {
            const uint8_t *line = plane + std::ptrdiff_t(row) * stride;
            for (int x = 0; x < width; ++x) {
                const int left = x * factor;
                const int right = std::min(planeWidth, std::max(left + 1, (x + 1) * factor));
                uint64_t sum = 0;
                for (int column = left; column < right; ++column)
                    sum += line[column];
                sums[std::size_t(x)] += sum;
                counts[std::size_t(x)] += uint64_t(std::max(0, right - left));
            }
        }
        for (int x = 0; x < width; ++x) {
            const uint64_t n = counts[std::size_t(x)];
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                uint8_t(n ? (sums[std::size_t(x)] + n / 2) / n : 0);
        }
    }
    return out;
}

// The picture decoded as three 8-bit planes of red, green and blue (no alpha), reduced by a whole
// factor to no less than `need` (all of it for an empty `need`) and only then put together: libheif
// makes every picture planar RGB on its way out anyway, and asking for anything else (YCbCr 4:2:0,
// interleaved RGB) costs a second pass over all 12 MP. Null where the picture cannot be decoded, or
// comes in another form (then `tried` is false: only a decoder's surprise costs a second decode).
QImage decodeHeifReduced(const heif_image_handle *handle, const ShownSize &shown, QSize need, bool &tried)
{
    tried = false;
    if (heif_image_handle_has_alpha_channel(handle) || heif_image_handle_get_luma_bits_per_pixel(handle) != 8
        || heif_image_handle_get_chroma_bits_per_pixel(handle) != 8)
        return {};
    tried = true;
    std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(heif_decoding_options_alloc(),
                                                                                          heif_decoding_options_free);
    MemoryBudget::Share share(MemoryBudget::instance(),
                              decodingBytes(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)));
    heif_image *raw = nullptr;
    // Rotations and mirrorings are still applied.
    const heif_error error = heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_444, options.get());
    if (error.code != heif_error_Ok || !raw) {
        qCWarning(lcMacos) << "HEIF picture not decoded:" << error.message;
        return {};
    }
    const std::unique_ptr<heif_image, decltype(&heif_image_release)> decoded(raw, heif_image_release);
    const int width = heif_image_get_width(raw, heif_channel_R), height = heif_image_get_height(raw, heif_channel_R);
    const auto whole = [&](heif_channel channel) {
        return heif_image_get_bits_per_pixel_range(raw, channel) == 8 && heif_image_get_width(raw, channel) == width
               && heif_image_get_height(raw, channel) == height;
    };
    tried = heif_image_get_colorspace(raw) == heif_colorspace_RGB
            && heif_image_get_chroma_format(raw) == heif_chroma_444 && whole(heif_channel_R) && whole(heif_channel_G)
            && whole(heif_channel_B);
    if (!tried || tooLarge(width, height))
        return {};
    // Another size than the item says (a thumbnail's, in some files) would be a different picture.
    if (!decodedAsItSays(QSize(width, height), shown)) {
        qCWarning(lcMacos) << "HEIF picture decoded at" << QSize(width, height) << "not at the size its item says";
        return {};
    }
    int factor = 1;
    if (need.width() > 0 && need.height() > 0)
        factor = std::max(1, std::min(width / need.width(), height / need.height()));
    const int outWidth = (width + factor - 1) / factor, outHeight = (height + factor - 1) / factor;
    const std::vector<uint8_t> red = reducedPlane(raw, heif_channel_R, factor, outWidth, outHeight);
    const std::vector<uint8_t> green = reducedPlane(raw, heif_channel_G, factor, outWidth, outHeight);
    const std::vector<uint8_t> blue = reducedPlane(raw, heif_channel_B, factor, outWidth, outHeight);
    QImage image(outWidth, outHeight, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    for (int y = 0; y < outHeight; ++y) {
        uint8_t *line = image.scanLine(y);
        for (int x = 0; x < outWidth; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(outWidth) + std::size_t(x);
            line[3 * x] = red[at];
            line[3 * x + 1] = green[at];
            line[3 * x + 2] = blue[at];
        }
    }
    return image;
}

// A HEIF item's picture no smaller than `need` (whole for an empty `need`): reduced in its own
// planes where it can be, else through libheif's conversion to RGB. Nothing decoded may come out
// larger than the item says it is: libheif's limit bounds the sides of each coded picture, which
// its codec pads to whole blocks (of up to 64 pixels), and the sizes a grid or overlay claims for
// this item and what it is made of are read first (see heifDerivedPicturesFit), which also bounds
// their area. The same rule for a primary picture and a thumbnail.
QImage decodeHeifAtLeast(heif_context *context, const QByteArray &bytes, const heif_image_handle *handle,
                         heif_item_id item, QSize need)
{
    const int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
    const int ispeWidth = heif_image_handle_get_ispe_width(handle);
    const int ispeHeight = heif_image_handle_get_ispe_height(handle);
    if (tooLarge(width, height)
        || !heifDerivedPicturesFit(bytes, item, QSize(std::max(width, ispeWidth), std::max(height, ispeHeight)))) {
        qCWarning(lcMacos) << "HEIF picture of" << QSize(width, height)
                           << "refused: too large, or made of grids or overlays larger than it or not read";
        return {};
    }
    const int side = std::max({width, height, ispeWidth, ispeHeight});
    // libheif refuses a side equal to its limit.
    heif_context_set_maximum_image_size_limit(context, std::min((side + 63) / 64 * 64, 65534) + 1);
    ShownSize shown = heifShownSize(bytes, item);
    if (!shown.size.isValid())
        shown = {QSize(width, height), false};
    bool tried = false;
    QImage image = decodeHeifReduced(handle, shown, need, tried);
    if (image.isNull() && !tried)
        image = decodeHeifImage(handle, shown);
    return image;
}

// The size an item is shown at, or libheif's where the item has no size property.
QSize heifShownOrReported(const QByteArray &bytes, quint32 item, const heif_image_handle *handle)
{
    const QSize shown = heifShownSize(bytes, item).size;
    return shown.isValid() ? shown : QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
}

// The primary picture's thumbnail of the same shape as shown (`shown` large), the smallest that
// covers `need` (any, when `need` is empty); none when it has no such thumbnail.
std::pair<HeifHandle, heif_item_id> heifThumbnail(const QByteArray &bytes, const heif_image_handle *primary,
                                                  QSize shown, QSize need)
{
    HeifHandle chosen(nullptr, heif_image_handle_release);
    heif_item_id chosenId = 0;
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0 || count > 16)
        return {std::move(chosen), chosenId};
    heif_item_id ids[16];
    heif_image_handle_get_list_of_thumbnail_IDs(primary, ids, count);
    const qint64 width = shown.width(), height = shown.height();
    qint64 chosenArea = 0;
    for (int k = 0; k < count; ++k) {
        heif_image_handle *raw = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[k], &raw).code != heif_error_Ok || !raw)
            continue;
        HeifHandle thumbnail(raw, heif_image_handle_release);
        const QSize size = heifShownOrReported(bytes, ids[k], raw);
        const qint64 w = size.width(), h = size.height();
        // The same picture, smaller: its shape within 2 % of the primary's (thumbnails are rounded
        // to even sides).
        const bool sameShape =
            w > 0 && h > 0 && w <= width && h <= height && std::abs(w * height - h * width) * 50 <= h * width;
        const bool covers = w >= need.width() && h >= need.height();
        if (sameShape && covers && (!chosen || w * h < chosenArea)) {
            chosen = std::move(thumbnail);
            chosenId = ids[k];
            chosenArea = w * h;
        }
    }
    return {std::move(chosen), chosenId};
}

// HEIF and its brands (heic, mif1 …). The primary picture is decoded once, and its thumbnail in
// its place where that covers the rendition. A rough request decodes only a thumbnail: decoding
// the primary picture twice would double the slowest work of all.
QImage decodeHeif(const QByteArray &bytes, QSize target, Fit fit, bool rough)
{
    HevcDecoder::registerWithLibheif();
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (!context)
        return {};
    heif_context_set_maximum_image_size_limit(context.get(), 65535);
    // A grid's tiles one after another: the callers already decode one picture per core.
    heif_context_set_max_decoding_threads(context.get(), 1);
    heif_error error =
        heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr);
    heif_image_handle *rawHandle = nullptr;
    if (error.code == heif_error_Ok)
        error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    if (error.code != heif_error_Ok) {
        qCWarning(lcMacos) << "HEIF file not read:" << error.message;
        return {};
    }
    const HeifHandle handle(rawHandle, heif_image_handle_release);
    heif_item_id primary = 0;
    if (heif_context_get_primary_image_ID(context.get(), &primary).code != heif_error_Ok)
        return {};
    if (tooLarge(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())))
        return {};
    // The rendition is sized by the picture as shown, turned and cropped.
    const QSize source = heifShownOrReported(bytes, primary, handle.get());
    const QSize need = rough ? QSize() : renditionSize(source, target, fit);
    if (const auto [thumbnail, item] = heifThumbnail(bytes, handle.get(), source, need); thumbnail) {
        const QImage image = decodeHeifAtLeast(context.get(), bytes, thumbnail.get(), item, need);
        if (!image.isNull() || rough)
            return finished(image, target, fit, rough);
    }
    if (rough)
        return {};
    return finished(decodeHeifAtLeast(context.get(), bytes, handle.get(), primary, need), target, fit, rough);
}

// Whether the file type box names a brand of the HEIF family, as its major brand or a compatible one.
bool hasHeifBrand(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    BigEndian header{data, 0, bytes.size()};
    const quint64 size = header.take(4);
    if (header.take(4) != fourCC("ftyp") || !header.ok || size < 16 || size > quint64(bytes.size()))
        return false;
    static const std::set<quint32> brands{
        fourCC("mif1"), fourCC("mif2"), fourCC("msf1"), fourCC("miaf"), fourCC("heic"), fourCC("heix"), fourCC("heim"),
        fourCC("heis"), fourCC("hevc"), fourCC("hevx"), fourCC("hevm"), fourCC("hevs"), fourCC("avif"), fourCC("avis")};
    for (qint64 at = 8; at + 4 <= qint64(size); at += at == 8 ? 8 : 4) {
        BigEndian brand{data, at, qint64(size)};
        if (brands.count(quint32(brand.take(4))))
            return true;
    }
    return false;
}

QImage decodeWithQt(const QByteArray &bytes, QSize target, Fit fit, bool rough)
{
    // Qt 6.4 reads the transparent colour of 16-bit PNGs wrongly: libpng reads them.
    if (isDeepTransparentPng(bytes))
        return finished(oriented(decodeDeepTransparentPng(bytes), fileOrientation(bytes)), target, fit, rough);
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The file's orientation is applied here, the same way for every format.
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || tooLarge(size.width(), size.height()))
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    return finished(oriented(image, fileOrientation(bytes)), target, fit, rough);
}

} // namespace

int jpegOrientation(const QByteArray &bytes)
{
    const QByteArray cleaned = withoutStrayBytes(bytes);
    const auto *p = reinterpret_cast<const uchar *>(cleaned.constData());
    const qsizetype n = cleaned.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return 1;
    qsizetype at = 2;
    while (at + 4 <= n) {
        if (p[at] != 0xFF)
            return 1;
        const uchar marker = p[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // start of scan, end of image
            return 1;
        const qsizetype length = read16(p + at + 2, false);
        if (length < 2 || at + 2 + length > n)
            return 1;
        const uchar *segment = p + at + 4;
        const qsizetype segmentLength = length - 2;
        if (marker == 0xE1 && segmentLength >= 14 && std::memcmp(segment, "Exif\0\0", 6) == 0)
            return tiffOrientation(segment + 6, segmentLength - 6);
        at += 2 + length;
    }
    return 1;
}

QImage decodeImage(const QByteArray &bytes, QSize target, Fit fit, bool rough)
{
    if (bytes.size() < 12 || bytes.size() > MaxFileBytes)
        return {};
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    if (p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return decodeJpeg(bytes, target, fit, rough);
    // libheif 1.15 calls HEIF by its general brand (mif1) "maybe", and sequences and newer brands
    // (msf1, heis, mif2) unsupported or not HEIF at all, yet decodes the primary picture of most of
    // them: each is tried, and Qt after it where libheif is not sure.
    const heif_filetype_result heif = heif_check_filetype(p, int(std::min<qsizetype>(bytes.size(), 64)));
    if (heif == heif_filetype_yes_supported)
        return decodeHeif(bytes, target, fit, rough);
    if (heif != heif_filetype_no || hasHeifBrand(bytes)) {
        const QImage image = decodeHeif(bytes, target, fit, rough);
        return image.isNull() && !rough ? decodeWithQt(bytes, target, fit, rough) : image;
    }
    return decodeWithQt(bytes, target, fit, rough);
}

namespace {

struct FdSource {
    int fd;
};

// FFmpeg's read callback: one read as asked, not the bounded reader.
int readPacket(void *opaque, uint8_t *buffer, int size)
{
    const ssize_t got = ::read(static_cast<FdSource *>(opaque)->fd, buffer, size_t(size));
    if (got == 0)
        return AVERROR_EOF;
    return got < 0 ? AVERROR(errno) : int(got);
}

int64_t seekTo(void *opaque, int64_t offset, int whence)
{
    const int fd = static_cast<FdSource *>(opaque)->fd;
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : -1;
    }
    return ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
}

// Clockwise quarter turns (0–3) that show the stream as recorded, from its display matrix.
int quarterTurns(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    if (!std::isfinite(angle))
        return 0;
    // The matrix turns counter-clockwise; a picture is shown turned the other way.
    const long quarters = std::lround(-angle / 90.0);
    return int(((quarters % 4) + 4) % 4);
}

// The first decoded frame of the file's best video stream, as RGBA at the rendition's size,
// turned as its display matrix says.
QImage firstFrame(int fd, QSize target, Fit fit)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return {};
    FdSource source{fd};
    constexpr int BufferSize = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(av_malloc(BufferSize));
    if (!buffer)
        return {};
    AVIOContext *io = avio_alloc_context(buffer, BufferSize, 0, &source, readPacket, nullptr, seekTo);
    if (!io) {
        av_free(buffer);
        return {};
    }
    auto freeIo = [&] {
        av_freep(&io->buffer);
        avio_context_free(&io);
    };
    AVFormatContext *format = avformat_alloc_context();
    if (!format) {
        freeIo();
        return {};
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) { // frees format on failure
        freeIo();
        return {};
    }
    QImage result;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    do {
        if (!packet || !frame || avformat_find_stream_info(format, nullptr) < 0)
            break;
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0)
            break;
        const AVCodecParameters *parameters = format->streams[stream]->codecpar;
        if (tooLarge(parameters->width, parameters->height))
            break;
        const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
        if (!decoder || !(codec = avcodec_alloc_context3(decoder)))
            break;
        if (avcodec_parameters_to_context(codec, parameters) < 0)
            break;
        codec->thread_count = 1;
        if (avcodec_open2(codec, decoder, nullptr) < 0)
            break;
        bool got = false, ended = false;
        for (int packets = 0; !got && packets < 4000;) {
            if (!ended) {
                const int read = av_read_frame(format, packet);
                if (read < 0) {
                    ended = true;
                    avcodec_send_packet(codec, nullptr);
                } else {
                    ++packets;
                    if (packet->stream_index == stream)
                        avcodec_send_packet(codec, packet);
                    av_packet_unref(packet);
                }
            }
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0)
                got = !(frame->flags & AV_FRAME_FLAG_CORRUPT) && frame->decode_error_flags == 0;
            else if (received == AVERROR_EOF || (ended && received == AVERROR(EAGAIN)))
                break;
            if (received == 0 && !got)
                break;
        }
        if (!got || tooLarge(frame->width, frame->height))
            break;
        // The display matrix says how the camera was held: the picture is turned as shown.
        const int turn = quarterTurns(format->streams[stream]);
        QSize size = renditionSize(turn % 2 ? QSize(frame->height, frame->width) : QSize(frame->width, frame->height),
                                   target, fit);
        if (turn % 2)
            size.transpose();
        SwsContext *scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), size.width(),
                                            size.height(), AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr, nullptr);
        if (!scaler)
            break;
        // Its converters write whole blocks of 16 pixels and may run past a row and the last one.
        QImage padded((size.width() + 15) / 16 * 16, size.height() + 1, QImage::Format_RGBA8888);
        if (padded.isNull()) {
            sws_freeContext(scaler);
            break;
        }
        uint8_t *planes[4] = {padded.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(padded.bytesPerLine()), 0, 0, 0};
        const int rows = sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        sws_freeContext(scaler);
        if (rows == size.height()) {
            const QImage image = padded.copy(0, 0, size.width(), size.height());
            result = turn ? image.transformed(QTransform().rotate(90 * turn)) : image;
        }
    } while (false);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    freeIo();
    return result;
}

} // namespace

QImage decodeVideoFrame(int fd, QSize target, Fit fit) { return firstFrame(fd, target, fit); }

bool isPlayableVideo(int fd) { return !firstFrame(fd, QSize(16, 16), Fit::Fit).isNull(); }

} // namespace PhotoDecoding
