// BMP pictures: our checks of the header and the rows' presence, then Qt's image reader.
#include <cstdlib>
#include <optional>

#include "picture/Decoders.h"
#include "picture/QtImageDecoder.h"

namespace marksheet {

namespace {

// What we check of a BMP before Qt sees it: the size (Qt's reader would otherwise try for it) and,
// for pictures stored without compression, that every row is there (Qt fills a short file's missing
// rows silently). Pictures with the rare 52- and 56-byte headers, which are the common 40-byte header
// with the colour masks inside it, are handed over as that 40-byte header, which Qt reads.
std::optional<DecodeProblem> CheckBmp(std::span<const std::uint8_t> b, QByteArray& patched) {
    if (b.size() < 26) return DecodeProblem::Truncated;
    const std::uint32_t pixelsAt = Le32(b, 10);
    const std::uint32_t headerSize = Le32(b, 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bitsPerPixel = 0, compression = 0;
    if (headerSize == 12) {  // OS/2 1.x core header: 16-bit sizes
        width = Le16(b, 18);
        height = Le16(b, 20);
        bitsPerPixel = Le16(b, 24);
    } else if (headerSize >= 16) {
        if (b.size() < 14 + std::min<std::size_t>(headerSize, 40)) return DecodeProblem::Truncated;
        width = static_cast<std::int32_t>(Le32(b, 18));
        height = static_cast<std::int32_t>(Le32(b, 22));
        bitsPerPixel = Le16(b, 28);
        if (headerSize >= 20) compression = Le32(b, 30);
    } else {
        return DecodeProblem::Corrupt;
    }
    if (width <= 0 || height == 0) return DecodeProblem::Corrupt;
    if (!PictureSizeAllowed(width, std::abs(height))) return DecodeProblem::TooLarge;

    constexpr std::uint32_t Uncompressed = 0, Bitfields = 3, AlphaBitfields = 6;
    const bool raw = compression == Uncompressed || compression == Bitfields || compression == AlphaBitfields;
    if (raw && bitsPerPixel >= 1 && bitsPerPixel <= 32) {
        const std::int64_t stride = (width * bitsPerPixel + 31) / 32 * 4;
        if (static_cast<std::int64_t>(pixelsAt) + stride * std::abs(height) >
            static_cast<std::int64_t>(b.size()))
            return DecodeProblem::Truncated;
    }
    if ((headerSize == 52 || headerSize == 56) &&
        (compression == Bitfields || compression == AlphaBitfields)) {
        patched = QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
        patched[14] = 40;
        patched[30] = static_cast<char>(Bitfields);
    }
    return std::nullopt;
}

}  // namespace

std::optional<DecodeProblem> DecodeBmpRows(std::span<const std::uint8_t> bytes, CanvasColour background,
                                         PictureRows& rows) {
    QByteArray patched;
    if (const auto refused = CheckBmp(bytes, patched)) return refused;
    return DecodeWithQt(bytes, patched, "bmp", background, rows);
}

}  // namespace marksheet
