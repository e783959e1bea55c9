// Reducing a picture block by block, row by row.
#include "ReducedPicture.h"

#include <algorithm>

namespace marksheet {

namespace {
constexpr double ReducedPerCanvas = 2;
}

int ReductionFactor(const FormFrame& frame) {
    return std::max(1, static_cast<int>(frame.picturePerCanvas / ReducedPerCanvas));
}

PictureReducer::PictureReducer(int sourceWidth, int sourceHeight, int factor) {
    reduced.sourceWidth = sourceWidth;
    reduced.sourceHeight = sourceHeight;
    reduced.factor = std::max(1, factor);
    reduced.width = sourceWidth / reduced.factor;
    reduced.height = sourceHeight / reduced.factor;
    const std::size_t size = static_cast<std::size_t>(reduced.width) * reduced.height;
    reduced.lightest.resize(size);
    reduced.red.resize(size);
    lightestSums.assign(static_cast<std::size_t>(reduced.width), 0);
    redSums.assign(static_cast<std::size_t>(reduced.width), 0);
}

void PictureReducer::AddRow(int y, const CanvasColour* row) {
    const int f = reduced.factor;
    const int v = y / f;
    if (v >= reduced.height) return;  // the last partial block row is left out
    const int w = reduced.width;
    for (int u = 0; u < w; ++u) {
        std::uint32_t light = 0, red = 0;
        const CanvasColour* p = row + static_cast<std::size_t>(u) * f;
        for (int dx = 0; dx < f; ++dx) {
            const auto c = static_cast<std::uint32_t>(p[dx]);
            const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            light += std::max(r, std::max(g, b));
            red += r;
        }
        lightestSums[static_cast<std::size_t>(u)] += light;
        redSums[static_cast<std::size_t>(u)] += red;
    }
    if (y % f != f - 1) return;
    const std::uint32_t area = static_cast<std::uint32_t>(f) * f;
    std::uint8_t* lightOut = reduced.lightest.data() + static_cast<std::size_t>(v) * w;
    std::uint8_t* redOut = reduced.red.data() + static_cast<std::size_t>(v) * w;
    for (int u = 0; u < w; ++u) {
        lightOut[u] = static_cast<std::uint8_t>(lightestSums[static_cast<std::size_t>(u)] / area);
        redOut[u] = static_cast<std::uint8_t>(redSums[static_cast<std::size_t>(u)] / area);
    }
    std::fill(lightestSums.begin(), lightestSums.end(), 0);
    std::fill(redSums.begin(), redSums.end(), 0);
}

ReducedPicture ReducePicture(const Picture& picture, int factor) {
    PictureReducer reducer(picture.width, picture.height, factor);
    if (picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height)
        for (int y = 0; y < picture.height; ++y)
            reducer.AddRow(y, picture.pixels.data() + static_cast<std::size_t>(y) * picture.width);
    return reducer.Take();
}

}  // namespace marksheet
