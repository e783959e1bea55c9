// What every program does the same way, checked on the programs themselves: --version and --help
// without a display, and a refused command line as one line naming the problem and where help is.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestMain.h"

namespace {

using namespace marksheet::testing;

// No display of any kind: --help and --version must not need one.
ProgramRun RunWithoutDisplay(const std::string& name, const std::vector<std::string>& args) {
    const std::string program = TestArgument(name);
    if (program.empty()) ADD_FAILURE() << "give --" << name << "=PATH";
    return RunProgram(program, args, {.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}});
}

const std::vector<std::string> EveryProgram{"marksheet", "marksheet-read", "marksheet-score", "marksheet-form",
                                            "marksheet-review"};

TEST(EveryProgram, SaysItsVersionAndHelpWithoutADisplay) {
    for (const std::string& name : EveryProgram) {
        const ProgramRun version = RunWithoutDisplay(name, {"--version"});
        EXPECT_EQ(version.status, 0) << name << ": " << version.err;
        EXPECT_EQ(version.out, name + " (Marksheet) " MARKSHEET_VERSION "\n") << name;
        EXPECT_EQ(version.err, "") << name;

        const ProgramRun help = RunWithoutDisplay(name, {"--help"});
        EXPECT_EQ(help.status, 0) << name << ": " << help.err;
        EXPECT_TRUE(help.out.starts_with("Usage: " + name + " ")) << name << ": " << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << name << " lists --version";
        EXPECT_EQ(help.err, "") << name;
    }
}

struct Refusal {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string problem;  // the first line after "program: "; a prefix where the rest is long
    friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

class ProgramRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ProgramRefusal, IsOneLineAndWhereHelpIsWithTheUsageStatus) {
    const Refusal& r = GetParam();
    const ProgramRun run = RunWithoutDisplay(r.program, r.args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string head = r.program + ": " + r.problem;
    ASSERT_TRUE(run.err.starts_with(head)) << run.err;
    const std::string tail = "\nTry '" + r.program + " --help'.\n";
    ASSERT_TRUE(run.err.ends_with(tail)) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - tail.size()) << "the problem is one line: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramRefusal,
    testing::Values(
        Refusal{"readUnknownOption", "marksheet-read", {"--fast", "a.png"}, "unknown option '--fast'"},
        Refusal{"readBadJobs", "marksheet-read", {"--jobs", "0", "a.png"}, "the number of jobs must be"},
        Refusal{"readNothingToRead", "marksheet-read", {}, "no files to read"},
        Refusal{"scoreUnknownOption", "marksheet-score", {"--fast"}, "unknown option '--fast'"},
        Refusal{"scoreNoKey", "marksheet-score", {"results.jsonl"}, "--key is missing"},
        Refusal{"scoreBadKey",
                "marksheet-score",
                {"--key", "ABF", "results.jsonl"},
                "key text: 'F' at position 3"},
        Refusal{"formUnknownOption", "marksheet-form", {"--fast"}, "unknown option '--fast'"},
        Refusal{"reviewUnknownOption", "marksheet-review", {"--fast"}, "unknown option '--fast'"},
        Refusal{"reviewNoResults", "marksheet-review", {}, "no results given"},
        Refusal{"formBadDpi", "marksheet-form", {"--dpi", "5", "-o", "x.png"}, "--dpi needs a whole number"},
        Refusal{
            "formVersionWithValue", "marksheet-form", {"--version=2"}, "option --version takes no value"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
