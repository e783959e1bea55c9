// Box placement: the dark span a printed box leaves on the canvas, the lattice samples it covers in
// its own and neighbouring cells, and the search for the largest box that reads under drift.
#include "form/BoxPlacement.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "form/CanvasPixels.h"

namespace marksheet {

namespace {

// The printing tolerance the boxes are placed for: 1% scale.
constexpr double ScaleTolerance = 0.01;
// Allowance for JPEG blur and antialiased edges, in canvas pixels.
constexpr double InkAllowance = 0.25;

// Lattice samples (rows or columns of them) of cell k (0 = the cell itself, -1 and -2 above or to the
// left, +1 and +2 below or to the right) that a dark span covers. A cell's first lattice line lies on
// the readers' dotted overlay, which may hide its samples: counted as hidden for the cell itself and
// as seen for its neighbours, the worst case either way.
int LatticeCount(int pitch, int cell, int darkLo, int darkHi) {
    int count = 0;
    for (int j = 0; 3 * j <= pitch; ++j) {
        const int offset = 3 * j;
        const int at = cell * pitch + offset;
        if (at < darkLo || at > darkHi) continue;
        const bool onLine = offset == 0 || offset == pitch;
        if (cell != 0 || !onLine) ++count;
    }
    return count;
}

// A dark span's lattice samples: in the cell itself, in the two cells before and in the two after.
struct SpanCounts {
    int own = -1;  // -1: not yet counted
    int before = 0, after = 0;
};

SpanCounts CountSpan(int pitch, int darkLo, int darkHi) {
    return {.own = LatticeCount(pitch, 0, darkLo, darkHi),
            .before = LatticeCount(pitch, -1, darkLo, darkHi) + LatticeCount(pitch, -2, darkLo, darkHi),
            .after = LatticeCount(pitch, 1, darkLo, darkHi) + LatticeCount(pitch, 2, darkLo, darkHi)};
}

// Every dark span's counts for one pitch, counted the first time the search below meets the span: it
// meets the same few hundred spans hundreds of thousands of times.
class SpanTable {
public:
    explicit SpanTable(int pitch)
        : pitch(pitch), reach(3 * pitch + 8), counts(static_cast<std::size_t>(2 * reach + 1) * (2 * reach + 1)) {}
    SpanCounts Of(int darkLo, int darkHi) {
        if (darkLo < -reach || darkLo > reach || darkHi < -reach || darkHi > reach)
            return CountSpan(pitch, darkLo, darkHi);
        SpanCounts& c = counts[static_cast<std::size_t>(darkLo + reach) * (2 * reach + 1) +
                               static_cast<std::size_t>(darkHi + reach)];
        if (c.own < 0) c = CountSpan(pitch, darkLo, darkHi);
        return c;
    }

private:
    int pitch, reach;
    std::vector<SpanCounts> counts;
};

// Whether a box at [offset, offset + size) in a cell of the table's pitch, moved by delta, still reads
// in its own cell. Columns are strict: not one sample may fall into a neighbouring cell (a neighbour is
// another question or digit). Rows only need to win: the darkest row of a column is its answer,
// ties going to the upper row.
bool BoxReads(SpanTable& spans, double g, double offset, double size, double delta, bool strict) {
    const auto [lo, hi] = DarkenedSpan(offset + delta, offset + size + delta, g);
    const SpanCounts c = spans.Of(lo, hi);
    if (c.own < 1) return false;
    if (strict) return c.before == 0 && c.after == 0;
    return c.own > c.before && c.own >= c.after;
}

// The largest drift (both ways, in steps of 0.05) under which the box still reads.
double BoxTolerance(SpanTable& spans, int pitch, double g, double offset, double size, bool strict) {
    double tolerance = -1;
    for (double t = 0; t <= pitch; t += 0.05) {
        if (!BoxReads(spans, g, offset, size, t, strict) || !BoxReads(spans, g, offset, size, -t, strict))
            break;
        tolerance = t;
    }
    return tolerance;
}

}  // namespace

// Places a box in a cell, keeping BoxSpare to the cell's edges: the largest box whose tolerance
// reaches the drift needed, or, where no box reaches it, comes within a quarter pixel of the best
// tolerance any box reaches (a larger box holds more samples of a hand-filled mark).
BoxPlace PlaceBox(int pitch, double g, double needed, bool strict) {
    SpanTable spans(pitch);
    std::vector<BoxPlace> places;
    double bestTolerance = -1;
    constexpr double Step = 0.25;
    for (double offset = BoxSpare; offset <= pitch - BoxSpare - 2; offset += Step) {
        for (double size = 2; offset + size <= pitch - BoxSpare + 1e-9; size += Step) {
            const double t = BoxTolerance(spans, pitch, g, offset, size, strict);
            if (t < 0) continue;
            places.push_back({offset, size, t});
            bestTolerance = std::max(bestTolerance, t);
        }
    }
    const double enough = std::min(needed, bestTolerance) - (bestTolerance < needed ? 0.25 : 0.0);
    BoxPlace best;
    for (const BoxPlace& p : places) {
        if (p.tolerance < enough - 1e-9) continue;
        if (p.size > best.size + 1e-9 ||
            (std::abs(p.size - best.size) < 1e-9 && p.tolerance > best.tolerance))
            best = p;
    }
    return best;
}

void PlaceBoxes(GridForm& grid, double gx, double gy, int markToGridX, int markToGridY) {
    const RegionGrid& r = grid.located;
    const double neededX =
        1 + ScaleTolerance * (std::abs(markToGridX) + grid.columns * r.columnWidth) + InkAllowance;
    const double neededY =
        1 + ScaleTolerance * (std::abs(markToGridY) + grid.rows * r.rowHeight) + InkAllowance;
    const BoxPlace x = PlaceBox(r.columnWidth, gx, neededX, true);
    const BoxPlace y = PlaceBox(r.rowHeight, gy, neededY, false);
    grid.boxLeft = x.offset;
    grid.boxWidth = x.size;
    grid.boxTop = y.offset;
    grid.boxHeight = y.size;
    grid.boxToleranceX = x.tolerance;
    grid.boxToleranceY = y.tolerance;
}

}  // namespace marksheet
