// Naming the warnings of a reading: stable codes and places for CSV and JSON, sentences for people.
// Every program says a warning through these, and reads one back through them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/SheetResult.h"

namespace marksheet {

/// The corner's short name, e.g. "number_top_left".
std::string_view CornerCode(GridCorner corner);
/// The corner a short name names; none for a name this reader does not know.
std::optional<GridCorner> CornerFromCode(std::string_view code);
/// The warning's short code without its place, e.g. "tie".
std::string_view WarningKindCode(SheetWarning::Kind kind);
/// The kind a short code names; none for a code this reader does not know.
std::optional<SheetWarning::Kind> WarningKindFromCode(std::string_view code);
/// A few words for a list of sheets, by the warning's code ("tie" is "equal marks"); an unknown code
/// (from a newer reader) is itself.
std::string_view WarningCodeLabel(std::string_view code);
/// One token with its place and no spaces, e.g. "tie:column=3:rows=4/7" or "corner_missing:answer_top_left".
std::string WarningToken(const SheetWarning& warning);
/// The warning as one JSON object, e.g. {"code":"tie","column":3,"rows":[1,4,10]}: the code, then its
/// places in the order the token gives them.
std::string WarningJson(const SheetWarning& warning);
/// A sentence for people, in what they see on the sheet (letters and digits, not grid rows), e.g.
/// "question 12: B and D are equally dark (B was taken)".
std::string WarningSentence(const SheetWarning& warning);
/// A warning this reader cannot name still gets a sentence, around its token.
std::string WarningSentence(const UnknownWarning& warning);

/// The record's warnings as tokens (its known warnings, then those of a newer reader), for CSV.
std::vector<std::string> WarningTokens(const SheetResult& result);
/// The record's warnings as sentences for people, in the same order.
std::vector<std::string> WarningSentences(const SheetResult& result);
/// The texts joined by the separator, e.g. the sentences by "; ".
std::string JoinedWarnings(const std::vector<std::string>& texts, std::string_view separator);

}  // namespace marksheet
