// Placing a photographed page: the four printed corner marks looked for anywhere in a larger picture
// (a desk around the page, the page at any turn, the camera's slant making the far side smaller), and
// the projective transform that carries the picture onto the form's frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "prepare/MarkFinder.h"
#include "prepare/PhotoPattern.h"
#include "prepare/PreparationSteps.h"

namespace marksheet {

namespace {

// A reduced pixel is dark below this share of the lightest level around it (the paper there): the
// light falls off across a photographed page, so no one level serves the whole picture.
constexpr double DarkShareOfLocalPaper = 0.55;
// The same for marks looked for again in a shadow's darkness.
constexpr double ShadowedMarkShare = 0.35;
// Of the solid blobs a placing puts within the printed grids or a box's pitch around them, at least
// this share must lie on a printed box (a filled one): a placing on look-alikes puts the filled boxes
// between boxes, and one off by a box's pitch (a filled box beside a mark taken for it) puts those of
// a block's last column in the gutter between blocks and those at the grid's edge beside it.
constexpr double MinShareOnBoxes = 0.7;
// A page placed on three marks: at least this many filled boxes bear its view, and at least this share
// of the blobs within the grids lies on boxes.
constexpr int MinBoxesOnThreeMarks = 24;
constexpr double MinShareOnThreeMarks = 0.9;
// At most this many candidates are searched, the largest kept: the search tries every pair, and a
// picture of a thousand dark squares must not take minutes. A page with every box filled still keeps
// its marks (they are larger than its boxes) but for the smallest, and is then flagged.
constexpr std::size_t MaxCandidates = 300;
// Placings tried against the grid per frame, best first.
constexpr std::size_t PlacingsChecked = 8;
// How far (a share of the two anchor marks' distance) a camera's slant moves the other marks from
// where a turn and a scale alone put them. A slant of 25 degrees moves them by about a tenth when
// the page takes half the frame, and by up to a quarter when it fills the frame (the camera close).
constexpr double SlantTolerance = 0.3;
// Candidates tried for each of the two marks the anchors do not fix, nearest first.
constexpr int OptionsPerMark = 4;

struct Placing {
    std::array<int, CornerMarkCount> candidate{};
    ProjectiveTransform frameToPicture;
    double score = 1e300;
};

// A placing on three marks (chosen: the candidate of each mark, -1 for the lost one): the lost mark put
// where the others' turn, scale and shear carry its place on the form. nullopt when no camera could
// have seen the page so, or a mark's sides misfit; its score the marks' misfits.
std::optional<Placing> PlacingOfThree(const std::vector<MarkCandidate>& candidates, const FramePattern& p,
                                      const std::array<int, CornerMarkCount>& chosen, int lost,
                                      double pictureLongSide) {
    std::array<int, 3> known{};
    int n = 0;
    for (int m = 0; m < CornerMarkCount; ++m)
        if (m != lost) known[static_cast<std::size_t>(n++)] = m;
    const auto place = [&](int m) { return p.places[static_cast<std::size_t>(m)]; };
    const auto centre = [&](int m) {
        return candidates[static_cast<std::size_t>(chosen[static_cast<std::size_t>(m)])].centre;
    };
    // The lost place as o + s (a - o) + t (b - o) on the form, and so in the picture.
    const PlanePoint o = place(known[0]), a = place(known[1]), b = place(known[2]), q = place(lost);
    const double det = (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    if (std::abs(det) < 1e-9) return std::nullopt;
    const double s = ((q.x - o.x) * (b.y - o.y) - (q.y - o.y) * (b.x - o.x)) / det;
    const double t = ((a.x - o.x) * (q.y - o.y) - (a.y - o.y) * (q.x - o.x)) / det;
    std::array<PlanePoint, CornerMarkCount> found;
    for (const int m : known) found[static_cast<std::size_t>(m)] = centre(m);
    const PlanePoint co = centre(known[0]), ca = centre(known[1]), cb = centre(known[2]);
    found[static_cast<std::size_t>(lost)] = {co.x + s * (ca.x - co.x) + t * (cb.x - co.x),
                                             co.y + s * (ca.y - co.y) + t * (cb.y - co.y)};
    const std::optional<ProjectiveTransform> view = ProjectiveThroughFour(p.places, found);
    if (!view || !SeenByACamera(*view, p, pictureLongSide)) return std::nullopt;
    Placing placing{.candidate = chosen, .frameToPicture = *view, .score = 0};
    for (const int m : known) {
        const std::optional<double> misfit = SideMisfit(
            candidates[static_cast<std::size_t>(chosen[static_cast<std::size_t>(m)])], p, m, *view);
        if (!misfit) return std::nullopt;
        placing.score += *misfit;
    }
    return placing;
}

// The best sets of four candidates for the frame's marks, best first. threeMarks: sets of three instead, the
// anchors and the first middle mark, the second middle mark put where a turn, a scale and a shear carry it
// (its candidate -1): for a page one of whose marks is lost.
std::vector<Placing> SearchFrame(const std::vector<MarkCandidate>& candidates, const FramePattern& p,
                                 double pictureLongSide, bool threeMarks = false) {
    const auto [leastScale, mostScale] = PhotoScales(*p.frame, pictureLongSide);
    const auto markSize = [&](int m) {
        const auto [w, h] = p.sides[static_cast<std::size_t>(m)];
        return std::sqrt(w * h);
    };
    const auto size = [](const MarkCandidate& c) { return std::sqrt(c.length * c.breadth); };

    std::vector<Placing> placings;
    // The form's own part of every set's view, worked out once.
    const ProjectiveFromFour fromForm(p.places);
    const int n = static_cast<int>(candidates.size());
    std::vector<double> sizes;
    for (const MarkCandidate& c : candidates) sizes.push_back(size(c));
    std::array<std::vector<std::pair<double, int>>, 2> options;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == j) continue;
            const MarkCandidate& a = candidates[static_cast<std::size_t>(i)];
            const MarkCandidate& b = candidates[static_cast<std::size_t>(j)];
            const double dx = b.centre.x - a.centre.x, dy = b.centre.y - a.centre.y;
            const double distance = Length(dx, dy);
            const double scale = distance / p.span;
            if (scale < leastScale || scale > mostScale) continue;
            // Each anchor of its mark's size at about this scale (the slant changes it along the page).
            const double sa = sizes[static_cast<std::size_t>(i)] / (markSize(p.first) * scale),
                         sb = sizes[static_cast<std::size_t>(j)] / (markSize(p.last) * scale);
            if (sa < 0.5 || sa > 2 || sb < 0.5 || sb > 2) continue;
            const double turn = std::atan2(dy, dx) - p.spanAngle;
            const double cs = std::cos(turn) * scale, sn = std::sin(turn) * scale;
            const PlanePoint& origin = p.places[static_cast<std::size_t>(p.first)];
            const auto predict = [&](PlanePoint q) {
                const double qx = q.x - origin.x, qy = q.y - origin.y;
                return PlanePoint{a.centre.x + cs * qx - sn * qy, a.centre.y + sn * qx + cs * qy};
            };
            // For each other mark, the candidates near where the turn and scale put it, nearest first.
            const double reach = SlantTolerance * distance;
            for (int k = 0; k < 2; ++k) {
                options[static_cast<std::size_t>(k)].clear();
                const int m = p.middle[static_cast<std::size_t>(k)];
                const PlanePoint at = predict(p.places[static_cast<std::size_t>(m)]);
                const double least = 0.5 * markSize(m) * scale, most = 2 * markSize(m) * scale;
                for (int c = 0; c < n; ++c) {
                    if (c == i || c == j) continue;
                    const MarkCandidate& mc = candidates[static_cast<std::size_t>(c)];
                    const double dx = mc.centre.x - at.x, dy = mc.centre.y - at.y;
                    const double s = sizes[static_cast<std::size_t>(c)];
                    if (dx * dx + dy * dy <= reach * reach && s >= least && s <= most)
                        options[static_cast<std::size_t>(k)].push_back({Length(dx, dy), c});
                }
                auto& o = options[static_cast<std::size_t>(k)];
                std::sort(o.begin(), o.end());
                if (o.size() > OptionsPerMark) o.resize(OptionsPerMark);
            }
            if (threeMarks) {
                // The pattern's second middle mark is the lost one (see WithoutMark).
                for (const auto& [d, c] : options[0]) {
                    std::array<int, CornerMarkCount> chosen{};
                    chosen[static_cast<std::size_t>(p.first)] = i;
                    chosen[static_cast<std::size_t>(p.last)] = j;
                    chosen[static_cast<std::size_t>(p.middle[0])] = c;
                    chosen[static_cast<std::size_t>(p.middle[1])] = -1;
                    if (std::optional<Placing> placing =
                            PlacingOfThree(candidates, p, chosen, p.middle[1], pictureLongSide)) {
                        placing->score += d * d / (distance * distance);
                        placings.push_back(*placing);
                    }
                }
                continue;
            }
            for (const auto& [d1, c1] : options[0])
                for (const auto& [d2, c2] : options[1]) {
                    if (c1 == c2) continue;
                    std::array<int, CornerMarkCount> chosen{};
                    chosen[static_cast<std::size_t>(p.first)] = i;
                    chosen[static_cast<std::size_t>(p.last)] = j;
                    chosen[static_cast<std::size_t>(p.middle[0])] = c1;
                    chosen[static_cast<std::size_t>(p.middle[1])] = c2;
                    std::array<PlanePoint, CornerMarkCount> found;
                    for (int m = 0; m < CornerMarkCount; ++m)
                        found[static_cast<std::size_t>(m)] =
                            candidates[static_cast<std::size_t>(chosen[static_cast<std::size_t>(m)])].centre;
                    const std::optional<ProjectiveTransform> view = fromForm.Onto(found);
                    if (!view || !SeenByACamera(*view, p, pictureLongSide)) continue;
                    double score = (d1 * d1 + d2 * d2) / (distance * distance);
                    bool fits = true;
                    for (int m = 0; m < CornerMarkCount && fits; ++m) {
                        const std::optional<double> misfit = SideMisfit(
                            candidates[static_cast<std::size_t>(chosen[static_cast<std::size_t>(m)])], p, m,
                            *view);
                        if (!misfit)
                            fits = false;
                        else
                            score += *misfit;
                    }
                    if (!fits) continue;
                    placings.push_back({.candidate = chosen, .frameToPicture = *view, .score = score});
                }
        }
    std::sort(placings.begin(), placings.end(),
              [](const Placing& x, const Placing& y) { return x.score < y.score; });
    if (placings.size() > PlacingsChecked) placings.resize(PlacingsChecked);
    return placings;
}

// The frames a photographed page may show: A4 and Letter, each taken to fill the picture.
std::vector<FormFrame> PhotoFrames(const ReducedPicture& reduced) {
    return OtherFramesForPage(reduced.sourceWidth, reduced.sourceHeight);
}

// The form's layouts on a paper as the form tool lays it out at the resolutions a form is printed or
// drawn at (100 to 600 dpi): at a few of them marks or boxes lie a canvas pixel or so from the
// others', enough to misplace a box. Each distinct layout once, 300 dpi first.
const std::vector<FormFrame>& LayoutsOf(bool letter) {
    static const std::array<std::vector<FormFrame>, 2> layouts = [] {
        std::array<std::vector<FormFrame>, 2> all;
        for (int paper = 0; paper < 2; ++paper) {
            std::vector<double> dpis{300};
            for (double dpi = 100; dpi <= 600; dpi += 25)
                if (dpi != 300) dpis.push_back(dpi);
            for (double dpi : dpis) {
                std::optional<FormFrame> frame = FrameForPaper(paper == 0 ? A4Paper(dpi) : LetterPaper(dpi));
                if (!frame) continue;
                const auto same = [&](const FormFrame& other) {
                    const auto areas = [](const FormFrame& f) {
                        std::vector<double> v;
                        const auto add = [&](const CanvasArea& a) {
                            v.insert(v.end(), {a.left, a.top, a.right, a.bottom});
                        };
                        for (const CanvasArea& m : f.marks) add(m);
                        ForEachBox(f, add);
                        return v;
                    };
                    return areas(other) == areas(*frame);
                };
                if (std::none_of(all[paper].begin(), all[paper].end(), same))
                    all[paper].push_back(std::move(*frame));
            }
        }
        return all;
    }();
    return layouts[letter ? 1 : 0];
}

// The placed page from four mark centres in the picture.
std::optional<PlacedFrame> PlacedFromMarks(const FormFrame& frame,
                                           const std::array<PlanePoint, CornerMarkCount>& found) {
    std::array<PlanePoint, CornerMarkCount> places;
    for (int m = 0; m < CornerMarkCount; ++m)
        places[static_cast<std::size_t>(m)] = Centre(frame.marks[static_cast<std::size_t>(m)]);
    const std::optional<ProjectiveFit> fit = FitProjective(found, places);
    if (!fit || !fit->transform.Inverse()) return std::nullopt;
    return PlacedFrame{.frame = frame,
                       .pictureToCanvas = fit->transform,
                       .residualMm = 0,
                       .marks = CornerMarkCount,
                       .photographed = true};
}

// The `count` largest candidates, when there are more.
void KeepLargest(std::vector<MarkCandidate>& candidates, std::size_t count) {
    if (candidates.size() <= count) return;
    std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(count),
                     candidates.end(), [](const MarkCandidate& x, const MarkCandidate& y) {
                         return x.length * x.breadth > y.length * y.breadth;
                     });
    candidates.resize(count);
}

