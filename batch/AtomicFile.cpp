// Files that appear whole or not at all: written under a temporary name in the same folder, renamed
// into place once everything is written.
#include "batch/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/SystemReason.h"
#include "picture/ReadWholeFile.h"

namespace marksheet {
namespace {

AtomicFileError SystemFailure(AtomicFileProblem problem, int error) {
    return {.problem = problem, .systemError = error};
}

}  // namespace

std::string AtomicFileErrorMessage(const AtomicFileError& error) {
    switch (error.problem) {
        case AtomicFileProblem::CannotCreate:
        case AtomicFileProblem::CannotWrite:
        case AtomicFileProblem::CannotClose:
        case AtomicFileProblem::CannotRename:
            return SystemReason(error.systemError);
        case AtomicFileProblem::NotOpen:
            return "the file is not open";
        case AtomicFileProblem::NotWritten:
            return "the file was not written in full";
    }
    return "not written";
}

AtomicFile::AtomicFile(std::string destination) : destination(std::move(destination)) {}

AtomicFile::~AtomicFile() {
    if (fd >= 0) ::close(fd);
    if (!temporary.empty()) ::unlink(temporary.c_str());
}

std::optional<AtomicFileError> AtomicFile::Write(std::string_view content) {
    if (auto failure = Open()) return failure;
    if (auto failure = Append(content)) return failure;
    return Close();
}

std::optional<AtomicFileError> AtomicFile::Open() {
    // The same folder as the destination, so that the rename never crosses file systems; a hidden
    // name, so that a folder listing in the meantime does not offer it as a report.
    const std::size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? destination : destination.substr(slash + 1);
    std::string pattern = folder + "." + base + ".part-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return SystemFailure(AtomicFileProblem::CannotCreate, errno);
    temporary = pattern;
    // mkostemp makes the file for its owner only; a report is an ordinary file, as umask allows.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return std::nullopt;
}

std::optional<AtomicFileError> AtomicFile::Append(std::string_view content) {
    if (fd < 0) return AtomicFileError{.problem = AtomicFileProblem::NotOpen};
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return SystemFailure(AtomicFileProblem::CannotWrite, n < 0 ? errno : EIO);
        written += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

std::optional<AtomicFileError> AtomicFile::Close() {
    if (fd < 0) return AtomicFileError{.problem = AtomicFileProblem::NotOpen};
    const int result = ::close(fd);
    fd = -1;
    if (result != 0) return SystemFailure(AtomicFileProblem::CannotClose, errno);
    return std::nullopt;
}

std::optional<AtomicFileError> AtomicFile::Commit() {
    if (temporary.empty() || fd >= 0) return AtomicFileError{.problem = AtomicFileProblem::NotWritten};
    if (::rename(temporary.c_str(), destination.c_str()) != 0)
        return SystemFailure(AtomicFileProblem::CannotRename, errno);
    temporary.clear();
    return std::nullopt;
}

}  // namespace marksheet
