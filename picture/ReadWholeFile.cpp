// Whole-file reads with POSIX calls: regular files only, never past the size limit.
#include "picture/ReadWholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "base/SystemReason.h"

namespace marksheet {

namespace {

// Closes a file descriptor on every way out.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

FileReadError TooLarge() {
    return {FileReadProblem::TooLarge,
            "larger than " + std::to_string(MaxSheetFileBytes >> 20) + " MiB, too large for a sheet picture"};
}

}  // namespace

std::string_view FileReadProblemName(FileReadProblem problem) {
    switch (problem) {
        case FileReadProblem::CannotOpen:
            return "CannotOpen";
        case FileReadProblem::Directory:
            return "Directory";
        case FileReadProblem::NotRegularFile:
            return "NotRegularFile";
        case FileReadProblem::TooLarge:
            return "TooLarge";
        case FileReadProblem::ReadFailed:
            return "ReadFailed";
        case FileReadProblem::OutOfMemory:
            return "OutOfMemory";
    }
    return "Unknown";
}

FileReadResult ReadWholeFile(const std::string& path) {
    // Non-blocking open, so that a named pipe without a writer cannot hang the caller before it is
    // refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FileReadError{FileReadProblem::CannotOpen, SystemReason(errno)};
    FileCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return FileReadError{FileReadProblem::CannotOpen, SystemReason(errno)};
    if (S_ISDIR(info.st_mode)) return FileReadError{FileReadProblem::Directory, SystemReason(EISDIR)};
    if (!S_ISREG(info.st_mode)) return FileReadError{FileReadProblem::NotRegularFile, "not a regular file"};
    if (info.st_size > MaxSheetFileBytes) return TooLarge();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    constexpr auto limit = static_cast<std::size_t>(MaxSheetFileBytes);
    std::vector<std::uint8_t> bytes;
    try {
        // The size is a hint only: the file may grow or shrink while it is read; never read past the
        // limit.
        bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
        std::size_t used = 0;
        for (;;) {
            if (used == bytes.size()) {
                if (bytes.size() > limit) return TooLarge();
                bytes.resize(std::min<std::size_t>(bytes.size() * 2, limit + 1));
            }
            const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
            if (n < 0) {
                if (errno == EINTR) continue;
                return FileReadError{FileReadProblem::ReadFailed, SystemReason(errno)};
            }
            if (n == 0) break;
            used += static_cast<std::size_t>(n);
        }
        if (used > limit) return TooLarge();
        bytes.resize(used);
    } catch (const std::bad_alloc&) {
        return FileReadError{FileReadProblem::OutOfMemory, "not enough memory to read it"};
    }
    return bytes;
}

}  // namespace marksheet
