// Preparing a scanned sheet: marks, transform, the picture carried onto the frame, ink brought out.
#include "prepare/SheetPreparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "form/CanvasPixels.h"
#include "prepare/Blobs.h"
#include "prepare/RunningExtreme.h"
#include "recognition/GridAddress.h"
#include "recognition/SheetGeometry.h"

namespace marksheet {

namespace {

constexpr std::size_t CanvasSize = static_cast<std::size_t>(CanvasWidth) * CanvasHeight;
constexpr CanvasColour InkColour = 0x00000000;
constexpr CanvasColour PaperColour = 0x00FFFFFF;

// Marks that fit each other this badly (millimetres, root mean square) were not printed together.
constexpr double MaxResidualMm = 1.5;
// Marks that fit an A4 or Letter frame this well (millimetres) settle which form the page is: a fit
// in the right frame lies within a few hundredths, one in a frame laid out otherwise (the few
// resolutions that lay the marks out differently) a millimetre or so off.
constexpr double SettledResidualMm = 0.1;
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
// Ink blobs under this share of an answer box's area are specks, not marks.
constexpr double SpeckShareOfBox = 0.25;
// The paper's level is looked for in windows reaching this share of the longest box side either way
// along their length: well past any box, so a filled box is never taken for paper in shadow.
constexpr double PaperWindowShareOfBox = 0.65;
// Below this level nothing is paper any more (a black lid, a picture's dark corner): pixels there
// are not brightened beyond it.
constexpr int DarkestPaper = 48;
// A box is filled when its ink covers at least this share of it: a half fill of any shape counts
// (pencil with its gaps too), a fleck, a cloud of specks or a thin stroke across it does not.
constexpr double MinFillShare = 0.3;
// A box left white whose ink of the sheet's darkness covers at least this share of it is in doubt.
constexpr double DoubtfulFillShare = 0.15;
// A box whose surroundings are this much as dark as its ink (this share of its darkness) lies in a
// larger body of it; a fill under a highlighter is much darker than the highlighter around it.
constexpr double MaxSurroundedShare = 0.35;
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
// Stray ink counts once it covers this many times an answer box's area in one number column or
// answer block, beyond a margin around each box where its own ink bleeds.
constexpr double StrayInkBoxes = 1.0;
constexpr int StrayInkMargin = 2;
// A see-through colour (a highlighter) keeps its lightest channel at least this light against the
// paper and this much lighter than its red; every ink a candidate fills with darkens all its
// channels well below (a blue ballpoint its blue to 130 to 180). At least this many pixels of a ring
// around a box (and a sixth of it) make a see-through colour beside the box.
constexpr int SeeThroughLightest = 200;
constexpr int SeeThroughTint = 50;
constexpr std::size_t SeeThroughLeast = 3;
// Around a mark, this many canvas pixels are the scanned mark's own blur, not stray ink.
constexpr int MarkClearance = 2;

// n / d rounded down, for n under 2^24 and d from 1 to 255, by one multiplication with d's reciprocal
// rounded up to 40 bits: the error it adds stays under 2^-16, too little to reach the next whole number.
// Used where a division per canvas pixel would cost more than all the rest of the work on it.
constexpr auto Reciprocals = [] {
    std::array<std::uint64_t, 256> r{};
    for (std::uint64_t d = 1; d < r.size(); ++d) r[d] = ((std::uint64_t{1} << 40) + d - 1) / d;
    return r;
}();
inline std::uint32_t Quotient(std::uint32_t n, std::uint32_t d) {
    if (d < Reciprocals.size() && n < (1u << 24)) return static_cast<std::uint32_t>((n * Reciprocals[d]) >> 40);
    return n / d;
}

// A level against a paper level (as if that paper were 255), at most 255.
std::uint8_t AgainstPaper(std::uint8_t value, int paper) {
    return static_cast<std::uint8_t>(
        std::min<std::uint32_t>(255, Quotient(std::uint32_t{value} * 255, static_cast<std::uint32_t>(paper))));
}

bool InsideCanvas(int x, int y) {
    return x >= 0 && x < CanvasWidth && y >= 0 && y < CanvasHeight;
}

// The canvas pixels a printed area darkens when the canvas shows the page exactly: the dark-keeping
// shrink darkens every canvas pixel the area touches by more than 1/k of a pixel (k picture pixels a
// canvas pixel). The form places its boxes and marks for the readers as they are shown so.
PixelSpan ShownOnCanvas(const CanvasArea& a, const FormFrame& frame) {
    return DarkenedPixels(a, 1 - 1 / frame.layout.pixelsPerCanvasX, 1 - 1 / frame.layout.pixelsPerCanvasY);
}

// The printed boxes of both grids: every number cell, and the option rows of every question.
template <typename Visit>
void ForEachBox(const FormFrame& frame, Visit visit) {
    const GridForm& number = frame.layout.number;
    for (int c = 1; c <= NumberColumns; ++c)
        for (int r = 1; r <= NumberRows; ++r) visit(number.Box(c, r));
    const GridForm& answer = frame.layout.answer;
    for (int q = 1; q <= QuestionCount; ++q)
        for (int k = 2; k <= AnswerOptionRows; ++k) visit(answer.Box(AnswerGridColumn(q), AnswerGridRow(q, k)));
}

// What a box holds: its level (the BoxPercentile of its pixels) and its fill (the share of it that ink
// of that level covers, each pixel counting by its darkness beyond the print's).
struct BoxLook {
    int level = 255;
    double fill = 0;
    double surrounded = 0;  // share of a ring around the box about as dark as its ink
    bool besideSeeThrough = false;  // no darker than the see-through colour (a highlighter) beside it
    bool Filled() const { return fill >= MinFillShare && surrounded < MaxSurroundedShare && !besideSeeThrough; }
};

// The darker of the two pixels nearest a point off the box (255 off the picture): a thin line the
// canvas shows between two rows or columns is found either way.
int DarkerNear(const FrameImage& image, double x, double y, bool acrossRows) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    int darkest = 255;
    for (int i = 0; i < 2; ++i) {
        const int px = acrossRows ? x0 : x0 + i, py = acrossRows ? y0 + i : y0;
        if (!InsideCanvas(px, py)) continue;
        const std::size_t at = static_cast<std::size_t>(py) * CanvasWidth + px;
        if (image.covered[at]) darkest = std::min<int>(darkest, image.red[at]);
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
        darkest = std::min(darkest, std::max(DarkerNear(image, left, py + slope * (left - px) - 0.5, true),
                                             DarkerNear(image, right, py + slope * (right - px) - 0.5, true)));
        // Down: leaving above and below.
        const double top = s.y0 - LineGap - 0.5, bottom = s.y1 + LineGap + 1.5;
        darkest = std::min(darkest, std::max(DarkerNear(image, px + slope * (top - py) - 0.5, top, false),
                                             DarkerNear(image, px + slope * (bottom - py) - 0.5, bottom, false)));
    }
    return darkest;
}

// The picture's lightest channel at canvas pixel (x, y) (the reduced pixel nearest its centre) against
// the paper there; 255 where the picture gives none.
int LightestAgainstPaper(const FrameImage& image, int x, int y, std::size_t at) {
    if (!image.source) return 255;
    const PlanePoint p = image.canvasToSource.Apply({x + 0.5, y + 0.5});
    const double u = std::round(p.x), v = std::round(p.y);
    const ReducedPicture& r = *image.source;
    if (!(u >= 0 && v >= 0 && u < r.width && v < r.height)) return 255;
    return AgainstPaper(r.lightest[static_cast<std::size_t>(v) * r.width + static_cast<std::size_t>(u)],
                        image.paperLevel[at]);
}

// A box's look on a flattened image. Darkness that runs on through the box from both sides is a
// line crossing it (a stroke, a stripe, a highlighter): those pixels are judged against the line as
// against paper, so what the candidate put there shows through a highlighter while the line itself
// reads as paper.
// Room for one box's pixels, reused from box to box.
struct BoxScratch {
    std::vector<int> pixels, raw, seeThrough;
};

std::optional<BoxLook> LookAtBox(const FrameImage& image, const CanvasArea& box, BoxScratch& scratch) {
    const PixelSpan s = CentresInside(box);
    std::vector<int>& pixels = scratch.pixels;
    std::vector<int>& raw = scratch.raw;
    pixels.clear();
    raw.clear();
    for (int y = s.y0; y <= s.y1; ++y)
        for (int x = s.x0; x <= s.x1; ++x) {
            if (!InsideCanvas(x, y)) continue;
            const std::size_t at = static_cast<std::size_t>(y) * CanvasWidth + x;
            if (!image.covered[at]) continue;
            int v = image.red[at];
            raw.push_back(v);
            if (v < 255 - FillFloor) {
                const int line = LineThrough(image, s, x, y);
                if (line <= 255 - LineContrast) v = std::min(255, v * 255 / std::max(DarkestPaper, line));
            }
            pixels.push_back(v);
        }
    if (pixels.empty()) return std::nullopt;
    BoxLook look;
    double covered = 0;
    std::vector<int> sorted = pixels;
    const auto nth = sorted.begin() + static_cast<std::ptrdiff_t>(BoxPercentile * (sorted.size() - 1));
    std::nth_element(sorted.begin(), nth, sorted.end());
    look.level = *nth;
    const double full = 255 - look.level - FillFloor;
    if (full > 0)
        for (int v : pixels) covered += std::clamp((255 - v - FillFloor) / full, 0.0, 1.0);
    look.fill = covered / static_cast<double>(pixels.size());
    // A fill is one body within its box: ink of its darkness all around the box, beyond the blur of
    // its own, is a larger body the box lies in (the end of a highlighter stroke, a smudge). The ring
    // is compared with the box as the picture shows both: a fill under a highlighter is far darker
    // than the highlighter around it, though against the line through it the fill is lighter.
    const auto rawNth = raw.begin() + static_cast<std::ptrdiff_t>(BoxPercentile * (raw.size() - 1));
    std::nth_element(raw.begin(), rawNth, raw.end());
    const int rawDarkest = *rawNth;
    const int r = LineGap + 1;
    int ring = 0, dark = 0;
    std::vector<int>& seeThrough = scratch.seeThrough;
    seeThrough.clear();
    auto visit = [&](int x, int y) {
        if (!InsideCanvas(x, y)) return;
        const std::size_t at = static_cast<std::size_t>(y) * CanvasWidth + x;
        if (!image.covered[at]) return;
        ++ring;
        const int darkness = 255 - image.red[at];
        dark += darkness >= LineContrast && darkness >= SurroundingDarkness * (255 - rawDarkest);
        if (darkness < LineContrast || image.paperLevel.empty()) return;
        const int lightest = LightestAgainstPaper(image, x, y, at);
        if (lightest >= SeeThroughLightest && lightest - image.red[at] >= SeeThroughTint)
            seeThrough.push_back(darkness);
    };
    for (int x = s.x0 - r; x <= s.x1 + r; ++x) visit(x, s.y0 - r), visit(x, s.y1 + r);
    for (int y = s.y0 - r + 1; y <= s.y1 + r - 1; ++y) visit(s.x0 - r, y), visit(s.x1 + r, y);
    look.surrounded = ring > 0 ? static_cast<double>(dark) / ring : 0;
    // A see-through colour beside the box (a green or blue highlighter: dark in red, its own colour
    // bright) darkens the box's print as much as the paper: a box no darker than that holds no ink
    // (the round end of a stroke lying on an empty box); a fill under it is far darker.
    if (seeThrough.size() >= std::max<std::size_t>(SeeThroughLeast, static_cast<std::size_t>(ring) / 6)) {
        const auto middle = seeThrough.begin() + static_cast<std::ptrdiff_t>(seeThrough.size() / 2);
        std::nth_element(seeThrough.begin(), middle, seeThrough.end());
        look.besideSeeThrough = 255 - rawDarkest < *middle / SurroundingDarkness;
    }
    return look;
}

// The looks of the boxes of one flattened image, each box measured once however often it is asked
// for: the levels and the prepared canvas judge every box alike.
class BoxLooks {
public:
    explicit BoxLooks(const FrameImage& image) : image(image) {}
    std::optional<BoxLook> Of(const CanvasArea& box) {
        const auto [at, added] = looks.try_emplace({box.left, box.top, box.right, box.bottom});
        if (added) at->second = LookAtBox(image, box, scratch);
        return at->second;
    }

private:
    const FrameImage& image;
    std::map<std::array<double, 4>, std::optional<BoxLook>> looks;
    BoxScratch scratch;
};

// A frame the marks were found in, and the fit that carries the picture onto it.
struct PlacedFrame {
    FormFrame frame;
    AffineFit fit;
    double residualMm = 0;
    int marks = 0;  // how many of the corner marks were found
    // All four marks, lying as the form prints them to a tenth of a millimetre.
    bool Settled() const { return marks == CornerMarkCount && residualMm <= SettledResidualMm; }
    // More marks fit better whatever their residual (two marks fit any pose exactly); among as many,
    // the smaller residual.
    bool Beats(const std::optional<PlacedFrame>& other) const {
        return !other || marks > other->marks || (marks == other->marks && residualMm < other->residualMm);
    }
};

std::optional<PlacedFrame> PlaceInFrame(const std::vector<MarkCandidate>& candidates, const ReducedPicture& reduced,
                                        const FormFrame& frame) {
    const std::optional<FoundMarks> marks =
        FindCornerMarks(candidates, reduced.sourceWidth, reduced.sourceHeight, frame);
    if (!marks) return std::nullopt;
    std::vector<PlanePoint> found, places;
    for (int m = 0; m < CornerMarkCount; ++m) {
        if (!marks->found[static_cast<std::size_t>(m)]) continue;
        const CanvasArea& a = frame.marks[static_cast<std::size_t>(m)];
        found.push_back(marks->centres[static_cast<std::size_t>(m)]);
        places.push_back({(a.left + a.right) / 2, (a.top + a.bottom) / 2});
    }
    // Four marks fix an affine transform with one point to spare; with a mark off the picture the
    // sheet is taken to be printed and scanned at one scale both ways.
    const std::optional<AffineFit> fit =
        found.size() == CornerMarkCount ? FitAffine(found, places) : FitSimilarity(found, places);
    if (!fit || !fit->transform.Inverse()) return std::nullopt;
    const double residualMm = fit->residual * frame.picturePerCanvas / frame.PicturePerMillimetre();
    if (residualMm > MaxResidualMm) return std::nullopt;
    return PlacedFrame{frame, *fit, residualMm, static_cast<int>(found.size())};
}

}  // namespace

