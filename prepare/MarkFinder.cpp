// Finding the printed corner marks: a reduced darkness picture, its solid blobs, and the one set of
// four blobs whose sizes and places agree with the form's.
#include "prepare/MarkFinder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "prepare/Blobs.h"

namespace marksheet {

namespace {

// A reduced pixel is dark below this share of the paper's level. The reduction keeps each pixel's
// lightest channel: marks are black, so blue ink and red print never look like one.
constexpr double DarkShareOfPaper = 0.5;
// A solid rectangle fills the rectangle its spread gives; letters, rings and scribbles do not.
constexpr double MinSolidity = 0.8;
constexpr double MaxSolidity = 1.2;
constexpr double MaxElongation = 2.2;
// How far a blob's sides may be from a mark's at the scale the marks' places give: blur and JPEG
// move a mark's edges, and the form tool allows for a fifth either way.
constexpr double MinSideRatio = 0.75;
constexpr double MaxSideRatio = 1.3;
// The widest light streak across a mark that mending closes (printers' low-ink streaks are a fraction
// of a millimetre), and the specks and hairs it opens away, in millimetres.
constexpr double MendedStreakMm = 1.2;
constexpr double OpenedSpeckMm = 0.3;

// The level most of the page lies at or below: paper, since a form is mostly blank.
int PaperLevel(const ReducedPicture& r) {
    // Four histograms filled by turns, added at the end: most pixels are paper of one level, and
    // counting them all in one place would make every count wait for the one before.
    std::array<std::array<std::size_t, 256>, 4> partial{};
    const std::uint8_t* const values = r.lightest.data();
    const std::size_t n = r.lightest.size();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++partial[0][values[i]];
        ++partial[1][values[i + 1]];
        ++partial[2][values[i + 2]];
        ++partial[3][values[i + 3]];
    }
    for (; i < n; ++i) ++partial[0][values[i]];
    std::array<std::size_t, 256> histogram{};
    for (std::size_t v = 0; v < 256; ++v) histogram[v] = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
    const std::size_t wanted = r.lightest.size() * 9 / 10;
    std::size_t seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += histogram[static_cast<std::size_t>(v)];
        if (seen >= wanted) return v;
    }
    return 255;
}

// The sides of a mark, longer first, in picture pixels at the frame's own scale.
std::pair<double, double> MarkSides(const FormFrame& frame, int mark) {
    const CanvasArea& a = frame.marks[static_cast<std::size_t>(mark)];
    const double w = a.Width() * frame.picturePerCanvas, h = a.Height() * frame.picturePerCanvas;
    return {std::max(w, h), std::min(w, h)};
}

PlanePoint Centre(const CanvasArea& a) {
    return {(a.left + a.right) / 2, (a.top + a.bottom) / 2};
}

bool SidesFit(const MarkCandidate& c, std::pair<double, double> sides, double scale) {
    const double rl = c.length / (sides.first * scale), rb = c.breadth / (sides.second * scale);
    return rl >= MinSideRatio && rl <= MaxSideRatio && rb >= MinSideRatio && rb <= MaxSideRatio;
}

double SideError(const MarkCandidate& c, std::pair<double, double> sides, double scale) {
    const double el = std::log(c.length / (sides.first * scale)),
                 eb = std::log(c.breadth / (sides.second * scale));
    return el * el + eb * eb;
}

