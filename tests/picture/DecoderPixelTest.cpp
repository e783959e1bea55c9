// Decoded pixels against values known without our decoders: a sheet-like test pattern in every
// format, other decoders' renderings of corpus files, the PNG alpha mix worked by hand, the size
// limits on hand-made headers, and our PCX decoder's strictness on hand-made files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <cstdlib>
#include <sstream>

#include "canvas/SheetCanvas.h"
#include "picture/Decoders.h"
#include "tests/picture/DecodeTestSupport.h"
#include "tests/support/CorpusPolicy.h"

namespace marksheet::testing {
namespace {

// Red goes in the low byte, green next, blue above, and the top byte stays zero: Rgb(255, 0, 0) is
// 0x0000FF and Rgb(0, 0, 128) is 0x800000. Red, Green and Blue below read the same bytes back.
constexpr CanvasColour Rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
int Red(CanvasColour c) {
    return c & 0xFF;
}
int Green(CanvasColour c) {
    return (c >> 8) & 0xFF;
}
int Blue(CanvasColour c) {
    return (c >> 16) & 0xFF;
}

// The sheet-like pattern of tests/samples/sheet-formats (80 x 100), as it was drawn: white paper, two
// black corner marks, a grey and a dark blue box, a red square, and two one-pixel black lines.
CanvasColour SheetPatternColour(int x, int y) {
    // Both edges are inclusive: in(4, 4, 9, 9) is a 6 x 6 corner mark, and in(10, 60, 69, 60) is a
    // line one pixel high and 60 long.
    auto in = [&](int left, int top, int right, int bottom) {
        return x >= left && x <= right && y >= top && y <= bottom;
    };
    // No two of these shapes overlap (marks, lines and the three boxes lie apart), so the order of
    // the tests changes no pixel.
    if (in(4, 4, 9, 9) || in(70, 90, 75, 95) || in(10, 60, 69, 60) || in(64, 30, 64, 50)) return Rgb(0, 0, 0);
    if (in(20, 30, 39, 39)) return Rgb(128, 128, 128);
    if (in(50, 10, 59, 19)) return Rgb(255, 0, 0);
    if (in(10, 70, 29, 79)) return Rgb(0, 0, 128);
    return Rgb(255, 255, 255);
}

// Largest per-channel difference between two pictures of the same size, with where it is.
struct Difference {
    // When no pixel differs, largest stays 0 and x, y stay -1.
    int largest = 0;
    int x = -1, y = -1;
};
// Rows and columns come from a, while b is indexed by its own width, so b must be at least as
// large as a; every caller checks the sizes first.
Difference Compare(const Picture& a, const Picture& b) {
    Difference d;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const CanvasColour p = a.pixels[static_cast<std::size_t>(y) * a.width + x];
            const CanvasColour q = b.pixels[static_cast<std::size_t>(y) * b.width + x];
            // Only the three colour bytes count: p = (255, 0, 0) against q = (240, 3, 0) gives 15.
            // Because only a strictly larger difference moves the mark, the first worst pixel in
            // row order is the one reported.
            const int worst = std::max(
                {std::abs(Red(p) - Red(q)), std::abs(Green(p) - Green(q)), std::abs(Blue(p) - Blue(q))});
            if (worst > d.largest) d = {worst, x, y};
        }
    return d;
}

// Pixels are pushed row by row with x running fastest, matching the y * width + x indexing Compare
// uses.
Picture SheetPattern() {
    Picture p{80, 100, {}};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 80; ++x) p.pixels.push_back(SheetPatternColour(x, y));
    return p;
}

struct SheetFile {
    const char* name;
    int tolerance;  // per channel; lossy formats only (WebP keeps colour at half resolution, which blurs
                    // the red square's edge far more than any grey's)
};

// Lets GoogleTest name the parameter by its file in failure messages instead of dumping the
// struct's bytes.
void PrintTo(const SheetFile& file, std::ostream* out) {
    *out << file.name;
}