std::string_view PreparationErrorName(PreparationError error) {
    switch (error) {
        case PreparationError::NoFormFits:
            return "no_form_fits";
        case PreparationError::MarksNotFound:
            return "marks_not_found";
    }
    return "unknown";
}

std::string_view PreparationErrorMessage(PreparationError error) {
    switch (error) {
        case PreparationError::NoFormFits:
            return "no answer-sheet form fits a page of this shape";
        case PreparationError::MarksNotFound:
            return "the four printed corner marks were not found where the form places them";
    }
    return "unknown";
}

FrameImage WarpToFrame(const ReducedPicture& picture, const AffineTransform& pictureToCanvas) {
    FrameImage image;
    image.red.assign(CanvasSize, 255);
    image.covered.assign(CanvasSize, 0);
    image.source = &picture;
    std::vector<std::uint32_t> sums(CanvasSize, 0), counts(CanvasSize, 0);
    // Reduced pixel (u, v) is the picture's block [u f, (u + 1) f) x [v f, (v + 1) f).
    const double f = picture.factor;
    AffineTransform t = pictureToCanvas;
    t.c += t.a * f / 2 + t.b * f / 2;
    t.f += t.d * f / 2 + t.e * f / 2;
    t.a *= f, t.b *= f, t.d *= f, t.e *= f;
    std::uint32_t* const sum = sums.data();
    std::uint32_t* const count = counts.data();
    const int width = picture.width, height = picture.height;
    for (int v = 0; v < height; ++v) {
        const std::uint8_t* const row = picture.red.data() + static_cast<std::size_t>(v) * width;
        double cx = t.b * v + t.c;
        double cy = t.e * v + t.f;
        // Neighbouring pixels mostly fall on the same canvas pixel: gathered here until one does not,
        // rather than each waiting on the last one's addition in memory.
        std::size_t open = CanvasSize;
        std::uint32_t openSum = 0, openCount = 0;
        auto close = [&] {
            if (open == CanvasSize) return;
            sum[open] += openSum, count[open] += openCount;
        };
        for (int u = 0; u < width; ++u, cx += t.a, cy += t.d) {
            if (!(cx >= 0 && cy >= 0 && cx < CanvasWidth && cy < CanvasHeight)) continue;
            const std::size_t at = static_cast<std::size_t>(static_cast<int>(cy)) * CanvasWidth +
                                   static_cast<std::size_t>(static_cast<int>(cx));
            if (at != open) {
                close();
                open = at, openSum = 0, openCount = 0;
            }
            openSum += row[u];
            ++openCount;
        }
        close();
    }
    const auto back = t.Inverse();
    if (back) image.canvasToSource = *back;
    else image.source = nullptr;
    for (int y = 0; y < CanvasHeight; ++y) {
        for (int x = 0; x < CanvasWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * CanvasWidth + x;
            if (counts[at] > 0) {
                image.red[at] = static_cast<std::uint8_t>(Quotient(sums[at], counts[at]));
                image.covered[at] = 1;
                continue;
            }
            // A picture at about the canvas's own size leaves canvas pixels no picture centre falls on.
            if (!back) continue;
            const PlanePoint p = back->Apply({x + 0.5, y + 0.5});
            const double u = std::round(p.x), v = std::round(p.y);
            if (!(u >= 0 && v >= 0 && u < picture.width && v < picture.height)) continue;
            const std::size_t from = static_cast<std::size_t>(v) * picture.width + static_cast<std::size_t>(u);
            image.red[at] = picture.red[from];
            image.covered[at] = 1;
        }
    }
    return image;
}

