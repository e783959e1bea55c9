// The corrections a person made to the readings: one JSON object a line, appended and flushed to disk
// as each is made, read back in file order and applied to the records (the last one for a field wins).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "batch/ResultRecords.h"

namespace marksheet {

/// What one correction sets.
enum class CorrectionField {
    Question,  ///< one question's letter (or blank)
    Number,    ///< the candidate number
    Reviewed,  ///< a person has looked at the sheet: it no longer needs a look
    Excluded,  ///< the sheet is no student's (a blank sheet, the key, a stray page), or is again
};

/// One line of a corrections file.
struct Correction {
    std::string file;            ///< the sheet's file, as its results record has it
    std::optional<double> page;  ///< the sheet's page, as its results record has it
    CorrectionField field = CorrectionField::Question;
    int question = 0;      ///< 1-based, for Question
    char letter = 0;       ///< 'A'..'E', or 0 for blank, for Question
    std::string number;    ///< NumberColumns digits, for Number
    bool excluded = true;  ///< for Excluded: false takes an earlier "not a student" back
    std::string was = "null";  ///< the value before, as JSON text ("\"E\"", "false"; null when none)
    std::string at;        ///< when, ISO 8601
};

/// The sheet a correction or a record belongs to: its file and page.
struct SheetKey {
    std::string file;
    std::optional<double> page;
    bool operator==(const SheetKey&) const = default;
    auto operator<=>(const SheetKey&) const = default;
};
inline SheetKey KeyOf(const SheetResult& record) {
    return {.file = record.file, .page = record.page ? std::optional<double>(*record.page) : std::nullopt};
}
inline SheetKey KeyOf(const Correction& correction) {
    return {.file = correction.file, .page = correction.page};
}

/// What went wrong with a corrections file.
enum class CorrectionsProblem {
    // Reading the file back; the message names the file, or the file and line.
    IsFolder,    ///< the file to read is a folder
    CannotRead,  ///< it could not be opened or read (systemError says why)
    BadLine,     ///< a line is no correction (detail says what is wrong with it)
    // Writing to it; the message is the reason alone, the caller says which file.
    CannotOpen,     ///< it could not be opened or created for appending (systemError says why)
    CannotReadEnd,  ///< its last line could not be read to check it (systemError says why)
    CannotMend,     ///< a half-written last line could not be cut off or ended (systemError says why)
    CannotWrite,    ///< a correction could not be written (systemError says why)
    CannotSync,     ///< what was written could not be flushed to disk (systemError says why)
    NotOpen,        ///< a correction was appended with no file open
};

struct CorrectionsError {
    CorrectionsProblem problem = CorrectionsProblem::CannotWrite;
    int systemError = 0;  ///< the error number, for the problems the system reported
    std::string place;    ///< the file ("fixes.jsonl") or its line ("fixes.jsonl:7"), as messages show it
    std::string detail;   ///< for a bad line, what is wrong with it
};

/// The sentence the programs show: "fixes.jsonl:7: 'reviewed' is not true", "fixes.jsonl: cannot read
/// the corrections: No such file or directory", or for writing the system's reason ("No space left on
/// device").
std::string CorrectionsErrorMessage(const CorrectionsError& error);

/// The correction as one line of JSON, without the line end.
std::string CorrectionLine(const Correction& correction);

/// Checks one line. `place` ("fixes.jsonl:7") is the error's place, which starts its message.
std::variant<Correction, CorrectionsError> ParseCorrection(std::string_view line, const std::string& place);

/// A corrections file as read.
struct CorrectionsRead {
    std::vector<Correction> corrections;  ///< in file order
    std::vector<std::size_t> lines;       ///< the line of each correction, 1-based
    /// Something the user should know that does not stop the reading (a half-written last line).
    std::vector<std::string> notes;
};

/// Reads a corrections file. A last line without its line end that is no correction is what a crash
/// mid-write leaves: it is left out with a note. Any other bad line is an error naming the file and
/// line. A file that does not exist is an error here; the caller decides whether that is fine.
std::variant<CorrectionsRead, CorrectionsError> ReadCorrections(const std::string& path);

/// The corrections file being written: every Append is one write of a whole line followed by fsync,
/// so a correction acknowledged is on disk whatever happens next.
class CorrectionsFile {
public:
    CorrectionsFile() = default;
    ~CorrectionsFile();
    CorrectionsFile(const CorrectionsFile&) = delete;
    CorrectionsFile& operator=(const CorrectionsFile&) = delete;

    /// Opens (creating it when absent) for appending. A half-written last line (a crash mid-write) is
    /// cut off and a whole last line missing its end gets one, so nothing new is joined to them.
    /// Returns the failure, if any; the file is then not open.
    std::optional<CorrectionsError> Open(const std::string& path);
    /// Appends one correction and waits until it is on disk. Returns the failure, if any.
    std::optional<CorrectionsError> Append(const Correction& correction);
    bool IsOpen() const { return fd >= 0; }
    const std::string& Path() const { return path; }

private:
    std::optional<CorrectionsError> MendLastLine();
    std::string path;
    int fd = -1;
};

/// The current time as ISO 8601 with the local offset, e.g. "2026-03-01T09:15:02+01:00".
std::string CorrectionTime();

/// What a record looked like before any correction, and what the corrections made of it.
struct AppliedCorrections {
    std::size_t record = 0;      ///< index into the records
    std::vector<int> questions;  ///< 1-based, each corrected question once, in question order
    std::array<char, QuestionCount> readQuestions{};  ///< the letters as read
    std::optional<std::string> readNumber;  ///< set when the number was corrected: the number as read
    bool reviewed = false;
    bool excluded = false;  ///< marked not a student by the last such correction
};

/// A correction whose sheet is in none of the results.
struct UnknownSheetCorrection {
    std::size_t index = 0;  ///< into the corrections
    SheetKey sheet;
};

struct CorrectionsOutcome {
    std::vector<AppliedCorrections> sheets;  ///< in record order
    std::vector<UnknownSheetCorrection> unknown;
    std::size_t applied = 0;  ///< corrections that found their sheet
    /// The sheets marked not a student, once the caller has taken them out of the records.
    std::vector<SheetKey> leftOut;
};

/// Applies the corrections in order to the records they name (the last one for a field wins). A
/// sheet marked reviewed gets `reviewed` set and its warnings dropped: a person has dealt with them.
/// A sheet marked not a student stays in the records, its entry's `excluded` set: the caller leaves
/// it out.
CorrectionsOutcome ApplyCorrections(std::vector<SheetResult>& records,
                                    const std::vector<Correction>& corrections);

/// A sheet for messages: its file, and its page when it has one.
std::string SheetName(const SheetKey& sheet);

}  // namespace marksheet