// The solid, nearly rectangular blobs of dark pixels (non-zero in mask), 8-connected, whose areas lie
// within the limits: added to found in picture pixels.
void AddSolidBlobs(const std::vector<std::uint8_t>& mask, int width, int height, int factor, double minArea,
                   double maxArea, std::vector<MarkCandidate>& found) {
    ForEachBlob(mask, width, height, [&](std::span<const int> blob) {
        const double n = static_cast<double>(blob.size());
        if (n < minArea || n > maxArea) return;
        const int x0 = blob.front() % width, y0 = blob.front() / width;
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (int at : blob) {
            const int x = at % width, y = at / width;
            // A mark cut by the picture's edge has lost its shape: it is not taken.
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return;
            const double dx = x - x0, dy = y - y0;
            sx += dx;
            sy += dy;
            sxx += dx * dx;
            syy += dy * dy;
            sxy += dx * dy;
        }
        const double mx = sx / n, my = sy / n;
        const double cxx = sxx / n - mx * mx + 1.0 / 12, cyy = syy / n - my * my + 1.0 / 12,
                     cxy = sxy / n - mx * my;
        // A solid a x b rectangle, turned any way, spreads a^2/12 and b^2/12 along its axes.
        const double half = (cxx + cyy) / 2,
                     root = std::sqrt(std::max(0.0, (cxx - cyy) * (cxx - cyy) / 4 + cxy * cxy));
        const double l1 = half + root, l2 = half - root;
        if (!(l2 > 0)) return;
        const double length = std::sqrt(12 * l1), breadth = std::sqrt(12 * l2);
        const double solidity = n / (length * breadth);
        if (solidity < MinSolidity || solidity > MaxSolidity || length > MaxElongation * breadth) return;
        found.push_back({.centre = {(x0 + mx + 0.5) * factor, (y0 + my + 0.5) * factor},
                         .length = length * factor,
                         .breadth = breadth * factor,
                         .lengthAngle = 0.5 * std::atan2(2 * cxy, cxx - cyy)});
    });
}

// One pass of a running extreme over a binary mask, along rows or columns: grow (any set pixel within
// the radius sets) or shrink (any clear one clears).
void GrowOrShrink(std::vector<std::uint8_t>& mask, int width, int height, int radius, bool alongRows, bool grow) {
    const int lines = alongRows ? height : width, length = alongRows ? width : height;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) {
            return alongRows ? static_cast<std::size_t>(l) * width + i : static_cast<std::size_t>(i) * width + l;
        };
        for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = mask[at(i)];
        // Running count of set pixels in the window.
        int set = 0;
        for (int j = 0; j < std::min(radius, length); ++j) set += line[static_cast<std::size_t>(j)];
        for (int i = 0; i < length; ++i) {
            if (i + radius < length) set += line[static_cast<std::size_t>(i + radius)];
            if (i - radius - 1 >= 0) set -= line[static_cast<std::size_t>(i - radius - 1)];
            const int span = std::min(length - 1, i + radius) - std::max(0, i - radius) + 1;
            mask[at(i)] = grow ? set > 0 : set == span;
        }
    }
}


}  // namespace

// A mark crossed by a light streak (a starved toner cartridge) or dusted with toner specks is still a
// solid square: light gaps narrower than the streaks printers leave are closed, then specks and hairs
// narrower than a mark's edge are opened away. A mark that is truly gone stays gone.
void MendMarks(std::vector<std::uint8_t>& mask, int width, int height, double reducedPerMm) {
    const int streak = std::max(1, static_cast<int>(std::ceil(MendedStreakMm * reducedPerMm / 2)));
    const int speck = std::max(1, static_cast<int>(std::ceil(OpenedSpeckMm * reducedPerMm / 2)));
    for (bool alongRows : {true, false}) GrowOrShrink(mask, width, height, streak, alongRows, true);
    for (bool alongRows : {true, false}) GrowOrShrink(mask, width, height, streak, alongRows, false);
    for (bool alongRows : {true, false}) GrowOrShrink(mask, width, height, speck, alongRows, false);
    for (bool alongRows : {true, false}) GrowOrShrink(mask, width, height, speck, alongRows, true);
}

std::vector<MarkCandidate> FindSolidBlobs(const std::vector<std::uint8_t>& mask, int width, int height, int factor,
                                          double minArea, double maxArea) {
    std::vector<MarkCandidate> found;
    AddSolidBlobs(mask, width, height, factor, minArea, maxArea, found);
    return found;
}

std::vector<MarkCandidate> FindMarkCandidates(const ReducedPicture& r, const FormFrame& frame,
                                              const MarkSearchLimits& limits, bool mendStreaks) {
    return FindMarkCandidates(r, std::span<const FormFrame>(&frame, 1), limits, mendStreaks);
}

