// The answer grid reader: block order, letters per question, ties, the stop after the first
// block without a letter, and both readers running at once on one sheet.
#include <gtest/gtest.h>

#include <thread>

#include "recognition/ReadingChecks.h"
#include "tests/support/SheetDrawing.h"

namespace marksheet {
namespace {

using namespace testing;

// Draws the answer grid's corners and fills rows[q - 1] (0 = nothing) for question q.
void DrawAnswers(SheetSurface& surface, const RegionGrid& edges, const std::vector<int>& rows) {
    // Corner marks are drawn where the answer corner scans look, so the reader locates the grid
    // from these edges just as it would from a printed sheet.
    DrawGridCorners(surface, AnswerTopLeftScan, AnswerBottomRightScan, edges);
    // LocatedAnswer gives the grid with the cell sizes the reader derives, so each fill lands on a
    // cell the reader samples.
    const RegionGrid located = LocatedAnswer(edges);
    // Question q takes rows[q - 1]; a 0 leaves that question's column untouched, and questions
    // past the vector's end stay blank.
    for (int q = 1; q <= static_cast<int>(rows.size()); ++q)
        if (rows[static_cast<std::size_t>(q - 1)] > 0)
            FillAnswer(surface, located, q, rows[static_cast<std::size_t>(q - 1)]);
}

// Rows 2..6 give A..E and row 1 is the question-number row: {2, 6, 1, 4, 3} gives A, E, nothing,
// C, B. Questions 6..10 in block 2 are blank, so reading ends after that block.
TEST(AnswerReader, FirstBlockLettersThenStopAtTheBlankSecondBlock) {
    Sheet sheet;
    DrawAnswers(*sheet.canvas, AnswerEdges, {2, 6, 1, 4, 3});
    const AnswerReading reading = sheet.reader.ReadAnswerGrid();
    EXPECT_EQ(reading.text, "AECB");  // the third question, darkest in row 1, gives no letter
    // There is one append per block read: the first block's letters, then an empty string for the
    // blank block that stopped the reading.
    EXPECT_EQ(sheet.sink.Appends(ResultBox::Answers), (std::vector<std::string>{"AECB", ""}));
    EXPECT_TRUE(sheet.sink.Appends(ResultBox::Number).empty());
    EXPECT_EQ(reading.blocksRead, 2);
    EXPECT_EQ(reading.stoppedAfterBlock, 2);
    EXPECT_EQ(reading.blockTexts[0], "AECB");
    // From the edges 15..385 and 137..497 the column width is 370 / 23 = 16 and the row height is
    // (360 + 34) / 34 = 11.
    EXPECT_EQ(reading.grid, (RegionGrid{15, 137, 385, 497, 16, 11}));
    // Question 3 keeps row 1 even though it gives no letter; the blank questions 6..10 and the
    // unread question 11 hold 0.
    EXPECT_EQ((std::vector<int>(reading.rows.begin(), reading.rows.begin() + 11)),
              (std::vector<int>{2, 6, 1, 4, 3, 0, 0, 0, 0, 0, 0}));
    // The reader keeps the located grid as its record after the read.
    EXPECT_EQ(sheet.reader.AnswerGridRecord(), reading.grid);
}

// A letter pattern that differs from block to block, so the text shows the order of the blocks.
std::vector<int> AllAnswered(int lastOptionRow) {
    // With lastOptionRow 6, (7q + q / 5) % 5 spans 0..4, so every row is an option row 2..6 and
    // never the number row. For example, q = 1 gives row 4, and q = 5 gives 2 + (35 + 1) % 5 = row
    // 3.
    std::vector<int> rows;
    for (int q = 1; q <= QuestionCount; ++q) rows.push_back(2 + (q * 7 + q / 5) % (lastOptionRow - 1));
    return rows;
}

// With option rows only, each question adds exactly one letter, so the expected text has one
// character per question.
std::string Letters(const std::vector<int>& rows) {
    std::string text;
    for (int row : rows) text += OptionLetter(row);
    return text;
}

TEST(AnswerReader, AllHundredQuestionsInBlockOrder) {
    Sheet sheet;
    const std::vector<int> rows = AllAnswered(6);
    DrawAnswers(*sheet.canvas, SheetAnswerEdges, rows);
    const AnswerReading reading = sheet.reader.ReadAnswerGrid();
    EXPECT_EQ(reading.text, Letters(rows));
    EXPECT_EQ(reading.text.size(), 100u);
    const auto appends = sheet.sink.Appends(ResultBox::Answers);
    // Twenty blocks of five questions give one five-letter append per block and none empty, so
    // reading never stops early and stoppedAfterBlock stays false.
    ASSERT_EQ(appends.size(), 20u);
    for (const std::string& text : appends) EXPECT_EQ(text.size(), 5u);
    EXPECT_EQ(reading.blocksRead, 20);
    EXPECT_FALSE(reading.stoppedAfterBlock);
    EXPECT_TRUE(FindBlocksLeftUnread(*sheet.canvas, reading).empty());
    // Markers at every question column's top-left: block rows 7 rows apart, block columns 6 apart.
    const RegionGrid& g = reading.grid;
    // A height of 481 - 187 = 294 gives (294 + 34) / 34 = 9, and the width gives 370 / 23 = 16.
    EXPECT_EQ(g, (RegionGrid{15, 187, 385, 481, 16, 9}));
    // i walks block rows, j block columns and q the question within a block; a cell-marker pixel
    // at each question's top-left shows that the reader sampled that column.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            for (int q = 0; q < 5; ++q)
                EXPECT_EQ(sheet.canvas->ReadPixel(g.left + (6 * j + q) * g.columnWidth,
                                                  g.top + 7 * i * g.rowHeight),
                          CellMarkerColour)
                    << i << j << q;
}

TEST(AnswerReader, BlocksStartWhereTheGapsSayAndAreReadInOrder) {
    auto canvas = WhiteCanvas();
    DrawAnswers(*canvas, SheetAnswerEdges, AllAnswered(6));
    // The canvas sits under a RecordingSurface, so every read and drawing the reader makes is
    // logged in order.
    RecordingSurface surface(canvas.get());
    RecordingSink sink;
    SheetReader reader(surface, sink);
    reader.ReadAnswerGrid();
    // The first read after each question column's marker run is the next column's top-left sample.
    std::vector<std::pair<int, int>> columnStarts;
    // afterPoint starts true so that the first read after the overlay counts as a column start.
    bool afterPoint = true;
    bool overlayDone = false;
    for (const SurfaceOp& op : surface.Ops()) {
        // Reads before the first overlay line or rectangle belong to the corner scans and are
        // skipped; once set, overlayDone stays true.
        if (op.kind == SurfaceOp::Line || op.kind == SurfaceOp::Rectangle) overlayDone = true;
        if (!overlayDone) continue;
        // A Point op is a marker drawing, and the Read that follows it begins the next cell's
        // samples.
        if (op.kind == SurfaceOp::Point)
            afterPoint = true;
        else if (op.kind == SurfaceOp::Read && afterPoint) {
            columnStarts.emplace_back(op.x1, op.y1);
            afterPoint = false;
        }
    }
    // Counting only the first read of each new column: markers come once per cell, so keep each sixth.
    std::vector<std::pair<int, int>> firstCells;
    // Each question column has six cells, the number row and five option rows. So 100 questions
    // give 600 starts, and every sixth start is a question's first cell.
    for (std::size_t n = 0; n < columnStarts.size(); n += 6) firstCells.push_back(columnStarts[n]);
    ASSERT_EQ(firstCells.size(), 100u);
    const int left = 15, top = 187, cw = 16, rh = 9;
    EXPECT_EQ(firstCells[0], std::make_pair(left, top));
    // Index 15 is question 16, the first question of block 4, which sits three block columns of 6
    // cells to the right.
    EXPECT_EQ(firstCells[5 * 3], std::make_pair(left + 18 * cw, top));  // block column 4
    EXPECT_EQ(firstCells[5 * 4], std::make_pair(left, top + 7 * rh));   // block row 2
    EXPECT_EQ(firstCells[5 * 8], std::make_pair(left, top + 14 * rh));  // block row 3
    // Index 84 is question 85, the fifth question of block 17. Block 17 opens block row 5, so the
    // question lies four columns right and 4 × 7 = 28 rows down.
    EXPECT_EQ(firstCells[5 * 16 + 4],
              std::make_pair(left + 4 * cw, top + 28 * rh));  // block row 5, question 5
}

TEST(AnswerReader, ReadingStopsAfterTheFirstBlockWithoutALetter) {
    Sheet sheet;
    std::vector<int> rows = AllAnswered(6);
    // Blanking questions 11..15 makes block 3 the first block without a letter, so reading stops
    // after it and the later changes sit in blocks that are never read.
    for (int q = 11; q <= 15; ++q) rows[static_cast<std::size_t>(q - 1)] = 0;   // block 3 blank
    rows[15 * 5 - 1] = 0;                                                       // block 15 short of one
    for (int q = 96; q <= 100; ++q) rows[static_cast<std::size_t>(q - 1)] = 1;  // block 20: number rows only
    DrawAnswers(*sheet.canvas, SheetAnswerEdges, rows);
    const AnswerReading reading = sheet.reader.ReadAnswerGrid();
    // Only blocks 1 and 2, that is questions 1..10, contribute letters.
    EXPECT_EQ(reading.text, Letters({rows.begin(), rows.begin() + 10}));
    EXPECT_EQ(sheet.sink.Appends(ResultBox::Answers).size(), 3u);
    EXPECT_EQ(sheet.sink.Appends(ResultBox::Answers).back(), "");
    EXPECT_EQ(reading.stoppedAfterBlock, 3);
    // The rows of block 3's blank questions and of every unread question stay 0.
    for (int q = 11; q <= 100; ++q) EXPECT_EQ(reading.rows[static_cast<std::size_t>(q - 1)], 0) << q;
    // Block 4 was never read: no marker at its first question column.
    EXPECT_NE(sheet.canvas->ReadPixel(15 + 18 * 16, 187), CellMarkerColour);
    // Block 3's first column, 12 cells from the left, was read and so carries its marker.
    EXPECT_EQ(sheet.canvas->ReadPixel(15 + 12 * 16, 187), CellMarkerColour);
    // Reading through a RecordingSurface shows that FindBlocksLeftUnread only reads the canvas and
    // draws nothing on it.
    RecordingSurface surface(sheet.canvas.get());
    std::vector<int> unread = FindBlocksLeftUnread(surface, reading);
    std::vector<int> expected;
    // Block 15 still holds four letters, so it is listed along with the rest of blocks 4..19.
    for (int b = 4; b <= 19; ++b) expected.push_back(b);
    EXPECT_EQ(unread, expected);  // block 20 holds no option mark
    EXPECT_TRUE(surface.Drawings().empty());
}

TEST(AnswerReader, LetterOfOneQuestion) {
    struct Case {
        const char* name;
        std::vector<int> filledRows;
        const char* text;
        int row;
    };
    // Equally filled rows tie and the upper, smaller row wins. When the winner is the number row,
    // the question yields no letter but still records row 1.
    const Case cases[] = {
        {"TieGoesToTheUpperRow", {3, 5}, "B", 3},
        {"NumberRowDarkestGivesNoLetter", {1}, "", 1},
        {"NumberRowTiedWithAnOptionGivesNoLetter", {1, 4}, "", 1},
        {"OptionE", {6}, "E", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet;
        // Question 2 holds A on every sheet, so block 1 always has a letter and the text ends in A
        // whatever question 1 gives.
        DrawAnswers(*sheet.canvas, AnswerEdges, {0, 2});
        const RegionGrid located = LocatedAnswer(AnswerEdges);
        for (int row : c.filledRows) FillAnswer(*sheet.canvas, located, 1, row);
        const AnswerReading reading = sheet.reader.ReadAnswerGrid();
        EXPECT_EQ(reading.text, std::string(c.text) + "A");
        EXPECT_EQ(reading.rows[0], c.row);
        // A question is reported as tied only when two of its rows were filled.
        EXPECT_EQ(FindTiedQuestions(reading),
                  c.filledRows.size() > 1 ? std::vector<int>{1} : std::vector<int>{});
    }
}

TEST(AnswerReader, BlankSheetAppendsNothingAndReadsOneBlock) {
    struct Case {
        const char* name;
        bool corners;
    };
    // With corners drawn the grid is located but empty; without them it is never found. Either way
    // block 1 has no letter, so a single empty append ends the reading.
    for (const Case c : {Case{"MarksFound", true}, Case{"GridNeverFound", false}}) {
        SCOPED_TRACE(c.name);
        Sheet sheet;
        if (c.corners) DrawAnswers(*sheet.canvas, AnswerEdges, {});
        const AnswerReading reading = sheet.reader.ReadAnswerGrid();
        EXPECT_EQ(reading.text, "");
        EXPECT_EQ(sheet.sink.Appends(ResultBox::Answers), std::vector<std::string>{""});
        EXPECT_EQ(reading.blocksRead, 1);
        EXPECT_EQ(reading.stoppedAfterBlock, 1);
        EXPECT_EQ(reading.topLeftFound, c.corners);
    }
}

TEST(AnswerReader, SecondRecognitionBeforeARepaintReadsTheSame) {
    Sheet sheet;
    DrawAnswers(*sheet.canvas, SheetAnswerEdges, AllAnswered(6));
    // The first read draws its overlay and markers on the canvas. Pen green and the marker colour
    // do not count as dark, so the second read gets the same counts and the sink holds the text
    // twice.
    const AnswerReading first = sheet.reader.ReadAnswerGrid();
    const AnswerReading second = sheet.reader.ReadAnswerGrid();
    EXPECT_EQ(second.text, first.text);
    EXPECT_EQ(second.counts, first.counts);
    EXPECT_EQ(sheet.sink.Text(ResultBox::Answers), first.text + first.text);
}

TEST(SheetReader, BothReadersAtOnceOnOneSheet) {
    Sheet sheet;
    DrawNumberMarks(*sheet.canvas, SheetNumberEdges, {3, 1, 4, 1, 5, 9, 2, 6, 5});
    const std::vector<int> rows = AllAnswered(6);
    DrawAnswers(*sheet.canvas, SheetAnswerEdges, rows);
    // The second round reads a sheet that already carries both readers' overlays and markers from
    // the first round.
    for (int round = 0; round < 2; ++round) {
        NumberReading number;
        AnswerReading answers;
        // Each thread writes only its own local, and both threads are joined before the checks
        // read those locals.
        std::thread numberWorker([&] { number = sheet.reader.ReadNumberGrid(); });
        std::thread answerWorker([&] { answers = sheet.reader.ReadAnswerGrid(); });
        numberWorker.join();
        answerWorker.join();
        EXPECT_EQ(number.text, "203048154");
        EXPECT_EQ(answers.text, Letters(rows));
    }
}

}  // namespace
}  // namespace marksheet
