// The batch reader's records read back, as the scorer and the review read them: accepted as every
// reader wrote them, refused naming the file and line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch/ResultRecords.h"
#include "batch/SheetWarnings.h"

namespace marksheet {
namespace {

// A record as marksheet-read --format json writes it, with questions 1..3 given.
std::string Record(const std::string& fields) {
    // Questions 1 and 2 are letters and the rest are null up to QuestionCount. fields is spliced
    // in before the closing brace, so it must start with a comma; an empty string gives the record
    // as written.
    std::string questions = R"(["A","B",null)";
    for (int q = 4; q <= QuestionCount; ++q) questions += ",null";
    questions += "]";
    std::string record = R"({"file":"a.jpg","status":"ok","number":"012345678","answers":"AB","questions":)" +
                         questions + R"(,"stopped_at":1,"warnings":[],"error":null)" + fields + "}";
    return record;
}

// The extra members prepared and page are accepted whether present or null. Warning codes this
// reader does not write are kept.
TEST(ReadingRecords, Accepted) {
    struct Case {
        const char* name;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"as the reader writes it today", Record("")},
        {"with prepared and page", Record(R"(,"prepared":{"angle":0.4,"marks":4},"page":2)")},
        {"prepared and page null", Record(R"(,"prepared":null,"page":null)")},
        {"new warning kinds",
         Record("").replace(
             Record("").find("\"warnings\":[]"), 13,
             R"("warnings":[{"code":"weak_mark","question":3},{"code":"double_mark","question":1,"rows":[1,2]},{"code":"marks_not_found"}])")},
        {"a failed sheet",
         R"({"file":"x.jpg","status":"undecodable","number":null,"answers":null,"questions":[)" +
             std::string("null") +
             [] {
                 // The failed case starts with one null and appends ",null" for questions
                 // 2..QuestionCount, giving the full list.
                 std::string rest;
                 for (int q = 2; q <= QuestionCount; ++q) rest += ",null";
                 return rest;
             }() +
             R"(],"stopped_at":null,"warnings":[],"error":"too short to be a picture"})"},
    };
    // The message after ASSERT is built only when the assertion fails, so std::get on the error
    // runs only when ParseRecord returned no SheetResult.
    for (const Case& c : cases) {
        auto parsed = ParseRecord(c.line, "r.jsonl:1");
        ASSERT_TRUE(std::holds_alternative<SheetResult>(parsed))
            << c.name << ": " << std::get<RecordError>(parsed).detail;
    }
    const SheetResult withPage = std::get<SheetResult>(ParseRecord(cases[1].line, "r.jsonl:1"));
    EXPECT_EQ(withPage.page, 2);
    // prepared is kept as raw JSON text, not turned into figures.
    EXPECT_EQ(withPage.prepared, R"({"angle":0.4,"marks":4})")
        << "an older reader's figures, kept as written";
    EXPECT_EQ(withPage.questions[0], 'A');
    // A null question is stored as 0.
    EXPECT_EQ(withPage.questions[2], 0);
    const SheetResult newKinds = std::get<SheetResult>(ParseRecord(cases[3].line, "r.jsonl:1"));
    // A warning in a shape this reader does not write (no rows) is kept as it came, and still counts.
    EXPECT_EQ(WarningTokens(newKinds), (std::vector<std::string>{"double_mark:question=1:rows=1/2",
                                                                 "marks_not_found", "weak_mark:question=3"}));
    EXPECT_TRUE(NeedsALook(newKinds));
    const SheetResult failed = std::get<SheetResult>(ParseRecord(cases[4].line, "r.jsonl:1"));
    // Ok() is false for the undecodable status, and the "error" member becomes reason.
    EXPECT_FALSE(failed.Ok());
    EXPECT_EQ(failed.reason, "too short to be a picture");
}

// Every detail must begin with the location handed to ParseRecord, "r.jsonl:7: ", and must contain
// the case's phrase.
TEST(ReadingRecords, RefusedWithTheFileAndLine) {
    struct Case {
        const char* name;
        std::string line;
        RecordProblem problem;
        std::string says;
    };
    std::string ninetyNine = Record("");
    // The only "null,null]" is the end of questions. Replacing those 10 characters with "null]"
    // drops one entry, leaving 99.
    ninetyNine.replace(ninetyNine.find("null,null]"), 10, "null]");
    // "cut short" keeps the first 60 characters, ending mid-object. "a bad letter" turns question
    // 2's "B" into "F". "number a figure" writes the number as a JSON number instead of a string.
    // A fractional page is refused just like a word.
    const std::vector<Case> cases = {
        {"not JSON", "a.jpg\t012345678\tAB", RecordProblem::NotJson, "r.jsonl:7: not a JSON record"},
        {"cut short", Record("").substr(0, 60), RecordProblem::NotJson, "r.jsonl:7: not a JSON record"},
        {"an array", "[1,2]", RecordProblem::NotJson, "not a JSON object"},
        {"no questions", R"({"file":"a.jpg","status":"ok","number":"1"})", RecordProblem::MissingField,
         "no 'questions' field"},
        {"no file", R"({"status":"ok"})", RecordProblem::MissingField, "no 'file' field"},
        {"99 questions", ninetyNine, RecordProblem::BadField, "not a list of 100 entries"},
        {"a bad letter", Record("").replace(Record("").find("\"B\""), 3, "\"F\""), RecordProblem::BadField,
         "question 2 is neither"},
        {"number a figure", Record("").replace(Record("").find("\"012345678\""), 11, "12345678"),
         RecordProblem::BadField, "'number'"},
        {"page a word", Record(R"(,"page":"two")"), RecordProblem::BadField, "'page'"},
        {"page a fraction", Record(R"(,"page":2.5)"), RecordProblem::BadField, "'page'"},
        {"a status no reader writes", Record("").replace(Record("").find(R"("ok")"), 4, R"("lost")"),
         RecordProblem::BadField, "'status' is not a status name"},
        {"prepared a list", Record(R"(,"prepared":[1])"), RecordProblem::BadField, "'prepared'"},
        {"warning without code",
         Record("").replace(Record("").find("\"warnings\":[]"), 13, R"("warnings":[{}])"),
         RecordProblem::BadField, "'code'"},
    };
    for (const Case& c : cases) {
        auto parsed = ParseRecord(c.line, "r.jsonl:7");
        ASSERT_TRUE(std::holds_alternative<RecordError>(parsed)) << c.name;
        const RecordError& error = std::get<RecordError>(parsed);
        EXPECT_EQ(error.problem, c.problem) << c.name;
        EXPECT_NE(error.detail.find(c.says), std::string::npos) << c.name << ": " << error.detail;
        EXPECT_EQ(error.detail.rfind("r.jsonl:7: ", 0), 0u) << c.name << ": " << error.detail;
    }
}

TEST(ReadingRecords, StreamsCountLinesAndPassOverBlankOnes) {
    std::istringstream in(Record("") + "\n\n" + Record("") + "\r\n" + "oops\n");
    std::vector<SheetResult> records;
    auto read = ReadRecords(in, "shard-2.jsonl", records);
    ASSERT_TRUE(std::holds_alternative<RecordError>(read));
    EXPECT_EQ(std::get<RecordError>(read).detail.rfind("shard-2.jsonl:4: not a JSON record", 0), 0u)
        << std::get<RecordError>(read).detail;
    EXPECT_EQ(records.size(), 2u);
}

}  // namespace
}  // namespace marksheet
