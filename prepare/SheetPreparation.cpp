// Preparing a scanned sheet: marks, transform, the picture carried onto the frame, ink brought out.
#include "prepare/SheetPreparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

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
// Around a mark printed anew, this many canvas pixels are cleared, so what is left of the scanned
// mark beside it cannot move the readers' corner scans.
constexpr int MarkClearance = 2;

bool InsideCanvas(int x, int y) {
    return x >= 0 && x < CanvasWidth && y >= 0 && y < CanvasHeight;
}

// The canvas pixels whose centres lie inside an area.
struct PixelSpan {
    int x0, y0, x1, y1;  // inclusive
};
PixelSpan CentresInside(const CanvasArea& a) {
    return {static_cast<int>(std::ceil(a.left - 0.5)), static_cast<int>(std::ceil(a.top - 0.5)),
            static_cast<int>(std::ceil(a.right - 0.5)) - 1, static_cast<int>(std::ceil(a.bottom - 0.5)) - 1};
}

// The canvas pixels a printed area darkens when the canvas shows the page exactly: the dark-keeping
// shrink darkens every canvas pixel the area touches by more than 1/k of a pixel (k picture pixels a
// canvas pixel). The form places its boxes and marks for the readers as they are shown so.
PixelSpan ShownOnCanvas(const CanvasArea& a, const FormFrame& frame) {
    const double gx = 1 - 1 / frame.layout.pixelsPerCanvasX, gy = 1 - 1 / frame.layout.pixelsPerCanvasY;
    return {static_cast<int>(std::ceil(a.left - gx - 1e-9)), static_cast<int>(std::ceil(a.top - gy - 1e-9)),
            static_cast<int>(std::floor(a.right - 1 + gx + 1e-9)),
            static_cast<int>(std::floor(a.bottom - 1 + gy + 1e-9))};
}

// The printed boxes of both grids: every number cell, and the option rows of every question.
template <typename Visit>
void ForEachBox(const FormFrame& frame, Visit visit) {
    const GridForm& number = frame.layout.number;
    for (int c = 1; c <= NumberColumns; ++c)
        for (int r = 1; r <= NumberRows; ++r) visit(number.Box(c, r));
    const GridForm& answer = frame.layout.answer;
    for (int i = 0; i < AnswerBlockRows; ++i)
        for (int j = 0; j < AnswerBlockColumns; ++j)
            for (int q = 1; q <= QuestionsPerBlock; ++q)
                for (int k = 2; k <= AnswerOptionRows; ++k)
                    visit(answer.Box(j * (QuestionsPerBlock + 1) + q, i * (AnswerOptionRows + 1) + k));
}

// A box's level: the BoxPercentile of the red levels of the canvas pixels whose centres lie in it.
// The darker share of a box decides, so a box filled half, or in grainy pencil with gaps, still shows
// its ink, while an empty one shows its paper and print.
std::optional<int> BoxLevel(const FrameImage& image, const CanvasArea& box, std::vector<int>& pixels) {
    const PixelSpan s = CentresInside(box);
    pixels.clear();
    for (int y = s.y0; y <= s.y1; ++y)
        for (int x = s.x0; x <= s.x1; ++x)
            if (InsideCanvas(x, y))
                pixels.push_back(image.red[static_cast<std::size_t>(y) * CanvasWidth + x]);
    if (pixels.empty()) return std::nullopt;
    const auto nth = pixels.begin() + static_cast<std::ptrdiff_t>(BoxPercentile * (pixels.size() - 1));
    std::nth_element(pixels.begin(), nth, pixels.end());
    return *nth;
}

// A frame the marks were found in, and the fit that carries the picture onto it.
struct PlacedFrame {
    FormFrame frame;
    AffineFit fit;
    double residualMm = 0;
};

