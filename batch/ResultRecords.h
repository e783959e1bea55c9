// Reading the batch reader's JSON Lines back: one record per sheet, checked field by field.
#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <array>
#include <istream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "recognition/SheetGeometry.h"

namespace marksheet {

/// What the scorer keeps of one reading record.
struct ReadingRecord {
    std::string file;    ///< UTF-8, as the record has it
    std::string status;  ///< "ok", or why the sheet failed ("unreadable", "undecodable", ...)
    std::string number;  ///< empty when the record's number is null
    /// Letter per question ('A'..'E'), 0 where the sheet gives none.
    std::array<char, QuestionCount> questions{};
    QJsonArray warnings;         ///< carried over as they are, whatever their codes
    QJsonValue prepared;         ///< null, or the preparation's object, carried over
    std::optional<double> page;  ///< the page of a multi-page file
    std::string error;           ///< why the sheet failed; empty when read
    bool reviewed = false;       ///< a person looked at the sheet and marked it done (Corrections.h)
    bool Ok() const { return status == "ok"; }
};

/// Why the results cannot be used.
enum class RecordProblem {
    Unreadable,    ///< the results file cannot be opened or read
    NotJson,       ///< a line is not a JSON object
    MissingField,  ///< a field the scorer needs is absent
    BadField,      ///< a field has the wrong type or an impossible value
    NoRecords,     ///< no record in any of the results
};

/// A results problem with its sentence for the user, which starts with the file and the line.
struct RecordError {
    RecordProblem problem = RecordProblem::Unreadable;
    std::string detail;  ///< e.g. "results.jsonl:7: not a JSON record"
};

/// The short name of a results problem, e.g. "not_json".
std::string_view RecordProblemName(RecordProblem problem);

/// Checks one line of JSON Lines. `place` ("results.jsonl:7") starts the error message.
std::variant<ReadingRecord, RecordError> ParseRecord(std::string_view line, const std::string& place);

/// Reads every record of one stream in order, appending to `records`. Blank lines are passed over.
/// `name` is how messages call the stream. Returns the number of records read, or the first error.
std::variant<std::size_t, RecordError> ReadRecords(std::istream& in, const std::string& name,
                                                   std::vector<ReadingRecord>& records);

/// Reads the results in the order given ("-" is standard input) and merges them. An empty file
/// among others is noted in `notes`; no record at all is an error.
std::variant<std::vector<ReadingRecord>, RecordError> ReadAllResults(const std::vector<std::string>& paths,
                                                                     std::vector<std::string>& notes);

/// A warning object as a short token without spaces, e.g. "tie:question=12:rows=3/5".
std::string WarningText(const QJsonValue& warning);

}  // namespace marksheet