void FlattenPaper(FrameImage& image, const FormFrame& frame) {
    const GridForm& number = frame.layout.number;
    const GridForm& answer = frame.layout.answer;
    const double longest = std::max({number.boxWidth, number.boxHeight, answer.boxWidth, answer.boxHeight});
    const double widest = std::max(number.boxWidth, answer.boxWidth);
    const double tallest = std::max(number.boxHeight, answer.boxHeight);
    // Half a window: the long way well past any box, the short way just past the box with its blur.
    const int reach = std::max(2, static_cast<int>(std::ceil(PaperWindowShareOfBox * longest)));
    auto past = [](double length) { return std::max(2, static_cast<int>(std::ceil(length / 2))); };
    // The brightest within a window, then the darkest of those (a closing), with two windows: one
    // longer across than any box and taller than any box, one longer down than any box and wider
    // than any box. A step of light (a shadow's edge) comes back where it was, and so does a band
    // that one of the windows fits into (a highlighter along a row or down a column, a fold); a box,
    // a mark, a speck, a thin stroke, which neither window fits into, does not. The paper is the
    // darker of the two: under a band, the band is the paper.
    auto closing = [&](int acrossRadius, int downRadius) {
        std::vector<std::uint8_t> paper = image.red;
        RunningExtreme(paper, image.covered, acrossRadius, true, Extreme::Lightest);
        RunningExtreme(paper, image.covered, downRadius, false, Extreme::Lightest);
        RunningExtreme(paper, image.covered, acrossRadius, true, Extreme::Darkest);
        RunningExtreme(paper, image.covered, downRadius, false, Extreme::Darkest);
        return paper;
    };
    const std::vector<std::uint8_t> across = closing(reach, past(tallest));
    const std::vector<std::uint8_t> down = closing(past(widest), reach);
    // Against the paper around it in a square window, a band is not paper but stray ink: what the
    // candidate did not put there.
    const std::vector<std::uint8_t> around = closing(reach, reach);
    image.againstPaper.assign(CanvasSize, 255);
    image.paperLevel.assign(CanvasSize, 255);
    for (std::size_t i = 0; i < CanvasSize; ++i) {
        if (!image.covered[i]) continue;
        const int level = std::max<int>(DarkestPaper, std::min(across[i], down[i]));
        image.againstPaper[i] = AgainstPaper(image.red[i], std::max<int>(DarkestPaper, around[i]));
        image.red[i] = AgainstPaper(image.red[i], level);
        image.paperLevel[i] = static_cast<std::uint8_t>(level);
    }
}

