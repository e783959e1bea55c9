// The end of a batch: counts, candidate numbers seen on more than one sheet, the exit status, and the
// progress line shown while the batch runs.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch/SheetResult.h"
#include "tools/common/ProgramConventions.h"

namespace marksheet {

/// Gathers the results of a batch as they are delivered.
class BatchTally {
public:
    /// `startsAFile`: the sheet is the first of its file that this run reads (always so for a file
    /// of one picture; for the pages of a PDF or TIFF, only the first).
    void Add(const SheetResult& result, bool startsAFile = true);
    /// The run was stopped by a signal after `delivered` of `listed` sheets.
    void Interrupted(std::size_t delivered, std::size_t listed);

    int Total() const { return total; }
    /// Files the sheets came from (a PDF of 30 pages is one file) and the pages among the sheets.
    int Files() const { return files; }
    int Pages() const { return pages; }
    int Read() const { return read; }
    int WithWarnings() const { return withWarnings; }
    /// Files that could not be read or decoded; every file is either read or failed.
    int Failed() const { return failed; }
    /// Sheets read whose annotated canvas could not be written (counted among the read ones too).
    int AnnotationsNotWritten() const { return annotationsNotWritten; }
    /// A candidate number read on more than one sheet: how many, and the first files in input order.
    /// A sheet whose number grid has no ink at all gives no candidate number.
    struct RepeatedNumber {
        std::string number;
        int sheets = 0;
        std::vector<std::string> firstFiles;  ///< at most NamedFilesPerNumber
    };
    std::vector<RepeatedNumber> RepeatedNumbers() const;
    /// The summary names this many files per repeated number, then says how many more there are:
    /// a number on thousands of sheets must not make a line of megabytes (the scorer's report has all).
    static constexpr int NamedFilesPerNumber = 3;

    /// The statuses of tools/common/ProgramConventions.h: failures first, then warnings.
    int ExitStatus() const;
    /// The summary for stderr, several lines, each ending in a line feed: "3 files: ..." or, with
    /// pages of PDFs or TIFFs among the sheets, "1 file, 30 pages: ..."; an interrupted run begins
    /// with "interrupted after N of M sheets".
    std::string SummaryText() const;

private:
    int total = 0, read = 0, withWarnings = 0, failed = 0, annotationsNotWritten = 0;
    int files = 0, pages = 0;
    std::optional<std::pair<std::size_t, std::size_t>> interruptedAfter;  // delivered, listed
    // Per number, only its count and first files: memory stays small however many sheets share one.
    std::map<std::string, RepeatedNumber> filesByNumber;
};

/// The progress line, without line end: "12/300 sheets, 41.5 sheets/s, about 7 s left".
std::string ProgressText(std::size_t done, std::size_t total, double elapsedSeconds);

/// Names of the annotated canvases, one per input in order: the input's last path component with
/// ".png" added; a name already given to an earlier input, or one that `taken` refuses (say, because
/// it would overwrite an input), gets "-2", "-3", ... before ".png".
std::vector<std::string> AnnotationNames(const std::vector<std::string>& inputNames,
                                         const std::function<bool(const std::string&)>& taken = {});

}  // namespace marksheet
