// What a teacher should look at before handing the scores out.
#include "tools/score/SheetReview.h"

#include <algorithm>
#include <cstdint>

#include "batch/ResultFormat.h"

namespace marksheet {
namespace {

// The terminal names this many sheets or students per line, then says how many more there are.
constexpr std::size_t NamedPerLine = 5;

// Joins the count with the singular or plural wording: Plural(1, "sheet has", "sheets have") gives
// "1 sheet has", and a count of 3 gives "3 sheets have".
std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Names at most NamedPerLine items through `name`, separated by commas, then counts the rest.
// Seven items give the first five names followed by " and 2 more"; an empty vector gives an empty
// string.
template <typename Item, typename Name>
std::string FewOf(const std::vector<Item>& items, Name name) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < NamedPerLine; ++i)
        text += (i ? ", " : "") + name(items[i]);
    if (items.size() > NamedPerLine) text += " and " + std::to_string(items.size() - NamedPerLine) + " more";
    return text;
}

}  // namespace

// The number grid counts as inkless once the reading carries at least NumberColumns
// ColumnWithoutInk warnings; warnings of any other kind are ignored.
bool NumberGridWithoutInk(const SheetResult& record) {
    const auto columns =
        std::count_if(record.warnings.begin(), record.warnings.end(),
                      [](const SheetWarning& w) { return w.kind == SheetWarning::Kind::ColumnWithoutInk; });
    return columns >= NumberColumns;
}

std::string StudentText(const RosterEntry& student) {
    return student.name + " (" + student.number + ")";
}

// One pass over the records fills the look list, the answers-after-key count and the inkless
// grids. It also collects the indexes of read sheets that have a number, and those indexes drive
// both the repeated-number runs and the roster matching.
SheetReview LookOverSheets(const AnswerKey& key, const std::vector<SheetResult>& records,
                           const Roster* roster) {
    SheetReview review;
    std::vector<std::uint32_t> byNumber;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SheetResult& record = records[i];
        if (NeedsALook(record)) {
            const LookReasons look = LookReasonsOf(record);
            review.needALook.push_back(i);
            review.failed += look.failed;
            review.withWarnings += look.warned;
        }
        // Failed readings stop here: they count only in the look list, never in the number checks
        // or the answer checks.
        if (!record.Ok()) continue;
        // This iterator arithmetic needs record.questions to hold at least as many letters as the
        // key has items.
        const auto after = record.questions.begin() + static_cast<std::ptrdiff_t>(key.items.size());
        if (std::any_of(after, record.questions.end(), [](char letter) { return letter != 0; }))
            ++review.answersAfterKey;
        // A sheet whose grid had no ink stays out of byNumber, so its default zeros never form a
        // repeated number or a roster miss. A sheet with an empty number is left out of byNumber
        // too.
        if (NumberGridWithoutInk(record))
            review.numberWithoutInk.push_back(i);
        else if (!record.number.empty())
            byNumber.push_back(static_cast<std::uint32_t>(i));
    }
    // Numbers on several sheets: the read sheets ordered by number, runs of one number.
    std::stable_sort(byNumber.begin(), byNumber.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return records[a].number < records[b].number; });
    // Walks runs of equal numbers in the sorted list. For example, indexes {2,5,9} with numbers
    // "7", "3", "7" sort to {5,2,9}. That gives a run of one for "3" and the run {2,9} for "7",
    // which becomes one RepeatedNumber. Because the sort is stable, each run keeps its sheets in
    // record order.
    for (std::size_t start = 0; start < byNumber.size();) {
        std::size_t end = start + 1;
        const std::string& number = records[byNumber[start]].number;
        while (end < byNumber.size() && records[byNumber[end]].number == number) ++end;
        if (end - start > 1) {
            SheetReview::RepeatedNumber repeated{.number = number, .sheets = {}};
            for (std::size_t k = start; k < end; ++k) repeated.sheets.push_back(byNumber[k]);
            review.repeatedNumbers.push_back(std::move(repeated));
        }
        start = end;
    }
    if (!roster) return review;
    // hasSheet runs parallel to roster->entries. The pointer's offset from entries.data() gives
    // the student's position in it.
    std::vector<bool> hasSheet(roster->entries.size(), false);
    for (std::uint32_t i : byNumber) {
        const RosterEntry* student = roster->Find(records[i].number);
        if (student)
            hasSheet[static_cast<std::size_t>(student - roster->entries.data())] = true;
        else
            review.notOnRoster.push_back({.sheet = i, .near = roster->OneDigitAway(records[i].number)});
    }
    // byNumber is in number order after the sort above, so the unknown sheets are put back into
    // record order here.
    std::sort(review.notOnRoster.begin(), review.notOnRoster.end(),
              [](const auto& a, const auto& b) { return a.sheet < b.sheet; });
    for (std::size_t s = 0; s < roster->entries.size(); ++s)
        if (!hasSheet[s]) review.withoutSheet.push_back(&roster->entries[s]);
    return review;
}