namespace {

InkLevels ChooseInkLevelsWith(BoxLooks& measured, const FormFrame& frame) {
    std::vector<int> boxLevels, filledLevels;
    ForEachBox(frame, [&](const CanvasArea& box) {
        if (const std::optional<BoxLook> look = measured.Of(box)) {
            boxLevels.push_back(look->level);
            if (look->Filled()) filledLevels.push_back(look->level);
        }
    });
    InkLevels levels;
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
    return levels;
}

}  // namespace

InkLevels ChooseInkLevels(const FrameImage& image, const FormFrame& frame) {
    BoxLooks measured(image);
    return ChooseInkLevelsWith(measured, frame);
}

PlacesOffPicture FindPlacesOffPicture(const FrameImage& image, const FormFrame& frame) {
    auto covered = [&](const CanvasArea& box) {
        const PixelSpan s = CentresInside(box);
        for (int y = s.y0; y <= s.y1; ++y)
            for (int x = s.x0; x <= s.x1; ++x)
                if (!InsideCanvas(x, y) || !image.covered[static_cast<std::size_t>(y) * CanvasWidth + x])
                    return false;
        return true;
    };
    PlacesOffPicture off;
    for (int c = 1; c <= NumberColumns; ++c)
        for (int r = 1; r <= NumberRows; ++r)
            if (!covered(frame.layout.number.Box(c, r))) {
                off.numberColumns.push_back(c);
                break;
            }
    for (int q = 1; q <= QuestionCount; ++q)
        for (int k = 2; k <= AnswerOptionRows; ++k)
            if (!covered(frame.layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, k)))) {
                off.questions.push_back(q);
                break;
            }
    return off;
}