std::optional<PlacedFrame> PlaceInFrame(const std::vector<MarkCandidate>& candidates,
                                        const ReducedPicture& reduced, const FormFrame& frame) {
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
    return PlacedFrame{frame, *fit, residualMm};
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
        for (int u = 0; u < width; ++u, cx += t.a, cy += t.d) {
            if (!(cx >= 0 && cy >= 0 && cx < CanvasWidth && cy < CanvasHeight)) continue;
            const std::size_t at = static_cast<std::size_t>(static_cast<int>(cy)) * CanvasWidth +
                                   static_cast<std::size_t>(static_cast<int>(cx));
            sum[at] += row[u];
            ++count[at];
        }
    }
    const auto back = t.Inverse();
    for (int y = 0; y < CanvasHeight; ++y) {
        for (int x = 0; x < CanvasWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * CanvasWidth + x;
            if (counts[at] > 0) {
                image.red[at] = static_cast<std::uint8_t>(sums[at] / counts[at]);
                image.covered[at] = 1;
                continue;
            }
            // A picture at about the canvas's own size leaves canvas pixels no picture centre falls on.
            if (!back) continue;
            const PlanePoint p = back->Apply({x + 0.5, y + 0.5});
            const double u = std::round(p.x), v = std::round(p.y);
            if (!(u >= 0 && v >= 0 && u < picture.width && v < picture.height)) continue;
            image.red[at] =
                picture.red[static_cast<std::size_t>(v) * picture.width + static_cast<std::size_t>(u)];
            image.covered[at] = 1;
        }
    }
    return image;
}

InkLevels ChooseInkLevels(const FrameImage& image, const FormFrame& frame) {
    std::vector<int> boxLevels;
    std::vector<int> pixels;
    ForEachBox(frame, [&](const CanvasArea& box) {
        if (const std::optional<int> level = BoxLevel(image, box, pixels)) boxLevels.push_back(*level);
    });
    InkLevels levels;
    if (boxLevels.empty()) return levels;
    std::vector<int> sorted = boxLevels;
    std::sort(sorted.begin(), sorted.end());
    // Most boxes of any sheet are empty: the median box is paper and print.
    levels.paper = sorted[sorted.size() / 2];
    const int contrast = levels.paper - sorted.front();
    const int needed = std::max(MinInkContrast, std::min(contrast / 2, SureInkContrast));
    std::vector<int> ink, lighter;
    for (int v : sorted) {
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

std::vector<CanvasColour> BringOutInk(const FrameImage& image, const FormFrame& frame,
                                      const InkLevels& levels, CanvasColour background) {
    const int level = levels.level;
    std::vector<CanvasColour> canvas(CanvasSize, background);
    const PicturePlacement& page = frame.layout.placement;
    // Ink only where a printer prints: whatever is dark in the rim (the paper's edge against a dark
    // scanner lid, the dark corners of a picture turned within a larger one) is no mark, and left
    // there it could stand in the readers' corner scans.
    const PixelSpan printable = CentresInside(frame.layout.printable);
    std::vector<std::uint8_t> ink(CanvasSize, 0);
    for (int y = std::max(0, page.y); y < std::min(CanvasHeight, page.y + page.height); ++y)
        for (int x = std::max(0, page.x); x < std::min(CanvasWidth, page.x + page.width); ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * CanvasWidth + x;
            canvas[at] = PaperColour;
            const bool printed =
                x >= printable.x0 && x <= printable.x1 && y >= printable.y0 && y <= printable.y1;
            ink[at] = printed && image.covered[at] && image.red[at] <= level;
        }

    // Specks: 8-connected ink blobs much smaller than a box.
    const GridForm& answer = frame.layout.answer;
    const std::size_t speckLimit = std::max<std::size_t>(
        2, static_cast<std::size_t>(SpeckShareOfBox * answer.boxWidth * answer.boxHeight));
    std::vector<std::uint8_t> seen(CanvasSize, 0);
    std::vector<int> blob, stack;
    for (int start = 0; start < static_cast<int>(CanvasSize); ++start) {
        if (!ink[static_cast<std::size_t>(start)] || seen[static_cast<std::size_t>(start)]) continue;
        blob.clear();
        stack.assign(1, start);
        seen[static_cast<std::size_t>(start)] = 1;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            blob.push_back(at);
            const int x = at % CanvasWidth, y = at / CanvasWidth;
            for (int ny = std::max(0, y - 1); ny <= std::min(CanvasHeight - 1, y + 1); ++ny)
                for (int nx = std::max(0, x - 1); nx <= std::min(CanvasWidth - 1, x + 1); ++nx) {
                    const std::size_t next = static_cast<std::size_t>(ny) * CanvasWidth + nx;
                    if (ink[next] && !seen[next]) {
                        seen[next] = 1;
                        stack.push_back(static_cast<int>(next));
                    }
                }
        }
        if (blob.size() < speckLimit) continue;
        for (int at : blob) canvas[static_cast<std::size_t>(at)] = InkColour;
    }

    // The printed boxes, decided whole as the level was chosen: a box whose level is ink is black
    // all over, any other white all over. The readers look at a box through a sample or two; pixel
    // by pixel, the gap a pencil's grain leaves or the uncovered half of a hurried mark can lie just
    // there and an answer the box plainly holds would read blank, while a dark fleck of a rubbed-out
    // answer could read as a mark. Within one question or number column, a box much lighter than
    // its darkest is a changed answer rubbed out, not a second mark: paper.
    std::vector<int> pixels;
    std::vector<CanvasArea> group;
    std::vector<std::optional<int>> groupLevels;
    auto paintGroup = [&] {
        groupLevels.clear();
        int darkest = levels.paper;
        for (const CanvasArea& box : group) {
            groupLevels.push_back(BoxLevel(image, box, pixels));
            if (groupLevels.back()) darkest = std::min(darkest, *groupLevels.back());
        }
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (!groupLevels[i]) continue;
            const int boxLevel = *groupLevels[i];
            const bool inked =
                boxLevel <= level && levels.paper - boxLevel >= ErasedShare * (levels.paper - darkest);
            // As the canvas shows a box printed in ink: a small or off-centre mark inside it darkens
            // wherever the readers may sample the box.
            const PixelSpan s = ShownOnCanvas(group[i], frame);
            for (int y = std::max(0, s.y0); y <= std::min(CanvasHeight - 1, s.y1); ++y)
                for (int x = std::max(0, s.x0); x <= std::min(CanvasWidth - 1, s.x1); ++x)
                    if (image.covered[static_cast<std::size_t>(y) * CanvasWidth + x])
                        canvas[static_cast<std::size_t>(y) * CanvasWidth + x] =
                            inked ? InkColour : PaperColour;
        }
    };
    for (int c = 1; c <= NumberColumns; ++c) {
        group.clear();
        for (int r = 1; r <= NumberRows; ++r) group.push_back(frame.layout.number.Box(c, r));
        paintGroup();
    }
    for (int q = 1; q <= QuestionCount; ++q) {
        group.clear();
        for (int k = 2; k <= AnswerOptionRows; ++k)
            group.push_back(frame.layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, k)));
        paintGroup();
    }

    // The marks, printed anew where the form puts them, as the canvas shows a mark printed exactly.
    for (const CanvasArea& mark : frame.marks) {
        const auto [x0, y0, x1, y1] = ShownOnCanvas(mark, frame);
        for (int y = y0 - MarkClearance; y <= y1 + MarkClearance; ++y)
            for (int x = x0 - MarkClearance; x <= x1 + MarkClearance; ++x) {
                if (!InsideCanvas(x, y)) continue;
                const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
                canvas[static_cast<std::size_t>(y) * CanvasWidth + x] = inside ? InkColour : PaperColour;
            }
    }
    return canvas;
}

