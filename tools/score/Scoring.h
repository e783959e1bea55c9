// Scoring sheets against the key, the item analysis of every scored question and the statistics of
// the whole test.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Figures.h"
#include "batch/ResultRecords.h"
#include "tools/score/AnswerKey.h"

namespace marksheet {

/// The outcome of one question on one sheet.
enum class QuestionMark : std::int8_t { NotScored = -1, Wrong = 0, Right = 1 };

/// One sheet's score; `scored` is false for a sheet whose reading failed (no score at all). The mark
/// of each question is not kept: QuestionMarkOf gives it again, at no cost, where it is needed.
struct SheetScore {
    bool scored = false;
    double score = 0;
    double maxScore = 0;
    double percent = 0;
};

/// The mark of question q (0-based) of a sheet that was read; NotScored where the key scores nothing.
inline QuestionMark QuestionMarkOf(const AnswerKey& key, const SheetResult& record, std::size_t q) {
    if (q >= key.items.size() || key.items[q].kind == KeyItem::Kind::NotScored)
        return QuestionMark::NotScored;
    return KeyAccepts(key.items[q], record.questions[q]) ? QuestionMark::Right : QuestionMark::Wrong;
}

/// Scores one reading: right where the sheet's letter is one the key accepts, wrong otherwise;
/// `penalty` points off for each wrong letter (a blank costs nothing). A failed reading, and one whose
/// page was not found (marks_not_found) until a person marked it reviewed, get no score.
SheetScore ScoreSheet(const AnswerKey& key, double penalty, const SheetResult& record);

/// Why a question deserves a second look. Their names in the outputs are ItemFlagName's.
enum class ItemFlag {
    CheckKey,  ///< "check_key": discrimination below 0, or a wrong option leads among the top sheets
    TooHard,   ///< "too_hard": p below 0.2
    TooEasy,   ///< "too_easy": p above 0.95
    Weak,      ///< "weak": discrimination below 0.2
};
std::string_view ItemFlagName(ItemFlag flag);

/// The item analysis of one scored question.
struct ItemStatistics {
    int question = 0;  ///< 1-based
    std::string key;   ///< the key item as text ("A", "[AC]", "*")
    bool voided = false;
    std::optional<double> p;               ///< share of scored sheets right; none without sheets
    std::optional<double> discrimination;  ///< corrected item-total correlation; none without variance
    std::array<int, OptionCount> optionCounts{};
    int blank = 0;
    std::vector<ItemFlag> flags;  ///< in the order of ItemFlag
    bool Has(ItemFlag flag) const;
};

/// The statistics of the whole test over the scored sheets.
struct TestStatistics {
    int sheets = 0;  ///< sheets scored
    double mean = 0, median = 0, standardDeviation = 0, lowest = 0, highest = 0;
    double maxScore = 0;
    int kr20Questions = 0;          ///< k: the questions KR-20 is computed on (voided ones left out)
    std::optional<double> kr20;     ///< none when the variance is 0, k < 2 or no sheet
    bool kr20OnRightWrong = false;  ///< weights or a penalty are in use: KR-20 counts right answers only
};

/// Everything the item file and the report show.
struct TestAnalysis {
    std::vector<ItemStatistics> items;
    TestStatistics statistics;
};

/// Share of the sheets, by score, that form the top group for the key check.
inline constexpr double TopGroupShare = 0.27;

/// Analyses the scored sheets (failed ones are left out). `scores[i]` belongs to `records[i]`.
TestAnalysis AnalyseTest(const AnswerKey& key, double penalty, const std::vector<SheetResult>& records,
                         const std::vector<SheetScore>& scores);

/// Points as users write them: "7", "7.5", "-0.25" (no fractional part when whole).
std::string FormatPoints(double points);

}  // namespace marksheet
