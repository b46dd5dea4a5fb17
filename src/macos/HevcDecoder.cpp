#include "HevcDecoder.h"

#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace HevcDecoder {

namespace {

const char Empty[] = "";

heif_error failure(heif_error_code code, heif_suberror_code sub = heif_suberror_Unspecified)
{
    return {code, sub, Empty};
}

constexpr heif_error Done{heif_error_Ok, heif_suberror_Unspecified, Empty};

// The NAL units libheif hands over (each after a 4-byte length: the parameter sets, then the
// picture's slices), rewritten with start codes, which is what FFmpeg's decoder reads without
// any configuration record.
struct Decoder {
    std::vector<uint8_t> stream;
};

const char *pluginName() { return "FFmpeg HEVC decoder"; }

int supports(heif_compression_format format)
{
    // Above libde265's 100, so that this one is chosen.
    return format == heif_compression_HEVC ? 200 : 0;
}

heif_error newDecoder(void **decoder)
{
    *decoder = new Decoder;
    return Done;
}

void freeDecoder(void *decoder) { delete static_cast<Decoder *>(decoder); }

heif_error pushData(void *raw, const void *data, size_t size)
{
    auto *decoder = static_cast<Decoder *>(raw);
    const auto *bytes = static_cast<const uint8_t *>(data);
    size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return failure(heif_error_Decoder_plugin_error, heif_suberror_End_of_data);
        const size_t length =
            size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | size_t(bytes[at + 3]);
        at += 4;
        if (length > size - at)
            return failure(heif_error_Decoder_plugin_error, heif_suberror_End_of_data);
        static constexpr uint8_t StartCode[] = {0, 0, 0, 1};
        decoder->stream.insert(decoder->stream.end(), std::begin(StartCode), std::end(StartCode));
        decoder->stream.insert(decoder->stream.end(), bytes + at, bytes + at + length);
        at += length;
    }
    return Done;
}

struct CodecContext {
    AVCodecContext *context = nullptr;
    ~CodecContext() { avcodec_free_context(&context); }
};
struct Packet {
    AVPacket *packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};
struct Frame {
    AVFrame *frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};

// Whether each component of the format lies alone in its own plane, in that plane's order, as
// libheif keeps its channels: grey (one plane, which FFmpeg does not call "planar") or Y, Cb, Cr.
bool planeForEachComponent(const AVPixFmtDescriptor &format)
{
    for (int c = 0; c < format.nb_components; ++c) {
        if (format.comp[c].plane != c || format.comp[c].offset != 0 || format.comp[c].shift != 0)
            return false;
    }
    return true;
}

