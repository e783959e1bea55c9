// Scores, item analysis and test statistics against small tables worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "batch/ResultRecords.h"
#include "batch/Roster.h"
#include "tools/score/AnswerKey.h"
#include "tools/score/ScoreFormat.h"
#include "tools/score/ScoreReport.h"
#include "tools/score/Scoring.h"
#include "tools/score/SheetReview.h"

namespace marksheet {
namespace {

// A read sheet whose questions 1, 2, ... hold the given letters ('.' for none).
SheetResult Sheet(const std::string& letters, SheetStatus status = SheetStatus::Ok) {
    SheetResult record;
    record.file = "sheet-" + letters + ".jpg";
    record.status = status;
    record.number = status == SheetStatus::Ok ? "123456789" : "";
    for (std::size_t q = 0; q < letters.size(); ++q) record.questions[q] = letters[q] == '.' ? 0 : letters[q];
    return record;
}

AnswerKey Key(const std::string& text, const std::string& weights = "") {
    auto parsed = ParseKeyText(text);
    EXPECT_TRUE(std::holds_alternative<AnswerKey>(parsed)) << text;
    AnswerKey key = std::get<AnswerKey>(parsed);
    if (!weights.empty()) {
        auto weighted = ApplyWeights(key, weights);
        EXPECT_TRUE(std::holds_alternative<AnswerKey>(weighted)) << weights;
        key = std::get<AnswerKey>(weighted);
    }
    return key;
}

// A warning of the kind at a question (or, with no question, a number column), with its grid rows.
SheetWarning Warned(SheetWarning::Kind kind, int question, std::vector<int> rows = {}, int column = 0) {
    SheetWarning w;
    w.kind = kind, w.question = question, w.column = column, w.rows = std::move(rows);
    return w;
}
using Kind = SheetWarning::Kind;

struct Scored {
    std::vector<SheetResult> records;
    std::vector<SheetScore> scores;
    TestAnalysis analysis;
};

Scored ScoreAll(const AnswerKey& key, const std::vector<std::string>& sheets, double penalty = 0,
                const std::vector<std::size_t>& failed = {}) {
    Scored s;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const bool fails = std::find(failed.begin(), failed.end(), i) != failed.end();
        s.records.push_back(Sheet(sheets[i], fails ? SheetStatus::Undecodable : SheetStatus::Ok));
        s.scores.push_back(ScoreSheet(key, penalty, s.records.back()));
    }
    s.analysis = AnalyseTest(key, penalty, s.records, s.scores);
    return s;
}

// One row of an item table as the items file writes it, flags included.
struct ItemRow {
    int question;
    std::string key, p, discrimination;
    std::array<int, 5> counts;
    int blank;
    std::string flags;
};

void ExpectItems(const TestAnalysis& analysis, const std::vector<ItemRow>& rows) {
    ASSERT_EQ(analysis.items.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ItemStatistics& item = analysis.items[i];
        SCOPED_TRACE("question " + std::to_string(rows[i].question));
        EXPECT_EQ(item.question, rows[i].question);
        EXPECT_EQ(item.key, rows[i].key);
        EXPECT_EQ(item.p ? FormatFixed(*item.p, 3) : "", rows[i].p);
        EXPECT_EQ(item.discrimination ? FormatFixed(*item.discrimination, 3) : "", rows[i].discrimination);
        EXPECT_EQ(item.optionCounts, rows[i].counts);
        EXPECT_EQ(item.blank, rows[i].blank);
        EXPECT_EQ(FlagList(item), rows[i].flags);
    }
}

// Four sheets on a three-question key, worked by hand:
//   totals 3 2 1 0; item 1 right 1 1 1 0, rest 2 1 0 0: r = 0.1875 / sqrt(0.1875 x 0.6875) = 0.522;
//   item 2 right 1 1 0 0, rest 2 1 1 0: r = 0.25 / sqrt(0.25 x 0.5) = 0.707; item 3 like item 1.
//   KR-20 = 3/2 x (1 - (0.1875 + 0.25 + 0.1875) / 1.25) = 0.750; SD = sqrt(1.25) = 1.118.
const std::vector<std::string> FourSheets = {"ABC", "ABD", "AC.", "BCD"};

TEST(ItemAnalysis, FourSheetsByHand) {
    const Scored s = ScoreAll(Key("ABC"), FourSheets);
    ExpectItems(s.analysis, {
                                {1, "A", "0.750", "0.522", {3, 1, 0, 0, 0}, 0, ""},
                                {2, "B", "0.500", "0.707", {0, 2, 2, 0, 0}, 0, ""},
                                {3, "C", "0.250", "0.522", {0, 0, 1, 2, 0}, 1, ""},
                            });
    const TestStatistics& t = s.analysis.statistics;
    EXPECT_EQ(t.sheets, 4);
    EXPECT_DOUBLE_EQ(t.mean, 1.5);
    EXPECT_DOUBLE_EQ(t.median, 1.5);
    EXPECT_EQ(FormatFixed(t.standardDeviation, 3), "1.118");
    EXPECT_EQ(t.lowest, 0);
    EXPECT_EQ(t.highest, 3);
    ASSERT_TRUE(t.kr20);
    EXPECT_NEAR(*t.kr20, 0.75, 1e-12);
    EXPECT_EQ(t.kr20Questions, 3);
    EXPECT_FALSE(t.kr20OnRightWrong);
    EXPECT_EQ(ItemsCsv(s.analysis),
              "question,key,p,discrimination,A,B,C,D,E,blank,flag\r\n"
              "1,A,0.750,0.522,3,1,0,0,0,0,\r\n"
              "2,B,0.500,0.707,0,2,2,0,0,0,\r\n"
              "3,C,0.250,0.522,0,0,1,2,0,1,\r\n");
}

TEST(ItemAnalysis, FailedSheetAmongGoodOnesChangesNothing) {
    std::vector<std::string> sheets = FourSheets;
    sheets.insert(sheets.begin() + 2, "EEE");  // read as all E, but its reading failed
    const Scored s = ScoreAll(Key("ABC"), sheets, 0, {2});
    const Scored clean = ScoreAll(Key("ABC"), FourSheets);
    EXPECT_FALSE(s.scores[2].scored);
    EXPECT_EQ(ItemsCsv(s.analysis), ItemsCsv(clean.analysis));
    EXPECT_EQ(StatisticsLines(s.analysis.statistics), StatisticsLines(clean.analysis.statistics));
    EXPECT_EQ(FormatScore(OutputFormat::Text, Key("ABC"), s.records[2], s.scores[2]), "sheet-EEE.jpg\t\t\n");
}

// A sheet whose page was not found was read as the picture lies: its letters may be anybody's. It gets
// no score and stays out of every statistic until a person has looked at it and marked it reviewed.
TEST(ItemAnalysis, PageNotFoundIsNotScoredUntilReviewed) {
    const AnswerKey key = Key("ABC");
    SheetResult lost = Sheet("EEE");
    lost.warnings.push_back(Warned(Kind::MarksNotFound, 0));
    EXPECT_FALSE(ScoreSheet(key, 0, lost).scored);
    EXPECT_EQ(
        FormatScore(OutputFormat::Text, key, lost, ScoreSheet(key, 0, lost)),
        "sheet-EEE.jpg\t123456789\t\tneeds a look: the printed corner marks were not found, so the sheet "
        "was read as it is (not straightened)\n");
    // Another warning leaves the sheet scored.
    SheetResult tie = Sheet("ABE");
    tie.warnings.push_back(Warned(Kind::Tie, 3, {4, 6}));
    EXPECT_TRUE(ScoreSheet(key, 0, tie).scored);
    // Reviewed (its letters corrected by a person), it is scored.
    lost.reviewed = true;
    const SheetScore reviewed = ScoreSheet(key, 0, lost);
    EXPECT_TRUE(reviewed.scored);
    EXPECT_EQ(reviewed.score, 0);
}

// Flags and discriminations by hand (x: right 1/0, rest: the sheet's total without the question):
// - "ABE": totals 2 2 1 0. Item 1: x 1 1 1 0, rest 1 1 0 0: cov 0.125, r = 0.125 / sqrt(0.1875 x 0.25)
//   = 0.577; item 2: x 1 1 0 0, rest 1 1 1 0: 0.577. Key E is chosen by nobody, while the top sheet
//   (27% of 4 is one sheet; of the two with 2 points the first in input order) chose C: check_key.
// - "ABCD": question 4 is right only on the two weakest sheets: x 0 0 1 1, rest 3 3 0 0: r = -1.
// - nobody answered: x 1 1 0, rest 1 0 0: cov 1/9, variances 2/9 and 2/9: r = 0.5.
TEST(ItemAnalysis, FlagsByHand) {
    struct Case {
        const char* name;
        std::string key;
        std::vector<std::string> sheets;
        std::vector<ItemRow> rows;
    };
    const std::vector<Case> cases = {
        {"key nobody chose, the top sheet chose another",
         "ABE",
         FourSheets,
         {{1, "A", "0.750", "0.577", {3, 1, 0, 0, 0}, 0, ""},
          {2, "B", "0.500", "0.577", {0, 2, 2, 0, 0}, 0, ""},
          {3, "E", "0.000", "", {0, 0, 1, 2, 0}, 1, "check_key;too_hard"}}},
        {"right only on the weakest sheets",
         "ABCD",
         {"ABCA", "ABCA", "BCDD", "BCAD"},
         {{1, "A", "0.500", "1.000", {2, 2, 0, 0, 0}, 0, ""},
          {2, "B", "0.500", "1.000", {0, 2, 2, 0, 0}, 0, ""},
          {3, "C", "0.500", "1.000", {1, 0, 2, 1, 0}, 0, ""},
          {4, "D", "0.500", "-1.000", {2, 0, 0, 2, 0}, 0, "check_key;weak"}}},
        {"one sheet",
         "AB",
         {"AC"},
         {{1, "A", "1.000", "", {1, 0, 0, 0, 0}, 0, "too_easy"},
          {2, "B", "0.000", "", {0, 0, 1, 0, 0}, 0, "check_key;too_hard"}}},
        {"every answer right",
         "AB",
         {"AB", "AB", "AB"},
         {{1, "A", "1.000", "", {3, 0, 0, 0, 0}, 0, "too_easy"},
          {2, "B", "1.000", "", {0, 3, 0, 0, 0}, 0, "too_easy"}}},
        {"every answer wrong",
         "AB",
         {"BA", "CA", "BC"},
         {{1, "A", "0.000", "", {0, 2, 1, 0, 0}, 0, "check_key;too_hard"},
          {2, "B", "0.000", "", {2, 0, 1, 0, 0}, 0, "check_key;too_hard"}}},
        {"a question nobody answered",
         "ABC",
         {"AB.", "A..", "CC."},
         {{1, "A", "0.667", "0.500", {2, 0, 1, 0, 0}, 0, ""},
          {2, "B", "0.333", "0.500", {0, 1, 1, 0, 0}, 1, ""},
          {3, "C", "0.000", "", {0, 0, 0, 0, 0}, 3, "too_hard"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectItems(ScoreAll(Key(c.key), c.sheets).analysis, c.rows);
    }
}

TEST(Statistics, UndefinedKr20AndOneSheet) {
    struct Case {
        const char* name;
        std::string key;
        std::vector<std::string> sheets;
        std::string kr20;
    };
    const std::vector<Case> cases = {
        {"one sheet: no variance", "AB", {"AC"}, "not defined (every sheet has the same number right)"},
        {"every answer right", "AB", {"AB", "AB"}, "not defined (every sheet has the same number right)"},
        {"one question", "A", {"A", "B"}, "not defined (fewer than 2 questions)"},
        {"no sheet read", "AB", {}, "not defined (no sheet scored)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scored s = ScoreAll(Key(c.key), c.sheets);
        EXPECT_EQ(Kr20Text(s.analysis.statistics), c.kr20);
    }
    const Scored one = ScoreAll(Key("AB"), {"AC"});
    EXPECT_EQ(one.analysis.statistics.sheets, 1);
    EXPECT_EQ(one.analysis.statistics.mean, 1);
    EXPECT_EQ(one.analysis.statistics.standardDeviation, 0);
}

// A key with '.', '*' and [AC]: question 1 is not scored, question 2 voided (right on every sheet,
// blank or not), question 3 takes A or C.
TEST(Scoring, KeyWithNotScoredVoidedAndChoice) {
    const AnswerKey key = Key(".*[AC]B");
    EXPECT_EQ(key.ScoredCount(), 3);
    EXPECT_EQ(key.Text(), ".*[AC]B");
    const Scored s = ScoreAll(key, {"EAAB", "..CB", "AEBA"});
    EXPECT_EQ(FormatScore(OutputFormat::Text, key, s.records[0], s.scores[0]),
              "sheet-EAAB.jpg\t123456789\t3/3\n");
    EXPECT_EQ(FormatScore(OutputFormat::Text, key, s.records[1], s.scores[1]),
              "sheet-..CB.jpg\t123456789\t3/3\n");
    EXPECT_EQ(FormatScore(OutputFormat::Text, key, s.records[2], s.scores[2]),
              "sheet-AEBA.jpg\t123456789\t1/3\n");
    // q1 not scored (empty), q2 right, q3 and q4 wrong, q5 to q100 not scored; no warnings.
    EXPECT_EQ(FormatScore(OutputFormat::Csv, key, s.records[2], s.scores[2]),
              "sheet-AEBA.jpg,ok,123456789,1,3,33.3,,1,0,0" + std::string(97, ',') + "\r\n");
    ExpectItems(s.analysis, {
                                {2, "*", "1.000", "", {1, 0, 0, 0, 1}, 1, ""},
                                {3, "[AC]", "0.667", "1.000", {1, 1, 1, 0, 0}, 0, ""},
                                {4, "B", "0.667", "1.000", {1, 2, 0, 0, 0}, 0, ""},
                            });
    // The voided question is no item of KR-20: k = 2, p = 2/3 each, right counts 2 2 0 (variance 8/9):
    // KR-20 = 2 x (1 - (4/9) / (8/9)) = 1.
    EXPECT_EQ(s.analysis.statistics.kr20Questions, 2);
    ASSERT_TRUE(s.analysis.statistics.kr20);
    EXPECT_NEAR(*s.analysis.statistics.kr20, 1.0, 1e-12);
}

// Weights 2, 1 and 0.5 and a penalty of 0.25 for each wrong letter (a blank costs nothing).
TEST(Scoring, WeightsAndPenalty) {
    const AnswerKey key = Key("ABC", "2,1,0.5");
    EXPECT_TRUE(key.Weighted());
    EXPECT_EQ(key.MaxScore(), 3.5);
    struct Case {
        std::string sheet;
        std::string text;  // score/max as the text output writes it
        std::string percent;
    };
    const std::vector<Case> cases = {
        {"ABC", "3.5/3.5", "100.0"},
        {"AC.", "1.75/3.5", "50.0"},  // 2 - 0.25 + 0
        {"BCD", "-0.75/3.5", "-21.4"},
        {"...", "0/3.5", "0.0"},
    };
    const Scored s = ScoreAll(key, {"ABC", "AC.", "BCD", "..."}, 0.25);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].sheet);
        EXPECT_EQ(FormatScore(OutputFormat::Text, key, s.records[i], s.scores[i]),
                  s.records[i].file + "\t123456789\t" + cases[i].text + "\n");
        EXPECT_EQ(FormatFixed(s.scores[i].percent, 1), cases[i].percent);
    }
    // KR-20 counts right answers only: right counts 3 1 0 0 (mean 1, variance 6/4 = 1.5); p 1/2, 1/4,
    // 1/4, so the sum of p(1-p) is 0.625: KR-20 = 3/2 x (1 - 0.625 / 1.5) = 0.875.
    EXPECT_TRUE(s.analysis.statistics.kr20OnRightWrong);
    ASSERT_TRUE(s.analysis.statistics.kr20);
    EXPECT_NEAR(*s.analysis.statistics.kr20, 0.875, 1e-12);
    EXPECT_EQ(s.analysis.statistics.median, 0.875);  // scores -0.75 0 1.75 3.5
}

TEST(Scoring, JsonRecordCarriesWarningsPreparedAndPage) {
    const AnswerKey key = Key("AB");
    SheetResult record = Sheet("AC");
    record.warnings = {Warned(Kind::WeakMark, 2, {3})};
    record.prepared = R"({"rotation":0.50})";
    record.page = 3;
    const std::string json = FormatScore(OutputFormat::Json, key, record, ScoreSheet(key, 0, record));
    EXPECT_EQ(
        json.substr(0, json.find("\"correct\"")),
        R"({"file":"sheet-AC.jpg","status":"ok","number":"123456789","score":1,"max_score":2,"percent":50.0,)");
    EXPECT_NE(json.find(R"("correct":[true,false,null,null)"), std::string::npos);
    EXPECT_NE(
        json.find(
            R"("warnings":[{"code":"weak_mark","question":2,"rows":[3]}],"prepared":{"rotation":0.5},"page":3,"error":null})"),
        std::string::npos)
        << json;
}

// The reader now reads on after a blank block: `questions` holds every block, while `answers` closes
// the gap up. The score comes from `questions`, question by question.
TEST(Scoring, SkippedBlocksScoredRight) {
    std::string questions;
    const std::string letters = "ABCDE.....ABCDE";  // block 2 left blank
    for (int q = 0; q < QuestionCount; ++q) {
        const char letter = q < static_cast<int>(letters.size()) ? letters[static_cast<std::size_t>(q)] : '.';
        questions +=
            (q ? "," : "") + (letter == '.' ? std::string("null") : std::string("\"") + letter + "\"");
    }
    const std::string line =
        R"({"file":"gap.jpg","status":"ok","number":"123456789","answers":"ABCDEABCDE","questions":[)" +
        questions + R"(],"stopped_at":null,"warnings":[],"error":null})";
    auto parsed = ParseRecord(line, "r.jsonl:1");
    ASSERT_TRUE(std::holds_alternative<SheetResult>(parsed)) << std::get<RecordError>(parsed).detail;
    const SheetResult& record = std::get<SheetResult>(parsed);
    const AnswerKey key = Key("ABCDE ABCDE ABCDE");
    const SheetScore score = ScoreSheet(key, 0, record);
    EXPECT_EQ(FormatScore(OutputFormat::Text, key, record, score), "gap.jpg\t123456789\t10/15\n");
    EXPECT_EQ(
        FormatScore(OutputFormat::Csv, key, record, score),
        "gap.jpg,ok,123456789,10,15,66.7,1,1,1,1,1,0,0,0,0,0,1,1,1,1,1" + std::string(86, ',') + "\r\n");
}

// A sheet with warnings says so in every format; with a roster the name follows the number (an
// empty name: the number is on no roster line).
TEST(Scoring, RecordsCarryWarningsAndNames) {
    const AnswerKey key = Key("AB");
    SheetResult record = Sheet("AC");
    record.file = "b, 2.jpg";
    record.warnings = {Warned(Kind::Tie, 2, {3, 4}), Warned(Kind::WeakMark, 1, {2})};
    const SheetScore score = ScoreSheet(key, 0, record);
    const std::string tail(98, ',');
    struct Case {
        OutputFormat format;
        std::optional<std::string_view> name;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // For people the warnings are sentences; CSV keeps their stable tokens.
        {OutputFormat::Text, std::nullopt,
         "b, 2.jpg\t123456789\t1/2\tneeds a look: question 2: B and C are equally dark (B was taken); "
         "question 1: the mark on A is faint against the sheet's other marks: look whether it was meant\n"},
        {OutputFormat::Text, "Berg, Anna",
         "b, 2.jpg\t123456789\tBerg, Anna\t1/2\tneeds a look: question 2: B and C are equally dark (B was "
         "taken); question 1: the mark on A is faint against the sheet's other marks: look whether it was "
         "meant\n"},
        {OutputFormat::Csv, std::nullopt,
         "\"b, 2.jpg\",ok,123456789,1,2,50.0,1,0" + tail +
             ",tie:question=2:rows=3/4; weak_mark:question=1:rows=2\r\n"},
        {OutputFormat::Csv, "Berg, Anna",
         "\"b, 2.jpg\",ok,123456789,\"Berg, Anna\",1,2,50.0,1,0" + tail +
             ",tie:question=2:rows=3/4; weak_mark:question=1:rows=2\r\n"},
        {OutputFormat::Csv, "",
         "\"b, 2.jpg\",ok,123456789,,1,2,50.0,1,0" + tail +
             ",tie:question=2:rows=3/4; weak_mark:question=1:rows=2\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatScore(c.format, key, record, score, c.name), c.expected);
    EXPECT_NE(FormatScore(OutputFormat::Json, key, record, score, "Anna \"A\"")
                  .find(R"("number":"123456789","name":"Anna \"A\"","score":1)"),
              std::string::npos);
    EXPECT_NE(FormatScore(OutputFormat::Json, key, record, score, "").find(R"("name":null,)"),
              std::string::npos);
    EXPECT_EQ(FormatScore(OutputFormat::Json, key, record, score).find("\"name\""), std::string::npos);
    EXPECT_EQ(ScoreHeader(OutputFormat::Csv, true).substr(0, 45),
              "file,status,number,name,score,max_score,perce");
    EXPECT_TRUE(ScoreHeader(OutputFormat::Csv).ends_with(",q99,q100,warnings\r\n"));
}

TEST(Scoring, PointsArePrintedWithoutFractionWhenWhole) {
    const std::vector<std::pair<double, std::string>> cases = {
        {7, "7"}, {7.5, "7.5"}, {-0.25, "-0.25"}, {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.3333"}, {-0.0, "0"}};
    for (const auto& [points, text] : cases) EXPECT_EQ(FormatPoints(points), text) << points;
}

}  // namespace
}  // namespace marksheet

namespace marksheet {
namespace {

TEST(ScoreReport, HistogramBins) {
    struct Case {
        const char* name;
        std::vector<double> scores;
        double maxScore;
        std::vector<int> sheets;  // per bin
        std::string firstLabel, lastLabel;
    };
    const std::vector<Case> cases = {
        {"whole scores: a bar per score from 0 to the maximum", {0, 2, 2, 3}, 3, {1, 0, 2, 1}, "0", "3"},
        {"a penalty below zero widens the range", {-1, 1}, 2, {1, 0, 1, 0}, "-1", "2"},
        {"fractional scores: 20 equal bins, the maximum in the last",
         {0.5, 9.75, 10},
         10,
         {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
         "0",
         "9.5"},
        {"wide whole range: 20 bins",
         {0, 100},
         100,
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         "0",
         "95"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<HistogramBin> bins = ScoreHistogram(c.scores, c.maxScore);
        std::vector<int> sheets;
        for (const HistogramBin& bin : bins) sheets.push_back(bin.sheets);
        EXPECT_EQ(sheets, c.sheets);
        ASSERT_FALSE(bins.empty());
        EXPECT_EQ(bins.front().label, c.firstLabel);
        EXPECT_EQ(bins.back().label, c.lastLabel);
    }
    EXPECT_TRUE(ScoreHistogram({}, 10).empty());
}

TEST(ScoreReport, SheetsNeedingALook) {
    const AnswerKey key = std::get<AnswerKey>(ParseKeyText("AB"));
    std::vector<SheetWarning> noInk;
    for (int column = 1; column <= NumberColumns; ++column)
        noInk.push_back(Warned(Kind::ColumnWithoutInk, 0, {}, column));
    auto sheet = [](const char* file, const char* number) {
        SheetResult r;
        r.file = file;
        r.number = number;
        return r;
    };
    std::vector<SheetResult> records = {sheet("a.jpg", "111111111"), sheet("b.jpg", "000000000"),
                                        sheet("c.jpg", "000000000"), sheet("d.jpg", "111111111"),
                                        sheet("e.jpg", "222222222")};
    records[1].warnings = records[2].warnings = noInk;
    records[4].prepared = R"({"angle":1.5})";  // an older reader's figures, shown as they are
    std::vector<SheetScore> scores;
    for (const SheetResult& r : records) scores.push_back(ScoreSheet(key, 0, r));
    const TestAnalysis analysis = AnalyseTest(key, 0, records, scores);
    const SheetReview review = LookOverSheets(key, records, nullptr);
    const std::string page = HtmlReport({.key = key,
                                         .penalty = 0,
                                         .records = records,
                                         .scores = scores,
                                         .analysis = analysis,
                                         .date = "today",
                                         .sources = {"r.jsonl"},
                                         .review = review});
    // Two sheets with one number are a candidate to look at; two blank number grids are not.
    EXPECT_NE(page.find("<code>111111111</code></td><td>2</td><td class=\"text\">a.jpg, d.jpg</td>"),
              std::string::npos);
    EXPECT_EQ(page.find("<code>000000000</code>"), std::string::npos);
    EXPECT_NE(page.find("<li>b.jpg</li>\n<li>c.jpg</li>"), std::string::npos);
    // The preparation's figures are folded away apart from what needs a look.
    const std::size_t details = page.find("<details id=\"prepared\"><summary>1 sheet was straightened");
    ASSERT_NE(details, std::string::npos);
    EXPECT_GT(details, page.find("<li>c.jpg</li>"));
    EXPECT_NE(page.find("<td class=\"text\">e.jpg</td><td class=\"text\">angle 1.5</td>", details), std::string::npos);
    EXPECT_LT(page.find("angle 1.5"), page.find("</details>", details));
}

// The review of a class against its roster: who has no sheet, which numbers are on no roster line
// and which roster numbers are one digit away, numbers on several sheets, answers past the key.
TEST(ScoreReport, ClassReviewedAgainstTheRoster) {
    const Roster roster = std::get<Roster>(ParseRoster(
        "number,name,class\n100000001,Anna,3b\n100000002,Ben,3b\n100000003,Carl,3c\n100000004,<Dora>,3c\n",
        "r.csv"));
    const AnswerKey key = Key("ABC");
    auto sheet = [&](const char* file, const char* number, const std::string& letters) {
        SheetResult r = Sheet(letters);
        r.file = file;
        r.number = number;
        return r;
    };
    std::vector<SheetResult> records = {sheet("a.jpg", "100000001", "ABC"),
                                        sheet("b.jpg", "100000002", "ABCD"),
                                        sheet("c.jpg", "100000013", "AB"), sheet("a2.jpg", "100000001", "A"),
                                        Sheet("", SheetStatus::Undecodable)};
    records[1].warnings = {Warned(Kind::WeakMark, 4, {3})};
    std::vector<SheetScore> scores;
    for (const SheetResult& r : records) scores.push_back(ScoreSheet(key, 0, r));
    const SheetReview review = LookOverSheets(key, records, &roster);
    EXPECT_EQ(review.needALook, (std::vector<std::size_t>{1, 4}));
    EXPECT_EQ(review.failed, 1);
    EXPECT_EQ(review.withWarnings, 1);
    EXPECT_EQ(review.answersAfterKey, 1);
    ASSERT_EQ(review.repeatedNumbers.size(), 1u);
    EXPECT_EQ(review.repeatedNumbers[0].sheets, (std::vector<std::size_t>{0, 3}));
    ASSERT_EQ(review.withoutSheet.size(), 2u);
    EXPECT_EQ(review.withoutSheet[0]->name, "Carl");
    ASSERT_EQ(review.notOnRoster.size(), 1u);
    EXPECT_EQ(review.notOnRoster[0].sheet, 2u);
    ASSERT_EQ(review.notOnRoster[0].near.size(), 1u);
    EXPECT_EQ(review.notOnRoster[0].near[0]->name, "Carl");
    EXPECT_EQ(ReviewLines(review, key, records, &roster),
              (std::vector<std::string>{
                  "2 sheets need a look (1 failed, 1 with warnings): b.jpg, sheet-.jpg",
                  "candidate number 100000001 (Anna) is on 2 sheets: a.jpg, a2.jpg",
                  "warning: 1 sheet has answers after question 3, the key's last",
                  "2 students on the roster without a sheet: Carl (100000003), <Dora> (100000004)",
                  "sheet c.jpg: number 100000013 is on no roster line; one digit from Carl (100000003)"}));

    const TestAnalysis analysis = AnalyseTest(key, 0, records, scores);
    const std::string page = HtmlReport({.key = key,
                                         .penalty = 0,
                                         .records = records,
                                         .scores = scores,
                                         .analysis = analysis,
                                         .date = "today",
                                         .sources = {"r.jsonl"},
                                         .review = review,
                                         .roster = &roster,
                                         .title = "Quiz <3>",
                                         .keySheetFiles = {"key.jpg"}});
    for (const char* shown : {
             "<h1 id=\"title\">Quiz &lt;3&gt;</h1>",
             "The key sheet <code>key.jpg</code> was among the results",
             "1 sheet has answers after question 3, the key&#39;s last",
             "<tr><td class=\"text\"><code>100000004</code></td><td class=\"text\">&lt;Dora&gt;</td><td "
             "class=\"text\">3c</td></tr>",
             "<tr><td class=\"text\">c.jpg</td><td class=\"text\"><code>100000013</code></td><td "
             "class=\"text\">Carl (100000003)</td></tr>",
             "<code>100000001</code></td><td class=\"text\">Anna</td><td>2</td>",
             "<td class=\"text\">a.jpg</td><td class=\"text\">100000001</td><td class=\"text\">Anna</td><td "
             "class=\"text\">3b</td><td>3</td>",
         })
        EXPECT_NE(page.find(shown), std::string::npos) << shown;
}

TEST(ScoreReport, FileNamesAreTextNotMarkup) {
    EXPECT_EQ(HtmlEscape(R"(<b>"x" & 'y'</b>)"), "&lt;b&gt;&quot;x&quot; &amp; &#39;y&#39;&lt;/b&gt;");
}

}  // namespace
}  // namespace marksheet
