// Reading the batch reader's JSON Lines back into its records: one per sheet, checked field by field.
#pragma once

#include <istream>
#include <string>
#include <variant>
#include <vector>

#include "batch/SheetResult.h"

namespace marksheet {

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

/// Reads one line of JSON Lines back into the record it was written from (FormatResult's JSON), checked
/// field by field. Fields an older reader did not write ("answers", "page", "prepared", "warnings",
/// "stopped_at") may be absent. `place` ("results.jsonl:7") starts the error message.
std::variant<SheetResult, RecordError> ParseRecord(std::string_view line, const std::string& place);

/// Reads every record of one stream in order, appending to `records`. Blank lines are passed over.
/// `name` is how messages call the stream. Returns the number of records read, or the first error.
std::variant<std::size_t, RecordError> ReadRecords(std::istream& in, const std::string& name,
                                                   std::vector<SheetResult>& records);

/// Reads the results in the order given ("-" is standard input) and merges them. An empty file
/// among others is noted in `notes`; no record at all is an error.
std::variant<std::vector<SheetResult>, RecordError> ReadAllResults(const std::vector<std::string>& paths,
                                                                   std::vector<std::string>& notes);

}  // namespace marksheet
