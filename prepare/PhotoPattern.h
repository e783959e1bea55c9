// The form's pattern as the search for a photographed page sees it (its marks, its page's corners, its
// printed boxes), and how well a placing of the page agrees with the printed grid. Internal to prepare/.
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "prepare/MarkFinder.h"
#include "prepare/PreparationSteps.h"

namespace marksheet {

// std::hypot guards against overflow at a cost this search, which measures millions of distances
// between points of a picture, need not pay.
inline double Length(double dx, double dy) {
    return std::sqrt(dx * dx + dy * dy);
}

inline PlanePoint Centre(const CanvasArea& a) {
    return {(a.left + a.right) / 2, (a.top + a.bottom) / 2};
}

// What the search knows of one frame: each mark's place and sides (canvas pixels), the page's corners.
struct FramePattern {
    const FormFrame* frame = nullptr;
    std::array<PlanePoint, CornerMarkCount> places;
    std::array<std::pair<double, double>, CornerMarkCount> sides;  // across and down the form
    std::array<PlanePoint, 4> pageCorners;
    int first = 0, last = 1;  // the two marks farthest apart
    std::array<int, 2> middle{};
    double span = 0, spanAngle = 0;
    std::vector<CanvasArea> boxes;        // every printed box of both grids
    std::array<CanvasArea, 2> gridAreas;  // the number grid's and the answer grid's
    double boxPitch = 0;                  // from one answer box to the next across
};

FramePattern PatternOf(const FormFrame& frame);

// The transform's area scale (picture pixels per canvas pixel, as a length) at a frame point.
double ScaleAt(const ProjectiveTransform& t, PlanePoint p);

// Inside the area, or within `margin` of it.
bool Inside(const CanvasArea& a, PlanePoint p, double margin = 0);

// How well a placing agrees with the printed grid: the share of the solid blobs it puts within the
// grids or a box's pitch around them (the corner marks aside) whose centres lie near a printed box's
// centre, 1 when it puts none there. A filled box's blob lies at its box's centre, give or take a
// third of the box for a box filled in part and the picture's pixel; a placing on look-alikes (a
// filled box taken for a mark, a desk's knot) puts the filled boxes anywhere, and the boxes are
// printed so densely that "anywhere on a box" would pass three blobs in four. reducedFactor: picture
// pixels a pixel of the blobs' picture.
double ShareOnBoxes(const ProjectiveTransform& frameToPicture, const std::vector<MarkCandidate>& candidates,
                    const FramePattern& p, int reducedFactor);

}  // namespace marksheet
