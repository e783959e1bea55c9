// Scoring the batch reader's results against the truth of generated sheets: exact, flagged, or wrong
// without a word.
#pragma once

#include <QJsonObject>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marksheet {

/// What a generated sheet holds, one line of truth.tsv.
struct SheetTruth {
    std::string file;
    std::string kind;
    std::string level;
    bool withinRange = true;
    std::string number;   ///< nine digits
    std::string answers;  ///< 100 characters, 'A'..'E' or '.' for blank
    /// Answers changed on the sheet: 100 characters, the letter left as a faint trace or '.'.
    std::string erased = std::string(100, '.');
};

std::string TruthLine(const SheetTruth& truth);
std::optional<SheetTruth> ParseTruthLine(const std::string& line);

/// The facts of one JSON Lines record of marksheet-read that the scoring needs.
struct ReadOutcome {
    bool present = false;  ///< the file had a record at all
    bool ok = false;       ///< status "ok"
    std::string number;
    std::string questions;              ///< 100 characters, the letter or '.' for null
    std::vector<std::string> warnings;  ///< their codes
    bool prepared = false;              ///< the record's "prepared" is an object
};

ReadOutcome OutcomeOf(const QJsonObject& record);

/// Exact: the number and every question as filled, blank questions without a letter. Flagged: any
/// warning or a failed status. Silent wrong: neither.
struct Verdict {
    bool exact = false;
    bool flagged = false;
    bool SilentWrong() const { return !exact && !flagged; }
};

Verdict Judge(const SheetTruth& truth, const ReadOutcome& outcome);

/// A Markdown table: one row per kind and level of damage (in the order of the truth), one group of
/// columns (exact, flagged, silent wrong, and how many were prepared) per run, and totals for the
/// sheets within the ranges and beyond them.
std::string AccuracyTable(const std::vector<SheetTruth>& truths, const std::vector<std::string>& runNames,
                          const std::vector<std::map<std::string, ReadOutcome>>& runs);

}  // namespace marksheet
