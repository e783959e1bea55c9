// Judging the printed boxes on the flattened frame image: each box's level and fill, the sheet's
// ink levels from its own boxes, and which boxes of a question or number column hold ink.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "prepare/PreparationSteps.h"

namespace marksheet {

namespace {

// A box is filled when it is this much darker than an empty one (red levels); between the two,
// when it reaches half the contrast of the darkest box.
constexpr int MinInkContrast = 40;
constexpr int SureInkContrast = 75;
// Boxes between the two contrasts above that make a second ink rather than a few rubbed-out answers.
constexpr std::size_t SecondInkBoxes = 8;
// Where the level lies between the lightest ink and the paper.
constexpr double LevelTowardsPaper = 0.4;
constexpr int LeastLevelAboveInk = 8;
constexpr int LeastLevelBelowPaper = 25;
// Which percentile of a box's pixels stands for the box: low enough that a band across half a box
// three canvas pixels high (one row of them dark) still counts, high enough that a fleck does not.
constexpr double BoxPercentile = 0.2;
// A box whose contrast against the paper is under this share of the darkest box's of its question
// or number column is a rubbed-out answer beside the one that stands.
constexpr double ErasedShare = 0.6;
// A box left white whose ink of the sheet's darkness covers at least this share of it is in doubt.
constexpr double DoubtfulFillShare = 0.15;
// A photographed sheet's least fill (see SheetsLeastFill): this share of its typical mark's fill, from
// this many marks, never under MinSheetFillShare.
constexpr double SheetFillShare = 0.55;
constexpr std::size_t SheetFillMarks = 20;
constexpr double MinSheetFillShare = 0.18;
// Surroundings this share of a box's darkness are about as dark as its ink (see MaxSurroundedShare).
constexpr double SurroundingDarkness = 0.75;
// Darkness under this many levels is the print and the scanner's noise, no ink, when a box's fill is
// measured.
constexpr int FillFloor = 30;
// Lines through a box are looked for this many canvas pixels outside its pixels (beyond the blur of
// its own ink), at these slopes across and down (every direction to within a few degrees at a box's
// size), and taken for lines when this much darker than paper at both ends.
constexpr int LineGap = 2;
constexpr std::array<double, 9> LineSlopes{0, 0.25, -0.25, 0.5, -0.5, 0.75, -0.75, 1, -1};
constexpr int LineContrast = 50;
// A see-through colour (a highlighter) keeps its lightest channel at least this light against the
// paper and this much lighter than its red; every ink a candidate fills with darkens all its
// channels well below (a blue ballpoint its blue to 130 to 180). At least this many pixels of a ring
// around a box (and a sixth of it) make a see-through colour beside the box.
constexpr int SeeThroughLightest = 200;
constexpr int SeeThroughTint = 50;
constexpr std::size_t SeeThroughLeast = 3;

// The darker of the two pixels nearest a point off the box (255 off the picture): a thin line the
// canvas shows between two rows or columns is found either way.
int DarkerNear(const FrameImage& image, double x, double y, bool acrossRows) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    int darkest = 255;
    for (int i = 0; i < 2; ++i) {
        const int px = acrossRows ? x0 : x0 + i, py = acrossRows ? y0 + i : y0;
        if (!InsideCanvas(px, py)) continue;
        if (image.covered.At(px, py)) darkest = std::min<int>(darkest, image.red.At(px, py));
    }
    return darkest;
}

// The darkest straight line through a pixel of a box that is dark where it leaves the box on both
// sides, LineGap pixels beyond the box's own: its level there (the lighter of its two ends), 255
// when there is none. A stroke, a stripe or a highlighter crossing the box is such a line through
// its own pixels; a pixel of a fill beside it is not (no straight line through it meets the stroke
// on both sides).
int LineThrough(const FrameImage& image, const PixelSpan& s, int x, int y) {
    const double px = x + 0.5, py = y + 0.5;
    int darkest = 255;
    for (const double slope : LineSlopes) {
        // Across: leaving left and right of the box.
        const double left = s.x0 - LineGap - 0.5, right = s.x1 + LineGap + 1.5;
        darkest =
            std::min(darkest, std::max(DarkerNear(image, left, py + slope * (left - px) - 0.5, true),
                                       DarkerNear(image, right, py + slope * (right - px) - 0.5, true)));
        // Down: leaving above and below.
        const double top = s.y0 - LineGap - 0.5, bottom = s.y1 + LineGap + 1.5;
        darkest =
            std::min(darkest, std::max(DarkerNear(image, px + slope * (top - py) - 0.5, top, false),
                                       DarkerNear(image, px + slope * (bottom - py) - 0.5, bottom, false)));
    }
    return darkest;
}

// The picture's lightest channel at canvas pixel (x, y) (the reduced pixel nearest its centre) against
// the paper there; 255 where the picture gives none.
int LightestAgainstPaper(const FrameImage& image, const ReducedPicture& source, int x, int y) {
    if (!image.canvasToSource) return 255;
    const PlanePoint p = image.canvasToSource->Apply(image.bend.Undo({x + 0.5, y + 0.5}));
    const double u = std::round(p.x), v = std::round(p.y);
    if (!(u >= 0 && v >= 0 && u < source.width && v < source.height)) return 255;
    return AgainstPaper(
        source.lightest[static_cast<std::size_t>(v) * source.width + static_cast<std::size_t>(u)],
        image.paperLevel.At(x, y));
}

// The value at a share of the way through some values, by partial sorting in place.
int AtShare(std::vector<int>& values, double share) {
    const auto nth = values.begin() + static_cast<std::ptrdiff_t>(share * (values.size() - 1));
    std::nth_element(values.begin(), nth, values.end());
    return *nth;
}

}  // namespace

