// Pages decoded a band at a time: the rows must be the pixels of the page decoded whole, band seams,
// tiles, pages turned a quarter and pages stored bottom row first included; and a TIFF page turned
// upright as its Orientation tag says.
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/PageSources.h"
#include "tests/support/ProgramRun.h"

namespace marksheet {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

// Every row of a page, kept whole for comparing.
class WholeRows final : public PictureRows {
public:
    void Begin(int w, int h) override {
        width = w;
        height = h;
        pixels.assign(static_cast<std::size_t>(w) * h, 0);
    }
    CanvasColour* RowBuffer(int y) override {
        EXPECT_EQ(y, next) << "rows come top first, each once";
        return &pixels[static_cast<std::size_t>(y) * width];
    }
    void RowDone(int y) override { next = y + 1; }
    int width = 0, height = 0, next = 0;
    std::vector<CanvasColour> pixels;
};

// The pixels that differ, the first of them and the largest difference of a channel.
struct Difference {
    std::size_t count = 0;
    std::size_t first = 0;
    int largest = 0;
};

Difference Compare(const std::vector<CanvasColour>& a, const std::vector<CanvasColour>& b) {
    Difference d;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i]) continue;
        if (d.count++ == 0) d.first = i;
        for (int k = 0; k < 3; ++k)
            d.largest = std::max(
                d.largest, std::abs(static_cast<int>((static_cast<std::uint32_t>(a[i]) >> (8 * k)) & 0xFF) -
                                    static_cast<int>((static_cast<std::uint32_t>(b[i]) >> (8 * k)) & 0xFF)));
    }
    return d;
}

// A page of the given box in points (turned by `rotate` degrees) with dark marks all over it, so that a
// band out of place shows.
std::string MarkedPdf(const std::string& box, int rotate) {
    std::string content = "0 g";
    for (int i = 0; i < 40; ++i)
        content += " " + std::to_string(i * 37 % 700) + " " + std::to_string(i * 53 % 800) + " 23 17 re f";
    content += " 0.4 G 3 w 10 10 m 580 830 l S 0 0 1 rg 300 20 m 40 700 l 560 600 l f";
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Rotate " + std::to_string(rotate) +
            " /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string digits = std::to_string(offset);
        pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    return pdf + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

TEST(PageRows, APdfPageInBandsIsThePageRenderedWhole) {
    ScratchFolder folder;
    struct Case {
        const char* name;
        std::string box;
        int rotate;
        int dpi;
    };
    // Over sixteen million pixels is more than one band.
    for (const Case& c : {Case{"A4 at 500 dpi", "0 0 595 842", 0, 500},
                          Case{"A4 turned a quarter at 500 dpi", "0 0 595 842", 90, 500},
                          Case{"turned the other way, odd sides", "0 0 611.3 791.7", 270, 450},
                          Case{"one band", "0 0 595 842", 0, 150}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = folder.path / "page.pdf";
        WriteFile(path, MarkedPdf(c.box, c.rotate));
        ClosePageSources();
        WholeRows rows;
        const auto failure = DecodePageRows(path.string(), PagedFormat::Pdf, 1, c.dpi, 0x00EFEFEF, rows);
        ASSERT_FALSE(failure) << PageErrorMessage(*failure);
        EXPECT_EQ(rows.next, rows.height);

        const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
        ASSERT_TRUE(document);
        const std::unique_ptr<poppler::page> page(document->create_page(0));
        poppler::page_renderer renderer;
        renderer.set_image_format(poppler::image::format_argb32);
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        const poppler::image whole = renderer.render_page(page.get(), c.dpi, c.dpi);
        ASSERT_EQ(rows.width, whole.width());
        ASSERT_EQ(rows.height, whole.height());
        std::vector<CanvasColour> expected;
        for (int y = 0; y < whole.height(); ++y) {
            const auto* in =
                reinterpret_cast<const std::uint32_t*>(whole.const_data() + y * whole.bytes_per_row());
            for (int x = 0; x < whole.width(); ++x)
                expected.push_back(static_cast<CanvasColour>(((in[x] & 0xFF) << 16) | (in[x] & 0xFF00) |
                                                             ((in[x] >> 16) & 0xFF)));
        }
        // Poppler anti-aliases each band from its own origin, which moves the odd edge pixel a little
        // (a few dozen of tens of millions, seen up to 89 levels); a band out of place or a row lost
        // would differ in millions.
        const Difference d = Compare(rows.pixels, expected);
        EXPECT_LT(d.count, rows.pixels.size() / 10'000)
            << "the first at x " << d.first % rows.width << ", y " << d.first / rows.width;
    }
    ClosePageSources();
}

// How a TIFF page is stored.
struct TiffLayout {
    const char* name;
    std::uint16_t compression;
    std::uint16_t orientation;
    std::uint32_t rowsPerStrip;  // 0: tiles
    std::uint32_t tile;
};

// A channel (0 red, 1 green, 2 blue) of the stored pixel at x, y.
using TiffPixel = std::function<unsigned char(std::uint32_t x, std::uint32_t y, int channel)>;

// Dark and light all over, so that a band or a tile out of place shows.
unsigned char Stripes(std::uint32_t x, std::uint32_t y, int channel) {
    return static_cast<unsigned char>((x * 7 + y * 13 + static_cast<std::uint32_t>(channel) * 91) & 0xFF);
}

void WriteTiff(const std::filesystem::path& path, const TiffLayout& layout, std::uint32_t width,
               std::uint32_t height, const TiffPixel& pixel = Stripes) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
    if (layout.tile) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, layout.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, layout.tile);
        std::vector<unsigned char> tile(static_cast<std::size_t>(layout.tile) * layout.tile * 3);
        for (std::uint32_t top = 0; top < height; top += layout.tile)
            for (std::uint32_t left = 0; left < width; left += layout.tile) {
                for (std::uint32_t y = 0; y < layout.tile; ++y)
                    for (std::uint32_t x = 0; x < layout.tile; ++x)
                        for (int k = 0; k < 3; ++k)
                            tile[3 * (y * layout.tile + x) + k] = pixel(left + x, top + y, k);
                ASSERT_GT(TIFFWriteTile(tiff, tile.data(), left, top, 0, 0), 0);
            }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
        std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k) row[3 * x + k] = pixel(x, y, k);
            ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
        }
    }
    TIFFClose(tiff);
}

