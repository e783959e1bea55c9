// Files that appear whole or not at all: written under a temporary name in the same folder, renamed
// into place once everything is written.
#pragma once

#include <string>
#include <string_view>

namespace marksheet {

/// A file being written. Commit() renames it into place; until then (and on any failure) the
/// destination is untouched, and the temporary file is removed when the object goes away.
class AtomicFile {
public:
    explicit AtomicFile(std::string destination);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    /// Creates the temporary file and writes all of `content` to it. Returns the reason on failure.
    std::string Write(std::string_view content);
    /// The same in pieces: Open, Append as often as needed, Close. Each returns the reason on failure.
    std::string Open();
    std::string Append(std::string_view content);
    std::string Close();
    /// Renames the written file onto the destination. Returns the reason on failure.
    std::string Commit();
    const std::string& Destination() const { return destination; }

private:
    std::string destination;
    std::string temporary;  ///< empty while no temporary file exists
    int fd = -1;
};

}  // namespace marksheet