// The largest mark's side (picture pixels) on a page whose long side takes this share of the picture's.
double LargestMarkSide(const ReducedPicture& reduced, const std::vector<FormFrame>& frames, double share) {
    double largest = 1;
    const double pictureLong = std::max(reduced.sourceWidth, reduced.sourceHeight);
    for (const FormFrame& frame : frames) {
        const PicturePlacement& page = frame.layout.placement;
        const double scale = share * pictureLong / std::max(page.width, page.height);
        for (const CanvasArea& m : frame.marks)
            largest = std::max(largest, std::max(m.Width(), m.Height()) * scale);
    }
    return largest;
}

// The solid dark blobs of a mark's size on a page of any share, each judged against the paper around
// it. The paper is looked for in blocks about twice a mark's side: blocks much larger reach past a
// shadow's edge into brighter paper, which turns the shadowed paper around a mark dark too; blocks much
// smaller than a mark take the mark for the paper. So the blobs are looked for at each of the marks'
// sizes (markSides, picture pixels), and those found twice kept once.
// Millimetres of the page a frame's largest mark is across (its longer side).
double LargestMarkMm(const FormFrame& frame) {
    double largest = 0;
    for (const CanvasArea& m : frame.marks) largest = std::max(largest, std::max(m.Width(), m.Height()));
    return largest / frame.layout.CanvasPerMillimetre();
}

