// The scorer's inputs: key text and weights, reading records, the roster and the command line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch/ResultRecords.h"
#include "batch/Roster.h"
#include "batch/SheetWarnings.h"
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
    // Each case gives the text, the form Text() prints back, the scored count and the maximum
    // score. Lower case becomes upper case, whitespace is dropped, '*' counts as scored while '.'
    // does not, and bracketed sets are sorted.
    const std::vector<Case> cases = {
        {"ABCDE", "ABCDE", 5, 5},
        {"A.*", "A.*", 2, 2},
        {"[AC]B[EDA]", "[AC]B[ADE]", 3, 3},
        {"[A]", "A", 1, 1},
        {"AB\r", "AB", 2, 2},  // a key file written on Windows
        {"AB  \t", "AB", 2, 2},
        {std::string(100, 'E'), std::string(100, 'E'), 100, 100},
        {"..A", "..A", 1, 1},
        // As people type keys: either case, and the report's groups of five pasted back.
        {"cbdaa", "CBDAA", 5, 5},
        {"CBDAA EACEA", "CBDAAEACEA", 10, 10},
        {"  cbDaa\tEAc[e a] .*  ", "CBDAAEAC[AE].*", 10, 10},
    };
    // The first refused key stops the test, so std::get never reads the wrong alternative.
    for (const Case& c : cases) {
        auto parsed = ParseKeyText(c.text);
        ASSERT_TRUE(std::holds_alternative<AnswerKey>(parsed))
            << c.text << ": " << std::get<KeyError>(parsed).detail;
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
    // Positions count characters as typed, starting at 1 and including spaces. A letter repeated
    // in a set is refused in either case. A nested '[' is refused at its own position. A byte
    // outside ASCII is named in hex.
    const std::vector<Case> cases = {
        {"ABF", KeyProblem::BadCharacter, "'F' at position 3"},
        {"af", KeyProblem::BadCharacter, "'f' at position 2"},
        {"AB CF", KeyProblem::BadCharacter, "'F' at position 5"},  // positions count the spaces
        {"A[BC", KeyProblem::BadBracket, "'[' at position 2 is never closed"},
        {"A[]", KeyProblem::BadBracket, "position 2 hold no letter"},
        {"A[ ]", KeyProblem::BadBracket, "position 2 hold no letter"},
        {"[Aa]", KeyProblem::BadBracket, "'a' at position 3 stands twice"},
        {"[AA]", KeyProblem::BadBracket, "'A' at position 3 stands twice"},
        {"[A.]", KeyProblem::BadCharacter, "'.' at position 3"},
        {"[A[B]]", KeyProblem::BadBracket, "position 3"},
        {"A]", KeyProblem::BadCharacter, "']' at position 2"},
        {std::string(100, 'A') + "B", KeyProblem::TooManyItems, "position 101"},
        {"", KeyProblem::NothingScored, "empty"},
        {"...", KeyProblem::NothingScored, "scores no question"},
        {"A\xC3\xA9", KeyProblem::BadCharacter, "byte 0xC3 at position 2"},
    };
    // The detail is only required to contain the fragment, not to equal it.
    for (const Case& c : cases) {
        auto parsed = ParseKeyText(c.text);
        ASSERT_TRUE(std::holds_alternative<KeyError>(parsed)) << c.text;
        const KeyError& error = std::get<KeyError>(parsed);
        EXPECT_EQ(error.problem, c.problem) << c.text;
        EXPECT_NE(error.detail.find(c.says), std::string::npos) << c.text << ": " << error.detail;
    }
}

