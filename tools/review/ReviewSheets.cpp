// The sheets under review: records, corrections, and which sheets still need a look.
#include "tools/review/ReviewSheets.h"

#include <map>

#include "batch/ResultFormat.h"
#include "batch/SheetWarnings.h"

namespace marksheet {
namespace {

// A letter or a blank as a correction's "was" holds it.
std::string LetterValue(char letter) {
    // A correction's "was" holds JSON text: a letter as a JSON string, a blank as null.
    return letter ? JsonString(std::string(1, letter)) : "null";
}

}  // namespace

// records keeps each sheet as read, and current starts as a copy that corrections change. The
// corrected and excluded flags hold one entry per sheet and start false.
ReviewSheets::ReviewSheets(std::vector<SheetResult> read, Roster classList)
    : records(std::move(read)),
      current(records),
      corrected(records.size(), false),
      excluded(records.size(), false),
      roster(std::move(classList)) {}

// Corrections are applied in file order, so the last one to touch a field wins. emplace keeps the
// first of two records with the same key, so a later duplicate never receives corrections. The
// result holds the positions in corrections that matched no sheet. Nothing is appended to the
// file.
std::vector<std::size_t> ReviewSheets::Replay(const std::vector<Correction>& corrections) {
    std::map<SheetKey, std::size_t> byKey;
    for (std::size_t i = 0; i < records.size(); ++i) byKey.emplace(KeyOf(records[i]), i);
    std::vector<std::size_t> unknown;
    for (std::size_t n = 0; n < corrections.size(); ++n) {
        const auto found = byKey.find(KeyOf(corrections[n]));
        if (found == byKey.end())
            unknown.push_back(n);
        else
            Apply(found->second, corrections[n]);
    }
    return unknown;
}

std::optional<CorrectionsError> ReviewSheets::OpenCorrections(const std::string& path) {
    return file.Open(path);
}

// Question and number corrections mark the sheet corrected. A reviewed mark is only ever set here,
// while exclusion can be set or cleared.
void ReviewSheets::Apply(std::size_t sheet, const Correction& c) {
    SheetResult& record = current[sheet];
    switch (c.field) {
        case CorrectionField::Question:
            record.questions[static_cast<std::size_t>(c.question - 1)] = c.letter;
            corrected[sheet] = true;
            break;
        case CorrectionField::Number:
            record.number = c.number;
            corrected[sheet] = true;
            break;
        case CorrectionField::Reviewed:
            record.reviewed = true;
            break;
        case CorrectionField::Excluded:
            excluded[sheet] = c.excluded;
            break;
    }
}

bool ReviewSheets::UnknownNumber(std::size_t sheet) const {
    return LookReasonsOf(current[sheet], {.roster = &roster}).unknownNumber;
}

const RosterEntry* ReviewSheets::Student(std::size_t sheet) const {
    const SheetResult& r = current[sheet];
    // Only a sheet read as Ok is looked up, so a failed sheet never has a student.
    return r.Ok() ? roster.Find(r.number) : nullptr;
}

std::vector<const RosterEntry*> ReviewSheets::NearMatches(std::size_t sheet) const {
    // Near matches are offered only for a number that is on no roster line, and the list is capped
    // at NearMatchLimit.
    if (!UnknownNumber(sheet)) return {};
    std::vector<const RosterEntry*> near = roster.OneDigitAway(current[sheet].number);
    if (near.size() > NearMatchLimit) near.resize(NearMatchLimit);
    return near;
}

bool ReviewSheets::NeedsLook(std::size_t sheet) const {
    // An excluded sheet never needs a look, whatever its warnings.
    return !excluded[sheet] && NeedsALook(current[sheet], {.roster = &roster, .doneOnceReviewed = true});
}

std::string ReviewSheets::Reasons(std::size_t sheet) const {
    const SheetResult& r = current[sheet];
    // A failed sheet gives its status name alone.
    if (!r.Ok()) return std::string(StatusName(r.status));
    std::string reasons;
    std::set<std::string_view> codes;
    // The set of codes keeps a label to one appearance: two ties give a single "tie" label.
    const auto say = [&](std::string_view code) {
        if (codes.insert(code).second)
            reasons += (reasons.empty() ? "" : ", ") + std::string(WarningCodeLabel(code));
    };
    for (const SheetWarning& w : r.warnings) say(WarningKindCode(w.kind));
    for (const UnknownWarning& w : r.unknownWarnings)
        say(std::string_view(w.token).substr(0, w.token.find(':')));
    if (UnknownNumber(sheet))
        reasons += std::string(reasons.empty() ? "" : ", ") + "number on no roster line";
    return reasons;
}

std::string ReviewSheets::WarningLines(std::size_t sheet) const {
    return JoinedWarnings(WarningSentences(current[sheet]), "\n");
}

FlaggedPlaces ReviewSheets::Flagged(std::size_t sheet) const {
    FlaggedPlaces places;
    const SheetResult& r = current[sheet];
    places.wholeSheet = !r.Ok();
    for (const SheetWarning& w : r.warnings) {
        // A warning's place is taken in order: question, then number column, then block, else the
        // whole sheet. Block 3 with five questions per block flags questions 11 to 15.
        if (w.question > 0)
            places.questions.insert(w.question);
        else if (w.column > 0)
            places.numberColumns.insert(w.column);
        else if (w.block > 0)
            for (int q = 1; q <= QuestionsPerBlock; ++q)
                places.questions.insert((w.block - 1) * QuestionsPerBlock + q);
        else
            places.wholeSheet = true;
    }
    // A newer reader's warning says its place in words this one cannot point at.
    if (!r.unknownWarnings.empty()) places.wholeSheet = true;
    // An unknown number cannot be pinned to one digit, so every column is flagged.
    if (UnknownNumber(sheet))
        for (int c = 1; c <= NumberColumns; ++c) places.numberColumns.insert(c);
    return places;
}

std::size_t ReviewSheets::RemainingCount() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < records.size(); ++i) count += NeedsLook(i);
    return count;
}

