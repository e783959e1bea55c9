// marksheet-score --corrections: the corrections a reviewer made, applied to the results before
// scoring, run as a user runs the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestMain.h"

namespace fs = std::filesystem;

namespace {

using namespace marksheet::testing;  // running the programs, scratch folders

// The scorer, from the command line; absolute, as it runs in scratch folders.
std::string ScorerProgram() {
    // TestArgument gives the scorer's path as the test runner passed it; fs::absolute resolves it
    // against the test's own working directory at call time, so the path still finds the program
    // when RunProgram starts it inside a scratch folder.
    return fs::absolute(TestArgument("scorer")).string();
}

// A results record as marksheet-read --format json writes it, the letters from question 1 ('.' blank).
std::string RecordLine(const std::string& file, const std::string& letters, const std::string& number,
                       const std::string& warnings = "[]") {
    // Every record lists 100 questions, the count ParseRecord insists on; positions past the given
    // letters are blank, so "ABC" yields A, B, C and then 97 nulls.
    std::string questions;
    for (std::size_t q = 0; q < 100; ++q) {
        // Both '.' and any position past the end become JSON null; every other character is
        // written as a one-letter string without any check.
        const char letter = q < letters.size() ? letters[q] : '.';
        // A comma goes before each entry except the first, because q is 0 only there, giving
        // ["A","B","C",null,...].
        questions +=
            (q ? "," : "") + (letter != '.' ? std::string("\"") + letter + "\"" : std::string("null"));
    }
    // The warnings text is spliced in as raw JSON, so whatever the caller passes must itself be a
    // valid JSON list; the default "[]" gives a sheet with no warnings.
    return R"({"file":")" + file + R"(","status":"ok","number":")" + number +
           R"(","answers":"","questions":[)" + questions + R"(],"stopped_at":null,"warnings":)" + warnings +
           R"(,"error":null})" + "\n";
}

// The letter is spliced in raw: callers pass "\"B\"" to set a letter and "null" to blank the
// question. Every line carries the same fixed timestamp, so only the order of lines in the file
// can decide which correction comes last.
std::string AnswerLine(const std::string& file, int question, const std::string& letter) {
    return R"({"file":")" + file + R"(","page":null,"question":)" + std::to_string(question) +
           R"(,"letter":)" + letter + R"(,"was":null,"at":"2026-03-01T09:00:00+00:00"})" + "\n";
}

// Three sheets against the key ABC: s1 all right, s2 with a double mark on question 2, s3 blank.
struct Results {
    // One scratch folder per Results holds results.jsonl, fixes.jsonl and any report or items file
    // a test asks for.
    ScratchFolder folder;
    // Written once, on construction. s2's double_mark warning on question 2, over rows 2 and 3, is
    // the one thing that makes a sheet here need a look.
    Results() {
        WriteFile(folder.path / "results.jsonl",
                  RecordLine("s1.jpg", "ABC", "100000001") +
                      RecordLine("s2.jpg", "AAC", "100000002",
                                 R"([{"code":"double_mark","question":2,"rows":[2,3]}])") +
                      RecordLine("s3.jpg", "...", "100000003"));
    }
    // Each call rewrites fixes.jsonl, so a single Results can be scored again with other
    // corrections.
    ProgramRun Score(const std::string& corrections, std::vector<std::string> more = {}) {
        WriteFile(folder.path / "fixes.jsonl", corrections);
        std::vector<std::string> args = {"--key", "ABC", "--corrections", "fixes.jsonl"};
        // Extra options such as --report or --items go between the corrections and the results
        // file, and the results file always comes last.
        args.insert(args.end(), more.begin(), more.end());
        args.push_back("results.jsonl");
        // Relative names like fixes.jsonl and report.html resolve inside the scratch folder
        // because the scorer runs there.
        return RunProgram(ScorerProgram(), args, {.folder = folder.path});
    }
};

