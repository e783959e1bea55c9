// Addressing the two grids: where a question, an option or a digit lies, as grid cells and as pixel
// boxes of a located grid. The readers, the reading checks and the printable form all go through here.
#pragma once

#include <cstdint>

#include "recognition/SheetGeometry.h"

namespace marksheet {

/// The located rectangle of one mark grid and its cell size, in canvas pixels.
struct RegionGrid {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t columnWidth = 0;
    std::int32_t rowHeight = 0;
    friend bool operator==(const RegionGrid&, const RegionGrid&) = default;
};

/// Block b (1..20, block row by block row, left to right) holds the questions 5(b - 1) + 1 to 5b:
/// the order in which they are read and their letters appended.
inline constexpr int AnswerBlockCount = AnswerBlockRows * AnswerBlockColumns;

/// Block row (1..5) and block column (1..4) of block b (1..20).
constexpr int AnswerBlockRowOf(int block) {
    return (block - 1) / AnswerBlockColumns + 1;
}
constexpr int AnswerBlockColumnOf(int block) {
    return (block - 1) % AnswerBlockColumns + 1;
}
/// The block (1..20) holding a question (1..100).
constexpr int AnswerBlockOf(int question) {
    return (question - 1) / QuestionsPerBlock + 1;
}
/// Question number (1..100) of question q (1..5) of block b (1..20).
constexpr int BlockQuestion(int block, int question) {
    return (block - 1) * QuestionsPerBlock + question;
}
/// Question number (1..100) of question q (1..5) in the block of block row i and block column j.
constexpr int QuestionNumber(int blockRow, int blockColumn, int question) {
    return ((blockRow - 1) * AnswerBlockColumns + (blockColumn - 1)) * QuestionsPerBlock + question;
}

/// Answer grid column and row (from 1) of a block's top-left cell: each block is its cells plus one
/// unread gap column to the right and gap row below.
constexpr int AnswerBlockFirstColumn(int block) {
    return (AnswerBlockColumnOf(block) - 1) * (QuestionsPerBlock + 1) + 1;
}
constexpr int AnswerBlockFirstRow(int block) {
    return (AnswerBlockRowOf(block) - 1) * (AnswerOptionRows + 1) + 1;
}
/// Answer grid column (from 1) of a question, and the grid row of its option row k (1 the question
/// number, 2..6 options A..E).
constexpr int AnswerGridColumn(int question) {
    return AnswerBlockFirstColumn(AnswerBlockOf(question)) + (question - 1) % QuestionsPerBlock;
}
constexpr int AnswerGridRow(int question, int optionRow) {
    return AnswerBlockFirstRow(AnswerBlockOf(question)) + optionRow - 1;
}

/// A pixel of the canvas.
struct CanvasPoint {
    int x = 0, y = 0;
    friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

/// The inclusive pixel box of grid column `column` and row `row` (both from 1). Neighbouring
/// boxes share their common edge line.
struct CellBox {
    int x0, y0, x1, y1;
    friend bool operator==(const CellBox&, const CellBox&) = default;
};

/// Top-left corner of the cell of grid column `column` and row `row` (both from 1).
constexpr CanvasPoint CellOrigin(const RegionGrid& grid, int column, int row) {
    return {.x = grid.left + (column - 1) * grid.columnWidth, .y = grid.top + (row - 1) * grid.rowHeight};
}
constexpr CellBox CellBoxOf(const RegionGrid& grid, int column, int row) {
    const CanvasPoint origin = CellOrigin(grid, column, row);
    return {
        .x0 = origin.x, .y0 = origin.y, .x1 = origin.x + grid.columnWidth, .y1 = origin.y + grid.rowHeight};
}

/// Top of number column c (1..9): the top-left corner of its digit-0 cell.
constexpr CanvasPoint NumberColumnOrigin(const RegionGrid& numberGrid, int column) {
    return CellOrigin(numberGrid, column, 1);
}
/// Top-left corner of block b (1..20) of the answer grid: the number cell of its first question.
constexpr CanvasPoint AnswerBlockOrigin(const RegionGrid& answerGrid, int block) {
    return CellOrigin(answerGrid, AnswerBlockFirstColumn(block), AnswerBlockFirstRow(block));
}
/// Top of a question's column (1..100): the top-left corner of its number cell.
constexpr CanvasPoint QuestionOrigin(const RegionGrid& answerGrid, int question) {
    return CellOrigin(answerGrid, AnswerGridColumn(question), AnswerGridRow(question, 1));
}

}  // namespace marksheet
