// A candidate who leaves whole blocks blank still answered the questions after them: the batch road
// reads every block into the questions, while the answer text stops where the window's reading stops.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "batch/ReadSheet.h"
#include "batch/ResultFormat.h"
#include "recognition/GridAddress.h"
#include "tests/prepare/DamagedSheets.h"
#include "tests/support/Csv.h"
#include "tools/form/FormPainter.h"

namespace marksheet {
namespace {

struct BlankBlocksCase {
    const char* name;
    std::set<int> blankBlocks;  // 1..20
    double dpi = 200;
    PrepareMode mode = PrepareMode::Never;
    Damage damage{};
    QColor ink{0, 0, 0};
};
void PrintTo(const BlankBlocksCase& c, std::ostream* os) {
    *os << c.name;
}

// Every question answered but those of the blank blocks.
FormFill FillSkipping(const std::set<int>& blankBlocks) {
    FormFill fill{.number = "305718264", .answers = {}};
    for (int q = 1; q <= QuestionCount; ++q)
        fill.answers += blankBlocks.count(AnswerBlockOf(q)) ? '.' : "ABCDE"[(q * 7 + q / 3) % 5];
    return fill;
}

class BlankBlocks : public ::testing::TestWithParam<BlankBlocksCase> {};

TEST_P(BlankBlocks, EveryLaterAnswerIsInTheQuestions) {
    const BlankBlocksCase& c = GetParam();
    const FormFill fill = FillSkipping(c.blankBlocks);
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(c.dpi)));
    const QByteArray jpeg =
        EncodeJpeg(DamageSheet(DrawFilledForm(layout, BoxesOf(fill, c.ink)), c.damage, c.dpi), 90);
    const SheetResult result = ReadSheet(SheetBytes{c.name,
                                                    {reinterpret_cast<const std::uint8_t*>(jpeg.constData()),
                                                     static_cast<std::size_t>(jpeg.size())}},
                                         {.prepare = c.mode});
    ASSERT_EQ(result.status, SheetStatus::Ok);
    EXPECT_EQ(result.number, fill.number);

    std::string questions;
    for (char letter : result.questions) questions += letter ? letter : '.';
    EXPECT_EQ(questions, fill.answers) << WarningList(result);
    // The window's text stops at the first blank block, and the record says where.
    EXPECT_EQ(result.answers, ExpectReading(fill).answers);
    ASSERT_TRUE(result.stoppedAfterBlock.has_value());
    EXPECT_EQ(*result.stoppedAfterBlock, *c.blankBlocks.begin());
    // Nothing was left unread, so a skipped block alone asks for no look.
    EXPECT_TRUE(result.warnings.empty()) << WarningList(result);

    // The CSV's last question columns carry the letters after the blank blocks.
    const std::string row = FormatResult(OutputFormat::Csv, result);
    const std::vector<std::string> csv =
        testing::ParseCsvRecord(std::string_view(row).substr(0, row.size() - 2));
    const int firstQuestionColumn = 4;  // file, status, number, answers, then q1..q100
    ASSERT_GE(csv.size(), static_cast<std::size_t>(firstQuestionColumn + QuestionCount));
    for (int q = 1; q <= QuestionCount; ++q) {
        const std::string want =
            fill.answers[q - 1] == '.' ? std::string() : std::string(1, fill.answers[q - 1]);
        EXPECT_EQ(csv[firstQuestionColumn + q - 1], want) << "q" << q;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SkippedBlocks, BlankBlocks,
    ::testing::Values(BlankBlocksCase{"third_block_200dpi_never", {3}},
                      BlankBlocksCase{"third_block_200dpi_auto", {3}, 200, PrepareMode::Auto},
                      BlankBlocksCase{"first_block_300dpi_never", {1}, 300},
                      BlankBlocksCase{"first_block_300dpi_auto", {1}, 300, PrepareMode::Auto},
                      BlankBlocksCase{"two_apart_300dpi_never", {2, 11}, 300},
                      BlankBlocksCase{"three_in_a_row_200dpi_auto", {6, 7, 8}, 200, PrepareMode::Auto},
                      BlankBlocksCase{"last_but_one_200dpi_never", {19}},
                      // A turned pencil sheet goes through the preparation, which reads every block too.
                      BlankBlocksCase{"pencil_turned_prepared",
                                      {4, 12},
                                      200,
                                      PrepareMode::Auto,
                                      Damage{.rotation = 1.5},
                                      QColor(120, 120, 120)}),
    [](const ::testing::TestParamInfo<BlankBlocksCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marksheet
