// The preparation's reduced picture against its definition (per block, the mean of each pixel's
// lightest channel and of its red, the last partial blocks left out): the wide per-pixel steps, the
// pairs added at once and the sums too large to share a value give the same levels, for widths
// that leave odd pixels at the end of a row and every kind of factor. And one decode that both
// loads the canvas and reduces the rows gives each exactly what a decode of its own gives.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "base/Colour.h"
#include "canvas/SheetCanvas.h"
#include "prepare/ReducedPicture.h"
#include "tests/prepare/DamagedSheets.h"
#include "tools/form/FormPainter.h"

namespace marksheet {
namespace {

ReducedPicture ByDefinition(const Picture& picture, int factor) {
    ReducedPicture r;
    r.sourceWidth = picture.width;
    r.sourceHeight = picture.height;
    r.factor = factor;
    r.width = picture.width / factor;
    r.height = picture.height / factor;
    const float perPixel = 1.0f / static_cast<float>(factor * factor);
    for (int v = 0; v < r.height; ++v)
        for (int u = 0; u < r.width; ++u) {
            std::uint32_t light = 0, red = 0;
            for (int y = v * factor; y < (v + 1) * factor; ++y)
                for (int x = u * factor; x < (u + 1) * factor; ++x) {
                    const CanvasColour c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
                    light += std::max({RedOf(c), GreenOf(c), BlueOf(c)});
                    red += RedOf(c);
                }
            r.lightest.push_back(static_cast<std::uint8_t>(static_cast<float>(light) * perPixel));
            r.red.push_back(static_cast<std::uint8_t>(static_cast<float>(red) * perPixel));
        }
    return r;
}

TEST(ReducedPicture, EveryFactorGivesEachBlocksMeanLightestChannelAndRed) {
    std::mt19937 random(11);
    for (const int factor : {1, 2, 3, 4, 5, 16, 17, 23}) {
        Picture picture;
        // Widths not a multiple of eight pixels (or of the factor): the rows' ends take the plain steps.
        picture.width = 8 * factor + 37;
        picture.height = 3 * factor + 2;
        picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
        // Undefined top bytes as the decoder leaves them, and whole white or black runs where sums are
        // at their largest.
        for (CanvasColour& c : picture.pixels)
            c = static_cast<CanvasColour>(random() % 4 == 0 ? (random() % 2 ? 0xFFFFFFFFu : 0xFF000000u)
                                                            : static_cast<std::uint32_t>(random()));
        const ReducedPicture reduced = ReducePicture(picture, factor);
        const ReducedPicture expected = ByDefinition(picture, factor);
        EXPECT_EQ(reduced.width, expected.width) << "factor " << factor;
        EXPECT_EQ(reduced.height, expected.height) << "factor " << factor;
        EXPECT_EQ(reduced.lightest, expected.lightest) << "factor " << factor;
        EXPECT_EQ(reduced.red, expected.red) << "factor " << factor;
        // The same from the levels of a picture kept whole, as a photo's page reduction is made.
        const ReducedPicture whole = ReducePicture(picture, 1);
        PictureReducer fromLevels(picture.width, picture.height, factor);
        for (int y = 0; y < picture.height; ++y)
            fromLevels.AddLevelsRow(y, whole.lightest.data() + static_cast<std::size_t>(y) * whole.width,
                                    whole.red.data() + static_cast<std::size_t>(y) * whole.width);
        const ReducedPicture levels = fromLevels.Take();
        EXPECT_EQ(levels.lightest, expected.lightest) << "factor " << factor << ", from levels";
        EXPECT_EQ(levels.red, expected.red) << "factor " << factor << ", from levels";
    }
}

// A thread's planes for pictures kept whole are used again for its next one: the next picture's levels
// are its own, and the rows of a picture cut short (a damaged file) read black as fresh memory does,
// never the earlier picture's levels.
TEST(ReducedPicture, PlanesUsedAgainHoldOnlyTheNextPicturesLevels) {
    constexpr int Width = 53, Height = 40, Given = 25;
    PictureReducer first(Width, Height, 1);
    const std::vector<CanvasColour> white(Width, static_cast<CanvasColour>(0x00FFFFFFu));
    for (int y = 0; y < Height; ++y) first.AddRow(y, white.data());
    ReducedPicture earlier = first.Take();
    ASSERT_EQ(earlier.lightest, LevelPlane(Width * Height, 255));
    KeepPlanesForReuse(std::move(earlier));

    // The same size and a smaller one, each given only its first rows.
    for (const int width : {Width, Width - 8}) {
        PictureReducer next(width, Height, 1);
        const std::vector<CanvasColour> grey(static_cast<std::size_t>(width), static_cast<CanvasColour>(0x00406080u));
        for (int y = 0; y < Given; ++y) next.AddRow(y, grey.data());
        ReducedPicture cutShort = next.Take();
        // Red 0x80 is also the lightest channel: both planes 0x80 where rows came, black after.
        LevelPlane expected(static_cast<std::size_t>(width) * Height, 0);
        std::fill_n(expected.begin(), width * Given, 0x80);
        EXPECT_EQ(cutShort.lightest, expected) << "width " << width;
        EXPECT_EQ(cutShort.red, expected) << "width " << width;
        KeepPlanesForReuse(std::move(cutShort));
    }
}

QByteArray EncodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

struct SharedDecodeCase {
    const char* name;
    QByteArray bytes;
};
void PrintTo(const SharedDecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class SharedDecodeCases : public testing::TestWithParam<SharedDecodeCase> {};

TEST_P(SharedDecodeCases, CanvasAndReductionGetWhatTheirOwnDecodesGive) {
    const QByteArray& encoded = GetParam().bytes;
    ASSERT_FALSE(encoded.isEmpty());
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(encoded.constData()),
                                              static_cast<std::size_t>(encoded.size()));
    constexpr CanvasColour Background = 0x00EFEFEF;

    ReducingRows alone;
    ASSERT_FALSE(DecodePictureRows(bytes, Background, alone));
    const std::optional<ReducedPicture> ownReduction = alone.Take();
    ASSERT_TRUE(ownReduction);
    SheetCanvas ownCanvas(Background);
    ASSERT_TRUE(std::holds_alternative<PicturePlacement>(ownCanvas.LoadPicture(bytes)));

    std::optional<ReducedPicture> shared;
    SheetCanvas canvas(Background);
    const PictureLoad load = canvas.LoadPictureRows([&](PictureRows& shown) {
        ReducingRows rows(&shown);
        const std::optional<DecodeProblem> error = DecodePictureRows(bytes, Background, rows);
        shared = rows.Take();
        return error;
    });
    ASSERT_TRUE(std::holds_alternative<PicturePlacement>(load));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->factor, ownReduction->factor);
    EXPECT_EQ(shared->width, ownReduction->width);
    EXPECT_EQ(shared->height, ownReduction->height);
    EXPECT_EQ(shared->lightest, ownReduction->lightest);
    EXPECT_EQ(shared->red, ownReduction->red);
    EXPECT_EQ(canvas.Snapshot(), ownCanvas.Snapshot());
    EXPECT_EQ(canvas.DecodedPictureSize(), ownCanvas.DecodedPictureSize());
}

std::vector<SharedDecodeCase> SharedDecodeCasesList() {
    FormFill fill;
    fill.number = "204817365";
    fill.answers = "ABCDEEDCBA.ABCDE";
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(150)));
    const QImage page = DrawFilledForm(layout, BoxesOf(fill, QColor(90, 90, 90)));
    // A picture that fits the canvas is kept whole by it (PNG then decodes into the canvas's own
    // picture); a larger one is shrunk row by row.
    const QImage small = page.scaled(380, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage translucent = small.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); y += 3)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixelColor(x, y, QColor(20, 40, 200, 90));
    return {
        {"ColourJpegShrunk", EncodeJpeg(page, 85)},
        {"GreyJpegShrunk", EncodeJpeg(page.convertToFormat(QImage::Format_Grayscale8), 85)},
        {"PngShrunk", EncodePng(page)},
        {"ColourJpegKeptWhole", EncodeJpeg(small, 90)},
        {"TranslucentPngKeptWhole", EncodePng(translucent)},
    };
}

