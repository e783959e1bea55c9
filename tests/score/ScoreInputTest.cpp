// The scorer's inputs: key text and weights, reading records, and the command line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch/ResultRecords.h"
#include "tools/score/AnswerKey.h"
#include "tools/score/ScoreOptions.h"

namespace marksheet {
namespace {

TEST(KeyText, GoodKeys) {
    struct Case {
        std::string text, canonical;
        int scored;
        double maxScore;
    };
    const std::vector<Case> cases = {
        {"ABCDE", "ABCDE", 5, 5},
        {"A.*", "A.*", 2, 2},
        {"[AC]B[EDA]", "[AC]B[ADE]", 3, 3},
        {"[A]", "A", 1, 1},
        {"AB\r", "AB", 2, 2},  // a key file written on Windows
        {"AB  \t", "AB", 2, 2},
        {std::string(100, 'E'), std::string(100, 'E'), 100, 100},
        {"..A", "..A", 1, 1},
    };
    for (const Case& c : cases) {
        auto parsed = ParseKeyText(c.text);
        ASSERT_TRUE(std::holds_alternative<AnswerKey>(parsed))
            << c.text << ": " << std::get<KeyError>(parsed).message;
        const AnswerKey& key = std::get<AnswerKey>(parsed);
        EXPECT_EQ(key.Text(), c.canonical);
        EXPECT_EQ(key.ScoredCount(), c.scored);
        EXPECT_EQ(key.MaxScore(), c.maxScore);
    }
}

TEST(KeyText, BadKeysNameThePosition) {
    struct Case {
        std::string text;
        KeyProblem problem;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"ABF", KeyProblem::BadCharacter, "'F' at position 3"},
        {"ab", KeyProblem::BadCharacter, "'a' at position 1"},
        {"A B", KeyProblem::BadCharacter, "a space at position 2"},
        {"A[BC", KeyProblem::BadBracket, "'[' at position 2 is never closed"},
        {"A[]", KeyProblem::BadBracket, "position 2 hold no letter"},
        {"[AA]", KeyProblem::BadBracket, "'A' at position 3 stands twice"},
        {"[A.]", KeyProblem::BadCharacter, "'.' at position 3"},
        {"[A[B]]", KeyProblem::BadBracket, "position 3"},
        {"A]", KeyProblem::BadCharacter, "']' at position 2"},
        {std::string(100, 'A') + "B", KeyProblem::TooManyItems, "position 101"},
        {"", KeyProblem::NothingScored, "empty"},
        {"...", KeyProblem::NothingScored, "scores no question"},
        {"A\xC3\xA9", KeyProblem::BadCharacter, "byte 0xC3 at position 2"},
    };
    for (const Case& c : cases) {
        auto parsed = ParseKeyText(c.text);
        ASSERT_TRUE(std::holds_alternative<KeyError>(parsed)) << c.text;
        const KeyError& error = std::get<KeyError>(parsed);
        EXPECT_EQ(error.problem, c.problem) << c.text;
        EXPECT_NE(error.message.find(c.says), std::string::npos) << c.text << ": " << error.message;
    }
}

TEST(KeyText, Weights) {
    const AnswerKey key = std::get<AnswerKey>(ParseKeyText("AB.C"));
    struct Case {
        std::string line;
        std::vector<double> weights;  // of the four items; empty: refused
        std::string says;
    };
    const std::vector<Case> cases = {
        {"2,1,0,0.5", {2, 1, 1, 0.5}, ""},  // the not-scored item's placeholder is ignored
        {"2,,9,", {2, 1, 1, 1}, ""},
        {" 3 , ,x,1\r", {}, "'x'"},
        {"1,2,3", {}, "3 fields for 4 key items"},
        {"1,-2,1,1", {}, "question 2, '-2'"},
        {"1,2,1,nan", {}, "question 4"},
        {"0,0,5,0", {}, "no point to earn"},
    };
    for (const Case& c : cases) {
        auto weighted = ApplyWeights(key, c.line);
        ASSERT_EQ(std::holds_alternative<AnswerKey>(weighted), !c.weights.empty()) << c.line;
        if (c.weights.empty()) {
            EXPECT_NE(std::get<KeyError>(weighted).message.find(c.says), std::string::npos)
                << std::get<KeyError>(weighted).message;
            continue;
        }
        std::vector<double> weights;
        for (const KeyItem& item : std::get<AnswerKey>(weighted).items) weights.push_back(item.weight);
        EXPECT_EQ(weights, c.weights) << c.line;
    }
}

TEST(KeyText, FromKeySheetLetters) {
    std::string letters(QuestionCount, '\0');
    letters[0] = 'A', letters[1] = 'C', letters[3] = 'E';
    const AnswerKey key = KeyFromLetters(letters);
    EXPECT_EQ(key.Text(),
              "AC.E");  // a blank question on the key sheet is not scored; nothing after the last letter
}

// A record as marksheet-read --format json writes it, with questions 1..3 given.
std::string Record(const std::string& fields) {
    std::string questions = R"(["A","B",null)";
    for (int q = 4; q <= QuestionCount; ++q) questions += ",null";
    questions += "]";
    std::string record = R"({"file":"a.jpg","status":"ok","number":"012345678","answers":"AB","questions":)" +
                         questions + R"(,"stopped_at":1,"warnings":[],"error":null)" + fields + "}";
    return record;
}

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
                 std::string rest;
                 for (int q = 2; q <= QuestionCount; ++q) rest += ",null";
                 return rest;
             }() +
             R"(],"stopped_at":null,"warnings":[],"error":"too short to be a picture"})"},
    };
    for (const Case& c : cases) {
        auto parsed = ParseRecord(c.line, "r.jsonl:1");
        ASSERT_TRUE(std::holds_alternative<ReadingRecord>(parsed))
            << c.name << ": " << std::get<RecordError>(parsed).message;
    }
    const ReadingRecord withPage = std::get<ReadingRecord>(ParseRecord(cases[1].line, "r.jsonl:1"));
    EXPECT_EQ(withPage.page, 2);
    EXPECT_TRUE(withPage.prepared.isObject());
    EXPECT_EQ(withPage.questions[0], 'A');
    EXPECT_EQ(withPage.questions[2], 0);
    const ReadingRecord newKinds = std::get<ReadingRecord>(ParseRecord(cases[3].line, "r.jsonl:1"));
    ASSERT_EQ(newKinds.warnings.size(), 3);
    EXPECT_EQ(WarningText(newKinds.warnings[1]), "double_mark:question=1:rows=1/2");
    const ReadingRecord failed = std::get<ReadingRecord>(ParseRecord(cases[4].line, "r.jsonl:1"));
    EXPECT_FALSE(failed.Ok());
    EXPECT_EQ(failed.error, "too short to be a picture");
}