namespace {

// Marks pixels of a span, grown by a margin, in a mask.
void MarkSpan(std::vector<std::uint8_t>& mask, PixelSpan s, int margin, std::uint8_t value) {
    for (int y = std::max(0, s.y0 - margin); y <= std::min(CanvasHeight - 1, s.y1 + margin); ++y)
        for (int x = std::max(0, s.x0 - margin); x <= std::min(CanvasWidth - 1, s.x1 + margin); ++x)
            mask[static_cast<std::size_t>(y) * CanvasWidth + x] = value;
}

}  // namespace

PlacesWithStrayInk FindStrayInk(const FrameImage& image, const FormFrame& frame, const InkLevels& levels) {
    // Ink where a printer prints (not the rim, where a dark lid or a picture's corners lie).
    const PixelSpan printable = CentresInside(frame.layout.printable);
    std::vector<std::uint8_t> ink(CanvasSize, 0);
    for (int y = std::max(0, printable.y0); y <= std::min(CanvasHeight - 1, printable.y1); ++y)
        for (int x = std::max(0, printable.x0); x <= std::min(CanvasWidth - 1, printable.x1); ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * CanvasWidth + x;
            const std::uint8_t value = image.againstPaper.empty() ? image.red[at] : image.againstPaper[at];
            ink[at] = image.covered[at] && value <= levels.level;
        }
    // Where ink belongs: each box and the bleed of its own ink around it, each mark.
    std::vector<std::uint8_t> own(CanvasSize, 0);
    ForEachBox(frame, [&](const CanvasArea& box) { MarkSpan(own, ShownOnCanvas(box, frame), StrayInkMargin, 1); });
    for (const CanvasArea& mark : frame.marks) MarkSpan(own, ShownOnCanvas(mark, frame), MarkClearance + StrayInkMargin, 1);

    // Which number column or answer block each pixel's cell belongs to: 1..9 columns, 10..29 blocks.
    std::vector<std::uint8_t> place(CanvasSize, 0);
    const GridForm& number = frame.layout.number;
    const GridForm& answer = frame.layout.answer;
    for (int c = 1; c <= NumberColumns; ++c)
        for (int r = 1; r <= NumberRows; ++r) MarkSpan(place, CentresInside(number.Cell(c, r)), 0, static_cast<std::uint8_t>(c));
    for (int q = 1; q <= QuestionCount; ++q)
        for (int k = 2; k <= AnswerOptionRows; ++k)
            MarkSpan(place, CentresInside(answer.Cell(AnswerGridColumn(q), AnswerGridRow(q, k))), 0,
                     static_cast<std::uint8_t>(NumberColumns + AnswerBlockOf(q)));

    const std::size_t speckLimit = std::max<std::size_t>(
        2, static_cast<std::size_t>(SpeckShareOfBox * answer.boxWidth * answer.boxHeight));
    std::array<std::size_t, NumberColumns + AnswerBlockCount + 1> stray{};
    ForEachBlob(ink, CanvasWidth, CanvasHeight, [&](const std::vector<int>& blob) {
        if (blob.size() < speckLimit) return;
        for (int at : blob)
            if (!own[static_cast<std::size_t>(at)]) ++stray[place[static_cast<std::size_t>(at)]];
    });
    const double enough = StrayInkBoxes * answer.boxWidth * answer.boxHeight;
    PlacesWithStrayInk places;
    for (int c = 1; c <= NumberColumns; ++c)
        if (static_cast<double>(stray[static_cast<std::size_t>(c)]) >= enough) places.numberColumns.push_back(c);
    for (int b = 1; b <= AnswerBlockCount; ++b)
        if (static_cast<double>(stray[static_cast<std::size_t>(NumberColumns + b)]) >= enough) places.blocks.push_back(b);
    return places;
}