TEST(KeyText, Weights) {
    // Four items, where the '.' in third place is not scored.
    const AnswerKey key = std::get<AnswerKey>(ParseKeyText("AB.C"));
    struct Case {
        std::string line;
        std::vector<double> weights;  // of the four items; empty: refused
        std::string says;
    };
    // Empty fields default to 1, and the unscored item's field is ignored, so "9" gives 1. A line
    // is refused for a wrong field count, a negative weight, nan or 1e2, or when only the unscored
    // item carries points.
    const std::vector<Case> cases = {
        {"2,1,0,0.5", {2, 1, 1, 0.5}, ""},  // the not-scored item's placeholder is ignored
        {"2,,9,", {2, 1, 1, 1}, ""},
        {" 3 , ,x,1\r", {}, "'x'"},
        {"1,2,3", {}, "3 fields for 4 key items"},
        {"1,-2,1,1", {}, "question 2, '-2'"},
        {"1,2,1,nan", {}, "question 4"},
        {"1,2,1,1e2", {}, "question 4"},
        {"0,0,5,0", {}, "no point to earn"},
    };
    for (const Case& c : cases) {
        auto weighted = ApplyWeights(key, c.line);
        ASSERT_EQ(std::holds_alternative<AnswerKey>(weighted), !c.weights.empty()) << c.line;
        if (c.weights.empty()) {
            EXPECT_NE(std::get<KeyError>(weighted).detail.find(c.says), std::string::npos)
                << std::get<KeyError>(weighted).detail;
            continue;
        }
        std::vector<double> weights;
        // Weights are collected in key order, one per item, the unscored item included.
        for (const KeyItem& item : std::get<AnswerKey>(weighted).items) weights.push_back(item.weight);
        EXPECT_EQ(weights, c.weights) << c.line;
    }
}

TEST(KeyText, FromKeySheetLetters) {
    // QuestionCount entries, where '\0' means no mark on the key sheet.
    std::string letters(QuestionCount, '\0');
    letters[0] = 'A', letters[1] = 'C', letters[3] = 'E';
    // A, C, a blank and then E give "AC.E": the inner blank becomes '.', and the trailing blanks
    // are dropped.
    const AnswerKey key = KeyFromLetters(letters);
    EXPECT_EQ(key.Text(),
              "AC.E");  // a blank question on the key sheet is not scored; nothing after the last letter
}

// A record as marksheet-read --format json writes it, with questions 1..3 given.
std::string Record(const std::string& fields) {
    // Question 1 is A, question 2 is B, and from question 3 on every entry is null, up to
    // QuestionCount entries in all.
    std::string questions = R"(["A","B",null)";
    for (int q = 4; q <= QuestionCount; ++q) questions += ",null";
    questions += "]";
    // fields is spliced just before the closing brace, so any caller that passes fields must start
    // them with a comma.
    std::string record = R"({"file":"a.jpg","status":"ok","number":"012345678","answers":"AB","questions":)" +
                         questions + R"(,"stopped_at":1,"warnings":[],"error":null)" + fields + "}";
    return record;
}

TEST(ReadingRecords, Accepted) {
    struct Case {
        const char* name;
        std::string line;
    };
    // The "new warning kinds" case swaps the 13 characters of "warnings":[] for a list that
    // includes a double mark with rows and a code with no question. The failed sheet has status
    // undecodable, null number and answers, and every question null.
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
                 // This adds ",null" for questions 2 to QuestionCount; together with the leading
                 // "null" the list holds QuestionCount entries.
                 for (int q = 2; q <= QuestionCount; ++q) rest += ",null";
                 return rest;
             }() +
             R"(],"stopped_at":null,"warnings":[],"error":"too short to be a picture"})"},
    };
    // The location "r.jsonl:1" is passed in only for error messages; every case here has to parse.
    for (const Case& c : cases) {
        auto parsed = ParseRecord(c.line, "r.jsonl:1");
        ASSERT_TRUE(std::holds_alternative<SheetResult>(parsed))
            << c.name << ": " << std::get<RecordError>(parsed).detail;
    }
    const SheetResult withPage = std::get<SheetResult>(ParseRecord(cases[1].line, "r.jsonl:1"));
    // page is read as an integer; prepared is kept as the raw JSON text of its object, not parsed
    // into figures.
    EXPECT_EQ(withPage.page, 2);
    EXPECT_EQ(withPage.prepared, R"({"angle":0.4,"marks":4})")
        << "an older reader's figures, kept as written";
    // Letters are stored as chars, and a blank question as 0.
    EXPECT_EQ(withPage.questions[0], 'A');
    EXPECT_EQ(withPage.questions[2], 0);
    const SheetResult newKinds = std::get<SheetResult>(ParseRecord(cases[3].line, "r.jsonl:1"));
    // A warning in a shape this reader does not write (no rows) is kept as it came, and still counts.
    EXPECT_EQ(WarningTokens(newKinds), (std::vector<std::string>{"double_mark:question=1:rows=1/2",
                                                                 "marks_not_found", "weak_mark:question=3"}));
    EXPECT_TRUE(NeedsALook(newKinds));
    const SheetResult failed = std::get<SheetResult>(ParseRecord(cases[4].line, "r.jsonl:1"));
    // A status other than ok makes Ok() false, and the record's error text becomes reason.
    EXPECT_FALSE(failed.Ok());
    EXPECT_EQ(failed.reason, "too short to be a picture");
}

