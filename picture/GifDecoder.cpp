// GIF pictures: our walk over the blocks up to the first image's end, then Qt's image reader.
#include <cstdint>
#include <optional>

#include "picture/Decoders.h"
#include "picture/QtImageDecoder.h"

namespace marksheet {

namespace {

// A walk over a GIF's blocks up to the end of its first image: Qt's reader shows whatever part of
// an image arrived, so a file that breaks off inside the first image is refused here. And since Qt's
// reader takes memory for the whole logical screen whatever the frames hold, a screen (or a first
// frame) larger than the first frame's image data can fill is refused (PictureLimits.h).
std::optional<DecodeProblem> CheckGif(std::span<const std::uint8_t> b) {
    if (b.size() < 13) return DecodeProblem::Truncated;
    const std::uint32_t screenWidth = Le16(b, 6), screenHeight = Le16(b, 8);
    if (screenWidth == 0 || screenHeight == 0) return DecodeProblem::Corrupt;
    if (!PictureSizeAllowed(screenWidth, screenHeight)) return DecodeProblem::TooLarge;
    std::size_t at = 13;
    if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
    std::int64_t dataBytes = 0;  // of the last sub-blocks skipped
    auto skipSubBlocks = [&]() -> bool {
        dataBytes = 0;
        while (at < b.size()) {
            const std::size_t length = b[at++];
            if (length == 0) return true;
            at += length;
            dataBytes += static_cast<std::int64_t>(length);
        }
        return false;
    };
    while (at < b.size()) {
        const std::uint8_t introducer = b[at++];
        if (introducer == 0x21) {  // extension: its label, then data sub-blocks
            if (at >= b.size()) return DecodeProblem::Truncated;
            ++at;
            if (!skipSubBlocks()) return DecodeProblem::Truncated;
        } else if (introducer == 0x2C) {  // the first image
            if (at + 9 > b.size()) return DecodeProblem::Truncated;
            const std::int64_t frameWidth = Le16(b, at + 4), frameHeight = Le16(b, at + 6);
            const std::uint8_t flags = b[at + 8];
            at += 9;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            if (at >= b.size()) return DecodeProblem::Truncated;
            const std::uint8_t codeSize = b[at++];
            if (codeSize < 1 || codeSize > 8) return DecodeProblem::Corrupt;
            if (!skipSubBlocks()) return DecodeProblem::Truncated;
            const std::int64_t fillable = dataBytes * GifPixelsPerDataByte + GifScreenAllowancePixels;
            if (std::int64_t{screenWidth} * screenHeight > fillable || frameWidth * frameHeight > fillable)
                return DecodeProblem::Corrupt;  // a claim its data cannot back
            return std::nullopt;
        } else {
            return DecodeProblem::Corrupt;  // the trailer or a stray byte before any image
        }
    }
    return DecodeProblem::Truncated;
}

}  // namespace

std::optional<DecodeProblem> DecodeGifRows(std::span<const std::uint8_t> bytes, CanvasColour background,
                                         PictureRows& rows) {
    if (const auto refused = CheckGif(bytes)) return refused;
    return DecodeWithQt(bytes, {}, "gif", background, rows);
}

}  // namespace marksheet
