// Grid geometry and overlay: the cell size of each grid and the lines drawn over it.
#include "recognition/GridGeometry.h"

#include "base/Truncate.h"
#include "recognition/Brightness.h"
#include "recognition/CornerSearch.h"
#include "recognition/SheetGeometry.h"

namespace marksheet {

CellSize NumberCellSize(const RegionGrid& grid) {
    // Both spans are taken in 64 bits, so edges far apart cannot overflow. A right edge left of
    // the left edge gives a negative span. The division truncates toward zero, e.g. a span of 95
    // gives a column width of 10.
    const std::int64_t width = std::int64_t{grid.right} - grid.left;
    const std::int64_t height = std::int64_t{grid.bottom} - grid.top;
    return {static_cast<std::int32_t>(width / NumberColumns), static_cast<std::int32_t>(height / NumberRows)};
}

CellSize AnswerCellSize(const RegionGrid& grid) {
    const std::int64_t width = std::int64_t{grid.right} - grid.left;
    const std::int64_t height = std::int64_t{grid.bottom} - grid.top;
    // The 1 is added to the fraction before truncating: a span of 339 gives 9.97 + 1 = 10.97,
    // truncated to 10.
    return {static_cast<std::int32_t>(width / AnswerColumns),
            Truncate(static_cast<double>(height) / AnswerRows + 1.0)};
}

int DarkestRow(SheetSurface& surface, const RegionGrid& grid, CanvasPoint top, std::span<int> counts,
               ColumnMarker marker) {
    int bestRow = 0;
    int bestCount = 0;
    // counts.size() sets how many rows are scored, and an empty span returns 0. The boxes are
    // inclusive at both ends, so rows r and r + 1 both sample the line top.y + r x rowHeight when
    // the lattice lands on it.
    for (int row = 1; row <= static_cast<int>(counts.size()); ++row) {
        const int count = CountDarkSamples(surface, top.x, top.y + (row - 1) * grid.rowHeight,
                                           top.x + grid.columnWidth, top.y + row * grid.rowHeight);
        if (marker == ColumnMarker::Draw) surface.DrawPoint(top.x, top.y, CellMarkerColour);
        counts[static_cast<std::size_t>(row - 1)] = count;
        if (count > bestCount) {
            bestCount = count;
            bestRow = row;
        }
    }
    return bestRow;
}

void DrawGridLines(SheetSurface& surface, int left, int top, int right, int bottom, int rowHeight,
                   int rowCount, int columnWidth, int columnCount) {
    for (int i = 1; i <= rowCount; ++i)
        surface.DrawLine(left, top + i * rowHeight, right, top + i * rowHeight);
    for (int j = 1; j <= columnCount; ++j)
        surface.DrawLine(left + j * columnWidth, top, left + j * columnWidth, bottom);
}

namespace {

template <typename FindTopLeft, typename FindBottomRight, typename Size>
CornerFinds Locate(SheetSurface& surface, RegionGrid& grid, FindTopLeft findTopLeft,
                   FindBottomRight findBottomRight, Size size, int rowCount, int columnCount) {
    CornerFinds finds;
    // Each finder writes its edges only on success, so a missed mark keeps the edges of the
    // previous recognition, and the outline and cell size below may mix old and new edges.
    finds.topLeft = findTopLeft(surface, grid);
    finds.bottomRight = findBottomRight(surface, grid);
    surface.DrawRectangle(grid.left, grid.top, grid.right, grid.bottom);
    // The cell size needs all four edges, so it is computed only after both scans. It is stored in
    // grid before the lines are drawn with it.
    const CellSize cell = size(grid);
    grid.columnWidth = cell.columnWidth;
    grid.rowHeight = cell.rowHeight;
    DrawGridLines(surface, grid.left, grid.top, grid.right, grid.bottom, grid.rowHeight, rowCount,
                  grid.columnWidth, columnCount);
    return finds;
}

}  // namespace

CornerFinds LocateNumberGrid(SheetSurface& surface, RegionGrid& numberGrid) {
    return Locate(surface, numberGrid, FindNumberTopLeft, FindNumberBottomRight, NumberCellSize, NumberRows,
                  NumberColumns);
}

CornerFinds LocateAnswerGrid(SheetSurface& surface, RegionGrid& answerGrid) {
    return Locate(surface, answerGrid, FindAnswerTopLeft, FindAnswerBottomRight, AnswerCellSize, AnswerRows,
                  AnswerColumns);
}

}  // namespace marksheet