// mend: the marks mended in each pass's mask (MendMarks), at the page's scale its largest mark's side
// gives: a copier's low-ink streak cuts a mark in two.
std::vector<MarkCandidate> PhotoCandidates(const ReducedPicture& reduced,
                                           const std::vector<FormFrame>& frames,
                                           const std::vector<double>& markSides, bool mend = false,
                                           double darkShare = DarkShareOfLocalPaper) {
    std::vector<MarkCandidate> found;
    if (reduced.width < 3 || reduced.height < 3) return found;
    const double pictureLong = std::max(reduced.sourceWidth, reduced.sourceHeight);
    double smallest = 1e300, largest = 0;
    for (const FormFrame& frame : frames) {
        const auto [least, most] = PhotoScales(frame, pictureLong);
        for (const CanvasArea& m : frame.marks) {
            smallest = std::min(smallest, m.Width() * m.Height() * least * least);
            largest = std::max(largest, m.Width() * m.Height() * most * most);
        }
    }
    const double perReduced = static_cast<double>(reduced.factor) * reduced.factor;
    for (double side : markSides) {
        const int block = std::max(4, static_cast<int>(std::ceil(2 * side / reduced.factor)));
        std::vector<std::uint8_t> dark = DarkAgainstLocalPaper(reduced, block, darkShare);
        if (mend)
            MendMarks(dark, reduced.width, reduced.height,
                      side / LargestMarkMm(frames.front()) / reduced.factor);
        std::vector<MarkCandidate> pass =
            FindSolidBlobs(dark, reduced.width, reduced.height, reduced.factor,
                           std::max(6.0, smallest * MinSideRatio * MinSideRatio / perReduced),
                           largest * MaxSideRatio * MaxSideRatio / perReduced);
        KeepLargest(pass, 2 * MaxCandidates);
        for (const MarkCandidate& c : pass) {
            const double reach = 0.3 * std::sqrt(c.length * c.breadth);
            const bool seen = std::any_of(found.begin(), found.end(), [&](const MarkCandidate& f) {
                return Length(f.centre.x - c.centre.x, f.centre.y - c.centre.y) < reach;
            });
            if (!seen) found.push_back(c);
        }
    }
    KeepLargest(found, MaxCandidates);
    return found;
}

