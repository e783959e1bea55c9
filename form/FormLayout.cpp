// Form layout: scan stops, grid edges, cell pitches, box places and mark sizes for one paper.
//
// The readers look for each corner mark in a fixed window of the 400 x 500 canvas and take cell
// sizes as truncated quotients of the located edges, so the form is laid out in canvas pixels and
// mapped back onto the paper through the picture layout. A few facts about the road from printed
// ink to canvas pixels shape every choice here:
//  - The canvas shrinks a large picture keeping the darkest source pixel of each canvas pixel, so
//    ink spanning [a, b) in continuous canvas coordinates darkens the canvas pixels a - g .. b - 1 + g,
//    g = 1 - 1/k for k picture pixels per canvas pixel (g = 0 for a picture shown at its own size).
//  - The scans step by 2 pixels, so a located edge moves in steps of 2 against the printed mark:
//    each mark is placed in the middle of the range of positions that give the same scan stop, which
//    leaves a quantisation error of up to 1 pixel either way.
//  - A scan at 99% or 101% shifts cell k of a grid by k cell pitches times 1% against the readers'
//    cells, which never change size (their quotients sit mid-way in their range).
#include "form/FormLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "form/BoxPlacement.h"

namespace marksheet {

namespace {

// How far JPEG blur lightens the edge of a black mark past the corner test, in picture pixels.
constexpr double MarkErosion = 0.5;
// The top-left marks sit this much (canvas pixels) above the middle of the positions that stop their
// scan at the same row. Printed small, a form's upper marks move down towards the page centre while
// its lower rows move up against the readers' cells; a row's box drifting upward loses ties (they
// go to the upper row), so the mark keeps its scan stop longer in that direction.
constexpr double TopMarkLead = 0.25;
// Least distance between the number grid's located bottom edge and the answer grid's top edge:
// two quantisation steps and a 1% change of their distance.
constexpr int GridGap = 5;
// Text bands above the number grid.
constexpr double HeadingHeight = 7;
constexpr double MinimumTitleHeight = 12;
// Largest pitches worth using: beyond them boxes only grow wide, not safer.
constexpr int MaxNumberColumnWidth = 16;
constexpr int MaxAnswerColumnWidth = 40;
constexpr int MaxNumberRowHeight = 12;

// The answer grid's row height is its truncated quotient plus one; the number grid's is not.
constexpr int NumberRowExtra = 0;
constexpr int AnswerRowExtra = 1;

// Scan stops lie on the scans' lattice of ScanStep (all windows start on even pixels).
int FloorEven(double v) {
    return ScanStep * static_cast<int>(std::floor(v / ScanStep));
}
int CeilEven(double v) {
    return ScanStep * static_cast<int>(std::ceil(v / ScanStep));
}

// A range of even scan stops.
struct StopRange {
    int lo = 0, hi = -1;
    bool Empty() const { return lo > hi; }
    StopRange Clamp(double minValue, double maxValue) const {
        return {std::max(lo, CeilEven(minValue)), std::min(hi, FloorEven(maxValue))};
    }
};

StopRange XStops(const CornerScan& scan, int margin) {
    return {CeilEven(std::min(scan.xStart, scan.xEnd) + margin),
            FloorEven(std::max(scan.xStart, scan.xEnd) - margin)};
}
StopRange YStops(const CornerScan& scan, int margin) {
    return {CeilEven(scan.yStart + margin), FloorEven(scan.yEnd - margin)};
}

// The spare part of a located span beyond `count` whole cells that sits mid-way in the range the
// truncated quotient allows (0 .. count - 1), with the parity the scan offsets force on the span.
int MidSpare(int count, int pitchTimesCount, int spanParity) {
    const double mid = (count - 1) / 2.0;
    int best = 0;
    double bestDistance = std::numeric_limits<double>::max();
    for (int spare = 0; spare < count; ++spare) {
        if (((pitchTimesCount + spare) & 1) != spanParity) continue;
        const double d = std::abs(spare - mid);
        if (d < bestDistance - 1e-9 || (std::abs(d - bestDistance) < 1e-9 && spare > best)) {
            best = spare;
            bestDistance = d;
        }
    }
    return best;
}

// Corner marks, in continuous canvas coordinates, for a scan stop (x, y). Each is placed in the
// middle of the positions that stop the scan at the same point and sized so that its confirming
// samples stay dark, and it stays clear of the grid's cells, within one pixel of quantisation.
// ex and ey allow for the JPEG blur that lightens a mark's outermost pixels past the strict corner
// test, most where a picture is shown at its own size.
CanvasArea TopLeftMark(int x, int y, double width, double height, double gx, double gy, double ex,
                       double ey) {
    const double left = x - ScanStep / 2.0 + gx - ex;
    const double top = y - ScanStep / 2.0 + gy - ey - TopMarkLead;
    return {left, top, left + width, top + height};
}
CanvasArea BottomRightMark(int x, int y, double width, double height, double gx, double gy, double ex,
                           double ey) {
    const double right = x + 1 + ScanStep / 2.0 - gx + ex;
    const double top = y - ScanStep / 2.0 + gy - ey;
    return {right - width, top, right, top + height};
}

// One grid as the readers see it: its two corner scans, its cells, and its mark sizes (canvas pixels
// for a picture shown at its own size, g = 0).
struct GridShape {
    const CornerScan& topLeft;
    const CornerScan& bottomRight;
    int columns = 0, rows = 0;
    int rowExtra = 0;  ///< added to the truncated quotient to give the row height
    double topLeftMarkWidth = 0, topLeftMarkHeight = 0;
    double bottomRightMarkWidth = 0, bottomRightMarkHeight = 0;
};

// Fills in a grid from its four scan stops.
GridForm MakeGrid(const GridShape& shape, int xTopLeft, int yTopLeft, int xBottomRight, int yBottomRight,
                  double gx, double gy, double ex, double ey) {
    GridForm grid;
    grid.columns = shape.columns;
    grid.rows = shape.rows;
    grid.topLeftScanX = xTopLeft;
    grid.topLeftScanY = yTopLeft;
    grid.bottomRightScanX = xBottomRight;
    grid.bottomRightScanY = yBottomRight;
    RegionGrid& r = grid.located;
    r.left = xTopLeft + shape.topLeft.edgeDx;
    r.top = yTopLeft + shape.topLeft.edgeDy;
    r.right = xBottomRight + shape.bottomRight.edgeDx;
    r.bottom = yBottomRight + shape.bottomRight.edgeDy;
    r.columnWidth = (r.right - r.left) / shape.columns;
    r.rowHeight = (r.bottom - r.top) / shape.rows + shape.rowExtra;
    grid.topLeftMark = TopLeftMark(xTopLeft, yTopLeft, shape.topLeftMarkWidth - 2 * gx,
                                   shape.topLeftMarkHeight - 2 * gy, gx, gy, ex, ey);
    grid.bottomRightMark = BottomRightMark(xBottomRight, yBottomRight, shape.bottomRightMarkWidth - 2 * gx,
                                           shape.bottomRightMarkHeight - 2 * gy, gx, gy, ex, ey);
    return grid;
}

// What a paper gives every placement on the canvas: how the shrink darkens (g) and JPEG erodes (e)
// printed ink across and down, the printable area, and the margin kept inside every scan window.
struct PaperFrame {
    double gx = 0, gy = 0;
    double ex = 0, ey = 0;
    CanvasArea printable;
    int margin = 0;
};

// The scan stops, down the canvas, of the four corner marks.
struct VerticalStops {
    int numberTopLeft = 0, numberBottomRight = 0, answerTopLeft = 0, answerBottomRight = 0;
};

// The scan stops, across the canvas, of one grid's two corner marks.
struct HorizontalStops {
    int topLeft = 0, bottomRight = 0;
};

// Vertical placement: the largest answer rows, then the largest number rows, that fit one above the
// other; among the placements of those pitches the one whose scan stops lie nearest the middle of
// their windows.
std::variant<VerticalStops, FormProblem> PlaceVertically(const PaperFrame& frame, const GridShape& number,
                                                         const GridShape& answer) {
    const CanvasArea& pa = frame.printable;
    const double gy = frame.gy, ey = frame.ey;
    // Scan stops allowed by the windows (with margin) and by the printable area for the marks.
    auto topLeftY = [&](const CornerScan& scan) {
        return YStops(scan, frame.margin).Clamp(pa.top + ScanStep / 2.0 - gy + ey + TopMarkLead, 1e9);
    };
    auto bottomY = [&](const CornerScan& scan, double markHeight) {
        return YStops(scan, frame.margin)
            .Clamp(pa.top + ScanStep / 2.0 - gy + ey,
                   pa.bottom + ScanStep / 2.0 - gy + ey - (markHeight - 2 * gy));
    };
    const int numberSpanParity = ((number.bottomRight.edgeDy - number.topLeft.edgeDy) % 2 + 2) % 2;
    const int answerSpanParity = ((answer.bottomRight.edgeDy - answer.topLeft.edgeDy) % 2 + 2) % 2;
    const StopRange ntlY =
        topLeftY(number.topLeft)
            .Clamp(pa.top + MinimumTitleHeight + HeadingHeight - number.topLeft.edgeDy, 1e9);
    const StopRange nbrY = bottomY(number.bottomRight, number.bottomRightMarkHeight);
    const StopRange atlY = topLeftY(answer.topLeft);
    const StopRange abrY = bottomY(answer.bottomRight, answer.bottomRightMarkHeight);
    if (ntlY.Empty() || nbrY.Empty() || atlY.Empty() || abrY.Empty()) return FormProblem::NoRoomForMarks;

    std::optional<VerticalStops> vertical;
    for (int answerRow = 20; answerRow >= 5 && !vertical; --answerRow) {
        const int answerQuotient = answerRow - answer.rowExtra;
        const int answerSpan = answer.rows * answerQuotient +
                               MidSpare(answer.rows, answer.rows * answerQuotient, answerSpanParity);
        for (int numberRow = MaxNumberRowHeight; numberRow >= 5 && !vertical; --numberRow) {
            const int numberQuotient = numberRow - number.rowExtra;
            const int numberSpan = number.rows * numberQuotient +
                                   MidSpare(number.rows, number.rows * numberQuotient, numberSpanParity);
            // Answer top as high as the number grid above it allows; then, with room to spare, move
            // each grid towards the middle of its windows.
            auto answerFits = [&](int atl) {
                const int top = atl + answer.topLeft.edgeDy;
                const int bottom = top + answerSpan;
                const int abr = bottom - answer.bottomRight.edgeDy;
                if (abr < abrY.lo || abr > abrY.hi || atl < atlY.lo || atl > atlY.hi) return false;
                // The lowest boxes stay printable.
                return top + answer.rows * answerRow - BoxSpare <= pa.bottom;
            };
            auto numberFits = [&](int ntl) {
                const int top = ntl + number.topLeft.edgeDy;
                const int nbr = top + numberSpan - number.bottomRight.edgeDy;
                return ntl >= ntlY.lo && ntl <= ntlY.hi && nbr >= nbrY.lo && nbr <= nbrY.hi;
            };
            auto numberBottom = [&](int ntl) { return ntl + number.topLeft.edgeDy + numberSpan; };
            std::optional<VerticalStops> best;
            double bestScore = std::numeric_limits<double>::max();
            for (int ntl = ntlY.lo; ntl <= ntlY.hi; ntl += ScanStep) {
                if (!numberFits(ntl)) continue;
                for (int atl = atlY.lo; atl <= atlY.hi; atl += ScanStep) {
                    if (atl + answer.topLeft.edgeDy < numberBottom(ntl) + GridGap || !answerFits(atl))
                        continue;
                    const int nbr = numberBottom(ntl) - number.bottomRight.edgeDy;
                    const int abr = atl + answer.topLeft.edgeDy + answerSpan - answer.bottomRight.edgeDy;
                    // Distance of each scan stop from the middle of its window.
                    auto off = [](int stop, const CornerScan& s) {
                        return std::abs(stop - (s.yStart + s.yEnd) / 2.0);
                    };
                    const double score = std::max({off(ntl, number.topLeft), off(nbr, number.bottomRight),
                                                   off(atl, answer.topLeft), off(abr, answer.bottomRight)});
                    if (score < bestScore) {
                        bestScore = score;
                        best = VerticalStops{.numberTopLeft = ntl,
                                             .numberBottomRight = nbr,
                                             .answerTopLeft = atl,
                                             .answerBottomRight = abr};
                    }
                }
            }
            vertical = best;
        }
    }
    if (!vertical) return FormProblem::TooShortForGrids;
    return *vertical;
}

// Horizontal placement of one grid: the widest cells (up to maxPitch) that fit between its two marks,
// the grid centred between the ranges its marks allow.
std::optional<HorizontalStops> PlaceHorizontally(const PaperFrame& frame, const GridShape& shape,
                                                 int maxPitch) {
    const CanvasArea& pa = frame.printable;
    const double gx = frame.gx, ex = frame.ex;
    const StopRange tl = XStops(shape.topLeft, frame.margin).Clamp(pa.left + ScanStep / 2.0 - gx + ex, 1e9);
    const StopRange br =
        XStops(shape.bottomRight, frame.margin).Clamp(-1e9, pa.right - 1 - ScanStep / 2.0 + gx - ex);
    if (tl.Empty() || br.Empty()) return std::nullopt;
    const int parity = ((shape.bottomRight.edgeDx - shape.topLeft.edgeDx) % 2 + 2) % 2;
    for (int pitch = maxPitch; pitch >= 4; --pitch) {
        const int span = shape.columns * pitch + MidSpare(shape.columns, shape.columns * pitch, parity);
        const int distance = span + shape.topLeft.edgeDx - shape.bottomRight.edgeDx;  // xbr - xtl
        double bestScore = std::numeric_limits<double>::max();
        std::optional<HorizontalStops> found;
        for (int a = tl.lo; a <= tl.hi; a += ScanStep) {
            const int b = a + distance;
            if (b < br.lo || b > br.hi) continue;
            const double score = std::abs((a - tl.lo) - (br.hi - b));
            if (score < bestScore) {
                bestScore = score;
                found = HorizontalStops{.topLeft = a, .bottomRight = b};
            }
        }
        if (found) return found;
    }
    return std::nullopt;
}

}  // namespace

CanvasArea GridForm::Cell(int column, int row) const {
    // The readers' own cell box: the printed cell is the cell they read.
    const CellBox box = CellBoxOf(located, column, row);
    return {.left = static_cast<double>(box.x0),
            .top = static_cast<double>(box.y0),
            .right = static_cast<double>(box.x1),
            .bottom = static_cast<double>(box.y1)};
}

CanvasArea GridForm::Box(int column, int row) const {
    const CanvasArea cell = Cell(column, row);
    return {cell.left + boxLeft, cell.top + boxTop, cell.left + boxLeft + boxWidth,
            cell.top + boxTop + boxHeight};
}

CanvasArea GridForm::PrintedArea() const {
    const CanvasArea first = Box(1, 1);
    const CanvasArea last = Box(columns, rows);
    return {first.left, first.top, last.right, last.bottom};
}

std::variant<FormLayout, FormError> ComputeFormLayout(const FormPaper& paper) {
    auto refuse = [&](FormProblem problem) {
        return FormError{.problem = problem, .subject = DescribePaper(paper), .detail = {}};
    };
    if (paper.width < 1 || paper.height < 1 || !(paper.dpi > 0)) return refuse(FormProblem::PaperWithoutSize);
    FormLayout layout;
    layout.paper = paper;
    layout.placement = PlacePicture(paper.width, paper.height, CanvasWidth, CanvasHeight);
    const PicturePlacement& p = layout.placement;
    if (p.width < 1 || p.height < 1) return refuse(FormProblem::TooNarrowToShow);
    layout.pixelsPerCanvasX = static_cast<double>(paper.width) / p.width;
    layout.pixelsPerCanvasY = static_cast<double>(paper.height) / p.height;
    const double gx = 1 - 1 / layout.pixelsPerCanvasX;
    const double gy = 1 - 1 / layout.pixelsPerCanvasY;
    const double ex = MarkErosion / layout.pixelsPerCanvasX;
    const double ey = MarkErosion / layout.pixelsPerCanvasY;
    const double perMmX = paper.dpi / MillimetresPerInch / layout.pixelsPerCanvasX;
    const double perMmY = paper.dpi / MillimetresPerInch / layout.pixelsPerCanvasY;
    layout.printable = {p.x + PrinterRimMillimetres * perMmX, p.y + PrinterRimMillimetres * perMmY,
                        p.x + p.width - PrinterRimMillimetres * perMmX,
                        p.y + p.height - PrinterRimMillimetres * perMmY};
    const CanvasArea& pa = layout.printable;
    const int margin = std::max(
        MinimumWindowMargin, static_cast<int>(std::ceil(ScannerShiftMillimetres * std::max(perMmX, perMmY))));
    layout.windowMargin = margin;

    // Mark sizes at g = 0 follow from the confirming samples and the edge offsets (see the marks'
    // comment): the top-left marks reach past their farthest confirming sample and end before the
    // grid's first cell; the bottom-right marks reach back past theirs.
    const GridShape numberShape{
        .topLeft = NumberTopLeftScan,
        .bottomRight = NumberBottomRightScan,
        .columns = NumberColumns,
        .rows = NumberRows,
        .rowExtra = NumberRowExtra,
        .topLeftMarkWidth = NumberTopLeftScan.edgeDx + 0.0,
        .topLeftMarkHeight = NumberTopLeftScan.confirmDy[0] + 9.0,
        .bottomRightMarkWidth = -NumberBottomRightScan.confirmDx[0] + 5.0,
        .bottomRightMarkHeight = NumberBottomRightScan.confirmDy[0] + 7.0,
    };
    const GridShape answerShape{
        .topLeft = AnswerTopLeftScan,
        .bottomRight = AnswerBottomRightScan,
        .columns = AnswerColumns,
        .rows = AnswerRows,
        .rowExtra = AnswerRowExtra,
        .topLeftMarkWidth = AnswerTopLeftScan.edgeDx - 1.0,
        .topLeftMarkHeight = std::max(AnswerTopLeftScan.confirmDy[0], AnswerTopLeftScan.confirmDy[1]) + 6.0,
        .bottomRightMarkWidth =
            -std::min(AnswerBottomRightScan.confirmDx[0], AnswerBottomRightScan.confirmDx[1]) + 5.0,
        .bottomRightMarkHeight =
            std::max(AnswerBottomRightScan.confirmDy[0], AnswerBottomRightScan.confirmDy[1]) + 5.0,
    };

    const PaperFrame frame{.gx = gx, .gy = gy, .ex = ex, .ey = ey, .printable = pa, .margin = margin};
    const auto vertical = PlaceVertically(frame, numberShape, answerShape);
    if (const auto* problem = std::get_if<FormProblem>(&vertical)) return refuse(*problem);
    const VerticalStops& y = std::get<VerticalStops>(vertical);
    const auto answerX = PlaceHorizontally(frame, answerShape, MaxAnswerColumnWidth);
    const auto numberX = PlaceHorizontally(frame, numberShape, MaxNumberColumnWidth);
    if (!answerX || !numberX) return refuse(FormProblem::TooNarrowForGrids);

    layout.number = MakeGrid(numberShape, numberX->topLeft, y.numberTopLeft, numberX->bottomRight,
                             y.numberBottomRight, gx, gy, ex, ey);
    layout.answer = MakeGrid(answerShape, answerX->topLeft, y.answerTopLeft, answerX->bottomRight,
                             y.answerBottomRight, gx, gy, ex, ey);
    PlaceBoxes(layout.number, gx, gy, NumberTopLeftScan.edgeDx, NumberTopLeftScan.edgeDy);
    PlaceBoxes(layout.answer, gx, gy, AnswerTopLeftScan.edgeDx, AnswerTopLeftScan.edgeDy);

    // Text around the grids.
    const double numberTop = layout.number.located.top;
    layout.numberHeading = {layout.number.topLeftMark.left, numberTop - HeadingHeight - 1, pa.right,
                            std::min<double>(numberTop - 1, layout.number.topLeftMark.top - 0.5)};
    // Black text stays out of the corner windows.
    layout.title = {pa.left, pa.top, pa.right,
                    std::min<double>(layout.numberHeading.top - 1, NumberTopLeftScan.yStart - 1)};
    layout.details = {
        pa.left, layout.numberHeading.top,
        std::min<double>(NumberTopLeftScan.xStart - 2, layout.number.topLeftMark.left - 4),
        std::min<double>(layout.answer.located.top - 3,
                         std::min<double>(AnswerTopLeftScan.yStart, layout.answer.topLeftMark.top) - 2)};
    return layout;
}

}  // namespace marksheet
