// The running extreme (lightest or darkest within a window along rows or down columns) of a
// canvas-sized image of levels, as the preparation's paper finding uses it.
#pragma once

#include <cstdint>
#include <vector>

namespace marksheet {

enum class Extreme { Lightest, Darkest };

/// Every covered pixel of a CanvasWidth x CanvasHeight image of levels takes the lightest (or the
/// darkest) level of the covered pixels within `radius` of it along its row (alongRows) or down its
/// column; pixels not covered (covered[i] == 0) take no part and keep their values. Its cost grows with
/// the logarithm of the radius, not the radius.
void RunningExtreme(std::vector<std::uint8_t>& values, const std::vector<std::uint8_t>& covered, int radius,
                    bool alongRows, Extreme extreme);

}  // namespace marksheet
