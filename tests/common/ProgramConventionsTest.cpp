// What every program does the same way, checked on the programs themselves: --version and --help
// without a display, a refused command line as one line naming the problem and where help is, and the
// same bytes out whatever the user's locale.
#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <map>
#include <ostream>
#include <regex>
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

const std::vector<std::string> EveryProgram{"marksheet", "marksheet-read", "marksheet-score",
                                            "marksheet-form", "marksheet-review"};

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

// --- the same bytes in every locale --------------------------------------------------------------

// A locale that writes decimals with a comma, as a German user's environment has it.
constexpr const char* CommaLocale = "de_DE.UTF-8";

// Empty when the comma locale is there and writes a comma before decimals, else why not. It is made by
// the project's own install step: its absence is a failure, never a skip.
std::string CommaLocaleProblem() {
    const locale_t locale = ::newlocale(LC_ALL_MASK, CommaLocale, locale_t{});
    if (locale == locale_t{})
        return std::string("the locale ") + CommaLocale +
               " is missing: run scripts/install-deps (it generates it)";
    const std::string point = ::nl_langinfo_l(RADIXCHAR, locale);
    ::freelocale(locale);
    if (point != ",") return std::string(CommaLocale) + " writes decimals after '" + point + "', not a comma";
    return {};
}

// One run of a program in a class's folder: what it is given, what it must end with, which files it
// writes (compared as well), and under which name its standard output is kept for the runs after it.
struct LocaleRun {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> writes = {};
    std::string outputAs = {};
};

// Everything the programs write, one after another as a teacher would run them: forms with their
// layouts (dimensions with decimals), the reader's three formats of prepared sheets (measured figures),
// the scorer's summary, items and report (means, proportions, deviations), the review's help and
// its refusal of a damaged results file, and the window's version.
const std::vector<LocaleRun> ClassRuns{
    {"form on A4",
     "marksheet-form",
     {"--paper", "a4", "--dpi", "100", "--number", "012345678", "--answers", "ABCDE.ACEBBA", "--layout", "-o",
      "s1.png"},
     0,
     {"s1.png"}},
    {"form in pixels",
     "marksheet-form",
     {"--paper", "397x481", "--dpi", "150", "--number", "112345678", "--answers", "ABCDEABCDE", "--quality",
      "80", "--layout", "-o", "s2.jpg"},
     0,
     {"s2.jpg"}},
    {"read as text", "marksheet-read", {"--prepare", "always", "s1.png", "s2.jpg", "--sample"}, 3},
    {"read as CSV",
     "marksheet-read",
     {"--prepare", "always", "--format", "csv", "s1.png", "s2.jpg", "--sample"},
     3},
    {"read as JSON Lines",
     "marksheet-read",
     {"--prepare", "always", "--format", "json", "s1.png", "s2.jpg", "--sample"},
     3,
     {},
     "results.jsonl"},
    {"score with items and report",
     "marksheet-score",
     {"--key", "ABCDEACEBB", "--items", "items.csv", "--report", "report.html", "results.jsonl"},
     3,
     {"items.csv", "report.html"}},
    {"score as CSV", "marksheet-score", {"--key", "ABCDEACEBB", "--format", "csv", "results.jsonl"}, 3},
    {"review's help", "marksheet-review", {"--help"}, 0},
    {"review of damaged results", "marksheet-review", {"damaged.jsonl"}, 1},
    {"window's version", "marksheet", {"--version"}, 0},
};

// The report says when it was made, to the minute: two runs a minute apart differ there whatever the
// locale. A date in the report's own locale-free form ("2026-03-14 09:26 UTC") is set aside; any other
// form stays, to be compared.
std::string WithoutReportDate(const std::string& html) {
    static const std::regex date(R"(<span id="report-date">\d{4}-\d\d-\d\d \d\d:\d\d UTC</span>)");
    return std::regex_replace(html, date, "<span id=\"report-date\">(the date)</span>");
}

// Every run of ClassRuns in a fresh folder under LC_ALL=locale: each run's status and outputs, and the
// files it wrote, by "run name: what".
std::map<std::string, std::string> RunTheClass(const std::string& locale) {
    ScratchFolder folder;
    WriteFile(folder.path / "damaged.jsonl", "{\"file\":\"a.jpg\",\"status\":\"ok\",\"number\":\n");
    std::map<std::string, std::string> outcome;
    for (const LocaleRun& r : ClassRuns) {
        const std::string program = TestArgument(r.program);
        if (program.empty()) ADD_FAILURE() << "give --" << r.program << "=PATH";
        const ProgramRun run =
            RunProgram(program, r.args, {.folder = folder.path, .set = {"LC_ALL=" + locale}});
        EXPECT_EQ(run.status, r.status) << r.name << " under " << locale << ": " << run.err;
        outcome[std::string(r.name) + ": status"] = std::to_string(run.status);
        outcome[std::string(r.name) + ": standard output"] = run.out;
        outcome[std::string(r.name) + ": standard error"] = run.err;
        for (const std::string& file : r.writes) {
            const std::string bytes = ReadFile(folder.path / file);
            outcome[std::string(r.name) + ": " + file] =
                file.ends_with(".html") ? WithoutReportDate(bytes) : bytes;
        }
        if (!r.outputAs.empty()) WriteFile(folder.path / r.outputAs, run.out);
    }
    return outcome;
}

// Figures are written with '.' whatever the locale (a comma would split a CSV field and change a
// figure read back): every program, run on the same input under the C locale and under a comma-decimal
// one, writes the same bytes.
TEST(EveryProgram, WritesTheSameBytesUnderACommaDecimalLocale) {
    const std::string problem = CommaLocaleProblem();
    ASSERT_TRUE(problem.empty()) << problem;
    const auto plain = RunTheClass("C");
    const auto comma = RunTheClass(CommaLocale);
    ASSERT_EQ(plain.size(), comma.size());
    for (const auto& [what, bytes] : plain) {
        EXPECT_EQ(comma.at(what), bytes) << what << " under " << CommaLocale << " and under C";
    }
    // The runs hold figures with decimals to compare: the form's box sizes, the reader's measures, the
    // scorer's mean and proportions.
    EXPECT_NE(plain.at("form on A4: standard output").find("boxes 11.00 x 6.00"), std::string::npos)
        << plain.at("form on A4: standard output");
    EXPECT_NE(plain.at("read as JSON Lines: standard output").find("\"scale_x\":1."), std::string::npos);
    EXPECT_NE(plain.at("score with items and report: standard error").find("mean 6.00"), std::string::npos)
        << plain.at("score with items and report: standard error");
    EXPECT_NE(plain.at("score with items and report: items.csv").find(",1.000,"), std::string::npos);
    EXPECT_NE(plain.at("score with items and report: report.html").find("(the date)"), std::string::npos)
        << "the report's date in its usual form";
}

}  // namespace