namespace {

// The canvas with the page white where the form's frame puts it and background around it.
std::vector<CanvasColour> BlankPage(const FormFrame& frame, CanvasColour background) {
    std::vector<CanvasColour> canvas(CanvasSize, background);
    const PicturePlacement& page = frame.layout.placement;
    for (int y = std::max(0, page.y); y < std::min(CanvasHeight, page.y + page.height); ++y)
        for (int x = std::max(0, page.x); x < std::min(CanvasWidth, page.x + page.width); ++x)
            canvas[static_cast<std::size_t>(y) * CanvasWidth + x] = PaperColour;
    return canvas;
}

// Which boxes of one question or number column hold ink: filled, dark enough for the sheet's level,
// and not much lighter than the darkest of the group (that is a changed answer rubbed out, paper).
// nullopt for a box the picture does not show at all. doubtful: set for each box left white that holds
// ink of the sheet's darkness over a share of it between a fleck's and a fill's.
std::vector<std::optional<bool>> InkedBoxes(BoxLooks& measured, const std::vector<CanvasArea>& group,
                                            const InkLevels& levels, std::vector<bool>& doubtful) {
    std::vector<std::optional<BoxLook>> looks;
    int darkest = levels.paper;
    for (const CanvasArea& box : group) {
        looks.push_back(measured.Of(box));
        if (looks.back() && looks.back()->Filled()) darkest = std::min(darkest, looks.back()->level);
    }
    std::vector<std::optional<bool>> inked(group.size());
    doubtful.assign(group.size(), false);
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (!looks[i]) continue;
        const BoxLook& look = *looks[i];
        inked[i] = look.Filled() && look.level <= levels.level &&
                   levels.paper - look.level >= ErasedShare * (levels.paper - darkest);
        doubtful[i] = !*inked[i] && !look.Filled() && look.fill >= DoubtfulFillShare &&
                      look.level <= levels.level && look.surrounded < MaxSurroundedShare && !look.besideSeeThrough;
    }
    return inked;
}