std::span<const std::uint8_t> BytesOf(const QByteArray& encoded) {
    return {reinterpret_cast<const std::uint8_t*>(encoded.constData()), static_cast<std::size_t>(encoded.size())};
}

bool Always(int, int) {
    return true;
}

// A photo decoded at half size: the reductions are told in the picture's own pixels (its size, factors
// of two or more), each level near what the whole picture's reduction at that factor holds; the rows
// handed on are the half-size ones. A picture of an odd side is taken at its own size.
TEST(ReducedPicture, AHalvedDecodeIsToldInThePicturesOwnPixels) {
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(150)));
    FormFill fill;
    fill.number = "204817365";
    const QImage page = DrawFilledForm(layout, BoxesOf(fill, QColor(90, 90, 90)));
    for (const bool even : {true, false}) {
        const QImage photo = page.copy(0, 0, page.width() / 2 * 2 - (even ? 0 : 1), page.height() / 2 * 2);
        SCOPED_TRACE(std::to_string(photo.width()) + " x " + std::to_string(photo.height()));
        const QByteArray jpeg = EncodeJpeg(photo, 92);
        const Picture full = std::get<Picture>(DecodePicture(BytesOf(jpeg), 0x00FFFFFF));

        struct Shown final : PictureRows {
            int width = 0, height = 0;
            std::vector<CanvasColour> row;
            void Begin(int w, int h) override { width = w, height = h, row.resize(static_cast<std::size_t>(w)); }
            CanvasColour* RowBuffer(int) override { return row.data(); }
            void RowDone(int) override {}
        } shown;
        ReducingRows rows(&shown, nullptr, 4);
        rows.KeepWholeWhen(Always);
        rows.HalveWhen(Always);
        ASSERT_FALSE(DecodePictureRows(BytesOf(jpeg), 0x00FFFFFF, rows));
        const int smaller = even ? 2 : 1;
        EXPECT_EQ(shown.width, photo.width() / smaller);
        EXPECT_EQ(rows.SourceSize(), std::pair(photo.width(), photo.height()));
        std::optional<ReducedPicture> reduced = rows.Take(), whole = rows.TakeWhole();
        ASSERT_TRUE(reduced && whole);
        for (const auto& [picture, factor] : {std::pair{&*reduced, 4}, std::pair{&*whole, smaller}}) {
            EXPECT_EQ(picture->sourceWidth, photo.width());
            EXPECT_EQ(picture->sourceHeight, photo.height());
            ASSERT_EQ(picture->factor, factor);
            const ReducedPicture expected = ByDefinition(full, factor);
            ASSERT_EQ(picture->width, expected.width);
            ASSERT_EQ(picture->height, expected.height);
            double difference = 0;
            for (std::size_t i = 0; i < expected.lightest.size(); ++i)
                difference += std::abs(picture->lightest[i] - expected.lightest[i]) +
                              std::abs(picture->red[i] - expected.red[i]);
            EXPECT_LT(difference / (2.0 * expected.lightest.size()), factor == 1 ? 0.01 : 1.5);
        }
    }
}

