// What a photographed page's picture says of how far it can be trusted: how sharp its corner marks'
// edges are, and how large its boxes are where the page is farthest.
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

#include "prepare/PreparationSteps.h"

namespace marksheet {

double LeastBoxHeight(const PlacedFrame& placed) {
    const GridForm& answer = placed.frame.layout.answer;
    return answer.boxHeight * LeastPicturePerCanvas(placed);
}

double MarkEdgeWidth(const PlacedFrame& placed, const ReducedPicture& reduced) {
    const std::optional<ProjectiveTransform> frameToPicture = placed.pictureToCanvas.Inverse();
    if (!frameToPicture || reduced.width < 2 || reduced.height < 2) return 0;
    // The reduced picture's lightest channel at a picture point, bilinear; nullopt off the picture.
    const auto level = [&](PlanePoint p) -> std::optional<double> {
        const double u = p.x / reduced.factor - 0.5, v = p.y / reduced.factor - 0.5;
        if (!(u >= 0 && v >= 0 && u < reduced.width - 1 && v < reduced.height - 1)) return std::nullopt;
        const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
        const double fu = u - u0, fv = v - v0;
        const auto at = [&](int x, int y) {
            return static_cast<double>(reduced.lightest[static_cast<std::size_t>(y) * reduced.width + x]);
        };
        return (at(u0, v0) * (1 - fu) + at(u0 + 1, v0) * fu) * (1 - fv) +
               (at(u0, v0 + 1) * (1 - fu) + at(u0 + 1, v0 + 1) * fu) * fv;
    };
    double widest = 0;
    for (int m = 0; m < CornerMarkCount; ++m) {
        // A mark not found has no edges to measure.
        if (m == placed.lostMark) continue;
        const CanvasArea& mark = placed.frame.marks[static_cast<std::size_t>(m)];
        const PlanePoint centre{(mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2};
        const double halfW = mark.Width() / 2, halfH = mark.Height() / 2;
        // From the mark's centre out across each edge's middle, to as far beyond it as the mark is wide.
        std::vector<double> widths;
        for (const auto& [dx, dy, half] : {std::tuple{1.0, 0.0, halfW}, std::tuple{-1.0, 0.0, halfW},
                                           std::tuple{0.0, 1.0, halfH}, std::tuple{0.0, -1.0, halfH}}) {
            const PlanePoint from = frameToPicture->Apply(centre);
            const PlanePoint to = frameToPicture->Apply({centre.x + dx * 3 * half, centre.y + dy * 3 * half});
            const double length = std::hypot(to.x - from.x, to.y - from.y);
            // A mark a few hundred pixels across at most; anything else is no mark to measure.
            if (!(length > 0 && length < 4000)) continue;
            const int steps = std::max(8, static_cast<int>(length * 4 / reduced.factor));
            std::vector<double> profile;
            for (int i = 0; i <= steps; ++i) {
                const double t = static_cast<double>(i) / steps;
                const std::optional<double> l =
                    level({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
                if (!l) break;
                profile.push_back(*l);
            }
            if (static_cast<int>(profile.size()) <= steps) continue;
            // Ink: the profile's first fifth (the mark's middle); paper: its last fifth.
            const std::size_t fifth = profile.size() / 5;
            double ink = 0, paper = 0;
            for (std::size_t i = 0; i < fifth; ++i)
                ink += profile[i] / fifth, paper += profile[profile.size() - 1 - i] / fifth;
            if (!(paper - ink > 20)) continue;
            const double quarter = ink + (paper - ink) / 4, threeQuarters = ink + (paper - ink) * 3 / 4;
            std::optional<double> rise, top;
            for (std::size_t i = 0; i < profile.size(); ++i) {
                if (!rise && profile[i] >= quarter) rise = static_cast<double>(i);
                if (profile[i] >= threeQuarters) {
                    top = static_cast<double>(i);
                    break;
                }
            }
            if (rise && top) widths.push_back((*top - *rise) * length / steps);
        }
        if (widths.empty()) continue;
        std::sort(widths.begin(), widths.end());
        widest = std::max(widest, widths[widths.size() / 2]);
    }
    return widest;
}

}  // namespace marksheet