// A box black or white all over where the picture covers it, as the canvas shows a box printed in
// ink: a small or off-centre mark inside it darkens wherever the readers may sample the box.
void PaintBox(std::vector<CanvasColour>& canvas, const FrameImage& image, const CanvasArea& box,
              const FormFrame& frame, bool inked) {
    const PixelSpan s = ShownOnCanvas(box, frame);
    for (int y = std::max(0, s.y0); y <= std::min(CanvasHeight - 1, s.y1); ++y)
        for (int x = std::max(0, s.x0); x <= std::min(CanvasWidth - 1, s.x1); ++x)
            if (image.covered[static_cast<std::size_t>(y) * CanvasWidth + x])
                canvas[static_cast<std::size_t>(y) * CanvasWidth + x] = inked ? InkColour : PaperColour;
}

// Every printed box decided whole, a number column or a question at a time. The readers look at a
// box through a sample or two; pixel by pixel, the gap a pencil's grain leaves or the uncovered half
// of a hurried mark can lie just there and an answer the box plainly holds would read blank, while a
// dark fleck of a rubbed-out answer could read as a mark.
void PaintBoxes(std::vector<CanvasColour>& canvas, BoxLooks& measured, const FrameImage& image,
                const FormFrame& frame, const InkLevels& levels, std::vector<BoxInDoubt>* inDoubt) {
    std::vector<CanvasArea> group;
    std::vector<bool> doubtful;
    // firstRow: the grid row of the group's first box.
    auto paint = [&](BoxInDoubt place, int firstRow) {
        const std::vector<std::optional<bool>> inked = InkedBoxes(measured, group, levels, doubtful);
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (inked[i]) PaintBox(canvas, image, group[i], frame, *inked[i]);
            if (doubtful[i] && inDoubt) {
                place.row = firstRow + static_cast<int>(i);
                inDoubt->push_back(place);
            }
        }
    };
    for (int c = 1; c <= NumberColumns; ++c) {
        group.clear();
        for (int r = 1; r <= NumberRows; ++r) group.push_back(frame.layout.number.Box(c, r));
        paint({.column = c}, 1);
    }
    for (int q = 1; q <= QuestionCount; ++q) {
        group.clear();
        for (int k = 2; k <= AnswerOptionRows; ++k)
            group.push_back(frame.layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, k)));
        paint({.question = q}, 2);
    }
}

// The corner marks, printed anew where the form puts them, as the canvas shows a mark printed exactly.
void PaintMarks(std::vector<CanvasColour>& canvas, const FormFrame& frame) {
    for (const CanvasArea& mark : frame.marks) {
        const auto [x0, y0, x1, y1] = ShownOnCanvas(mark, frame);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (InsideCanvas(x, y)) canvas[static_cast<std::size_t>(y) * CanvasWidth + x] = InkColour;
    }
}

std::vector<CanvasColour> BringOutInkWith(BoxLooks& measured, const FrameImage& image, const FormFrame& frame,
                                          const InkLevels& levels, CanvasColour background,
                                          std::vector<BoxInDoubt>* inDoubt) {
    std::vector<CanvasColour> canvas = BlankPage(frame, background);
    PaintBoxes(canvas, measured, image, frame, levels, inDoubt);
    PaintMarks(canvas, frame);
    return canvas;
}

}  // namespace