class SheetInEveryFormat : public ::testing::TestWithParam<SheetFile> {};

TEST_P(SheetInEveryFormat, DecodesToTheDrawnPattern) {
    const auto bytes = ReadFixture(SamplesDir() / "sheet-formats" / GetParam().name);
    // A missing sample has already failed in ReadFixture; this stops the case before decoding
    // nothing.
    ASSERT_FALSE(bytes.empty()) << GetParam().name;
    const Picture picture = DecodeOrFail(bytes, TestBackground, GetParam().name);
    ASSERT_EQ(picture.width, 80);
    ASSERT_EQ(picture.height, 100);
    const Difference d = Compare(picture, SheetPattern());
    EXPECT_LE(d.largest, GetParam().tolerance) << "at " << d.x << "," << d.y;
}

// Test names keep the text after the first dot, giving DecodesToTheDrawnPattern/png, /heic and so
// on; GoogleTest needs each to be unique and alphanumeric, which these extensions are.
INSTANTIATE_TEST_SUITE_P(Formats, SheetInEveryFormat,
                         ::testing::Values(SheetFile{"sheet.png", 0}, SheetFile{"sheet.bmp", 0},
                                           SheetFile{"sheet.gif", 0}, SheetFile{"sheet.pcx", 0},
                                           SheetFile{"sheet.jpg", 12}, SheetFile{"sheet.heic", 4},
                                           SheetFile{"sheet.webp", 80}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             return name.substr(name.find('.') + 1);
                         });

// Each sample is loaded onto a fresh canvas with the test background; every 80 x 100 sample is
// expected at the same placement, so snapshots of different formats can differ only by decoded
// pixels. A failed load fails the expectation but a snapshot is still returned.
std::vector<CanvasColour> ShownOnCanvas(const std::string& file) {
    SheetCanvas canvas(TestBackground);
    const auto bytes = ReadFixture(SamplesDir() / "sheet-formats" / file);
    const PictureLoad load = canvas.LoadPicture(bytes);
    const auto* placement = std::get_if<PicturePlacement>(&load);
    EXPECT_TRUE(placement && *placement == (PicturePlacement{160, 200, 80, 100})) << file;
    return canvas.Snapshot();
}

TEST(SheetCanvasFormats, TheSameSheetShowsTheSamePixelsWhateverItsFormat) {
    const std::vector<CanvasColour> png = ShownOnCanvas("sheet.png");
    // The lossless files must match the PNG's canvas pixel for pixel.
    for (const char* file : {"sheet.bmp", "sheet.gif", "sheet.pcx"})
        EXPECT_TRUE(ShownOnCanvas(file) == png) << file << " differs from the PNG";
    const std::vector<CanvasColour> jpeg = ShownOnCanvas("sheet.jpg");
    ASSERT_EQ(jpeg.size(), png.size());
    int largest = 0;
    for (std::size_t i = 0; i < png.size(); ++i)
        largest =
            std::max({largest, std::abs(Red(png[i]) - Red(jpeg[i])), std::abs(Green(png[i]) - Green(jpeg[i])),
                      std::abs(Blue(png[i]) - Blue(jpeg[i]))});
    // JPEG gets the same 12 per channel that SheetInEveryFormat gives sheet.jpg.
    EXPECT_LE(largest, 12);
}

