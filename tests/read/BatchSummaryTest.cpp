// The end of a batch: exit status, repeated candidate numbers, progress text, annotation names, and
// the warnings drawn from the structured readings.
#include <gtest/gtest.h>

#include <ostream>

#include "batch/SheetWarnings.h"
#include "tools/read/BatchSummary.h"

namespace marksheet {
namespace {

// A warned sheet gets one default warning, since the tally only looks at whether any warning is
// present.
SheetResult Sheet(std::string file, std::string number, bool warned = false,
                  SheetStatus status = SheetStatus::Ok) {
    SheetResult r;
    r.file = std::move(file);
    r.number = std::move(number);
    r.status = status;
    if (warned) r.warnings.push_back(SheetWarning{});
    return r;
}

struct ExitCase {
    const char* name;
    std::vector<SheetResult> results;
    int status;
    friend void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }
};

class BatchExitStatus : public testing::TestWithParam<ExitCase> {};

// 0 means all clean and 3 means some warnings. 1 means any failure, and it wins over warnings, as
// in the unreadable case, which also holds a warned sheet.
TEST_P(BatchExitStatus, FollowsTheWorstSheet) {
    BatchTally tally;
    for (const auto& r : GetParam().results) tally.Add(r);
    EXPECT_EQ(tally.ExitStatus(), GetParam().status);
}

// A sheet read with a number whose annotation image could not be written.
SheetResult AnnotationFailed() {
    SheetResult r = Sheet("c.png", "3");
    r.annotationError = "cannot write";
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchExitStatus,
    testing::Values(
        ExitCase{"allClean", {Sheet("a", "1"), Sheet("b", "2")}, 0},
        ExitCase{"someWarned", {Sheet("a", "1"), Sheet("b", "2", true)}, 3},
        ExitCase{"unreadable", {Sheet("a", "1", true), Sheet("b", "", false, SheetStatus::Unreadable)}, 1},
        ExitCase{"undecodable", {Sheet("b", "", false, SheetStatus::Undecodable)}, 1},
        ExitCase{"annotationNotWritten", {Sheet("a", "1"), AnnotationFailed()}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Six files, two of which fail. The two warned sheets still count as read, and the newline in
// "f\nx.png" is written escaped in the summary.
TEST(BatchTally, CountsAndRepeatedNumbersInTheSummary) {
    BatchTally tally;
    tally.Add(Sheet("a.png", "111111111"));
    tally.Add(Sheet("b.png", "222222222", true));
    tally.Add(Sheet("c.png", "111111111", true));
    tally.Add(Sheet("d.png", "", false, SheetStatus::Unreadable));
    tally.Add(Sheet("e.png", "", false, SheetStatus::Undecodable));
    tally.Add(Sheet("f\nx.png", "111111111"));
    EXPECT_EQ(tally.Total(), 6);
    EXPECT_EQ(tally.Read(), 4);
    EXPECT_EQ(tally.WithWarnings(), 2);
    EXPECT_EQ(tally.Failed(), 2);
    const auto repeated = tally.RepeatedNumbers();
    ASSERT_EQ(repeated.size(), 1u) << "failed sheets have no number to repeat";
    EXPECT_EQ(repeated[0].number, "111111111");
    EXPECT_EQ(repeated[0].sheets, 3);
    EXPECT_EQ(repeated[0].firstFiles, (std::vector<std::string>{"a.png", "c.png", "f\nx.png"}));
    EXPECT_EQ(tally.SummaryText(),
              "marksheet-read: 6 files: 4 sheets read, 2 with warnings, 2 failed\n"
              "marksheet-read: candidate number 111111111 is on 3 sheets: a.png c.png f\\nx.png\n");
}

// Only the first three files are named; 20000 - 3 gives "and 19997 more".
TEST(BatchTally, ANumberOnThousandsOfSheetsNamesAFewFilesThenHowManyMore) {
    BatchTally tally;
    for (int i = 0; i < 20000; ++i) tally.Add(Sheet("scan" + std::to_string(i) + ".jpg", "123456789"));
    const auto repeated = tally.RepeatedNumbers();
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(repeated[0].sheets, 20000);
    EXPECT_EQ(tally.SummaryText(),
              "marksheet-read: 20000 files: 20000 sheets read, 0 with warnings, 0 failed\n"
              "marksheet-read: candidate number 123456789 is on 20000 sheets: scan0.jpg scan1.jpg scan2.jpg "
              "and 19997 more\n");
}

// Sheets flagged numberBlank carry 000000000 but are left out of repeats. They still count as read
// (five in all).
TEST(BatchTally, SheetsWithoutInkInTheNumberGridAreNoDuplicates) {
    auto blank = [](std::string file) {
        SheetResult r = Sheet(std::move(file), "000000000", true);
        r.numberBlank = true;
        return r;
    };
    BatchTally tally;
    tally.Add(blank("empty1.png"));
    tally.Add(blank("empty2.png"));
    tally.Add(blank("empty3.png"));
    tally.Add(Sheet("zeros1.png", "000000000"));  // nine zeros marked in ink: a number like any other
    tally.Add(Sheet("zeros2.png", "000000000"));
    const auto repeated = tally.RepeatedNumbers();
    ASSERT_EQ(repeated.size(), 1u);
    EXPECT_EQ(repeated[0].firstFiles, (std::vector<std::string>{"zeros1.png", "zeros2.png"}));
    EXPECT_EQ(tally.Read(), 5);
}

// A sheet whose annotation failed counts as read, not failed, yet it still raises the exit status
// and adds its own clause to the summary.
TEST(BatchTally, EachFileCountsOnceAndAnnotationsNotWrittenAreSaidApart) {
    BatchTally tally;
    tally.Add(Sheet("a.png", "111111111"));
    tally.Add(AnnotationFailed());
    tally.Add(Sheet("d.png", "", false, SheetStatus::Unreadable));
    EXPECT_EQ(tally.Total(), 3);
    EXPECT_EQ(tally.Read() + tally.Failed(), tally.Total());
    EXPECT_EQ(tally.Failed(), 1);
    EXPECT_EQ(tally.AnnotationsNotWritten(), 1);
    EXPECT_EQ(tally.ExitStatus(), ExitSomeFailed);
    EXPECT_EQ(
        tally.SummaryText(),
        "marksheet-read: 3 files: 2 sheets read, 0 with warnings, 1 failed; 1 annotation not written\n");
}

// The second argument of Add marks a file's first page, so thirty pages with only page 1 flagged
// make one file. In the mixed tally, a.png, stack.pdf and b.png give 3 files and 2 pages, and the
// interruption line is printed first.
TEST(BatchTally, AStackOfPagesIsOneFileOfManyPages) {
    auto page = [](int n) {
        SheetResult r = Sheet("stack.pdf#page=" + std::to_string(n), std::to_string(100000000 + n));
        r.page = n;
        return r;
    };
    BatchTally stack;
    for (int n = 1; n <= 30; ++n) stack.Add(page(n), n == 1);
    EXPECT_EQ(stack.Files(), 1);
    EXPECT_EQ(stack.Pages(), 30);
    EXPECT_EQ(stack.SummaryText(),
              "marksheet-read: 1 file, 30 pages: 30 sheets read, 0 with warnings, 0 failed\n");

    BatchTally mixed;
    mixed.Add(Sheet("a.png", "111111111"));
    mixed.Add(page(1), true);
    mixed.Add(page(2), false);
    mixed.Add(Sheet("b.png", "", false, SheetStatus::Undecodable));
    mixed.Interrupted(4, 9);
    EXPECT_EQ(mixed.SummaryText(),
              "marksheet-read: interrupted after 4 of 9 sheets\n"
              "marksheet-read: 3 files, 2 pages: 3 sheets read, 0 with warnings, 1 failed\n");
}

// The rate is done over elapsed: 30/2 = 15.0, and 270 left / 15 gives 18 s. Likewise 290 / 0.5 =
// 580 s, or 9 min 40 s, and 1 / 29.9 is under a second. With nothing left, no time is shown; with
// zero elapsed, no rate is shown.
TEST(ProgressText, ShowsDoneTotalRateAndTimeLeft) {
    EXPECT_EQ(ProgressText(0, 300, 0.0), "0/300 sheets");
    EXPECT_EQ(ProgressText(30, 300, 2.0), "30/300 sheets, 15.0 sheets/s, about 18 s left");
    EXPECT_EQ(ProgressText(10, 300, 20.0), "10/300 sheets, 0.5 sheets/s, about 9 min 40 s left");
    EXPECT_EQ(ProgressText(299, 300, 10.0), "299/300 sheets, 29.9 sheets/s, under 1 s left");
    EXPECT_EQ(ProgressText(300, 300, 10.0), "300/300 sheets, 30.0 sheets/s");
}

// A name is the base name plus ".png", and repeats take -2, -3 and so on. The input "a.jpg-2"
// clashes with an earlier generated name and becomes a.jpg-2-2.png. A trailing slash is dropped,
// and "/" falls back to sheet.png.
TEST(AnnotationNames, NamedAfterTheInputAndNeverTwice) {
    EXPECT_EQ(AnnotationNames({"scans/a.jpg", "other/a.jpg", "a.jpg", "b.png", "dir/", "a.jpg-2", "/"}),
              (std::vector<std::string>{"a.jpg.png", "a.jpg-2.png", "a.jpg-3.png", "b.png.png", "dir.png",
                                        "a.jpg-2-2.png", "sheet.png"}));
    EXPECT_EQ(
        AnnotationNames({"a.jpg", "b.jpg"}, [](const std::string& name) { return name == "a.jpg.png"; }),
        (std::vector<std::string>{"a.jpg-2.png", "b.jpg.png"}))
        << "a name that would overwrite an input is passed over";
}

// Readings as the engine reports them, with counts set by hand.
struct Readings {
    // Each of the nine number columns has one count of 9 at index 1, with every other count zero.
    // blocksRead equals blocksCounted, so no block is unread.
    NumberReading number;
    AnswerReading answers;
    Readings() {
        number.topLeftFound = number.bottomRightFound = true;
        answers.topLeftFound = answers.bottomRightFound = true;
        for (auto& column : number.counts) column[1] = 9;  // every column marked once, in row 2
        answers.blocksRead = answers.blocksCounted = 3;
    }
};

TEST(SheetWarnings, CleanReadingHasNone) {
    Readings r;
    r.answers.counts[0] = {0, 5, 0, 0, 0, 0};
    EXPECT_TRUE(CollectWarnings(r.number, r.answers, {}).empty());
}

// Warnings come in this order: corners (number grid first), columns without ink, ties (number
// before answers), then unread blocks from the third argument. Places are one-based, so column
// index 4 reads column=5 and row indexes 3 and 6 read rows=4/7. All zeros give no tie, and the
// lighter 3 in column 3 does not join the tie.
TEST(SheetWarnings, EachKindWithItsPlaceInAFixedOrder) {
    Readings r;
    r.number.bottomRightFound = false;
    r.answers.topLeftFound = false;
    r.number.counts[4] = {};                              // column 5 without ink
    r.number.counts[2] = {0, 0, 0, 7, 0, 0, 7, 0, 3, 0};  // column 3: rows 4 and 7
    r.answers.counts[11] = {1, 0, 6, 0, 6, 0};            // question 12: rows 3 and 5
    r.answers.counts[12] = {0, 0, 0, 0, 0, 0};            // blank question: no tie
    const auto warnings = CollectWarnings(r.number, r.answers, {9, 14});
    std::vector<std::string> tokens;
    for (const auto& w : warnings) tokens.push_back(WarningToken(w));
    EXPECT_EQ(tokens, (std::vector<std::string>{
                          "corner_missing:number_bottom_right", "corner_missing:answer_top_left",
                          "column_without_ink:column=5", "tie:column=3:rows=4/7", "tie:question=12:rows=3/5",
                          "answers_left_unread:block=9", "answers_left_unread:block=14"}));
    // warnings[3] is the column tie. The sentence names digits 3 and 6 (rows 4 and 7) and takes
    // the first of them.
    EXPECT_EQ(WarningSentence(warnings[3]), "number column 3: 3 and 6 are equally dark (3 was taken)");
    EXPECT_EQ(WarningSentence(warnings[0]), "bottom-right corner mark of the number grid not found");
}

}  // namespace
}  // namespace marksheet
