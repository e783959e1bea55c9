// Atomic files: each failing step gives its own kind and the system's error number, and the
// destination is untouched until Commit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "batch/AtomicFile.h"

namespace marksheet {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder under the system temporary directory. It is named with the process
// id so separate processes don't share one, and it is first emptied of anything an earlier run
// with the same id left.
class AtomicFileSteps : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("marksheet-atomic-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Reads a whole file as raw bytes; a file that cannot be opened gives an empty string.
    static std::string Content(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder;
};

TEST_F(AtomicFileSteps, DestinationAppearsOnlyAtCommitAndNoTemporaryIsLeft) {
    const fs::path target = folder / "report.html";
    AtomicFile file(target.string());
    ASSERT_EQ(file.Write("whole"), std::nullopt);
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(file.Commit(), std::nullopt);
    EXPECT_EQ(Content(target), "whole");
    // One entry left in the folder means no temporary file survives Commit.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileSteps, EachFailingStepNamesItsKindAndReason) {
    // Creating fails because the parent folder does not exist; the error carries ENOENT and the
    // message is the system's text for it.
    AtomicFile inMissingFolder((folder / "missing" / "out.csv").string());
    const auto create = inMissingFolder.Write("x");
    ASSERT_TRUE(create.has_value());
    EXPECT_EQ(create->problem, AtomicFileProblem::CannotCreate);
    EXPECT_EQ(create->systemError, ENOENT);
    EXPECT_EQ(AtomicFileErrorMessage(*create), "No such file or directory");

    // A folder where the file should go: everything is written, the rename is refused.
    fs::create_directory(folder / "taken");
    fs::create_directory(folder / "taken" / "inside");
    // The destination is a non-empty folder, so Write succeeds but the final rename fails, and the
    // folder and its content stay as they were.
    AtomicFile ontoFolder((folder / "taken").string());
    ASSERT_EQ(ontoFolder.Write("x"), std::nullopt);
    const auto rename = ontoFolder.Commit();
    ASSERT_TRUE(rename.has_value());
    EXPECT_EQ(rename->problem, AtomicFileProblem::CannotRename);
    EXPECT_NE(rename->systemError, 0);
    EXPECT_TRUE(fs::is_directory(folder / "taken" / "inside"));
}

TEST_F(AtomicFileSteps, StepsOutOfOrderAreRefusedWithoutTouchingTheDestination) {
    const fs::path target = folder / "items.csv";
    { std::ofstream(target) << "before"; }
    AtomicFile file(target.string());
    // Append before Open is refused with NotOpen and writes nothing.
    const auto append = file.Append("x");
    ASSERT_TRUE(append.has_value());
    EXPECT_EQ(append->problem, AtomicFileProblem::NotOpen);
    EXPECT_EQ(AtomicFileErrorMessage(*append), "the file is not open");

    ASSERT_EQ(file.Open(), std::nullopt);
    ASSERT_EQ(file.Append("half"), std::nullopt);
    const auto commit = file.Commit();  // still open: not written in full
    ASSERT_TRUE(commit.has_value());
    EXPECT_EQ(commit->problem, AtomicFileProblem::NotWritten);
    EXPECT_EQ(AtomicFileErrorMessage(*commit), "the file was not written in full");
    // Neither refused step replaced the existing destination.
    EXPECT_EQ(Content(target), "before");
}

}  // namespace
}  // namespace marksheet