TEST(SheetCanvasFormats, ASheetThatBreaksOffLeavesOnlyTheBackground) {
    for (const char* file :
         {"sheet.png", "sheet.bmp", "sheet.gif", "sheet.pcx", "sheet.jpg", "sheet.heic", "sheet.webp"}) {
        std::vector<std::uint8_t> bytes = ReadFixture(SamplesDir() / "sheet-formats" / file);
        // Two thirds in integer arithmetic (a 900-byte file keeps 600 bytes) leaves the header but
        // drops image data, so the load must end in a DecodeProblem.
        bytes.resize(bytes.size() * 2 / 3);
        SheetCanvas canvas(TestBackground);
        EXPECT_TRUE(std::holds_alternative<DecodeProblem>(canvas.LoadPicture(bytes))) << file;
        for (int pass = 0; pass < 2; ++pass) {  // and so it stays through later repaints
            const std::vector<CanvasColour> shown = canvas.Snapshot();
            // Every canvas pixel must be the background: no partly decoded row may show.
            EXPECT_EQ(std::count(shown.begin(), shown.end(), TestBackground), CanvasWidth * CanvasHeight)
                << file;
            // Invalidating the whole canvas and repainting checks that a repaint does not bring
            // back anything of the broken picture.
            canvas.Invalidate(WholeCanvas);
            canvas.Repaint();
        }
    }
}

// Corpus files and another decoder's rendering of them (PNG templates, raw RGBA), all opaque.
struct Rendering {
    const char* file;
    const char* reference;
    int tolerance = 0;  // 5- and 6-bit channels may be widened to 8 bits by shifting or by scaling
};

// Each pixel takes four bytes, read as R, G, B, A; A is dropped since every reference here is
// opaque (two pixels of 8 bytes, starting 10, 20, 30, 255, begin with Rgb(10, 20, 30)). A file
// whose length is not width * height * 4 gives an empty Picture instead.
Picture ReadRawRgba(const std::filesystem::path& path, int width, int height) {
    const auto bytes = ReadFixture(path);
    Picture p{width, height, {}};
    if (bytes.size() != static_cast<std::size_t>(width) * height * 4) return {};
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        p.pixels.push_back(Rgb(bytes[i], bytes[i + 1], bytes[i + 2]));
    return p;
}

void PrintTo(const Rendering& rendering, std::ostream* out) {
    *out << rendering.file;
}

class CorpusRendering : public ::testing::TestWithParam<Rendering> {};

TEST_P(CorpusRendering, MatchesAnotherDecodersRendering) {
    const auto corpus = CorpusDir();
    // Without MANIFEST.tsv in the corpus folder the case goes to MARKSHEET_NO_CORPUS, whose
    // message says how to give the folder.
    if (!corpus)
        MARKSHEET_NO_CORPUS(
            "picture corpus not found: pass --corpus=DIR (CMake cache variable MARKSHEET_CORPUS_DIR)");
    const Rendering& r = GetParam();
    const Picture picture = DecodeOrFail(ReadFixture(*corpus / r.file), TestBackground, r.file);
    const std::string reference = r.reference;
    // A .rgba reference carries no size, so it is read at the decoded picture's own size; a PNG
    // reference is decoded with DecodePicture as well, so that comparison rests on the PNG
    // decoder.
    const Picture expected = reference.ends_with(".rgba")
                                 ? ReadRawRgba(*corpus / reference, picture.width, picture.height)
                                 : DecodeOrFail(ReadFixture(*corpus / reference), TestBackground, reference);
    ASSERT_EQ(picture.width, expected.width) << r.file;
    ASSERT_EQ(picture.height, expected.height) << r.file;
    const Difference d = Compare(picture, expected);
    EXPECT_LE(d.largest, r.tolerance) << r.file << " at " << d.x << "," << d.y;
}

