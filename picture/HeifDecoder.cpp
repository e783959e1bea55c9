// HEIC and HEIF pictures (as iPhones store photos) through libheif: the primary picture's size checked
// before decoding, against the limits and against what the file's coded data can describe; then decoded
// whole as RGBA with the file's own rotation, mirroring and cropping carried out, as libheif does by
// default. Only HEVC pictures are decoded: no phone stores its photos as AV1 (AVIF), and the AV1
// decoder behind libheif leaked memory on damaged files under the fuzzer.
#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "picture/Decoders.h"

namespace marksheet {

namespace {

DecodeProblem ReasonFor(const heif_error& error) {
    if (error.subcode == heif_suberror_End_of_data) return DecodeProblem::Truncated;
    if (error.subcode == heif_suberror_Security_limit_exceeded) return DecodeProblem::TooLarge;
    switch (error.code) {
        case heif_error_Memory_allocation_error:
            return DecodeProblem::OutOfMemory;
        case heif_error_Unsupported_filetype:
        case heif_error_Unsupported_feature:
        case heif_error_Plugin_loading_error:
            return DecodeProblem::UnsupportedVariant;
        default:
            return DecodeProblem::Corrupt;
    }
}

// A walk over the file's top-level boxes before libheif sees them: a box running past the end of the
// bytes is a file cut short, whichever box the cut fell in (libheif names a cut description damaged).
// And a file describing an AV1 item (AVIF's pictures, under the general still-picture brand) is
// refused before any decoder sees it.
std::optional<DecodeProblem> CheckTopLevelBoxes(std::span<const std::uint8_t> b) {
    std::size_t at = 0;
    while (at < b.size()) {
        if (b.size() - at < 8) return DecodeProblem::Truncated;
        std::uint64_t size = (std::uint64_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
        std::size_t header = 8;
        if (size == 0) {  // the last box, to the end of the file
            size = b.size() - at;
        } else if (size == 1) {  // a 64-bit size follows the type
            if (b.size() - at < 16) return DecodeProblem::Truncated;
            size = 0;
            for (std::size_t i = 0; i < 8; ++i) size = (size << 8) | b[at + 8 + i];
            if (size < 16) return DecodeProblem::Corrupt;
            header = 16;
        } else if (size < 8) {
            return DecodeProblem::Corrupt;
        }
        if (size > b.size() - at) return DecodeProblem::Truncated;
        const std::span<const std::uint8_t> box = b.subspan(at, static_cast<std::size_t>(size));
        if (std::equal(box.begin() + 4, box.begin() + 8, "meta")) {
            static constexpr char Av1Item[] = {'a', 'v', '0', '1'};
            const auto content = box.subspan(header);
            if (std::search(content.begin(), content.end(), std::begin(Av1Item), std::end(Av1Item)) !=
                content.end())
                return DecodeProblem::UnsupportedVariant;
        }
        at += static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

}  // namespace

std::optional<DecodeProblem> DecodeHeifRows(std::span<const std::uint8_t> bytes, CanvasColour background,
                                            PictureRows& rows) {
    if (const auto refused = CheckTopLevelBoxes(bytes)) return refused;
    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return DecodeProblem::OutOfMemory;
    // libheif's own refusal of large pictures, besides ours on the primary picture's size: it also
    // covers the tiles of a grid.
    heif_context_set_maximum_image_size_limit(context.get(), MaxPictureSide);
    if (const heif_error error =
            heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
        error.code != heif_error_Ok)
        return ReasonFor(error);

    heif_image_handle* primary = nullptr;
    if (const heif_error error = heif_context_get_primary_image_handle(context.get(), &primary);
        error.code != heif_error_Ok)
        return ReasonFor(error);
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
    // The size the picture has once turned, as it is shown; refused before any pixel memory exists, when
    // over the limits or more than the file's coded data can describe (PictureLimits.h).
    const std::int64_t shownWidth = heif_image_handle_get_width(primary);
    const std::int64_t shownHeight = heif_image_handle_get_height(primary);
    if (!PictureSizeAllowed(shownWidth, shownHeight)) return DecodeProblem::TooLarge;
    if (shownWidth * shownHeight > static_cast<std::int64_t>(bytes.size()) * HeicPixelsPerByte)
        return DecodeProblem::Corrupt;

    const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options) return DecodeProblem::OutOfMemory;
    options->convert_hdr_to_8bit = 1;
    // A file whose picture data breaks off is no picture, not one with grey tiles.
    options->strict_decoding = 1;
    heif_image* decodedImage = nullptr;
    if (const heif_error error = heif_decode_image(primary, &decodedImage, heif_colorspace_RGB,
                                                   heif_chroma_interleaved_RGBA, options.get());
        error.code != heif_error_Ok)
        return ReasonFor(error);
    const std::unique_ptr<heif_image, ImageRelease> image(decodedImage);

    const int width = heif_image_get_width(decodedImage, heif_channel_interleaved);
    const int height = heif_image_get_height(decodedImage, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* rgba = heif_image_get_plane_readonly(decodedImage, heif_channel_interleaved, &stride);
    if (rgba == nullptr || !PictureSizeAllowed(width, height) || stride < 4 * width)
        return DecodeProblem::Corrupt;
    rows.Begin(width, height);
    GiveRgbaRows(rgba, static_cast<std::size_t>(stride), width, height, background, rows);
    return std::nullopt;
}

}  // namespace marksheet