TEST(ReadingRecords, RefusedWithTheFileAndLine) {
    struct Case {
        const char* name;
        std::string line;
        RecordProblem problem;
        std::string says;
    };
    std::string ninetyNine = Record("");
    ninetyNine.replace(ninetyNine.find("null,null]"), 10, "null]");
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
        EXPECT_NE(error.message.find(c.says), std::string::npos) << c.name << ": " << error.message;
        EXPECT_EQ(error.message.rfind("r.jsonl:7: ", 0), 0u) << c.name << ": " << error.message;
    }
}

TEST(ReadingRecords, StreamsCountLinesAndPassOverBlankOnes) {
    std::istringstream in(Record("") + "\n\n" + Record("") + "\r\n" + "oops\n");
    std::vector<ReadingRecord> records;
    auto read = ReadRecords(in, "shard-2.jsonl", records);
    ASSERT_TRUE(std::holds_alternative<RecordError>(read));
    EXPECT_EQ(std::get<RecordError>(read).message.rfind("shard-2.jsonl:4: not a JSON record", 0), 0u)
        << std::get<RecordError>(read).message;
    EXPECT_EQ(records.size(), 2u);
}

TEST(ScoreCommandLine, Options) {
    struct Case {
        std::vector<std::string> args;
        bool good;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"--key", "ABC", "r.jsonl"}, true, ""},
        {{"--key=ABC", "--penalty=0.25", "--format", "csv", "-", "r2.jsonl"}, true, ""},
        {{"--key", "ABC", "--", "--odd-name.jsonl"}, true, ""},
        {{"r.jsonl"}, false, "--key is missing"},
        {{"--key", "ABC"}, false, "no results"},
        {{"--key", "ABC", "--penalty", "-1", "r.jsonl"}, false, "--penalty '-1'"},
        {{"--key", "ABC", "--penalty", "x", "r.jsonl"}, false, "--penalty 'x'"},
        {{"--key", "ABC", "--format", "xml", "r.jsonl"}, false, "choose text, csv or json"},
        {{"--key", "ABC", "--colour", "r.jsonl"}, false, "unknown option '--colour'"},
        {{"--key", "ABC", "r.jsonl", "--report"}, false, "option --report needs a file name"},
        {{"--key", "ABC", "--items", "r.jsonl", "r.jsonl"}, false, "would be overwritten"},
        {{"--key", "ABC", "--items", "x.csv", "--report", "./x.csv", "r.jsonl"}, false, "the same file"},
    };
    for (const Case& c : cases) {
        auto parsed = ParseScoreCommandLine(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        ASSERT_EQ(std::holds_alternative<ScoreOptions>(parsed), c.good) << joined;
        if (!c.good) {
            EXPECT_NE(std::get<ScoreUsageError>(parsed).message.find(c.says), std::string::npos)
                << joined << ": " << std::get<ScoreUsageError>(parsed).message;
        }
    }
    const auto options = std::get<ScoreOptions>(ParseScoreCommandLine(cases[1].args));
    EXPECT_EQ(options.key, "ABC");
    EXPECT_EQ(options.penalty, 0.25);
    EXPECT_EQ(options.format, OutputFormat::Csv);
    EXPECT_EQ(options.results, (std::vector<std::string>{"-", "r2.jsonl"}));
}

}  // namespace
}  // namespace marksheet
