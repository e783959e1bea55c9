// Scoring the batch reader's results against the truth of generated sheets: exact, flagged, or wrong
// without a word.
#pragma once

#include <QJsonObject>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "batch/ResultRecords.h"
#include "batch/SheetResult.h"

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

/// Where one warning of a record points: a question, an answer block, a number column, a corner mark,
/// or nowhere in particular (the whole sheet).
struct WarningPlace {
    std::string code;
    int question = 0;    ///< 1..100, or 0
    int block = 0;       ///< answer block 1..20, or 0
    int column = 0;      ///< number column 1..9, or 0
    std::string corner;  ///< "number_top_left" ... "answer_bottom_right", or empty
    bool WholeSheet() const { return question == 0 && block == 0 && column == 0 && corner.empty(); }
};

/// The facts of one record of marksheet-read that the scoring needs.
struct ReadOutcome {
    bool present = false;  ///< the file had a record at all
    bool ok = false;       ///< status "ok"
    std::string number;
    std::string questions;  ///< 100 characters, the letter or '.' for none
    std::vector<WarningPlace> warnings;
    bool prepared = false;  ///< the sheet was read prepared
};

/// The facts of a record as the batch library reads it back (ParseRecord), the one reading the scorer
/// and the review make of it too. A warning of a newer reader points where its token says.
ReadOutcome OutcomeOf(const SheetResult& record);

/// The same from a record already parsed as a JSON object: written again and read by ParseRecord. A
/// record the batch library refuses reads as one of a failed sheet, so that it can never pass for read.
ReadOutcome OutcomeOf(const QJsonObject& record);

/// One run of marksheet-read --format json, read back record by record (ReadRecords), by the name each
/// file was given without its folder. The first record the batch library refuses is the error.
std::variant<std::map<std::string, ReadOutcome>, RecordError> ReadRunOutcomes(std::istream& in,
                                                                              const std::string& name);

/// What a reading got wrong that no warning points at, one phrase each ("question 40 read B, filled
/// C"); empty when the reading is exact or every mistake is pointed at. A wrong answer is pointed at by
/// a warning at its question, at its block, or at a corner mark of the answer grid; a wrong digit by a
/// warning at its column or at a corner mark of the number grid; anything by a warning of the whole
/// sheet, a failed status or a missing record. A warning elsewhere on the sheet points at nothing
/// wrong: a teacher looking where it says would not find the mistake.
std::vector<std::string> UnflaggedMistakes(const SheetTruth& truth, const ReadOutcome& outcome);

/// Exact: the number and every question as filled, blank questions without a letter. Flagged: not
/// exact, and every mistake pointed at (UnflaggedMistakes). Silent wrong: neither. Warned: some
/// warning or a failed status, wherever it points (an exact sheet can be warned too).
struct Verdict {
    bool exact = false;
    bool flagged = false;
    bool warned = false;
    bool SilentWrong() const { return !exact && !flagged; }
};

Verdict Judge(const SheetTruth& truth, const ReadOutcome& outcome);

/// A Markdown table: one row per kind and level of damage (in the order of the truth), one group of
/// columns per run (exact, the exact ones warned all the same, flagged, silent wrong, and how many
/// were prepared), and totals for the sheets within the ranges and beyond them.
std::string AccuracyTable(const std::vector<SheetTruth>& truths, const std::vector<std::string>& runNames,
                          const std::vector<std::map<std::string, ReadOutcome>>& runs);

/// The sheets read wrong in silence, one Markdown list item each per run: the run, the file, its damage,
/// what no warning points at and the warnings there were. Empty when there are none.
std::string SilentlyWrongSheets(const std::vector<SheetTruth>& truths,
                                const std::vector<std::string>& runNames,
                                const std::vector<std::map<std::string, ReadOutcome>>& runs);

}  // namespace marksheet
