// The scorer's outputs as text: a record per sheet (text, CSV, JSON Lines), the item analysis as CSV
// and the test statistics as lines for people.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/ResultFormat.h"
#include "tools/score/Scoring.h"

namespace marksheet {

/// The CSV header row (empty for text and JSON Lines); `names`: a roster was given, so a `name`
/// column follows `number`.
std::string ScoreHeader(OutputFormat format, bool names = false);
/// One sheet's record, line end included (CRLF for CSV as RFC 4180 has it, LF otherwise). `name` is
/// the roster's name for the sheet's number (empty when the number is on no roster line), or none
/// without a roster. A sheet read with warnings says so: its CSV `warnings` column, its JSON
/// `warnings`, and in text a last field "needs a look: " with the warnings.
std::string FormatScore(OutputFormat format, const AnswerKey& key, const SheetResult& record,
                        const SheetScore& score, std::optional<std::string_view> name = std::nullopt);

/// The warnings of a record for people: their sentences separated by "; ".
std::string WarningSentenceList(const SheetResult& record);

/// The item analysis: a header and one CRLF row per scored question.
std::string ItemsCsv(const TestAnalysis& analysis);
/// The flags of a question joined by ';'.
std::string FlagList(const ItemStatistics& item);

/// The statistics as short "name value" lines, as the summary on standard error shows them.
std::vector<std::string> StatisticsLines(const TestStatistics& statistics);
/// KR-20's value as shown everywhere ("0.812"), or why it is not defined.
std::string Kr20Text(const TestStatistics& statistics);

}  // namespace marksheet
