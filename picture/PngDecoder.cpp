// PNG pictures through libpng's simplified reading interface, mixed over the background where not opaque.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "base/Colour.h"
#include "picture/Decoders.h"

namespace marksheet {

namespace {

// Frees libpng's reading state whatever way the decoder leaves.
struct PngImageGuard {
    png_image* image;
    ~PngImageGuard() { png_image_free(image); }
};

DecodeProblem ReasonFor(const png_image& image) {
    // The simplified interface reports failures only as text.
    const std::string_view message(image.message);
    for (std::string_view truncation :
         {"Read Error", "read beyond end of data", "Not enough image data", "unexpected end", "truncated"})
        if (message.find(truncation) != std::string_view::npos) return DecodeProblem::Truncated;
    return DecodeProblem::Corrupt;
}

std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (static_cast<std::uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// A walk over the chunks before libpng sees them. libpng takes memory for a chunk as long as the chunk
// claims to be before it reads it, so a few bytes claiming a gigabyte of text would take a gigabyte;
// here every chunk must lie within the bytes we have. And since deflate packs at most about 1032 bytes
// into one, image data far too short for the picture its header claims is refused before pixel memory
// is taken for it.
std::optional<DecodeProblem> CheckChunks(std::span<const std::uint8_t> b) {
    constexpr std::size_t SignatureSize = 8;
    std::size_t at = SignatureSize;
    std::uint64_t imageDataBytes = 0;
    std::uint64_t rawImageBytes = 0;
    bool header = false;
    while (at + 8 <= b.size()) {
        const std::uint32_t length = Be32(b, at);
        if (length > 0x7FFFFFFFu) return DecodeProblem::Corrupt;
        const std::span<const std::uint8_t> type = b.subspan(at + 4, 4);
        auto is = [&](const char* name) { return std::equal(type.begin(), type.end(), name); };
        if (length + std::uint64_t{8} > b.size() - at) {
            // Image data is read as it streams in and libpng decides whether enough of it came;
            // any other chunk whose data is not all here is refused. (A cut checksum costs no memory
            // and is left to libpng.)
            if (!is("IDAT")) return DecodeProblem::Truncated;
            imageDataBytes += b.size() - at - 8;
            break;
        }
        const std::span<const std::uint8_t> data = b.subspan(at + 8, length);
        if (is("IHDR") && length >= 13) {
            header = true;
            const std::uint64_t width = Be32(data, 0), height = Be32(data, 4);
            if (!PictureSizeAllowed(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)))
                return DecodeProblem::TooLarge;
            const int depth = data[8];
            const int channels = data[9] == 2 ? 3 : data[9] == 4 ? 2 : data[9] == 6 ? 4 : 1;
            // The smallest the filtered rows can be (interlacing only adds to it).
            rawImageBytes = height * (1 + (width * channels * depth + 7) / 8);
        } else if (is("IDAT")) {
            imageDataBytes += length;
        } else if (is("IEND")) {
            break;
        }
        at += 12 + length;
    }
    if (header && imageDataBytes > 0 && rawImageBytes > imageDataBytes * 1100 + 4096)
        return DecodeProblem::Truncated;
    return std::nullopt;
}

}  // namespace

std::optional<DecodeProblem> DecodePngRows(std::span<const std::uint8_t> bytes, CanvasColour background,
                                         PictureRows& rows) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    PngImageGuard guard{&image};
    if (const auto refused = CheckChunks(bytes)) return *refused;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return ReasonFor(image);
    // The header alone has been read: refuse giant pictures before any pixel memory exists.
    if (!PictureSizeAllowed(image.width, image.height)) return DecodeProblem::TooLarge;

    image.format = PNG_FORMAT_RGBA;
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    rows.Begin(width, height);
    // libpng's simplified interface decodes whole pictures only. Four bytes of RGBA per pixel are
    // exactly the size of a canvas colour, so it writes into the rows' own whole picture when they keep
    // one (the pixels are then made colours in place, no second buffer), else into a buffer of ours.
    static_assert(sizeof(CanvasColour) == 4);
    std::vector<CanvasColour> own;
    CanvasColour* decoded = rows.WholeBuffer();
    if (decoded == nullptr) {
        own.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        decoded = own.data();
    }
    if (!png_image_finish_read(&image, nullptr, decoded, 0, nullptr)) return ReasonFor(image);

    GiveRgbaRows(reinterpret_cast<const std::uint8_t*>(decoded),
                 std::size_t{4} * static_cast<std::size_t>(width), width, height, background, rows);
    return std::nullopt;
}

}  // namespace marksheet
