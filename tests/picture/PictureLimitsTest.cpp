// What a picture may cost: headers that claim far more memory than their bytes can describe are
// refused before the memory is taken, and running out of memory while decoding is no picture.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "canvas/SheetCanvas.h"
#include "picture/Picture.h"
#include "tests/picture/DecodeTestSupport.h"

namespace marksheet::testing {
namespace {

void PutWord(std::vector<std::uint8_t>& b, std::size_t at, int value) {
    b[at] = static_cast<std::uint8_t>(value & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// An 8-bit PCX of width x height declaring bytesPerLine, whose run-length data is `runs` runs of 63
// zero bytes (0xFF 0x00 each) and `zeros` single zero bytes, then the 256-colour palette (grey ramp).
std::vector<std::uint8_t> Pcx(int width, int height, int bytesPerLine, std::size_t runs,
                              std::size_t zeros = 0) {
    std::vector<std::uint8_t> b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    PutWord(b, 8, width - 1);
    PutWord(b, 10, height - 1);
    b[65] = 1;
    PutWord(b, 66, bytesPerLine);
    b.reserve(b.size() + runs * 2 + 769);
    for (std::size_t i = 0; i < runs; ++i) {
        b.push_back(0xFF);
        b.push_back(0x00);
    }
    b.insert(b.end(), zeros, 0x00);
    b.push_back(0x0C);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) b.push_back(static_cast<std::uint8_t>(i));
    return b;
}

// A GIF89a with a logical screen of screenWidth x screenHeight and one 1 x 1 frame of colour 0.
std::vector<std::uint8_t> GifWithOnePixelFrame(int screenWidth, int screenHeight) {
    std::vector<std::uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0};
    PutWord(b, 6, screenWidth);
    PutWord(b, 8, screenHeight);
    for (int c : {0, 0, 0, 255, 255, 255}) b.push_back(static_cast<std::uint8_t>(c));  // 2-colour table
    for (int c : {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0}) b.push_back(static_cast<std::uint8_t>(c));
    // LZW, minimum code size 2: clear (4), index 0, end (5) in 3-bit codes.
    for (int c : {2, 2, 0x44, 0x01, 0, 0x3B}) b.push_back(static_cast<std::uint8_t>(c));
    return b;
}

TEST(PictureLimits, APcxDeclaringLongerLinesThanItsWidthNeedsIsRefusedWithoutTheirMemory) {
    // 1 x 16384 pixels, 65535 bytes a line: 1 GiB of lines, backed by 34 MB of runs.
    const std::size_t runs = (std::size_t{65535} * 16384 + 62) / 63;
    const std::vector<std::uint8_t> bytes = Pcx(1, 16384, 65535, runs);
    const DecodeResult result = DecodePicture(bytes, TestBackground);
    ASSERT_TRUE(std::holds_alternative<DecodeProblem>(result));
    EXPECT_EQ(std::get<DecodeProblem>(result), DecodeProblem::Corrupt);
    EXPECT_LT(PeakMegabytes(), 300);
}

TEST(PictureLimits, PcxLinesMayBePaddedToThirtyTwoBitsAndNoFurther) {
    struct Case {
        int width;
        int bytesPerLine;
        bool decodes;
    };
    for (const Case c :
         {Case{3, 3, true}, Case{3, 4, true}, Case{3, 5, false}, Case{3, 2, false}, Case{1, 2, true},
          Case{4, 4, true}, Case{4, 6, false}, Case{581, 584, true}, Case{581, 585, false}}) {
        const std::vector<std::uint8_t> bytes = Pcx(c.width, 2, c.bytesPerLine, 0, c.bytesPerLine * 2);
        const DecodeResult result = DecodePicture(bytes, TestBackground);
        EXPECT_EQ(std::holds_alternative<Picture>(result), c.decodes)
            << c.width << " pixels, " << c.bytesPerLine << " bytes a line";
        if (const auto* picture = std::get_if<Picture>(&result)) {
            EXPECT_EQ(picture->width, c.width);
            EXPECT_EQ(picture->pixels, std::vector<CanvasColour>(static_cast<std::size_t>(c.width) * 2, 0));
        }
    }
}

TEST(PictureLimits, AGifScreenFarLargerThanItsFrameCanFillIsRefused) {
    // 29 bytes claiming 8192 x 9760 pixels (under the 100 million limit).
    const DecodeResult huge = DecodePicture(GifWithOnePixelFrame(8192, 9760), TestBackground);
    ASSERT_TRUE(std::holds_alternative<DecodeProblem>(huge));
    EXPECT_EQ(std::get<DecodeProblem>(huge), DecodeProblem::Corrupt);
    EXPECT_LT(PeakMegabytes(), 300);

    // A small screen around a small frame is an ordinary picture: the rest shows the background.
    const DecodeResult small = DecodePicture(GifWithOnePixelFrame(40, 30), TestBackground);
    ASSERT_TRUE(std::holds_alternative<Picture>(small));
    EXPECT_EQ(std::get<Picture>(small).width, 40);
    EXPECT_EQ(std::get<Picture>(small).height, 30);
}

// Rows that run out of memory when the picture's size is known.
class RowsWithoutMemory final : public PictureRows {
public:
    void Begin(int, int) override { throw std::bad_alloc(); }
    CanvasColour* RowBuffer(int) override { return nullptr; }
    void RowDone(int) override {}
};

TEST(PictureLimits, RunningOutOfMemoryWhileDecodingIsNoPicture) {
    for (const char* file : {"sheet.png", "sheet.bmp", "sheet.gif", "sheet.pcx", "sheet.jpg"}) {
        const auto bytes = ReadFixture(SamplesDir() / "sheet-formats" / file);
        RowsWithoutMemory rows;
        EXPECT_EQ(DecodePictureRows(bytes, TestBackground, rows), DecodeProblem::OutOfMemory) << file;
    }
}

TEST(PictureLimits, TheTooLargeMessageNamesTheLimits) {
    const std::string message(DecodeProblemMessage(DecodeProblem::TooLarge));
    EXPECT_NE(message.find(std::to_string(MaxPictureSide)), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(MaxPicturePixels / 1'000'000) + " million"), std::string::npos)
        << message;
}

}  // namespace
}  // namespace marksheet::testing
