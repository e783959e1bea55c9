// The shared command-line grammar: both spellings of a value, the end of options, refusals that
// name the option, and the whole-number parser that every program uses.
#include <gtest/gtest.h>

#include <ostream>

#include "tools/common/CommandLine.h"

namespace marksheet {
namespace {

constexpr OptionSpec Options[] = {
    {.name = "jobs", .shortName = 'j', .takesValue = true, .valueName = "a number of jobs"},
    {.name = "out", .shortName = 'o', .takesValue = true, .valueName = "a file name"},
    {.name = "quiet", .shortName = 'q', .takesValue = false, .valueName = {}},
};

ParsedCommandLine Parse(std::vector<std::string> args) {
    auto parsed = ParseArguments(args, Options);
    if (auto* failure = std::get_if<CommandLineFailure>(&parsed)) {
        ADD_FAILURE() << CommandLineMessage(*failure);
        return {};
    }
    return std::get<ParsedCommandLine>(parsed);
}

TEST(CommandLineGrammar, ValuesSeparateOrAfterEqualsAndOrderKept) {
    const ParsedCommandLine line =
        Parse({"a.png", "--jobs", "2", "-o", "x.csv", "--out=y.csv", "-q", "b.png", "--", "--quiet", "-"});
    const std::vector<CommandLineArgument> expected{
        {.option = "", .value = "a.png"},    {.option = "jobs", .value = "2"},
        {.option = "out", .value = "x.csv"}, {.option = "out", .value = "y.csv"},
        {.option = "quiet", .value = ""},    {.option = "", .value = "b.png"},
        {.option = "", .value = "--quiet"},  {.option = "", .value = "-"}};
    EXPECT_EQ(line.arguments, expected);
    EXPECT_EQ(line.Last("out"), "y.csv") << "the last occurrence wins";
    EXPECT_TRUE(line.Has("quiet"));
    EXPECT_FALSE(line.Has("missing"));
    EXPECT_EQ(line.Positionals(), (std::vector<std::string>{"a.png", "b.png", "--quiet", "-"}));
    EXPECT_FALSE(line.help);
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
    EXPECT_FALSE(Parse({"--", "--version"}).version) << "after -- it is a file name";
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    CommandLineError error;
    const char* message;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(CommandLineRefusal, NamesTheOption) {
    const auto parsed = ParseArguments(GetParam().args, Options);
    ASSERT_TRUE(std::holds_alternative<CommandLineFailure>(parsed));
    const auto& failure = std::get<CommandLineFailure>(parsed);
    EXPECT_EQ(failure.error, GetParam().error);
    EXPECT_EQ(CommandLineMessage(failure), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRefusal,
    testing::Values(
        RefusalCase{"unknownLong", {"--fast"}, CommandLineError::UnknownOption, "unknown option '--fast'"},
        RefusalCase{
            "unknownLongWithValue", {"--fast=1"}, CommandLineError::UnknownOption, "unknown option '--fast'"},
        RefusalCase{"unknownShort", {"-x"}, CommandLineError::UnknownOption, "unknown option '-x'"},
        RefusalCase{"shortGlued", {"-j4"}, CommandLineError::UnknownOption, "unknown option '-j4'"},
        RefusalCase{"valueMissingAtEnd",
                    {"a", "--jobs"},
                    CommandLineError::MissingValue,
                    "option --jobs needs a number of jobs"},
        RefusalCase{
            "shortValueMissing", {"-o"}, CommandLineError::MissingValue, "option -o needs a file name"},
        RefusalCase{"valueForAFlag",
                    {"--quiet=yes"},
                    CommandLineError::UnexpectedValue,
                    "option --quiet takes no value"},
        RefusalCase{
            "valueForHelp", {"--help=me"}, CommandLineError::UnexpectedValue, "option --help takes no value"},
        RefusalCase{"valueForVersion",
                    {"--version=2"},
                    CommandLineError::UnexpectedValue,
                    "option --version takes no value"}),
    [](const auto& info) { return std::string(info.param.name); });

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
    for (const NumberCase& c : cases)
        EXPECT_EQ(ParseWholeNumber(c.text, 1, 1024), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace marksheet
