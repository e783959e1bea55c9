// The dark-keeping shrink: a picture made smaller so that thin dark ink keeps its darkness, whole or
// row by row as a decoder gives the rows.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "picture/Picture.h"

namespace marksheet {

/// Shrinks a picture to width x height; each shown pixel takes, per channel, the minimum of the
/// source pixels that fall on it, so thin dark ink keeps its darkness.
std::vector<CanvasColour> ShrinkKeepingDark(const Picture& picture, int width, int height);

/// The same shrink made row by row as a picture is decoded, so that a large scan is never held
/// whole: give the source rows top first to AddRow; after the last, Take returns the shown pixels.
class DarkKeepingShrink {
public:
    DarkKeepingShrink(int sourceWidth, int sourceHeight, int width, int height);
    /// Row y of the source (sourceWidth values); y counts up from 0 without gaps.
    void AddRow(int y, const CanvasColour* row);
    std::vector<CanvasColour> Take() { return std::move(out); }

private:
    // Source span [begin, end) of shown column or row i: every source pixel that overlaps it.
    static std::pair<int, int> Span(int i, int shown, int source);
    void FinishRow(int shownRow, const std::uint8_t* folded);

    int sourceWidth, sourceHeight, width, height;
    std::vector<std::pair<int, int>> columns;  // source columns of each shown column
    // Per shown column, where its minimum is read: the table level and the byte offsets of the two
    // overlapping runs that cover its source columns (worked out once, not per row).
    struct ColumnReads {
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        int level = 0;
    };
    std::vector<ColumnReads> reads;
    // The shown rows that have begun and not ended, oldest first, each with the bytewise minimum
    // of its source rows so far. Without enlargement a source row ends one shown row and begins
    // the next at most, so two suffice; buffers are reused.
    struct OpenRow {
        int shownRow;
        int sourceEnd;
        std::vector<CanvasColour> folded;
    };
    std::vector<OpenRow> open;
    std::vector<std::vector<CanvasColour>> spare;
    int nextShownRow = 0;
    // Minimums over runs of 2, 4, 8 ... source columns of the shown row being finished (level 0 is
    // the folded row itself); levelCount levels cover the longest column span.
    int levelCount = 1;
    std::vector<std::vector<std::uint8_t>> levels;
    std::vector<CanvasColour> out;
};

}  // namespace marksheet
