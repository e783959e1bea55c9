// Every kind of warning, with its stable code, token and JSON for CSV and JSON and its sentence for a
// teacher: places named as the sheet prints them (question 12's B and D, number column 3's digits), never
// grid rows.
#include <gtest/gtest.h>

#include <string>

#include "batch/ResultFormat.h"
#include "batch/ResultRecords.h"
#include "batch/SheetWarnings.h"

namespace marksheet {
namespace {

// One row of the table: a test name, the warning it builds, and the exact token, JSON and
// teacher's sentence that the three formatting calls must return for it.
struct WarningCase {
    const char* name;
    SheetWarning warning;
    const char* token;
    const char* json;
    const char* sentence;
};
// GoogleTest calls this to print a failing parameter, so a failure shows the case's name rather
// than the struct's raw bytes.
void PrintTo(const WarningCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds a warning of any kind with its places. A place given as 0 comes out absent, as the
// expected outputs show: At(Tie, 0, 12, 0, {3, 5}) must print "tie:question=12:rows=3/5" with no
// column or block. The rows are grid rows, so {3, 5} in a question reads as B and D, and {1, 4,
// 10} in number column 3 reads as the digits 0, 3 and 9.
SheetWarning At(SheetWarning::Kind kind, int column, int question, int block, std::vector<int> rows = {}) {
    SheetWarning w;
    w.kind = kind;
    w.column = column;
    w.question = question;
    w.block = block;
    w.rows = std::move(rows);
    return w;
}

// Only the kind and the corner are set; the other places keep their defaults, and the expected
// token and JSON for a corner name the corner alone.
SheetWarning Corner(GridCorner corner) {
    SheetWarning w;
    w.kind = SheetWarning::Kind::CornerMissing;
    w.corner = corner;
    return w;
}

using K = SheetWarning::Kind;

// Each WarningCase in the table becomes one test, named by its name field.
class WarningWords : public ::testing::TestWithParam<WarningCase> {};

TEST_P(WarningWords, CodeTokenJsonAndSentence) {
    const WarningCase& c = GetParam();
    EXPECT_EQ(WarningToken(c.warning), c.token);
    EXPECT_EQ(WarningJson(c.warning), c.json);
    EXPECT_EQ(WarningSentence(c.warning), c.sentence);
    // The kind's code must be the token's prefix and must map back to the same kind:
    // "tie:question=12:rows=3/5" starts with "tie", which must read back as Kind::Tie.
    const std::string_view code = WarningKindCode(c.warning.kind);
    EXPECT_TRUE(std::string_view(c.token).starts_with(code));
    EXPECT_EQ(WarningKindFromCode(code), c.warning.kind);
    // Written in a record and read back, the warning is the one written: kind and places.
    SheetResult record;
    // The record carries a nine-digit number and this single warning; "r.jsonl:1" is only the
    // place name that a RecordError would report.
    record.number = "123456789";
    record.warnings = {c.warning};
    const std::string line = FormatResult(OutputFormat::Json, record);
    const auto back = ParseRecord(line, "r.jsonl:1");
    // GoogleTest builds the streamed message only when the assertion fails, so
    // std::get<RecordError> is reached only when the parse did give an error.
    ASSERT_TRUE(std::holds_alternative<SheetResult>(back)) << std::get<RecordError>(back).detail;
    // The warning lists must be equal after the JSON round trip; on failure the written line is
    // printed.
    EXPECT_EQ(std::get<SheetResult>(back).warnings, record.warnings) << line;
    // An empty unknownWarnings list shows the parser recognised the code instead of setting the
    // warning aside.
    EXPECT_TRUE(std::get<SheetResult>(back).unknownWarnings.empty()) << line;
    // The review's list says it in words too, never by the code.
    EXPECT_NE(WarningCodeLabel(code), code);
}

// The answer grid's rows are the question's number (1) and A to E (2 to 6); the number grid's rows are
// the digits 0 to 9 (1 to 10).
INSTANTIATE_TEST_SUITE_P(
    EveryKind, WarningWords,
    ::testing::Values(
        WarningCase{"corner", Corner(GridCorner::AnswerTopLeft), "corner_missing:answer_top_left",
                    R"({"code":"corner_missing","corner":"answer_top_left"})",
                    "top-left corner mark of the answer grid not found"},
        WarningCase{"column_without_ink", At(K::ColumnWithoutInk, 5, 0, 0), "column_without_ink:column=5",
                    R"({"code":"column_without_ink","column":5})", "number column 5 has no mark (read as 0)"},
        WarningCase{"tie_in_a_question", At(K::Tie, 0, 12, 0, {3, 5}), "tie:question=12:rows=3/5",
                    R"({"code":"tie","question":12,"rows":[3,5]})",
                    "question 12: B and D are equally dark (B was taken)"},
        WarningCase{"tie_of_three_digits", At(K::Tie, 3, 0, 0, {1, 4, 10}), "tie:column=3:rows=1/4/10",
                    R"({"code":"tie","column":3,"rows":[1,4,10]})",
                    "number column 3: 0, 3 and 9 are equally dark (0 was taken)"},
        WarningCase{"answers_left_unread", At(K::AnswersLeftUnread, 0, 0, 9), "answers_left_unread:block=9",
                    R"({"code":"answers_left_unread","block":9})",
                    "block 9 has marked answers after the reading stopped"},
        WarningCase{
            "weak_answer", At(K::WeakMark, 0, 78, 0, {6}), "weak_mark:question=78:rows=6",
            R"({"code":"weak_mark","question":78,"rows":[6]})",
            "question 78: the mark on E is faint against the sheet's other marks: look whether it was "
            "meant"},
        WarningCase{
            "weak_digit", At(K::WeakMark, 3, 0, 0, {5}), "weak_mark:column=3:rows=5",
            R"({"code":"weak_mark","column":3,"rows":[5]})",
            "number column 3: the mark on 4 is faint against the sheet's other marks: look whether it "
            "was meant"},
        WarningCase{"double_answer", At(K::DoubleMark, 0, 12, 0, {2, 4}), "double_mark:question=12:rows=2/4",
                    R"({"code":"double_mark","question":12,"rows":[2,4]})",
                    "question 12: A and C are both marked (the darker one was taken)"},
        WarningCase{"double_digit", At(K::DoubleMark, 7, 0, 0, {2, 6}), "double_mark:column=7:rows=2/6",
                    R"({"code":"double_mark","column":7,"rows":[2,6]})",
                    "number column 7: 1 and 5 are both marked (the darker one was taken)"},
        WarningCase{
            "marks_not_found", At(K::MarksNotFound, 0, 0, 0), "marks_not_found",
            R"({"code":"marks_not_found"})",
            "the printed corner marks were not found, so the sheet was read as it is (not straightened)"},
        WarningCase{
            "off_picture", At(K::OffPicture, 0, 100, 0), "off_picture:question=100",
            R"({"code":"off_picture","question":100})",
            "question 100: boxes lie outside the scanned picture, so what they hold could not be read"},
        WarningCase{
            "stray_ink_in_a_block", At(K::StrayInk, 0, 0, 4), "stray_ink:block=4",
            R"({"code":"stray_ink","block":4})",
            "block 4: much ink or shadow outside the boxes (a stripe, a stroke, toner, a shadow's edge); "
            "the boxes alone were read: look at the paper"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marksheet
