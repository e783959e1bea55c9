// A decoded sheet picture, the named reasons a picture could not be decoded, and the front door of the
// picture layer: format detection and decoding, whole or row by row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Canvas.h"
#include "picture/PictureLimits.h"
#include "picture/PictureRows.h"

namespace marksheet {

/// A decoded picture: width x height CanvasColour values (0x00BBGGRR), row by row, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<CanvasColour> pixels;
};

/// Why bytes gave no picture. The window ignores these; the batch reader names them.
enum class DecodeProblem {
    Empty,                   ///< no bytes at all
    TooShort,                ///< fewer than 8 bytes
    UnknownFormat,           ///< first bytes of no format the canvas shows
    Truncated,               ///< the data breaks off
    Corrupt,                 ///< the data is damaged or inconsistent
    TooLarge,                ///< more than MaxPictureSide on a side or MaxPicturePixels in all
    UnsupportedColourSpace,  ///< e.g. a CMYK or YCCK JPEG
    UnsupportedVariant,      ///< a variant of a known format that the canvas does not show
    OutOfMemory,             ///< the machine had no memory left for the picture
};

std::string_view DecodeProblemName(DecodeProblem error);     ///< e.g. "Truncated"
std::string_view DecodeProblemMessage(DecodeProblem error);  ///< a short sentence for users

/// The picture formats, told apart by their first bytes.
enum class PictureFormat { Unknown, Bmp, Jpeg, Png, Ico, Cur, Gif, Pcx8, Pcx1, Heif, Webp };

/// The format the first bytes announce, in the canvas's order of tests; Unknown below 8 bytes. HEIF
/// and WebP need their first 12 bytes (HEIF's compatible brands may lie further in).
PictureFormat DetectPictureFormat(std::span<const std::uint8_t> bytes);

/// Decodes picture bytes of any format the canvas shows into rows, top first, upright (a JPEG turned as
/// its EXIF Orientation says, a HEIF as its own rotation and mirroring say); the reason when they give
/// no picture (the rows already given are then to be dropped). Pixels that are not fully opaque are
/// shown over the background colour. Never throws: running out of memory is OutOfMemory.
std::optional<DecodeProblem> DecodePictureRows(std::span<const std::uint8_t> bytes, CanvasColour background,
                                             PictureRows& rows);

using DecodeResult = std::variant<Picture, DecodeProblem>;

/// The whole decoded picture at full size (within the limits), made through DecodePictureRows.
DecodeResult DecodePicture(std::span<const std::uint8_t> bytes, CanvasColour background);

}  // namespace marksheet
