// WebP pictures (as messaging apps pass on phone photos) through libwebp: the header's size checked
// first, against the limits and, for a lossy frame, against what its bytes can code; then the picture
// decoded whole as RGBA and mixed over the background where not opaque.
#include <webp/decode.h>

#include <cstdint>
#include <vector>

#include "picture/Decoders.h"

namespace marksheet {

namespace {

DecodeProblem ReasonFor(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return DecodeProblem::Truncated;
        case VP8_STATUS_OUT_OF_MEMORY:
            return DecodeProblem::OutOfMemory;
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return DecodeProblem::UnsupportedVariant;
        default:
            return DecodeProblem::Corrupt;
    }
}

// Frees what libwebp keeps of a decoding (nothing of ours: the pixels are written into our memory).
struct WebpOutputGuard {
    WebPDecBuffer* output;
    ~WebpOutputGuard() { WebPFreeDecBuffer(output); }
};

}  // namespace

std::optional<DecodeProblem> DecodeWebpRows(std::span<const std::uint8_t> bytes, CanvasColour background,
                                            PictureRows& rows) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return DecodeProblem::UnsupportedVariant;  // a library of another ABI
    WebpOutputGuard guard{&config.output};
    // The header alone first: a giant or animated picture is refused before any pixel memory exists.
    if (const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
        status != VP8_STATUS_OK)
        return ReasonFor(status);
    if (config.input.has_animation) return DecodeProblem::UnsupportedVariant;
    const int width = config.input.width;
    const int height = config.input.height;
    if (!PictureSizeAllowed(width, height)) return DecodeProblem::TooLarge;
    // A lossy frame claiming more macroblocks than its bytes can code (PictureLimits.h).
    if (config.input.format == 1) {  // lossy; 2 is lossless, 0 mixed
        const std::int64_t macroblocks = (std::int64_t{width} + 15) / 16 * ((std::int64_t{height} + 15) / 16);
        if (macroblocks > static_cast<std::int64_t>(bytes.size()) * WebpMacroblocksPerByte)
            return DecodeProblem::Corrupt;
    }

    rows.Begin(width, height);
    // As with PNG, four bytes of RGBA are a canvas colour's size: libwebp writes into the rows' whole
    // picture when they keep one, else into a buffer of ours.
    std::vector<CanvasColour> own;
    CanvasColour* decoded = rows.WholeBuffer();
    if (decoded == nullptr) {
        own.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        decoded = own.data();
    }
    const std::size_t stride = std::size_t{4} * static_cast<std::size_t>(width);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(decoded);
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = stride * static_cast<std::size_t>(height);
    if (const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config); status != VP8_STATUS_OK)
        return ReasonFor(status);
    GiveRgbaRows(reinterpret_cast<const std::uint8_t*>(decoded), stride, width, height, background, rows);
    return std::nullopt;
}

}  // namespace marksheet
