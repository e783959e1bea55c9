// The preparation's reduced picture against its definition (per block, the mean of each pixel's
// lightest channel and of its red, the last partial blocks left out): the wide per-pixel steps, the
// pairs added at once and the sums too large to share a value give the same levels, for widths
// that leave odd pixels at the end of a row and every kind of factor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "base/Colour.h"
#include "prepare/ReducedPicture.h"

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
    }
}

}  // namespace
}  // namespace marksheet