// The three GIFs with different code widths share one reference and must all decode to the same
// pixels. The 5- and 6-bit BMPs get 7: widening 5-bit 31 by a shift of 3 gives 248, by scaling 31
// * 255 / 31 gives 255, a difference of 7.
INSTANTIATE_TEST_SUITE_P(
    Corpus, CorpusRendering,
    ::testing::Values(
        Rendering{"bmp/image-rs/Core_4_Bit.bmp", "bmp/image-rs/reference/Core_4_Bit.bmp.png"},
        Rendering{"bmp/image-rs/Info_8_Bit.bmp", "bmp/image-rs/reference/Info_8_Bit.bmp.png"},
        Rendering{"bmp/image-rs/Info_R8_G8_B8_Top_Down.bmp",
                  "bmp/image-rs/reference/Info_R8_G8_B8_Top_Down.bmp.png"},
        Rendering{"bmp/image-rs/Info_X1_R5_G5_B5.bmp", "bmp/image-rs/reference/Info_X1_R5_G5_B5.bmp.png", 7},
        Rendering{"bmp/image-rs/V3_R5_G6_B5.bmp", "bmp/image-rs/reference/V3_R5_G6_B5.bmp.png", 7},
        Rendering{"bmp/image-rs/V3_X8_R8_G8_B8_Top_Down.bmp",
                  "bmp/image-rs/reference/V3_X8_R8_G8_B8_Top_Down.bmp.png"},
        Rendering{"pcx/image-rs/256-palette.pcx", "pcx/image-rs/reference/256-palette.pcx.7308a650.png"},
        Rendering{"pcx/kimageformats/indexed8.pcx", "pcx/kimageformats/reference/indexed8.png"},
        Rendering{"pcx/kimageformats/ccbug_463951.pcx", "pcx/kimageformats/reference/ccbug_463951.png"},
        Rendering{"pcx/derived/mono_v3.pcx", "pcx/kimageformats/reference/mono.png"},
        Rendering{"gif/pygif/255-codes.gif", "gif/pygif/reference/random-image.rgba"},
        Rendering{"gif/pygif/4095-codes.gif", "gif/pygif/reference/random-image.rgba"},
        Rendering{"gif/pygif/large-codes.gif", "gif/pygif/reference/random-image.rgba"},
        Rendering{"gif/pygif/all-reds.gif", "gif/pygif/reference/all-reds.rgba"},
        Rendering{"ico/image-rs/png_rgb8.ico", "ico/image-rs/reference/png_rgb8.ico.png"}),
    [](const auto& info) {
        std::string name;
        // Every character that is not a letter or digit becomes an underscore, so
        // bmp/image-rs/Core_4_Bit.bmp names the case bmp_image_rs_Core_4_Bit_bmp.
        for (char c : std::string(info.param.file))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(JpegDecoding, GreyJpegShowsInGrey) {
    const auto corpus = CorpusDir();
    if (!corpus)
        MARKSHEET_NO_CORPUS(
            "picture corpus not found: pass --corpus=DIR (CMake cache variable MARKSHEET_CORPUS_DIR)");
    const Picture grey =
        DecodeOrFail(ReadFixture(*corpus / "jpeg/pillow/hopper_gray.jpg"), TestBackground, "grey");
    ASSERT_EQ(grey.width, 128);
    int distinct = 0;
    for (CanvasColour c : grey.pixels) {
        // Every pixel must have equal channels.
        ASSERT_TRUE(Red(c) == Green(c) && Green(c) == Blue(c)) << std::hex << c;
        // The bool adds 0 or 1, so distinct counts pixels whose red differs from the first
        // pixel's; at least one must, so a picture of one flat grey fails.
        distinct += Red(c) != Red(grey.pixels[0]);
    }
    EXPECT_GT(distinct, 0);
}

// ---- PNG alpha ----

std::vector<std::uint8_t> EncodeWithQt(const QImage& image, const char* format) {
    // The picture is written into memory; a failed save is a non-fatal failure and returns
    // whatever bytes the buffer holds.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return {data.begin(), data.end()};
}

TEST(PngAlpha, TransparencyShowsTheBackgroundMixedByTheRule) {
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 0));       // fully transparent red
    image.setPixel(1, 0, qRgba(0, 0, 255, 255));     // opaque blue
    image.setPixel(2, 0, qRgba(10, 200, 100, 128));  // half transparent
    const Picture p = DecodeOrFail(EncodeWithQt(image, "PNG"), TestBackground, "alpha PNG");
    ASSERT_EQ(p.pixels.size(), 3u);
    // At alpha 0 the pixel's own colour (red here) is ignored and the background shows unchanged.
    EXPECT_EQ(p.pixels[0], TestBackground);
    EXPECT_EQ(p.pixels[1], Rgb(0, 0, 255));
    // Background (212, 208, 200); a = 128 * f = 0.50196...:
    // red 0.50196*10 + 0.49804*212 = 110.6, green 100.39 + 103.59 = 203.98, blue 50.20 + 99.61 = 149.8.
    EXPECT_EQ(p.pixels[2], Rgb(110, 203, 149));
}

