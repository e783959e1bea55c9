// The review's corrections in the scorer: the file read and applied to the records, and the report's
// list of what was corrected.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/Corrections.h"
#include "batch/ResultRecords.h"

namespace marksheet {

/// Reads the corrections file and applies it to the records. The sheets marked not a student are taken
/// out of the records (the outcome's `leftOut` names them): no score, output or statistic counts them.
/// What the user should know (a half-written last line, corrections for sheets not in the results,
/// corrected sheets that failed to read, sheets left out, the count applied) goes to `say`. None after an
/// error that stops the scoring (a bad line, an unreadable file), which has been said.
std::optional<CorrectionsOutcome> ApplyCorrectionsFile(const std::string& path,
                                                       std::vector<SheetResult>& records,
                                                       const std::function<void(const std::string&)>& say);

/// The report's section listing the corrections made: per sheet, each corrected field as read and as
/// corrected, the sheets marked reviewed and those left out as no student's.
std::string CorrectionsSection(const CorrectionsOutcome& outcome, const std::vector<SheetResult>& records);

}  // namespace marksheet
