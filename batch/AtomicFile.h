// Files that appear whole or not at all: written under a temporary name in the same folder, renamed
// into place once everything is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marksheet {

/// The step of an atomic file that failed.
enum class AtomicFileProblem {
    CannotCreate,  ///< the temporary file could not be made (systemError says why)
    CannotWrite,   ///< writing to it failed (systemError says why)
    CannotClose,   ///< closing it failed, so its content may not be on disk (systemError says why)
    CannotRename,  ///< it could not be renamed onto the destination (systemError says why)
    NotOpen,       ///< Append or Close without an open temporary file
    NotWritten,    ///< Commit before the file was written and closed
};

struct AtomicFileError {
    AtomicFileProblem problem = AtomicFileProblem::CannotWrite;
    int systemError = 0;  ///< the error number, for the problems the system reported
};

/// The reason in words: the system's own ("No space left on device") where it gave one.
std::string AtomicFileErrorMessage(const AtomicFileError& error);

/// A file being written. Commit() renames it into place; until then (and on any failure) the
/// destination is untouched, and the temporary file is removed when the object goes away.
class AtomicFile {
public:
    explicit AtomicFile(std::string destination);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    /// Creates the temporary file and writes all of `content` to it; the failure, if any.
    std::optional<AtomicFileError> Write(std::string_view content);
    /// The same in pieces: Open, Append as often as needed, Close. Each gives its failure, if any.
    std::optional<AtomicFileError> Open();
    std::optional<AtomicFileError> Append(std::string_view content);
    std::optional<AtomicFileError> Close();
    /// Renames the written file onto the destination; the failure, if any.
    std::optional<AtomicFileError> Commit();
    const std::string& Destination() const { return destination; }

private:
    std::string destination;
    std::string temporary;  ///< empty while no temporary file exists
    int fd = -1;
};

}  // namespace marksheet