// ---- size limits on hand-made headers ----

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    // Each int narrows to a byte, so callers pass values from 0 to 255.
    return {values.begin(), values.end()};
}
void PutLe16(std::vector<std::uint8_t>& b, std::size_t at, int v) {
    // Little-endian: 0x1234 written at `at` gives 0x34, then 0x12.
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void PutLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// Builds the smallest PNG the decoder reads up to its header: signature, an IHDR chunk of 13 data
// bytes with a big-endian width and height, its CRC, a short IDAT and IEND.
std::vector<std::uint8_t> PngClaiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png =
        Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back((v >> shift) & 0xFF);
    for (int v : {8, 2, 0, 0, 0}) png.push_back(v);  // 8-bit RGB, no interlace
    // The CRC covers the 4 type bytes and 13 data bytes, which begin after the 8-byte signature
    // and the 4-byte length, at offset 12.
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back((crc >> shift) & 0xFF);
    // libpng reads on to the first image data before it reports the header: a little IDAT follows.
    const std::size_t idat = png.size();
    // The length field says 8, matching the eight data bytes that follow the chunk type.
    for (int v : {0, 0, 0, 8, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00})
        png.push_back(static_cast<std::uint8_t>(v));
    // This CRC covers the IDAT type and its 8 data bytes, the 12 bytes after the length field.
    const uLong idatCrc = crc32(0, png.data() + idat + 4, 12);
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back((idatCrc >> shift) & 0xFF);
    // IEND has no data, so its CRC is a fixed value.
    for (int v : {0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}) png.push_back(v);  // IEND
    return png;
}

// Height comes before width, each big-endian: JpegClaiming(16385, 16) writes 0x00 0x10 for the
// height, then 0x40 0x01 for the width.
std::vector<std::uint8_t> JpegClaiming(int width, int height) {
    // SOI, a baseline frame header of three components, then a scan header and a little data.
    return Bytes({0xFF,
                  0xD8,
                  0xFF,
                  0xC0,
                  0x00,
                  0x11,
                  0x08,
                  height >> 8,
                  height & 0xFF,
                  width >> 8,
                  width & 0xFF,
                  3,
                  1,
                  0x22,
                  0,
                  2,
                  0x11,
                  0,
                  3,
                  0x11,
                  0,
                  0xFF,
                  0xDA,
                  0x00,
                  0x0C,
                  3,
                  1,
                  0x00,
                  2,
                  0x11,
                  3,
                  0x11,
                  0,
                  0x3F,
                  0,
                  0x12,
                  0x34,
                  0x56,
                  0xFF,
                  0xD9});
}

std::vector<std::uint8_t> BmpClaiming(std::int32_t width, std::int32_t height) {
    // 54 bytes of file and info header, then only 64 zero bytes of pixel data: anything over 64
    // bytes of pixels has to be refused from the header alone.
    std::vector<std::uint8_t> bmp(54 + 64);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLe32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
    // Pixel data starts at 54, straight after the 40-byte info header that begins at 14.
    PutLe32(bmp, 10, 54);
    PutLe32(bmp, 14, 40);
    PutLe32(bmp, 18, static_cast<std::uint32_t>(width));
    // A negative height is stored in two's complement and marks a top-down picture, which must hit
    // the same limit.
    PutLe32(bmp, 22, static_cast<std::uint32_t>(height));
    PutLe16(bmp, 26, 1);
    PutLe16(bmp, 28, 24);
    return bmp;
}