TEST(ReadingRecords, RefusedWithTheFileAndLine) {
    struct Case {
        const char* name;
        std::string line;
        RecordProblem problem;
        std::string says;
    };
    std::string ninetyNine = Record("");
    // The first "null,null]" sits at the end of the questions list; replacing it with "null]"
    // drops one entry and leaves 99.
    ninetyNine.replace(ninetyNine.find("null,null]"), 10, "null]");
    // Refusals: plain text, a line cut at 60 characters, a JSON array, missing fields, the letter
    // F, a number written as a bare figure instead of a string, a page that is text or a fraction,
    // an unknown status, prepared as a list, and a warning with no code.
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
        // rfind with position 0 only matches at the start, so every detail has to begin with the
        // location it was given.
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
    // The two records read before the bad line stay in the vector even though the read fails.
    EXPECT_EQ(records.size(), 2u);
}

TEST(ScoreCommandLine, Options) {
    using enum ScoreUsageProblem;
    // problem and says matter only for refused cases; BadOption on the accepted ones is filler.
    struct Case {
        std::vector<std::string> args;
        bool good;
        ScoreUsageProblem problem;
        std::string says;
    };
    // Both "--opt value" and "--opt=value" are accepted, as are "-" among the results and "--" to
    // end the options. "./x.csv" matches "x.csv" as the same file, and no output may overwrite a
    // results file or the roster.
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
        auto parsed = ParseScoreCommandLine(c.args);
        // The joined arguments only label a failure message.
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        ASSERT_EQ(std::holds_alternative<ScoreOptions>(parsed), c.good) << joined;
        if (!c.good) {
            EXPECT_EQ(std::get<ScoreUsageError>(parsed).problem, c.problem) << joined;
            EXPECT_NE(std::get<ScoreUsageError>(parsed).detail.find(c.says), std::string::npos)
                << joined << ": " << std::get<ScoreUsageError>(parsed).detail;
        }
    }
    // The case using both option forms is parsed again so every field it set can be checked, the
    // results in the order given.
    const auto options = std::get<ScoreOptions>(ParseScoreCommandLine(cases[1].args));
    EXPECT_EQ(options.key, "ABC");
    EXPECT_EQ(options.penalty, 0.25);
    EXPECT_EQ(options.format, OutputFormat::Csv);
    EXPECT_EQ(options.results, (std::vector<std::string>{"-", "r2.jsonl"}));
    EXPECT_EQ(options.rosterPath, "class.csv");
    EXPECT_EQ(options.feedbackPath, "f.pdf");
    EXPECT_EQ(options.title, "Quiz 3");
}

// --- the roster -----------------------------------------------------------------------------------

