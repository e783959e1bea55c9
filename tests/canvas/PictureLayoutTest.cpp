// Where pictures of various sizes land on the 400 x 500 canvas.
#include <gtest/gtest.h>

#include "form/PictureLayout.h"

namespace marksheet {
namespace {

// One layout case: the picture's size and the placement PlacePicture must return, given as x, y,
// width and height on the canvas.
struct LayoutCase {
    const char* name;
    int pictureWidth, pictureHeight;
    PicturePlacement expected;
    // Lets GoogleTest print a failing case by its name.
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class PictureLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(PictureLayout, CentresAndShrinksInProportion) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(PlacePicture(c.pictureWidth, c.pictureHeight), c.expected);
}

// Worked example, WideShrinksAndCentresVertically: 1000 x 600 scaled by 400 / 1000 gives 400 x
// 240, and (500 - 240) / 2 puts it at y 130. A picture that fits is never enlarged: 397 x 481 sits
// at (1, 9), the half pixels dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureLayout,
    testing::Values(LayoutCase{"SampleSheetShownAtOwnSize", 397, 481, {1, 9, 397, 481}},
                    LayoutCase{"ExactFit", 400, 500, {0, 0, 400, 500}},
                    LayoutCase{"TwiceTheCanvasFillsIt", 800, 1000, {0, 0, 400, 500}},
                    LayoutCase{"WideShrinksAndCentresVertically", 1000, 600, {0, 130, 400, 240}},
                    LayoutCase{"TallShrinksAndCentresHorizontally", 301, 600, {74, 0, 250, 500}},
                    LayoutCase{"A4At150Dpi", 1240, 1754, {23, 0, 353, 500}},
                    LayoutCase{"OnePixel", 1, 1, {199, 249, 1, 1}},
                    LayoutCase{"WiderOnlyKeepsHeightCentring", 401, 100, {0, 200, 400, 99}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marksheet