std::vector<std::uint8_t> GifClaiming(int width, int height) {
    std::vector<std::uint8_t> gif =
        Bytes({'G', 'I',  'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0,    0,    0, 255, 255,
               255, 0x2C, 0,   0,   0,   0,   0, 0, 0, 0, 0,    2, 2, 0x4C, 0x01, 0, 0x3B});
    // Sizes are little-endian 16-bit, so 65535 is the largest a GIF can claim.
    PutLe16(gif, 6, width);
    PutLe16(gif, 8, height);
    PutLe16(gif, 23, width);
    PutLe16(gif, 25, height);
    return gif;
}

// A PCX header (128 bytes) of one plane, then the given run-length data and, for 8 bits, a palette.
std::vector<std::uint8_t> Pcx(int version, int bitsPerPixel, int width, int height, int bytesPerLine,
                              std::initializer_list<int> data, bool palette = true, int planes = 1) {
    // A 128-byte header: 0x0A first, the version, encoding 1 (run-length), bits per pixel, then
    // the right and bottom edges as width - 1 and height - 1 with the left and top edges left at
    // zero, planes at 65 and bytes per line at 66. Pcx(5, 8, 3, 2, 4, ...) stores right edge 2 and
    // bottom edge 1.
    std::vector<std::uint8_t> pcx(128);
    pcx[0] = 0x0A;
    pcx[1] = static_cast<std::uint8_t>(version);
    pcx[2] = 1;
    pcx[3] = static_cast<std::uint8_t>(bitsPerPixel);
    PutLe16(pcx, 8, width - 1);
    PutLe16(pcx, 10, height - 1);
    pcx[65] = static_cast<std::uint8_t>(planes);
    PutLe16(pcx, 66, bytesPerLine);
    for (int v : data) pcx.push_back(static_cast<std::uint8_t>(v));
    // The palette is the 0x0C marker and 768 bytes, entry i being (i, 255 - i, 7), so index 5
    // shows as Rgb(5, 250, 7).
    if (bitsPerPixel == 8 && palette) {
        pcx.push_back(0x0C);
        for (int i = 0; i < 256; ++i)  // entry i: (i, 255 - i, 7)
            for (int v : {i, 255 - i, 7}) pcx.push_back(static_cast<std::uint8_t>(v));
    }
    return pcx;
}

struct Refusal {
    const char* what;
    std::vector<std::uint8_t> bytes;
    DecodeProblem expected;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.what;
}

class RefusedPicture : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedPicture, GivesNoPictureWithTheReason) {
    const DecodeResult result = DecodePicture(GetParam().bytes, TestBackground);
    ASSERT_TRUE(std::holds_alternative<DecodeProblem>(result)) << GetParam().what << " decoded";
    // Names are compared instead of enum values so a mismatch prints readable words.
    EXPECT_EQ(DecodeProblemName(std::get<DecodeProblem>(result)), DecodeProblemName(GetParam().expected))
        << GetParam().what;
    // Refused from the header, before memory for pixels (or a claimed chunk) was taken.
    EXPECT_LT(PeakMegabytes(), 200) << GetParam().what;
}

