// Loading a picture without a window: bytes, an already decoded picture, or a ready canvas image, each
// in one call that repaints and says what came of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <tuple>
#include <vector>

#include "canvas/SheetCanvas.h"

namespace marksheet {
namespace {

// Background colour for every canvas in these tests; the failure tests count pixels of exactly
// this colour.
constexpr CanvasColour Grey = 0x00C0C0C0;

// A picture of width x height with a pattern that a shrink cannot hide: thin dark lines on colour.
Picture Pattern(int width, int height) {
    // Black lines fall on every 37th column and every 41st row; every other pixel has 0x800000
    // set, so it is never black, and a shrink that lost a line would change the snapshot.
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels.push_back(
                x % 37 == 0 || y % 41 == 0
                    ? 0x00000000
                    : static_cast<CanvasColour>(((x * 3) & 0xFF) | (((y * 5) & 0xFF) << 8) | 0x800000));
    return p;
}

// The picture as an uncompressed 24-bit BMP.
std::vector<std::uint8_t> Bmp(const Picture& p) {
    // BMP rows are padded to a multiple of four bytes: a width of 50 gives 150 bytes, padded to
    // 152.
    const int stride = (p.width * 3 + 3) / 4 * 4;
    // 54 bytes of headers, a 14-byte file header and a 40-byte info header, come before the
    // pixels.
    const std::uint32_t size = 54 + static_cast<std::uint32_t>(stride * p.height);
    std::vector<std::uint8_t> b(size, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // File size at offset 2, pixel data offset at 10, info header size at 14, then width and
    // height; a positive height makes the rows bottom-up.
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(p.width));
    put32(22, static_cast<std::uint32_t>(p.height));
    // One plane and 24 bits per pixel; the compression field stays 0, which means uncompressed.
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const auto c = static_cast<std::uint32_t>(p.pixels[static_cast<std::size_t>(y) * p.width + x]);
            // Picture row y is written as file row height - 1 - y because of the bottom-up order.
            std::uint8_t* out = &b[54 + static_cast<std::size_t>(p.height - 1 - y) * stride + x * 3];
            // Bits 16 to 23 of the colour go to the first byte and bits 0 to 7 to the third, so
            // the decoder must give back the same CanvasColour for the snapshots to match.
            out[0] = static_cast<std::uint8_t>(c >> 16);  // blue, green, red
            out[1] = static_cast<std::uint8_t>(c >> 8);
            out[2] = static_cast<std::uint8_t>(c);
        }
    return b;
}

// The three sizes: 80 x 100 fits and is centred at (160, 200); 900 x 1000 is limited by width,
// 1000 * 400 / 900 giving 444 rows at y (500 - 444) / 2 = 28; 1200 x 1500 has the canvas's
// proportions and fills it.
TEST(PictureLoad, BytesAndTheSamePixelsDecodedShowAlikeWithTheirPlacement) {
    struct Case {
        int width, height;
        PicturePlacement placement;
    };
    for (const Case c : {Case{80, 100, {160, 200, 80, 100}}, Case{900, 1000, {0, 28, 400, 444}},
                         Case{1200, 1500, {0, 0, 400, 500}}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Picture picture = Pattern(c.width, c.height);
        const std::vector<std::uint8_t> bytes = Bmp(picture);

        // Reference canvas: SetPicture alone paints nothing, so the explicit Repaint produces the
        // picture that every other way of loading must match.
        SheetCanvas byWindowRoad(Grey);
        byWindowRoad.SetPicture(bytes);
        byWindowRoad.Repaint();

        SheetCanvas fromBytes(Grey);
        // A point drawn before loading must be painted over, since LoadPicture repaints in the
        // same call.
        fromBytes.DrawPoint(1, 1, 0x00123456);
        const PictureLoad loaded = fromBytes.LoadPicture(bytes);
        ASSERT_TRUE(std::holds_alternative<PicturePlacement>(loaded));
        EXPECT_EQ(std::get<PicturePlacement>(loaded), c.placement);
        EXPECT_EQ(fromBytes.Snapshot(), byWindowRoad.Snapshot());

        SheetCanvas fromPicture(Grey);
        const PictureLoad placed = fromPicture.LoadDecodedPicture(picture);
        ASSERT_TRUE(std::holds_alternative<PicturePlacement>(placed));
        EXPECT_EQ(std::get<PicturePlacement>(placed), c.placement);
        EXPECT_EQ(fromPicture.Snapshot(), byWindowRoad.Snapshot());
        EXPECT_EQ(fromPicture.Placement(), c.placement);

        // Rows handed over one at a time, as a page of a document comes.
        SheetCanvas fromRows(Grey);
        // The decoder calls Begin with the size, fills RowBuffer(y) with width colours, reports
        // each with RowDone, and returns no DecodeProblem to say the picture is complete.
        const PictureLoad streamed = fromRows.LoadPictureRows([&](PictureRows& rows) {
            rows.Begin(picture.width, picture.height);
            for (int y = 0; y < picture.height; ++y) {
                const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width;
                std::copy(row, row + picture.width, rows.RowBuffer(y));
                rows.RowDone(y);
            }
            return std::optional<DecodeProblem>();
        });
        ASSERT_TRUE(std::holds_alternative<PicturePlacement>(streamed));
        EXPECT_EQ(std::get<PicturePlacement>(streamed), c.placement);
        EXPECT_EQ(fromRows.Snapshot(), byWindowRoad.Snapshot());
    }
}

TEST(PictureLoad, WhatGivesNoPictureSaysWhyAndLeavesTheBackground) {
    // Text bytes give UnknownFormat and no bytes at all give Empty.
    const std::string text = "not a picture at all";
    SheetCanvas canvas(Grey);
    EXPECT_EQ(canvas.LoadPicture(std::vector<std::uint8_t>(text.begin(), text.end())),
              PictureLoad(DecodeProblem::UnknownFormat));
    EXPECT_EQ(canvas.LoadPicture({}), PictureLoad(DecodeProblem::Empty));

    struct Case {
        Picture picture;
        DecodeProblem error;
    };
    // The oversized case holds no pixels yet must give TooLarge, not Corrupt, so the size is
    // judged before the pixel count; 4 x 4 needs 16 colours, and 15 gives Corrupt.
    for (const Case& c :
         {Case{{0, 0, {}}, DecodeProblem::Empty}, Case{{MaxPictureSide + 1, 1, {}}, DecodeProblem::TooLarge},
          Case{{4, 4, std::vector<CanvasColour>(15)}, DecodeProblem::Corrupt}}) {
        // The point drawn each round must be gone after the failed load, which shows a failure
        // still repaints the whole canvas with the background.
        canvas.DrawPoint(7, 7, 0);
        EXPECT_EQ(canvas.LoadDecodedPicture(c.picture), PictureLoad(c.error));
        EXPECT_FALSE(canvas.Placement().has_value());
        const std::vector<CanvasColour> shown = canvas.Snapshot();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), Grey), CanvasWidth * CanvasHeight);
    }

    // Rows that stop with a reason, or that run out of memory, leave no half picture behind; a
    // decoder that gives no rows at all gave no picture.
    const Picture shown = Pattern(80, 100);
    // Each decoder runs after a good picture was shown, so a failure must also clear that earlier
    // picture, not only the rows it wrote.
    for (const auto& [name, decode, error] :
         {std::tuple<const char*, SheetCanvas::RowDecoder, DecodeProblem>{
              "broken off",
              [](PictureRows& rows) {
                  rows.Begin(80, 100);
                  for (int y = 0; y < 50; ++y) {
                      std::fill_n(rows.RowBuffer(y), 80, CanvasColour{0});
                      rows.RowDone(y);
                  }
                  // Stops after 50 of 100 rows with Truncated, which the load must return
                  // unchanged.
                  return std::optional(DecodeProblem::Truncated);
              },
              DecodeProblem::Truncated},
          {"out of memory",
           [](PictureRows& rows) -> std::optional<DecodeProblem> {
               rows.Begin(80, 100);
               // A bad_alloc thrown from inside the decoder must be caught by LoadPictureRows and
               // turned into OutOfMemory.
               throw std::bad_alloc();
           },
           DecodeProblem::OutOfMemory},
          {"no rows", [](PictureRows&) { return std::optional<DecodeProblem>(); }, DecodeProblem::Empty}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::holds_alternative<PicturePlacement>(canvas.LoadDecodedPicture(shown)));
        // The "no rows" decoder returns without ever calling Begin, which must give Empty.
        EXPECT_EQ(canvas.LoadPictureRows(decode), PictureLoad(error));
        EXPECT_FALSE(canvas.Placement().has_value());
        const std::vector<CanvasColour> after = canvas.Snapshot();
        EXPECT_EQ(std::count(after.begin(), after.end(), Grey), CanvasWidth * CanvasHeight);
    }
}

