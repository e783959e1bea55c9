// Files that appear whole or not at all: written under a temporary name in the same folder, renamed
// into place once everything is written.
#include "batch/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace marksheet {
namespace {

std::string Reason(int error) {
    return std::generic_category().message(error);
}

}  // namespace

AtomicFile::AtomicFile(std::string destination) : destination(std::move(destination)) {}

AtomicFile::~AtomicFile() {
    if (fd >= 0) ::close(fd);
    if (!temporary.empty()) ::unlink(temporary.c_str());
}

std::string AtomicFile::Write(std::string_view content) {
    if (std::string reason = Open(); !reason.empty()) return reason;
    if (std::string reason = Append(content); !reason.empty()) return reason;
    return Close();
}

std::string AtomicFile::Open() {
    // The same folder as the destination, so that the rename never crosses file systems; a hidden
    // name, so that a folder listing in the meantime does not offer it as a report.
    const std::size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? destination : destination.substr(slash + 1);
    std::string pattern = folder + "." + base + ".part-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return Reason(errno);
    temporary = pattern;
    // mkostemp makes the file for its owner only; a report is an ordinary file, as umask allows.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return {};
}

std::string AtomicFile::Append(std::string_view content) {
    if (fd < 0) return "the file is not open";
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Reason(n < 0 ? errno : EIO);
        written += static_cast<std::size_t>(n);
    }
    return {};
}

std::string AtomicFile::Close() {
    if (fd < 0) return "the file is not open";
    const int result = ::close(fd);
    fd = -1;
    return result != 0 ? Reason(errno) : std::string();
}

std::string AtomicFile::Commit() {
    if (temporary.empty() || fd >= 0) return "the file was not written in full";
    if (::rename(temporary.c_str(), destination.c_str()) != 0) return Reason(errno);
    temporary.clear();
    return {};
}

}  // namespace marksheet
