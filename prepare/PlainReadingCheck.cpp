// Judging a plain reading: the located grids against the form's, the winning counts against a
// filled box's, and light ink that the plain reading does not count.
#include "prepare/PlainReadingCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "base/Colour.h"
#include "form/CanvasPixels.h"
#include "prepare/FormFrame.h"
#include "recognition/GridAddress.h"

namespace marksheet {

namespace {

// A located edge may lie one scan step off the form's (quantisation of the corner scans).
constexpr int EdgeTolerance = ScanStep;
// A winner with less than this share of a filled box's samples is weak; a runner-up with more than
// the second share means ink spread over two cells.
constexpr double WeakShare = 0.5;
constexpr double SplitShare = 0.25;
// A box whose mean red lies this far below the median box printed alike holds ink the plain reading
// may not count (pencil, grey or blue ink): JPEG's halved colour resolution greys the thin red print,
// so a box is compared with its like, not with a fixed level.
constexpr double FaintContrast = 30;
// A box this much covered by ink the reading counts is a mark.
constexpr double MissedMarkShare = 0.5;
// Print stays redder than its green and blue by at least this much; grey and blue ink do not.
constexpr double RedPrintExcess = 35;
constexpr CanvasColour OverlayColour = 0x0000FF00;

// Lattice samples of a cell that a filled box darkens on a form printed exactly, leaving out the
// cell's first lattice row and column (the readers' overlay may cover them).
int FilledBoxSamples(const GridForm& grid, int column, int row, double gx, double gy) {
    const CanvasArea cell = grid.Cell(column, row);
    const CanvasArea box = grid.Box(column, row);
    const int x0 = static_cast<int>(cell.left), y0 = static_cast<int>(cell.top);
    const auto [bx0, by0, bx1, by1] = DarkenedPixels(box, gx, gy);
    int columns = 0, rows = 0;
    for (int x = x0 + SampleStep; x <= x0 + grid.located.columnWidth; x += SampleStep)
        columns += x >= bx0 && x <= bx1;
    for (int y = y0 + SampleStep; y <= y0 + grid.located.rowHeight; y += SampleStep)
        rows += y >= by0 && y <= by1;
    return columns * rows;
}

// A printed box on the plain canvas: the mean of its pixels, and whether any is ink the reading
// counts. The box is placed in its located cell as the form places it.
struct PlainBoxShade {
    double red = 255, green = 255, blue = 255;
    bool counted = false;
    double countedShare = 0;  // share of its pixels dark enough to count
};
PlainBoxShade ShadeOfPlainBox(std::span<const CanvasColour> canvas, const RegionGrid& located,
                              const GridForm& form, int column, int row) {
    const double left = located.left + (column - 1) * located.columnWidth + form.boxLeft;
    const double top = located.top + (row - 1) * located.rowHeight + form.boxTop;
    const auto [x0, y0, x1, y1] = CentresInside(
        {.left = left, .top = top, .right = left + form.boxWidth, .bottom = top + form.boxHeight});
    PlainBoxShade shade;
    long red = 0, green = 0, blue = 0, n = 0, dark = 0;
    for (int y = std::max(0, y0); y <= std::min(CanvasHeight - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(CanvasWidth - 1, x1); ++x) {
            const CanvasColour c = canvas[static_cast<std::size_t>(y) * CanvasWidth + x];
            if (c == OverlayColour) continue;
            const int r = static_cast<int>(RedOf(c)), g = static_cast<int>(GreenOf(c)),
                      b = static_cast<int>(BlueOf(c));
            if (r + g + b < MarkDarkLimit) shade.counted = true, ++dark;
            red += r, green += g, blue += b, ++n;
        }
    if (n > 0)
        shade = {static_cast<double>(red) / n, static_cast<double>(green) / n, static_cast<double>(blue) / n,
                 shade.counted, static_cast<double>(dark) / static_cast<double>(n)};
    return shade;
}

// Whether some box of one label (a row of boxes printed alike) holds light ink: much darker in red
// than the median box of its label, and not the red of the print.
bool FaintBoxAmong(const std::vector<PlainBoxShade>& boxes) {
    std::vector<double> reds;
    for (const PlainBoxShade& b : boxes) reds.push_back(b.red);
    if (reds.empty()) return false;
    const auto middle = reds.begin() + static_cast<std::ptrdiff_t>(reds.size() / 2);
    std::nth_element(reds.begin(), middle, reds.end());
    const double empty = *middle;
    for (const PlainBoxShade& b : boxes) {
        if (b.counted) continue;
        if (b.red <= empty - FaintContrast && b.red < std::min(b.green, b.blue) + RedPrintExcess) return true;
    }
    return false;
}

bool NearlyEqual(const RegionGrid& found, const RegionGrid& expected) {
    return std::abs(found.left - expected.left) <= EdgeTolerance &&
           std::abs(found.top - expected.top) <= EdgeTolerance &&
           std::abs(found.right - expected.right) <= EdgeTolerance &&
           std::abs(found.bottom - expected.bottom) <= EdgeTolerance;
}

// Winner and runner-up of one column of counts.
template <typename Counts>
std::pair<int, int> TopTwo(const Counts& counts) {
    int first = 0, second = 0;
    for (int c : counts) {
        if (c > first) {
            second = first;
            first = c;
        } else if (c > second) {
            second = c;
        }
    }
    return {first, second};
}

// The frame a picture of this size is prepared in when its plain reading is in doubt: the page it
// suggests, or for a picture no form can be laid out on (a landscape photo of a page on a desk) the
// first of the other frames it may show. nullopt for a picture too small for the preparation.
// frame: the page's own frame (FrameForPage), when it has one.
std::optional<FormFrame> PreparableFrame(int pictureWidth, int pictureHeight,
                                         std::optional<FormFrame> frame) {
    if (!frame) {
        std::vector<FormFrame> others = OtherFramesForPage(pictureWidth, pictureHeight);
        if (!others.empty()) frame = std::move(others.front());
    }
    if (!frame || frame->picturePerCanvas < MinPreparedPicturePerCanvas) return std::nullopt;
    return frame;
}

std::optional<FormFrame> PreparableFrame(int pictureWidth, int pictureHeight) {
    return PreparableFrame(pictureWidth, pictureHeight, FrameForPage(pictureWidth, pictureHeight));
}

}  // namespace

std::string_view PlainVerdictName(PlainVerdict verdict) {
    switch (verdict) {
        case PlainVerdict::Holds:
            return "holds";
        case PlainVerdict::NotPreparable:
            return "not_preparable";
        case PlainVerdict::CornersOff:
            return "corners_off";
        case PlainVerdict::Warnings:
            return "warnings";
        case PlainVerdict::WeakMark:
            return "weak_mark";
        case PlainVerdict::SplitMark:
            return "split_mark";
        case PlainVerdict::FaintInk:
            return "faint_ink";
        case PlainVerdict::MissedMark:
            return "missed_mark";
    }
    return "unknown";
}

bool MayBePreparedAutomatically(int pictureWidth, int pictureHeight) {
    return PreparableFrame(pictureWidth, pictureHeight).has_value();
}

bool MayBePhotographed(int pictureWidth, int pictureHeight) {
    if (static_cast<long long>(pictureWidth) * pictureHeight > MaxKeptPhotoPixels) return false;
    std::optional<FormFrame> frame = FrameForPage(pictureWidth, pictureHeight);
    const bool paperShaped = frame && (frame->layout.paper.name == A4Paper(frame->layout.paper.dpi).name ||
                                       frame->layout.paper.name == LetterPaper(frame->layout.paper.dpi).name);
    return !paperShaped && PreparableFrame(pictureWidth, pictureHeight, std::move(frame)).has_value();
}

PlainVerdict JudgePlainReading(std::span<const CanvasColour> canvas, const NumberReading& number,
                               const AnswerReading& answers, bool doubtfulWarnings, int pictureWidth,
                               int pictureHeight) {
    if (canvas.size() != static_cast<std::size_t>(CanvasWidth) * CanvasHeight)
        return PlainVerdict::NotPreparable;
    const std::optional<FormFrame> frame = PreparableFrame(pictureWidth, pictureHeight);
    if (!frame) return PlainVerdict::NotPreparable;
    const FormLayout& layout = frame->layout;
    if (!number.topLeftFound || !number.bottomRightFound || !answers.topLeftFound ||
        !answers.bottomRightFound || !NearlyEqual(number.grid, layout.number.located) ||
        !NearlyEqual(answers.grid, layout.answer.located))
        return PlainVerdict::CornersOff;
    if (doubtfulWarnings) return PlainVerdict::Warnings;

    const double gx = 1 - 1 / layout.pixelsPerCanvasX, gy = 1 - 1 / layout.pixelsPerCanvasY;
    const int numberFull = FilledBoxSamples(layout.number, 1, 1, gx, gy);
    const int answerFull = FilledBoxSamples(layout.answer, 1, 2, gx, gy);

    for (int c = 0; c < NumberColumns; ++c) {
        const auto [first, second] = TopTwo(number.counts[static_cast<std::size_t>(c)]);
        if (first == 0) continue;  // a blank column; light ink in it is looked for below
        if (first < WeakShare * numberFull) return PlainVerdict::WeakMark;
        if (second > SplitShare * numberFull) return PlainVerdict::SplitMark;
    }
    for (int q = 0; q < QuestionCount; ++q) {
        const auto& counts = answers.counts[static_cast<std::size_t>(q)];
        const auto [first, second] = TopTwo(counts);
        if (answers.rows[static_cast<std::size_t>(q)] >= 2 && first < WeakShare * answerFull)
            return PlainVerdict::WeakMark;
        if (second > SplitShare * answerFull) return PlainVerdict::SplitMark;
    }

    // A box mostly covered by ink the reading counts, yet not chosen in its column or question: its
    // samples missed it (a sheet slightly turned or scaled) or a second box is marked.
    for (int c = 1; c <= NumberColumns; ++c)
        for (int r = 1; r <= NumberRows; ++r)
            if (number.digits[static_cast<std::size_t>(c - 1)] != r - 1 &&
                ShadeOfPlainBox(canvas, number.grid, layout.number, c, r).countedShare >= MissedMarkShare)
                return PlainVerdict::MissedMark;
    for (int q = 1; q <= std::min(QuestionCount, BlockQuestion(answers.blocksCounted, QuestionsPerBlock));
         ++q)
        for (int k = 2; k <= AnswerOptionRows; ++k)
            if (answers.rows[static_cast<std::size_t>(q - 1)] != k &&
                ShadeOfPlainBox(canvas, answers.grid, layout.answer, AnswerGridColumn(q), AnswerGridRow(q, k))
                        .countedShare >= MissedMarkShare)
                return PlainVerdict::MissedMark;

    // Light ink anywhere in the grids, including blocks after the reading stopped. Boxes printed
    // alike (one digit's row, one option's row) are compared with each other.
    std::vector<PlainBoxShade> boxes;
    for (int r = 1; r <= NumberRows; ++r) {
        boxes.clear();
        for (int c = 1; c <= NumberColumns; ++c)
            boxes.push_back(ShadeOfPlainBox(canvas, number.grid, layout.number, c, r));
        if (FaintBoxAmong(boxes)) return PlainVerdict::FaintInk;
    }
    for (int k = 2; k <= AnswerOptionRows; ++k) {
        boxes.clear();
        for (int q = 1; q <= QuestionCount; ++q)
            boxes.push_back(ShadeOfPlainBox(canvas, answers.grid, layout.answer, AnswerGridColumn(q),
                                            AnswerGridRow(q, k)));
        if (FaintBoxAmong(boxes)) return PlainVerdict::FaintInk;
    }
    return PlainVerdict::Holds;
}

}  // namespace marksheet
