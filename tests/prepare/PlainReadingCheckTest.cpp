// The judge of a plain reading: a clean sheet's reading holds; a box well covered by ink the readers
// count, yet not chosen in its question or number column (its samples missed it, or a second box is
// marked), sends the sheet to the preparation.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "batch/ReadSheet.h"
#include "canvas/SheetCanvas.h"
#include "prepare/PlainReadingCheck.h"
#include "recognition/GridAddress.h"
#include "recognition/SheetReading.h"
#include "tests/prepare/DamagedSheets.h"

namespace marksheet {
namespace {

// Covers a cell of a located grid with black, on a copy of the canvas.
void Blacken(std::vector<CanvasColour>& canvas, const RegionGrid& grid, int column, int row) {
    const CanvasPoint origin = CellOrigin(grid, column, row);
    for (int y = static_cast<int>(origin.y) + 1; y < static_cast<int>(origin.y + grid.rowHeight); ++y)
        for (int x = static_cast<int>(origin.x) + 1; x < static_cast<int>(origin.x + grid.columnWidth); ++x)
            canvas[static_cast<std::size_t>(y) * CanvasWidth + x] = 0;
}

TEST(PlainReadingCheck, ABoxWellCoveredButNotChosenIsAMissedMark) {
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(150)));
    FormFill fill;
    fill.number = "123456789";
    fill.answers = "ABCDEABCDE";
    const QImage form = DrawFilledForm(layout, BoxesOf(fill, Qt::black));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(form.save(&buffer, "PNG"));

    SheetCanvas canvas(HeadlessBackgroundColour);
    canvas.LoadPicture({reinterpret_cast<const std::uint8_t*>(png.constData()), static_cast<std::size_t>(png.size())});
    const SheetReading reading = ReadWholeSheet(canvas);
    const std::vector<CanvasColour> read = canvas.Snapshot();
    const auto judge = [&](const std::vector<CanvasColour>& pixels) {
        return PlainVerdictName(JudgePlainReading(pixels, reading.numberReading, reading.answerReading, false,
                                                  form.width(), form.height()));
    };
    ASSERT_EQ(judge(read), PlainVerdictName(PlainVerdict::Holds));

    // Question 7 reads B; its box C covered as well, unseen by the reading.
    std::vector<CanvasColour> answerMissed = read;
    Blacken(answerMissed, reading.answerReading.grid, AnswerGridColumn(7), AnswerGridRow(7, 2 + 2));
    EXPECT_EQ(judge(answerMissed), PlainVerdictName(PlainVerdict::MissedMark));
    // Number column 4 reads 4; its box 8 covered as well.
    std::vector<CanvasColour> digitMissed = read;
    Blacken(digitMissed, reading.numberReading.grid, 4, 8 + 1);
    EXPECT_EQ(judge(digitMissed), PlainVerdictName(PlainVerdict::MissedMark));
}

}  // namespace
}  // namespace marksheet
