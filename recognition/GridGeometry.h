// Grid geometry: cell sizes from the located edges, cell boxes, and the overlay drawn over a grid.
#pragma once

#include <cstdint>
#include <span>

#include "recognition/GridAddress.h"
#include "recognition/SheetSurface.h"

namespace marksheet {

/// Width and height of one cell.
struct CellSize {
    std::int32_t columnWidth = 0;
    std::int32_t rowHeight = 0;
    friend bool operator==(const CellSize&, const CellSize&) = default;
};

/// Number grid: the edges' spans divided by 9 columns and 10 rows, truncated toward zero.
CellSize NumberCellSize(const RegionGrid& grid);
/// Answer grid: width / 23 truncated; height / 34 + 1 computed as a fraction and truncated after
/// the 1 is added (so a span of 340 gives 11, and a span between -33 and -1 gives 0).
CellSize AnswerCellSize(const RegionGrid& grid);

/// The cell lines of one grid: rowCount horizontal lines at top + i * rowHeight from left to right,
/// then columnCount vertical lines at left + j * columnWidth from top to bottom. No line at i = 0 or
/// j = 0: the outline supplies those.
void DrawGridLines(SheetSurface& surface, int left, int top, int right, int bottom, int rowHeight,
                   int rowCount, int columnWidth, int columnCount);

/// Whether scoring a column sets the cell marker at its top: the readers do, to show the user which
/// column is being read; checks over a finished reading never draw.
enum class ColumnMarker { Draw, None };

/// Scores one column of cells from the top down, the cell of row r being the box from
/// (top.x, top.y + (r - 1) x rowHeight) to (top.x + columnWidth, top.y + r x rowHeight), and returns
/// the row (from 1) with the most dark samples, ties staying with the upper row; 0 when no cell has
/// any. Each count goes to counts (one row per element). With ColumnMarker::Draw the marker is set at
/// `top` after each count, so from the top cell's count on it never stands in for ink of this reading.
int DarkestRow(SheetSurface& surface, const RegionGrid& grid, CanvasPoint top, std::span<int> counts,
               ColumnMarker marker);

/// Which corner marks a locator found this time.
struct CornerFinds {
    bool topLeft = false;
    bool bottomRight = false;
};

/// Scans both corners of the number grid (keeping earlier edges where a mark is not found), draws
/// the outline, sets the cell size and draws the cell lines.
CornerFinds LocateNumberGrid(SheetSurface& surface, RegionGrid& numberGrid);
/// The same for the answer grid.
CornerFinds LocateAnswerGrid(SheetSurface& surface, RegionGrid& answerGrid);

}  // namespace marksheet
