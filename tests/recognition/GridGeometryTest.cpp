// Cell sizes of both grids, cell boxes, and the overlay a locator draws.
#include <gtest/gtest.h>

#include "recognition/GridGeometry.h"
#include "tests/support/SheetDrawing.h"

namespace marksheet {
namespace {

using namespace testing;

// Number cells measure width / 9 by height / 10, e.g. 180 / 9 = 20 and 150 / 10 = 15. Answer cells
// measure width / 23 by (height + 34) / 34, so a height of 360 gives 11 and 34 gives 2. Division
// truncates toward zero, which sets the negative rows: -137 / 10 = -13 and (-137 + 34) / 34 = -3.
TEST(GridGeometry, CellSizes) {
    struct Case {
        const char* name;
        RegionGrid edges;
        CellSize number, answer;
    };
    const Case cases[] = {
        {"NumberExample", {195, 40, 375, 190}, {20, 15}, {7, 5}},
        {"AnswerExample", {15, 137, 385, 497}, {370 / 9, 36}, {16, 11}},
        {"AnswerHeight340AddsOne", {15, 137, 385, 477}, {41, 34}, {16, 11}},
        {"AnswerHeightMultipleOf34", {15, 137, 385, 171}, {41, 3}, {16, 2}},
        {"AllZero", {0, 0, 0, 0}, {0, 0}, {0, 1}},
        {"OnlyTopLeftFound", {195, 40, 0, 0}, {-21, -4}, {-8, 0}},
        {"AnswerHeightMinus1", {0, 1, 0, 0}, {0, 0}, {0, 0}},
        {"AnswerHeightMinus33", {0, 33, 0, 0}, {0, -3}, {0, 0}},
        {"AnswerHeightMinus34", {0, 34, 0, 0}, {0, -3}, {0, 0}},
        {"AnswerHeightMinus68", {0, 68, 0, 0}, {0, -6}, {0, -1}},
        {"AnswerHeightMinus137", {15, 137, 0, 0}, {-1, -13}, {0, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NumberCellSize(c.edges), c.number);
        EXPECT_EQ(AnswerCellSize(c.edges), c.answer);
    }
}

TEST(GridAddress, BlocksQuestionsAndDigitsLandOnTheirCells) {
    const RegionGrid answers = LocatedAnswer(AnswerEdges);  // left 15, top 137, cells 16 x 11
    const RegionGrid number = LocatedNumber(NumberEdges);   // left 195, top 40, cells 20 x 15
    struct Case {
        const char* name;
        CanvasPoint at, expected;
    };
    // A block's origin moves 6 columns per block column and 7 rows per block row, with four blocks
    // to a block row. So block 5 starts the second block row, and block 20 sits in block row 5,
    // column 4.
    const Case cases[] = {
        {"firstBlock", AnswerBlockOrigin(answers, 1), {.x = 15, .y = 137}},
        {"secondBlockAfterAGapColumn", AnswerBlockOrigin(answers, 2), {.x = 15 + 6 * 16, .y = 137}},
        {"fifthBlockBelowAGapRow", AnswerBlockOrigin(answers, 5), {.x = 15, .y = 137 + 7 * 11}},
        {"lastBlock", AnswerBlockOrigin(answers, 20), {.x = 15 + 18 * 16, .y = 137 + 28 * 11}},
        {"question7IsTheSecondColumnOfBlock2", QuestionOrigin(answers, 7), {.x = 15 + 7 * 16, .y = 137}},
        {"question100IsTheLastColumn", QuestionOrigin(answers, 100), {.x = 15 + 22 * 16, .y = 137 + 28 * 11}},
        {"firstDigit", NumberColumnOrigin(number, 1), {.x = 195, .y = 40}},
        {"lastDigit", NumberColumnOrigin(number, 9), {.x = 195 + 8 * 20, .y = 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.at, c.expected);
    }
    // Every question must map back to itself from its block row, block column and place within the
    // block.
    for (int question = 1; question <= QuestionCount; ++question) {
        const int block = AnswerBlockOf(question);
        EXPECT_EQ(QuestionNumber(AnswerBlockRowOf(block), AnswerBlockColumnOf(block),
                                 (question - 1) % QuestionsPerBlock + 1),
                  question);
        // The option rows of a question are the rows below its number cell, in its own column.
        const CellBox option = CellBoxOf(answers, AnswerGridColumn(question), AnswerGridRow(question, 6));
        EXPECT_EQ(option.x0, QuestionOrigin(answers, question).x);
        EXPECT_EQ(option.y0, QuestionOrigin(answers, question).y + 5 * answers.rowHeight);
    }
}

TEST(GridGeometry, CellBoxesShareTheirEdges) {
    const RegionGrid grid = LocatedNumber(NumberEdges);
    // Cells are 1-based: cell (2, 1) starts at 195 + 20 = 215, exactly where cell 1 ends, and cell
    // (9, 10) ends on the grid's right and bottom edges.
    EXPECT_EQ(CellBoxOf(grid, 1, 1), (CellBox{195, 40, 215, 55}));
    EXPECT_EQ(CellBoxOf(grid, 2, 1), (CellBox{215, 40, 235, 55}));
    EXPECT_EQ(CellBoxOf(grid, 9, 10), (CellBox{355, 175, 375, 190}));
}

// The overlay draws the outline first, then one horizontal line per row from the top down, then
// one vertical line per column from the left. The lines step by the cell size regardless of where
// the edges lie.
std::vector<SurfaceOp> ExpectedOverlay(const RegionGrid& g, int rows, int columns) {
    std::vector<SurfaceOp> ops{{SurfaceOp::Rectangle, g.left, g.top, g.right, g.bottom}};
    for (int i = 1; i <= rows; ++i)
        ops.push_back({SurfaceOp::Line, g.left, g.top + i * g.rowHeight, g.right, g.top + i * g.rowHeight});
    for (int j = 1; j <= columns; ++j)
        ops.push_back(
            {SurfaceOp::Line, g.left + j * g.columnWidth, g.top, g.left + j * g.columnWidth, g.bottom});
    return ops;
}

TEST(GridGeometry, NumberGridOverlay) {
    auto canvas = WhiteCanvas();
    DrawGridCorners(*canvas, NumberTopLeftScan, NumberBottomRightScan, NumberEdges);
    RecordingSurface surface(canvas.get());
    RegionGrid grid;
    const CornerFinds finds = LocateNumberGrid(surface, grid);
    EXPECT_TRUE(finds.topLeft && finds.bottomRight);
    EXPECT_EQ(grid, (RegionGrid{195, 40, 375, 190, 20, 15}));
    const auto drawings = surface.Drawings();
    // With ten rows and nine columns, ops 1..10 are the horizontals and ops 11..19 the verticals.
    EXPECT_EQ(drawings, ExpectedOverlay(grid, 10, 9));
    // Horizontal lines at y = 55, 70, ..., 190 (the tenth on the bottom edge); verticals at x = 215 .. 375.
    EXPECT_EQ(drawings[1].y1, 55);
    EXPECT_EQ(drawings[10].y1, 190);
    EXPECT_EQ(drawings[11].x1, 215);
    EXPECT_EQ(drawings[19].x1, 375);
    // The overlay is what a later read sees: the pen's green on the outline's first pixel.
    EXPECT_EQ(canvas->ReadPixel(195, 40), PenColour);
}

TEST(GridGeometry, AnswerGridOverlayReachesPastTheBottomEdge) {
    auto canvas = WhiteCanvas();
    DrawGridCorners(*canvas, AnswerTopLeftScan, AnswerBottomRightScan, AnswerEdges);
    RecordingSurface surface(canvas.get());
    RegionGrid grid;
    LocateAnswerGrid(surface, grid);
    EXPECT_EQ(grid, (RegionGrid{15, 137, 385, 497, 16, 11}));
    const auto drawings = surface.Drawings();
    // The answer grid has thirty-four rows and twenty-three columns.
    EXPECT_EQ(drawings, ExpectedOverlay(grid, 34, 23));
    // The last horizontal line sits at 137 + 34 × 11 = 511.
    EXPECT_EQ(drawings[34].y1, 511);     // the last horizontal line, past the canvas's last row
    // The last vertical line sits at 15 + 23 × 16 = 383.
    EXPECT_EQ(drawings.back().x1, 383);  // the last vertical line, short of the right edge
    EXPECT_EQ(drawings.back().y2, 497);
}

TEST(GridGeometry, UnfoundGridIsStillDrawnFromTheRecordAsItStands) {
    // Never found: every line starts and ends at one point; the answer grid's rows are 1 pixel high.
    {
        // A surface with no canvas never yields a corner, so both records keep their zero edges.
        RecordingSurface surface;
        RegionGrid number, answer;
        const CornerFinds finds = LocateNumberGrid(surface, number);
        EXPECT_FALSE(finds.topLeft || finds.bottomRight);
        LocateAnswerGrid(surface, answer);
        EXPECT_EQ(number, RegionGrid{});
        // The answer row height is (0 + 34) / 34 = 1, even with zero edges.
        EXPECT_EQ(answer, (RegionGrid{0, 0, 0, 0, 0, 1}));
        auto expected = ExpectedOverlay(number, 10, 9);
        const auto answerOverlay = ExpectedOverlay(answer, 34, 23);
        expected.insert(expected.end(), answerOverlay.begin(), answerOverlay.end());
        EXPECT_EQ(surface.Drawings(), expected);
        // The number overlay takes 1 + 10 + 9 = 20 ops, so op 54 is the answer grid's 34th
        // horizontal line, at y = 34 × 1.
        EXPECT_EQ(surface.Drawings()[20 + 34], (SurfaceOp{SurfaceOp::Line, 0, 34, 0, 34}));
    }
    // Found once, then missing: the previous edges are used and the grid drawn again in full.
    auto canvas = WhiteCanvas();
    DrawGridCorners(*canvas, NumberTopLeftScan, NumberBottomRightScan, NumberEdges);
    RegionGrid grid;
    LocateNumberGrid(*canvas, grid);
    RecordingSurface blank;
    // On a failed search the record keeps the edges and cell sizes of the last find, and the
    // overlay is drawn from them.
    const CornerFinds finds = LocateNumberGrid(blank, grid);
    EXPECT_FALSE(finds.topLeft || finds.bottomRight);
    EXPECT_EQ(grid, (RegionGrid{195, 40, 375, 190, 20, 15}));
    EXPECT_EQ(blank.Drawings(), ExpectedOverlay(grid, 10, 9));
}

}  // namespace
}  // namespace marksheet
