// Every limit on what a picture may cost, in one place: the file read, the decoded size, the decoders'
// own working memory, and what each format's bytes can honestly describe. All are checked on headers
// before any pixel memory is taken. The limits of files of many pages (pages per file, a PDF page's
// resolution, one TIFF strip) belong to the page sources, batch/PageSources.h, built on these.
#pragma once

#include <cstdint>

namespace marksheet {

/// A file larger than this is not read at all: no answer sheet scan comes near it, and reading it would
/// only take the machine's memory.
inline constexpr std::int64_t MaxSheetFileBytes = std::int64_t{512} << 20;

/// The largest picture shown: on each side, and in all. A decompression bomb must not take the
/// machine's memory.
inline constexpr int MaxPictureSide = 16384;
inline constexpr std::int64_t MaxPicturePixels = 100'000'000;

/// Qt's decoders refuse to allocate more than this for one picture: the largest picture accepted, as
/// 32-bit pixels, and a little room.
inline constexpr int QtAllocationLimitMegabytes = static_cast<int>(MaxPicturePixels * 4 / (1 << 20) * 9 / 8);

/// libjpeg's own working memory (progressive coefficient buffers above all): a picture at the size
/// limit needs well under this.
inline constexpr long JpegWorkingMemory = 1536L * 1024 * 1024;

/// PCX: a line holds the bytes its width needs, padded up to a multiple of this (the format asks for an
/// even count; writers in use pad to 32 bits, e.g. 581 pixels in 584 bytes); a header declaring longer
/// lines describes no picture.
inline constexpr int PcxLineAlignment = 4;

/// GIF: one LZW code of at most 12 bits stands for at most 4096 pixels, so a byte of image data fills
/// at most 4096 * 8 / 12 pixels. A logical screen larger than what its first frame's data can fill
/// (plus a small allowance for tiny pictures) is refused: it would be background bought with memory.
inline constexpr std::int64_t GifPixelsPerDataByte = 4096 * 8 / 12;
inline constexpr std::int64_t GifScreenAllowancePixels = 1 << 20;

/// True when a header's dimensions are within the limits (and positive).
inline bool PictureSizeAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
           width * height <= MaxPicturePixels;
}

}  // namespace marksheet