TEST(PageRows, ATiffPageInBandsIsThePageDecodedWhole) {
    ScratchFolder folder;
    // 2100 x 2500: more than two bands, none of them ending on a strip's or a tile's edge.
    constexpr std::uint32_t Width = 2100, Height = 2500;
    for (const TiffLayout& layout :
         {TiffLayout{"one strip", COMPRESSION_LZW, ORIENTATION_TOPLEFT, Height, 0},
          TiffLayout{"strips of 7 rows", COMPRESSION_ADOBE_DEFLATE, ORIENTATION_TOPLEFT, 7, 0},
          TiffLayout{"tiles", COMPRESSION_NONE, ORIENTATION_TOPLEFT, 0, 256},
          TiffLayout{"bottom row first", COMPRESSION_PACKBITS, ORIENTATION_BOTLEFT, 64, 0},
          TiffLayout{"tiles bottom row first", COMPRESSION_LZW, ORIENTATION_BOTRIGHT, 0, 128}}) {
        SCOPED_TRACE(layout.name);
        const std::filesystem::path path = folder.path / "page.tif";
        WriteTiff(path, layout, Width, Height);
        ClosePageSources();
        WholeRows rows;
        const auto failure =
            DecodePageRows(path.string(), PagedFormat::Tiff, 1, DefaultPdfDpi, 0x00EFEFEF, rows);
        ASSERT_FALSE(failure) << PageErrorMessage(*failure);
        ASSERT_EQ(rows.width, static_cast<int>(Width));
        ASSERT_EQ(rows.height, static_cast<int>(Height));
        EXPECT_EQ(rows.next, rows.height);

        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        std::vector<std::uint32_t> whole(static_cast<std::size_t>(Width) * Height);
        ASSERT_EQ(TIFFReadRGBAImageOriented(tiff, Width, Height, whole.data(), ORIENTATION_TOPLEFT, 1), 1);
        TIFFClose(tiff);
        std::vector<CanvasColour> expected;
        for (const std::uint32_t c : whole) expected.push_back(static_cast<CanvasColour>(c & 0x00FFFFFF));
        const Difference d = Compare(rows.pixels, expected);
        EXPECT_EQ(d.count, 0u) << "the first at x " << d.first % Width << ", y " << d.first / Width;
    }
    ClosePageSources();
}

