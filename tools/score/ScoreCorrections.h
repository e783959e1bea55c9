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

/// Reads the corrections file and applies it to the records. What the user should know (a half-written
/// last line, corrections for sheets not in the results, corrected sheets that failed to read, the
/// count applied) goes to `say`. None after an error that stops the scoring (a bad line, an unreadable
/// file), which has been said.
std::optional<CorrectionsOutcome> ApplyCorrectionsFile(const std::string& path,
                                                       std::vector<ReadingRecord>& records,
                                                       const std::function<void(const std::string&)>& say);

/// The report's section listing the corrections made: per sheet, each corrected field as read and as
/// corrected, and the sheets marked reviewed.
std::string CorrectionsSection(const CorrectionsOutcome& outcome, const std::vector<ReadingRecord>& records);

}  // namespace marksheet
