// A JPEG decoded smaller, or only in part, for rows that ask: at half size each pixel stands for the
// two by two it replaces; a part holds the whole decode's pixels, through every way a camera may store
// the picture, and no row outside the part is given.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTransform>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "picture/Picture.h"
#include "picture/PictureRows.h"
#include "tests/picture/DecodeTestSupport.h"
#include "tests/support/ExifJpeg.h"

namespace marksheet::testing {
namespace {

// Rows that ask for a smaller picture or a part, and keep what they are given; a pixel never written
// keeps an unlikely colour.
class AskingRows final : public PictureRows {
public:
    static constexpr CanvasColour Unwritten = 0x00FF00FF;
    int smaller = 1;
    std::optional<PicturePart> wanted, given;
    int width = 0, height = 0;
    std::vector<CanvasColour> pixels;
    std::vector<int> rowsDone;

    int SmallerBy(int, int) override { return smaller; }
    std::optional<PicturePart> WantedPart(int, int) override { return wanted; }
    void DecodedPart(const PicturePart& part) override { given = part; }
    void Begin(int w, int h) override {
        width = w, height = h;
        pixels.assign(static_cast<std::size_t>(w) * h, Unwritten);
    }
    CanvasColour* RowBuffer(int y) override { return &pixels[static_cast<std::size_t>(y) * width]; }
    void RowDone(int y) override { rowsDone.push_back(y); }
    CanvasColour At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0x00FFFFFF; }
};

// A picture with smooth light, sharp print and odd sides, as a JPEG of the given quality.
QImage Scene(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool ink = (x / 9 + y / 7) % 5 == 0 && x % 9 > 2 && y % 7 > 1;
            const int light = 120 + (x * 100) / width + (y * 30) / height;
            image.setPixel(x, y, ink ? qRgb(30, 40, 60) : qRgb(light, light - 10, light - 40));
        }
    return image;
}

std::vector<std::uint8_t> Jpeg(const QImage& image, bool progressive = false) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return {data.begin(), data.end()};
}

int Channel(CanvasColour c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

TEST(ScaledDecode, HalfSizeGivesEachTwoByTwoAsOnePixel) {
    // Sides even and odd: an odd side's last half-size pixel stands for its one last pixel.
    for (const auto& [width, height, grey] : {std::tuple{240, 160, false}, std::tuple{203, 157, false},
                                               std::tuple{240, 160, true}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + (grey ? ", grey" : ""));
        const QImage scene = Scene(width, height);
        const std::vector<std::uint8_t> jpeg = Jpeg(grey ? scene.convertToFormat(QImage::Format_Grayscale8) : scene);
        const Picture whole = DecodeOrFail(jpeg, TestBackground, "whole");
        AskingRows half;
        half.smaller = 2;
        ASSERT_FALSE(DecodePictureRows(jpeg, TestBackground, half));
        ASSERT_EQ(half.width, (width + 1) / 2);
        ASSERT_EQ(half.height, (height + 1) / 2);
        ASSERT_EQ(static_cast<int>(half.rowsDone.size()), half.height);
        double totalDifference = 0;
        int largest = 0;
        for (int y = 0; y < half.height; ++y)
            for (int x = 0; x < half.width; ++x)
                for (const int shift : {0, 8, 16}) {
                    int sum = 0, n = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            if (2 * x + dx < width && 2 * y + dy < height)
                                sum += Channel(whole.pixels[static_cast<std::size_t>(2 * y + dy) * width + 2 * x + dx],
                                               shift),
                                    ++n;
                    const int difference = std::abs(Channel(half.At(x, y), shift) - sum / n);
                    totalDifference += difference;
                    largest = std::max(largest, difference);
                }
        // Made from the coded blocks rather than from the pixels: near the means, never far off (a
        // sharp edge's two sides are the most a half-size pixel may differ).
        EXPECT_LT(totalDifference / (3.0 * half.width * half.height), 2.0);
        EXPECT_LT(largest, 60);
    }
}

// How a camera stores an upright picture for each EXIF Orientation value.
QImage Stored(const QImage& upright, int orientation) {
    const auto turn = [](const QImage& i, int degrees) { return i.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
        case 2: return upright.mirrored(true, false);
        case 3: return turn(upright, 180);
        case 4: return upright.mirrored(false, true);
        case 5: return turn(upright, 90).mirrored(true, false);
        case 6: return turn(upright, -90);
        case 7: return turn(upright, 90).mirrored(false, true);
        case 8: return turn(upright, 90);
        default: return upright;
    }
}

TEST(ScaledDecode, APartHoldsTheWholeDecodesPixelsInEveryOrientation) {
    const QImage upright = Scene(203, 157);
    // A part inside, one at the picture's corner and one a row high.
    const PicturePart parts[] = {{37, 21, 150, 90}, {0, 0, 40, 33}, {120, 156, 203, 157}};
    for (int way = 0; way < 11; ++way) {
        // The eight orientations, two progressive JPEGs (decoded scan by scan into coefficients) and a
        // grey one (its rows come through a buffer of their own).
        const int orientation = way < 8 ? way + 1 : way == 10 ? 6 : way - 7;
        const QImage stored = Stored(upright, orientation);
        const std::vector<std::uint8_t> jpeg =
            Tagged(Jpeg(way == 10 ? stored.convertToFormat(QImage::Format_Grayscale8) : stored, way == 8 || way == 9),
                   ExifBlock(false, {{0x0112, 3, 1, static_cast<std::uint32_t>(orientation)}}));
        const Picture whole = DecodeOrFail(jpeg, TestBackground, "whole");
        ASSERT_EQ(whole.width, 203);
        ASSERT_EQ(whole.height, 157);
        for (const PicturePart& part : parts) {
            SCOPED_TRACE((way == 10 ? "grey, orientation " : way >= 8 ? "progressive, orientation " : "orientation ") +
                         std::to_string(orientation) + ", part from " +
                         std::to_string(part.left) + ", " + std::to_string(part.top));
            AskingRows rows;
            rows.wanted = part;
            ASSERT_FALSE(DecodePictureRows(jpeg, TestBackground, rows));
            ASSERT_EQ(rows.width, 203);
            ASSERT_EQ(rows.height, 157);
            // Said before the rows: the part asked for, or more, within the picture.
            ASSERT_TRUE(rows.given);
            const PicturePart& given = *rows.given;
            EXPECT_TRUE(given.left <= part.left && given.top <= part.top && given.right >= part.right &&
                        given.bottom >= part.bottom && given.left >= 0 && given.top >= 0 && given.right <= 203 &&
                        given.bottom <= 157);
            ASSERT_FALSE(rows.rowsDone.empty());
            EXPECT_TRUE(std::is_sorted(rows.rowsDone.begin(), rows.rowsDone.end()));
            EXPECT_GE(rows.rowsDone.front(), given.top);
            EXPECT_LT(rows.rowsDone.back(), given.bottom);
            int differing = 0;
            for (int y = part.top; y < part.bottom; ++y)
                for (int x = part.left; x < part.right; ++x)
                    differing += rows.At(x, y) != (whole.pixels[static_cast<std::size_t>(y) * 203 + x] & 0x00FFFFFF);
            EXPECT_EQ(differing, 0);
        }
    }
}

}  // namespace
}  // namespace marksheet::testing