std::optional<BoxMeasure> BoxMeasures::Of(const CanvasArea& box) {
    const auto [at, added] = measured.try_emplace({box.left, box.top, box.right, box.bottom});
    if (added) at->second = Measure(box);
    return at->second;
}

// Darkness that runs on through the box from both sides is a line crossing it (a stroke, a stripe, a
// highlighter): those pixels are judged against the line as against paper, so what the candidate put
// there shows through a highlighter while the line itself reads as paper.
std::optional<BoxMeasure> BoxMeasures::Measure(const CanvasArea& box) {
    const PixelSpan s = CentresInside(box);
    pixels.clear();
    raw.clear();
    for (int y = s.y0; y <= s.y1; ++y) {
        if (y < 0 || y >= CanvasHeight) continue;
        const std::uint8_t* const coveredRow = image.covered.Row(y);
        const std::uint8_t* const redRow = image.red.Row(y);
        for (int x = s.x0; x <= s.x1; ++x) {
            if (x < 0 || x >= CanvasWidth || !coveredRow[x]) continue;
            int v = redRow[x];
            raw.push_back(v);
            if (v < 255 - FillFloor) {
                const int line = LineThrough(image, s, x, y);
                if (line <= 255 - LineContrast) v = std::min(255, v * 255 / std::max(DarkestPaper, line));
            }
            pixels.push_back(v);
        }
    }
    if (pixels.empty()) return std::nullopt;
    BoxMeasure measure;
    measure.least = leastFill;
    double covered = 0;
    std::vector<int> sorted = pixels;
    measure.level = AtShare(sorted, BoxPercentile);
    const double full = 255 - measure.level - FillFloor;
    if (full > 0)
        for (int v : pixels) covered += std::clamp((255 - v - FillFloor) / full, 0.0, 1.0);
    measure.fill = covered / static_cast<double>(pixels.size());
    // A fill is one body within its box: ink of its darkness all around the box, beyond the blur of
    // its own, is a larger body the box lies in (the end of a highlighter stroke, a smudge). The ring
    // is compared with the box as the picture shows both: a fill under a highlighter is far darker
    // than the highlighter around it, though against the line through it the fill is lighter.
    const int rawDarkest = AtShare(raw, BoxPercentile);
    const int r = LineGap + 1;
    int ring = 0, dark = 0;
    seeThrough.clear();
    auto visit = [&](int x, int y) {
        if (!InsideCanvas(x, y) || !image.covered.At(x, y)) return;
        ++ring;
        const int darkness = 255 - image.red.At(x, y);
        dark += darkness >= LineContrast && darkness >= SurroundingDarkness * (255 - rawDarkest);
        if (darkness < LineContrast || image.paperLevel.Empty()) return;
        const int lightest = LightestAgainstPaper(image, source, x, y);
        if (lightest >= SeeThroughLightest && lightest - image.red.At(x, y) >= SeeThroughTint)
            seeThrough.push_back(darkness);
    };
    for (int x = s.x0 - r; x <= s.x1 + r; ++x) visit(x, s.y0 - r), visit(x, s.y1 + r);
    for (int y = s.y0 - r + 1; y <= s.y1 + r - 1; ++y) visit(s.x0 - r, y), visit(s.x1 + r, y);
    measure.surrounded = ring > 0 ? static_cast<double>(dark) / ring : 0;
    // A see-through colour beside the box (a green or blue highlighter: dark in red, its own colour
    // bright) darkens the box's print as much as the paper: a box no darker than that holds no ink
    // (the round end of a stroke lying on an empty box); a fill under it is far darker.
    if (seeThrough.size() >= std::max<std::size_t>(SeeThroughLeast, static_cast<std::size_t>(ring) / 6)) {
        const auto middle = seeThrough.begin() + static_cast<std::ptrdiff_t>(seeThrough.size() / 2);
        std::nth_element(seeThrough.begin(), middle, seeThrough.end());
        measure.besideSeeThrough = 255 - rawDarkest < *middle / SurroundingDarkness;
    }
    return measure;
}

