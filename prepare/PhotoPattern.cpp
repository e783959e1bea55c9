// The form's pattern for the photo search, and a placing's agreement with the printed grid.
#include "prepare/PhotoPattern.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace marksheet {
namespace {

// How far (a share of the box, either way) a filled box's blob centre may lie from its box's centre.
constexpr double BoxCentreReach = 0.35;
// Fits of a view to the filled boxes: the first with the loose reach, the others with a box's.
constexpr int BoxFitPasses = 6;
// Of the BoxFitPasses, the first this many keep only the share (pass + 1) / 4 of the matches
// nearest the marks: a quarter, then half, then three quarters, then all. Every later pass keeps
// every match.
constexpr int GrowingBoxFitPasses = 4;
// Fewer filled boxes than this say too little of a view's slant.
constexpr int MinFittedBoxes = 12;

// A point counts as near when it lies within BoxCentreReach of the box's width and of its height,
// each widened by `pixel`. For example, a box 40 wide with pixel 1 allows up to 15 canvas pixels
// either way across.
bool NearCentre(const CanvasArea& box, PlanePoint at, double pixel) {
    const PlanePoint centre = Centre(box);
    return std::abs(at.x - centre.x) <= BoxCentreReach * box.Width() + pixel &&
           std::abs(at.y - centre.y) <= BoxCentreReach * box.Height() + pixel;
}

// Each solid blob a view puts within the grids or a box's pitch around them (the corner marks aside, and
// blobs under a third of a box's area: specks, strokes of letters, noise), with where it puts it on the
// frame and half a pixel of the blobs' picture in canvas pixels (the blobs' centres are no finer).
// False when the view cannot be undone.
template <typename Visit>
bool ForEachBlobInGrids(const ProjectiveTransform& frameToPicture, const std::vector<MarkCandidate>& blobs,
                        const FramePattern& p, int reducedFactor, Visit visit) {
    // Blob centres are in picture pixels and the grids are on the frame, so the view must be
    // undone. A view with no inverse places nothing, and the caller hears false.
    const std::optional<ProjectiveTransform> toFrame = frameToPicture.Inverse();
    if (!toFrame) return false;
    const PicturePlacement& page = p.frame->layout.placement;
    // The scale at the page's centre converts the blobs' half pixel into canvas pixels. For
    // example, reducedFactor 4 at scale 2 gives pixel = 0.5 * 4 / 2 = 1.
    const double scale = ScaleAt(frameToPicture, {page.x + page.width / 2.0, page.y + page.height / 2.0});
    const double pixel = scale > 0 ? 0.5 * reducedFactor / scale : 0;
    const GridForm& answer = p.frame->layout.answer;
    // leastArea is measured in picture pixels, as blob length and breadth are. For example, a 40
    // by 30 box at scale 2 gives 40 * 30 * 4 / 3 = 1600.
    const double leastArea = answer.boxWidth * answer.boxHeight * scale * scale / 3;
    for (const MarkCandidate& blob : blobs) {
        if (blob.length * blob.breadth < leastArea) continue;
        const PlanePoint at = toFrame->Apply(blob.centre);
        // A blob must fall in the number grid or the answer grid, each widened by one box pitch on
        // every side.
        if (!Inside(p.gridAreas[0], at, p.boxPitch) && !Inside(p.gridAreas[1], at, p.boxPitch)) continue;
        // The corner marks themselves lie beside the grids.
        if (std::any_of(p.frame->marks.begin(), p.frame->marks.end(),
                        [&](const CanvasArea& mark) { return Inside(mark, at, 1); }))
            continue;
        visit(blob, at, pixel);
    }
    return true;
}

}  // namespace

// The local affine maps the mark's across side (w, 0) and down side (0, h) into the picture. The
// longer image is compared with the candidate's length and the shorter with its breadth. For
// example, ratios of 1.1 and 0.9 give 0.0091 + 0.0111 ≈ 0.020.
std::optional<double> SideMisfit(const MarkCandidate& c, const FramePattern& p, int m,
                                 const ProjectiveTransform& frameToPicture) {
    const AffineTransform local = frameToPicture.LocalAffine(p.places[static_cast<std::size_t>(m)]);
    const auto [w, h] = p.sides[static_cast<std::size_t>(m)];
    const double across = Length(local.a * w, local.d * w), down = Length(local.b * h, local.e * h);
    const double expectedLength = std::max(across, down), expectedBreadth = std::min(across, down);
    const double rl = c.length / expectedLength, rb = c.breadth / expectedBreadth;
    if (!(rl >= MinSideRatio && rl <= MaxSideRatio && rb >= MinSideRatio && rb <= MaxSideRatio))
        return std::nullopt;
    // Direction is checked only when both the expected mark and the candidate are clearly
    // elongated. A near-square mark's length angle says nothing.
    if (expectedLength > 1.15 * expectedBreadth && c.length > 1.1 * c.breadth) {
        const double expectedAngle =
            across >= down ? std::atan2(local.d, local.a) : std::atan2(local.e, local.b);
        // A length has no sense of direction, so the angle difference is folded into [0, π/2]. For
        // example, a difference of 3.0 radians becomes π − 3.0 ≈ 0.14, which is well within
        // MaxLengthTurn.
        double turn = std::fmod(std::abs(c.lengthAngle - expectedAngle), std::numbers::pi);
        turn = std::min(turn, std::numbers::pi - turn);
        if (turn > MaxLengthTurn) return std::nullopt;
    }
    return std::log(rl) * std::log(rl) + std::log(rb) * std::log(rb);
}

