// The scorer's command line: its options, and the refusals that name what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/score/ScoreOptions.h"

namespace marksheet {
namespace {

TEST(ScoreCommandLine, Options) {
    using enum ScoreUsageProblem;
    // problem and says are checked only when good is false; for accepted cases BadOption is just
    // filler.
    struct Case {
        std::vector<std::string> args;
        bool good;
        ScoreUsageProblem problem;
        std::string says;
    };
    // Accepted here are the two forms "--opt value" and "--opt=value", "-" as a results name, and
    // "--", which makes a later name starting with dashes a results file. "./x.csv" and "x.csv"
    // count as the same file. An output may not be a results file or the roster.
    const std::vector<Case> cases = {
        {{"--key", "ABC", "r.jsonl"}, true, BadOption, ""},
        {{"--key=ABC", "--penalty=0.25", "--format", "csv", "--roster", "class.csv", "--feedback", "f.pdf",
          "--title", "Quiz 3", "-", "r2.jsonl"},
         true,
         BadOption,
         ""},
        {{"--key", "ABC", "--", "--odd-name.jsonl"}, true, BadOption, ""},
        {{"r.jsonl"}, false, NoKey, "--key is missing"},
        {{"--key", "ABC"}, false, NoResults, "no results"},
        {{"--key", "ABC", "--penalty", "-1", "r.jsonl"}, false, BadPenalty, "--penalty '-1'"},
        {{"--key", "ABC", "--penalty", "x", "r.jsonl"}, false, BadPenalty, "--penalty 'x'"},
        {{"--key", "ABC", "--penalty", "inf", "r.jsonl"}, false, BadPenalty, "--penalty 'inf'"},
        {{"--key", "ABC", "--format", "xml", "r.jsonl"}, false, BadFormat, "choose text, csv or json"},
        {{"--key", "ABC", "--colour", "r.jsonl"}, false, BadOption, "unknown option '--colour'"},
        {{"--key", "ABC", "r.jsonl", "--report"}, false, BadOption, "option --report needs a file name"},
        {{"--key", "ABC", "--roster=", "r.jsonl"}, false, NoFileName, "--roster needs a file name"},
        {{"--key", "ABC", "--items", "r.jsonl", "r.jsonl"}, false, OverwritesInput, "would be overwritten"},
        {{"--key", "ABC", "--feedback", "class.csv", "--roster", "class.csv", "r.jsonl"},
         false,
         OverwritesInput,
         "is the roster"},
        {{"--key", "ABC", "--items", "x.csv", "--report", "./x.csv", "r.jsonl"},
         false,
         SameFile,
         "--items and --report name the same file"},
        {{"--key", "ABC", "--report", "x.pdf", "--feedback", "./x.pdf", "r.jsonl"},
         false,
         SameFile,
         "--report and --feedback"},
    };
    for (const Case& c : cases) {
        // Each case is parsed on its own; any error must name the option or value at fault.
        auto parsed = ParseScoreCommandLine(c.args);
        std::string joined;
        // The joined arguments only label a failure message.
        for (const auto& a : c.args) joined += a + " ";
        ASSERT_EQ(std::holds_alternative<ScoreOptions>(parsed), c.good) << joined;
        if (!c.good) {
            EXPECT_EQ(std::get<ScoreUsageError>(parsed).problem, c.problem) << joined;
            EXPECT_NE(std::get<ScoreUsageError>(parsed).detail.find(c.says), std::string::npos)
                << joined << ": " << std::get<ScoreUsageError>(parsed).detail;
        }
    }
    // cases[1] is parsed again so each field can be checked: the key from --key=ABC, penalty 0.25,
    // CSV output, and both results names in the order given.
    const auto options = std::get<ScoreOptions>(ParseScoreCommandLine(cases[1].args));
    EXPECT_EQ(options.key, "ABC");
    EXPECT_EQ(options.penalty, 0.25);
    EXPECT_EQ(options.format, OutputFormat::Csv);
    // "-" is kept as a plain name among the results; what it means is left to the code that opens
    // the results.
    EXPECT_EQ(options.results, (std::vector<std::string>{"-", "r2.jsonl"}));
    EXPECT_EQ(options.rosterPath, "class.csv");
    EXPECT_EQ(options.feedbackPath, "f.pdf");
    EXPECT_EQ(options.title, "Quiz 3");
}

}  // namespace
}  // namespace marksheet