PreparationResult PrepareSheet(const Picture& picture, CanvasColour background) {
    return PrepareSheet(ReducePicture(picture, PageReductionFactor(picture.width, picture.height)),
                        background);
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
    for (FormFrame& other : OtherFramesForPage(picture.width, picture.height))
        frames.push_back(std::move(other));
    if (frames.empty()) return PreparationError::NoFormFits;
    const std::vector<MarkCandidate> candidates = FindMarkCandidates(reduced, frames);

    // An A4 or Letter page whose marks lie as its frame has them, to a tenth of a millimetre, settles
    // it. Otherwise every frame is tried and the one the marks fit best is kept: a frame laid out for
    // another page can fit them to a few hundredths of a millimetre more and still misplace boxes.
    std::optional<PlacedFrame> placed;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::optional<PlacedFrame> tried = PlaceInFrame(candidates, reduced, frames[i]);
        if (tried && (!placed || tried->residualMm < placed->residualMm)) placed = std::move(tried);
        if (i == 0 && firstKnown && placed && placed->residualMm <= SettledResidualMm) break;
    }
    if (!placed) return PreparationError::MarksNotFound;
    const FormFrame& frame = placed->frame;
    const AffineFit& fit = placed->fit;
    const double residualPixels = placed->residualMm * frame.PicturePerMillimetre();
    const std::optional<AffineTransform> frameToPicture = fit.transform.Inverse();
    if (!frameToPicture) return PreparationError::MarksNotFound;

    const FrameImage image = WarpToFrame(reduced, fit.transform);
    const InkLevels levels = ChooseInkLevels(image, frame);

    PreparedSheet prepared;
    prepared.canvas = BringOutInk(image, frame, levels, background);
    prepared.offPicture = FindPlacesOffPicture(image, frame);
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
