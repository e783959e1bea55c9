// When a sheet needs a person's look: one rule for the reader's summary, the scorer and the review.
#include "batch/SheetResult.h"

#include "batch/Roster.h"

namespace marksheet {

LookReasons LookReasonsOf(const SheetResult& sheet, const LookRules& rules) {
    if (!sheet.Ok()) return {.failed = true};
    return {
        .failed = false,
        .warned = sheet.HasWarnings(),
        .unknownNumber = rules.roster && !rules.roster->entries.empty() && !rules.roster->Find(sheet.number)};
}

}  // namespace marksheet