// Six lines in all: s2's question 2 set to C and then to B, s2 marked reviewed, s3's number
// changed, and s3's question 1 set to A and then back to blank.
TEST(ScoreCorrections, AppliedInFileOrderTheLastWinningAndListedInTheReport) {
    Results results;
    const ProgramRun run = results.Score(
        AnswerLine("s2.jpg", 2, "\"C\"") + AnswerLine("s2.jpg", 2, "\"B\"") +
            R"({"file":"s2.jpg","page":null,"reviewed":true,"was":false,"at":"2026-03-01T09:00:01+00:00"})"
            "\n" +
            R"({"file":"s3.jpg","page":null,"number":"100000033","was":"100000003","at":"2026-03-01T09:00:02+00:00"})"
            "\n" +
            AnswerLine("s3.jpg", 1, "\"A\"") + AnswerLine("s3.jpg", 1, "null"),
        {"--report", "report.html"});
    // Status 0 means no sheet still needs a look: once s2 is marked reviewed, its double mark no
    // longer counts.
    ASSERT_EQ(run.status, 0) << run.err;
    // s2's question 2 is B at last: full marks; s3 has its new number, and its A taken back again.
    EXPECT_EQ(run.out, "s1.jpg\t100000001\t3/3\ns2.jpg\t100000002\t3/3\ns3.jpg\t100000033\t0/3\n") << run.err;
    // Lines that a later line overrides are still counted among the six; the two sheets are s2 and
    // s3, and s1 has no correction.
    EXPECT_NE(run.err.find("fixes.jsonl: 6 corrections applied to 2 sheets"), std::string::npos) << run.err;
    const std::string report = ReadFile(results.folder.path / "report.html");
    // The checks search only from the corrections table's id up to the first closing table tag
    // after it, so a matching row elsewhere in the report cannot satisfy them.
    const std::size_t list = report.find("id=\"corrections\"");
    ASSERT_NE(list, std::string::npos) << "the report lists the corrections";
    const std::string corrections = report.substr(list, report.find("</table>", list) - list);
    // Each expected row pairs the value as read with the value after the last correction: s2's
    // question 2 goes from A to B, and s3's question 1, set to A and then cleared, goes from blank
    // to blank.
    for (const char* row : {"<td class=\"text\">s2.jpg</td><td class=\"text\">question 2</td><td "
                            "class=\"text\">A</td><td class=\"text\">B</td>",
                            "<td class=\"text\">s3.jpg</td><td class=\"text\">number</td><td "
                            "class=\"text\">100000003</td><td class=\"text\">100000033</td>",
                            "<td class=\"text\">s3.jpg</td><td class=\"text\">question 1</td><td "
                            "class=\"text\">blank</td><td class=\"text\">blank</td>",
                            "<td class=\"text\">s2.jpg</td><td class=\"text\">reviewed</td>"})
        EXPECT_NE(corrections.find(row), std::string::npos) << row << "\n" << corrections;
    // Reviewed: its double mark no longer puts s2 among the sheets needing a look.
    EXPECT_EQ(report.find("id=\"warnings\""), std::string::npos);
}

// A line marking a sheet as not a student, or taking that mark back when excluded is false.
std::string ExcludedLine(const std::string& file, bool excluded) {
    return R"({"file":")" + file + R"(","page":null,"excluded":)" + (excluded ? "true" : "false") +
           R"(,"was":null,"at":"2026-03-01T09:00:03+00:00"})" + "\n";
}

