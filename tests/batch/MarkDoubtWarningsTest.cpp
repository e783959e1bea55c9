// How the weak and double marks are named in every output format, and where they come among a
// sheet's warnings.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>
#include <vector>

#include "batch/ResultFormat.h"
#include "batch/SheetWarnings.h"
#include "recognition/MarkDoubts.h"

namespace marksheet {
namespace {

// The same two warnings are checked as tokens, as JSON and as sentences; tokens and JSON keep the
// stored row numbers, while the sentences show row 5 of a number column as the digit 4, and rows 3
// and 5 of a question as B and D.
TEST(MarkDoubtWarnings, NamedWithTheirPlaceInEveryFormat) {
    SheetResult r;
    r.file = "sheet.png";
    SheetWarning weak;
    weak.kind = SheetWarning::Kind::WeakMark;
    weak.column = 3;
    weak.rows = {5};
    SheetWarning twice;
    twice.kind = SheetWarning::Kind::DoubleMark;
    twice.question = 12;
    twice.rows = {3, 5};
    r.warnings = {weak, twice};
    // Each token is the code, then the column or question, then the rows joined by a slash; tokens
    // follow the order of r.warnings and are joined by a semicolon and a space.
    EXPECT_EQ(WarningList(r), "weak_mark:column=3:rows=5; double_mark:question=12:rows=3/5");
    const QJsonArray warnings =
        QJsonDocument::fromJson(QByteArray::fromStdString(FormatResult(OutputFormat::Json, r)))
            .object()["warnings"]
            .toArray();
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(warnings[0].toObject(),
              QJsonObject({{"code", "weak_mark"}, {"column", 3}, {"rows", QJsonArray({5})}}));
    EXPECT_EQ(warnings[1].toObject(),
              QJsonObject({{"code", "double_mark"}, {"question", 12}, {"rows", QJsonArray({3, 5})}}));
    EXPECT_EQ(WarningSentence(weak),
              "number column 3: the mark on 4 is faint against the sheet's other marks: look whether it was meant");
    EXPECT_EQ(WarningSentence(twice), "question 12: B and D are both marked (the darker one was taken)");
}

TEST(MarkDoubtWarnings, CollectedAfterTheOtherWarningsOnlyForQuestionsCounted) {
    NumberReading number;
    // Every column has a count of 8 on row index 2 except column index 4, which has 2; the
    // expected token calls it column=5:rows=3, so collected warnings number columns and rows from
    // 1.
    for (int c = 0; c < NumberColumns; ++c) number.counts[static_cast<std::size_t>(c)][2] = 8;
    number.counts[4][2] = 2;  // column 5 faint
    AnswerReading answers;
    // One block is read and counted; questions 0 to 4 have 4 on row index 1, and with question
    // index 1's count of 3 on row index 3 this gives double_mark:question=2:rows=2/4.
    answers.blocksRead = answers.blocksCounted = 1;
    for (int q = 0; q < 5; ++q) answers.counts[static_cast<std::size_t>(q)][1] = 4;
    answers.counts[1][3] = 3;  // question 2: C nearly as dark as A
    answers.counts[7][1] = 4;  // question 8 is in a block not counted: never judged
    answers.counts[7][2] = 4;
    // With the third argument empty, the expected list opens with four corner_missing tokens,
    // number corners before answer corners, and the mark doubts come after them.
    const std::vector<SheetWarning> warnings = CollectWarnings(number, answers, {});
    std::vector<std::string> tokens;
    for (const SheetWarning& w : warnings) tokens.push_back(WarningToken(w));
    EXPECT_EQ(tokens, (std::vector<std::string>{
                          "corner_missing:number_top_left", "corner_missing:number_bottom_right",
                          "corner_missing:answer_top_left", "corner_missing:answer_bottom_right",
                          "weak_mark:column=5:rows=3", "double_mark:question=2:rows=2/4"}));
}

}  // namespace
}  // namespace marksheet
