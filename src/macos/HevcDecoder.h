#pragma once

// HEVC pictures of HEIF files decoded by FFmpeg's decoder instead of libde265, which took about a
// quarter longer for a 12-MP photo (the same pixels: HEVC decoding is exact): libheif still reads
// the file, puts the tiles of a grid together and applies its crops, turns and mirrorings.
// Registered once for the whole process, above libheif's own decoder in rank; safe to call from
// any thread.
namespace HevcDecoder {

void registerWithLibheif();

} // namespace HevcDecoder
