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

/// A thread keeps the memory of the last JPEG it turned upright (EXIF 5 to 8) for its next one, up to
/// this size: a 16 MP phone photo's. A larger picture's is given back to the system as it is done with.
inline constexpr std::int64_t MaxKeptTurnBytes = std::int64_t{64} << 20;

/// A thread keeps the two planes of levels (one byte a pixel each) of the last photo it held whole for
/// its next one, up to this size each: a 16 MP photo's. Larger ones are given back to the system.
inline constexpr std::int64_t MaxKeptPlaneBytes = std::int64_t{16} << 20;

/// PCX: a line holds the bytes its width needs, padded up to a multiple of this (the format asks for an
/// even count; writers in use pad to 32 bits, e.g. 581 pixels in 584 bytes); a header declaring longer
/// lines describes no picture.
inline constexpr int PcxLineAlignment = 4;

/// GIF: one LZW code of at most 12 bits stands for at most 4096 pixels, so a byte of image data fills
/// at most 4096 * 8 / 12 pixels. A logical screen larger than what its first frame's data can fill
/// (plus a small allowance for tiny pictures) is refused: it would be background bought with memory.
inline constexpr std::int64_t GifPixelsPerDataByte = 4096 * 8 / 12;
inline constexpr std::int64_t GifScreenAllowancePixels = 1 << 20;

/// WebP, lossy: a key frame codes each macroblock of 16 x 16 pixels with at least two decisions of its
/// boolean coder (the luma and the chroma prediction mode, each from a tree of at least one node). The
/// coder's range is 8 bits (128 to 255) and a decision leaves each branch at least 1 of it, so even the
/// likeliest outcome keeps at most 254/255 of the range and costs at least log2(255/254) bits: a byte of
/// the stream holds fewer than 8 / (2 log2(255/254)) = 705.6 macroblocks. The whole file's size stands
/// for the frame's data, which only widens the allowance. A lossless frame has no such floor: a prefix
/// code of one symbol costs no bits, so a picture of one colour takes a few dozen bytes at any size;
/// its claim is held to the size limits alone.
inline constexpr std::int64_t WebpMacroblocksPerByte = 706;

/// HEIC: an HEVC picture is cut into coding tree blocks of at most 64 x 64 pixels, each with at least one
/// coding unit. A still picture is coded intra throughout, and an intra coding unit codes its luma
/// prediction mode with at least one bypass bin (its index among the most probable modes, or the
/// five-bit remainder), each bypass bin one whole bit of the stream; a unit stored as raw samples costs
/// far more. So a byte covers at most 8 blocks of 64 x 64 pixels. The shown size is the coded one
/// cropped and turned, never more pixels; the whole file's size stands for the coded data (every tile
/// of a grid included). A picture larger than that, like a GIF screen its frame cannot fill, would be
/// background bought with memory.
inline constexpr std::int64_t HeicPixelsPerByte = 8 * 64 * 64;

/// True when a header's dimensions are within the limits (and positive).
inline bool PictureSizeAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
           width * height <= MaxPicturePixels;
}

}  // namespace marksheet
