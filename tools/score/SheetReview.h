// What a teacher should look at before handing the scores out: sheets that failed or carry
// warnings, numbers on several sheets or on no roster line, students without a sheet, answers past
// the key's end. Worked out once; the terminal summary and the report both show it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/ResultRecords.h"
#include "tools/score/AnswerKey.h"
#include "batch/Roster.h"

namespace marksheet {

struct SheetReview {
    std::vector<std::size_t> needALook;  ///< records that failed or carry warnings, in record order
    int failed = 0, withWarnings = 0;
    /// A candidate number read on more than one sheet (nine zeros of an inkless grid are none).
    struct RepeatedNumber {
        std::string number;
        std::vector<std::size_t> sheets;  ///< record indexes, in record order
    };
    std::vector<RepeatedNumber> repeatedNumbers;  ///< by number
    std::vector<std::size_t> numberWithoutInk;    ///< read sheets whose number grid has no ink at all
    int answersAfterKey = 0;                      ///< read sheets with a letter after the key's last question
    /// With a roster: its students no read sheet carries the number of, in roster order.
    std::vector<const RosterEntry*> withoutSheet;
    /// With a roster: a read sheet whose number is on no roster line, and the roster's numbers one
    /// digit away from it.
    struct UnknownNumber {
        std::size_t sheet = 0;
        std::vector<const RosterEntry*> near;
    };
    std::vector<UnknownNumber> notOnRoster;
};

/// True when every number column of the reading lacked ink: its nine zeros are defaults.
bool NumberGridWithoutInk(const SheetResult& record);

/// Reviews the records; `roster` may be null.
SheetReview LookOverSheets(const AnswerKey& key, const std::vector<SheetResult>& records,
                           const Roster* roster);

/// The review as lines for standard error, each naming a few sheets at most: the report has all.
std::vector<std::string> ReviewLines(const SheetReview& review, const AnswerKey& key,
                                     const std::vector<SheetResult>& records, const Roster* roster);

/// "Anna Berg (123456789)", or the number alone without a name.
std::string StudentText(const RosterEntry& student);

/// The sentence about answers past the key's end, e.g. "12 sheets have answers after question 39,
/// the key's last"; empty when there are none.
std::string AnswersAfterKeyText(const SheetReview& review, const AnswerKey& key);

}  // namespace marksheet
