// The paper finding's running extreme against its plain definition (every window looked at pixel by
// pixel): the doubling runs and the padding at the image's edges give exactly the same levels, for
// windows of every length the preparation uses and beyond, along rows and down columns, with pixels
// the picture does not cover left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "base/Canvas.h"
#include "prepare/RunningExtreme.h"

namespace marksheet {
namespace {

std::vector<std::uint8_t> ByDefinition(const std::vector<std::uint8_t>& values,
                                       const std::vector<std::uint8_t>& covered, int radius, bool alongRows,
                                       Extreme extreme) {
    std::vector<std::uint8_t> out = values;
    auto at = [](int x, int y) { return static_cast<std::size_t>(y) * CanvasWidth + x; };
    for (int y = 0; y < CanvasHeight; ++y)
        for (int x = 0; x < CanvasWidth; ++x) {
            if (!covered[at(x, y)]) continue;
            int best = extreme == Extreme::Lightest ? 0 : 255;
            for (int d = -radius; d <= radius; ++d) {
                const int px = alongRows ? x + d : x, py = alongRows ? y : y + d;
                if (px < 0 || py < 0 || px >= CanvasWidth || py >= CanvasHeight || !covered[at(px, py)])
                    continue;
                best = extreme == Extreme::Lightest ? std::max<int>(best, values[at(px, py)])
                                                    : std::min<int>(best, values[at(px, py)]);
            }
            out[at(x, y)] = static_cast<std::uint8_t>(best);
        }
    return out;
}

TEST(RunningExtreme, EqualsEveryWindowLookedAtPixelByPixel) {
    const std::size_t size = static_cast<std::size_t>(CanvasWidth) * CanvasHeight;
    std::mt19937 random(7);
    std::vector<std::uint8_t> values(size), covered(size);
    for (std::size_t i = 0; i < size; ++i) values[i] = static_cast<std::uint8_t>(random());
    // A picture that covers the canvas but for a margin and a few holes, as a turned scan leaves it.
    for (int y = 0; y < CanvasHeight; ++y)
        for (int x = 0; x < CanvasWidth; ++x)
            covered[static_cast<std::size_t>(y) * CanvasWidth + x] =
                x >= 3 + y / 50 && y >= 5 && y < CanvasHeight - 2 && random() % 40 != 0;
    for (const int radius : {0, 1, 2, 3, 5, 7, 8, 15, 16, 40, 300}) {
        for (const bool alongRows : {true, false}) {
            for (const Extreme extreme : {Extreme::Lightest, Extreme::Darkest}) {
                std::vector<std::uint8_t> filtered = values;
                RunningExtreme(filtered, covered, radius, alongRows, extreme);
                EXPECT_EQ(filtered, ByDefinition(values, covered, radius, alongRows, extreme))
                    << "radius " << radius << (alongRows ? " along rows" : " down columns")
                    << (extreme == Extreme::Lightest ? ", lightest" : ", darkest");
            }
        }
    }
}

}  // namespace
}  // namespace marksheet
