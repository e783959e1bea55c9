// The one sheet record both ways: what marksheet-read wrote for a varied stack reads back and is written
// again byte for byte, in JSON Lines, CSV and text; and when a record needs a person's look.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch/ResultFormat.h"
#include "batch/ResultRecords.h"
#include "batch/Roster.h"
#include "batch/SheetWarnings.h"
#include "tests/support/TestMain.h"

namespace marksheet {
namespace {

std::vector<std::string> Lines(const std::string& name, std::string_view end = "\n") {
    const std::filesystem::path path = std::filesystem::path(testing::TestArgument("records")) / name;
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = text.find(end, at);
        lines.push_back(text.substr(at, next - at));
        at = next == std::string::npos ? text.size() : next + end.size();
    }
    if (lines.empty()) ADD_FAILURE() << path << ": the fixture is missing or empty";
    return lines;
}

SheetResult Read(const std::string& line) {
    auto parsed = ParseRecord(line, "sheets.jsonl");
    if (const auto* error = std::get_if<RecordError>(&parsed)) ADD_FAILURE() << error->detail;
    return std::holds_alternative<SheetResult>(parsed) ? std::get<SheetResult>(parsed) : SheetResult{};
}

// Clean, no number, two marks on a question, read prepared, upside down, two PDF pages, a file that is no
// picture, a missing file, and a name with a quote, a comma and a tab: each format written again from
// the JSON record is what the reader wrote.
TEST(SheetRecord, ReaderOutputReadBackIsWrittenAgainByteForByte) {
    const std::vector<std::string> json = Lines("sheets.jsonl");
    const std::vector<std::string> csv = Lines("sheets.csv", "\r\n");
    const std::vector<std::string> text = Lines("sheets.txt");
    ASSERT_EQ(csv.size(), json.size() + 1);
    ASSERT_EQ(text.size(), json.size());
    EXPECT_EQ(FormatHeader(OutputFormat::Csv), csv[0] + "\r\n");
    for (std::size_t i = 0; i < json.size(); ++i) {
        const SheetResult record = Read(json[i]);
        EXPECT_EQ(FormatResult(OutputFormat::Json, record), json[i] + "\n");
        EXPECT_EQ(FormatResult(OutputFormat::Csv, record), csv[i + 1] + "\r\n");
        EXPECT_EQ(FormatResult(OutputFormat::Text, record), text[i] + "\n");
    }
    for (const std::string& line : Lines("json-only.jsonl"))
        EXPECT_EQ(FormatResult(OutputFormat::Json, Read(line)), line + "\n");
}

// The stack is as varied as it claims, and typed as the reader made it.
TEST(SheetRecord, ReaderOutputReadsBackTyped) {
    int failed = 0, prepared = 0, paged = 0;
    std::vector<std::string> tokens;
    for (const std::string& line : Lines("sheets.jsonl")) {
        const SheetResult record = Read(line);
        failed += !record.Ok();
        prepared += PreparedFactsOf(record).has_value();
        paged += record.page.has_value();
        EXPECT_TRUE(record.unknownWarnings.empty()) << line;
        for (const std::string& token : WarningTokens(record)) tokens.push_back(token);
    }
    EXPECT_EQ(failed, 2);
    EXPECT_GE(prepared, 3);
    EXPECT_EQ(paged, 2);
    for (const char* token : {"column_without_ink:column=9", "tie:question=2:rows=3/4"})
        EXPECT_NE(std::find(tokens.begin(), tokens.end(), token), tokens.end()) << token;
    const SheetResult missing = Read(Lines("sheets.jsonl")[9]);
    EXPECT_EQ(missing.status, SheetStatus::Unreadable);
    EXPECT_EQ(missing.reason, "No such file or directory");
}

// A newer reader's warning, or one in a shape this reader does not write, is kept as it came: written
// again unchanged, listed by its token, said in a sentence, and the sheet still needs a look.
TEST(SheetRecord, WarningsThisReaderCannotNameAreKeptAsWritten) {
    std::string line = Lines("sheets.jsonl")[0];
    const std::string warnings =
        R"("warnings":[{"code":"smudge","question":4,"rows":[2,3],"how":"grey"},{"code":"weak_mark","question":3}])";
    line.replace(line.find(R"("warnings":[])"), 13, warnings);
    const SheetResult record = Read(line);
    EXPECT_TRUE(record.warnings.empty());
    EXPECT_EQ(WarningTokens(record),
              (std::vector<std::string>{"smudge:how=grey:question=4:rows=2/3", "weak_mark:question=3"}));
    EXPECT_EQ(
        WarningSentences(record),
        (std::vector<std::string>{"a warning this reader does not know: smudge:how=grey:question=4:rows=2/3",
                                  "a faint mark (weak_mark:question=3)"}));
    EXPECT_TRUE(NeedsALook(record));
    EXPECT_EQ(FormatResult(OutputFormat::Json, record), line + "\n");
}

// Lines no reader of ours wrote (spaces, keys written with escapes, a repeated member) read back, and
// once written again they stay as written: what is written is always JSON that reads back the same.
TEST(SheetRecord, OtherWritersLinesSettleAfterOneWriting) {
    const std::string clean = Lines("sheets.jsonl")[0];
    const auto with = [&](std::string_view from, std::string_view to) {
        std::string line = clean;
        return line.replace(line.find(from), from.size(), to);
    };
    const std::string cases[] = {
        with(R"("prepared":null)", R"("prepared" : { "angle" : 0.4, "marks" : 4 } )"),
        with(R"("prepared":null)", R"("prepared":{"angle":0.4})"),
        with(R"("warnings":[])", R"("warnings":[{"code":"smudge","at":[1, 2]}])"),
        with(R"("warnings":[])",
             R"("warnings": [ {"code":"smudge"} , {"code":"tie","question":2,"rows":[3,4]} ])"),
        with(R"("prepared":null)", R"("prepared":{"angle":1},"prepared":null)"),
    };
    for (const std::string& line : cases) {
        const std::string once = FormatResult(OutputFormat::Json, Read(line));
        const auto again = ParseRecord(once, "again:1");
        ASSERT_TRUE(std::holds_alternative<SheetResult>(again)) << line << "\n" << once;
        EXPECT_EQ(FormatResult(OutputFormat::Json, std::get<SheetResult>(again)), once) << line;
        EXPECT_TRUE(std::get<SheetResult>(again).HasWarnings() || line.find("smudge") == std::string::npos)
            << line;
    }
}

TEST(SheetRecord, NeedsALook) {
    const Roster roster = std::get<Roster>(ParseRoster("number,name\n100000001,Anna\n", "class.csv"));
    const auto sheet = [](const char* number) {
        SheetResult r;
        r.number = number;
        return r;
    };
    SheetResult warned = sheet("100000001");
    SheetWarning notFound;
    notFound.kind = SheetWarning::Kind::MarksNotFound;
    warned.warnings.push_back(notFound);
    SheetResult reviewed = warned;
    reviewed.reviewed = true;
    SheetResult failed = sheet("");
    failed.status = SheetStatus::Undecodable;
    SheetResult failedReviewed = failed;
    failedReviewed.reviewed = true;
    SheetResult newer = sheet("100000001");
    newer.unknownWarnings.push_back({.token = "smudge", .json = R"({"code":"smudge"})"});
    struct Case {
        const char* name;
        SheetResult sheet;
        LookRules rules;
        bool needs;
    };
    const Case cases[] = {
        {"clean", sheet("100000001"), {}, false},
        {"warned", warned, {}, true},
        {"warned, reviewed, in the review", reviewed, {.doneOnceReviewed = true}, false},
        {"warned, reviewed, for the scorer", reviewed, {}, true},
        {"failed", failed, {}, true},
        {"failed, reviewed: still no score", failedReviewed, {}, true},
        {"failed, reviewed, in the review", failedReviewed, {.doneOnceReviewed = true}, false},
        {"a newer reader's warning", newer, {}, true},
        {"a number on the roster", sheet("100000001"), {.roster = &roster}, false},
        {"a number nobody on the roster has", sheet("100000002"), {.roster = &roster}, true},
        {"no roster given", sheet("100000002"), {}, false},
        {"a failed sheet's number is none", failed, {.roster = &roster}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(NeedsALook(c.sheet, c.rules), c.needs) << c.name;
    EXPECT_FALSE(LookReasonsOf(failed, {.roster = &roster}).unknownNumber);
}

}  // namespace
}  // namespace marksheet