// s3 is a blank sheet marked not a student: gone from the scores, the report's tables, the statistics
// (a 0/3 would pull the mean down), and said so. s2 was marked too and then taken back: it stays.
TEST(ScoreCorrections, SheetMarkedNotAStudentIsLeftOutOfEveryOutputTheLastMarkWinning) {
    Results results;
    // s3 is excluded; s2 is excluded and then restored; s2's question 2 is set to B, but no line
    // marks s2 reviewed.
    const ProgramRun run = results.Score(ExcludedLine("s3.jpg", true) + ExcludedLine("s2.jpg", true) +
                                             ExcludedLine("s2.jpg", false) + AnswerLine("s2.jpg", 2, "\"B\""),
                                         {"--report", "report.html", "--items", "items.csv"});
    // Status 3 because s2 has not been marked reviewed, so its warning still counts even though
    // the correction made its answer right.
    ASSERT_EQ(run.status, 3) << "s2's double mark still needs a look\n" << run.err;
    // s3 has no line at all. s2 scores 3/3 with B, yet it keeps the double-mark text as the reader
    // reported it.
    EXPECT_EQ(run.out,
              "s1.jpg\t100000001\t3/3\ns2.jpg\t100000002\t3/3\tneeds a look: question 2: A and B are both "
              "marked (the darker one was taken)\n");
    EXPECT_NE(run.err.find("marksheet-score: s3.jpg is marked not a student: left out of the scores"),
              std::string::npos)
        << run.err;
    // Only the last exclusion line for a sheet counts, so s2, marked and then restored, gets no
    // notice.
    EXPECT_EQ(run.err.find("s2.jpg is marked"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("marksheet-score: 2 sheets scored"), std::string::npos) << run.err;
    // Two sheets scored, both 3/3, give a mean of 3.00; counting s3's 0/3 would have given 2.00.
    EXPECT_NE(run.err.find("mean 3.00"), std::string::npos) << run.err;
    // In the report, s3 shows only in the corrections, as left out.
    const std::string report = ReadFile(results.folder.path / "report.html");
    const std::size_t list = report.find("id=\"corrections\"");
    ASSERT_NE(list, std::string::npos);
    const std::string corrections = report.substr(list, report.find("</table>", list) - list);
    EXPECT_NE(corrections.find("<td class=\"text\">s3.jpg</td><td class=\"text\">not a student</td>"),
              std::string::npos)
        << corrections;
    // The first "s3.jpg" anywhere in the report must be the one inside the corrections table, so
    // no table before it names s3.
    EXPECT_EQ(report.find("s3.jpg"), report.find("s3.jpg", list)) << "s3.jpg before the corrections";
    // Nothing after that first mention names s3 either, so the corrections row is its only
    // appearance in the report.
    EXPECT_EQ(report.find("s3.jpg", report.find("s3.jpg", list) + 1), std::string::npos);
    // The item analysis counts two sheets, both right on question 1: no blank from s3.
    const std::string items = ReadFile(results.folder.path / "items.csv");
    // The row for question 1, key A, shows 1.000; this holds only when s3's blank is left out of
    // the sheets counted.
    EXPECT_NE(items.find("\n1,A,1.000,"), std::string::npos) << items;
}

TEST(ScoreCorrections, WithoutReviewTheSheetStillNeedsALook) {
    Results results;
    // A single correction to s2 with no reviewed line: the answer changes, but the sheet still
    // needs a look.
    const ProgramRun run = results.Score(AnswerLine("s2.jpg", 2, "\"B\""), {"--report", "report.html"});
    ASSERT_EQ(run.status, 3) << "scored, one sheet needing a look\n" << run.err;
    const std::string report = ReadFile(results.folder.path / "report.html");
    // Because s2 still needs a look, the report keeps its warnings section.
    EXPECT_NE(report.find("id=\"warnings\""), std::string::npos);
}

TEST(ScoreCorrections, BadLineStopsTheScoringNamingFileAndLine) {
    Results results;
    const ProgramRun run = results.Score(
        AnswerLine("s2.jpg", 2, "\"B\"") + AnswerLine("s2.jpg", 2, "\"F\"") + AnswerLine("s1.jpg", 1, "null"),
        {"--report", "report.html"});
    // Status 1, with no scores on standard output and no report file written.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("marksheet-score: fixes.jsonl:2: 'letter' is neither a letter A to E nor null"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(results.folder.path / "report.html"));
}

TEST(ScoreCorrections, UnknownSheetsAndAHalfWrittenLastLineAreReportedNotFatal) {
    Results results;
    // cut is one complete correction line; its first half, which loses the closing brace and the
    // newline, becomes a half-written last line.
    const std::string cut = AnswerLine("s1.jpg", 3, "\"E\"");
    const ProgramRun run = results.Score(AnswerLine("gone.jpg", 1, "\"E\"") +
                                         AnswerLine("s2.jpg", 2, "\"B\"") + cut.substr(0, cut.size() / 2));
    // Both problems are only reported as messages and scoring goes on; status 3 comes from s2's
    // double mark alone, because s2 was never marked reviewed.
    ASSERT_EQ(run.status, 3) << "scored, s2's double mark not reviewed\n" << run.err;
    EXPECT_NE(run.err.find("marksheet-score: fixes.jsonl:1: no sheet 'gone.jpg' in the results"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("marksheet-score: fixes.jsonl:3: a half-written last line"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out,
              "s1.jpg\t100000001\t3/3\ns2.jpg\t100000002\t3/3\tneeds a look: question 2: A and B are both "
              "marked (the darker one was taken)\n"
              "s3.jpg\t100000003\t0/3\n");
}

TEST(ScoreCorrections, MissingCorrectionsFileIsAnError) {
    Results results;
    // The scorer is called directly rather than through Score, so no fixes.jsonl is written and
    // none.jsonl does not exist in the folder.
    const ProgramRun run =
        RunProgram(ScorerProgram(), {"--key", "ABC", "--corrections", "none.jsonl", "results.jsonl"},
                   {.folder = results.folder.path});
    // An unreadable corrections file gives status 1, the same as a bad line.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("none.jsonl: cannot read the corrections"), std::string::npos) << run.err;
}

}  // namespace
