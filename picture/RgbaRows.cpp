// A whole RGBA picture, as the libraries that decode only whole pictures give it, handed out as rows.
#include <cstring>

#include "base/Colour.h"
#include "picture/Decoders.h"

namespace marksheet {

void GiveRgbaRows(const std::uint8_t* rgba, std::size_t stride, int width, int height,
                  CanvasColour background, PictureRows& rows) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rgba + static_cast<std::size_t>(y) * stride;
        CanvasColour* out = rows.RowBuffer(y);
        for (int x = 0; x < width; ++x) {
            // Read before written: `out` may be the very pixel `in` points at.
            std::uint8_t pixel[4];
            std::memcpy(pixel, in + std::size_t{4} * static_cast<std::size_t>(x), 4);
            out[x] = OverBackground(pixel[0], pixel[1], pixel[2], pixel[3], background);
        }
        rows.RowDone(y);
    }
}

}  // namespace marksheet