// The cases place the limits: 16385 x 1 is too large but 16384 x 6000 gets as far as the missing
// data, so 16384 per side passes; 12000 x 12000 is 144 million pixels and is refused though each
// side is under 16384, while 16384 x 6000 is 98,304,000.
INSTANTIATE_TEST_SUITE_P(
    SizeLimits, RefusedPicture,
    ::testing::Values(
        Refusal{"PNG 100000 x 100000", PngClaiming(100000, 100000), DecodeProblem::TooLarge},
        Refusal{"PNG 16385 x 1", PngClaiming(16385, 1), DecodeProblem::TooLarge},
        Refusal{"PNG 16384 x 6000 from a few bytes of image data", PngClaiming(16384, 6000),
                DecodeProblem::Truncated},
        Refusal{"PNG 12000 x 12000 (over 100 million pixels)", PngClaiming(12000, 12000),
                DecodeProblem::TooLarge},
        // JPEG, PCX and GIF sizes are 16-bit: their largest claim stands for the rest.
        Refusal{"JPEG 65535 x 65535", JpegClaiming(65535, 65535), DecodeProblem::TooLarge},
        Refusal{"JPEG 16385 x 16", JpegClaiming(16385, 16), DecodeProblem::TooLarge},
        Refusal{"BMP 100000 x 100000", BmpClaiming(100000, 100000), DecodeProblem::TooLarge},
        Refusal{"BMP 100000 x -100000 (top-down)", BmpClaiming(100000, -100000), DecodeProblem::TooLarge},
        Refusal{"GIF 65535 x 65535", GifClaiming(65535, 65535), DecodeProblem::TooLarge},
        Refusal{"PCX 65535 x 65535", Pcx(5, 8, 65535, 65535, 65535, {0xC1, 0}), DecodeProblem::TooLarge},
        Refusal{"PCX 1-bit 65535 x 2", Pcx(3, 1, 65535, 2, 8192, {0xC1, 0}), DecodeProblem::TooLarge}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    PcxStrictness, RefusedPicture,
    ::testing::Values(
        Refusal{"header cut short",
                [] {
                    // 100 bytes is short of the 128-byte header.
                    auto p = Pcx(3, 1, 8, 1, 1, {0x00});
                    p.resize(100);
                    return p;
                }(),
                DecodeProblem::Truncated},
        Refusal{"run past the last line", Pcx(5, 8, 4, 2, 4, {0xC9, 1}), DecodeProblem::Corrupt},
        Refusal{"data ends before the last line", Pcx(5, 8, 4, 2, 4, {0xC4, 1, 2}), DecodeProblem::Truncated},
        Refusal{"run count byte at the very end", Pcx(3, 1, 8, 2, 1, {0x00, 0xC1}), DecodeProblem::Truncated},
        Refusal{"no 256-colour palette", Pcx(5, 8, 4, 1, 4, {0xC4, 1}, false), DecodeProblem::Corrupt},
        Refusal{"palette marker wrong",
                [] {
                    auto p = Pcx(5, 8, 4, 1, 4, {0xC4, 1});
                    // The byte 769 from the end is the marker in front of the 768 palette bytes;
                    // 0x0B stands in place of 0x0C.
                    p[p.size() - 769] = 0x0B;
                    return p;
                }(),
                DecodeProblem::Corrupt},
        Refusal{"right edge left of the left edge",
                [] {
                    auto p = Pcx(5, 8, 4, 1, 4, {0xC4, 1});
                    // Offset 4 holds the left edge; 10 there lies right of the right edge 3 (width
                    // 4 - 1).
                    PutLe16(p, 4, 10);
                    return p;
                }(),
                DecodeProblem::Corrupt},
        Refusal{"bytes per line below the width", Pcx(5, 8, 8, 1, 4, {0xC8, 1}), DecodeProblem::Corrupt},
        Refusal{"1-bit bytes per line below the width", Pcx(3, 1, 17, 1, 2, {0xC2, 0}), DecodeProblem::Corrupt},
        Refusal{"three planes", Pcx(5, 8, 4, 1, 4, {0xCC, 1}, true, 3), DecodeProblem::UnsupportedVariant},
        Refusal{"1-bit in four planes", Pcx(3, 1, 8, 1, 1, {0xC4, 0}, false, 4),
                DecodeProblem::UnsupportedVariant},
        Refusal{"huge lines from a few bytes", Pcx(5, 8, 16000, 6000, 16000, {0xFF, 1, 0xFF, 1}),
                DecodeProblem::Truncated}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(PcxDecoding, EightBitPicturesTakeTheirColoursFromTheEndPalette) {
    // 3 x 2 in 4-byte lines: the padding bytes are no pixels. The run of four 2s starts in the first
    // line's padding and goes on into the second line (runs may cross lines; many writers make them).
    const Picture p =
        DecodeOrFail(Pcx(5, 8, 3, 2, 4, {0x05, 0xC2, 0x80, 0xC4, 0x02, 0x09}), TestBackground, "pcx");
    ASSERT_EQ(p.width, 3);
    ASSERT_EQ(p.height, 2);
    // Bytes below 0xC0 are single pixels and 0xC0 | n repeats the next byte n times: 0x05 gives
    // Rgb(5, 250, 7), 0xC2 0x80 two of Rgb(128, 127, 7), 0xC4 0x02 fills line one's padding byte
    // and three pixels of line two, and 0x09 is line two's padding.
    EXPECT_EQ(p.pixels, (std::vector<CanvasColour>{Rgb(5, 250, 7), Rgb(128, 127, 7), Rgb(128, 127, 7),  //
                                                   Rgb(2, 253, 7), Rgb(2, 253, 7), Rgb(2, 253, 7)}));
}

TEST(PcxDecoding, OneBitPicturesAreBlackAndWhiteWhateverTheHeaderPalette) {
    // A set bit is white. Line one: 0xA5 is 10100101, and 0xC0 (11000000) must go as a run of one
    // since a literal 0xC0 would read as a count; the first 10 bits give w k w k k w k w w w. Line
    // two: 0x3F is 00111111, then 11000000, giving k k then eight w.
    auto bytes = Pcx(3, 1, 10, 2, 2, {0xA5, 0xC1, 0xC0, 0x3F, 0xC1, 0xC0});
    // A version 3 picture has no palette; leftovers in the header's palette must not colour it.
    for (int i = 16; i < 22; ++i) bytes[i] = 0x55;
    const Picture p = DecodeOrFail(bytes, TestBackground, "1-bit pcx");
    ASSERT_EQ(p.width, 10);
    const CanvasColour k = Rgb(0, 0, 0), w = Rgb(255, 255, 255);
    EXPECT_EQ(p.pixels, (std::vector<CanvasColour>{w, k, w, k, k, w, k, w, w, w,  //
                                                   k, k, w, w, w, w, w, w, w, w}));
}

// ---- pictures larger than the canvas ----

TEST(LargePicture, FillsTheCanvasAndKeepsAThinDarkLine) {
    // The picture is twice the expected placement's 400 x 500, so source row 501 falls on canvas
    // row 250 and column 333 on column 166; the line from 100 to 699 covers canvas 50 to 349.
    QImage image(800, 1000, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    for (int x = 100; x < 700; ++x) image.setPixel(x, 501, qRgb(0, 0, 0));  // one pixel high, odd row
    for (int y = 200; y < 800; ++y) image.setPixel(333, y, qRgb(20, 20, 20));
    SheetCanvas canvas(TestBackground);
    canvas.SetPicture(EncodeWithQt(image, "BMP"));
    canvas.Repaint();
    ASSERT_EQ(canvas.Placement(), (PicturePlacement{0, 0, 400, 500}));
    // Canvas row 250 must be black all along, even at x = 166, where source pixel (333, 501) is
    // grey 20 but its neighbour (332, 501) is black.
    for (int x = 50; x < 350; ++x) ASSERT_EQ(canvas.ReadPixel(x, 250), Rgb(0, 0, 0)) << x;
    for (int y = 100; y < 400; ++y)
        if (y != 250) {  // where the two lines cross
            ASSERT_EQ(canvas.ReadPixel(166, y), Rgb(20, 20, 20)) << y;
        }
    EXPECT_EQ(canvas.ReadPixel(0, 0), Rgb(255, 255, 255));
    EXPECT_EQ(canvas.ReadPixel(399, 499), Rgb(255, 255, 255));
    // Row 249 comes from source rows 498 and 499, both white, so the line must not spread upwards.
    EXPECT_EQ(canvas.ReadPixel(200, 249), Rgb(255, 255, 255));
}

}  // namespace
}  // namespace marksheet::testing
