// The two grid readers: locate a grid, score its cells, append what they read.
#include "recognition/SheetReader.h"

#include <algorithm>

#include "recognition/Brightness.h"
#include "recognition/GridGeometry.h"

namespace marksheet {

std::string_view OptionLetter(int row) {
    switch (row) {
        case 2:
            return "A";
        case 3:
            return "B";
        case 4:
            return "C";
        case 5:
            return "D";
        case 6:
            return "E";
        default:
            return "";
    }
}

SheetReader::SheetReader(SheetSurface& surface, TextSink& sink) : surface(surface), sink(sink) {}

RegionGrid SheetReader::NumberGridRecord() const {
    std::lock_guard guard(recordLock);
    return numberGrid;
}

RegionGrid SheetReader::AnswerGridRecord() const {
    std::lock_guard guard(recordLock);
    return answerGrid;
}

NumberReading SheetReader::ReadNumberGrid() {
    std::lock_guard guard(numberLock);
    NumberReading reading;
    // Only a number reading writes numberGrid, and it holds numberLock, so the record can be read
    // here without recordLock; it is written back under it for NumberGridRecord.
    RegionGrid grid = numberGrid;
    const CornerFinds finds = LocateNumberGrid(surface, grid);
    {
        std::lock_guard recordGuard(recordLock);
        numberGrid = grid;
    }
    reading.topLeftFound = finds.topLeft;
    reading.bottomRightFound = finds.bottomRight;
    reading.grid = grid;

    // The columns are addressed from the grid as located; the record keeps the left edge as located,
    // so a later recognition that misses the top-left mark reads the grid where it was last found.
    for (int column = 1; column <= NumberColumns; ++column) {
        // Row 1 stands for the digit 0, as does a column without ink.
        const int bestRow = DarkestRow(surface, grid, NumberColumnOrigin(grid, column),
                                       reading.counts[column - 1], ColumnMarker::Draw);
        const int bestDigit = std::max(bestRow - 1, 0);
        reading.digits[column - 1] = bestDigit;
        const std::string digit = std::to_string(bestDigit);
        sink.Append(ResultBox::Number, digit);
        reading.text += digit;
    }
    return reading;
}

namespace {

// Reads the five question columns of one block and returns their letters; counts and winning rows go
// to the reading under the block's question numbers.
std::string ReadAnswerBlock(SheetSurface& surface, const RegionGrid& grid, int block,
                            AnswerReading& reading) {
    std::string text;
    for (int q = 1; q <= QuestionsPerBlock; ++q) {
        const int question = BlockQuestion(block, q);
        const int bestRow = DarkestRow(surface, grid, QuestionOrigin(grid, question),
                                       reading.counts[question - 1], ColumnMarker::Draw);
        reading.rows[question - 1] = bestRow;
        text += OptionLetter(bestRow);
    }
    return text;
}

}  // namespace

AnswerReading SheetReader::ReadAnswerGrid() {
    std::lock_guard guard(answerLock);
    AnswerReading reading;
    RegionGrid grid = answerGrid;  // as for the number grid
    const CornerFinds finds = LocateAnswerGrid(surface, grid);
    {
        std::lock_guard recordGuard(recordLock);
        answerGrid = grid;
    }
    reading.topLeftFound = finds.topLeft;
    reading.bottomRightFound = finds.bottomRight;
    reading.grid = grid;

    // Block by block in reading order; the gap row and column between blocks are never read.
    for (int block = 1; block <= AnswerBlockCount; ++block) {
        std::string text = ReadAnswerBlock(surface, grid, block, reading);
        sink.Append(ResultBox::Answers, text);
        reading.text += text;
        reading.blocksRead = block;
        reading.blocksCounted = block;
        const bool empty = text.empty();
        reading.blockTexts[block - 1] = std::move(text);
        // The sheet is read up to its first block without any letter; what follows is left.
        if (empty) {
            reading.stoppedAfterBlock = block;
            return reading;
        }
    }
    return reading;
}

void CountBlocksAfterStop(SheetSurface& surface, AnswerReading& reading) {
    for (int block = reading.blocksCounted + 1; block <= AnswerBlockCount; ++block) {
        for (int q = 1; q <= QuestionsPerBlock; ++q) {
            const int question = BlockQuestion(block, q);
            reading.rows[question - 1] =
                DarkestRow(surface, reading.grid, QuestionOrigin(reading.grid, question),
                           reading.counts[question - 1], ColumnMarker::None);
        }
        reading.blocksCounted = block;
    }
}

}  // namespace marksheet