std::vector<MarkCandidate> FindMarkCandidates(const ReducedPicture& r, std::span<const FormFrame> frames,
                                              const MarkSearchLimits& limits, bool mendStreaks) {
    std::vector<MarkCandidate> found;
    if (r.width < 3 || r.height < 3 || r.lightest.size() != static_cast<std::size_t>(r.width) * r.height)
        return found;
    const int factor = r.factor;
    const int paper = PaperLevel(r);
    const int darkBelow = static_cast<int>(paper * DarkShareOfPaper);
    if (darkBelow < 8) return found;  // a dark picture has no paper to tell marks from

    // Areas (reduced pixels) a mark may have at the limits of the scale, with the sides' slack.
    double minArea = 1e300, maxArea = 0;
    for (const FormFrame& frame : frames)
        for (int m = 0; m < CornerMarkCount; ++m) {
            const auto [l, b] = MarkSides(frame, m);
            const double area = l * b / (static_cast<double>(factor) * factor);
            minArea = std::min(minArea, area * limits.minScale * limits.minScale * MinSideRatio * MinSideRatio);
            maxArea = std::max(maxArea, area * limits.maxScale * limits.maxScale * MaxSideRatio * MaxSideRatio);
        }
    if (frames.empty()) return found;
    minArea = std::max(minArea, 6.0);

    std::vector<std::uint8_t> dark(r.lightest.size());
    for (std::size_t i = 0; i < r.lightest.size(); ++i) dark[i] = r.lightest[i] < darkBelow ? 1 : 0;
    if (mendStreaks) MendMarks(dark, r.width, r.height, frames.front().PicturePerMillimetre() / factor);
    AddSolidBlobs(dark, r.width, r.height, factor, minArea, maxArea, found);
    return found;
}

std::optional<FoundMarks> FindCornerMarks(const Picture& picture, const FormFrame& frame,
                                          const MarkSearchLimits& limits) {
    return FindCornerMarks(ReducePicture(picture, ReductionFactor(frame)), frame, limits);
}

std::optional<FoundMarks> FindCornerMarks(const ReducedPicture& reduced, const FormFrame& frame,
                                          const MarkSearchLimits& limits) {
    return FindCornerMarks(FindMarkCandidates(reduced, frame, limits), reduced.sourceWidth, reduced.sourceHeight,
                           frame, limits);
}

