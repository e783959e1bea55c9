// PCX pictures: our own small decoder for run-length coded 8-bit (256-colour palette) and
// two-colour 1-bit pictures, strict about every length it is given, unpacked one line at a time.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/Colour.h"
#include "picture/Decoders.h"

namespace marksheet {

namespace {

constexpr std::size_t HeaderSize = 128;
// The 256-colour palette: a 0x0C marker then 256 RGB triples, at the very end of the file.
constexpr std::size_t PaletteBlockSize = 1 + 256 * 3;
constexpr std::uint8_t PaletteMarker = 0x0C;
// One run-length pair gives at most this many bytes.
constexpr std::size_t LongestRun = 63;

int Word(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// Two-colour pictures of version 3 carry no palette information, whatever the header's palette
// bytes hold (often zeros or leftovers): a clear bit is black and a set bit white.
constexpr CanvasColour MonoBlack = PackColour(0, 0, 0);
constexpr CanvasColour MonoWhite = PackColour(255, 255, 255);

// The run-length data unpacked line by line. Runs may continue from one line into the next (many
// writers do this), but never past the last line.
class RunLengthLines {
public:
    RunLengthLines(std::span<const std::uint8_t> data, std::size_t total) : data(data), left(total) {}

    std::optional<DecodeProblem> Next(std::uint8_t* line, std::size_t length) {
        std::size_t written = 0;
        while (written < length) {
            if (runLeft == 0) {
                if (at >= data.size()) return DecodeProblem::Truncated;
                const std::uint8_t code = data[at++];
                runLeft = 1;
                runValue = code;
                if ((code & 0xC0) == 0xC0) {
                    runLeft = code & 0x3F;
                    if (at >= data.size()) return DecodeProblem::Truncated;
                    runValue = data[at++];
                    if (runLeft > left) return DecodeProblem::Corrupt;  // a run overrunning the picture
                }
                left -= std::min(runLeft, left);
            }
            const std::size_t count = std::min(runLeft, length - written);
            std::fill_n(line + written, count, runValue);
            written += count;
            runLeft -= count;
        }
        return std::nullopt;
    }

private:
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
    std::size_t left;  // bytes of the picture not yet begun by a run
    std::size_t runLeft = 0;
    std::uint8_t runValue = 0;
};

}  // namespace

std::optional<DecodeProblem> DecodePcxRows(std::span<const std::uint8_t> bytes, PictureRows& rows) {
    if (bytes.size() < HeaderSize) return DecodeProblem::Truncated;
    if (bytes[0] != 0x0A || bytes[2] != 0x01) return DecodeProblem::UnknownFormat;
    const int bitsPerPixel = bytes[3];
    const bool eightBit = bitsPerPixel == 8;
    if (!eightBit && !(bitsPerPixel == 1 && bytes[1] == 3)) return DecodeProblem::UnsupportedVariant;
    if (bytes[65] != 1) return DecodeProblem::UnsupportedVariant;  // planar colour pictures

    const int xMin = Word(bytes, 4), yMin = Word(bytes, 6), xMax = Word(bytes, 8), yMax = Word(bytes, 10);
    if (xMax < xMin || yMax < yMin) return DecodeProblem::Corrupt;
    const int width = xMax - xMin + 1;
    const int height = yMax - yMin + 1;
    if (!PictureSizeAllowed(width, height)) return DecodeProblem::TooLarge;
    const std::size_t bytesPerLine = static_cast<std::size_t>(Word(bytes, 66));
    const std::size_t bytesNeeded =
        eightBit ? static_cast<std::size_t>(width) : (static_cast<std::size_t>(width) + 7) / 8;
    // A line is what the width needs, padded to the format's alignment, and no more: a header
    // declaring longer lines asks for memory no pixel of the picture uses.
    const std::size_t bytesAllowed =
        (bytesNeeded + PcxLineAlignment - 1) / PcxLineAlignment * PcxLineAlignment;
    if (bytesPerLine < bytesNeeded || bytesPerLine > bytesAllowed) return DecodeProblem::Corrupt;

    std::span<const std::uint8_t> data = bytes.subspan(HeaderSize);
    std::span<const std::uint8_t> palette;
    if (eightBit) {
        if (data.size() < PaletteBlockSize || bytes[bytes.size() - PaletteBlockSize] != PaletteMarker)
            return DecodeProblem::Corrupt;  // no 256-colour palette at the end
        palette = bytes.last(PaletteBlockSize - 1);
        data = data.first(data.size() - PaletteBlockSize);
    }
    // Every run-length byte yields at most LongestRun bytes: refuse a header whose pixels the data
    // cannot possibly hold before taking memory for them.
    const std::size_t total = bytesPerLine * static_cast<std::size_t>(height);
    if (total > data.size() * LongestRun) return DecodeProblem::Truncated;

    rows.Begin(width, height);
    RunLengthLines lines(data, total);
    std::vector<std::uint8_t> line(bytesPerLine);
    for (int y = 0; y < height; ++y) {
        if (const auto error = lines.Next(line.data(), bytesPerLine)) return error;
        CanvasColour* out = rows.RowBuffer(y);
        for (int x = 0; x < width; ++x) {
            if (eightBit) {
                const std::uint8_t* rgb = &palette[static_cast<std::size_t>(line[x]) * 3];
                out[x] = PackColour(rgb[0], rgb[1], rgb[2]);
            } else {
                const bool set = (line[x / 8] >> (7 - x % 8)) & 1;
                out[x] = set ? MonoWhite : MonoBlack;
            }
        }
        rows.RowDone(y);
    }
    return std::nullopt;
}

}  // namespace marksheet
