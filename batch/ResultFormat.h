// The three output formats of the batch reader (text lines, CSV, JSON Lines) and their escaping.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/SheetResult.h"
#include "prepare/SheetPreparation.h"

namespace marksheet {

enum class OutputFormat { Text, Csv, Json };

/// What goes before the first result: the CSV header row; nothing for text and JSON Lines.
std::string FormatHeader(OutputFormat format);
/// One result as one record, line end included. CSV rows end in CRLF as RFC 4180 has it; text and
/// JSON Lines end in LF.
std::string FormatResult(OutputFormat format, const SheetResult& result);

/// The status as written in CSV and JSON: "ok", "unreadable", "undecodable".
std::string_view StatusName(SheetStatus status);

/// A CSV field per RFC 4180: quoted when it holds a comma, a quote, CR or LF, quotes doubled.
std::string CsvField(std::string_view text);
/// A JSON string literal, quotes included. Control characters are escaped; bytes that are not
/// valid UTF-8 become U+FFFD, so the line stays valid JSON whatever the file name holds.
std::string JsonString(std::string_view text);
/// A file name fit for one line of text: control characters and backslashes written as C escapes
/// (\t, \n, \r, \\, \xHH), everything else as it is.
std::string LineSafe(std::string_view text);

/// The warnings of a result as one field: their tokens separated by "; ".
std::string WarningList(const SheetResult& result);
/// The warnings of a result as the JSON list its record holds.
std::string WarningsJson(const SheetResult& result);

/// What the preparation measured, as the one JSON object a record carries (SheetResult::prepared):
/// {"rotation":-0.02,"scale_x":1.0002,...,"upside_down":false}.
std::string PreparedFigures(const PreparationFacts& facts);
/// The figures read back from a record; none when it was not prepared, or when its figures are an
/// older reader's (other names), which are only ever shown as they are.
std::optional<PreparationFacts> PreparedFactsOf(const SheetResult& result);

/// The members of a JSON object's text, each key (as written between its quotes) with its value's
/// text as written, in the order written. For text already known to be valid JSON (a record read
/// back, or one this reader wrote).
std::vector<std::pair<std::string_view, std::string_view>> JsonMembers(std::string_view object);
/// Where the JSON value starting at `i` ends (one past it), in text known to be valid JSON.
std::size_t JsonValueEnd(std::string_view json, std::size_t i);
/// A JSON value's text in its compact normal form: no spaces, an object's keys in sorted order,
/// numbers in their shortest form ("0.50" is 0.5). "null" for text that is no JSON value.
std::string CompactJson(std::string_view json);

}  // namespace marksheet