std::vector<CanvasColour> BringOutInk(const FrameImage& image, const FormFrame& frame, const InkLevels& levels,
                                      CanvasColour background, std::vector<BoxInDoubt>* inDoubt) {
    BoxLooks measured(image);
    return BringOutInkWith(measured, image, frame, levels, background, inDoubt);
}

PreparationResult PrepareSheet(const Picture& picture, CanvasColour background) {
    return PrepareSheet(ReducePicture(picture, PageReductionFactor(picture.width, picture.height)), background);
}

PreparationResult PrepareSheet(const ReducedPicture& reduced, CanvasColour background) {
    const struct { int width, height; } picture{reduced.sourceWidth, reduced.sourceHeight};
    // The frame the picture's size suggests first, then the others it may show.
    std::vector<FormFrame> frames;
    bool firstKnown = false;
    if (std::optional<FormFrame> first = FrameForPage(picture.width, picture.height)) {
        firstKnown = first->layout.paper.name == A4Paper(first->layout.paper.dpi).name ||
                     first->layout.paper.name == LetterPaper(first->layout.paper.dpi).name;
        frames.push_back(std::move(*first));
    }
    for (FormFrame& other : OtherFramesForPage(picture.width, picture.height)) frames.push_back(std::move(other));
    if (frames.empty()) return PreparationError::NoFormFits;
    const std::vector<MarkCandidate> candidates = FindMarkCandidates(reduced, frames);

    // An A4 or Letter page whose marks lie as its frame has them, to a tenth of a millimetre, settles
    // it. Otherwise every frame is tried and the one the marks fit best is kept: a frame laid out for
    // another page can fit them to a few hundredths of a millimetre more and still misplace boxes.
    std::optional<PlacedFrame> placed;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::optional<PlacedFrame> tried = PlaceInFrame(candidates, reduced, frames[i]);
        if (tried && tried->Beats(placed)) placed = std::move(tried);
        if (i == 0 && firstKnown && placed && placed->Settled()) break;
    }
    // Marks crossed by a printer's light streaks or dusted with toner: looked for again, mended, unless
    // all four were found lying as printed. A streak that splits a mark leaves a part that passes for
    // it, its centre off by a fraction of the mark; marks a streak broke up leave two others that fit
    // some pose exactly, however wrong.
    if (!placed || !placed->Settled()) {
        const std::vector<MarkCandidate> mended = FindMarkCandidates(reduced, frames, {}, true);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            std::optional<PlacedFrame> tried = PlaceInFrame(mended, reduced, frames[i]);
            if (tried && tried->Beats(placed)) placed = std::move(tried);
            if (i == 0 && firstKnown && placed && placed->Settled()) break;
        }
    }
    if (!placed) return PreparationError::MarksNotFound;
    const FormFrame& frame = placed->frame;
    const AffineFit& fit = placed->fit;
    const double residualPixels = placed->residualMm * frame.PicturePerMillimetre();
    const std::optional<AffineTransform> frameToPicture = fit.transform.Inverse();
    if (!frameToPicture) return PreparationError::MarksNotFound;

    FrameImage image = WarpToFrame(reduced, fit.transform);
    FlattenPaper(image, frame);
    BoxLooks measured(image);
    const InkLevels levels = ChooseInkLevelsWith(measured, frame);

    PreparedSheet prepared;
    prepared.canvas = BringOutInkWith(measured, image, frame, levels, background, &prepared.inDoubt);
    prepared.offPicture = FindPlacesOffPicture(image, frame);
    prepared.strayInk = FindStrayInk(image, frame, levels);
    prepared.layout = frame.layout;
    prepared.pictureToCanvas = fit.transform;
    const PicturePlacement& page = frame.layout.placement;
    const SheetPose pose = DescribePose(*frameToPicture, frame.picturePerCanvas,
                                        {page.x + page.width / 2.0, page.y + page.height / 2.0},
                                        {picture.width / 2.0, picture.height / 2.0});
    const double perMm = frame.PicturePerMillimetre();
    prepared.facts = {.rotationDegrees = pose.rotationDegrees,
                      .scaleX = pose.scaleX,
                      .scaleY = pose.scaleY,
                      .shiftXMm = pose.shiftX / perMm,
                      .shiftYMm = pose.shiftY / perMm,
                      .inkLevel = levels.level,
                      .residualPixels = residualPixels,
                      .upsideDown = pose.upsideDown};
    return prepared;
}

}  // namespace marksheet