// Only a part decoded again at full size, into planes an earlier picture left: the part holds the
// picture's own levels, everything else reads black or, where the decoder gave more than the part, the
// picture's own levels: never the earlier picture's.
TEST(ReducedPicture, APartDecodedLeavesTheRestBlack) {
    const QImage scene = DrawFilledForm(std::get<FormLayout>(ComputeFormLayout(A4Paper(100))), {});
    const QByteArray jpeg = EncodeJpeg(scene, 90);
    const Picture full = std::get<Picture>(DecodePicture(BytesOf(jpeg), 0x00FFFFFF));
    const ReducedPicture expected = ByDefinition(full, 1);
    const PicturePart part{full.width / 3, full.height / 4, full.width * 2 / 3, full.height / 2};
    for (int round = 0; round < 2; ++round) {
        // A green picture's planes (levels a grey form never has), as large, given back first.
        PictureReducer green(full.width, full.height, 1);
        const std::vector<CanvasColour> row(static_cast<std::size_t>(full.width), PackColour(7, 200, 7));
        for (int y = 0; y < full.height; ++y) green.AddRow(y, row.data());
        KeepPlanesForReuse(green.Take());

        ReducingRows rows(nullptr, nullptr, 1);
        rows.OnlyPart(part);
        ASSERT_FALSE(DecodePictureRows(BytesOf(jpeg), 0x00FFFFFF, rows));
        const std::optional<ReducedPicture> reduced = rows.Take();
        ASSERT_TRUE(reduced);
        ASSERT_EQ(reduced->width, full.width);
        ASSERT_EQ(reduced->height, full.height);
        int wrongInside = 0, wrongOutside = 0;
        for (int y = 0; y < full.height; ++y)
            for (int x = 0; x < full.width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * full.width + x;
                if (x >= part.left && x < part.right && y >= part.top && y < part.bottom)
                    wrongInside += reduced->lightest[i] != expected.lightest[i] || reduced->red[i] != expected.red[i];
                else
                    wrongOutside += (reduced->lightest[i] != 0 || reduced->red[i] != 0) &&
                                    (reduced->lightest[i] != expected.lightest[i] || reduced->red[i] != expected.red[i]);
            }
        EXPECT_EQ(wrongInside, 0);
        EXPECT_EQ(wrongOutside, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ReducedPicture, SharedDecodeCases, testing::ValuesIn(SharedDecodeCasesList()),
                         [](const testing::TestParamInfo<SharedDecodeCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace marksheet
