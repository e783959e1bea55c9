// The output formats of the batch reader, parsed back: CSV by RFC 4180, JSON Lines by Qt's JSON parser.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <ostream>
#include <string>
#include <vector>

#include "batch/ResultFormat.h"
#include "batch/SheetWarnings.h"
#include "tests/support/Csv.h"

namespace marksheet {
namespace {

using marksheet::testing::ParseCsvRecord;

// Builds an ok sheet that exercises every column. The file name holds a comma, a space and quotes,
// so CSV must quote it and double the quotes. questions[2] (question 3) is left blank between set
// ones. Warnings are stored corner first, tie second, and CSV and JSON are both expected to keep
// that order. Status is left at its default, which the tests expect to print as "ok".
SheetResult SampleResult() {
    SheetResult r;
    r.file = "scans/class 3,\"b\".png";
    r.number = "201304815";
    r.answers = "AECB";
    r.questions[0] = 'A';
    r.questions[1] = 'E';
    r.questions[3] = 'C';
    r.questions[4] = 'B';
    r.stoppedAfterBlock = 2;
    SheetWarning tie;
    tie.kind = SheetWarning::Kind::Tie;
    tie.question = 4;
    tie.rows = {4, 6};
    SheetWarning corner;
    corner.kind = SheetWarning::Kind::CornerMissing;
    corner.corner = GridCorner::AnswerBottomRight;
    r.warnings = {corner, tie};
    return r;
}

// Only file, status and reason are set, so every other column must come out empty in CSV and null
// in JSON. The reason shows up only in the JSON "error" member.
SheetResult FailedResult() {
    SheetResult r;
    r.file = "gone.png";
    r.status = SheetStatus::Unreadable;
    r.reason = "No such file or directory";
    return r;
}

struct CsvFieldCase {
    const char* name;
    std::string text;
    std::string field;
    // gtest prints a failing parameter through PrintTo. Printing only the name keeps the raw
    // control characters of the text out of the report.
    friend void PrintTo(const CsvFieldCase& c, std::ostream* os) { *os << c.name; }
};

class CsvFieldTest : public ::testing::TestWithParam<CsvFieldCase> {};

// A field is wrapped in quotes only when it holds a comma, a quote, CR or LF, and quotes inside it
// are doubled: say "hi" becomes "say ""hi""". An empty field stays empty rather than becoming a
// pair of quotes.
TEST_P(CsvFieldTest, QuotesOnlyWhereRfc4180NeedsIt) {
    EXPECT_EQ(CsvField(GetParam().text), GetParam().field);
}

// The name generator turns each case name into the test's suffix. gtest accepts only letters,
// digits and underscores there, which is why the names are written in camelCase.
INSTANTIATE_TEST_SUITE_P(Fields, CsvFieldTest,
                         ::testing::Values(CsvFieldCase{"plain", "a.png", "a.png"},
                                           CsvFieldCase{"empty", "", ""},
                                           CsvFieldCase{"comma", "a,b", "\"a,b\""},
                                           CsvFieldCase{"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
                                           CsvFieldCase{"lineFeed", "a\nb", "\"a\nb\""},
                                           CsvFieldCase{"carriageReturn", "a\rb", "\"a\rb\""},
                                           CsvFieldCase{"spacesAndSemicolonsStayBare", "a b; c", "a b; c"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The header is 4 fixed columns, then q1..q100, then prepared and warnings: 106 fields. The
// trailing CRLF is cut off before parsing because ParseCsvRecord is handed a single record without
// its terminator. Question N sits at index N+3, so q100 is fields[103].
TEST(CsvOutput, HeaderNamesEveryQuestionAndEndsWithWarnings) {
    const std::string header = FormatHeader(OutputFormat::Csv);
    ASSERT_TRUE(header.ends_with("\r\n"));
    const auto fields = ParseCsvRecord(std::string_view(header).substr(0, header.size() - 2));
    ASSERT_EQ(fields.size(), 4u + 100u + 2u);
    EXPECT_EQ(fields[0], "file");
    EXPECT_EQ(fields[1], "status");
    EXPECT_EQ(fields[2], "number");
    EXPECT_EQ(fields[3], "answers");
    EXPECT_EQ(fields[4], "q1");
    EXPECT_EQ(fields[103], "q100");
    EXPECT_EQ(fields[104], "prepared");
    EXPECT_EQ(fields[105], "warnings");
}

TEST(CsvOutput, RowParsesBackToTheResult) {
    const std::string row = FormatResult(OutputFormat::Csv, SampleResult());
    ASSERT_TRUE(row.ends_with("\r\n"));
    const auto fields = ParseCsvRecord(std::string_view(row).substr(0, row.size() - 2));
    ASSERT_EQ(fields.size(), 106u);
    // The name comes back with its comma and quotes intact, so the row's quoting round-trips
    // through an RFC 4180 parser.
    EXPECT_EQ(fields[0], "scans/class 3,\"b\".png");
    EXPECT_EQ(fields[1], "ok");
    EXPECT_EQ(fields[2], "201304815");
    EXPECT_EQ(fields[3], "AECB");
    EXPECT_EQ(fields[4], "A");
    EXPECT_EQ(fields[5], "E");
    EXPECT_EQ(fields[6], "") << "question 3 gave no letter";
    EXPECT_EQ(fields[7], "C");
    EXPECT_EQ(fields[8], "B");
    // Index q holds question q-3, so indexes 9..103 are questions 6..100, all unset in
    // SampleResult.
    for (std::size_t q = 9; q < 104; ++q) EXPECT_EQ(fields[q], "") << "q" << q - 3;
    EXPECT_EQ(fields[104], "") << "read as it is, not prepared";
    // Each token is the code followed by colon-separated place members, and tokens are joined by
    // "; ". A tie's rows are joined by '/'.
    EXPECT_EQ(fields[105], "corner_missing:answer_bottom_right; tie:question=4:rows=4/6");
}

// The row is assumed to end in CRLF, as the ok row's test checks. Everything after the status is
// empty, including number, answers, prepared and warnings.
TEST(CsvOutput, FailedFileHasStatusAndEmptyFields) {
    const std::string row = FormatResult(OutputFormat::Csv, FailedResult());
    const auto fields = ParseCsvRecord(std::string_view(row).substr(0, row.size() - 2));
    ASSERT_EQ(fields.size(), 106u);
    EXPECT_EQ(fields[1], "unreadable");
    for (std::size_t i = 2; i < fields.size(); ++i) EXPECT_EQ(fields[i], "");
}

struct JsonStringCase {
    const char* name;
    std::string text;
    std::string literal;
    friend void PrintTo(const JsonStringCase& c, std::ostream* os) { *os << c.name; }
};

class JsonStringTest : public ::testing::TestWithParam<JsonStringCase> {};

TEST_P(JsonStringTest, EscapesAndKeepsValidUtf8) {
    EXPECT_EQ(JsonString(GetParam().text), GetParam().literal);
}

// Literals such as "Pr\xfc" "fung" are split in two because a \x escape would otherwise swallow
// the following hex digit f.
INSTANTIATE_TEST_SUITE_P(
    Strings, JsonStringTest,
    ::testing::Values(
        JsonStringCase{"plain", "a.png", "\"a.png\""},
        JsonStringCase{"quoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        JsonStringCase{"namedControls", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        JsonStringCase{"otherControls", std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        JsonStringCase{"nulByte", std::string("a\0b", 3), "\"a\\u0000b\""},
        JsonStringCase{"validUtf8Kept", "Prüfung 答题卡 😀", "\"Prüfung 答题卡 😀\""},
        JsonStringCase{"latin1ByteReplaced",
                       "Pr\xfc"
                       "fung",
                       "\"Pr\xEF\xBF\xBD"
                       "fung\""},
        JsonStringCase{"truncatedSequenceReplaced", "a\xe7\xad", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
        JsonStringCase{"overlongSlashReplaced", "\xc0\xaf", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        JsonStringCase{"encodedSurrogateReplaced", "\xed\xa0\x80",
                       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        JsonStringCase{"beyondUnicodeReplaced", "\xf4\x90\x80\x80",
                       "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each result must be exactly one line: its only newline is the last character. EXPECT rather than
// ASSERT lets the caller go on after a failure. On a parse error the document holds no object and
// document.object() returns an empty one, so the caller's checks then fail on missing members.
QJsonObject ParseJsonLine(const std::string& line) {
    EXPECT_TRUE(line.ends_with("\n"));
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one object per line";
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << line;
    return document.object();
}

// questions is always 100 entries with null for a blank, so index 2 (question 3) and index 99 are
// null. stopped_at carries stoppedAfterBlock, and error is null for an ok sheet. Each warning is
// an object holding its code plus only the place members it has.
TEST(JsonOutput, ObjectParsesBackToTheResult) {
    const QJsonObject o = ParseJsonLine(FormatResult(OutputFormat::Json, SampleResult()));
    EXPECT_EQ(o["file"].toString().toStdString(), "scans/class 3,\"b\".png");
    EXPECT_EQ(o["status"].toString(), "ok");
    EXPECT_EQ(o["number"].toString(), "201304815");
    EXPECT_EQ(o["answers"].toString(), "AECB");
    const QJsonArray questions = o["questions"].toArray();
    ASSERT_EQ(questions.size(), 100);
    EXPECT_EQ(questions[0].toString(), "A");
    EXPECT_EQ(questions[1].toString(), "E");
    EXPECT_TRUE(questions[2].isNull());
    EXPECT_EQ(questions[3].toString(), "C");
    EXPECT_TRUE(questions[99].isNull());
    EXPECT_EQ(o["stopped_at"].toInt(), 2);
    EXPECT_TRUE(o["error"].isNull());
    const QJsonArray warnings = o["warnings"].toArray();
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(warnings[0].toObject()["code"].toString(), "corner_missing");
    EXPECT_EQ(warnings[0].toObject()["corner"].toString(), "answer_bottom_right");
    EXPECT_EQ(warnings[1].toObject()["code"].toString(), "tie");
    EXPECT_EQ(warnings[1].toObject()["question"].toInt(), 4);
    EXPECT_EQ(warnings[1].toObject()["rows"].toArray(), QJsonArray({4, 6}));
}

// A prepared sheet says what was measured: the same facts as key=value tokens in CSV (just before the
// warnings) and as an object in JSON; null and empty when read as it is; nothing in the text format.
TEST(PreparedOutput, FactsInCsvAndJsonNothingInText) {
    SheetResult r = SampleResult();
    // Before any figures are set, prepared is null in JSON.
    EXPECT_TRUE(ParseJsonLine(FormatResult(OutputFormat::Json, r))["prepared"].isNull());
    r.prepared = PreparedFigures({.rotationDegrees = -1.234,
                                  .scaleX = 0.95,
                                  .scaleY = 0.9512,
                                  .shiftXMm = 3.5,
                                  .shiftYMm = -0.001,
                                  .inkLevel = 183,
                                  .residualPixels = 0.42,
                                  .upsideDown = true});
    const std::string row = FormatResult(OutputFormat::Csv, r);
    const auto fields = ParseCsvRecord(std::string_view(row).substr(0, row.size() - 2));
    ASSERT_EQ(fields.size(), 106u);
    // Rotation, shifts and residual print with two decimals and scales with four. So -1.234 prints
    // as -1.23, 0.95 as 0.9500, and -0.001 as 0.00 with no minus sign. The tokens are separated by
    // single spaces.
    EXPECT_EQ(fields[104],
              "rotation=-1.23 scale_x=0.9500 scale_y=0.9512 shift_x_mm=3.50 shift_y_mm=0.00 ink_level=183 "
              "residual_px=0.42 upside_down=true");
    EXPECT_EQ(fields[105], "corner_missing:answer_bottom_right; tie:question=4:rows=4/6");
    const QJsonObject p = ParseJsonLine(FormatResult(OutputFormat::Json, r))["prepared"].toObject();
    // JSON carries the same rounded values as CSV, hence -1.23 here and 0 for shift_y_mm.
    EXPECT_DOUBLE_EQ(p["rotation"].toDouble(), -1.23);
    EXPECT_DOUBLE_EQ(p["scale_x"].toDouble(), 0.95);
    EXPECT_DOUBLE_EQ(p["scale_y"].toDouble(), 0.9512);
    EXPECT_DOUBLE_EQ(p["shift_x_mm"].toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(p["shift_y_mm"].toDouble(), 0);
    EXPECT_EQ(p["ink_level"].toInt(), 183);
    EXPECT_DOUBLE_EQ(p["residual_px"].toDouble(), 0.42);
    EXPECT_TRUE(p["upside_down"].toBool());
    // The text format stays file, number and answers even when figures are present.
    EXPECT_EQ(FormatResult(OutputFormat::Text, r), "scans/class 3,\"b\".png\t201304815\tAECB\n");

    SheetWarning w;
    w.kind = SheetWarning::Kind::MarksNotFound;
    // prepared is cleared so that only the warnings change. marks_not_found has no place, so its
    // CSV token and JSON object are the bare code.
    r.prepared.reset();
    r.warnings = {w};
    EXPECT_EQ(WarningList(r), "marks_not_found");
    EXPECT_EQ(ParseJsonLine(FormatResult(OutputFormat::Json, r))["warnings"].toArray(),
              QJsonArray({QJsonObject({{"code", "marks_not_found"}})}));

    // Boxes the scan cut off: named by number column or question, as the other place warnings are.
    SheetWarning column, question;
    // The chained assignment gives both warnings the same kind. Each then sets only its own place
    // member, and that member alone is written.
    column.kind = question.kind = SheetWarning::Kind::OffPicture;
    column.column = 2;
    question.question = 96;
    r.warnings = {column, question};
    EXPECT_EQ(WarningList(r), "off_picture:column=2; off_picture:question=96");
    EXPECT_EQ(ParseJsonLine(FormatResult(OutputFormat::Json, r))["warnings"].toArray(),
              QJsonArray({QJsonObject({{"code", "off_picture"}, {"column", 2}}),
                          QJsonObject({{"code", "off_picture"}, {"question", 96}})}));

    // Ink outside the boxes: named by number column or answer block.
    SheetWarning strayColumn, strayBlock;
    // Stray ink works the same way: whichever of column or block is set is the one written.
    strayColumn.kind = strayBlock.kind = SheetWarning::Kind::StrayInk;
    strayColumn.column = 4;
    strayBlock.block = 7;
    r.warnings = {strayColumn, strayBlock};
    EXPECT_EQ(WarningList(r), "stray_ink:column=4; stray_ink:block=7");
    EXPECT_EQ(ParseJsonLine(FormatResult(OutputFormat::Json, r))["warnings"].toArray(),
              QJsonArray({QJsonObject({{"code", "stray_ink"}, {"column", 4}}),
                          QJsonObject({{"code", "stray_ink"}, {"block", 7}})}));
}

// A failed sheet still has 100 question entries, all null, so a reader can index the list without
// checking the status first. number, answers and stopped_at are null, and error carries the
// reason.
TEST(JsonOutput, FailedFileHasNullsAndItsReason) {
    const QJsonObject o = ParseJsonLine(FormatResult(OutputFormat::Json, FailedResult()));
    EXPECT_EQ(o["status"].toString(), "unreadable");
    EXPECT_TRUE(o["number"].isNull());
    EXPECT_TRUE(o["answers"].isNull());
    EXPECT_TRUE(o["stopped_at"].isNull());
    EXPECT_EQ(o["error"].toString(), "No such file or directory");
    const QJsonArray questions = o["questions"].toArray();
    ASSERT_EQ(questions.size(), 100);
    for (const auto& q : questions) EXPECT_TRUE(q.isNull());
}

// The place written follows which member is set, not the kind: this tie names a column rather than
// a question.
TEST(JsonOutput, EveryWarningKindCarriesItsPlace) {
    SheetResult r = SampleResult();
    r.warnings.clear();
    SheetWarning w;
    w.kind = SheetWarning::Kind::ColumnWithoutInk;
    w.column = 7;
    r.warnings.push_back(w);
    // Assigning {} before each kind clears the members the previous warning set. Without it, later
    // objects would carry column and rows they were never given.
    w = {};
    w.kind = SheetWarning::Kind::Tie;
    w.column = 3;
    w.rows = {4, 7, 9};
    r.warnings.push_back(w);
    w = {};
    w.kind = SheetWarning::Kind::AnswersLeftUnread;
    w.block = 12;
    r.warnings.push_back(w);
    const QJsonArray warnings = ParseJsonLine(FormatResult(OutputFormat::Json, r))["warnings"].toArray();
    ASSERT_EQ(warnings.size(), 3);
    EXPECT_EQ(warnings[0].toObject(), QJsonObject({{"code", "column_without_ink"}, {"column", 7}}));
    EXPECT_EQ(warnings[1].toObject(),
              QJsonObject({{"code", "tie"}, {"column", 3}, {"rows", QJsonArray({4, 7, 9})}}));
    EXPECT_EQ(warnings[2].toObject(), QJsonObject({{"code", "answers_left_unread"}, {"block", 12}}));
    EXPECT_EQ(WarningList(r),
              "column_without_ink:column=7; tie:column=3:rows=4/7/9; answers_left_unread:block=12");
}

// Text is file, number and answers joined by tabs, with the file name written raw, comma and
// quotes included. A failed sheet leaves number and answers empty, hence the two adjacent tabs.
TEST(TextOutput, PathNumberAndAnswersSeparatedByTabs) {
    EXPECT_EQ(FormatResult(OutputFormat::Text, SampleResult()), "scans/class 3,\"b\".png\t201304815\tAECB\n");
    EXPECT_EQ(FormatResult(OutputFormat::Text, FailedResult()), "gone.png\t\t\n");
}

TEST(TextOutput, FileNamesCannotBreakTheLine) {
    // Tab, LF and CR become \t \n \r, and a backslash is doubled so an escaped name is
    // unambiguous. Other control bytes become \x plus two hex digits. Non-ASCII UTF-8 is left as
    // it is.
    EXPECT_EQ(LineSafe("a\tb\nc\rd\\e\x01"), "a\\tb\\nc\\rd\\\\e\\x01");
    EXPECT_EQ(LineSafe("Prüfung.png"), "Prüfung.png");
    SheetResult r = FailedResult();
    r.file = "two\nlines.png";
    // The text format applies the same escaping to the file name.
    EXPECT_EQ(FormatResult(OutputFormat::Text, r), "two\\nlines.png\t\t\n");
}

}  // namespace
}  // namespace marksheet