bool SeenByACamera(const ProjectiveTransform& frameToPicture, const FramePattern& p, double pictureLongSide) {
    double least = 1e300, most = 0;
    for (const PlanePoint& corner : p.pageCorners) {
        const double s = ScaleAt(frameToPicture, corner);
        // The scale must be positive at every page corner. Any corner failing this rejects the
        // view before the spread is measured.
        if (!(s > 0)) return false;
        least = std::min(least, s), most = std::max(most, s);
    }
    if (most > MaxScaleSpread * least) return false;
    std::array<PlanePoint, 4> corners;
    for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = frameToPicture.Apply(p.pageCorners[i]);
    // Corners are taken in order round the page, so each i to i + 1 pair is a side of the placed
    // quadrilateral.
    double longSide = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const PlanePoint a = corners[i], b = corners[(i + 1) % corners.size()];
        longSide = std::max(longSide, Length(b.x - a.x, b.y - a.y));
    }
    return longSide >= MinPhotographedPageShare * pictureLongSide &&
           longSide <= MaxPageShare * pictureLongSide;
}

ScaleRange PhotoScales(const FormFrame& frame, double pictureLongSide) {
    const PicturePlacement& page = frame.layout.placement;
    const double pageLong = std::max(page.width, page.height);
    // Dividing and multiplying by the square root of the spread lets the scale anywhere on a page
    // whose spread reaches MaxScaleSpread fall in range. For example, a 4000-pixel picture and a
    // 2000-pixel page give most = 1.05 * 2 * √3 ≈ 3.64.
    return {MinPhotographedPageShare * pictureLongSide / pageLong / std::sqrt(MaxScaleSpread),
            MaxPageShare * pictureLongSide / pageLong * std::sqrt(MaxScaleSpread)};
}

FramePattern PatternOf(const FormFrame& frame) {
    FramePattern p;
    // Only a pointer is kept, so the frame must outlive the pattern.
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
    std::array<int, CornerMarkCount> every{};
    std::iota(every.begin(), every.end(), 0);
    // The full search first takes every mark in index order as anchor candidates.
    ChooseAnchors(p, every);
    ForEachBox(frame, [&](const CanvasArea& box) { p.boxes.push_back(box); });
    p.gridAreas = {frame.layout.number.PrintedArea(), frame.layout.answer.PrintedArea()};
    p.boxPitch = frame.layout.answer.located.columnWidth;
    return p;
}

void ChooseAnchors(FramePattern& p, std::span<const int> searched, int lost) {
    // Every pair of searched marks is tried. The strict > keeps the earlier pair on a tie. With
    // fewer than two marks searched, no pair is tried: first and last keep their earlier values
    // and span is set to -1.
    double far = -1;
    for (std::size_t i = 0; i < searched.size(); ++i)
        for (std::size_t j = i + 1; j < searched.size(); ++j) {
            const PlanePoint& a = p.places[static_cast<std::size_t>(searched[i])];
            const PlanePoint& b = p.places[static_cast<std::size_t>(searched[j])];
            const double d = Length(b.x - a.x, b.y - a.y);
            if (d > far) far = d, p.first = searched[i], p.last = searched[j];
        }
    std::size_t k = 0;
    for (const int m : searched)
        if (m != p.first && m != p.last && k < p.middle.size()) p.middle[k++] = m;
    // `lost` takes the next slot only when one is left. k is not advanced, so it adds nothing
    // beyond that slot.
    if (lost >= 0 && k < p.middle.size()) p.middle[k] = lost;
    const PlanePoint& a = p.places[static_cast<std::size_t>(p.first)];
    const PlanePoint& b = p.places[static_cast<std::size_t>(p.last)];
    p.span = far;
    p.spanAngle = std::atan2(b.y - a.y, b.x - a.x);
}