// The best placing of the page among these candidates for its marks, in any of the frames.
std::optional<PlacedFrame> PlaceAmongCandidates(const ReducedPicture& reduced,
                                                const std::vector<FormFrame>& frames,
                                                const std::vector<MarkCandidate>& candidates,
                                                const std::vector<MarkCandidate>& filled) {
    const double pictureLong = std::max(reduced.sourceWidth, reduced.sourceHeight);
    // The sets of four marks each paper's frame finds, then each set in the layouts of the paper: the
    // one whose filled boxes lie best on its printed boxes is kept. The frame's own layout first; the
    // others (a few dozen, laid out once) only when not every filled box lies on a box of it.
    std::vector<std::pair<const FormFrame*, std::vector<Placing>>> found;
    for (const FormFrame& frame : frames)
        found.emplace_back(&frame, SearchFrame(candidates, PatternOf(frame), pictureLong));
    std::optional<PlacedFrame> best;
    double bestShare = MinShareOnBoxes, bestScore = 1e300;
    for (const bool everyLayout : {false, true}) {
        for (const auto& [frame, placings] : found) {
            const bool letter = frame->layout.paper.name == LetterPaper(frame->layout.paper.dpi).name;
            const std::vector<FormFrame> own{*frame};
            for (const Placing& placing : placings) {
                std::array<PlanePoint, CornerMarkCount> marks;
                for (int m = 0; m < CornerMarkCount; ++m)
                    marks[static_cast<std::size_t>(m)] =
                        candidates[static_cast<std::size_t>(placing.candidate[static_cast<std::size_t>(m)])]
                            .centre;
                for (const FormFrame& layout : everyLayout ? LayoutsOf(letter) : own) {
                    FormFrame placedFrame = layout;
                    placedFrame.picturePerCanvas = frame->picturePerCanvas;
                    const FramePattern pattern = PatternOf(placedFrame);
                    const std::optional<ProjectiveTransform> view =
                        ProjectiveThroughFour(pattern.places, marks);
                    if (!view || !SeenByACamera(*view, pattern, pictureLong)) continue;
                    const double share = ShareOnBoxes(*view, filled, pattern, reduced.factor);
                    if (share < bestShare || (share == bestShare && placing.score >= bestScore)) continue;
                    std::optional<PlacedFrame> placed = PlacedFromMarks(placedFrame, marks);
                    if (!placed) continue;
                    best = std::move(placed);
                    bestShare = share, bestScore = placing.score;
                }
            }
        }
        if (best && bestShare >= 1) break;
    }
    return best;
}