// Rosters as spreadsheets save them: a byte order mark or none, commas or semicolons, quoted fields
// with separators, doubled quotes and line ends inside, CRLF, columns in any order, blank rows.
TEST(Roster, AsSpreadsheetsWriteIt) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Every case holds the same two students. The third case adds a blank line and a row of only
    // separators, which are skipped, and its header is in another order and another case, with
    // spaces around each name.
    const std::vector<Case> cases = {
        {"plain commas", "number,name,class\n100000001,\"Berg, Anna\",3b\n100000002,Ben \"\"B\"\" Ünal,3b\n"},
        {"a byte order mark, semicolons and CRLF",
         "\xEF\xBB\xBFNumber;Name;Class\r\n100000001;Berg, Anna;3b\r\n100000002;\"Ben \"\"B\"\" "
         "Ünal\";3b\r\n"},
        {"columns in another order, blank rows, spaces around fields",
         "class , NAME , number\n\n3b, \"Berg, Anna\" ,100000001\n,,\n3b,Ben \"\"B\"\" Ünal, 100000002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = ParseRoster(c.text, "class.csv");
        // A roster that is refused stops the case, and the message shows why.
        ASSERT_TRUE(std::holds_alternative<Roster>(parsed)) << std::get<RosterError>(parsed).detail;
        const Roster& roster = std::get<Roster>(parsed);
        ASSERT_EQ(roster.entries.size(), 2u);
        EXPECT_EQ(roster.extraColumns,
                  std::vector<std::string>{c.text.find("Class") != std::string::npos ? "Class" : "class"});
        // The comma inside the quoted name is part of the name, not a separator.
        EXPECT_EQ(roster.Find("100000001")->name, "Berg, Anna");
        EXPECT_EQ(roster.Find("100000002")->extra, std::vector<std::string>{"3b"});
        // Find gives nullptr for a number that is not on the roster.
        EXPECT_EQ(roster.Find("100000003"), nullptr);
    }
    // A quoted name running over two lines keeps its line end; the next row's line counts it.
    auto parsed = ParseRoster("number,name\n100000001,\"Anna\nBerg\"\n100000002,\n", "class.csv");
    ASSERT_TRUE(std::holds_alternative<RosterError>(parsed));
    EXPECT_EQ(std::get<RosterError>(parsed).detail,
              "roster 'class.csv', line 4: the student 100000002 has no name");
}

TEST(Roster, RefusedNamingTheLine) {
    struct Case {
        std::string text;
        RosterProblem problem;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"", RosterProblem::NoHeader, "roster 'class.csv' is empty"},
        {"nummer,name\n100000001,Anna\n", RosterProblem::NoHeader,
         "line 1: the header has no column 'number'"},
        {"\nnumber;student\n", RosterProblem::NoHeader, "line 2: the header has no column 'name'"},
        {"number,name\n100000001,Anna\n12345678,Ben\n", RosterProblem::BadNumber,
         "line 3: the number '12345678' is not 9 digits (did the spreadsheet drop leading zeros"},
        {"number,name\n1000000O1,Anna\n", RosterProblem::BadNumber,
         "line 2: the number '1000000O1' is not 9 digits"},
        {"number,name\n100000001,Anna\n100000001,Ben\n", RosterProblem::RepeatedNumber,
         "line 3: the number 100000001 is on line 2 already"},
        {"number,name\n100000001,\"Anna\n", RosterProblem::UnclosedQuote,
         "line 2: a quoted field is never closed"},
        {"number,name\n100000001,Anna,3b\n", RosterProblem::TooManyFields, "line 2: 3 fields"},
        {"number,name\n100000001,Anna\n100000002,Ben\xE9\n", RosterProblem::NotUtf8, "line 3: not UTF-8"},
    };
    for (const Case& c : cases) {
        auto parsed = ParseRoster(c.text, "class.csv");
        ASSERT_TRUE(std::holds_alternative<RosterError>(parsed)) << c.text;
        const RosterError& error = std::get<RosterError>(parsed);
        EXPECT_EQ(error.problem, c.problem) << c.text;
        EXPECT_NE(error.detail.find(c.says), std::string::npos) << c.text << ": " << error.detail;
        // Every detail begins with the roster's file name.
        EXPECT_EQ(error.detail.rfind("roster 'class.csv'", 0), 0u) << error.detail;
    }
}

TEST(Roster, NumbersOneDigitAway) {
    const Roster roster = std::get<Roster>(
        ParseRoster("number,name\n100000003,Carl\n100000013,Cora\n200000013,Dan\n100000113,Eve\n", "r.csv"));
    auto names = [&](std::string_view number) {
        std::vector<std::string> found;
        for (const RosterEntry* student : roster.OneDigitAway(number)) found.push_back(student->name);
        return found;
    };
    // 100000023 differs from Carl's 100000003 and from Cora's 100000013 only in the eighth digit.
    // Dan differs in the first and eighth digits, and Eve in the seventh and eighth, so neither of
    // them is found.
    EXPECT_EQ(names("100000023"), (std::vector<std::string>{"Carl", "Cora"}));
    // In roster order, the number itself left out.
    EXPECT_EQ(names("100000013"), (std::vector<std::string>{"Carl", "Dan", "Eve"}));
    // No roster number is one digit from 999999999, so the list is empty rather than an error.
    EXPECT_EQ(names("999999999"), std::vector<std::string>{});
}

}  // namespace
}  // namespace marksheet
