// Reading a whole sheet in one call, and the warnings drawn from its readings.
#include "recognition/SheetReading.h"

#include <algorithm>

#include "recognition/MarkDoubts.h"
#include "recognition/ReadingChecks.h"

namespace marksheet {
namespace {

// The rows (1-based) that reached a count's best value; the checks have already said there is a tie.
template <std::size_t N>
std::vector<int> RowsWithBestCount(const std::array<int, N>& counts) {
    const int best = *std::max_element(counts.begin(), counts.end());
    std::vector<int> rows;
    for (std::size_t r = 0; r < N; ++r)
        if (counts[r] == best) rows.push_back(static_cast<int>(r) + 1);
    return rows;
}

SheetWarning Warning(SheetWarning::Kind kind) {
    SheetWarning warning;
    warning.kind = kind;
    return warning;
}

// The two result boxes of one sheet, kept in memory; the readings run one after the other.
class CollectedText final : public TextSink {
public:
    void Append(ResultBox box, std::string_view text) override {
        (box == ResultBox::Number ? number : answers).append(text);
    }
    std::string number;
    std::string answers;
};

}  // namespace

std::vector<SheetWarning> CollectWarnings(const NumberReading& number, const AnswerReading& answers,
                                          const std::vector<int>& blocksLeftUnread) {
    std::vector<SheetWarning> warnings;
    auto corner = [&](bool found, GridCorner which) {
        if (found) return;
        warnings.push_back(Warning(SheetWarning::Kind::CornerMissing));
        warnings.back().corner = which;
    };
    corner(number.topLeftFound, GridCorner::NumberTopLeft);
    corner(number.bottomRightFound, GridCorner::NumberBottomRight);
    corner(answers.topLeftFound, GridCorner::AnswerTopLeft);
    corner(answers.bottomRightFound, GridCorner::AnswerBottomRight);

    for (int column : FindBlankColumns(number)) {
        warnings.push_back(Warning(SheetWarning::Kind::ColumnWithoutInk));
        warnings.back().column = column;
    }
    for (int column : FindTiedColumns(number)) {
        warnings.push_back(Warning(SheetWarning::Kind::Tie));
        warnings.back().column = column;
        warnings.back().rows = RowsWithBestCount(number.counts[static_cast<std::size_t>(column - 1)]);
    }
    for (int question : FindTiedQuestions(answers)) {
        warnings.push_back(Warning(SheetWarning::Kind::Tie));
        warnings.back().question = question;
        warnings.back().rows = RowsWithBestCount(answers.counts[static_cast<std::size_t>(question - 1)]);
    }
    for (int block : blocksLeftUnread) {
        warnings.push_back(Warning(SheetWarning::Kind::AnswersLeftUnread));
        warnings.back().block = block;
    }
    const std::size_t questionsRead = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(answers.blocksCounted, 0)) * QuestionsPerBlock, answers.counts.size());
    std::vector<MarkDoubt> doubts = FindNumberDoubts(number.counts);
    for (MarkDoubt& doubt : FindAnswerDoubts(std::span(answers.counts).first(questionsRead)))
        doubts.push_back(std::move(doubt));
    for (MarkDoubt& doubt : doubts) {
        warnings.push_back(Warning(doubt.kind == MarkDoubt::Kind::Weak ? SheetWarning::Kind::WeakMark
                                                                       : SheetWarning::Kind::DoubleMark));
        warnings.back().column = doubt.column;
        warnings.back().question = doubt.question;
        warnings.back().rows = std::move(doubt.rows);
    }
    return warnings;
}

SheetReading ReadWholeSheet(SheetSurface& surface) {
    CollectedText text;
    SheetReader reader(surface, text);
    SheetReading reading;
    reading.numberReading = reader.ReadNumberGrid();
    reading.answerReading = reader.ReadAnswerGrid();
    reading.number = std::move(text.number);
    reading.answers = std::move(text.answers);
    // The text stops at the first block without a letter, as the window shows it; the questions go
    // on: a candidate who skips a block still answered the ones after it. Counted on the finished
    // surface without drawing: the overlay never adds a dark sample.
    CountBlocksAfterStop(surface, reading.answerReading);
    for (std::size_t q = 0; q < reading.answerReading.rows.size(); ++q) {
        const std::string_view letter = OptionLetter(reading.answerReading.rows[q]);
        reading.questions[q] = letter.empty() ? 0 : letter.front();
    }
    reading.stoppedAfterBlock = reading.answerReading.stoppedAfterBlock;
    const std::vector<int> blankColumns = FindBlankColumns(reading.numberReading);
    reading.numberBlank = blankColumns.size() == static_cast<std::size_t>(NumberColumns);
    // Every block is counted, so no answer after the stop is left unread.
    reading.warnings = CollectWarnings(reading.numberReading, reading.answerReading, {});
    return reading;
}

}  // namespace marksheet