// The pattern as the search on three marks takes it with mark `lost` gone: the two farthest apart of
// the others its anchors, the third its first middle mark, the lost one its second.
FramePattern WithoutMark(FramePattern p, int lost) {
    std::array<int, CornerMarkCount - 1> others{};
    std::size_t n = 0;
    for (int m = 0; m < CornerMarkCount; ++m)
        if (m != lost) others[n++] = m;
    ChooseAnchors(p, others, lost);
    return p;
}

// A page one of whose marks is lost (a copier's streak took it whole, a highlighter or a sharp shadow
// darkened the paper around it): placed on the other three and its filled boxes. The view the three
// give is fitted to the boxes (FitViewToBoxes), and stands only when many filled boxes bear it and
// nearly all of the blobs within the grids then lie on boxes: three marks alone do not tell a page
// from its look-alikes as four do.
std::optional<PlacedFrame> PlaceOnThreeMarks(const ReducedPicture& reduced,
                                             const std::vector<FormFrame>& frames,
                                             const std::vector<MarkCandidate>& candidates,
                                             const std::vector<MarkCandidate>& filled) {
    const double pictureLong = std::max(reduced.sourceWidth, reduced.sourceHeight);
    std::optional<PlacedFrame> best;
    int bestBoxes = MinBoxesOnThreeMarks - 1;
    for (const FormFrame& frame : frames) {
        const FramePattern whole = PatternOf(frame);
        for (int lost = 0; lost < CornerMarkCount; ++lost) {
            const FramePattern pattern = WithoutMark(whole, lost);
            for (const Placing& placing : SearchFrame(candidates, pattern, pictureLong, true)) {
                std::vector<PlanePoint> places, centres;
                for (int m = 0; m < CornerMarkCount; ++m) {
                    const int c = placing.candidate[static_cast<std::size_t>(m)];
                    if (c < 0) continue;
                    places.push_back(pattern.places[static_cast<std::size_t>(m)]);
                    centres.push_back(candidates[static_cast<std::size_t>(c)].centre);
                }
                const std::optional<BoxFittedView> fitted =
                    FitViewToBoxes(placing.frameToPicture, places, centres, filled, pattern, reduced.factor);
                if (!fitted || fitted->boxes <= bestBoxes ||
                    !SeenByACamera(fitted->frameToPicture, pattern, pictureLong) ||
                    ShareOnBoxes(fitted->frameToPicture, filled, pattern, reduced.factor) <
                        MinShareOnThreeMarks)
                    continue;
                std::array<PlanePoint, CornerMarkCount> marks;
                for (int m = 0; m < CornerMarkCount; ++m)
                    marks[static_cast<std::size_t>(m)] =
                        fitted->frameToPicture.Apply(pattern.places[static_cast<std::size_t>(m)]);
                std::optional<PlacedFrame> placed = PlacedFromMarks(frame, marks);
                if (!placed) continue;
                placed->LoseMark(lost);
                best = std::move(placed);
                bestBoxes = fitted->boxes;
            }
        }
    }
    return best;
}

}  // namespace