bool Inside(const CanvasArea& a, PlanePoint p, double margin) {
    // The test is half-open: left and top edges are inside, right and bottom edges are outside
    // (each moved by the margin).
    return p.x >= a.left - margin && p.x < a.right + margin && p.y >= a.top - margin &&
           p.y < a.bottom + margin;
}

double ShareOnBoxes(const ProjectiveTransform& frameToPicture, const std::vector<MarkCandidate>& candidates,
                    const FramePattern& p, int reducedFactor) {
    int inGrids = 0, onBoxes = 0;
    const bool placed = ForEachBlobInGrids(
        frameToPicture, candidates, p, reducedFactor, [&](const MarkCandidate&, PlanePoint at, double pixel) {
            ++inGrids;
            onBoxes += std::any_of(p.boxes.begin(), p.boxes.end(),
                                   [&](const CanvasArea& box) { return NearCentre(box, at, pixel); });
        });
    // A view that cannot be undone scores 0, below any placing that can.
    if (!placed) return 0;
    // For example, 20 blobs in the grids with 15 near a box centre give 0.75. No blobs in the
    // grids gives 1.
    return inGrids == 0 ? 1 : static_cast<double>(onBoxes) / inGrids;
}

std::optional<BoxFittedView> FitViewToBoxes(const ProjectiveTransform& frameToPicture,
                                            std::span<const PlanePoint> markPlaces,
                                            std::span<const PlanePoint> markCentres,
                                            const std::vector<MarkCandidate>& blobs, const FramePattern& p,
                                            int reducedFactor) {
    // Each pass matches the blobs again under the latest fitted view, so boxes the earlier view
    // missed can join.
    BoxFittedView fitted{.frameToPicture = frameToPicture};
    struct Match {
        PlanePoint box, blob;
        double fromMarks = 0;  // from the nearest mark, on the form
    };
    std::vector<Match> matches;
    for (int pass = 0; pass < BoxFitPasses; ++pass) {
        matches.clear();
        const bool placed = ForEachBlobInGrids(
            fitted.frameToPicture, blobs, p, reducedFactor,
            [&](const MarkCandidate& blob, PlanePoint at, double pixel) {
                // The nearest box is found by centre distance over every printed box, once for
                // each blob.
                const auto nearest = std::min_element(
                    p.boxes.begin(), p.boxes.end(), [&](const CanvasArea& a, const CanvasArea& b) {
                        const PlanePoint ca = Centre(a), cb = Centre(b);
                        return Length(at.x - ca.x, at.y - ca.y) < Length(at.x - cb.x, at.y - cb.y);
                    });
                if (nearest == p.boxes.end() || !NearCentre(*nearest, at, pixel)) return;
                const PlanePoint box = Centre(*nearest);
                double fromMarks = 1e300;
                // The distance is taken on the form, from the box's centre to the nearest mark
                // place.
                for (const PlanePoint& mark : markPlaces)
                    fromMarks = std::min(fromMarks, Length(box.x - mark.x, box.y - mark.y));
                matches.push_back({.box = box, .blob = blob.centre, .fromMarks = fromMarks});
            });
        if (!placed) return std::nullopt;
        // The first fits grow from the marks, where the view is surest: the boxes nearest them first,
        // farther ones as the fit follows the page out to them.
        if (pass < GrowingBoxFitPasses) {
            std::sort(matches.begin(), matches.end(),
                      [](const Match& a, const Match& b) { return a.fromMarks < b.fromMarks; });
            // For example, 100 matches keep 25, 50, 75 and 100 over the growing passes. At least
            // min(size, 12) are always kept, so 10 matches stay 10 and then fail the count below.
            const std::size_t kept =
                matches.size() * static_cast<std::size_t>(pass + 1) / GrowingBoxFitPasses;
            matches.resize(
                std::max(std::min(matches.size(), static_cast<std::size_t>(MinFittedBoxes)), kept));
        }
        // The count is taken after trimming, so after the last pass it counts every matched blob.
        fitted.boxes = static_cast<int>(matches.size());
        if (fitted.boxes < MinFittedBoxes) return std::nullopt;
        // The mark pairs are always part of the fit, and the boxes are added after them. If the
        // projective fit fails, the whole refinement fails.
        std::vector<PlanePoint> from(markPlaces.begin(), markPlaces.end()),
            to(markCentres.begin(), markCentres.end());
        for (const Match& m : matches) from.push_back(m.box), to.push_back(m.blob);
        const std::optional<ProjectiveFit> fit = FitProjective(from, to);
        if (!fit) return std::nullopt;
        fitted.frameToPicture = fit->transform;
    }
    return fitted;
}

}  // namespace marksheet
