// The formats phones and messaging apps write, HEIC and WebP: told apart by their first bytes, refused
// with the right reason when damaged or cut short, and refused before their memory is taken when their
// headers claim more than the limits allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/Picture.h"
#include "tests/picture/DecodeTestSupport.h"

namespace marksheet::testing {
namespace {

using std::string_view_literals::operator""sv;

std::vector<std::uint8_t> Sample(const char* name) {
    return ReadFixture(SamplesDir() / "sheet-formats" / name);
}

// Copies the characters and pads with zero bytes up to size; a longer text is kept whole. Callers
// pass s or sv literals so that the zero bytes inside them count as bytes rather than ending the
// text.
std::vector<std::uint8_t> Text(std::string_view text, std::size_t size = 0) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (bytes.size() < size) bytes.resize(size, 0);
    return bytes;
}

TEST(PhoneFormats, FirstBytesTellHeifAndWebpFromOtherContainers) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PictureFormat format;
    };
    using std::string_literals::operator""s;
    // Each ISO box begins with a big-endian size and "ftyp", then the main brand, a minor version
    // and the compatible brands. In the case sized 0x10, the box ends after the minor version, so
    // the "heic" written after it lies outside the box.
    const std::vector<Case> cases = {
        {"HEIC main brand",
         Text("\0\0\0\x18"
              "ftypheic\0\0\0\0mif1heic"s),
         PictureFormat::Heif},
        {"a still-picture main brand, HEIC compatible",
         Text("\0\0\0\x1C"
              "ftypmif1\0\0\0\0mif1heicmiaf"s),
         PictureFormat::Heif},
        {"AVIF (AV1 pictures, which no phone stores its photos as)",
         Text("\0\0\0\x1C"
              "ftypavif\0\0\0\0avifmif1miaf"s),
         PictureFormat::Unknown},
        {"an MP4 video",
         Text("\0\0\0\x18"
              "ftypmp42\0\0\0\0mp42isom"s),
         PictureFormat::Unknown},
        {"a HEIC brand beyond its file type box",
         Text("\0\0\0\x10"
              "ftypmp42\0\0\0\0heic"s),
         PictureFormat::Unknown},
        // A file type box of 256 bytes begins like an icon of 29,798 pictures.
        {"a long file type box",
         Text("\0\0\x01\0"
              "ftypheic\0\0\0\0"s,
              256),
         PictureFormat::Heif},
        {"WebP", Text("RIFF\x24\0\0\0WEBPVP8 "s), PictureFormat::Webp},
        {"a RIFF sound", Text("RIFF\x24\0\0\0WAVEfmt "s), PictureFormat::Unknown},
        {"WebP cut before its name", Text("RIFF\x24\0\0\0WE"s), PictureFormat::Unknown},
    };
    // The case name is printed only when the detected format differs.
    for (const Case& c : cases) EXPECT_EQ(DetectPictureFormat(c.bytes), c.format) << c.name;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    // The min keeps a size past the end from growing the file with zeros.
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

// The offset of the first box of the given type in an ISO base media file, or the end.
std::size_t Find(const std::vector<std::uint8_t>& bytes, const char* type) {
    // Matches the four type characters anywhere in the bytes, without walking the boxes. The
    // offset is that of the type, so the box's size field sits 4 bytes before it. A type that is
    // not found gives bytes.size(), which the callers' ASSERT_LT checks.
    return static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), type, type + 4) - bytes.begin());
}

std::vector<std::uint8_t> WithBigEndian(std::vector<std::uint8_t> bytes, std::size_t at,
                                        std::uint32_t value) {
    // The most significant byte is written first: i = 0 takes value >> 24. at() throws rather than
    // writing past the end.
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    return bytes;
}

// A lossless WebP header of width x height, followed by a few bytes of picture data.
std::vector<std::uint8_t> LosslessWebpClaiming(std::uint32_t width, std::uint32_t height) {
    // Padding to 20 bytes leaves room for the RIFF size and the VP8L chunk size, which are filled
    // in below.
    std::vector<std::uint8_t> b = Text("RIFF\0\0\0\0WEBPVP8L"sv, 20);
    // Width minus one takes the low 14 bits and height minus one the next 14. So 16384 x 16384 is
    // the largest size this header can state: 16383 fills both fields.
    const std::uint32_t bits = (width - 1) | ((height - 1) << 14);
    b.push_back(0x2F);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    b.insert(b.end(), 32, 0);
    // For 57 bytes in all, the chunk holds 37 bytes after its 20-byte header and the RIFF size is
    // 49. Both are written little-endian.
    const std::uint32_t chunk = static_cast<std::uint32_t>(b.size() - 20),
                        riff = static_cast<std::uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) {
        b[16 + i] = static_cast<std::uint8_t>(chunk >> (8 * i));
        b[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    }
    return b;
}

