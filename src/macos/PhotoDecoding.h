#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Pictures of the photo library's files, decoded no larger than needed: JPEG scaled while it is
// decoded (1/8 to 8/8), HEIF (heic, mif1, sequences …) through libheif, 16-bit PNGs with a
// transparent colour through libpng, other PNGs and the rest through Qt, a video's first frame
// through FFmpeg, turned as its display matrix says. Orientation is applied; a JPEG's embedded
// thumbnail is never used, since it may be stale; a HEIF file's thumbnail item of the picture's
// shape stands in where it covers the rendition and decodes at the size it says. Decodes of large
// pictures share a quarter of the machine's memory and wait for their share. Any damage gives a
// null image rather than a wrong picture. Safe on any thread.
namespace PhotoDecoding {

enum class Fit {
    // The smallest rendition, uncropped, that covers the target (the target's both sides).
    Fill,
    // The largest rendition, uncropped, that fits inside the target.
    Fit,
};

// Pictures of more pixels than this are refused before any decoding.
constexpr qint64 MaxPixels = 200'000'000;
// Files larger than this are refused.
constexpr qint64 MaxFileBytes = 1'000'000'000;

// The size of the rendition of a picture of `source` pixels for `target`: never larger than the
// source, at least 1 × 1.
QSize renditionSize(QSize source, QSize target, Fit fit);

// Whether the HEIF item `decoded` of a file's bytes, where it is a grid or an overlay, and every
// grid and overlay it is made of, make a picture no larger than `bound` in each side and no more
// than MaxPixels; false where the size of one cannot be read. Other items are not looked at.
bool heifDerivedPicturesFit(const QByteArray &bytes, quint32 decoded, QSize bound);

// A still picture from its file's bytes, whatever its name says. `rough`: the decoder's scaled
// output as it comes, without the final smooth scaling (a first, quick delivery); null for a HEIF
// file without a thumbnail, whose one decode is the full one.
QImage decodeImage(const QByteArray &bytes, QSize target, Fit fit, bool rough = false);

// The first frame of the video in the open file `fd` (read from its start, not closed), scaled
// as decodeImage() does. Null when the file has no picture or cannot be decoded.
QImage decodeVideoFrame(int fd, QSize target, Fit fit);

// Whether the open file `fd` is a video whose first frame decodes.
bool isPlayableVideo(int fd);

// Whether the bytes are a PNG of 16-bit samples with a transparent colour, which Qt 6.4 reads
// wrongly (it makes the transparent colour opaque and garbles other pixels).
bool isDeepTransparentPng(const QByteArray &bytes);
// Such a PNG read through libpng, as 16-bit RGBA; null for any other file or a damaged one.
QImage decodeDeepTransparentPng(const QByteArray &bytes);

// `image` scaled smoothly to `size`; a picture of indexed colours keeps its palette's alpha.
QImage smoothlyScaled(const QImage &image, QSize size);

// The EXIF orientation (1–8) of a JPEG's bytes, 1 when it has none.
int jpegOrientation(const QByteArray &bytes);

} // namespace PhotoDecoding
