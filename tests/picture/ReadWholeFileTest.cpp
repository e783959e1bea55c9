// Reading a sheet's file whole: regular files up to the size limit, every other thing refused with a
// named reason in the system's words where it has them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "picture/ReadWholeFile.h"

namespace marksheet {
namespace {

namespace fs = std::filesystem;

// One kind of path for the test to make: with no problem the read must succeed with exactly `size`
// bytes; otherwise the error must carry that problem, and its detail must contain `detail` as a
// substring.
struct Case {
    const char* kind;
    std::optional<FileReadProblem> problem;  // nullopt: read
    const char* detail;                      // part of the failure's detail
    std::size_t size;                        // when read
};

// Lets gtest name a failing case by its kind instead of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.kind;
}

class WholeFileRead : public ::testing::TestWithParam<Case> {};

TEST_P(WholeFileRead, ReadsRegularFilesOnlyAndSaysWhyNot) {
    const Case& c = GetParam();
    // A folder per process id keeps concurrent runs apart; removing it first clears whatever an
    // earlier run left when a failed ASSERT skipped the cleanup at the end.
    const fs::path dir = fs::path(::testing::TempDir()) / ("whole-file-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / c.kind;
    const std::string kind = c.kind;
    // The kind "missing" matches no branch, so nothing is created and the read meets a path that
    // does not exist, expected as CannotOpen with the system's own wording.
    if (kind == "empty" || kind == "ordinary" || kind == "huge") {
        // "empty" and "huge" start as zero-byte files and "ordinary" gets 1000 bytes; "huge" is
        // then grown to one byte past MaxSheetFileBytes, the smallest size that must be refused.
        std::ofstream(path, std::ios::binary) << (kind == "ordinary" ? std::string(1000, 'x') : "");
        // Sparse, so it costs no disk.
        if (kind == "huge") fs::resize_file(path, static_cast<std::uintmax_t>(MaxSheetFileBytes) + 1);
    } else if (kind == "folder") {
        fs::create_directory(path);
    } else if (kind == "fifo") {
        // Made with owner-only permissions; if it cannot be made, the test stops here rather than
        // reading a path that was never created.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (kind == "link") {
        std::ofstream(dir / "target", std::ios::binary) << std::string(1000, 'y');
        // The link points at a 1000-byte file and the case expects 1000 bytes, so the link is
        // followed rather than refused.
        fs::create_symlink(dir / "target", path);
    }
    const FileReadResult result = ReadWholeFile(path.string());
    if (c.problem) {
        ASSERT_TRUE(std::holds_alternative<FileReadError>(result)) << kind;
        const FileReadError& failure = std::get<FileReadError>(result);
        // On a mismatch the actual problem is printed by name.
        EXPECT_EQ(failure.problem, *c.problem) << FileReadProblemName(failure.problem);
        EXPECT_NE(failure.detail.find(c.detail), std::string::npos) << failure.detail;
    } else {
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result)) << kind;
        EXPECT_EQ(std::get<std::vector<std::uint8_t>>(result).size(), c.size);
    }
    fs::remove_all(dir);
}

// The generator turns each kind into the test's name, so kinds must stay unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WholeFileRead,
    ::testing::Values(Case{"missing", FileReadProblem::CannotOpen, "No such file or directory", 0},
                      Case{"folder", FileReadProblem::Directory, "Is a directory", 0},
                      Case{"fifo", FileReadProblem::NotRegularFile, "not a regular file", 0},
                      Case{"huge", FileReadProblem::TooLarge, "larger than 512 MiB", 0},
                      Case{"empty", std::nullopt, "", 0}, Case{"ordinary", std::nullopt, "", 1000},
                      Case{"link", std::nullopt, "", 1000}),
    [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
}  // namespace marksheet
