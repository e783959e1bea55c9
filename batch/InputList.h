// The batch's final ordered list of sheets, made from what the command line names: files, folders read
// recursively, lists of paths (--files-from), the built-in sample, and one sheet per page of a PDF or
// TIFF. Each sheet is a small record, so a list of many thousands costs little memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "batch/PageSources.h"
#include "batch/SheetResult.h"

namespace marksheet {

/// One entry of the final list.
struct SheetEntry {
    std::uint32_t file = 0;    ///< index into SheetList::files
    std::uint32_t page = 0;    ///< 1-based page of a PDF or TIFF; 0 for a file of one picture
    std::uint32_t reason = 0;  ///< 1-based index into SheetList::reasons when known to fail; 0 otherwise
    PagedFormat format = PagedFormat::None;
    bool sample = false;                   ///< the built-in sample sheet
    SheetStatus status = SheetStatus::Ok;  ///< the failure's status when reason is set
};

struct SheetList {
    std::vector<std::string> files;    ///< each input file once, as named (paths from folders joined)
    std::vector<SheetEntry> sheets;    ///< in reading order
    std::vector<std::string> reasons;  ///< failures found while listing (an unreadable folder, a locked PDF)
    std::size_t skippedNotPictures = 0;  ///< files in folders whose first bytes are no known format
    /// The first of them by name (up to SkippedNamed), so that a user can tell which they were.
    std::vector<std::string> skippedNames;
    static constexpr std::size_t SkippedNamed = 5;

    /// Counts a skipped file, and names it while fewer than SkippedNamed are named.
    void Skip(const std::string& path) {
        ++skippedNotPictures;
        if (skippedNames.size() < SkippedNamed) skippedNames.push_back(path);
    }

    /// The sheet's name in every output: the path, and "#page=N" for a page of a PDF or TIFF.
    std::string Name(const SheetEntry& entry) const;
    const std::string& Path(const SheetEntry& entry) const { return files[entry.file]; }
};

/// What to list, in command-line order.
struct ListSource {
    enum class Kind { Path, Sample, PathList };
    Kind kind = Kind::Path;
    std::string path;  ///< a file or folder; for PathList the list file, "-" for standard input
};

/// Why the final list could not be made: the batch cannot know its inputs.
enum class ListProblem {
    UnreadablePathList,  ///< a --files-from list could not be read (systemError says why)
};

struct ListError {
    ListProblem problem = ListProblem::UnreadablePathList;
    std::string list;     ///< the list as named ("-" for standard input)
    int systemError = 0;  ///< the error number, where the system gave one
};

/// A sentence for the user, e.g. "cannot read the list of files 'x.txt': No such file or directory".
std::string ListErrorMessage(const ListError& error);

/// Makes the final list. A folder (also one named through a link) is read recursively, its files in
/// byte order of their paths; inside it, names beginning with '.' are skipped, links to folders are
/// not followed, links to files are read, and files whose first bytes are no known format (pictures,
/// PDF, TIFF) are skipped and counted. Files named directly are always sheets (they fail when they
/// are not pictures). A PDF or TIFF gives one sheet per page, counted without holding any page.
/// `nullSeparated`: path lists are separated by NUL bytes instead of line ends.
std::variant<SheetList, ListError> MakeSheetList(const std::vector<ListSource>& sources, bool nullSeparated);

/// Splits the text of a path list: at each NUL byte when nullSeparated, else at each line end (a CR
/// before it dropped, as lists written on Windows have); empty entries are skipped.
std::vector<std::string> SplitPathList(const std::string& text, bool nullSeparated);

}  // namespace marksheet
