// The recognition engine's front door: the reader object with its two grid records and the two readings.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "recognition/GridAddress.h"
#include "recognition/SheetGeometry.h"
#include "recognition/SheetSurface.h"
#include "recognition/TextSink.h"

namespace marksheet {

/// What one number reading saw, beside the nine digits it appended.
struct NumberReading {
    bool topLeftFound = false;
    bool bottomRightFound = false;
    RegionGrid grid;                                                  ///< as located (left not advanced)
    std::array<std::array<int, NumberRows>, NumberColumns> counts{};  ///< [column][row], dark samples
    std::array<int, NumberColumns> digits{};                          ///< chosen digit per column
    std::string text;                                                 ///< exactly what was appended
};

/// What one answer reading saw, beside the letters it appended.
struct AnswerReading {
    bool topLeftFound = false;
    bool bottomRightFound = false;
    RegionGrid grid;
    /// [question - 1][option row - 1] dark samples; zero for questions of blocks not read.
    std::array<std::array<int, AnswerOptionRows>, QuestionCount> counts{};
    /// Winning row per question: 0 none or not read, 1 the number row, 2..6 options A..E.
    std::array<int, QuestionCount> rows{};
    int blocksRead = 0;                    ///< blocks read, in reading order
    /// Blocks whose counts and rows hold a reading: the blocks read, and every block once those after a
    /// stop are counted too (CountBlocksAfterStop).
    int blocksCounted = 0;
    std::optional<int> stoppedAfterBlock;  ///< block (1..20) that gave no letter, if any
    std::array<std::string, AnswerBlockCount>
        blockTexts;    ///< each block's letters as appended; "" if not read
    std::string text;  ///< exactly what was appended, all blocks
};

/// Counts every block after the stop as the reader counts the others, without drawing and without
/// appending text: a blank block is a blank block, and the questions after it still have their rows.
/// Leaves the text, blocksRead and stoppedAfterBlock as the reading gave them.
void CountBlocksAfterStop(SheetSurface& surface, AnswerReading& reading);

/// The text of a question's winning row: "" for none (0) and for the number row (1), "A".."E" for 2..6.
std::string_view OptionLetter(int row);

/// One sheet reader: keeps the two grid records for its whole life (zero at start, never
/// reset). Readings of one kind run one after another; the two kinds may run side by side.
class SheetReader {
public:
    SheetReader(SheetSurface& surface, TextSink& sink);

    /// Locates and draws the number grid, reads its nine columns and appends one digit per column.
    NumberReading ReadNumberGrid();
    /// Locates and draws the answer grid, reads block after block, appends each block's letters,
    /// and stops after the first block that gives no letter.
    AnswerReading ReadAnswerGrid();

    /// The records as they stand after the last locating; never waits for a reading to finish, so
    /// it is safe on the thread that carries out the sink's appends.
    RegionGrid NumberGridRecord() const;
    RegionGrid AnswerGridRecord() const;

private:
    SheetSurface& surface;
    TextSink& sink;
    mutable std::mutex numberLock;  // held for a whole number reading
    mutable std::mutex answerLock;  // held for a whole answer reading
    mutable std::mutex recordLock;  // held only to copy a record in or out, never around a call out
    RegionGrid numberGrid;
    RegionGrid answerGrid;
};

}  // namespace marksheet
