// Fuzzes the formats phones write, alone and quickly: a JPEG's EXIF Orientation read by our own walk
// over its markers and TIFF entries and the picture turned upright by it, HEIC/HEIF through libheif (AV1
// pictures refused), WebP through libwebp; each decoded whole at full size.
#include <cstddef>
#include <cstdint>
#include <variant>

#include "picture/Orientation.h"
#include "picture/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const marksheet::PictureOrientation orientation = marksheet::JpegExifOrientation(bytes);
    if (orientation < 1 || orientation > 8) __builtin_trap();
    const marksheet::DecodeResult decoded = marksheet::DecodePicture(bytes, 0x00EFEFEF);
    if (const auto* picture = std::get_if<marksheet::Picture>(&decoded)) {
        // A picture is whole, within the limits, and its pixels carry no stray top byte.
        if (!marksheet::PictureSizeAllowed(picture->width, picture->height) ||
            picture->pixels.size() != static_cast<std::size_t>(picture->width) * picture->height)
            __builtin_trap();
        for (const marksheet::CanvasColour pixel : picture->pixels)
            if ((static_cast<std::uint32_t>(pixel) >> 24) != 0) __builtin_trap();
    }
    return 0;
}
