// The command line of the batch reader: what it accepts (the options of a batch at scale among them) and
// what it refuses as wrong usage.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "batch/PageSources.h"
#include "batch/Shards.h"
#include "tools/read/BatchOptions.h"

namespace marksheet {
namespace {

// Options and file names may alternate in any order, and inputs keep the order they were given in.
// "--sample" adds an input flagged as the sample, under SampleInputName. "--annotate=out" shows
// the joined spelling of an option's value. After "--", each argument is a plain file, even
// "--sample" and "-".
TEST(CommandLine, OptionsAndFilesMixInGivenOrder) {
    const auto parsed = ParseCommandLine({"a.png", "--format", "csv", "-j", "3", "--sample", "b.jpg",
                                          "--annotate=out", "--", "--sample", "-"});
    // gtest evaluates the streamed message only when the assertion fails. So std::get<UsageError>
    // is reached only when the parse did not give BatchOptions, and the failure then prints why it
    // was refused.
    ASSERT_TRUE(std::holds_alternative<BatchOptions>(parsed)) << UsageMessage(std::get<UsageError>(parsed));
    const auto& o = std::get<BatchOptions>(parsed);
    EXPECT_EQ(o.format, OutputFormat::Csv);
    EXPECT_EQ(o.jobs, 3u);
    EXPECT_EQ(o.annotateDir, "out");
    // The flag is true only for the entry that --sample adds. The file named "--sample" after "--"
    // keeps false.
    const std::vector<BatchInput> expected{{"a.png", false},
                                           {std::string(SampleInputName), true},
                                           {"b.jpg", false},
                                           {"--sample", false},
                                           {"-", false}};
    EXPECT_EQ(o.inputs, expected) << "after -- every argument is a file, and - is a file name too";
}

// A jobs value of 0 can only mean that no count was given, because the parser refuses an explicit
// 0 (see jobsZero).
TEST(CommandLine, DefaultsAreTextAndOneJobPerCore) {
    const auto parsed = ParseCommandLine({"a.png"});
    // std::get throws bad_variant_access if the parse was refused, so a refusal still fails this
    // test, as an exception rather than as a failed expectation.
    const auto& o = std::get<BatchOptions>(parsed);
    EXPECT_EQ(o.format, OutputFormat::Text);
    EXPECT_EQ(o.jobs, 0u);
    EXPECT_TRUE(o.annotateDir.empty());
    EXPECT_EQ(o.prepare, PrepareMode::Auto);
    EXPECT_FALSE(o.help);
}

// Each mode is parsed in both spellings, "--prepare VALUE" and "--prepare=VALUE", and both must
// give the same PrepareMode.
TEST(CommandLine, PrepareTakesAutoAlwaysOrNever) {
    const std::pair<const char*, PrepareMode> rows[] = {
        {"auto", PrepareMode::Auto}, {"always", PrepareMode::Always}, {"never", PrepareMode::Never}};
    for (const auto& [text, mode] : rows) {
        const auto spaced = ParseCommandLine({"--prepare", text, "a.png"});
        const auto joined = ParseCommandLine({std::string("--prepare=") + text, "a.png"});
        ASSERT_TRUE(std::holds_alternative<BatchOptions>(spaced)) << text;
        ASSERT_TRUE(std::holds_alternative<BatchOptions>(joined)) << text;
        EXPECT_EQ(std::get<BatchOptions>(spaced).prepare, mode);
        EXPECT_EQ(std::get<BatchOptions>(joined).prepare, mode);
    }
}

// An empty command line is refused with "no files" (the noFiles case), but --help or -h alone
// parses to options with help set.
TEST(CommandLine, HelpNeedsNoFiles) {
    EXPECT_TRUE(std::get<BatchOptions>(ParseCommandLine({"--help"})).help);
    EXPECT_TRUE(std::get<BatchOptions>(ParseCommandLine({"-h"})).help);
}

// One refused command line. The name becomes the test's name. messagePart is a piece that
// UsageMessage must contain, so the rest of the wording may change.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* messagePart;
    // Without PrintTo, gtest would print the raw bytes of the struct in failure messages. With it,
    // a case shows only by its name.
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineUsageError : public testing::TestWithParam<UsageCase> {};

// The ASSERT guarantees the parse is a UsageError before std::get reads it. The full message is
// streamed so a mismatch shows the actual wording.
TEST_P(CommandLineUsageError, IsRefusedWithAReason) {
    const auto parsed = ParseCommandLine(GetParam().args);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_NE(UsageMessage(std::get<UsageError>(parsed)).find(GetParam().messagePart), std::string::npos)
        << UsageMessage(std::get<UsageError>(parsed));
}

// Values are refused whether given spaced or joined: "--jobs=-2" and "--annotate=" (an empty
// folder) are joined forms. 99999999999 is beyond 32 bits and must still give the range message.
// "4x" is refused whole, not read as 4. --sample is a flag, so "--sample=yes" is refused. The
// lambda turns each case's name into the test's name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineUsageError,
    testing::Values(
        UsageCase{"noFiles", {}, "no files"}, UsageCase{"onlyOptions", {"--format", "json"}, "no files"},
        UsageCase{"unknownOption", {"--fast", "a.png"}, "unknown option '--fast'"},
        UsageCase{"unknownShortOption", {"-x", "a.png"}, "unknown option '-x'"},
        UsageCase{"formatWithoutValue", {"a.png", "--format"}, "needs a value"},
        UsageCase{"unknownFormat", {"--format", "xml", "a.png"}, "unknown output format 'xml'"},
        UsageCase{"jobsWithoutValue", {"a.png", "--jobs"}, "needs a number"},
        UsageCase{"jobsZero", {"--jobs", "0", "a.png"}, "from 1 to"},
        UsageCase{"jobsNegative", {"--jobs=-2", "a.png"}, "from 1 to"},
        UsageCase{"jobsNotANumber", {"--jobs", "4x", "a.png"}, "not '4x'"},
        UsageCase{"jobsHuge", {"--jobs", "99999999999", "a.png"}, "from 1 to"},
        UsageCase{"annotateWithoutFolder", {"a.png", "--annotate"}, "needs a folder"},
        UsageCase{"annotateEmptyFolder", {"--annotate=", "a.png"}, "needs a folder"},
        UsageCase{"sampleWithValue", {"--sample=yes"}, "takes no value"},
        UsageCase{"prepareWithoutValue", {"a.png", "--prepare"}, "auto, always or never"},
        UsageCase{"prepareUnknown", {"--prepare=sometimes", "a.png"}, "unknown preparation 'sometimes'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each option, and the FILE operand, must appear somewhere in UsageText; only their presence is
// checked, not their order.
TEST(CommandLine, UsageTextNamesEveryOption) {
    const std::string usage = UsageText();
    for (const char* option : {"--format", "--jobs", "--prepare", "--annotate", "--sample", "--help", "FILE"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// "--files-from -" adds an input marked fileList, named "-", in its place among the files.
// "--null" sets nullSeparated. "--shard 2/4" gives Shard{2, 4}.
TEST(ScaleOptions, ListsResolutionAndShardAreParsed) {
    const auto parsed =
        ParseCommandLine({"--files-from", "-", "--null", "--pdf-dpi=300", "--shard", "2/4", "x.pdf"});
    ASSERT_TRUE(std::holds_alternative<BatchOptions>(parsed));
    const auto& options = std::get<BatchOptions>(parsed);
    EXPECT_TRUE(options.nullSeparated);
    EXPECT_EQ(options.pdfDpi, 300);
    EXPECT_EQ(options.shard, (Shard{2, 4}));
    // Two inputs are expected: the list from "-" first, then x.pdf, so a file list is an input in
    // its own right and not expanded while parsing.
    ASSERT_EQ(options.inputs.size(), 2u);
    EXPECT_TRUE(options.inputs[0].fileList);
    EXPECT_EQ(options.inputs[0].name, "-");
    EXPECT_FALSE(options.inputs[1].fileList);
    // Without --pdf-dpi, the resolution is DefaultPdfDpi.
    EXPECT_EQ(std::get<BatchOptions>(ParseCommandLine({"a.jpg"})).pdfDpi, DefaultPdfDpi);

    // Each of these must be refused. Shard indexes outside 1..count are refused (0/3 and 4/3), as
    // are options missing their value, a resolution of 20, a word as a resolution, a second
    // --files-from, and a value given to --null. The message names the first and last argument of
    // the case that passed.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--shard", "0/3", "a.jpg"},
                                                  {"--shard", "4/3", "a.jpg"},
                                                  {"--shard"},
                                                  {"--pdf-dpi", "20", "a.pdf"},
                                                  {"--pdf-dpi", "many", "a.pdf"},
                                                  {"--files-from"},
                                                  {"--files-from", "-", "--files-from=-"},
                                                  {"--null=yes", "a.jpg"}})
        EXPECT_TRUE(std::holds_alternative<UsageError>(ParseCommandLine(wrong)))
            << wrong[0] << " " << wrong.back();
}

}  // namespace
}  // namespace marksheet