TEST(PictureLoad, AReadyCanvasImageIsTheWholeCanvasAndComesBackOnRepaint) {
    // The image holds exactly CanvasWidth x CanvasHeight colours, the size taken as a whole
    // canvas.
    std::vector<CanvasColour> image(static_cast<std::size_t>(CanvasWidth) * CanvasHeight);
    // Multiplying the index by a large odd constant and keeping 24 bits gives varied colours with
    // a zero top byte.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<CanvasColour>(i * 2654435761u & 0xFFFFFF);
    SheetCanvas canvas(Grey);
    // A picture and a line go on first so the test can see that the image replaces both.
    canvas.LoadPicture(Bmp(Pattern(50, 50)));
    canvas.DrawLine(0, 0, 100, 0);
    canvas.LoadCanvasImage(image);
    EXPECT_EQ(canvas.Snapshot(), image) << "drawings and the last picture are gone";
    EXPECT_EQ(canvas.Placement(), (PicturePlacement{0, 0, CanvasWidth, CanvasHeight}));
    // After a rectangle is drawn and the whole canvas repainted, the image comes back, so repaint
    // draws the loaded image rather than the background.
    canvas.DrawRectangle(10, 10, 60, 60);
    canvas.Invalidate(WholeCanvas);
    canvas.Repaint();
    EXPECT_EQ(canvas.Snapshot(), image);

    // 100 colours are not a canvas's size: the canvas must return to plain background with no
    // placement.
    canvas.LoadCanvasImage(std::span<const CanvasColour>(image).first(100));  // not a canvas's size
    const std::vector<CanvasColour> shown = canvas.Snapshot();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), Grey), CanvasWidth * CanvasHeight);
    EXPECT_FALSE(canvas.Placement().has_value());
}

}  // namespace
}  // namespace marksheet
