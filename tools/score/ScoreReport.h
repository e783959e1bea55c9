// The report a teacher reads in the browser: one self-contained HTML5 page with SVG charts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/Roster.h"
#include "batch/Corrections.h"
#include "tools/score/Scoring.h"
#include "tools/score/SheetReview.h"

namespace marksheet {

/// Everything the report shows.
struct ReportContent {
    const AnswerKey& key;
    double penalty = 0;
    const std::vector<SheetResult>& records;
    const std::vector<SheetScore>& scores;  ///< scores[i] belongs to records[i]
    const TestAnalysis& analysis;
    std::string date;                             ///< when the report was made, as shown
    std::vector<std::string> sources;             ///< the results files, as named on the command line
    const SheetReview& review;                    ///< what needs a look, worked out over `records`
    const Roster* roster = nullptr;               ///< names by number; null without a roster
    std::string title = {};                       ///< the test's title; empty: "Test report"
    std::vector<std::string> keySheetFiles = {};  ///< the key sheet's records, left out of `records`
    const CorrectionsOutcome* corrections = nullptr;  ///< the corrections applied, when a file was given
};

/// The whole page. It loads nothing from outside (a Content-Security-Policy says so to the browser),
/// needs no script, and prints on A4.
std::string HtmlReport(const ReportContent& content);
/// The same page in pieces: `deliver` receives the page so far whenever it has grown large and
/// empties it; it returns false to stop (a write failed). Memory stays small for 100,000 sheets.
bool HtmlReport(const ReportContent& content, const std::function<bool(std::string&)>& deliver);

/// Text made safe inside HTML elements and attribute values.
std::string HtmlEscape(std::string_view text);

/// The bars of the score histogram: whole scores get a bar each while there are few; otherwise the
/// range is cut into equal bins.
struct HistogramBin {
    double from = 0, to = 0;  ///< [from, to), the last bin includes `to`
    int sheets = 0;
    std::string label;
};
std::vector<HistogramBin> ScoreHistogram(const std::vector<double>& scores, double maxScore);

}  // namespace marksheet
