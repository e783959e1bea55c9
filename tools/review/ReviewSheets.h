// The sheets under review: every record as read, the corrections made to it, which sheets still need
// a look, and the corrections file each new correction is appended to at once.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/Corrections.h"
#include "batch/ResultRecords.h"
#include "batch/Roster.h"

namespace marksheet {

/// Which sheets the list shows.
enum class SheetFilter { All, NeedingLook, Corrected };

/// One field of the reading a reviewer can set: a digit of the number or a question.
struct ReadingField {
    enum class Kind { NumberDigit, Question } kind = Kind::Question;
    int index = 1;  ///< digit 1..9, or question 1..100
    friend bool operator==(const ReadingField&, const ReadingField&) = default;
};

/// What a warning of the record points at, for highlighting.
struct FlaggedPlaces {
    std::set<int> questions;      ///< 1..100
    std::set<int> numberColumns;  ///< 1..9
    bool wholeSheet = false;      ///< a failure or a warning about the whole sheet (a corner, the marks)
};

class ReviewSheets {
public:
    /// The most near matches offered for a number on no roster line: one key each.
    static constexpr std::size_t NearMatchLimit = 4;

    /// `records` as read; `roster` the class list (empty: no roster, no number unknown, no names).
    ReviewSheets(std::vector<SheetResult> records, Roster roster = {});

    /// Applies the corrections already made (a file read back) in order; returns those whose sheet is
    /// not among the records.
    std::vector<std::size_t> Replay(const std::vector<Correction>& corrections);
    /// Opens the file new corrections are appended to. Returns the failure, if any.
    std::optional<CorrectionsError> OpenCorrections(const std::string& path);

    /// Where relative scan names are also looked for: the folder of the first results file.
    std::string scanFolder;

    std::size_t Count() const { return records.size(); }
    const SheetResult& AsRead(std::size_t sheet) const { return records[sheet]; }
    /// The reading with every correction applied.
    const SheetResult& Current(std::size_t sheet) const { return current[sheet]; }
    bool Reviewed(std::size_t sheet) const { return current[sheet].reviewed; }
    bool Corrected(std::size_t sheet) const { return corrected[sheet]; }
    /// Marked not a student (a blank sheet, the key, a stray page): the scorer leaves it out.
    bool Excluded(std::size_t sheet) const { return excluded[sheet]; }
    /// Failed, warned or (with a roster) of a number nobody has; not yet marked reviewed, nor marked not
    /// a student.
    bool NeedsLook(std::size_t sheet) const;
    /// The roster's student with the sheet's current number, corrections included; none without one.
    const RosterEntry* Student(std::size_t sheet) const;
    /// For a number on no roster line, the students whose numbers differ from it in one digit (at most
    /// NearMatchLimit, in roster order): the likely misreadings.
    std::vector<const RosterEntry*> NearMatches(std::size_t sheet) const;
    /// Why the sheet needs a look, in a few words ("" when it does not).
    std::string Reasons(std::size_t sheet) const;
    /// The sheet's warnings as sentences for people, one a line ("" without any).
    std::string WarningLines(std::size_t sheet) const;
    bool UnknownNumber(std::size_t sheet) const;
    FlaggedPlaces Flagged(std::size_t sheet) const;
    std::size_t RemainingCount() const;

    /// The sheets the filter lets through: those needing a look first, each group in input order.
    std::vector<std::size_t> Order(SheetFilter filter) const;
    /// The next sheet needing a look after `sheet` in input order, wrapping round; none when no other.
    std::optional<std::size_t> NextNeedingLook(std::size_t sheet) const;

    /// A correction, appended to the file and flushed before it is applied. Setting a field to its
    /// current value writes nothing. Returns the failure when the file refused (nothing is applied).
    std::optional<CorrectionsError> SetAnswer(std::size_t sheet, int question, char letter);
    std::optional<CorrectionsError> SetNumber(std::size_t sheet, const std::string& number);
    std::optional<CorrectionsError> MarkReviewed(std::size_t sheet);
    /// Marks the sheet not a student, or (false) takes that back.
    std::optional<CorrectionsError> SetExcluded(std::size_t sheet, bool excluded);

private:
    std::optional<CorrectionsError> Record(std::size_t sheet, Correction correction);
    void Apply(std::size_t sheet, const Correction& correction);

    std::vector<SheetResult> records;
    std::vector<SheetResult> current;
    std::vector<bool> corrected;
    std::vector<bool> excluded;
    Roster roster;
    CorrectionsFile file;
};

/// The corrections file used when none is named: RESULTS.corrections.jsonl beside the first results
/// file ("results.jsonl" gives "results.corrections.jsonl").
std::string DefaultCorrectionsPath(const std::string& firstResults);

}  // namespace marksheet
