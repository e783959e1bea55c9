// The one record of a sheet: what the batch reader writes and what the scorer and the review read
// back (ResultFormat.h writes it, ResultRecords.h reads it), and when a sheet needs a person's look.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "recognition/GridAddress.h"
#include "recognition/SheetGeometry.h"
#include "recognition/SheetReading.h"

namespace marksheet {

struct Roster;

/// How far a file got: read, or why not.
enum class SheetStatus {
    Ok,           ///< decoded and read (possibly with warnings)
    Unreadable,   ///< the file could not be read (missing, a directory, no permission, too large)
    Undecodable,  ///< the bytes are no picture the canvas shows
};

/// A warning a newer reader wrote whose code this one does not know. It still counts as a warning,
/// and nothing of it is lost: written again, the record carries it as it came.
struct UnknownWarning {
    std::string token;  ///< its code and places as one token, e.g. "smudge:question=4"
    std::string json;   ///< its JSON object, as written
    friend bool operator==(const UnknownWarning&, const UnknownWarning&) = default;
};

/// The outcome for one input file.
struct SheetResult {
    std::string
        file;  ///< the name as given on the command line (bytes, not re-encoded); "#page=N" added for a page
    std::optional<int> page;  ///< the page of a PDF or TIFF (1-based); none for a file of one picture
    SheetStatus status = SheetStatus::Ok;
    std::string reason;   ///< why the file failed, as the outputs say it; only when status is not Ok
    std::string number;   ///< the digits the window would append to the number box
    std::string answers;  ///< the letters the window would append to the answer box
    /// Letter per question ('A'..'E'), or 0 where the question gave no letter or was not reached.
    std::array<char, QuestionCount> questions{};
    std::optional<int> stoppedAfterBlock;  ///< the block (1..20) after which the answer reading stopped
    /// Every number column lacked ink: the nine zeros are defaults, no candidate number.
    bool numberBlank = false;
    std::vector<SheetWarning> warnings;
    /// Warnings of a newer reader read back from its record (after the known ones when written again).
    std::vector<UnknownWarning> unknownWarnings;
    /// Where the readers located the two grids on the canvas (what a reviewer's picture draws and clicks).
    RegionGrid numberGrid, answerGrid;
    /// Set when the sheet was read prepared (found, straightened, its ink brought out): the measured
    /// figures as one JSON object (PreparedFigures), carried over as written, shown to people, never
    /// computed with.
    std::optional<std::string> prepared;
    /// Set when the annotated canvas could not be written (the sentence saying so); the reading stands.
    std::optional<std::string> annotationError;
    /// A person looked at the sheet and marked it done (a correction, Corrections.h); never written.
    bool reviewed = false;

    bool Ok() const { return status == SheetStatus::Ok; }
    bool HasWarnings() const { return !warnings.empty() || !unknownWarnings.empty(); }
};

/// Why a sheet needs a person's look before its reading is used.
struct LookReasons {
    bool failed = false;         ///< the file was not read
    bool warned = false;         ///< read, with warnings
    bool unknownNumber = false;  ///< read, its number on no line of the roster given
    bool Any() const { return failed || warned || unknownNumber; }
};

/// What else decides whether a sheet needs a look, beyond its own record.
struct LookRules {
    /// With a roster of some students, a read number on none of its lines needs a look too.
    const Roster* roster = nullptr;
    /// A sheet a person marked reviewed needs no more look (the review's list). Without this, as for the
    /// scorer, a failed sheet needs one until it is marked not a student: no review gives it a score
    /// (a reviewed sheet's warnings are gone from the scorer's records, ApplyCorrections).
    bool doneOnceReviewed = false;
};

/// What about the sheet calls for a person's look, whether or not one has looked yet.
LookReasons LookReasonsOf(const SheetResult& sheet, const LookRules& rules = {});
/// The sheet still needs a look: something calls for one (and, under the review's rules, no person
/// has marked it reviewed). The reader's summary, the scorer and the review all ask this.
inline bool NeedsALook(const SheetResult& sheet, const LookRules& rules = {}) {
    return !(rules.doneOnceReviewed && sheet.reviewed) && LookReasonsOf(sheet, rules).Any();
}

}  // namespace marksheet
