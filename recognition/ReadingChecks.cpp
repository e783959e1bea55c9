// Checks over a finished reading: blank and tied columns, tied questions, answers left unread.
#include "recognition/ReadingChecks.h"

#include <algorithm>
#include <array>

#include "recognition/GridGeometry.h"

namespace marksheet {

namespace {

// True when the highest count of a column is above 0 and shared by at least two rows.
template <typename Counts>
bool IsTie(const Counts& counts) {
    const int best = *std::max_element(counts.begin(), counts.end());
    // The test best > 0 leaves out all-zero columns, which are reported as blank instead, so a
    // column is never both blank and tied.
    return best > 0 && std::count(counts.begin(), counts.end(), best) > 1;
}

}  // namespace

std::vector<int> FindBlankColumns(const NumberReading& reading) {
    std::vector<int> columns;
    for (int c = 0; c < NumberColumns; ++c) {
        const auto& counts = reading.counts[c];
        if (std::all_of(counts.begin(), counts.end(), [](int n) { return n == 0; })) columns.push_back(c + 1);
    }
    return columns;
}

std::vector<int> FindTiedColumns(const NumberReading& reading) {
    std::vector<int> columns;
    for (int c = 0; c < NumberColumns; ++c)
        if (IsTie(reading.counts[c])) columns.push_back(c + 1);
    return columns;
}

std::vector<int> FindTiedQuestions(const AnswerReading& reading) {
    std::vector<int> questions;
    // Only the counted questions are checked: a reading that stopped after block 3 checks 15,
    // unless CountBlocksAfterStop has counted further blocks.
    const int questionsRead = reading.blocksCounted * QuestionsPerBlock;
    for (int q = 0; q < questionsRead && q < QuestionCount; ++q)
        if (IsTie(reading.counts[q])) questions.push_back(q + 1);
    return questions;
}

std::vector<int> FindBlocksLeftUnread(SheetSurface& surface, const AnswerReading& reading) {
    std::vector<int> blocks;
    if (!reading.stoppedAfterBlock) return blocks;
    // Checking starts at the block after the stop, which had no letter. std::max keeps the block
    // number at 1 or above when the stop is 0 or negative.
    for (int block = std::max(*reading.stoppedAfterBlock + 1, 1); block <= AnswerBlockCount; ++block) {
        bool answered = false;
        for (int q = 1; q <= QuestionsPerBlock && !answered; ++q) {
            // Fresh counts are used for each question and then discarded: only the winning row
            // matters. A row of 2 or more is an option A..E. The search ends at the first answered
            // question, so the rest of that block is not read.
            std::array<int, AnswerOptionRows> counts{};
            const int question = BlockQuestion(block, q);
            answered = DarkestRow(surface, reading.grid, QuestionOrigin(reading.grid, question), counts,
                                  ColumnMarker::None) >= 2;
        }
        if (answered) blocks.push_back(block);
    }
    return blocks;
}

}  // namespace marksheet