// The decoded frame as a libheif picture of the same planes: 8 bits, or 9 to 16 in two bytes of
// the machine's order, as libheif keeps them. A transparency plane is such a grey picture too.
heif_error toHeif(const AVFrame *frame, heif_image **out)
{
    const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!format || (format->flags & AV_PIX_FMT_FLAG_RGB) || (format->flags & AV_PIX_FMT_FLAG_ALPHA)
        || (format->flags & AV_PIX_FMT_FLAG_BE) || (format->flags & AV_PIX_FMT_FLAG_PAL)
        || (format->flags & AV_PIX_FMT_FLAG_BITSTREAM) || (format->flags & AV_PIX_FMT_FLAG_HWACCEL)
        || (format->nb_components != 1 && format->nb_components != 3) || !planeForEachComponent(*format))
        return failure(heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion);
    const int depth = format->comp[0].depth;
    const int bytesPerSample = depth > 8 ? 2 : 1;
    if (depth < 8 || depth > 16 || format->comp[0].step != bytesPerSample)
        return failure(heif_error_Unsupported_feature, heif_suberror_Unsupported_bit_depth);
    const bool mono = format->nb_components == 1;
    heif_chroma chroma = heif_chroma_monochrome;
    if (!mono) {
        const int w = format->log2_chroma_w, h = format->log2_chroma_h;
        chroma = w == 1 && h == 1   ? heif_chroma_420
                 : w == 1 && h == 0 ? heif_chroma_422
                 : w == 0 && h == 0 ? heif_chroma_444
                                    : heif_chroma_undefined;
        if (chroma == heif_chroma_undefined)
            return failure(heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion);
    }
    heif_image *image = nullptr;
    heif_error error = heif_image_create(frame->width, frame->height,
                                         mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma, &image);
    if (error.code != heif_error_Ok)
        return error;
    std::unique_ptr<heif_image, decltype(&heif_image_release)> owned(image, heif_image_release);
    static constexpr heif_channel Channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < format->nb_components; ++c) {
        const int plane = format->comp[c].plane;
        if (format->comp[c].depth != depth || format->comp[c].step != bytesPerSample || !frame->data[plane])
            return failure(heif_error_Unsupported_feature, heif_suberror_Unsupported_bit_depth);
        const int width = c == 0 ? frame->width : AV_CEIL_RSHIFT(frame->width, format->log2_chroma_w);
        const int height = c == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, format->log2_chroma_h);
        error = heif_image_add_plane(image, Channels[c], width, height, depth);
        if (error.code != heif_error_Ok)
            return error;
        int stride = 0;
        uint8_t *target = heif_image_get_plane(image, Channels[c], &stride);
        if (!target)
            return failure(heif_error_Memory_allocation_error);
        const size_t rowBytes = size_t(width) * size_t(bytesPerSample);
        for (int y = 0; y < height; ++y)
            std::memcpy(target + std::ptrdiff_t(y) * stride,
                        frame->data[plane] + std::ptrdiff_t(y) * frame->linesize[plane], rowBytes);
    }
    // The stream's colour description, which libheif would otherwise take as full-range BT.601: most
    // encoders but Apple's write limited range, and a picture converted as full range comes out flat.
    // A colour box of the item, where there is one, still goes before it.
    std::unique_ptr<heif_color_profile_nclx, decltype(&heif_nclx_color_profile_free)> colours(
        heif_nclx_color_profile_alloc(), heif_nclx_color_profile_free);
    if (!colours)
        return failure(heif_error_Memory_allocation_error);
    // Unknown codes leave the field unspecified, as libheif's own decoders do.
    heif_nclx_color_profile_set_color_primaries(colours.get(), uint16_t(frame->color_primaries));
    heif_nclx_color_profile_set_transfer_characteristics(colours.get(), uint16_t(frame->color_trc));
    heif_nclx_color_profile_set_matrix_coefficients(colours.get(), uint16_t(frame->colorspace));
    // A stream that says nothing is limited range, as the HEVC standard has it.
    colours->full_range_flag = frame->color_range == AVCOL_RANGE_JPEG;
    error = heif_image_set_nclx_color_profile(image, colours.get());
    if (error.code != heif_error_Ok)
        return error;
    *out = owned.release();
    return Done;
}

heif_error decodeImage(void *raw, heif_image **out)
{
    *out = nullptr;
    auto *decoder = static_cast<Decoder *>(raw);
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    CodecContext codecContext;
    Packet packet;
    Frame frame;
    if (!codec || !(codecContext.context = avcodec_alloc_context3(codec)) || !packet.packet || !frame.frame)
        return failure(heif_error_Memory_allocation_error);
    AVCodecContext *context = codecContext.context;
    // One picture per decoder, and as many decoders as cores already at work: no threads of its own.
    context->thread_count = 1;
    // A damaged slice fails the picture rather than leaving a patch of grey in it.
    context->err_recognition = AV_EF_EXPLODE;
    if (avcodec_open2(context, codec, nullptr) < 0)
        return failure(heif_error_Decoder_plugin_error);
    // The decoder reads a little past the end of its input: zeros there, outside the packet.
    const size_t size = decoder->stream.size();
    if (size == 0 || size > size_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return failure(heif_error_Decoder_plugin_error, heif_suberror_End_of_data);
    decoder->stream.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet.packet->data = decoder->stream.data();
    packet.packet->size = int(size);
    if (avcodec_send_packet(context, packet.packet) < 0 || avcodec_send_packet(context, nullptr) < 0)
        return failure(heif_error_Decoder_plugin_error);
    if (avcodec_receive_frame(context, frame.frame) < 0 || (frame.frame->flags & AV_FRAME_FLAG_CORRUPT)
        || frame.frame->decode_error_flags != 0 || frame.frame->width < 1 || frame.frame->height < 1)
        return failure(heif_error_Decoder_plugin_error);
    return toHeif(frame.frame, out);
}

// The first version of the plugin interface: nothing after decode_image is read.
const heif_decoder_plugin Plugin{
    .plugin_api_version = 1,
    .get_plugin_name = pluginName,
    .init_plugin = nullptr,
    .deinit_plugin = nullptr,
    .does_support_format = supports,
    .new_decoder = newDecoder,
    .free_decoder = freeDecoder,
    .push_data = pushData,
    .decode_image = decodeImage,
    .set_strict_decoding = nullptr,
    .id_name = nullptr,
};

} // namespace

void registerWithLibheif()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        heif_register_decoder_plugin(&Plugin);
    });
}

} // namespace HevcDecoder
