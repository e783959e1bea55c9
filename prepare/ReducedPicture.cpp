// Reducing a picture block by block, row by row.
#include "prepare/ReducedPicture.h"

#include <algorithm>

#include "base/Colour.h"

namespace marksheet {

namespace {
constexpr double ReducedPerCanvas = 2;
}

int ReductionFactor(const FormFrame& frame) {
    return std::max(1, static_cast<int>(frame.picturePerCanvas / ReducedPerCanvas));
}

int PageReductionFactor(int pictureWidth, int pictureHeight) {
    if (const std::optional<FormFrame> frame = FrameForPage(pictureWidth, pictureHeight))
        return ReductionFactor(*frame);
    const std::vector<FormFrame> others = OtherFramesForPage(pictureWidth, pictureHeight);
    return others.empty() ? 1 : ReductionFactor(others.front());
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
    const std::size_t used = static_cast<std::size_t>(w) * f;
    // Local pointers: byte stores may alias anything, so members would be reloaded at every pixel.
    lightRow.resize(used);
    redRow.resize(used);
    std::uint8_t* const light = lightRow.data();
    std::uint8_t* const red = redRow.data();
    const auto* const source = reinterpret_cast<const std::uint32_t*>(row);
    // Per pixel first, in a loop the compiler makes wide; then per block.
    for (std::size_t x = 0; x < used; ++x) {
        const auto c = static_cast<CanvasColour>(source[x]);
        const std::uint32_t r = RedOf(c), g = GreenOf(c), b = BlueOf(c);
        light[x] = static_cast<std::uint8_t>(std::max(r, std::max(g, b)));
        red[x] = static_cast<std::uint8_t>(r);
    }
    std::uint32_t* const lightSum = lightestSums.data();
    std::uint32_t* const redSum = redSums.data();
    if (f == 2) {
        for (int u = 0; u < w; ++u) {
            lightSum[u] += light[2 * u] + light[2 * u + 1];
            redSum[u] += red[2 * u] + red[2 * u + 1];
        }
    } else {
        for (int u = 0; u < w; ++u) {
            std::uint32_t l = 0, r = 0;
            for (int dx = 0; dx < f; ++dx) {
                l += light[u * f + dx];
                r += red[u * f + dx];
            }
            lightSum[u] += l;
            redSum[u] += r;
        }
    }
    if (y % f != f - 1) return;
    // A multiplication, not a division per block: the means are levels, a rounding either way is
    // nothing.
    const float perPixel = 1.0f / static_cast<float>(f * f);
    std::uint8_t* const lightOut = reduced.lightest.data() + static_cast<std::size_t>(v) * w;
    std::uint8_t* const redOut = reduced.red.data() + static_cast<std::size_t>(v) * w;
    for (int u = 0; u < w; ++u) {
        lightOut[u] = static_cast<std::uint8_t>(static_cast<float>(lightSum[u]) * perPixel);
        redOut[u] = static_cast<std::uint8_t>(static_cast<float>(redSum[u]) * perPixel);
        lightSum[u] = 0;
        redSum[u] = 0;
    }
}

ReducedPicture ReducePicture(const Picture& picture, int factor) {
    PictureReducer reducer(picture.width, picture.height, factor);
    if (picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height)
        for (int y = 0; y < picture.height; ++y)
            reducer.AddRow(y, picture.pixels.data() + static_cast<std::size_t>(y) * picture.width);
    return reducer.Take();
}

}  // namespace marksheet