std::optional<PlacedFrame> PlacePhotographedPage(const ReducedPicture& reduced) {
    const std::vector<FormFrame> frames = PhotoFrames(reduced);
    if (frames.empty()) return std::nullopt;
    // Marks of a page at all, about half and a third of the picture's long side.
    std::vector<double> sides;
    for (double share : {MaxPageShare, 0.55, MinPhotographedPageShare})
        sides.push_back(LargestMarkSide(reduced, frames, share));
    // The filled boxes a placing is checked against: solid blobs of any ink's darkness and at least a
    // third of a box's area where the page is smallest (specks, letters' strokes and noise are less).
    const double middleSide = sides[1];
    const GridForm& answer = frames.front().layout.answer;
    const double leastScale =
        PhotoScales(frames.front(), std::max(reduced.sourceWidth, reduced.sourceHeight)).least;
    const double leastBox = answer.boxWidth * answer.boxHeight * leastScale * leastScale /
                            (static_cast<double>(reduced.factor) * reduced.factor);
    const std::vector<MarkCandidate> filled =
        FindSolidBlobs(DarkAgainstLocalPaper(
                           reduced, std::max(4, static_cast<int>(std::ceil(2 * middleSide / reduced.factor))),
                           FilledShareOfLocalPaper),
                       reduced.width, reduced.height, reduced.factor, std::max(3.0, leastBox / 3), 1e9);
    std::optional<PlacedFrame> placed =
        PlaceAmongCandidates(reduced, frames, PhotoCandidates(reduced, frames, sides), filled);
    // Marks a copier's low-ink streak cut in two: looked for again, mended (worked out once, for the
    // placing on three marks below too).
    std::vector<MarkCandidate> mended;
    if (!placed) {
        mended = PhotoCandidates(reduced, frames, sides, true);
        placed = PlaceAmongCandidates(reduced, frames, mended, filled);
    }
    // A mark in a shadow that shades the paper around it toward the mark's own darkness (a hand's,
    // a fold's sharp edge) runs into the shadow at the paper's usual share: looked for again darker.
    if (!placed)
        placed = PlaceAmongCandidates(
            reduced, frames, PhotoCandidates(reduced, frames, sides, false, ShadowedMarkShare), filled);
    // One mark lost whole: the page placed on the other three and its filled boxes.
    if (!placed) placed = PlaceOnThreeMarks(reduced, frames, mended, filled);
    return placed;
}

