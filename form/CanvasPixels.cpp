// Which canvas pixels a printed area stands for.
#include "form/CanvasPixels.h"

#include <cmath>

namespace marksheet {

PixelSpan CentresInside(const CanvasArea& a) {
    return {static_cast<int>(std::ceil(a.left - 0.5)), static_cast<int>(std::ceil(a.top - 0.5)),
            static_cast<int>(std::ceil(a.right - 0.5)) - 1, static_cast<int>(std::ceil(a.bottom - 0.5)) - 1};
}

std::pair<int, int> DarkenedSpan(double a, double b, double g) {
    // The small allowance keeps an edge that lies exactly on a pixel's boundary from tipping over.
    return {static_cast<int>(std::ceil(a - g - 1e-9)), static_cast<int>(std::floor(b - 1 + g + 1e-9))};
}

PixelSpan DarkenedPixels(const CanvasArea& area, double gx, double gy) {
    const auto [x0, x1] = DarkenedSpan(area.left, area.right, gx);
    const auto [y0, y1] = DarkenedSpan(area.top, area.bottom, gy);
    return {x0, y0, x1, y1};
}

}  // namespace marksheet
