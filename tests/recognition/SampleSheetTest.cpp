// The built-in sample sheet reads as its sidecar file says, alone and with both readers at once.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>

#include "assets/SampleSheet.h"
#include "recognition/ReadingChecks.h"
#include "recognition/SheetReading.h"
#include "tests/support/SampleExpectations.h"
#include "tests/support/SheetDrawing.h"

namespace marksheet {
namespace {

using namespace testing;

// Loads the built-in sample picture onto a fresh canvas; a failed decode is only a non-fatal
// expectation, so the canvas is still returned and the later reading comparisons fail as well.
std::unique_ptr<SheetCanvas> SampleCanvas() {
    auto canvas = std::make_unique<SheetCanvas>(0x00F0F0F0);
    const PictureLoad load = canvas->LoadPicture(SampleSheetBytes());
    EXPECT_TRUE(std::holds_alternative<PicturePlacement>(load)) << "the sample sheet did not decode";
    return canvas;
}

TEST(SampleSheet, ReadsTheExpectedNumberAndAnswers) {
    const char* path = MARKSHEET_SAMPLE_EXPECTED;
    // FAIL() ends the test here, so ReadSampleExpectations never runs on a path that cannot be
    // opened.
    if (!std::ifstream(path)) FAIL() << "no expectations for the sample sheet at " << path;
    const auto expected = ReadSampleExpectations(path);
    // Both keys are checked first because expected.at() below throws on a missing key instead of
    // reporting a failure.
    ASSERT_TRUE(expected.count("number") && expected.count("answers"))
        << path << " needs number= and answers=";

    // One reading after the other, as the batch reader makes them.
    {
        // A new canvas and sink for each block: the sink keeps appending across readings, so a
        // reused sink would hold the number text twice.
        auto canvas = SampleCanvas();
        RecordingSink sink;
        SheetReader reader(*canvas, sink);
        const NumberReading number = reader.ReadNumberGrid();
        const AnswerReading answers = reader.ReadAnswerGrid();
        EXPECT_TRUE(number.topLeftFound && number.bottomRightFound);
        EXPECT_TRUE(answers.topLeftFound && answers.bottomRightFound);
        EXPECT_EQ(number.text, expected.at("number"));
        EXPECT_EQ(answers.text, expected.at("answers"));
        EXPECT_EQ(sink.Text(ResultBox::Number), expected.at("number"));
        EXPECT_EQ(sink.Text(ResultBox::Answers), expected.at("answers"));
    }
    // Both at once, as the window runs them: the two grids must not disturb each other.
    for (int round = 0; round < 3; ++round) {
        // Each round starts from a freshly loaded canvas and an empty sink; three rounds give the
        // two threads more than one chance to interleave.
        auto canvas = SampleCanvas();
        RecordingSink sink;
        SheetReader reader(*canvas, sink);
        // Both workers share one reader, canvas and sink; each box must still hold exactly the
        // text of its own grid.
        std::thread numberWorker([&] { reader.ReadNumberGrid(); });
        std::thread answerWorker([&] { reader.ReadAnswerGrid(); });
        numberWorker.join();
        answerWorker.join();
        EXPECT_EQ(sink.Text(ResultBox::Number), expected.at("number"));
        EXPECT_EQ(sink.Text(ResultBox::Answers), expected.at("answers"));
    }
}

TEST(ReadWholeSheet, GivesWhatTheTwoReadingsAndTheChecksGive) {
    const auto expected = ReadSampleExpectations(MARKSHEET_SAMPLE_EXPECTED);
    auto canvas = SampleCanvas();
    // ReadWholeSheet is given only the canvas and returns the text of both readings together with
    // the checks made on them.
    const SheetReading reading = ReadWholeSheet(*canvas);
    EXPECT_EQ(reading.number, expected.at("number"));
    EXPECT_EQ(reading.answers, expected.at("answers"));
    EXPECT_EQ(reading.numberReading.text, reading.number);
    EXPECT_EQ(reading.answerReading.text, reading.answers);
    EXPECT_FALSE(reading.numberBlank);
    EXPECT_TRUE(reading.warnings.empty());
    EXPECT_EQ(reading.stoppedAfterBlock, 7) << "the seventh block of the sample has no answer";
    EXPECT_EQ(reading.questions[0], 'A');
    EXPECT_EQ(reading.questions[15], 0) << "question 16 is left blank";
    EXPECT_EQ(reading.questions[35], 0) << "questions after the stop are not read";
}

TEST(ReadWholeSheet, ANumberGridWithoutInkIsBlank) {
    // A white canvas has no corner marks and no ink, so every number column reads 0 and each one
    // adds a ColumnWithoutInk warning.
    auto canvas = WhiteCanvas();
    const SheetReading reading = ReadWholeSheet(*canvas);
    EXPECT_EQ(reading.number, "000000000");
    EXPECT_TRUE(reading.numberBlank);
    const auto blankColumns =
        std::count_if(reading.warnings.begin(), reading.warnings.end(),
                      [](const auto& w) { return w.kind == SheetWarning::Kind::ColumnWithoutInk; });
    EXPECT_EQ(blankColumns, NumberColumns);
    EXPECT_EQ(reading.answers, "");
    // The answer reading gives empty text and stops after its first block.
    EXPECT_EQ(reading.stoppedAfterBlock, 1);
}

}  // namespace
}  // namespace marksheet
