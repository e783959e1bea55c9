// The form's pattern for the photo search, and a placing's agreement with the printed grid.
#include "prepare/PhotoPattern.h"

#include <algorithm>

namespace marksheet {
namespace {

// How far (a share of the box, either way) a filled box's blob centre may lie from its box's centre.
constexpr double BoxCentreReach = 0.35;
}  // namespace

FramePattern PatternOf(const FormFrame& frame) {
    FramePattern p;
    p.frame = &frame;
    for (int m = 0; m < CornerMarkCount; ++m) {
        const CanvasArea& a = frame.marks[static_cast<std::size_t>(m)];
        p.places[static_cast<std::size_t>(m)] = Centre(a);
        p.sides[static_cast<std::size_t>(m)] = {a.Width(), a.Height()};
    }
    const PicturePlacement& page = frame.layout.placement;
    p.pageCorners = {
        PlanePoint{static_cast<double>(page.x), static_cast<double>(page.y)},
        PlanePoint{static_cast<double>(page.x + page.width), static_cast<double>(page.y)},
        PlanePoint{static_cast<double>(page.x + page.width), static_cast<double>(page.y + page.height)},
        PlanePoint{static_cast<double>(page.x), static_cast<double>(page.y + page.height)}};
    double far = -1;
    for (int i = 0; i < CornerMarkCount; ++i)
        for (int j = i + 1; j < CornerMarkCount; ++j) {
            const double d =
                Length(p.places[static_cast<std::size_t>(j)].x - p.places[static_cast<std::size_t>(i)].x,
                       p.places[static_cast<std::size_t>(j)].y - p.places[static_cast<std::size_t>(i)].y);
            if (d > far) far = d, p.first = i, p.last = j;
        }
    int k = 0;
    for (int m = 0; m < CornerMarkCount; ++m)
        if (m != p.first && m != p.last) p.middle[static_cast<std::size_t>(k++)] = m;
    const PlanePoint& a = p.places[static_cast<std::size_t>(p.first)];
    const PlanePoint& b = p.places[static_cast<std::size_t>(p.last)];
    p.span = far;
    p.spanAngle = std::atan2(b.y - a.y, b.x - a.x);
    ForEachBox(frame, [&](const CanvasArea& box) { p.boxes.push_back(box); });
    p.gridAreas = {frame.layout.number.PrintedArea(), frame.layout.answer.PrintedArea()};
    p.boxPitch = frame.layout.answer.located.columnWidth;
    return p;
}

double ScaleAt(const ProjectiveTransform& t, PlanePoint p) {
    const AffineTransform l = t.LocalAffine(p);
    const double det = l.a * l.e - l.b * l.d;
    return det > 0 ? std::sqrt(det) : 0;
}

bool Inside(const CanvasArea& a, PlanePoint p, double margin) {
    return p.x >= a.left - margin && p.x < a.right + margin && p.y >= a.top - margin &&
           p.y < a.bottom + margin;
}

double ShareOnBoxes(const ProjectiveTransform& frameToPicture, const std::vector<MarkCandidate>& candidates,
                    const FramePattern& p, int reducedFactor) {
    const std::optional<ProjectiveTransform> toFrame = frameToPicture.Inverse();
    if (!toFrame) return 0;
    const PicturePlacement& page = p.frame->layout.placement;
    const double scale = ScaleAt(frameToPicture, {page.x + page.width / 2.0, page.y + page.height / 2.0});
    // Half a pixel of the blobs' picture, in canvas pixels: the blobs' centres are no finer.
    const double pixel = scale > 0 ? 0.5 * reducedFactor / scale : 0;
    // Blobs under a third of a box's area here are specks, strokes of letters or noise, not boxes.
    const GridForm& answer = p.frame->layout.answer;
    const double leastArea = answer.boxWidth * answer.boxHeight * scale * scale / 3;
    int inGrids = 0, onBoxes = 0;
    for (const MarkCandidate& c : candidates) {
        if (c.length * c.breadth < leastArea) continue;
        const PlanePoint at = toFrame->Apply(c.centre);
        if (!Inside(p.gridAreas[0], at, p.boxPitch) && !Inside(p.gridAreas[1], at, p.boxPitch)) continue;
        // The corner marks themselves lie beside the grids.
        if (std::any_of(p.frame->marks.begin(), p.frame->marks.end(),
                        [&](const CanvasArea& mark) { return Inside(mark, at, 1); }))
            continue;
        ++inGrids;
        for (const CanvasArea& box : p.boxes) {
            const PlanePoint centre = Centre(box);
            if (std::abs(at.x - centre.x) <= BoxCentreReach * box.Width() + pixel &&
                std::abs(at.y - centre.y) <= BoxCentreReach * box.Height() + pixel) {
                ++onBoxes;
                break;
            }
        }
    }
    return inGrids == 0 ? 1 : static_cast<double>(onBoxes) / inGrids;
}

}  // namespace marksheet