namespace {

// Which marks a search may do without, fewest first: none, then each one, then each two (bit m set:
// mark m missing).
std::vector<int> MissingMarkSets() {
    std::vector<int> sets{0};
    for (int size = 1; size <= 2; ++size)
        for (int set = 1; set < (1 << CornerMarkCount); ++set)
            if (std::popcount(static_cast<unsigned>(set)) == size) sets.push_back(set);
    return sets;
}

// The two present marks farthest apart on the form, which fix the pose, and the others.
struct Anchors {
    int first = 0, last = 1;
    std::vector<int> middle;
    double spanLength = 0;  // picture pixels at the form's own scale
    double spanAngle = 0;
};

Anchors ChooseAnchors(int missing, const std::array<PlanePoint, CornerMarkCount>& places, double k) {
    std::vector<int> present;
    for (int m = 0; m < CornerMarkCount; ++m)
        if (!(missing & (1 << m))) present.push_back(m);
    Anchors anchors{.first = present[0], .last = present[1], .middle = {}, .spanLength = 0, .spanAngle = 0};
    double far = -1;
    for (int x : present)
        for (int y : present) {
            const double d = std::hypot(places[static_cast<std::size_t>(y)].x - places[static_cast<std::size_t>(x)].x,
                                        places[static_cast<std::size_t>(y)].y - places[static_cast<std::size_t>(x)].y);
            if (x < y && d > far) far = d, anchors.first = x, anchors.last = y;
        }
    for (int m : present)
        if (m != anchors.first && m != anchors.last) anchors.middle.push_back(m);
    const PlanePoint& a = places[static_cast<std::size_t>(anchors.first)];
    const PlanePoint& b = places[static_cast<std::size_t>(anchors.last)];
    anchors.spanLength = std::hypot(b.x - a.x, b.y - a.y) * k;
    anchors.spanAngle = std::atan2(b.y - a.y, b.x - a.x);
    return anchors;
}

// The turn, scale and shift two candidates for the anchors give: where they put any point of the form.
struct Pose {
    double scale = 1;
    PlanePoint formOrigin;     // the first anchor's place on the form (canvas units)
    PlanePoint pictureOrigin;  // the first anchor's candidate in the picture
    double cs = 1, sn = 0;     // turn and scale, picture pixels per canvas unit
    PlanePoint Predict(PlanePoint q) const {
        const double qx = q.x - formOrigin.x, qy = q.y - formOrigin.y;
        return {pictureOrigin.x + cs * qx - sn * qy, pictureOrigin.y + sn * qx + cs * qy};
    }
};

// The pose of candidates a (first anchor) and b (last), when its scale and turn lie within the limits
// and both have their marks' sides at that scale.
std::optional<Pose> PoseOfPair(const MarkCandidate& a, const MarkCandidate& b, const Anchors& anchors,
                               const std::array<PlanePoint, CornerMarkCount>& places,
                               const std::array<std::pair<double, double>, CornerMarkCount>& sides, double k,
                               const MarkSearchLimits& limits) {
    const double dx = b.centre.x - a.centre.x, dy = b.centre.y - a.centre.y;
    const double scale = std::hypot(dx, dy) / anchors.spanLength;
    if (scale < limits.minScale || scale > limits.maxScale) return std::nullopt;
    double turn = std::atan2(dy, dx) - anchors.spanAngle;
    while (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
    while (turn <= -std::numbers::pi) turn += 2 * std::numbers::pi;
    const double maxTurn = limits.maxTurnDegrees * std::numbers::pi / 180;
    if (std::abs(turn) > maxTurn && std::numbers::pi - std::abs(turn) > maxTurn) return std::nullopt;
    if (!SidesFit(a, sides[static_cast<std::size_t>(anchors.first)], scale) ||
        !SidesFit(b, sides[static_cast<std::size_t>(anchors.last)], scale))
        return std::nullopt;
    return Pose{.scale = scale,
                .formOrigin = places[static_cast<std::size_t>(anchors.first)],
                .pictureOrigin = a.centre,
                .cs = std::cos(turn) * scale * k,
                .sn = std::sin(turn) * scale * k};
}

// True when every missing mark would lie at least partly within edgeMargin of the picture's edge (or
// beyond it) in this pose: only a mark the edge may have cut off may be missing.
bool MissingMarksMayBeCut(int missing, const Pose& pose, const FormFrame& frame, int width, int height,
                          double edgeMargin) {
    for (int m = 0; m < CornerMarkCount; ++m) {
        if (!(missing & (1 << m))) continue;
        const CanvasArea& area = frame.marks[static_cast<std::size_t>(m)];
        bool cut = false;
        for (PlanePoint corner : {PlanePoint{area.left, area.top}, PlanePoint{area.right, area.top},
                                  PlanePoint{area.left, area.bottom}, PlanePoint{area.right, area.bottom}}) {
            const PlanePoint p = pose.Predict(corner);
            if (p.x < edgeMargin || p.y < edgeMargin || p.x > width - edgeMargin || p.y > height - edgeMargin)
                cut = true;
        }
        if (!cut) return false;
    }
    return true;
}

// The candidate for mark m nearest where the pose puts it, within the tolerance and of its size, and
// its score (distance against the tolerance, and side error); none of the anchors' own.
std::optional<std::pair<int, double>> CandidateWhereExpected(
    int m, const Pose& pose, const std::vector<MarkCandidate>& candidates, const std::vector<int>& forMark,
    const std::array<PlanePoint, CornerMarkCount>& places, const std::pair<double, double>& markSides,
    double placeTolerance, int anchorA, int anchorB) {
    const PlanePoint p = pose.Predict(places[static_cast<std::size_t>(m)]);
    std::optional<std::pair<int, double>> chosen;
    for (int c : forMark) {
        if (c == anchorA || c == anchorB) continue;
        const MarkCandidate& mc = candidates[static_cast<std::size_t>(c)];
        const double d = std::hypot(mc.centre.x - p.x, mc.centre.y - p.y);
        if (d > placeTolerance || !SidesFit(mc, markSides, pose.scale)) continue;
        const double score = (d / placeTolerance) * (d / placeTolerance) + SideError(mc, markSides, pose.scale);
        if (!chosen || score < chosen->second) chosen = std::make_pair(c, score);
    }
    return chosen;
}

}  // namespace

std::optional<FoundMarks> FindCornerMarks(const std::vector<MarkCandidate>& candidates, int pictureWidth,
                                          int pictureHeight, const FormFrame& frame,
                                          const MarkSearchLimits& limits) {
    const double k = frame.picturePerCanvas;
    // Each mark's sides, its place on the form, and the candidates loosely of its size (the scale the
    // places give decides below).
    std::array<std::pair<double, double>, CornerMarkCount> sides;
    std::array<PlanePoint, CornerMarkCount> places;
    std::array<std::vector<int>, CornerMarkCount> byMark;
    for (int m = 0; m < CornerMarkCount; ++m) {
        const auto& markSides = sides[static_cast<std::size_t>(m)] = MarkSides(frame, m);
        places[static_cast<std::size_t>(m)] = Centre(frame.marks[static_cast<std::size_t>(m)]);
        for (int i = 0; i < static_cast<int>(candidates.size()); ++i) {
            const MarkCandidate& c = candidates[static_cast<std::size_t>(i)];
            if (SidesFit(c, markSides, limits.minScale * 0.97) || SidesFit(c, markSides, limits.maxScale * 1.03) ||
                SidesFit(c, markSides, (limits.minScale + limits.maxScale) / 2))
                byMark[static_cast<std::size_t>(m)].push_back(i);
        }
    }
    const double tolerance = limits.placeToleranceMm * frame.PicturePerMillimetre();
    const double maxShift = limits.maxShiftMm * frame.PicturePerMillimetre();
    // A mark that lies within this of the picture's edge may have been cut off by it.
    const double edgeMargin = 1.0 * frame.PicturePerMillimetre();
    const PicturePlacement& page = frame.layout.placement;
    const PlanePoint pageCentre{page.x + page.width / 2.0, page.y + page.height / 2.0};

    // Two marks far apart fix a turn, a scale and a shift; the others must then lie where those put
    // them. All four first; then three, the fourth put off the picture; a set with fewer marks only
    // when none with more was found.
    std::optional<FoundMarks> best;
    double bestScore = 1e300;
    const std::vector<int> missingSets = MissingMarkSets();
    for (std::size_t setIndex = 0; setIndex < missingSets.size(); ++setIndex) {
        const int missing = missingSets[setIndex];
        if (best && std::popcount(static_cast<unsigned>(missing)) >
                        std::popcount(static_cast<unsigned>(missingSets[setIndex - 1])))
            break;
        const Anchors anchors = ChooseAnchors(missing, places, k);
        // With one mark fewer, the others must agree more closely.
        const double placeTolerance = missing == 0 ? tolerance : tolerance / 2;
        for (int i : byMark[static_cast<std::size_t>(anchors.first)])
            for (int j : byMark[static_cast<std::size_t>(anchors.last)]) {
                if (i == j) continue;
                const MarkCandidate& a = candidates[static_cast<std::size_t>(i)];
                const MarkCandidate& b = candidates[static_cast<std::size_t>(j)];
                const std::optional<Pose> pose = PoseOfPair(a, b, anchors, places, sides, k, limits);
                if (!pose) continue;
                const PlanePoint centre = pose->Predict(pageCentre);
                if (std::hypot(centre.x - pictureWidth / 2.0, centre.y - pictureHeight / 2.0) > maxShift) continue;
                if (!MissingMarksMayBeCut(missing, *pose, frame, pictureWidth, pictureHeight, edgeMargin)) continue;

                FoundMarks marks;
                marks.marks[static_cast<std::size_t>(anchors.first)] = a;
                marks.marks[static_cast<std::size_t>(anchors.last)] = b;
                marks.found[static_cast<std::size_t>(anchors.first)] = true;
                marks.found[static_cast<std::size_t>(anchors.last)] = true;
                double score = SideError(a, sides[static_cast<std::size_t>(anchors.first)], pose->scale) +
                               SideError(b, sides[static_cast<std::size_t>(anchors.last)], pose->scale);
                bool complete = true;
                for (int m : anchors.middle) {
                    const auto chosen =
                        CandidateWhereExpected(m, *pose, candidates, byMark[static_cast<std::size_t>(m)], places,
                                               sides[static_cast<std::size_t>(m)], placeTolerance, i, j);
                    if (!chosen) {
                        complete = false;
                        break;
                    }
                    marks.marks[static_cast<std::size_t>(m)] = candidates[static_cast<std::size_t>(chosen->first)];
                    marks.found[static_cast<std::size_t>(m)] = true;
                    score += chosen->second;
                }
                if (!complete || score >= bestScore) continue;
                bestScore = score;
                for (int m = 0; m < CornerMarkCount; ++m)
                    marks.centres[static_cast<std::size_t>(m)] = marks.marks[static_cast<std::size_t>(m)].centre;
                best = marks;
            }
    }
    return best;
}

}  // namespace marksheet
