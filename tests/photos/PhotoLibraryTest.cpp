// The photo library stand-in: access, fetches, resource records, pictures of every kind of
// original (and of damaged ones), and deletion, steered by its state files.
#include "PhotoLibrary.h"
#include "EndsWithin.h"
#include "Fingerprints.h"
#include "HostileFiles.h"
#include "LibraryWriter.h"
#include "PhotoDecoding.h"
#include "Simulation.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QImageWriter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <turbojpeg.h>

using namespace PhotoLibrary;

namespace {

// Goes through Qt's own writer plugins, so a format without one gives an empty array. The quality
// matters for JPEG and WebP; PNG keeps its pixels exactly whatever the number.
QByteArray encoded(const QImage &image, const char *format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// Left half red, right half blue.
QImage halves(int width, int height)
{
    // The colours differ along x alone, so a quarter turn carries the red to the top or the
    // bottom, and two probed pixels are enough to tell in which direction a picture was turned.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return image;
}

// EXIF's TIFF structure of one entry, the orientation.
QByteArray exifOrientation(int orientation)
{
    // Little-endian, with the directory at offset 8, right after this header. The lengths are
    // spelled out because the literals hold zero bytes, at which a plain conversion from a C
    // string would stop.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\x00", 2); // one entry
    // Tag 0x0112, type SHORT, count 1, then the value at the start of a field of four bytes, hence
    // the three zeros behind it. The four zeros appended last say that no further directory
    // follows, which makes 26 bytes in all.
    tiff += QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00", 8) + char(orientation) + QByteArray(3, '\0');
    return tiff + QByteArray(4, '\0');
}

// The JPEG with an EXIF orientation inserted after its start marker.
QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    const QByteArray payload = QByteArray("Exif\0\0", 6) + exifOrientation(orientation);
    // A JPEG segment's length counts its own two bytes but not the marker: 6 + 26 bytes of payload
    // make 34, written 00 22.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    // The first two bytes are the start marker. The new segment goes directly behind them, ahead
    // of the segments the encoder wrote, and the rest of the file stays as it was.
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

// Gives a JPEG of four components, which the tests expect to yield no picture. TurboJPEG allocates
// the output because `out` starts as null; the bytes are copied into the array before tjFree
// releases them.
QByteArray cmykJpeg()
{
    std::vector<unsigned char> pixels(32 * 32 * 4, 128);
    tjhandle handle = tjInitCompress();
    unsigned char *out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, pixels.data(), 32, 0, 32, TJPF_CMYK, &out, &size, TJSAMP_444, 90, 0);
    QByteArray bytes(reinterpret_cast<char *>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

// The CRC of a PNG chunk's type and data.
quint32 pngCrc(const QByteArray &typeAndData)
{
    // The usual reflected CRC-32, bit by bit: it starts from all ones and is inverted at the end.
    // `0u - (c & 1)` is all ones when the lowest bit is set and zero otherwise, so the polynomial
    // is mixed in without a branch.
    quint32 c = 0xffffffff;
    for (char byte : typeAndData) {
        c ^= quint8(byte);
        for (int b = 0; b < 8; ++b)
            c = (c >> 1) ^ (0xedb88320 & (0u - (c & 1)));
    }
    return ~c;
}

// The length in front counts the data alone, while the CRC at the end covers type and data. An
// IEND chunk without data is therefore 12 bytes: four zeros, the name and its CRC.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk;
    for (int k = 3; k >= 0; --k)
        chunk += char(quint32(data.size()) >> (8 * k) & 0xff);
    const QByteArray body = type + data;
    const quint32 crc = pngCrc(body);
    chunk += body;
    for (int k = 3; k >= 0; --k)
        chunk += char(crc >> (8 * k) & 0xff);
    return chunk;
}

// A 16-bit RGB PNG of two pixels, whose first is its transparent colour (tRNS) and whose second
// is an opaque grey of 158.
QByteArray deepTransparentPng()
{
    const QByteArray ihdr("\0\0\0\x02\0\0\0\x01\x10\x02\0\0\0", 13); // 2 × 1, 16 bits, RGB
    // For 16-bit RGB the transparent colour is given in all six bytes of a pixel, and the first
    // pixel repeats exactly these. The grey has 0x9e, which is 158, in both bytes of each channel,
    // so it reads 158 again once reduced to 8 bits.
    const QByteArray clear("\x12\x34\x56\x78\x9a\xbc", 6), grey("\x9e\x9e\x9e\x9e\x9e\x9e", 6);
    const QByteArray row = QByteArray(1, '\0') + clear + grey; // no filter
    // qCompress puts the uncompressed length, 13 here (a filter byte and two pixels of six), in
    // four bytes before the stream. An IDAT chunk has no such prefix.
    const QByteArray data = qCompress(row).mid(4);             // the zlib stream alone
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("tRNS", clear)
           + pngChunk("IDAT", data) + pngChunk("IEND", {});
}

// The PNG with an eXIf chunk of the orientation after its header.
QByteArray pngWithOrientation(const QByteArray &png, int orientation)
{
    // 33 bytes are the signature of 8 and the IHDR chunk of 25: length 4, type 4, data 13, CRC 4.
    // IHDR has to remain the first chunk, so the new one goes right behind it.
    return png.left(33) + pngChunk("eXIf", exifOrientation(orientation)) + png.mid(33);
}

// A little-endian number of four bytes.
QByteArray littleEndian(quint32 value)
{
    QByteArray out;
    for (int k = 0; k < 4; ++k)
        out += char(value >> (8 * k) & 0xff);
    return out;
}

// The simple WebP file of a `size` picture in the extended form, with an EXIF chunk of the
// orientation, as cameras' converters write it.
QByteArray webpWithOrientation(const QByteArray &webp, QSize size, int orientation)
{
    // A RIFF chunk of odd length is followed by a zero byte that its length does not count;
    // without it the next chunk would be looked for one byte too late.
    const auto chunk = [](const char *type, const QByteArray &data) {
        return type + littleEndian(quint32(data.size())) + data
               + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    };
    QByteArray header = littleEndian(0x08); // the EXIF flag
    // The sides are stored less one, in three bytes each: 40 × 20 becomes 27 00 00 and 13 00 00.
    // Together with the four bytes of flags the header has 10 bytes.
    header += littleEndian(quint32(size.width() - 1)).left(3) + littleEndian(quint32(size.height() - 1)).left(3);
    // mid(12) drops the simple file's own "RIFF", length and "WEBP" and keeps its picture chunk
    // unchanged. The length written below counts everything after itself, beginning with "WEBP".
    const QByteArray body = "WEBP" + chunk("VP8X", header) + webp.mid(12) + chunk("EXIF", exifOrientation(orientation));
    return "RIFF" + littleEndian(quint32(body.size())) + body;
}

// A PNG header that claims 100000 × 100000 pixels, and nothing after it.
QByteArray hugePng()
{
    // Starts from a real 4 × 4 PNG and swaps its header alone. The chunks behind the header stay,
    // so the file holds data for 16 pixels while it claims ten thousand million.
    QByteArray png = encoded(halves(4, 4), "png");
    QByteArray ihdr = png.mid(12, 17); // "IHDR" and its 13 bytes
    const quint32 side = 100000;
    for (int k = 0; k < 4; ++k) {
        // 100000 is 00 01 86 A0; width and height follow the four letters of the type, at offsets
        // 4 and 8.
        ihdr[4 + k] = char(side >> (24 - 8 * k));
        ihdr[8 + k] = char(side >> (24 - 8 * k));
    }
    // The checksum is computed anew over the changed header. With the old one a decoder could turn
    // the file away for its CRC, and the claimed size would never be put to the test.
    const quint32 crc = ~[&] {
        quint32 c = 0xffffffff;
        for (char byte : ihdr) {
            c ^= quint8(byte);
            for (int b = 0; b < 8; ++b)
                c = (c >> 1) ^ (0xedb88320 & (0u - (c & 1)));
        }
        return c;
    }();
    QByteArray result = png.left(12) + ihdr;
    for (int k = 0; k < 4; ++k)
        result += char(crc >> (24 - 8 * k));
    return result + png.mid(33);
}

// `value` in `bytes` bytes, big-endian.
QByteArray bigEndian(quint64 value, int bytes)
{
    // Bits beyond the given width are dropped without notice: 26995 in two bytes is 69 73, but
    // 70000 in two bytes would come out as 4464. Larger sides therefore need the 32-bit form of
    // the boxes below.
    QByteArray out;
    for (int k = bytes - 1; k >= 0; --k)
        out += char(value >> (8 * k) & 0xff);
    return out;
}

// The size in front counts the 8 bytes of size and type as well, so a payload of 8 bytes gives 00
// 00 00 10.
QByteArray box(const char *type, const QByteArray &payload)
{
    return bigEndian(8 + payload.size(), 4) + type + payload;
}

// The version takes the top byte and the flags the lower three: 0x02000001 is version 2 with flag
// 1.
QByteArray fullBox(const char *type, quint32 versionAndFlags, const QByteArray &payload)
{
    return box(type, bigEndian(versionAndFlags, 4) + payload);
}

// The derived item of a HEIF file: a grid of one tile or an overlay of it.
struct Derived {
    const char *type = "grid";
    // The canvas that the item's own data claims. The file's size property says `picture` instead,
    // and the tests set the two against each other.
    QSize output;
    bool wide = false;         // its sides in 32 bits
    bool split = false;        // in the media data, over two extents with a byte between them; else in the item data
    int cut = -1;              // the item data holds only this many of its bytes
    int reference = 0;         // its data reference, which libheif does not read
    bool aside = false;        // the tile is the primary picture, and the derived item another one over
                               // a copy of it (item 3)
    const char *link = "dimg"; // how else the derived item refers to the primary tile ("auxl": as its alpha)
};

// A HEIF file whose primary picture, `picture` large, is `derived` over one 64 × 64 tile (or is
// that tile, with `derived` beside it): the HEVC configuration box `hvcC` and the tile's coded bytes.
QByteArray derivedHeif(const Derived &derived, QSize picture, const QByteArray &hvcC, const QByteArray &tile)
{
    const bool grid = qstrcmp(derived.type, "grid") == 0;
    const int side = derived.wide ? 4 : 2;
    // The first two bytes are the version, 0, and the flags, whose lowest bit announces 32-bit
    // sides. A grid then gives its rows and columns, each less one, so zeros mean a single tile;
    // an overlay gives a fill colour of four 16-bit channels. A grid's header thus has 8 bytes, or
    // 12 with wide sides.
    QByteArray header = bigEndian(derived.wide ? 1 : 0, 2) + QByteArray(grid ? 2 : 8, '\0'); // one tile; clear
    header += bigEndian(derived.output.width(), side) + bigEndian(derived.output.height(), side);
    if (!grid)
        header += QByteArray(2 * side, '\0'); // the tile at the top left
    const auto ispe = [](QSize size) {
        return fullBox("ispe", 0, bigEndian(size.width(), 4) + bigEndian(size.height(), 4));
    };
    const int items = derived.aside ? 3 : 2;
    // Item 1 is the coded tile and item 2 the derived picture. Flag 1 marks an item as hidden: the
    // tile when it only serves the derived picture, or its copy, item 3, when the tile itself is
    // the primary picture.
    QByteArray entries =
        fullBox("infe", derived.aside ? 0x02000000 : 0x02000001, bigEndian(1, 2) + bigEndian(0, 2) + "hvc1" + '\0')
        + fullBox("infe", 0x02000000, bigEndian(2, 2) + bigEndian(0, 2) + derived.type + '\0');
    if (derived.aside)
        entries += fullBox("infe", 0x02000001, bigEndian(3, 2) + bigEndian(0, 2) + "hvc1" + '\0');
    // The tiles' configuration (essential) and size, the picture's size.
    const QByteArray properties =
        box("iprp", box("ipco", hvcC + ispe({64, 64}) + ispe(picture))
                        + fullBox("ipma", 0,
                                  bigEndian(items, 4) + bigEndian(0x0001028102, 5) + bigEndian(0x00020103, 4)
                                      + (derived.aside ? bigEndian(0x0003028102, 5) : QByteArray())));
    // Each reference is three numbers of two bytes: from item 2, one target, to item 1 or to its
    // copy, item 3.
    QByteArray links = box("dimg", bigEndian(derived.aside ? 0x000200010003 : 0x000200010001, 6));
    if (qstrcmp(derived.link, "dimg") != 0)
        links += box(derived.link, bigEndian(0x000200010001, 6));
    const QByteArray references = fullBox("iref", 0, links);
    // Builds the whole meta box for media data whose content starts at file offset `media`. The
    // locations inside are absolute, so the box has to know where it ends itself; the return
    // statement of the function solves this by building it twice.
    const auto meta = [&](quint32 media) {
        // The tile at the start of the media data; the derived item after it, or in the item data.
        QByteArray located = bigEndian(0x0001'0000'0000'0001, 8) + bigEndian(media, 4) + bigEndian(tile.size(), 4);
        if (derived.aside)
            located += bigEndian(0x0003'0000'0000'0001, 8) + bigEndian(media, 4) + bigEndian(tile.size(), 4);
        // Construction method 0 takes the offsets from the start of the file, method 1 from the
        // item data box inside meta. The data reference comes last.
        located += bigEndian(2, 2) + bigEndian(derived.split ? 0 : 1, 2) + bigEndian(derived.reference, 2);
        const quint32 after = media + quint32(tile.size());
        // The split form lists two extents: the header's first 3 bytes right after the tile, then
        // the rest from `after` + 4. The byte in between belongs to neither, so a reader that
        // takes the range as one piece gets wrong sides.
        located += derived.split ? bigEndian(2, 2) + bigEndian(after, 4) + bigEndian(3, 4) + bigEndian(after + 4, 4)
                                       + bigEndian(header.size() - 3, 4)
                                 : bigEndian(1, 2) + bigEndian(0, 4) + bigEndian(header.size(), 4);
        // 0x4400'0000 plus the item count says that offsets and lengths take 4 bytes each, that
        // there are no base offsets, and how many items follow. Any change to those widths must be
        // made in the entries above too.
        QByteArray children = fullBox("hdlr", 0, QByteArray(4, '\0') + "pict" + QByteArray(13, '\0'))
                              + fullBox("pitm", 0, bigEndian(derived.aside ? 1 : 2, 2))
                              + fullBox("iinf", 0, bigEndian(items, 2) + entries)
                              + fullBox("iloc", 0x01000000, bigEndian(0x4400'0000 + items, 4) + located) + properties
                              + references;
        // With `cut` the box is shorter while the location still promises the full header, so a
        // read of the item runs out of data.
        if (!derived.split)
            children += box("idat", derived.cut < 0 ? header : header.left(derived.cut));
        return fullBox("meta", 0, children);
    };
    const QByteArray type = box("ftyp", "heic" + bigEndian(0, 4) + "mif1heic");
    // The stray byte is 0xff rather than zero, so that it changes the sides noticeably if it is
    // read as a part of them.
    const QByteArray media = derived.split ? tile + header.left(3) + '\xff' + header.mid(3) : tile;
    // meta(0) is built just for its size, which does not depend on the offset because offsets
    // always take four bytes. The tile then begins after the type box, the meta box and the 8
    // bytes of the mdat header.
    return type + meta(quint32(type.size() + meta(0).size() + 8)) + box("mdat", media);
}

// A HEIF file of one coded picture of 64 × 64, `hvcC` and `tile`, whose item lists `transforms`
// (each property essential) before its configuration and size, as several AVIF writers order them.
QByteArray transformedHeif(const QByteArray &hvcC, const QByteArray &tile, const QByteArrayList &transforms)
{
    // The transforms take the property numbers 1 to `count`, the configuration count + 1 and the
    // size count + 2. The item lists them in that order, so one transform gives the bytes 81 82
    // 03: the first two essential, the size not.
    const auto count = int(transforms.size());
    QByteArray associations = bigEndian(1, 2) + bigEndian(count + 2, 1);
    for (int k = 1; k <= count + 1; ++k)
        associations += char(0x80 | k);
    associations += char(count + 2);
    const QByteArray properties =
        box("iprp", box("ipco", transforms.join() + hvcC + fullBox("ispe", 0, bigEndian(64, 4) + bigEndian(64, 4)))
                        + fullBox("ipma", 0, bigEndian(1, 4) + associations));
    // Built twice like the box in derivedHeif: once with 0 to learn its size, then with the real
    // offset of the coded bytes.
    const auto meta = [&](quint32 media) {
        const QByteArray located =
            bigEndian(0x0001'0000'0000'0001, 8) + bigEndian(media, 4) + bigEndian(tile.size(), 4);
        return fullBox(
            "meta", 0,
            fullBox("hdlr", 0, QByteArray(4, '\0') + "pict" + QByteArray(13, '\0'))
                + fullBox("pitm", 0, bigEndian(1, 2))
                + fullBox("iinf", 0,
                          bigEndian(1, 2)
                              + fullBox("infe", 0x02000000, bigEndian(1, 2) + bigEndian(0, 2) + "hvc1" + '\0'))
                + fullBox("iloc", 0x01000000, bigEndian(0x4400'0001, 4) + located) + properties);
    };
    const QByteArray type = box("ftyp", "heic" + bigEndian(0, 4) + "mif1heic");
    return type + meta(quint32(type.size() + meta(0).size() + 8)) + box("mdat", tile);
}

// The NAL units of an HEVC stream of start codes.
QByteArrayList nalUnits(const QByteArray &stream)
{
    // Searching for the three-byte code finds the four-byte one as well, whose extra zero then
    // ends up at the end of the unit before it.
    const QByteArray start("\0\0\1", 3);
    QByteArrayList units;
    for (qsizetype at = stream.indexOf(start); at >= 0;) {
        const qsizetype begin = at + 3;
        at = stream.indexOf(start, begin);
        qsizetype end = at < 0 ? stream.size() : at;
        // Trimming costs the unit nothing, because an HEVC NAL unit never ends in a zero byte.
        while (end > begin && stream[end - 1] == '\0') // the first byte of a four-byte start code
            --end;
        units += stream.mid(begin, end - begin);
    }
    return units;
}

// A HEIF file of the one 64 × 64 picture of an HEVC stream of start codes: its parameter sets in a
// configuration box with the other fields of `hvcC` (heif-enc's), its slices as the item's data.
QByteArray heifOfStream(const QByteArray &stream, const QByteArray &hvcC)
{
    QByteArray arrays, slices;
    int count = 0;
    for (const QByteArray &unit : nalUnits(stream)) {
        // The type is the six bits below the top bit of the first byte. 32 to 34 are the video,
        // sequence and picture parameter sets; those below 32 are coded slices. Units of other
        // types, such as SEI messages, are dropped.
        const int type = uchar(unit.at(0)) >> 1 & 0x3f;
        if (type >= 32 && type <= 34) {
            // One array per parameter set: its type with the top bit saying that the array is
            // complete, a count of 1, the unit's length in two bytes and the unit.
            arrays += char(0x80 | type) + bigEndian(1, 2) + bigEndian(unit.size(), 2) + unit;
            ++count;
        } else if (type < 32) {
            // In a HEIF file a slice is preceded by its length instead of a start code. The four
            // bytes must agree with the length size stated in the fields taken over from `hvcC`.
            slices += bigEndian(unit.size(), 4) + unit;
        }
    }
    // Skips the 8 bytes of the box header and keeps the 22 bytes of fixed fields. The count of
    // arrays, the 23rd byte, and the arrays themselves are replaced by those of the stream.
    return transformedHeif(box("hvcC", hvcC.mid(8, 22) + char(count) + arrays), slices, {});
}

// A clean aperture of `size` in the middle of its picture.
QByteArray cleanAperture(QSize size)
{
    // Four fractions of numerator and denominator: width, height, and the horizontal and vertical
    // offset of the centre. Both offsets are 0/1, which keeps the crop in the middle.
    return box("clap", bigEndian(size.width(), 4) + bigEndian(1, 4) + bigEndian(size.height(), 4) + bigEndian(1, 4)
                           + bigEndian(0, 4) + bigEndian(1, 4) + bigEndian(0, 4) + bigEndian(1, 4));
}

// False for a program that can't be started, one that crashes, one that returns another code than
// 0, and one that takes longer than a minute.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

// All tests share one library and one set of state files, and Qt runs the slots in the order they
// are declared. That order matters: the counts and pictures are checked before deletion() removes
// two assets. A test that changes the access, the network or the database puts it back at its end,
// so a new test should leave access at "authorized".
class PhotoLibraryTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    // Source pictures and files that are handed straight to the decoder. They stay outside the
    // library, so they don't change what its fetches return.
    QTemporaryDir m_media;
    // Of the HEIC that heif-enc writes: its HEVC configuration box and its one coded 64 × 64 tile.
    QByteArray m_hvcC;
    // All bytes of photo.heic after the header of its media box, as initTestCase cuts them out.
    // The builders above place them whole into new files, so the box may hold nothing but this one
    // picture.
    QByteArray m_tile;

    // An empty answer means the state was written. A failed comparison here is recorded for the
    // running test but leaves just this helper, not the test that called it.
    void setState(const QString &key, const QString &value)
    {
        QCOMPARE(Simulation::setState(QStringLiteral("photos"), key, value), QString());
    }
    void clearState(const QString &key) { QFile::remove(Simulation::statePath(QStringLiteral("photos"), key)); }
    QString events() { return QString::fromUtf8(TestFiles::readFile(Simulation::eventsPath())); }
    // Looks the asset up through fetchAssets, so access rules and the trash apply. An id that
    // isn't found gives an asset with nothing but its id and type, which lets tests ask for
    // pictures and sizes of something that is not there.
    Asset assetById(const QString &id, MediaType type = Image)
    {
        for (const Asset &asset : fetchAssets(type))
            if (asset.localIdentifier == id)
                return asset;
        Asset missing;
        missing.localIdentifier = id;
        missing.mediaType = type;
        return missing;
    }
    // The final picture of a request, waiting for it.
    QImage picture(const Asset &asset, QSize target = QSize(64, 64), bool network = false)
    {
        ImageRequestOptions options;
        // The answers marked as degraded are ignored below, and the network stays forbidden unless
        // a test allows it.
        options.deliveryMode = DeliveryMode::HighQuality;
        options.networkAccessAllowed = network;
        QImage result;
        bool done = false;
        requestImage(asset, target, ContentMode::AspectFill, options, this, [&](const QImage &image, bool degraded) {
            if (!degraded) {
                result = image;
                done = true;
            }
        });
        // Waiting runs the event loop, through which the answer can arrive. A final answer without
        // a picture also sets `done`, so a refused original returns a null image as soon as it is
        // refused; the 20 seconds are used up just by a request that stays silent.
        if (!QTest::qWaitFor([&] { return done; }, 20000))
            qWarning("no answer");
        return result;
    }
    QImage picture(const QString &id, QSize target = QSize(64, 64), bool network = false)
    {
        return picture(assetById(id), target, network);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(m_media.isValid());
        // Set before the first state file is written and before the library's path is asked for,
        // so that both lie below the temporary directory.
        qputenv("MACSIM_ROOT", QFile::encodeName(m_root.path()));
        QDir().mkpath(m_root.path() + QStringLiteral("/private/var/macsim"));
        setState(QStringLiteral("authorization"), QStringLiteral("authorized"));
        LibraryWriter library;

        const QByteArray jpeg = encoded(halves(400, 200), "jpeg");
        library.file(QStringLiteral("originals/plain.jpg"), jpeg);
        library.file(QStringLiteral("originals/turned.jpg"), withOrientation(jpeg, 6));
        // Cut at 60 percent: the header and the first rows are intact, the end marker and the
        // remaining rows are gone.
        library.file(QStringLiteral("originals/truncated.jpg"), jpeg.left(jpeg.size() * 6 / 10));
        library.file(QStringLiteral("originals/cmyk.jpg"), cmykJpeg());
        library.file(QStringLiteral("originals/huge.png"), hugePng());
        library.file(QStringLiteral("cloud/cloud.jpg"), jpeg);
        QImage alpha(40, 40, QImage::Format_ARGB32);
        // The clear pixels keep a full green beneath their alpha of 0. A decoder or print that
        // ignored the alpha would show green where black is expected. Columns 0 to 19 are then
        // made opaque.
        alpha.fill(qRgba(0, 255, 0, 0));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 20; ++x)
                alpha.setPixel(x, y, qRgba(0, 255, 0, 255));
        library.file(QStringLiteral("originals/alpha.png"), encoded(alpha, "png"));
        // PNG data under a JPEG's name: the picture can be read only by going by the content.
        library.file(QStringLiteral("originals/mislabelled.JPG"), encoded(halves(40, 20), "png"));
        library.file(QStringLiteral("originals/deep.png"),
                     encoded(halves(40, 20).convertToFormat(QImage::Format_RGBA64), "png"));
        const QString png = m_media.filePath(QStringLiteral("source.png"));
        halves(64, 48).save(png);
        QVERIFY(run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), png, QStringLiteral("-o"),
                                                 library.path() + QStringLiteral("/originals/photo.heic")}));
        // Here -t asks for a thumbnail of at most 32 pixels, which for 64 × 48 is 32 × 24. The
        // tests of rough pictures and of the false thumbnail size rely on exactly these numbers.
        QVERIFY(run(QStringLiteral("heif-enc"),
                    {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-t"), QStringLiteral("32"), png,
                     QStringLiteral("-o"), library.path() + QStringLiteral("/originals/thumbnailed.heic")}));
        // Three bands, red, green and blue, large enough to be reduced before they are made RGB: with
        // the default matrix (BT.601, full range) and with BT.709 in the studio range.
        const QString bands = m_media.filePath(QStringLiteral("bands.png"));
        // The bands cover columns 0 to 212, 213 to 425 and 426 to 639. No channel is at 0 or 255,
        // so a wrong matrix or range moves the values instead of being hidden by clipping.
        QImage banded(640, 480, QImage::Format_RGB32);
        for (int x = 0; x < banded.width(); ++x)
            for (int y = 0; y < banded.height(); ++y)
                banded.setPixel(x, y, x < 213 ? qRgb(220, 30, 30) : x < 426 ? qRgb(30, 200, 30) : qRgb(30, 30, 220));
        banded.save(bands);
        QVERIFY(
            run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), bands, QStringLiteral("-o"),
                                             library.path() + QStringLiteral("/originals/bands.heic")}));
        QVERIFY(run(QStringLiteral("heif-enc"),
                    {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("--matrix_coefficients=1"),
                     QStringLiteral("--full_range_flag=0"), bands, QStringLiteral("-o"),
                     library.path() + QStringLiteral("/originals/bands-709.heic")}));
        // One scene as JPEG and as HEIC: columns of strong steps in grey and a colour gradient down,
        // at a size that is reduced before its print is taken.
        QImage scene(1280, 960, QImage::Format_RGB32);
        for (int y = 0; y < scene.height(); ++y)
            for (int x = 0; x < scene.width(); ++x) {
                // The integer divisions come first and give a column from 0 to 8 and a row from 0
                // to 7, the 9 × 8 cells of the difference hash. Along a row the step goes 0, 97,
                // 194, 91: up by 97 or down by 103, far more than lossy coding changes, so each
                // comparison in the hash keeps its direction. The largest red is 188 and the
                // largest green 219, so nothing overflows.
                const int step = (x * 9 / scene.width() * 97 + y * 8 / scene.height() * 53) % 200;
                scene.setPixel(x, y, qRgb(30 + step / 2 + y * 60 / scene.height(), 20 + step, 200 - step / 2));
            }
        const QString scenePng = m_media.filePath(QStringLiteral("scene.png"));
        scene.save(scenePng);
        library.file(QStringLiteral("originals/scene.jpg"), encoded(scene, "jpeg"));
        QVERIFY(
            run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("80"), scenePng, QStringLiteral("-o"),
                                             library.path() + QStringLiteral("/originals/scene.heic")}));
        // The same picture under the general brand "mif1", as several cameras write it.
        QFile heic(library.path() + QStringLiteral("/originals/photo.heic"));
        QVERIFY(heic.open(QIODevice::ReadOnly));
        QByteArray general = heic.readAll();
        // Bytes 4 to 11 are the type box's name and its major brand. Checking them first makes
        // sure that the replacement further down hits the brand.
        QCOMPARE(general.mid(4, 8), QByteArray("ftypheic"));
        // Its HEVC configuration and its one coded tile, all of the media data after the metadata.
        const qsizetype configuration = general.indexOf("hvcC") - 4;
        // A box begins with its size, four bytes before its name. If the name is missing, indexOf
        // gives -1 and the result is -5, which fails here before it is used as an offset.
        QVERIFY(configuration > 0);
        m_hvcC = general.mid(configuration, qFromBigEndian<quint32>(general.constData() + configuration));
        const quint32 typeBox = qFromBigEndian<quint32>(general.constData());
        // The file is expected to be type box, meta box, media box in this order, so the sizes of
        // the first two give the start of the third. The check of the name below stops the test
        // should the encoder lay it out differently.
        const quint32 media = typeBox + qFromBigEndian<quint32>(general.constData() + typeBox);
        QCOMPARE(general.mid(media + 4, 4), QByteArray("mdat"));
        m_tile = general.mid(media + 8);
        // The new brand is as long as the old one, so the absolute offsets in the metadata still
        // point at the coded picture.
        library.file(QStringLiteral("originals/general.heic"), general.replace(8, 4, "mif1"));
        // Filmed upright: stored landscape, red left and blue right, turned a quarter clockwise by
        // the display matrix.
        const QString stored = m_media.filePath(QStringLiteral("stored.mov"));
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=red:size=160x120:rate=10,drawbox=x=80:y=0:w=80:h=120:color=blue:t=fill"),
                     QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-threads"),
                     QStringLiteral("1"), stored}));
        // The stream is copied and not coded again: its frames stay 160 × 120 with red on the
        // left, and only the track's matrix says how to show them.
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"), stored,
                     QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                     QStringLiteral("rotate=270"), library.path() + QStringLiteral("/originals/upright.mov")}));
        const QString movie = library.path() + QStringLiteral("/originals/movie.mov");
        QVERIFY(
            run(QStringLiteral("ffmpeg"),
                {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("color=c=red:size=160x120:rate=10"), QStringLiteral("-t"),
                 QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                 QStringLiteral("yuv420p"), QStringLiteral("-threads"), QStringLiteral("1"), movie}));
        // A movie with a sound track alone: it opens as a file but has no frame to show.
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anullsrc"), QStringLiteral("-t"),
                     QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                     library.path() + QStringLiteral("/originals/sound.mov")}));
        QFile movieFile(movie);
        movieFile.open(QIODevice::ReadOnly);
        // ffmpeg writes a movie's index at the end of the file unless told otherwise, so the first
        // third lacks the complete index that is needed to find the frames.
        library.file(QStringLiteral("originals/damaged.mov"), movieFile.readAll().left(movieFile.size() / 3));
        // The target is relative to the link's own directory and is a good JPEG. When the picture
        // is refused, the reason is the link and not what it leads to.
        QVERIFY(::symlink("plain.jpg", QFile::encodeName(library.path() + QStringLiteral("/originals/link.jpg"))) == 0);

        // Images in the library's order; creation dates out of order, one undated.
        library.asset(QStringLiteral("plain"), 1, QStringLiteral("2024-03-31T01:00:00Z"), 400, 200);
        library.resource(QStringLiteral("plain"), 1, QStringLiteral("originals/plain.jpg"));
        library.asset(QStringLiteral("turned"), 1, QStringLiteral("2024-03-30T01:00:00Z"), 200, 400);
        library.resource(QStringLiteral("turned"), 1, QStringLiteral("originals/turned.jpg"));
        // Undated, with subtype 4, by which fetchesInOrder finds it as the single screenshot. The
        // resource below has no size either, so this asset stands for each kind of missing value.
        library.asset(QStringLiteral("undated"), 1, {}, 400, 200, 4);
        library.resource(QStringLiteral("undated"), 1, QStringLiteral("originals/plain.jpg"), QStringLiteral("NULL"));
        // Its file is the good JPEG, but it has a date of trashing. It is in neither the count of
        // 26 nor any fetch.
        library.asset(QStringLiteral("trashed"), 1, QStringLiteral("2024-01-01T00:00:00Z"), 400, 200, 0,
                      QStringLiteral("2024-05-01T00:00:00Z"));
        library.resource(QStringLiteral("trashed"), 1, QStringLiteral("originals/plain.jpg"));
        const QList<std::pair<QString, QString>> pictures{
            {QStringLiteral("truncated"), QStringLiteral("originals/truncated.jpg")},
            {QStringLiteral("cmyk"), QStringLiteral("originals/cmyk.jpg")},
            {QStringLiteral("huge"), QStringLiteral("originals/huge.png")},
            {QStringLiteral("cloud"), QStringLiteral("cloud/cloud.jpg")},
            {QStringLiteral("alpha"), QStringLiteral("originals/alpha.png")},
            {QStringLiteral("mislabelled"), QStringLiteral("originals/mislabelled.JPG")},
            {QStringLiteral("deep"), QStringLiteral("originals/deep.png")},
            {QStringLiteral("heic"), QStringLiteral("originals/photo.heic")},
            {QStringLiteral("general heic"), QStringLiteral("originals/general.heic")},
            {QStringLiteral("thumbnailed heic"), QStringLiteral("originals/thumbnailed.heic")},
            {QStringLiteral("bands heic"), QStringLiteral("originals/bands.heic")},
            {QStringLiteral("bands heic 709"), QStringLiteral("originals/bands-709.heic")},
            {QStringLiteral("scene jpeg"), QStringLiteral("originals/scene.jpg")},
            {QStringLiteral("scene heic"), QStringLiteral("originals/scene.heic")},
            {QStringLiteral("absolute"), library.path() + QStringLiteral("/originals/plain.jpg")},
            {QStringLiteral("climbing"), QStringLiteral("originals/../originals/plain.jpg")},
            {QStringLiteral("link"), QStringLiteral("originals/link.jpg")},
            {QStringLiteral("missing"), QStringLiteral("originals/nothing.jpg")},
        };
        // The records claim 400 × 200 pixels and 1000 bytes whatever the file holds. The sizes the
        // tests expect, such as 64 × 48 for `heic`, thus have to come from the files themselves.
        for (const auto &[id, file] : pictures) {
            library.asset(id, 1, QStringLiteral("2024-03-31T02:00:00Z"), 400, 200);
            library.resource(id, 1, file, QStringLiteral("1000"));
        }
        // Resource sizes of every kind: the photo record is chosen after an adjustment record.
        for (const QString &size : {QStringLiteral("-5"), QStringLiteral("1e999"), QStringLiteral("9e18"),
                                    QStringLiteral("'many'"), QStringLiteral("2048.0")}) {
            const QString id = QStringLiteral("size ") + size;
            // The duration of -1 is out of range on purpose; fetchesInOrder expects it to read as
            // 0.
            library.asset(id, 1, QStringLiteral("2024-03-31T03:00:00Z"), 10, 10, 0, {}, -1);
            // The record of type 7 comes first and has a plausible 77. A size lookup that took the
            // first record, or fell back to it when the photo's own size is unusable, would answer
            // 77 instead of 0.
            library.resource(id, 7, QStringLiteral("originals/plain.jpg"), QStringLiteral("77"));
            library.resource(id, 1, QStringLiteral("originals/plain.jpg"), size);
        }
        library.asset(QStringLiteral("movie"), 2, QStringLiteral("2024-03-31T04:00:00Z"), 160, 120, 0, {}, 1.0);
        library.resource(QStringLiteral("movie"), 2, QStringLiteral("originals/movie.mov"));
        // No pixel size and a duration of 1e300, a finite number but no sensible length; it is
        // expected to read as 0.
        library.asset(QStringLiteral("sound"), 2, QStringLiteral("2024-03-31T04:00:00Z"), 0, 0, 0, {}, 1e300);
        library.resource(QStringLiteral("sound"), 2, QStringLiteral("originals/sound.mov"));
        library.asset(QStringLiteral("damaged"), 2, QStringLiteral("2024-03-31T04:00:00Z"), 160, 120, 0, {}, 1.0);
        library.resource(QStringLiteral("damaged"), 2, QStringLiteral("originals/damaged.mov"));
        library.asset(QStringLiteral("upright"), 2, QStringLiteral("2024-03-31T04:00:00Z"), 120, 160, 0, {}, 1.0);
        library.resource(QStringLiteral("upright"), 2, QStringLiteral("originals/upright.mov"));
    }

    // A word the library doesn't know counts as not determined, the same as having no file at all;
    // neither may open the library. Ends with access granted again, which the following tests
    // need.
    void statusFromItsStateFile()
    {
        const QList<std::pair<QString, Status>> cases{{QStringLiteral("not-determined"), NotDetermined},
                                                      {QStringLiteral("restricted"), Restricted},
                                                      {QStringLiteral("denied"), Denied},
                                                      {QStringLiteral("authorized"), Authorized},
                                                      {QStringLiteral("limited"), Limited},
                                                      {QStringLiteral("nonsense"), NotDetermined}};
        for (const auto &[word, status] : cases) {
            setState(QStringLiteral("authorization"), word);
            QCOMPARE(authorizationStatus(), status);
        }
        clearState(QStringLiteral("authorization"));
        QCOMPARE(authorizationStatus(), NotDetermined);
        setState(QStringLiteral("authorization"), QStringLiteral("authorized"));
    }

    void accessAskedOnlyWhenNotDetermined()
    {
        // No answer file at all means that access is granted when asked. "limited" has to stay the
        // last case, because the check after the loop starts from the status it leaves behind.
        const QList<std::pair<QString, Status>> answers{
            {QString(), Authorized}, {QStringLiteral("denied"), Denied}, {QStringLiteral("limited"), Limited}};
        for (const auto &[answer, expected] : answers) {
            clearState(QStringLiteral("authorization"));
            if (answer.isEmpty())
                clearState(QStringLiteral("access-answer"));
            else
                setState(QStringLiteral("access-answer"), answer);
            std::optional<Status> got;
            requestAuthorization(this, [&](Status status) { got = status; });
            // Nothing has run the event loop yet, so an answer here would mean the callback was
            // called from inside the request. Callers may rely on that not happening.
            QVERIFY(!got); // later, not during the call
            QTRY_VERIFY(got);
            QCOMPARE(*got, expected);
            // The answer has to be kept as the new status too, not just handed to the callback.
            QCOMPARE(authorizationStatus(), expected);
        }
        QVERIFY(events().contains(QStringLiteral("\tphotos\taccess\tauthorized\n")));
        QVERIFY(events().contains(QStringLiteral("\tphotos\taccess\tdenied\n")));
        // Determined: answered without asking.
        const QString before = events();
        // The prepared answer differs from the current status. If the question were asked again,
        // the result would be Authorized and a new event would be written; both are checked.
        setState(QStringLiteral("access-answer"), QStringLiteral("authorized"));
        std::optional<Status> got;
        requestAuthorization(this, [&](Status status) { got = status; });
        QTRY_VERIFY(got);
        QCOMPARE(*got, Limited);
        QCOMPARE(events(), before);
        setState(QStringLiteral("authorization"), QStringLiteral("authorized"));
        clearState(QStringLiteral("access-answer"));
    }

    void fetchesInOrder()
    {
        const QList<Asset> images = fetchAssets(Image);
        // Three assets written one by one, 18 from the list of pictures and 5 with odd sizes. The
        // trashed one is not counted.
        QCOMPARE(images.size(), 26);
        QCOMPARE(countAssets(Image), 26);
        QCOMPARE(countAssets(Video), 4);
        QCOMPARE(images.at(0).localIdentifier, QStringLiteral("plain"));
        QCOMPARE(images.at(1).localIdentifier, QStringLiteral("turned"));
        const QList<Asset> byDate = fetchAssets(Image, FetchOptions{0, true});
        // An asset without a date sorts before all dated ones, as the oldest. After it comes
        // `turned` of 30 March and then `plain` of 31 March, the reverse of their places in the
        // library.
        QCOMPARE(byDate.at(0).localIdentifier, QStringLiteral("undated"));
        QVERIFY(!byDate.at(0).creationMs);
        QCOMPARE(byDate.at(1).localIdentifier, QStringLiteral("turned"));
        QCOMPARE(byDate.at(2).localIdentifier, QStringLiteral("plain"));
        // The stored time ends in Z and has to be read as UTC. Read as local time, it would be off
        // by the zone of the machine that runs the test.
        QCOMPARE(*byDate.at(2).creationMs, QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch());
        const QList<Asset> screenshots = fetchAssets(Image, FetchOptions{ScreenshotSubtype, false});
        QCOMPARE(screenshots.size(), 1);
        QCOMPARE(screenshots.at(0).localIdentifier, QStringLiteral("undated"));
        // A duration that is negative or absurdly large reads as 0, while an ordinary one is kept.
        QCOMPARE(assetById(QStringLiteral("sound"), Video).duration, 0.0);
        QCOMPARE(assetById(QStringLiteral("size -5")).duration, 0.0);
        QCOMPARE(assetById(QStringLiteral("movie"), Video).duration, 1.0);
    }

    // Without access the library looks empty; no error is reported. With limited access the
    // selection holds one id per line for images and videos alike, and an id that isn't in the
    // library is passed over, so one image and one video remain.
    void fetchesFollowAccess()
    {
        for (const QString &word :
             {QStringLiteral("denied"), QStringLiteral("restricted"), QStringLiteral("nonsense")}) {
            setState(QStringLiteral("authorization"), word);
            QVERIFY(fetchAssets(Image).isEmpty());
            QCOMPARE(countAssets(Video), 0);
        }
        setState(QStringLiteral("authorization"), QStringLiteral("limited"));
        setState(QStringLiteral("limited-selection"), QStringLiteral("plain\nmovie\nnot-there"));
        QCOMPARE(fetchAssets(Image).size(), 1);
        QCOMPARE(countAssets(Image), 1);
        QCOMPARE(countAssets(Video), 1);
        setState(QStringLiteral("authorization"), QStringLiteral("authorized"));
        clearState(QStringLiteral("limited-selection"));
    }

    void sizesFromTheRecords()
    {
        QCOMPARE(Fingerprints::fileSize(assetById(QStringLiteral("size -5"))), 0);
        QCOMPARE(Fingerprints::fileSize(assetById(QStringLiteral("size 1e999"))), 0);
        // 9e18 would still fit into a signed 64-bit number, whose limit is about 9.22e18, yet it
        // is not taken as a size either. A real number with a whole value, 2048.0, is.
        QCOMPARE(Fingerprints::fileSize(assetById(QStringLiteral("size 9e18"))), 0);
        QCOMPARE(Fingerprints::fileSize(assetById(QStringLiteral("size 'many'"))), 0);
        QCOMPARE(Fingerprints::fileSize(assetById(QStringLiteral("size 2048.0"))), 2048);
        QCOMPARE(Fingerprints::fileSize(assetById(QStringLiteral("undated"))), 0);
        // The record itself keeps "no size" apart from a size of 0; only the fingerprint's view
        // turns the missing value into 0.
        QVERIFY(!resources(assetById(QStringLiteral("undated"))).at(0).fileSize);
        // The first record is the one of type 7. Its 77 is readable here, which shows that the 0
        // above comes from choosing the photo's record and not from a failure to read any.
        QCOMPARE(resources(assetById(QStringLiteral("size -5"))).at(0).fileSize, 77);
        QVERIFY(Fingerprints::fileSize(assetById(QStringLiteral("plain"))) > 1000);
        QCOMPARE(Fingerprints::fileSize(assetById(QStringLiteral("nothing"))), 0);
    }

    void picturesOfEveryKind()
    {
        const QImage plain = picture(QStringLiteral("plain"));
        // To cover 64 × 64 the height decides: 200 becomes 64, a factor of 0.32, and 400 becomes
        // 128. The part that sticks out is left on.
        QCOMPARE(plain.size(), QSize(128, 64)); // covers 64 × 64, uncropped
        QCOMPARE(QColor(plain.pixel(5, 32)).red() > 200, true);
        QCOMPARE(QColor(plain.pixel(120, 32)).blue() > 200, true);
        // Turned by EXIF: the left half (red) comes to the top.
        const QImage turned = picture(QStringLiteral("turned"));
        QCOMPARE(turned.size(), QSize(64, 128));
        QVERIFY(QColor(turned.pixel(32, 5)).red() > 200);
        QVERIFY(QColor(turned.pixel(32, 120)).blue() > 200);
        const QImage heic = picture(QStringLiteral("heic"));
        // Covering 64 × 64 would mean enlarging the 48 rows, which is not done, so the picture
        // comes in its own size.
        QCOMPARE(heic.size(), QSize(64, 48));
        QVERIFY(QColor(heic.pixel(5, 24)).red() > 200);
        // Reduced in its own planes and only then made RGB: the bands keep their colours and places.
        for (const QString &id : {QStringLiteral("bands heic"), QStringLiteral("bands heic 709")}) {
            const QImage bands = picture(id);
            // 480 rows become 64 and 640 columns 85.33, rounded up to 86 so that the target is
            // covered.
            QCOMPARE(bands.size(), QSize(86, 64));
            // The band edges fall near columns 28.6 and 57.2 of the 86, so the probed columns 10,
            // 43 and 76 lie well inside. The tolerance of 12 allows for coding and scaling.
            const QList<std::pair<int, QRgb>> expected{
                {10, qRgb(220, 30, 30)}, {43, qRgb(30, 200, 30)}, {76, qRgb(30, 30, 220)}};
            for (const auto &[x, colour] : expected) {
                const QRgb seen = bands.pixel(x, 32);
                QVERIFY2(std::abs(qRed(seen) - qRed(colour)) <= 12 && std::abs(qGreen(seen) - qGreen(colour)) <= 12
                             && std::abs(qBlue(seen) - qBlue(colour)) <= 12,
                         qPrintable(QStringLiteral("%1 at %2: %3").arg(id).arg(x).arg(QColor(seen).name())));
            }
        }
        const QImage general = picture(QStringLiteral("general heic"));
        QCOMPARE(general.size(), QSize(64, 48));
        QVERIFY(QColor(general.pixel(5, 24)).red() > 200);
        QVERIFY(!picture(QStringLiteral("mislabelled")).isNull());
        QVERIFY(!picture(QStringLiteral("deep")).isNull());
        // Transparency over black: the clear half prints black.
        const std::optional<ImagePrint> print = Fingerprints::printOf(picture(QStringLiteral("alpha")), 0);
        QVERIFY(print);
        // The print holds a 2 × 2 grid of red, green and blue, row by row. Index 4 is the green of
        // the top right cell, which is clear, and index 1 that of the top left cell, which is
        // opaque.
        QCOMPARE(print->colors.at(4), 0.0f);
        QCOMPARE(print->colors.at(1), 1.0f);
        const QImage frame = picture(assetById(QStringLiteral("movie"), Video));
        QVERIFY(!frame.isNull());
        QVERIFY(QColor(frame.pixel(10, 10)).red() > 200);
        // As the camera was held: upright, the stored left half (red) on top.
        const QImage upright = picture(assetById(QStringLiteral("upright"), Video));
        // Shown as 120 × 160, so here the width decides: 120 becomes 64 and 160 becomes 85.33,
        // rounded up to 86. An unturned frame would be 86 × 64.
        QCOMPARE(upright.size(), QSize(64, 86));
        QVERIFY(QColor(upright.pixel(32, 5)).red() > 200);
        QVERIFY(QColor(upright.pixel(32, 80)).blue() > 200);
    }

    void heicPrintsAsItsJpeg()
    {
        // The prints of one scene in both formats pass the exact-copy test's hash and colour rules.
        const std::optional<ImagePrint> jpeg = Fingerprints::printOf(picture(QStringLiteral("scene jpeg")), 0);
        const std::optional<ImagePrint> heic = Fingerprints::printOf(picture(QStringLiteral("scene heic")), 0);
        QVERIFY(jpeg && heic);
        // The limits of 2 bits and 0.04 are those of the duplicate rule in the grouping. If the
        // two decoders drifted apart beyond them, a photo and its converted copy would no longer
        // be found as copies.
        QVERIFY2(jpeg->distance(*heic) <= 2, qPrintable(QString::number(jpeg->distance(*heic))));
        QVERIFY2(jpeg->colorDifference(*heic) < 0.04f, qPrintable(QString::number(jpeg->colorDifference(*heic))));
    }

    void damagedOrForbiddenGiveNoPicture()
    {
        // "absolute", "climbing" and "link" all lead to the intact plain.jpg, so it is the way to
        // the file that is refused. The first three are refused for their content, and the last
        // two have no file or no asset at all.
        for (const QString &id : {QStringLiteral("truncated"), QStringLiteral("cmyk"), QStringLiteral("huge"),
                                  QStringLiteral("absolute"), QStringLiteral("climbing"), QStringLiteral("link"),
                                  QStringLiteral("missing"), QStringLiteral("not-in-library")})
            QVERIFY2(picture(id).isNull(), qPrintable(id));
        // One movie has no video track, the other no complete index. Both must end with a null
        // image and not leave the request unanswered.
        QVERIFY(picture(assetById(QStringLiteral("sound"), Video)).isNull());
        QVERIFY(picture(assetById(QStringLiteral("damaged"), Video)).isNull());
    }

    // A request that doesn't allow the network gets nothing for a file in the cloud directory.
    // Allowing it is not enough when the simulated network is offline.
    void cloudOnlyWithTheNetwork()
    {
        QVERIFY(picture(QStringLiteral("cloud")).isNull());
        QVERIFY(!picture(QStringLiteral("cloud"), QSize(64, 64), true).isNull());
        setState(QStringLiteral("network"), QStringLiteral("offline"));
        QVERIFY(picture(QStringLiteral("cloud"), QSize(64, 64), true).isNull());
        clearState(QStringLiteral("network"));
    }

    void opportunisticRoughThenFinal()
    {
        // A HEIC is decoded once: its thumbnail is the rough picture, and without one there is none.
        const struct {
            QString id;
            QSize target;
            // For `plain`, 400 × 200 fits 100 × 100 as 100 × 50, and the rough picture is half of
            // that. The HEIC of 64 × 48 is not enlarged. Its thumbnail comes first in its own 32 ×
            // 24 even for a target of 16 × 16, where it is larger than the final picture.
            QList<QSize> sizes; // rough ones first, the final one last
        } cases[] = {
            {QStringLiteral("plain"), QSize(100, 100), {QSize(50, 25), QSize(100, 50)}},
            {QStringLiteral("heic"), QSize(100, 100), {QSize(64, 48)}},
            {QStringLiteral("thumbnailed heic"), QSize(100, 100), {QSize(32, 24), QSize(64, 48)}},
            {QStringLiteral("thumbnailed heic"), QSize(16, 16), {QSize(32, 24), QSize(16, 12)}},
        };
        for (const auto &c : cases) {
            QList<bool> degraded;
            QList<QSize> sizes;
            requestImage(assetById(c.id), c.target, ContentMode::AspectFit, ImageRequestOptions{}, this,
                         [&](const QImage &image, bool rough) {
                             degraded.append(rough);
                             sizes.append(image.size());
                         });
            // The final answer ends the wait. The count of one `false` together with the
            // comparison of sizes shows that there is exactly one final picture, that it is the
            // last, and that no rough one is missing.
            QTRY_VERIFY(!degraded.isEmpty() && !degraded.last());
            QCOMPARE(degraded.count(false), 1);
            QCOMPARE(sizes, c.sizes);
        }
    }

    void cancelledDeliversNothing()
    {
        // The delay keeps the request open long enough to be cancelled: 50 ms in it is withdrawn,
        // and the wait goes on to 450 ms, well past the 200 at which the picture would have come.
        setState(QStringLiteral("image-delay"), QStringLiteral("200"));
        bool called = false;
        const int id = requestImage(assetById(QStringLiteral("plain")), QSize(64, 64), ContentMode::AspectFill,
                                    ImageRequestOptions{DeliveryMode::HighQuality, false}, this,
                                    [&](const QImage &, bool) { called = true; });
        QTest::qWait(50);
        cancelImageRequest(id);
        QTest::qWait(400);
        QVERIFY(!called);
        clearState(QStringLiteral("image-delay"));
    }

    void playerItems()
    {
        // The outer optional says whether the callback has come, the inner one whether it brought
        // a file. A plain optional couldn't tell "not answered yet" from "answered without a
        // file".
        std::optional<std::optional<QString>> got;
        requestPlayerItem(assetById(QStringLiteral("movie"), Video), true, this,
                          [&](std::optional<QString> file) { got = file; });
        QTRY_VERIFY(got);
        QVERIFY(*got && got->value().endsWith(QStringLiteral("originals/movie.mov")));
        got.reset();
        requestPlayerItem(assetById(QStringLiteral("damaged"), Video), true, this,
                          [&](std::optional<QString> file) { got = file; });
        QTRY_VERIFY(got);
        QVERIFY(!*got);
    }

    void deletion_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("answer"); // of the confirmation, for "ask"
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("code"); // 0: no error
        QTest::addColumn<QString>("outcome");
        // Both assets exist until the row "ask, allowed" removes them, so the rows depend on their
        // order: the refusals need them present, and "again" needs them gone.
        const QStringList two{QStringLiteral("mislabelled"), QStringLiteral("deep")};
        QTest::newRow("deny") << "deny" << true << two << false << 3072 << "declined";
        QTest::newRow("error") << "error 12" << true << two << false << 12 << "error-12";
        // A failure without any error object: the callback gets false and nothing else, shown as
        // code 0.
        QTest::newRow("no-error") << "no-error" << true << two << false << 0 << "failed";
        // An empty rule stands for no state file, in which case the confirmation is asked just as
        // with "ask".
        QTest::newRow("ask, refused") << "" << false << two << false << 3072 << "declined";
        // One unknown id fails the whole request. The two known assets in the same list have to
        // stay, which the count after the call shows.
        QTest::newRow("unknown id") << "allow" << true << (two + QStringList{QStringLiteral("nope")}) << false << 3201
                                    << "error-3201";
        QTest::newRow("ask, allowed") << "ask" << true << two << true << 0 << "deleted";
        QTest::newRow("again") << "allow" << true << two << false << 3201 << "error-3201";
    }

    void deletion()
    {
        QFETCH(QString, rule);
        QFETCH(bool, answer);
        QFETCH(QStringList, ids);
        QFETCH(bool, success);
        QFETCH(int, code);
        QFETCH(QString, outcome);
        if (rule.isEmpty())
            clearState(QStringLiteral("delete"));
        else
            setState(QStringLiteral("delete"), rule);
        int asked = 0;
        // Replies at once, inside the call, and notes how many assets it was asked about. It stays
        // 0 when the rule decides without asking.
        setDeleteConfirmation([&](int count, std::function<void(bool)> reply) {
            asked = count;
            reply(answer);
        });
        const qsizetype before = fetchAssets(Image).size();
        std::optional<std::pair<bool, std::optional<ChangeError>>> got;
        deleteAssets(ids, this, [&](bool ok, std::optional<ChangeError> error) { got = {ok, error}; });
        QTRY_VERIFY(got);
        // The confirmation refers to local variables of this test, so it has to be taken back
        // before they go out of scope.
        setDeleteConfirmation({});
        QCOMPARE(got->first, success);
        QCOMPARE(got->second.has_value(), code != 0);
        if (code) {
            QCOMPARE(got->second->domain, QStringLiteral("PHPhotosErrorDomain"));
            QCOMPARE(got->second->code, code);
            // The message is compared word for word, in German and with the code in it.
            QCOMPARE(got->second->localizedDescription,
                     QStringLiteral("Der Vorgang konnte nicht abgeschlossen werden. (PHPhotosErrorDomain-Fehler %1.)")
                         .arg(code));
        }
        // The condition as a whole selects the count: with no rule or with "ask" the number of
        // ids, otherwise 0, since "allow", "deny" and the errors must not bring up a question.
        QCOMPARE(asked, rule.isEmpty() || rule == QStringLiteral("ask") ? int(ids.size()) : 0);
        QCOMPARE(fetchAssets(Image).size(), success ? before - ids.size() : before);
        // One line per attempt, refused ones included, with the ids separated by tabs in the order
        // they were passed.
        QVERIFY(events().contains(QStringLiteral("\tphotos\tdelete\t") + outcome + QLatin1Char('\t') + ids.join('\t')
                                  + QLatin1Char('\n')));
        // The files stay.
        QVERIFY(QFile::exists(libraryPath() + QStringLiteral("/originals/deep.png")));
    }

    void missingOrCorruptDatabase()
    {
        // The database is set aside rather than deleted, and brought back at the end for the tests
        // that follow.
        QFile::rename(libraryPath() + QStringLiteral("/database/Photos.sqlite"),
                      libraryPath() + QStringLiteral("/database/kept"));
        QVERIFY(fetchAssets(Image).isEmpty());
        QCOMPARE(countAssets(Image), 0);
        QFile corrupt(libraryPath() + QStringLiteral("/database/Photos.sqlite"));
        corrupt.open(QIODevice::WriteOnly);
        // 8192 bytes of one letter have the length of a small database but not SQLite's header, so
        // opening the file is not enough to notice; the first query has to fail cleanly too.
        corrupt.write(QByteArray(8192, 'x'));
        corrupt.close();
        QVERIFY(fetchAssets(Image).isEmpty());
        // With nothing to fetch, assetById hands over a bare asset with the right id, so the
        // resource lookup and the picture request each meet the broken database themselves.
        QVERIFY(resources(assetById(QStringLiteral("plain"))).isEmpty());
        QVERIFY(picture(QStringLiteral("plain")).isNull());
        QFile::remove(libraryPath() + QStringLiteral("/database/Photos.sqlite"));
        // A database reached through a link is never opened.
        QVERIFY(::symlink("kept", QFile::encodeName(libraryPath() + QStringLiteral("/database/Photos.sqlite"))) == 0);
        QVERIFY(fetchAssets(Image).isEmpty());
        QFile::remove(libraryPath() + QStringLiteral("/database/Photos.sqlite"));
        QFile::rename(libraryPath() + QStringLiteral("/database/kept"),
                      libraryPath() + QStringLiteral("/database/Photos.sqlite"));
        // Shows that none of the failures before is remembered: the library is readable as soon as
        // its file is back.
        QVERIFY(!fetchAssets(Image).isEmpty());
    }

    void renditionSizes()
    {
        using PhotoDecoding::Fit;
        // 3000 becomes 64 and 4000 becomes 85.33, rounded up to 86; rounding down would be a pixel
        // short of covering in other cases. Fitting into 300 × 300 gives 300 × 225 without a
        // remainder.
        QCOMPARE(PhotoDecoding::renditionSize({4000, 3000}, {64, 64}, Fit::Fill), QSize(86, 64));
        QCOMPARE(PhotoDecoding::renditionSize({3000, 4000}, {64, 64}, Fit::Fill), QSize(64, 86));
        QCOMPARE(PhotoDecoding::renditionSize({4000, 3000}, {300, 300}, Fit::Fit), QSize(300, 225));
        // Smaller than the target, so it keeps its size: a rendition is never enlarged here. The
        // same holds for the strip of 10000 × 10, whose 10 rows would have to grow to cover 64.
        QCOMPARE(PhotoDecoding::renditionSize({40, 30}, {64, 64}, Fit::Fill), QSize(40, 30));
        QCOMPARE(PhotoDecoding::renditionSize({10000, 10}, {64, 64}, Fit::Fill), QSize(10000, 10));
        // A side of 0 has no proportions, and the answer is an invalid size instead of a division
        // by zero.
        QCOMPARE(PhotoDecoding::renditionSize({0, 10}, {64, 64}, Fit::Fill), QSize());
    }

    // What a HEIF file's grids and overlays say they make, against its picture's size.
    void derivedPictureSizes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("fits");
        // Builds the file when the data is set up, which needs the configuration and the tile that
        // initTestCase took from photo.heic.
        const auto row = [&](const char *name, const Derived &derived, QSize picture, bool fits) {
            QTest::newRow(name) << derivedHeif(derived, picture, m_hvcC, m_tile) << picture << fits;
        };
        // The fuzzing's file: each side under libheif's limit of the picture's longer side, 777 MP.
        row("grid beyond the picture's height", {"grid", {26995, 28773}}, {63248, 12}, false);
        // Each side fits its picture's 63248, so here the area alone, about 777 million pixels, is
        // what goes too far.
        row("grid beyond MaxPixels", {"grid", {26995, 28773}, true}, {63248, 63248}, false);
        // 70000 doesn't fit into 16 bits. Reading just the lower half of the number would give
        // 4464, so the row needs the flag for 32-bit sides to be honoured.
        row("grid beyond the picture's width, 32-bit", {"grid", {70000, 48}, true}, {64, 48}, false);
        row("grid over two extents", {"grid", {64, 64}, false, true}, {64, 48}, false);
        row("overlay beyond the picture", {"iovl", {80, 48}}, {64, 48}, false);
        // One row too many, the smallest excess there can be, set against the exact fits further
        // down.
        row("overlay beyond the picture, 32-bit", {"iovl", {64, 49}, true}, {64, 48}, false);
        row("grid of the picture's size", {"grid", {64, 48}}, {64, 48}, true);
        row("grid of the picture's size, 32-bit, over two extents", {"grid", {64, 48}, true, true}, {64, 48}, true);
        row("overlay of the picture's size", {"iovl", {64, 48}}, {64, 48}, true);
        // What cannot be read does not fit: libheif reads more than this check would.
        row("grid cut before its height", {"grid", {26995, 28773}, false, false, 7}, {63248, 12}, false);
        // The same oversized grid, now with a data reference of 255. An item with a reference must
        // still be measured, and the row after this one shows that the reference alone is no
        // reason to refuse.
        row("grid beyond the picture, with a data reference", {"grid", {26995, 28773}, false, false, -1, 255},
            {63248, 12}, false);
        row("grid of the picture's size, with a data reference", {"grid", {64, 48}, false, false, -1, 255}, {64, 48},
            true);
    }

    void derivedPictureSizes()
    {
        QFETCH(QByteArray, file);
        QFETCH(QSize, picture);
        QFETCH(bool, fits);
        // Item 2 is the derived item in each file that derivedHeif builds.
        QCOMPARE(PhotoDecoding::heifDerivedPicturesFit(file, 2, picture), fits);
    }

    // PNGs that Qt 6.4 reads or scales wrongly: a 16-bit one with a transparent colour, and one of
    // indexed colours whose palette is half transparent.
    void pngsWithTransparency()
    {
        using PhotoDecoding::decodeImage;
        using PhotoDecoding::Fit;
        // An empty target asks for the full size. Converting to ARGB32 gives one layout to probe,
        // whichever format the decoder chose.
        const QImage deep = decodeImage(deepTransparentPng(), {}, Fit::Fit).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(deep.size(), QSize(2, 1));
        QCOMPARE(qAlpha(deep.pixel(0, 0)), 0);
        QCOMPARE(deep.pixel(1, 0), qRgba(158, 158, 158, 255));
        QImage indexed(64, 64, QImage::Format_Indexed8);
        // Both colours have the same alpha of 128, so any change of alpha after scaling comes from
        // the scaling and not from mixing the two.
        indexed.setColorTable({qRgba(174, 28, 40, 128), qRgba(33, 70, 139, 128)});
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                indexed.setPixel(x, y, y < 32 ? 0 : 1);
        const QImage small = decodeImage(encoded(indexed, "png"), {16, 16}, Fit::Fit);
        QCOMPARE(small.size(), QSize(16, 16));
        // The colours meet at row 8 of 16. Rows 2 and 13 are far enough from it that smoothing
        // doesn't mix them in, and the tolerances cover the rounding of half-transparent colours.
        const QColor top = QColor::fromRgba(small.pixel(8, 2)), bottom = QColor::fromRgba(small.pixel(8, 13));
        QVERIFY2(std::abs(top.alpha() - 128) <= 2 && std::abs(top.red() - 174) <= 3,
                 qPrintable(top.name(QColor::HexArgb)));
        QVERIFY2(std::abs(bottom.alpha() - 128) <= 2 && std::abs(bottom.blue() - 139) <= 3,
                 qPrintable(bottom.name(QColor::HexArgb)));
    }

    // HEIF as cameras and tools write it: sides that are no whole number of the codec's blocks,
    // brands of sequences and newer features, a larger picture beside the primary one, and a
    // thumbnail whose item claims another size than it decodes to.
    void heifAsWritten()
    {
        using PhotoDecoding::decodeImage;
        using PhotoDecoding::Fit;
        const QString png = m_media.filePath(QStringLiteral("uneven.png"));
        halves(60, 44).save(png);
        const QString heic = m_media.filePath(QStringLiteral("uneven.heic"));
        QVERIFY(run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-t"),
                                                 QStringLiteral("30"), png, QStringLiteral("-o"), heic}));
        const QByteArray uneven = TestFiles::readFile(heic);
        // Coded as 64 × 48: the picture and its thumbnail.
        for (const QSize target : {QSize(), QSize(30, 30)}) {
            const QImage image = decodeImage(uneven, target, Fit::Fit);
            // 60 × 44 is what the file shows; 64 × 48 would mean that the filling of the last
            // blocks had been left in. At 30 × 30 the result is 30 × 22.
            QCOMPARE(image.size(), target.isEmpty() ? QSize(60, 44) : QSize(30, 22));
            QVERIFY(QColor(image.pixel(2, image.height() / 2)).red() > 200);
        }
        for (const char *brand : {"msf1", "mif2", "heis"}) {
            // Replaces the major brand alone, four bytes at offset 8. The list of compatible
            // brands and everything behind it stay as heif-enc wrote them.
            const QByteArray branded = uneven.left(8) + brand + uneven.mid(12);
            QVERIFY2(decodeImage(branded, {}, Fit::Fit).size() == QSize(60, 44), brand);
        }
        // A grid twice the primary picture's width beside it: only what is decoded is measured.
        const QByteArray beside = derivedHeif({"grid", {128, 48}, false, false, -1, 0, true}, {64, 48}, m_hvcC, m_tile);
        // Asked about item 1, the check passes although the file also holds a grid of 128 × 48.
        // Asked about item 2, that very grid is beyond its picture. Decoding goes by item 1 and
        // gives its 64 × 64.
        QVERIFY(PhotoDecoding::heifDerivedPicturesFit(beside, 1, {64, 64}));
        QVERIFY(!PhotoDecoding::heifDerivedPicturesFit(beside, 2, {64, 48}));
        QCOMPARE(decodeImage(beside, {}, Fit::Fit).size(), QSize(64, 64));
        // Unless it is the primary picture's alpha plane, which is decoded with it.
        const QByteArray alpha =
            derivedHeif({"grid", {128, 48}, false, false, -1, 0, true, "auxl"}, {64, 48}, m_hvcC, m_tile);
        // The extra "auxl" link from item 2 to item 1 makes the difference to the file before:
        // measuring item 1 now has to include the grid.
        QVERIFY(!PhotoDecoding::heifDerivedPicturesFit(alpha, 1, {64, 64}));
        // The thumbnail's size box says 64 × 48, its picture is 32 × 24: the picture is decoded.
        QByteArray lying = TestFiles::readFile(libraryPath() + QStringLiteral("/originals/thumbnailed.heic"));
        // Looks for the size box of 32 × 24: its name, four bytes of version and flags, then 0x20
        // and 0x18. The sides begin 8 bytes in, where 0x40 and 0x30, or 64 × 48, are put in their
        // place without moving anything.
        const qsizetype thumbnailSize = lying.indexOf(QByteArray("ispe\0\0\0\0\0\0\0\x20\0\0\0\x18", 16));
        QVERIFY(thumbnailSize > 0);
        lying.replace(thumbnailSize + 8, 8, QByteArray("\0\0\0\x40\0\0\0\x30", 8));
        // At 32 × 32 the thumbnail would have been just right by its true size, so this is the
        // target at which a decoder might use it. The result must come from the picture, reduced
        // to 32 × 24.
        for (const QSize target : {QSize(), QSize(32, 32)}) {
            const QImage image = decodeImage(lying, target, Fit::Fit);
            QCOMPARE(image.size(), target.isEmpty() ? QSize(64, 48) : QSize(32, 24));
        }
    }

    // Grey HEIF, and HEIF with a transparency plane (itself a grey picture): the picture in its
    // greys, and shown with its transparency.
    void heifGreyAndTransparent()
    {
        using PhotoDecoding::decodeImage;
        using PhotoDecoding::Fit;
        QImage grey(64, 48, QImage::Format_Grayscale8);
        // 40 and 220 stay clear of both ends of the range, so that a wrong expansion of studio
        // range to full range would move the values.
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                grey.scanLine(y)[x] = x < 32 ? 40 : 220;
        QImage clear = halves(64, 48).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < clear.height(); ++y)
            for (int x = 0; x < 32; ++x)
                clear.setPixel(x, y, qRgba(255, 0, 0, 0));
        const QString greyPng = m_media.filePath(QStringLiteral("grey.png"));
        const QString clearPng = m_media.filePath(QStringLiteral("clear.png"));
        QVERIFY(grey.save(greyPng) && clear.save(clearPng));
        const QString greyHeic = m_media.filePath(QStringLiteral("grey.heic"));
        const QString clearHeic = m_media.filePath(QStringLiteral("clear.heic"));
        for (const auto &[from, to] : {std::pair(greyPng, greyHeic), std::pair(clearPng, clearHeic)})
            QVERIFY(run(QStringLiteral("heif-enc"),
                        {QStringLiteral("-q"), QStringLiteral("95"), from, QStringLiteral("-o"), to}));
        for (const QSize target : {QSize(), QSize(32, 32)}) {
            const QImage shownGrey = decodeImage(TestFiles::readFile(greyHeic), target, Fit::Fit);
            QCOMPARE(shownGrey.size(), target.isEmpty() ? QSize(64, 48) : QSize(32, 24));
            // The points at one and at seven eighths of the width are far from the edge in the
            // middle, in the full size as in the reduced one.
            const QRgb dark = shownGrey.pixel(shownGrey.width() / 8, shownGrey.height() / 2);
            const QRgb light = shownGrey.pixel(shownGrey.width() * 7 / 8, shownGrey.height() / 2);
            QVERIFY2(qAbs(qGray(dark) - 40) <= 6 && qAbs(qGray(light) - 220) <= 6,
                     qPrintable(QStringLiteral("%1 and %2").arg(qGray(dark)).arg(qGray(light))));
            // All channels have to be equal; the tolerance above is for the brightness only. A
            // colour cast would mean that missing colour planes had been read as something else.
            QVERIFY(qRed(dark) == qGreen(dark) && qGreen(dark) == qBlue(dark));

            const QImage shownClear =
                decodeImage(TestFiles::readFile(clearHeic), target, Fit::Fit).convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(shownClear.size(), target.isEmpty() ? QSize(64, 48) : QSize(32, 24));
            QVERIFY(shownClear.hasAlphaChannel());
            // The alpha plane is coded with loss like the picture, hence 8 and 247 instead of
            // exactly 0 and 255. The colour is checked only where the picture is opaque.
            QVERIFY(qAlpha(shownClear.pixel(shownClear.width() / 8, shownClear.height() / 2)) <= 8);
            const QRgb blue = shownClear.pixel(shownClear.width() * 7 / 8, shownClear.height() / 2);
            QVERIFY(qAlpha(blue) >= 247 && qBlue(blue) > 200 && qRed(blue) < 50);
        }
    }

    // Stray bytes after the picture's last block, before the marker that ends it (as webcams and
    // some cameras write them): libjpeg skips them, and the picture is whole, pixel for pixel. A
    // picture cut short still gives none (damagedOrForbiddenGiveNoPicture).
    void jpegStrayBytesBeforeAMarker()
    {
        const QByteArray jpeg = encoded(halves(400, 200), "jpeg");
        QVERIFY(jpeg.endsWith("\xff\xd9"));
        // The 100 bytes go between the coded data and the end marker, the last two bytes of the
        // file. None of them is 0xff, so they can't be taken for a marker themselves.
        const QByteArray stray = jpeg.left(jpeg.size() - 2) + QByteArray(100, '\x5a') + jpeg.right(2);
        for (const QSize target : {QSize(), QSize(100, 100)}) {
            const QImage clean = PhotoDecoding::decodeImage(jpeg, target, PhotoDecoding::Fit::Fit);
            QVERIFY(!clean.isNull());
            // Equality of whole images, not of samples: the stray bytes may not change even one
            // pixel of the last blocks.
            QCOMPARE(PhotoDecoding::decodeImage(stray, target, PhotoDecoding::Fit::Fit), clean);
        }
    }

    // A stream in the studio range without a colour box beside it, as most encoders but Apple's write
    // it (heif-enc writes the full range): black and white come out as black and white, not as the
    // greys of 16 and 235.
    void heifColoursAsTheirStreamSays()
    {
        const QString stream = m_media.filePath(QStringLiteral("studio.hevc"));
        QVERIFY(
            run(QStringLiteral("ffmpeg"),
                {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"),
                 QStringLiteral("color=c=black:size=64x64,drawbox=x=32:y=0:w=32:h=64:color=white:t=fill"),
                 QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("libx265"),
                 QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-x265-params"),
                 QStringLiteral("log-level=none"), QStringLiteral("-f"), QStringLiteral("hevc"), stream}));
        // libx265 writes a bare stream of start codes, which is repacked here into a HEIF file
        // with the stream's own parameter sets. No colour box is added, so the range is stated in
        // the stream or nowhere.
        const QByteArray studio = heifOfStream(TestFiles::readFile(stream), m_hvcC);
        for (const QSize target : {QSize(), QSize(32, 32)}) {
            const QImage image = PhotoDecoding::decodeImage(studio, target, PhotoDecoding::Fit::Fit);
            QVERIFY(!image.isNull());
            const int dark = qGray(image.pixel(image.width() / 8, image.height() / 2));
            const int light = qGray(image.pixel(image.width() * 7 / 8, image.height() / 2));
            // Without the expansion to full range black would read 16 and white 235, and both
            // limits would be missed. The 6 levels left are for coding and rounding.
            QVERIFY2(dark <= 6 && light >= 249, qPrintable(QStringLiteral("%1 and %2").arg(dark).arg(light)));
        }
    }

    // Turns and crops listed before the picture's size: libheif 1.15 reports the size before them
    // and decodes after them. The picture comes out turned and cropped; a crop larger than its
    // picture says another picture and gives none.
    void heifTransformsBeforeTheirSize_data()
    {
        QTest::addColumn<QByteArrayList>("transforms");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QPoint>("red");  // a point of the red half, as shown
        QTest::addColumn<QPoint>("blue"); // and of the blue one
        // The tile is red left and blue right; a quarter turn anticlockwise puts the red below.
        const QByteArray quarter = box("irot", QByteArray(1, '\1')), threeQuarters = box("irot", QByteArray(1, '\3'));
        // The crop takes columns 16 to 47 and rows 20 to 43 of the 64 × 64 tile. The border
        // between red and blue at column 32 lands at 16 of 32, and the points at 4 and 28 lie on
        // either side of it.
        QTest::newRow("a crop") << QByteArrayList{cleanAperture({32, 24})} << QSize(32, 24) << QPoint(4, 12)
                                << QPoint(28, 12);
        QTest::newRow("a crop, then a turn")
            << QByteArrayList{cleanAperture({32, 24}), quarter} << QSize(24, 32) << QPoint(12, 28) << QPoint(12, 4);
        // Cropped and then turned clockwise, the left side comes to the top. The probed points are
        // those of the quarter turn swapped, so a turn in the wrong direction fails although the
        // size is the same.
        QTest::newRow("a crop, then three quarters of a turn") << QByteArrayList{cleanAperture({32, 24}), threeQuarters}
                                                               << QSize(24, 32) << QPoint(12, 4) << QPoint(12, 28);
        // Here the crop is given in the turned picture, 24 wide and 32 high. Applied in the wrong
        // order it would cut another shape.
        QTest::newRow("a turn, then a crop")
            << QByteArrayList{quarter, cleanAperture({24, 32})} << QSize(24, 32) << QPoint(12, 28) << QPoint(12, 4);
        // The expected 0 × 0 is the size of a null image, so the row demands that nothing is
        // decoded.
        QTest::newRow("a crop larger than the picture")
            << QByteArrayList{cleanAperture({128, 96})} << QSize(0, 0) << QPoint() << QPoint();
    }

    void heifTransformsBeforeTheirSize()
    {
        QFETCH(QByteArrayList, transforms);
        QFETCH(QSize, shown);
        QFETCH(QPoint, red);
        QFETCH(QPoint, blue);
        const QByteArray file = transformedHeif(m_hvcC, m_tile, transforms);
        const QImage image = PhotoDecoding::decodeImage(file, {}, PhotoDecoding::Fit::Fit);
        QCOMPARE(image.size(), shown);
        // The null result has been compared by its size already, and it has no pixels to probe.
        if (image.isNull())
            return;
        QVERIFY(QColor(image.pixel(red)).red() > 200 && QColor(image.pixel(red)).blue() < 60);
        QVERIFY(QColor(image.pixel(blue)).blue() > 200 && QColor(image.pixel(blue)).red() < 60);
        // A rendition is measured by the picture as shown.
        QCOMPARE(PhotoDecoding::decodeImage(file, {16, 16}, PhotoDecoding::Fit::Fill).size(),
                 PhotoDecoding::renditionSize(shown, {16, 16}, PhotoDecoding::Fit::Fill));
    }

    // Orientations as cameras and converters write them: EXIF in a WebP, a PNG and a TIFF file, and
    // a JPEG's behind stray bytes between its segments (which libjpeg skips with a warning).
    void orientationsOfEveryFormat_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QImage source = halves(40, 20);
        // Orientation 6 needs a quarter turn clockwise to be shown upright. All rows use it on the
        // same source, so one set of checks serves every format.
        QTest::newRow("WebP") << webpWithOrientation(encoded(source, "webp"), source.size(), 6);
        QTest::newRow("PNG") << pngWithOrientation(encoded(source, "png"), 6);
        // ImageMagick's, big-endian and compressed as a camera's.
        const QString png = m_media.filePath(QStringLiteral("halves.png")), tiff = m_media.filePath("turned.tif");
        QVERIFY(source.save(png));
        // The option only records the orientation RightTop, which is 6; the pixels are stored as
        // they are in the source.
        QVERIFY(run(QStringLiteral("convert"),
                    {png, QStringLiteral("-compress"), QStringLiteral("lzw"), QStringLiteral("-define"),
                     QStringLiteral("tiff:endian=msb"), QStringLiteral("-orient"), QStringLiteral("RightTop"), tiff}));
        QTest::newRow("TIFF") << TestFiles::readFile(tiff);
        // After the header segment, before the orientation's.
        const QByteArray jpeg = encoded(source, "jpeg");
        QCOMPARE(jpeg.mid(2, 2), QByteArray("\xff\xe0"));
        // Two bytes of start marker, two of the segment's marker and the length, which counts
        // itself. The result is the offset of the first byte behind the first segment.
        const qsizetype header = 4 + qFromBigEndian<quint16>(jpeg.constData() + 4);
        // withOrientation keeps the first two bytes it is given and inserts its segment after
        // them. It is handed the last two bytes of the header segment in place of a start marker,
        // and these are cut off again, which leaves the new segment followed by the rest of the
        // file.
        const QByteArray turned = withOrientation(jpeg.mid(header - 2), 6).mid(2);
        // The stray bytes contain ff 00, which is not a marker. A search for the orientation that
        // stopped at any 0xff, or gave up where no marker stands, would miss the segment behind
        // them.
        QTest::newRow("JPEG with stray bytes") << jpeg.left(header) + QByteArray("\0\x01\x02\xff\0\x03", 6) + turned;
    }

    void orientationsOfEveryFormat()
    {
        QFETCH(QByteArray, file);
        using PhotoDecoding::decodeImage;
        using PhotoDecoding::Fit;
        // A quarter turn clockwise: red above, blue below.
        const QImage image = decodeImage(file, {}, Fit::Fit);
        // 40 × 20 becomes 20 × 40, so a file whose orientation is ignored already fails by its
        // size.
        QCOMPARE(image.size(), QSize(20, 40));
        QVERIFY(QColor(image.pixel(10, 5)).red() > 200 && QColor(image.pixel(10, 5)).blue() < 60);
        QVERIFY(QColor(image.pixel(10, 35)).blue() > 200 && QColor(image.pixel(10, 35)).red() < 60);
        QCOMPARE(decodeImage(file, {10, 10}, Fit::Fit).size(), QSize(5, 10));
        // jpegOrientation answers for JPEG data alone and gives 1, upright, for the other formats,
        // although their pictures are turned all the same.
        QCOMPARE(PhotoDecoding::jpegOrientation(file), file.startsWith("\xff\xd8") ? 6 : 1);
    }

    void gridsDecodeWithinTheirPicture()
    {
        // Taller than the picture, yet within libheif's limit of its longer side.
        const QByteArray taller = derivedHeif({"grid", {64, 64}}, {64, 48}, m_hvcC, m_tile);
        // The grid says 64 × 64 while the file's size says 64 × 48. The same file with a grid of
        // 48 rows decodes, so the difference in height is the sole reason for the refusal.
        QVERIFY(PhotoDecoding::decodeImage(taller, {}, PhotoDecoding::Fit::Fit).isNull());
        const QByteArray fitting = derivedHeif({"grid", {64, 48}}, {64, 48}, m_hvcC, m_tile);
        QCOMPARE(PhotoDecoding::decodeImage(fitting, {}, PhotoDecoding::Fit::Fit).size(), QSize(64, 48));
    }

    // An original that is a FIFO, a link to /dev/zero, unreadable or empty: every request for a
    // picture or a player item ends, without one; the decoders go on with the next asset.
    void hostileOriginalsNeverHoldTheDecoders()
    {
        QList<std::pair<Asset, const char *>> hostile;
        {
            // Adds to the library that is there instead of writing a new one. The inner block
            // closes the writer's connection before the first picture is asked for.
            LibraryWriter library(libraryPath(), false);
            int n = 0;
            for (Hostile kind : {Hostile::Fifo, Hostile::LinkToZero, Hostile::Unreadable, Hostile::Empty}) {
                // Each kind is tried as a photo and as a video, eight assets in all. Every insert
                // is complete when it returns, so assetById finds the new asset at once.
                for (const MediaType type : {Image, Video}) {
                    const QString id = QStringLiteral("hostile %1").arg(++n);
                    const QString file =
                        QStringLiteral("originals/hostile-%1.%2").arg(n).arg(type == Image ? "jpg" : "mov");
                    QVERIFY(makeHostile(library.path() + QLatin1Char('/') + file, kind));
                    library.asset(id, type, QStringLiteral("2024-04-01T00:00:00Z"), 160, 120, 0, {},
                                  type == Video ? 1.0 : 0.0);
                    library.resource(id, type == Image ? PhotoResource : VideoResource, file, QStringLiteral("1000"));
                    hostile.append({assetById(id, type), nameOf(kind)});
                }
            }
        }
        // Root may read a file in spite of its permissions, so as root a picture is tolerated
        // here; that the request ends is demanded all the same.
        const bool root = ::geteuid() == 0;
        for (const auto &[asset, kind] : hostile) {
            const QString what = asset.localIdentifier + QStringLiteral(", ") + QLatin1String(kind);
            bool done = false;
            QImage final;
            requestImage(asset, QSize(64, 64), ContentMode::AspectFill, ImageRequestOptions{}, this,
                         [&](const QImage &image, bool degraded) {
                             // The default options may deliver a rough picture first; only the
                             // final answer counts.
                             if (!degraded) {
                                 final = image;
                                 done = true;
                             }
                         });
            QTRY_VERIFY2_WITH_TIMEOUT(done, qPrintable(what), 20000);
            QVERIFY2(final.isNull() || root, qPrintable(what));
            if (asset.mediaType == Video) {
                std::optional<std::optional<QString>> item;
                requestPlayerItem(asset, false, this, [&](std::optional<QString> file) { item = file; });
                QTRY_VERIFY2_WITH_TIMEOUT(item.has_value(), qPrintable(what), 20000);
                QVERIFY2(!*item, qPrintable(what));
            }
        }
        // An ordinary picture after all the others. It would not arrive if one of those requests
        // still held a decoder.
        QVERIFY(!picture(QStringLiteral("plain")).isNull());
    }

    // The database or a journal beside it as a FIFO, a link to /dev/zero or an unreadable file: the
    // library reads as empty at once; the database itself back, it reads again.
    void hostileDatabaseFilesNeverHoldTheLibrary()
    {
        const QString database = libraryPath() + QStringLiteral("/database/Photos.sqlite");
        const QString kept = libraryPath() + QStringLiteral("/database/kept");
        QVERIFY(QFile::rename(database, kept));
        for (Hostile kind : {Hostile::Fifo, Hostile::LinkToZero, Hostile::Unreadable}) {
            QVERIFY(makeHostile(database, kind));
            // The permissions don't stop root, so there is nothing to check in that case.
            if (kind == Hostile::Unreadable && ::geteuid() == 0)
                continue;
            // endsWithin runs the fetch with the kind's name as its label. A plain call that
            // waited on a FIFO would block the whole test instead of failing it.
            QVERIFY2(endsWithin([] { return fetchAssets(Image); }, nameOf(kind)).isEmpty(), nameOf(kind));
            QCOMPARE(endsWithin([] { return countAssets(Image); }, nameOf(kind)), 0);
        }
        QFile::remove(database);
        QVERIFY(QFile::rename(kept, database));
        for (const char *journal : {"-journal", "-wal"}) {
            // The database itself is good again at this point; the FIFO beside it under the name
            // of a journal is alone responsible for the empty result.
            QVERIFY(makeHostile(database + QLatin1String(journal), Hostile::Fifo));
            QVERIFY2(endsWithin([] { return fetchAssets(Image); }, journal).isEmpty(), journal);
            // Removed at once, so that the second name is tested by itself and the last check
            // finds the library as it was.
            QFile::remove(database + QLatin1String(journal));
        }
        QVERIFY(!fetchAssets(Image).isEmpty());
    }
};

// Supplies main() with an application object, whose event loop the answers come through. The moc
// output is included below because the class with Q_OBJECT is defined in a source file and not in
// a header.
QTEST_MAIN(PhotoLibraryTest)
#include "PhotoLibraryTest.moc"