std::vector<std::size_t> ReviewSheets::Order(SheetFilter filter) const {
    std::vector<std::size_t> order;
    // Corrected lists every sheet that was changed, marked reviewed or excluded, in record order.
    // The other filters list the sheets needing a look first, and All then adds the rest.
    if (filter == SheetFilter::Corrected) {
        for (std::size_t i = 0; i < records.size(); ++i)
            if (corrected[i] || current[i].reviewed || excluded[i]) order.push_back(i);
        return order;
    }
    for (std::size_t i = 0; i < records.size(); ++i)
        if (NeedsLook(i)) order.push_back(i);
    if (filter == SheetFilter::All)
        for (std::size_t i = 0; i < records.size(); ++i)
            if (!NeedsLook(i)) order.push_back(i);
    return order;
}

std::optional<std::size_t> ReviewSheets::NextNeedingLook(std::size_t sheet) const {
    // The search wraps around and skips the sheet itself. With five records, from sheet 3 it tries
    // 4, 0, 1 and 2. With one record it finds nothing.
    for (std::size_t step = 1; step < records.size(); ++step) {
        const std::size_t i = (sheet + step) % records.size();
        if (NeedsLook(i)) return i;
    }
    return std::nullopt;
}

std::optional<CorrectionsError> ReviewSheets::Record(std::size_t sheet, Correction c) {
    c.file = records[sheet].file;
    c.page = records[sheet].page;
    c.at = CorrectionTime();
    // On disk first: a correction the reviewer sees is one a crash cannot take back.
    if (auto failure = file.Append(c)) return failure;
    // If the append fails, the record stays unchanged and the failure is returned.
    Apply(sheet, c);
    return std::nullopt;
}

std::optional<CorrectionsError> ReviewSheets::SetAnswer(std::size_t sheet, int question, char letter) {
    const char before = current[sheet].questions[static_cast<std::size_t>(question - 1)];
    // An unchanged value writes no correction, so retyping the same letter leaves the file alone.
    if (before == letter) return std::nullopt;
    Correction c;
    c.field = CorrectionField::Question, c.question = question, c.letter = letter,
    c.was = LetterValue(before);
    return Record(sheet, std::move(c));
}

std::optional<CorrectionsError> ReviewSheets::SetNumber(std::size_t sheet, const std::string& number) {
    const std::string& before = current[sheet].number;
    if (before == number) return std::nullopt;
    Correction c;
    c.field = CorrectionField::Number, c.number = number;
    // An empty number is written as null, like a blank answer.
    c.was = before.empty() ? "null" : JsonString(before);
    return Record(sheet, std::move(c));
}

std::optional<CorrectionsError> ReviewSheets::MarkReviewed(std::size_t sheet) {
    // A sheet is marked reviewed at most once. There is no correction that clears the mark.
    if (current[sheet].reviewed) return std::nullopt;
    Correction c;
    c.field = CorrectionField::Reviewed, c.was = "false";
    return Record(sheet, std::move(c));
}

std::optional<CorrectionsError> ReviewSheets::SetExcluded(std::size_t sheet, bool exclude) {
    if (excluded[sheet] == exclude) return std::nullopt;
    Correction c;
    c.field = CorrectionField::Excluded, c.excluded = exclude, c.was = excluded[sheet] ? "true" : "false";
    return Record(sheet, std::move(c));
}

std::string DefaultCorrectionsPath(const std::string& firstResults) {
    std::string stem = firstResults;
    const std::size_t slash = stem.rfind('/');
    const std::size_t dot = stem.rfind('.');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The extension goes; a name's leading dot (".results") is no extension.
    if (dot != std::string::npos && dot > nameStart) stem.erase(dot);
    return stem + ".corrections.jsonl";
}

}  // namespace marksheet
