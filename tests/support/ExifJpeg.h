// JPEGs as phones write them: an APP1 EXIF block right after the start marker, its IFD0 holding an
// Orientation that says how the stored pixels are to be turned to stand upright. Built byte by byte so
// that tests can also write the damaged blocks files carry.
#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace marksheet::testing {

/// One IFD entry as it is written: a SHORT of count 1 sits in the first two bytes of its value field,
/// anything else in all four.
struct IfdEntry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};

/// The EXIF Orientation tag, as a SHORT.
inline constexpr std::uint16_t ExifOrientationTag = 0x0112;

/// An APP1 EXIF block holding one IFD0 whose entries are given as they are written, in the byte order
/// named ("II" little-endian, "MM" big-endian). ifdOffset and declaredEntries (when not negative) are
/// written as given, so that a test can point them anywhere.
inline std::vector<std::uint8_t> ExifBlock(bool bigEndian, const std::vector<IfdEntry>& entries,
                                           std::uint32_t ifdOffset = 8, int declaredEntries = -1) {
    std::vector<std::uint8_t> tiff;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
            tiff.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
        }
    };
    tiff.push_back(bigEndian ? 'M' : 'I');
    tiff.push_back(bigEndian ? 'M' : 'I');
    put(42, 2);
    put(ifdOffset, 4);
    put(declaredEntries < 0 ? static_cast<std::uint32_t>(entries.size()) : static_cast<std::uint32_t>(declaredEntries),
        2);
    for (const IfdEntry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, 4);
        if (e.type == 3 && e.count == 1) {
            put(e.value, 2);
            put(0, 2);
        } else {
            put(e.value, 4);
        }
    }
    put(0, 4);  // no next IFD
    constexpr std::uint8_t Header[] = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    std::vector<std::uint8_t> block(std::size(Header) + tiff.size());
    std::copy(tiff.begin(), tiff.end(), std::copy(std::begin(Header), std::end(Header), block.begin()));
    const std::size_t length = block.size() - 2;
    block[2] = static_cast<std::uint8_t>(length >> 8);
    block[3] = static_cast<std::uint8_t>(length & 0xFF);
    return block;
}

/// The block holding only an Orientation, little-endian, as most phones write it.
inline std::vector<std::uint8_t> OrientationBlock(int orientation, bool bigEndian = false) {
    return ExifBlock(bigEndian, {{ExifOrientationTag, 3, 1, static_cast<std::uint32_t>(orientation)}});
}

/// The JPEG with the block put right after its start marker, where cameras write it.
inline std::vector<std::uint8_t> Tagged(std::vector<std::uint8_t> jpeg, const std::vector<std::uint8_t>& block) {
    jpeg.insert(jpeg.begin() + 2, block.begin(), block.end());
    return jpeg;
}
inline QByteArray Tagged(QByteArray jpeg, const std::vector<std::uint8_t>& block) {
    jpeg.insert(2, reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
    return jpeg;
}

}  // namespace marksheet::testing
