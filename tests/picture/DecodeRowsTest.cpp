// Every format through the one row interface: the rows a decoder hands out one at a time are the whole
// picture DecodePicture gives, at full size, for BMP, JPEG, PNG, ICO, CUR, GIF, PCX, HEIF and WebP alike.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "picture/Picture.h"
#include "tests/picture/DecodeTestSupport.h"

namespace marksheet::testing {
namespace {

// Rows kept one at a time into a picture of their own, with no whole buffer to decode into.
class CollectedRows final : public PictureRows {
public:
    void Begin(int width, int height) override {
        ++begins;
        picture = {width, height, {}};
        row.assign(static_cast<std::size_t>(width), -1);
    }
    CanvasColour* RowBuffer(int y) override {
        EXPECT_EQ(y, nextRow);
        return row.data();
    }
    void RowDone(int y) override {
        EXPECT_EQ(y, nextRow++);
        picture.pixels.insert(picture.pixels.end(), row.begin(), row.end());
    }
    int begins = 0;
    int nextRow = 0;
    Picture picture;
    std::vector<CanvasColour> row;
};

// A 30 x 20 picture with a diagonal black line, a red block and a half-transparent blue block.
QImage TestImage() {
    QImage image(30, 20, QImage::Format_ARGB32);
    image.fill(qRgba(255, 255, 255, 255));
    for (int i = 0; i < 20; ++i) image.setPixel(i, i, qRgba(0, 0, 0, 255));
    for (int y = 2; y < 6; ++y)
        for (int x = 20; x < 26; ++x) image.setPixel(x, y, qRgba(255, 0, 0, 255));
    for (int y = 12; y < 18; ++y)
        for (int x = 22; x < 28; ++x) image.setPixel(x, y, qRgba(0, 0, 255, 128));
    return image;
}

std::vector<std::uint8_t> Encode(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return {data.begin(), data.end()};
}

struct FormatCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    PictureFormat format;
    int width, height;
};

std::vector<FormatCase> Cases() {
    std::vector<FormatCase> cases;
    for (const auto& [file, format] :
         {std::pair{"sheet.png", PictureFormat::Png}, std::pair{"sheet.bmp", PictureFormat::Bmp},
          std::pair{"sheet.gif", PictureFormat::Gif}, std::pair{"sheet.pcx", PictureFormat::Pcx8},
          std::pair{"sheet.jpg", PictureFormat::Jpeg}, std::pair{"sheet.heic", PictureFormat::Heif},
          std::pair{"sheet.webp", PictureFormat::Webp}})
        cases.push_back({file, ReadFixture(SamplesDir() / "sheet-formats" / file), format, 80, 100});
    // Icons and cursors are made here: the same file but for its type word (1 icon, 2 cursor).
    std::vector<std::uint8_t> icon = Encode(TestImage(), "ico");
    cases.push_back({"made.ico", icon, PictureFormat::Ico, 30, 20});
    if (icon.size() > 4) icon[2] = 2;
    cases.push_back({"made.cur", icon, PictureFormat::Cur, 30, 20});
    return cases;
}

TEST(DecodeRows, EveryFormatGivesItsWholePictureRowByRowAtFullSize) {
    for (const FormatCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(DetectPictureFormat(c.bytes), c.format);
        const DecodeResult whole = DecodePicture(c.bytes, TestBackground);
        ASSERT_TRUE(std::holds_alternative<Picture>(whole)) << DecodeProblemName(std::get<DecodeProblem>(whole));
        const Picture& picture = std::get<Picture>(whole);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        ASSERT_EQ(picture.pixels.size(), static_cast<std::size_t>(c.width) * c.height);
        for (CanvasColour p : picture.pixels) ASSERT_EQ(static_cast<std::uint32_t>(p) >> 24, 0u);

        CollectedRows rows;
        ASSERT_EQ(DecodePictureRows(c.bytes, TestBackground, rows), std::nullopt);
        EXPECT_EQ(rows.begins, 1);
        EXPECT_EQ(rows.nextRow, c.height);
        EXPECT_EQ(rows.picture.pixels, picture.pixels);
    }
}

TEST(DecodeRows, IconsShowTheirPixelsAndTheBackgroundThroughTransparency) {
    for (const FormatCase& c : Cases()) {
        if (c.format != PictureFormat::Ico && c.format != PictureFormat::Cur) continue;
        SCOPED_TRACE(c.name);
        const Picture picture = DecodeOrFail(c.bytes, TestBackground, c.name);
        ASSERT_EQ(picture.width, 30);
        auto at = [&](int x, int y) { return picture.pixels[static_cast<std::size_t>(y) * 30 + x]; };
        EXPECT_EQ(at(0, 0), 0x00000000);   // the black line
        EXPECT_EQ(at(5, 0), 0x00FFFFFF);   // white
        EXPECT_EQ(at(21, 3), 0x000000FF);  // red
        // Blue at alpha 128 over the background: each channel near the halfway mix.
        const CanvasColour mixed = at(24, 14);
        auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
        EXPECT_TRUE(near(mixed & 0xFF, (TestBackground & 0xFF) * 127 / 255)) << std::hex << mixed;
        EXPECT_TRUE(near((mixed >> 16) & 0xFF, (128 * 255 + ((TestBackground >> 16) & 0xFF) * 127) / 255))
            << std::hex << mixed;
    }
}

}  // namespace
}  // namespace marksheet::testing