// A lossy WebP of width x height: the sample's key frame header with the size changed, and only the
// first few bytes of its data.
std::vector<std::uint8_t> LossyWebpClaiming(const std::vector<std::uint8_t>& sample, std::uint32_t width,
                                            std::uint32_t height) {
    const auto frame = std::search(sample.begin(), sample.end(), "VP8 ", "VP8 " + 4);
    constexpr std::size_t DataBytes = 40;
    std::vector<std::uint8_t> b = Text("RIFF\0\0\0\0WEBPVP8 \0\0\0\0"sv);
    // frame + 8 skips the chunk's type and size, so b[20] onward is the key frame's own data: a
    // 3-byte frame tag, a 3-byte start code, then 2 bytes of width and 2 of height.
    b.insert(b.end(), frame + 8, frame + 8 + DataBytes);
    // The frame tag's first partition, shortened to fit the data kept.
    const std::uint32_t tag = (b[20] | (b[21] << 8) | (b[22] << 16)) & 0x1F;
    // The low 5 bits of the tag (key frame, version, show) are kept, and the first partition's
    // size above them is set to 20 bytes, which fits in the 40 kept.
    const std::uint32_t shortened = tag | (std::uint32_t{DataBytes / 2} << 5);
    for (int i = 0; i < 3; ++i) b[20 + i] = static_cast<std::uint8_t>(shortened >> (8 * i));
    // The high byte of each size also covers the 2 scale bits. Both 10000 (0x2710) and 16383
    // (0x3FFF) fit in 14 bits, so the scale stays 0.
    b[26] = static_cast<std::uint8_t>(width), b[27] = static_cast<std::uint8_t>(width >> 8);
    b[28] = static_cast<std::uint8_t>(height), b[29] = static_cast<std::uint8_t>(height >> 8);
    // Only the low bytes of the chunk and RIFF sizes are written: the file stays under 256 bytes
    // and the other bytes are already zero.
    b[16] = DataBytes;
    b[4] = static_cast<std::uint8_t>(b.size() - 8);
    return b;
}

// An extended WebP header announcing an animation.
std::vector<std::uint8_t> AnimatedWebp() {
    // The header pads to 30 bytes, ending with the 10-byte VP8X payload: flags at 20, then the
    // canvas width minus one at 24 and the height minus one at 27.
    std::vector<std::uint8_t> b = Text("RIFF\0\0\0\0WEBPVP8X\x0A\0\0\0"sv, 30);
    b[20] = 0x02;  // animation
    b[24] = 79;    // 80 x 100
    b[27] = 99;
    // An ANIM chunk with a 6-byte payload of zeros, padded to 14 bytes.
    const std::vector<std::uint8_t> anim = Text("ANIM\x06\0\0\0"sv, 14);
    b.insert(b.end(), anim.begin(), anim.end());
    b[4] = static_cast<std::uint8_t>(b.size() - 8);
    return b;
}

TEST(PhoneFormats, WebpPixelsAreThoseOfLibwebpsOwnProgram) {
    const Picture ours = DecodeOrFail(Sample("sheet.webp"), TestBackground, "sheet.webp");
    const Picture theirs = DecodeOrFail(ReadFixture(SamplesDir() / "phone-photos" / "sheet.webp.dwebp.png"),
                                        TestBackground, "dwebp's rendering");
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    // Every pixel must equal the rendering by libwebp's dwebp program, not just resemble it.
    EXPECT_TRUE(ours.pixels == theirs.pixels);
}

