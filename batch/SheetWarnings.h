// Naming the warnings of a reading: short tokens for CSV and JSON, sentences for people.
#pragma once

#include <string>
#include <vector>

#include "batch/SheetResult.h"

namespace marksheet {

/// The corner's short name, e.g. "number_top_left".
std::string_view CornerCode(GridCorner corner);
/// The warning's short code without its place, e.g. "tie".
std::string_view WarningKindCode(SheetWarning::Kind kind);
/// A few words for a list of sheets, by the warning's code ("tie" is "equal marks"); an unknown code
/// (from a newer reader) is itself.
std::string_view WarningCodeLabel(std::string_view code);
/// One token with its place and no spaces, e.g. "tie:column=3:rows=4/7" or "corner_missing:answer_top_left".
std::string WarningToken(const SheetWarning& warning);
/// A sentence for people, in what they see on the sheet (letters and digits, not grid rows), e.g.
/// "question 12: B and D are equally dark (B was taken)".
std::string WarningSentence(const SheetWarning& warning);

}  // namespace marksheet
