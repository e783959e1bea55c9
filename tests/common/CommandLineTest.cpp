// The shared command-line grammar: both spellings of a value, the end of options, refusals that
// name the option, and the whole-number parser that every program uses.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <ostream>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/Figures.h"
#include "tools/common/CommandLine.h"

namespace marksheet {
namespace {

// The options every test here parses against. The valueName text ends the missing-value refusal,
// for example "option --jobs needs a number of jobs". Help and version are absent from this table,
// yet the tests below show the parser knows them anyway.
constexpr OptionSpec Options[] = {
    {.name = "jobs", .shortName = 'j', .takesValue = true, .valueName = "a number of jobs"},
    {.name = "out", .shortName = 'o', .takesValue = true, .valueName = "a file name"},
    {.name = "quiet", .shortName = 'q', .takesValue = false, .valueName = {}},
};

// Turns a refusal into a non-fatal test failure that carries the parser's own message. It then
// returns an empty ParsedCommandLine, so the calling test carries on and its later expectations
// report the damage instead of a bad variant access.
ParsedCommandLine Parse(std::vector<std::string> args) {
    auto parsed = ParseArguments(args, Options);
    if (auto* failure = std::get_if<CommandLineError>(&parsed)) {
        ADD_FAILURE() << CommandLineErrorMessage(*failure);
        return {};
    }
    return std::get<ParsedCommandLine>(parsed);
}

TEST(CommandLineGrammar, ValuesSeparateOrAfterEqualsAndOrderKept) {
    // Positionals get an empty option name and flags get an empty value. The "--" ends option
    // parsing, so the "--quiet" and "-" after it stay positionals.
    const ParsedCommandLine line =
        Parse({"a.png", "--jobs", "2", "-o", "x.csv", "--out=y.csv", "-q", "b.png", "--", "--quiet", "-"});
    const std::vector<CommandLineArgument> expected{
        {.option = "", .value = "a.png"},    {.option = "jobs", .value = "2"},
        {.option = "out", .value = "x.csv"}, {.option = "out", .value = "y.csv"},
        {.option = "quiet", .value = ""},    {.option = "", .value = "b.png"},
        {.option = "", .value = "--quiet"},  {.option = "", .value = "-"}};
    EXPECT_EQ(line.arguments, expected);
    // Both "-o x.csv" and "--out=y.csv" are kept in the arguments; Last picks the later one.
    EXPECT_EQ(line.Last("out"), "y.csv") << "the last occurrence wins";
    EXPECT_TRUE(line.Has("quiet"));
    EXPECT_FALSE(line.Has("missing"));
    // Positionals keep command-line order, including those after "--".
    EXPECT_EQ(line.Positionals(), (std::vector<std::string>{"a.png", "b.png", "--quiet", "-"}));
    EXPECT_FALSE(line.help);
    // The value after '=' is taken whole even when it looks like an option.
    EXPECT_EQ(Parse({"--jobs=--odd"}).Last("jobs"), "--odd") << "after '=' everything is the value";
    EXPECT_EQ(Parse({"--out="}).Last("out"), "") << "an empty value is the program's to judge";
}

TEST(CommandLineGrammar, HelpAndVersionAreKnownToEveryProgram) {
    EXPECT_TRUE(Parse({"--help"}).help);
    EXPECT_TRUE(Parse({"a", "-h"}).help);
    const ParsedCommandLine version = Parse({"a", "--version"});
    EXPECT_TRUE(version.version);
    EXPECT_FALSE(version.help);
    EXPECT_EQ(version.Positionals(), std::vector<std::string>{"a"});
    // Once options end, "--version" is only a file name, so the version flag stays false.
    EXPECT_FALSE(Parse({"--", "--version"}).version) << "after -- it is a file name";
}

// PrintTo prints just the name, so a failing case is reported by name rather than as the raw bytes
// of the struct.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    CommandLineProblem problem;
    const char* message;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineRefusal : public testing::TestWithParam<RefusalCase> {};

// Checks both the problem kind and the exact message, so a refusal that names the wrong option or
// wrong reason fails here.
TEST_P(CommandLineRefusal, NamesTheOption) {
    const auto parsed = ParseArguments(GetParam().args, Options);
    ASSERT_TRUE(std::holds_alternative<CommandLineError>(parsed));
    const auto& failure = std::get<CommandLineError>(parsed);
    EXPECT_EQ(failure.problem, GetParam().problem);
    EXPECT_EQ(CommandLineErrorMessage(failure), GetParam().message);
}

// The generator lambda names each instance after its case. The "shortGlued" case shows that a
// short option with its value attached, "-j4", is refused as an unknown option, not read as jobs
// 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefusal,
    testing::Values(
        RefusalCase{"unknownLong", {"--fast"}, CommandLineProblem::UnknownOption, "unknown option '--fast'"},
        RefusalCase{"unknownLongWithValue",
                    {"--fast=1"},
                    CommandLineProblem::UnknownOption,
                    "unknown option '--fast'"},
        RefusalCase{"unknownShort", {"-x"}, CommandLineProblem::UnknownOption, "unknown option '-x'"},
        RefusalCase{"shortGlued", {"-j4"}, CommandLineProblem::UnknownOption, "unknown option '-j4'"},
        RefusalCase{"valueMissingAtEnd",
                    {"a", "--jobs"},
                    CommandLineProblem::MissingValue,
                    "option --jobs needs a number of jobs"},
        RefusalCase{
            "shortValueMissing", {"-o"}, CommandLineProblem::MissingValue, "option -o needs a file name"},
        RefusalCase{"valueForAFlag",
                    {"--quiet=yes"},
                    CommandLineProblem::UnexpectedValue,
                    "option --quiet takes no value"},
        RefusalCase{"valueForHelp",
                    {"--help=me"},
                    CommandLineProblem::UnexpectedValue,
                    "option --help takes no value"},
        RefusalCase{"valueForVersion",
                    {"--version=2"},
                    CommandLineProblem::UnexpectedValue,
                    "option --version takes no value"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty value means the text must be refused.
struct NumberCase {
    const char* text;
    std::optional<std::int64_t> value;
};

TEST(WholeNumber, DigitsOnlyWithinTheRange) {
    const NumberCase cases[] = {
        {"1", 1},
        {"0042", 42},
        {"1024", 1024},
        {"1025", std::nullopt},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"-2", std::nullopt},
        {"+2", std::nullopt},
        {" 2", std::nullopt},
        {"2 ", std::nullopt},
        {"4x", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    // The range 1 to 1024 is inclusive. "0" falls below it and "1025" above it. Leading zeros are
    // allowed ("0042" gives 42), and a number too long for the type is refused rather than
    // wrapped.
    for (const NumberCase& c : cases)
        EXPECT_EQ(ParseWholeNumber(c.text, 1, 1024), c.value) << '"' << c.text << '"';
}

// Points and penalties: decimals with '.', never a sign, an exponent, inf or nan.
TEST(DecimalNumber, PointsAsPeopleTypeThem) {
    const std::pair<std::string_view, std::optional<double>> cases[] = {
        {"2", 2},
        {"0.25", 0.25},
        {".5", 0.5},
        {"3.", 3},
        {"0", 0},
        {"100", 100},
        {"100.5", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1e2", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0,5", std::nullopt},
        {" 1", std::nullopt},
    };
    // The range 0 to 100 is inclusive, so "100.5" is refused. Either side of the point may be
    // empty (".5", "3."), but not both (".").
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseDecimalNumber(text, 0, 100), value) << '"' << text << '"';
}

// Sets the C library's number locale for as long as it lives, then puts the C locale back.
class NumberLocale {
public:
    // The set field only records whether setlocale accepted the name. The destructor puts "C" back
    // even when setting failed. Copying is deleted so that each object restores the locale exactly
    // once.
    explicit NumberLocale(const char* name) : set(std::setlocale(LC_NUMERIC, name) != nullptr) {}
    ~NumberLocale() { std::setlocale(LC_NUMERIC, "C"); }
    NumberLocale(const NumberLocale&) = delete;
    NumberLocale& operator=(const NumberLocale&) = delete;
    const bool set;
};

// The one writer of figures for the reader's prepared facts and the scorer's figures: '.' before the
// decimals in any locale (a comma there would split a CSV field), and no "-0.00". Tried in the C
// locale and in one that writes a comma, which the project's install step makes: a missing one fails.
TEST(Figures, FixedDecimalsTheSameInEveryLocale) {
    // Each case is a value, a number of decimals and the expected text. -0.001 at 2 decimals
    // rounds to zero and must read "0.00", not "-0.00". The ties 12.5 and -1.25 are expected to
    // land on the even digit.
    const std::tuple<double, int, std::string_view> cases[] = {
        {2.0 / 3, 3, "0.667"}, {-0.001, 2, "0.00"}, {-0.0, 1, "0.0"},      {-1.25, 1, "-1.2"},
        {12.5, 0, "12"},       {0.1251, 2, "0.13"}, {1e6, 1, "1000000.0"},
    };
    // The C locale runs first. Each pass's NumberLocale puts "C" back when it goes out of scope,
    // before the next locale is set.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        const NumberLocale numbers(locale);
        ASSERT_TRUE(numbers.set) << "the locale " << locale
                                 << " is missing: run scripts/install-deps (it generates it)";
        if (std::string_view(locale) != "C") {
            // Makes sure the locale really writes a comma, so the comparisons below cannot pass
            // merely because the point never changed.
            ASSERT_STREQ(std::localeconv()->decimal_point, ",") << locale << " must write a comma";
        }
        for (const auto& [value, decimals, text] : cases)
            EXPECT_EQ(FormatFixed(value, decimals), text) << value << " in " << locale;
    }
}

}  // namespace
}  // namespace marksheet