namespace {

// On a photographed page, the fill a filled box has at least, from the sheet's own marks: a hand that
// fills each box by a third measures a fifth there (the lens and the focus soften the ink's edges, more
// so on a small share of the box), under the least a photo's box needs. A box holding over half what the
// sheet's typical mark holds, of the same ink, is such a mark; a sheet of whole fills keeps `least`.
double SheetsLeastFill(const std::vector<std::pair<int, double>>& filled, int inkLevel, double least) {
    std::vector<double> fills;
    for (const auto& [level, fill] : filled)
        if (level <= inkLevel) fills.push_back(fill);
    if (fills.size() < SheetFillMarks) return least;
    const auto middle = fills.begin() + static_cast<std::ptrdiff_t>(fills.size() / 2);
    std::nth_element(fills.begin(), middle, fills.end());
    return std::clamp(SheetFillShare * *middle, MinSheetFillShare, least);
}

}  // namespace

InkLevels ChooseInkLevels(BoxMeasures& boxes, const FormFrame& frame) {
    std::vector<int> boxLevels, filledLevels;
    std::vector<std::pair<int, double>> filled;
    const double least = boxes.LeastFill();
    ForEachBox(frame, [&](const CanvasArea& box) {
        if (const std::optional<BoxMeasure> measure = boxes.Of(box)) {
            boxLevels.push_back(measure->level);
            if (measure->Filled()) {
                filledLevels.push_back(measure->level);
                filled.emplace_back(measure->level, measure->fill);
            }
        }
    });
    InkLevels levels;
    levels.leastFill = least;
    if (boxLevels.empty()) return levels;
    std::vector<int> sorted = boxLevels;
    std::sort(sorted.begin(), sorted.end());
    std::sort(filledLevels.begin(), filledLevels.end());
    // Most boxes of any sheet are empty: the median box is paper and print.
    levels.paper = sorted[sorted.size() / 2];
    const int contrast = filledLevels.empty() ? 0 : levels.paper - filledLevels.front();
    const int needed = std::max(MinInkContrast, std::min(contrast / 2, SureInkContrast));
    std::vector<int> ink, lighter;
    for (int v : filledLevels) {
        if (v <= levels.paper - needed)
            ink.push_back(v);
        else if (v <= levels.paper - MinInkContrast)
            lighter.push_back(v);
    }
    // A second, lighter ink beside a dark one (answers in pencil beside answers in pen) falls short
    // of the contrast the dark ink sets; taken as ink when its boxes are many, not a few rubbed-out
    // answers or odd boxes.
    if (lighter.size() >= SecondInkBoxes) ink.insert(ink.end(), lighter.begin(), lighter.end());
    if (ink.empty()) {
        levels.level = std::max(0, levels.paper - SureInkContrast);
        return levels;
    }
    // The lightest ink, not swayed by one odd box when there are many.
    levels.lightestInk = ink.size() >= 5 ? ink[(ink.size() - 1) * 9 / 10] : ink.back();
    const int level =
        levels.lightestInk + static_cast<int>(LevelTowardsPaper * (levels.paper - levels.lightestInk));
    levels.level =
        std::clamp(level, levels.lightestInk + LeastLevelAboveInk,
                   std::max(levels.lightestInk + LeastLevelAboveInk, levels.paper - LeastLevelBelowPaper));
    if (least == MinPhotographedFillShare) levels.leastFill = SheetsLeastFill(filled, levels.level, least);
    return levels;
}

std::vector<std::optional<bool>> InkedBoxes(BoxMeasures& boxes, const std::vector<CanvasArea>& group,
                                            const InkLevels& levels, std::vector<bool>& doubtful) {
    std::vector<std::optional<BoxMeasure>> measures;
    int darkest = levels.paper;
    for (const CanvasArea& box : group) {
        measures.push_back(boxes.Of(box));
        if (measures.back() && measures.back()->Filled()) darkest = std::min(darkest, measures.back()->level);
    }
    std::vector<std::optional<bool>> inked(group.size());
    doubtful.assign(group.size(), false);
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (!measures[i]) continue;
        const BoxMeasure& measure = *measures[i];
        inked[i] = measure.FilledFrom(levels.leastFill) && measure.level <= levels.level &&
                   levels.paper - measure.level >= ErasedShare * (levels.paper - darkest);
        // A sheet whose marks are thin counts thin boxes as filled; a box thinner still, or too thin for
        // its level to be the ink's (a fifth of it dark: its low percentile lies at the ink's edge), is
        // in doubt when it is half as dark as the ink's level, not only as dark.
        const bool lowered = levels.leastFill < boxes.LeastFill();
        const int doubtLevel = lowered ? levels.paper - (levels.paper - levels.level) / 2 : levels.level;
        doubtful[i] = !*inked[i] && (lowered || !measure.FilledFrom(levels.leastFill)) &&
                      measure.fill >= DoubtfulFillShare && measure.level <= doubtLevel &&
                      measure.surrounded < MaxSurroundedShare && !measure.besideSeeThrough;
    }
    return inked;
}

}  // namespace marksheet
