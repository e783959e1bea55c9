// The form's pattern as the search for a photographed page sees it (its marks, its page's corners, its
// printed boxes), and how well a placing of the page agrees with the printed grid. Internal to prepare/.
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <span>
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

// The page's long side at most against the picture's (a little beyond all of it: a photo cropped to
// the page).
inline constexpr double MaxPageShare = 1.05;
// A mark's sides against those the transform gives it where it lies: blur, JPEG and the threshold
// move its edges. A filled answer box is near some marks' size: its sides differ by a fifth or more.
inline constexpr double MinSideRatio = 0.82;
inline constexpr double MaxSideRatio = 1.22;
// A mark clearly longer one way than the other lies that way: its long side within this of where the
// transform puts it (radians).
inline constexpr double MaxLengthTurn = 0.5;
// The largest ratio of the page's scale at its nearest corner to that at its farthest: beyond, no
// camera holding the page in view could have seen it so (a camera tilted 25 degrees with the page
// filling its frame sees its marks at up to two and a half times one another's size).
inline constexpr double MaxScaleSpread = 3.0;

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

// The pattern's anchors chosen among the marks `searched` (in order): the two farthest apart its first
// and last, the others its middle marks in order, and `lost` (a mark the search does not look for, or
// -1) after them.
void ChooseAnchors(FramePattern& p, std::span<const int> searched, int lost = -1);

// How far (squared logarithms) a candidate's sides lie from those the transform gives mark m where it
// lies; nullopt beyond the ratios.
std::optional<double> SideMisfit(const MarkCandidate& c, const FramePattern& p, int m,
                                 const ProjectiveTransform& frameToPicture);

// A camera could have seen the page so: the same way round everywhere on it (no mirror, no fold
// through the horizon), its scale spread within a camera's, and its long side within the shares.
bool SeenByACamera(const ProjectiveTransform& frameToPicture, const FramePattern& p, double pictureLongSide);

// Picture pixels per canvas pixel a page of the frame can have in a picture of this long side: its long
// side within the shares of the picture's, with a camera's spread of scales about them.
struct ScaleRange {
    double least = 0, most = 0;
};
ScaleRange PhotoScales(const FormFrame& frame, double pictureLongSide);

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

// A view refined on the filled boxes: each solid blob the view puts near a printed box's centre is
// taken to lie on that box, and the view fitted anew to the marks' places and those boxes, a few times
// over, so that a view three marks fix (with a shear where the camera's slant is) comes to follow the
// slant. The first fits take the boxes nearest the marks, where the view is surest, and grow out from
// there. nullopt when too few boxes bear it.
struct BoxFittedView {
    ProjectiveTransform frameToPicture;
    int boxes = 0;  // the filled boxes the last fit rests on
};
std::optional<BoxFittedView> FitViewToBoxes(const ProjectiveTransform& frameToPicture,
                                            std::span<const PlanePoint> markPlaces,
                                            std::span<const PlanePoint> markCentres,
                                            const std::vector<MarkCandidate>& blobs, const FramePattern& p,
                                            int reducedFactor);

}  // namespace marksheet
