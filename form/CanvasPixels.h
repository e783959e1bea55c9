// Which canvas pixels a printed area stands for: the pixels whose centres it holds, and the pixels
// the canvas's dark-keeping shrink darkens when it shows the area printed exactly.
#pragma once

#include <utility>

#include "form/FormLayout.h"

namespace marksheet {

/// Canvas pixels x0..x1 by y0..y1, both ends included (empty when x1 < x0 or y1 < y0).
struct PixelSpan {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

/// The canvas pixels whose centres lie inside an area.
PixelSpan CentresInside(const CanvasArea& area);

/// The canvas columns (or rows) a printed span [a, b) darkens: the shrink darkens every canvas pixel
/// the span covers by more than 1/k of a pixel, k picture pixels a canvas pixel, g = 1 - 1/k.
std::pair<int, int> DarkenedSpan(double a, double b, double g);

/// The same both ways for an area: gx across, gy down.
PixelSpan DarkenedPixels(const CanvasArea& area, double gx, double gy);

}  // namespace marksheet