// Returns empty when no sheet has letters past the key, so callers can skip the line.
std::string AnswersAfterKeyText(const SheetReview& review, const AnswerKey& key) {
    if (review.answersAfterKey == 0) return {};
    return Plural(static_cast<std::size_t>(review.answersAfterKey), "sheet has", "sheets have") +
           " answers after question " + std::to_string(key.items.size()) + ", the key's last";
}

// Builds the lines in a fixed order: sheets needing a look, repeated numbers and answers after the
// key. With a roster, it then adds students without a sheet and unknown numbers. File names and
// student names pass through LineSafe before they join a line.
std::vector<std::string> ReviewLines(const SheetReview& review, const AnswerKey& key,
                                     const std::vector<SheetResult>& records, const Roster* roster) {
    std::vector<std::string> lines;
    const auto file = [&](std::size_t i) { return LineSafe(records[i].file); };
    if (!review.needALook.empty())
        lines.push_back(Plural(review.needALook.size(), "sheet needs", "sheets need") + " a look (" +
                        std::to_string(review.failed) + " failed, " + std::to_string(review.withWarnings) +
                        " with warnings): " + FewOf(review.needALook, file));
    for (const SheetReview::RepeatedNumber& repeated : review.repeatedNumbers) {
        std::string line = "candidate number " + repeated.number;
        if (roster)
            if (const RosterEntry* student = roster->Find(repeated.number))
                line += " (" + LineSafe(student->name) + ")";
        lines.push_back(line + " is on " + std::to_string(repeated.sheets.size()) +
                        " sheets: " + FewOf(repeated.sheets, file));
    }
    if (const std::string after = AnswersAfterKeyText(review, key); !after.empty())
        lines.push_back("warning: " + after);
    if (!roster) return lines;
    if (!review.withoutSheet.empty())
        lines.push_back(
            Plural(review.withoutSheet.size(), "student", "students") + " on the roster without a sheet: " +
            FewOf(review.withoutSheet, [](const RosterEntry* s) { return LineSafe(StudentText(*s)); }));
    // Each unknown number gets its own line, but only the first NamedPerLine of them do; the count
    // of the rest follows in a single line below.
    for (std::size_t n = 0; n < review.notOnRoster.size() && n < NamedPerLine; ++n) {
        const SheetReview::UnknownNumber& unknown = review.notOnRoster[n];
        std::string line = "sheet " + file(unknown.sheet) + ": number " + records[unknown.sheet].number +
                           " is on no roster line";
        if (!unknown.near.empty())
            line += "; one digit from " +
                    FewOf(unknown.near, [](const RosterEntry* s) { return LineSafe(StudentText(*s)); });
        lines.push_back(line);
    }
    if (review.notOnRoster.size() > NamedPerLine)
        lines.push_back(std::to_string(review.notOnRoster.size() - NamedPerLine) +
                        " more sheets with a number on no roster line (the report lists them all)");
    return lines;
}

}  // namespace marksheet
