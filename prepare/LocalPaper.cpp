// The paper around a reduced picture's pixels: a photographed page's light falls off across it, so
// ink is told from paper against the paper nearby rather than one level for the whole picture.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "prepare/PreparationSteps.h"

namespace marksheet {

ReducedPicture LightestWindow(const ReducedPicture& r, int x0, int y0, int x1, int y1) {
    const int f = r.factor;
    ReducedPicture window{.sourceWidth = (x1 - x0) * f, .sourceHeight = (y1 - y0) * f, .factor = f,
                          .width = x1 - x0, .height = y1 - y0, .lightest = {}, .red = {}};
    window.lightest.reserve(static_cast<std::size_t>(window.width) * window.height);
    for (int y = y0; y < y1; ++y) {
        const auto row = r.lightest.begin() + static_cast<std::ptrdiff_t>(y) * r.width;
        window.lightest.insert(window.lightest.end(), row + x0, row + x1);
    }
    return window;
}

std::vector<std::uint8_t> DarkAgainstLocalPaper(const ReducedPicture& r, int block, double darkShare) {
    const int bw = (r.width + block - 1) / block, bh = (r.height + block - 1) / block;
    std::vector<std::uint8_t> lightest(static_cast<std::size_t>(bw) * bh, 0);
    for (int y = 0; y < r.height; ++y) {
        const std::uint8_t* row = r.lightest.data() + static_cast<std::size_t>(y) * r.width;
        std::uint8_t* out = lightest.data() + static_cast<std::size_t>(y / block) * bw;
        for (int bx = 0, x0 = 0; bx < bw; ++bx, x0 += block)
            out[bx] = std::max(out[bx], *std::max_element(row + x0, row + std::min(r.width, x0 + block)));
    }
    std::vector<std::uint8_t> paper(lightest.size(), 0);
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            std::uint8_t level = 0;
            for (int ny = std::max(0, by - 1); ny <= std::min(bh - 1, by + 1); ++ny)
                for (int nx = std::max(0, bx - 1); nx <= std::min(bw - 1, bx + 1); ++nx)
                    level = std::max(level, lightest[static_cast<std::size_t>(ny) * bw + nx]);
            paper[static_cast<std::size_t>(by) * bw + bx] = level;
        }
    std::vector<std::uint8_t> dark(r.lightest.size(), 0);
    for (int y = 0; y < r.height; ++y) {
        const std::uint8_t* row = r.lightest.data() + static_cast<std::size_t>(y) * r.width;
        const std::uint8_t* around = paper.data() + static_cast<std::size_t>(y / block) * bw;
        std::uint8_t* out = dark.data() + static_cast<std::size_t>(y) * r.width;
        for (int bx = 0, x0 = 0; bx < bw; ++bx, x0 += block) {
            const int level = around[bx];
            const int x1 = std::min(r.width, x0 + block);
            // A dark surround (a black desk, the picture's dark corner) has no paper to judge by.
            if (level < 40) continue;  // out is 0 already
            // Below the share of the level: for whole values the same test as row[x] < level * darkShare,
            // against a whole number (a loop the compiler does many pixels at once).
            const int below = static_cast<int>(std::ceil(level * darkShare));
            for (int x = x0; x < x1; ++x) out[x] = row[x] < below ? 1 : 0;
        }
    }
    return dark;
}

}  // namespace marksheet