// A scanner or a camera may store a page turned or mirrored and say so in the Orientation tag, with the
// eight values EXIF took from TIFF: where the stored first row and first column lie on the upright
// page. Each of the eight files stores the same upright page its own way; each decodes to that page.
TEST(PageRows, ATiffPageIsTurnedUprightAsItsOrientationTagSays) {
    // Upright: 37 x 23, each pixel's red and green naming its column and row.
    constexpr std::uint32_t Width = 37, Height = 23;
    const auto upright = [](std::uint32_t x, std::uint32_t y, int channel) {
        return static_cast<unsigned char>(channel == 0 ? x * 6 : channel == 1 ? y * 10 : 128);
    };
    struct Stored {
        std::uint16_t orientation;
        bool transposed;  // stored rows are upright columns
        // The upright pixel a stored pixel shows.
        std::function<std::pair<std::uint32_t, std::uint32_t>(std::uint32_t x, std::uint32_t y)> at;
    };
    constexpr std::uint32_t W = Width - 1, H = Height - 1;
    const Stored ways[] = {
        {ORIENTATION_TOPLEFT, false, [](auto x, auto y) { return std::pair(x, y); }},
        {ORIENTATION_TOPRIGHT, false, [](auto x, auto y) { return std::pair(W - x, y); }},
        {ORIENTATION_BOTRIGHT, false, [](auto x, auto y) { return std::pair(W - x, H - y); }},
        {ORIENTATION_BOTLEFT, false, [](auto x, auto y) { return std::pair(x, H - y); }},
        {ORIENTATION_LEFTTOP, true, [](auto x, auto y) { return std::pair(y, x); }},
        {ORIENTATION_RIGHTTOP, true, [](auto x, auto y) { return std::pair(W - y, x); }},
        {ORIENTATION_RIGHTBOT, true, [](auto x, auto y) { return std::pair(W - y, H - x); }},
        {ORIENTATION_LEFTBOT, true, [](auto x, auto y) { return std::pair(y, H - x); }},
    };
    std::vector<CanvasColour> expected;
    for (std::uint32_t y = 0; y < Height; ++y)
        for (std::uint32_t x = 0; x < Width; ++x)
            expected.push_back(
                static_cast<CanvasColour>(upright(x, y, 0) | upright(x, y, 1) << 8 | upright(x, y, 2) << 16));
    ScratchFolder folder;
    for (const Stored& way : ways) {
        SCOPED_TRACE("orientation " + std::to_string(way.orientation));
        const std::filesystem::path path = folder.path / ("page" + std::to_string(way.orientation) + ".tif");
        WriteTiff(path, TiffLayout{"", COMPRESSION_LZW, way.orientation, 5, 0},
                  way.transposed ? Height : Width, way.transposed ? Width : Height,
                  [&](std::uint32_t x, std::uint32_t y, int channel) {
                      const auto [ux, uy] = way.at(x, y);
                      return upright(ux, uy, channel);
                  });
        ClosePageSources();
        WholeRows rows;
        const auto failure =
            DecodePageRows(path.string(), PagedFormat::Tiff, 1, DefaultPdfDpi, 0x00EFEFEF, rows);
        ASSERT_FALSE(failure) << PageErrorMessage(*failure);
        ASSERT_EQ(rows.width, static_cast<int>(Width));
        ASSERT_EQ(rows.height, static_cast<int>(Height));
        const Difference d = Compare(rows.pixels, expected);
        EXPECT_EQ(d.count, 0u) << "the first at x " << d.first % Width << ", y " << d.first / Width;
    }
    ClosePageSources();
}

}  // namespace
}  // namespace marksheet