TEST(PhoneFormats, DamagedFilesAreRefusedWithTheirReason) {
    const std::vector<std::uint8_t> heic = Sample("sheet.heic");
    const std::vector<std::uint8_t> webp = Sample("sheet.webp");
    ASSERT_FALSE(heic.empty());
    ASSERT_FALSE(webp.empty());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        DecodeProblem error;
    };
    const std::size_t heicData = Find(heic, "mdat");
    const std::size_t heicMeta = Find(heic, "meta");
    ASSERT_LT(heicData, heic.size());
    ASSERT_LT(heicMeta, heic.size());
    const std::vector<Case> cases = {
        {"HEIC cut inside its picture data", Cut(heic, heicData + (heic.size() - heicData) / 2),
         DecodeProblem::Truncated},
        {"HEIC cut inside its description", Cut(heic, heicMeta + 40), DecodeProblem::Truncated},
        {"HEIC whose description claims a box of 3 bytes", WithBigEndian(heic, heicMeta - 4, 3),
         DecodeProblem::Corrupt},
        {"WebP cut inside its picture data", Cut(webp, webp.size() * 2 / 3), DecodeProblem::Truncated},
        {"WebP cut inside its header", Cut(webp, 24), DecodeProblem::Truncated},
        {"WebP whose key frame has no start code",
         [&] {
             auto b = webp;
             const std::size_t frame = Find(b, "VP8 ");
             // The key frame's start code begins at frame + 11, after the 8-byte chunk header and
             // the 3-byte frame tag.
             b.at(frame + 11) ^= 0xFF;
             return b;
         }(),
         DecodeProblem::Corrupt},
        {"an animated WebP", AnimatedWebp(), DecodeProblem::UnsupportedVariant},
        {"AV1 pictures under the general still-picture brand",
         [] {
             auto b = ReadFixture(SamplesDir() / "phone-photos" / "sheet.avif");
             // Offset 8 holds the main brand. With it changed, the expected refusal is
             // UnsupportedVariant rather than UnknownFormat.
             std::memcpy(b.data() + 8, "mif1", 4);
             return b;
         }(),
         DecodeProblem::UnsupportedVariant},
    };
    for (const Case& c : cases) {
        const DecodeResult result = DecodePicture(c.bytes, TestBackground);
        ASSERT_TRUE(std::holds_alternative<DecodeProblem>(result)) << c.name;
        // Names are compared so that a failure prints readable text.
        EXPECT_EQ(DecodeProblemName(std::get<DecodeProblem>(result)), DecodeProblemName(c.error)) << c.name;
    }
}

// Headers claiming pictures over the limits, with almost no data behind them: refused as too large,
// before the pixels' memory (hundreds of megabytes) is taken.
TEST(PhoneFormats, OverLimitSizesAreRefusedBeforeTheirMemoryIsTaken) {
    const std::vector<std::uint8_t> heic = Sample("sheet.heic");
    const std::size_t size = Find(heic, "ispe");
    ASSERT_LT(size, heic.size());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"HEIC of 10000 x 10001", WithBigEndian(WithBigEndian(heic, size + 8, 10000), size + 12, 10001)},
        {"HEIC of 20000 x 100", WithBigEndian(WithBigEndian(heic, size + 8, 20000), size + 12, 100)},
        {"WebP of 10000 x 10001", LosslessWebpClaiming(10000, 10001)},
        {"WebP of 16384 x 16384", LosslessWebpClaiming(16384, 16384)},
    };
    for (const Case& c : cases) {
        const DecodeResult result = DecodePicture(c.bytes, TestBackground);
        ASSERT_TRUE(std::holds_alternative<DecodeProblem>(result)) << c.name;
        EXPECT_EQ(DecodeProblemName(std::get<DecodeProblem>(result)), "TooLarge") << c.name;
    }
    // The peak covers the whole process so far, so any case that allocated its full claimed size
    // would push it over.
    EXPECT_LT(PeakMegabytes(), 300);
}

// A picture within the limits whose header claims more than its data can code: refused as corrupt
// before its memory is taken, while small real files stay readable.
TEST(PhoneFormats, SizesTheirDataCannotFillAreRefusedBeforeTheirMemoryIsTaken) {
    const std::vector<std::uint8_t> heic = Sample("sheet.heic");
    const std::vector<std::uint8_t> webp = Sample("sheet.webp");
    const std::size_t size = Find(heic, "ispe");
    ASSERT_LT(size, heic.size());
    ASSERT_LT(Find(webp, "VP8 "), webp.size());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"HEIC of 10000 x 10000 from 1.4 kB",
         WithBigEndian(WithBigEndian(heic, size + 8, 10000), size + 12, 10000)},
        {"lossy WebP of 10000 x 10000 from 40 bytes of frame", LossyWebpClaiming(webp, 10000, 10000)},
        {"lossy WebP of 16383 x 6103 from 40 bytes of frame", LossyWebpClaiming(webp, 16383, 6103)},
    };
    for (const Case& c : cases) {
        const DecodeResult result = DecodePicture(c.bytes, TestBackground);
        ASSERT_TRUE(std::holds_alternative<DecodeProblem>(result)) << c.name;
        EXPECT_EQ(DecodeProblemName(std::get<DecodeProblem>(result)), "Corrupt") << c.name;
    }
    EXPECT_LT(PeakMegabytes(), 300);
    // Real files, including whole phone photos, must still decode, so the check on what the data
    // can fill must not refuse genuine pictures.
    for (const std::filesystem::path& real :
         {SamplesDir() / "sheet-formats" / "sheet.heic", SamplesDir() / "sheet-formats" / "sheet.webp",
          SamplesDir() / "phone-photos" / "filled-sheet.heic",
          SamplesDir() / "phone-photos" / "filled-sheet.webp"}) {
        const Picture picture = DecodeOrFail(ReadFixture(real), TestBackground, real.filename().string());
        EXPECT_GT(picture.width, 0) << real;
    }
}

}  // namespace
}  // namespace marksheet::testing