double LeastPicturePerCanvas(const PlacedFrame& placed) {
    const std::optional<ProjectiveTransform> frameToPicture = placed.pictureToCanvas.Inverse();
    if (!frameToPicture) return 0;
    const FramePattern p = PatternOf(placed.frame);
    double least = 1e300;
    for (const PlanePoint& corner : p.pageCorners) least = std::min(least, ScaleAt(*frameToPicture, corner));
    return least;
}

std::optional<PlacedFrame> PlaceAgainOnFiner(const PlacedFrame& coarse, const ReducedPicture& finer) {
    const std::optional<ProjectiveTransform> frameToPicture = coarse.pictureToCanvas.Inverse();
    if (!frameToPicture || finer.width < 3 || finer.height < 3) return std::nullopt;
    const FormFrame& frame = coarse.frame;
    const FramePattern p = PatternOf(frame);
    const int f = finer.factor;
    std::array<PlanePoint, CornerMarkCount> found;
    for (int m = 0; m < CornerMarkCount; ++m) {
        const PlanePoint expected = frameToPicture->Apply(p.places[static_cast<std::size_t>(m)]);
        // A mark lost on the coarse picture stays where the other marks and the boxes put it.
        if (m == coarse.lostMark) {
            found[static_cast<std::size_t>(m)] = expected;
            continue;
        }
        const auto [w, h] = p.sides[static_cast<std::size_t>(m)];
        const double side =
            std::sqrt(w * h) * ScaleAt(*frameToPicture, p.places[static_cast<std::size_t>(m)]);
        // Only the few mark sides around where the coarse placing put the mark are looked at again.
        // Where the coarse placing put the mark must lie on the picture, at a size a mark can have.
        if (!(expected.x >= 0 && expected.y >= 0 && expected.x < finer.sourceWidth &&
              expected.y < finer.sourceHeight) ||
            !(side > 0 && side < std::max(finer.sourceWidth, finer.sourceHeight)))
            return std::nullopt;
        const int reach = static_cast<int>(std::ceil(3 * std::max(w, h) / std::sqrt(w * h) * side / f)) + 2;
        const int cx = static_cast<int>(expected.x / f), cy = static_cast<int>(expected.y / f);
        const int x0 = std::max(0, cx - reach), y0 = std::max(0, cy - reach);
        const int x1 = std::min(finer.width, cx + reach), y1 = std::min(finer.height, cy + reach);
        if (x1 - x0 < 3 || y1 - y0 < 3) return std::nullopt;
        const ReducedPicture window = LightestWindow(finer, x0, y0, x1, y1);
        const double area = side * side / (static_cast<double>(f) * f);
        std::optional<std::pair<double, PlanePoint>> nearest;
        // As found, or mended when a copier's streak cuts it in two.
        for (const bool mend : {false, true}) {
            if (nearest) break;
            std::vector<std::uint8_t> dark = DarkAgainstLocalPaper(
                window, std::max(4, static_cast<int>(2 * side / f)), DarkShareOfLocalPaper);
            if (mend)
                MendMarks(dark, window.width, window.height,
                          side / (std::sqrt(w * h) / frame.layout.CanvasPerMillimetre()) / f);
            for (MarkCandidate c :
                 FindSolidBlobs(dark, window.width, window.height, f, std::max(6.0, area / 3), area * 3)) {
                c.centre.x += x0 * f, c.centre.y += y0 * f;
                const double d = Length(c.centre.x - expected.x, c.centre.y - expected.y);
                // Within half a mark of where the coarse placing put it, and of its size there.
                if (d > 0.5 * side || !SideMisfit(c, p, m, *frameToPicture)) continue;
                if (!nearest || d < nearest->first) nearest = std::make_pair(d, c.centre);
            }
        }
        if (!nearest) return std::nullopt;
        found[static_cast<std::size_t>(m)] = nearest->second;
    }
    std::optional<PlacedFrame> placed = PlacedFromMarks(frame, found);
    if (placed && coarse.lostMark >= 0) placed->LoseMark(coarse.lostMark);
    return placed;
}

}  // namespace marksheet
