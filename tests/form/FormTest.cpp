// The answer-sheet form: its layout rules on many papers, fills, round trips through the canvas and
// both readers (with JPEG, scale and shift disturbances), the built-in sample sheet and the files.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/SampleSheet.h"
#include "tests/form/FormRoundTrip.h"
#include "tools/form/FormPainter.h"

namespace marksheet {
namespace {

// Turns a refused layout into a non-fatal test failure that carries the refusal's message, then
// returns a default-constructed layout so the calling test keeps running and its own checks report
// against that empty layout.
FormLayout LayoutFor(const FormPaper& paper) {
    auto computed = ComputeFormLayout(paper);
    if (auto* error = std::get_if<FormError>(&computed)) {
        ADD_FAILURE() << FormErrorMessage(*error);
        return {};
    }
    return std::get<FormLayout>(computed);
}

}  // namespace

// gtest uses this overload to print a FormPaper parameter in failure messages: the paper's name,
// then its resolution.
void PrintTo(const FormPaper& paper, std::ostream* out) {
    *out << paper.name << " at " << paper.dpi << " dpi";
}

namespace {

// gtest test names may hold only letters, digits and underscores, so every other character of the
// name and resolution text becomes '_'. For example, a resolution of 72.5 would print as "72.5"
// and end the name in "72_5dpi".
std::string PaperName(const FormPaper& paper) {
    std::ostringstream s;
    s << paper.name << "_" << paper.dpi << "dpi";
    std::string name = s.str();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// ---------------------------------------------------------------------------------------------
// Layout rules, on papers from small pictures to large scans.

class FormLayoutRules : public testing::TestWithParam<FormPaper> {};

// Where a scan stops must lie at least the margin inside its window.
void ExpectInsideWindow(const CornerScan& scan, int x, int y, double margin, const char* what) {
    // A scan window may run right to left (xStart above xEnd), so the horizontal bounds come from
    // the smaller and larger of its two ends.
    EXPECT_GE(x, std::min(scan.xStart, scan.xEnd) + margin) << what;
    EXPECT_LE(x, std::max(scan.xStart, scan.xEnd) - margin) << what;
    EXPECT_GE(y, scan.yStart + margin) << what;
    EXPECT_LE(y, scan.yEnd - margin) << what;
    // Both stop coordinates must be even.
    EXPECT_EQ(x % 2, 0) << what;
    EXPECT_EQ(y % 2, 0) << what;
}

// Each side of inner must lie at least spare inside outer. The 1e-9 absorbs floating-point
// rounding. A negative spare, as callers pass with -0.01, lets inner reach that far past outer.
void ExpectWithin(const CanvasArea& inner, const CanvasArea& outer, double spare, const std::string& what) {
    EXPECT_GE(inner.left, outer.left + spare - 1e-9) << what;
    EXPECT_GE(inner.top, outer.top + spare - 1e-9) << what;
    EXPECT_LE(inner.right, outer.right - spare + 1e-9) << what;
    EXPECT_LE(inner.bottom, outer.bottom - spare + 1e-9) << what;
}

// Strict comparisons on both axes, so two rectangles that only share an edge or a corner do not
// count as overlapping.
bool Overlap(const CanvasArea& a, const CanvasArea& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST_P(FormLayoutRules, MarksSitInsideTheirWindowsAndThePrintableArea) {
    const FormLayout layout = LayoutFor(GetParam());
    EXPECT_GE(layout.windowMargin, MinimumWindowMargin);
    // The printer's rim is converted from millimetres to canvas units along x.
    const double rim = PrinterRimMillimetres * layout.CanvasPerMillimetre();
    const PicturePlacement& p = layout.placement;
    // Along y the rim is multiplied by pixelsPerCanvasX / pixelsPerCanvasY. This turns the same
    // pixel length into y canvas units, so the inset is equally wide in pixels on all four sides
    // even when a canvas unit is not square.
    const CanvasArea paperInset{p.x + rim, p.y + rim * layout.pixelsPerCanvasX / layout.pixelsPerCanvasY,
                                p.x + p.width - rim,
                                p.y + p.height - rim * layout.pixelsPerCanvasX / layout.pixelsPerCanvasY};
    // Each entry pairs a grid with its two corner scan windows and a label, so both grids go
    // through identical checks.
    for (const auto& [grid, tl, br, name] :
         {std::tuple{&layout.number, NumberTopLeftScan, NumberBottomRightScan, "number"},
          std::tuple{&layout.answer, AnswerTopLeftScan, AnswerBottomRightScan, "answer"}}) {
        ExpectInsideWindow(tl, grid->topLeftScanX, grid->topLeftScanY, layout.windowMargin, name);
        ExpectInsideWindow(br, grid->bottomRightScanX, grid->bottomRightScanY, layout.windowMargin, name);
        // The -0.01 spare lets marks and grids touch the rim within a hundredth of a canvas unit.
        ExpectWithin(grid->topLeftMark, paperInset, -0.01,
                     std::string(name) + " top-left mark inside the rim");
        ExpectWithin(grid->bottomRightMark, paperInset, -0.01,
                     std::string(name) + " bottom-right mark inside the rim");
        ExpectWithin(grid->PrintedArea(), paperInset, -0.01, std::string(name) + " grid inside the rim");
    }
}

TEST_P(FormLayoutRules, CellSizesAreTheReadersQuotientsWithTheSpareMidWay) {
    const FormLayout layout = LayoutFor(GetParam());
    const RegionGrid& n = layout.number.located;
    const RegionGrid& a = layout.answer.located;
    // Each located edge is where the reader's scan stopped, plus that scan's fixed edge offset.
    EXPECT_EQ(n.left, layout.number.topLeftScanX + NumberTopLeftScan.edgeDx);
    EXPECT_EQ(n.bottom, layout.number.bottomRightScanY + NumberBottomRightScan.edgeDy);
    EXPECT_EQ(a.top, layout.answer.topLeftScanY + AnswerTopLeftScan.edgeDy);
    EXPECT_EQ(a.right, layout.answer.bottomRightScanX + AnswerBottomRightScan.edgeDx);
    // The number grid is 9 columns by 10 rows and the answer grid 23 by 34. Widths and heights are
    // integer quotients of the located spans.
    EXPECT_EQ(n.columnWidth, (n.right - n.left) / 9);
    EXPECT_EQ(n.rowHeight, (n.bottom - n.top) / 10);
    EXPECT_EQ(a.columnWidth, (a.right - a.left) / 23);
    // The answer row height is one more than the quotient, so the 34 rows together reach past the
    // located bottom edge.
    EXPECT_EQ(a.rowHeight, (a.bottom - a.top) / 34 + 1);
    // The spare beyond whole cells sits within one pixel of the middle of its range, so a change of
    // scale moves neither quotient.
    EXPECT_NEAR((n.right - n.left) - 9 * n.columnWidth, 4, 1);
    // A span modulo 10 runs 0 to 9, whose middle is 4.5, so the spare must be 4 or 5.
    EXPECT_NEAR((n.bottom - n.top) - 10 * n.rowHeight, 4.5, 0.5);
    EXPECT_NEAR((a.right - a.left) - 23 * a.columnWidth, 11, 1);
    // With rows one taller than the quotient, the spare is measured against rowHeight - 1. It runs
    // 0 to 33, whose middle is 16.5.
    EXPECT_NEAR((a.bottom - a.top) - 34 * (a.rowHeight - 1), 16.5, 0.5);
}

TEST_P(FormLayoutRules, BoxesSitInsideTheirCellsAndTheGridsKeepApart) {
    const FormLayout layout = LayoutFor(GetParam());
    // Cells are indexed from 1. Every box must sit at least 2 canvas units inside its cell, for
    // every column and row of both grids.
    for (const GridForm* grid : {&layout.number, &layout.answer})
        for (int c = 1; c <= grid->columns; ++c)
            for (int r = 1; r <= grid->rows; ++r)
                ExpectWithin(grid->Box(c, r), grid->Cell(c, r), 2,
                             "box " + std::to_string(c) + "," + std::to_string(r));
    const RegionGrid& n = layout.number.located;
    const RegionGrid& a = layout.answer.located;
    // Located edges enclose the printed grid.
    ExpectWithin(layout.number.PrintedArea(),
                 {double(n.left), double(n.top), double(n.right), double(n.bottom)}, 0,
                 "number grid within its edges");
    const CanvasArea answerPrinted = layout.answer.PrintedArea();
    EXPECT_GE(answerPrinted.left, a.left);
    EXPECT_GE(answerPrinted.top, a.top);
    EXPECT_LE(answerPrinted.right, a.right);
    // The answer grid's rows reach past its bottom edge by design; its boxes stay in its rows.
    EXPECT_LE(answerPrinted.bottom, a.top + 34 * a.rowHeight);
    EXPECT_LT(n.bottom, a.top) << "number grid above the answer grid";
    // No mark lies in a cell of either grid.
    for (const CanvasArea& mark : {layout.number.topLeftMark, layout.number.bottomRightMark,
                                   layout.answer.topLeftMark, layout.answer.bottomRightMark})
        for (const GridForm* grid : {&layout.number, &layout.answer})
            for (int c = 1; c <= grid->columns; ++c)
                for (int r = 1; r <= grid->rows; ++r)
                    EXPECT_FALSE(Overlap(mark, grid->Cell(c, r))) << "mark in cell " << c << "," << r;
    // Nothing black lies in the number grid's top-left window but its mark.
    EXPECT_LE(layout.details.right, NumberTopLeftScan.xStart);
    EXPECT_LE(layout.title.bottom, NumberTopLeftScan.yStart);
    // The details area also ends above the answer grid's top-left scan window.
    EXPECT_LE(layout.details.bottom, AnswerTopLeftScan.yStart);
}

// Each tolerance must cover 1% of the distance from the located edge to the far side of the grid,
// plus one pixel. On the number grid's x axis that distance includes the scan's edge offset. For
// example, with 30-pixel columns and a zero offset, boxToleranceX must be at least 1 + 2.7 = 3.7.
TEST_P(FormLayoutRules, BoxesReadUnderOnePercentOfScaleOnTheNumberGrid) {
    // The drift at the far side of a grid under 1% of scale, plus one pixel of scan quantisation.
    const FormLayout layout = LayoutFor(GetParam());
    const RegionGrid& n = layout.number.located;
    // The third argument of PixelPaper sets the resolution. Papers run from a 397 × 481 picture to
    // A4 and Letter at 600 dpi. PaperName keeps the instance names unique because each
    // name-and-resolution pair differs.
    EXPECT_GE(layout.number.boxToleranceX, 1 + 0.01 * (9 * n.columnWidth + NumberTopLeftScan.edgeDx));
    EXPECT_GE(layout.number.boxToleranceY, 1 + 0.01 * (10 * n.rowHeight));
    EXPECT_GE(layout.answer.boxToleranceX, 1 + 0.01 * (23 * layout.answer.located.columnWidth));
}

INSTANTIATE_TEST_SUITE_P(Papers, FormLayoutRules,
                         testing::Values(PixelPaper(397, 481), PixelPaper(400, 500), PixelPaper(800, 1000),
                                         PixelPaper(1240, 1754), PixelPaper(1000, 1300, 100), A4Paper(100),
                                         A4Paper(150), A4Paper(200), A4Paper(300), A4Paper(600),
                                         LetterPaper(150), LetterPaper(200), LetterPaper(300),
                                         LetterPaper(600)),
                         [](const auto& info) { return PaperName(info.param); });

// Each paper is too small or too narrow for the grids; the same 397 × 481 pixels at 600 dpi is a
// far smaller physical page. Each refusal's message must name the paper.
TEST(FormLayoutLimits, PapersThatCannotHoldTheGridsAreRefusedWithAReason) {
    for (const FormPaper& paper : {PixelPaper(100, 100), PixelPaper(397, 300), PixelPaper(2000, 300),
                                   PixelPaper(1, 20000), PixelPaper(397, 481, 600)}) {
        auto computed = ComputeFormLayout(paper);
        ASSERT_TRUE(std::holds_alternative<FormError>(computed)) << paper.name << " at " << paper.dpi;
        EXPECT_NE(FormErrorMessage(std::get<FormError>(computed)).find(paper.name), std::string::npos);
    }
}

TEST(FormPaperParsing, KnowsA4LetterAndPixelSizes) {
    // std::get throws if parsing fails, and gtest reports that exception as a failure of this
    // test.
    auto paper = [](std::string_view text, double dpi) { return std::get<FormPaper>(ParsePaper(text, dpi)); };
    // A4 is 210 mm wide, so at 300 dpi it is 210 / 25.4 × 300 ≈ 2480.3 pixels, giving 2480.
    EXPECT_EQ(paper("A4", 300).width, 2480);
    // A4 is 297 mm tall, so at 150 dpi it is about 1753.9 pixels. The expected 1754 shows that the
    // size is rounded, not truncated.
    EXPECT_EQ(paper("a4", 150).height, 1754);
    EXPECT_EQ(paper("letter", 200).width, 1700);
    // A WIDTHxHEIGHT size is taken as pixels, so the resolution does not change it.
    const FormPaper pixels = paper("397x481", 72);
    EXPECT_EQ(pixels.width, 397);
    EXPECT_EQ(pixels.height, 481);
    struct Bad {
        const char* text;
        FormProblem problem;
    };
    // Only a well-formed size with a zero dimension reports PaperSizeOutOfRange. Malformed,
    // negative and overlong sizes all report UnknownPaper.
    for (const Bad& bad :
         {Bad{"a5", FormProblem::UnknownPaper}, Bad{"397x", FormProblem::UnknownPaper},
          Bad{"x481", FormProblem::UnknownPaper}, Bad{"0x481", FormProblem::PaperSizeOutOfRange},
          Bad{"397x481x2", FormProblem::UnknownPaper}, Bad{"-397x481", FormProblem::UnknownPaper},
          Bad{"99999999x1", FormProblem::UnknownPaper}, Bad{"", FormProblem::UnknownPaper}}) {
        const auto parsed = ParsePaper(bad.text, 300);
        ASSERT_TRUE(std::holds_alternative<FormError>(parsed)) << bad.text;
        EXPECT_EQ(std::get<FormError>(parsed).problem, bad.problem) << bad.text;
    }
    // A resolution of zero is refused on its own, even for a known paper.
    EXPECT_EQ(std::get<FormError>(ParsePaper("a4", 0)).problem, FormProblem::ResolutionOutOfRange);
    EXPECT_EQ(FormErrorMessage(std::get<FormError>(ParsePaper("a5", 300))),
              "unknown paper \"a5\": use a4, letter or WIDTHxHEIGHT in pixels (e.g. 397x481)");
}

// ---------------------------------------------------------------------------------------------
// Fills and what they read as.

TEST(FormFillRules, NumbersAndAnswersAreCheckedAndNormalised) {
    // Letters are upper-cased and the answers are padded with '.' to 100, so "abc.E" starts
    // "ABC.E.". The number is kept as given.
    const auto normalised = NormaliseFill("012345678", "abc.E");
    ASSERT_TRUE(std::holds_alternative<FormFill>(normalised))
        << FormErrorMessage(std::get<FormError>(normalised));
    const FormFill& fill = std::get<FormFill>(normalised);
    EXPECT_EQ(fill.number, "012345678");
    EXPECT_EQ(fill.answers.size(), 100u);
    EXPECT_EQ(fill.answers.substr(0, 6), "ABC.E.");
    struct Bad {
        const char* number;
        std::string answers;
        FormProblem problem;
    };
    // The number must be exactly nine digits, though an empty number is accepted: the answer cases
    // below pass "" and fail only on their answers.
    for (const Bad& bad :
         {Bad{"01234567", "", FormProblem::NumberNotNineDigits},
          Bad{"0123456789", "", FormProblem::NumberNotNineDigits},
          Bad{"01234567a", "", FormProblem::NumberNotNineDigits},
          Bad{"", "ABF", FormProblem::AnswerNotALetter}, Bad{"", "AB C", FormProblem::AnswerNotALetter},
          Bad{"", std::string(101, 'A'), FormProblem::TooManyAnswers}}) {
        const auto refused = NormaliseFill(bad.number, bad.answers);
        ASSERT_TRUE(std::holds_alternative<FormError>(refused)) << bad.number << " / " << bad.answers;
        EXPECT_EQ(std::get<FormError>(refused).problem, bad.problem) << bad.number << " / " << bad.answers;
    }
    // Answer positions in messages count from 1: the 'X' at index 2 is reported as answer 3.
    EXPECT_EQ(FormErrorMessage(std::get<FormError>(NormaliseFill("", "ABX"))),
              "answer 3 is 'X': each answer must be a letter A to E or '.' for blank");
}

TEST(FormFillRules, TheAnswerReadingStopsAtTheFirstBlockWithoutALetter) {
    // Blocks 1 and 2 answered, block 3 blank, block 4 answered: block 4 is never read.
    const auto fill = NormaliseFill("",
                                    "AB.DE"
                                    "..C.."
                                    "....."
                                    "EEEEE");
    // Blanks inside a read block are dropped, not kept as '.': block 1 gives ABDE and block 2
    // gives C.
    const ExpectedReading expected = ExpectReading(std::get<FormFill>(fill));
    // An empty number reads as nine zeros.
    EXPECT_EQ(expected.number, "000000000");
    EXPECT_EQ(expected.answers, "ABDEC");
    // An all-blank fill reads as no letters at all.
    EXPECT_EQ(ExpectReading(std::get<FormFill>(NormaliseFill("", ""))).answers, "");
}

// Five questions make a block, and four blocks with three gap columns span 4 × 5 + 3 = 23 columns.
// Five block rows of six rows, with four gap rows between them, span 34 rows.
TEST(FormFillRules, QuestionsRunBlockRowByBlockRowAcrossTheGrid) {
    // Question 1 is the first column of the first block, question 6 the first of the second block
    // (after the gap column), question 21 the first of the second block row (after the gap row).
    EXPECT_EQ(AnswerGridColumn(1), 1);
    EXPECT_EQ(AnswerGridColumn(5), 5);
    EXPECT_EQ(AnswerGridColumn(6), 7);
    EXPECT_EQ(AnswerGridColumn(20), 23);
    EXPECT_EQ(AnswerGridColumn(21), 1);
    EXPECT_EQ(AnswerGridRow(1, 2), 2);
    // The second argument counts rows within a question's block: the first block row covers grid
    // rows 1 to 6 and row 7 is a gap, so question 21's first row is grid row 8.
    EXPECT_EQ(AnswerGridRow(21, 1), 8);
    // Question 100 is in the fifth block row, which covers grid rows 29 to 34, so its sixth row is
    // 34.
    EXPECT_EQ(AnswerGridRow(100, 6), 34);
    // (5 − 1) × 20 + (4 − 1) × 5 + 5 = 100, from block row, block and column within the block.
    EXPECT_EQ(QuestionNumber(5, 4, 5), 100);
}

// ---------------------------------------------------------------------------------------------
// Round trips through the real canvas and both readers.

// After JPEG compression the edge of a mark may lighten past the strict corner test, moving a
// located edge by one scan step; the cell sizes must not change.
void ExpectLocatedAsPlanned(const RegionGrid& located, const RegionGrid& planned, int slack,
                            const char* grid) {
    // Edges may move by up to slack pixels, but both cell sizes must match exactly.
    EXPECT_NEAR(located.left, planned.left, slack) << grid;
    EXPECT_NEAR(located.top, planned.top, slack) << grid;
    EXPECT_NEAR(located.right, planned.right, slack) << grid;
    EXPECT_NEAR(located.bottom, planned.bottom, slack) << grid;
    EXPECT_EQ(located.columnWidth, planned.columnWidth) << grid;
    EXPECT_EQ(located.rowHeight, planned.rowHeight) << grid;
}

// How a printed and scanned form differs from the form as drawn.
struct Disturbance {
    // The name becomes part of the test names, so it must contain only letters, digits and
    // underscores.
    const char* name;
    bool jpeg;     // JPEG at quality 75, as scanners deliver; else lossless PNG
    double scale;  // about the page centre
    // Shifts in millimetres, positive to the right and downwards. Scan converts them to pixels at
    // the paper's resolution.
    double rightMm, downMm;
};

void PrintTo(const Disturbance& d, std::ostream* out) {
    *out << d.name;
}

// The only case with neither JPEG nor geometry: a lossless picture of the form exactly as drawn.
const Disturbance AsPrinted{"AsPrinted", false, 1, 0, 0};
// Each entry applies one disturbance alone on top of JPEG.
const Disturbance Disturbances[] = {
    AsPrinted,
    {"Jpeg75", true, 1, 0, 0},
    {"Scaled99Percent", true, 0.99, 0, 0},
    {"Scaled101Percent", true, 1.01, 0, 0},
    {"Shifted2mmRight", true, 1, 2, 0},
    {"Shifted2mmLeft", true, 1, -2, 0},
    {"Shifted2mmDown", true, 1, 0, 2},
    {"Shifted2mmUp", true, 1, 0, -2},
};
// Both at once, the promise docs/form.md makes for printed paper.
const Disturbance PrintingDisturbances[] = {
    {"Scaled99PercentShifted2mmRightAndDown", true, 0.99, 2, 2},
    {"Scaled99PercentShifted2mmLeftAndUp", true, 0.99, -2, -2},
    {"Scaled101PercentShifted2mmRightAndUp", true, 1.01, 2, -2},
    {"Scaled101PercentShifted2mmLeftAndDown", true, 1.01, -2, 2},
};

// The picture bytes a scanner would deliver for the form under one disturbance.
QByteArray Scan(const QImage& form, const FormPaper& paper, const Disturbance& d) {
    // Pixels per millimetre. At 300 dpi this is about 11.81, so a 2 mm shift moves the picture
    // about 23.6 pixels.
    const double mm = paper.dpi / 25.4;
    // An undisturbed case skips ScaleAndShift, so the reader gets the rendered pixels untouched
    // apart from the encoding.
    const QImage picture = d.scale == 1 && d.rightMm == 0 && d.downMm == 0
                               ? form
                               : ScaleAndShift(form, d.scale, d.rightMm * mm, d.downMm * mm);
    return d.jpeg ? EncodeJpeg(picture, 75) : EncodePng(picture);
}

// A different fill for every paper and disturbance, the same on every run.
unsigned FillSeed(const FormPaper& paper, const Disturbance& disturbance) {
    // A byte-wise xor-then-multiply hash (FNV-1a) over the paper name, "@", the resolution as
    // std::to_string prints a double (for example "300.000000"), and the disturbance name.
    unsigned seed = 2166136261u;
    for (char c : paper.name + "@" + std::to_string(paper.dpi) + disturbance.name)
        seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
    return seed;
}

using RoundTripCase = std::tuple<FormPaper, Disturbance>;
class FormRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(FormRoundTrip, ARandomFillReadsBackExactly) {
    const auto& [paper, disturbance] = GetParam();
    const FormLayout layout = LayoutFor(paper);
    const unsigned seed = FillSeed(paper, disturbance);
    const FormFill fill = RandomFill(seed);
    const ExpectedReading expected = ExpectReading(fill);
    // The path under test: layout, render, disturb, encode, then decode and read as a scanner
    // picture would be.
    const ReadBack read = ReadPictureBytes(Scan(RenderForm(layout, fill), paper, disturbance));
    EXPECT_EQ(read.number, expected.number) << "fill seed " << seed;
    EXPECT_EQ(read.answers, expected.answers) << "fill seed " << seed;
    // The reading must hold exactly as many letters as the fill has non-blank answers, so no
    // filled letter may be lost, for example through the reading stopping early.
    EXPECT_EQ(read.answers.size(), 100u - std::count(fill.answers.begin(), fill.answers.end(), '.'));
    if (disturbance.scale == 1 && disturbance.rightMm == 0 && disturbance.downMm == 0) {
        // Undisturbed, the readers locate the edges the layout planned.
        const int slack = disturbance.jpeg ? ScanStep : 0;
        ExpectLocatedAsPlanned(read.numberReading.grid, layout.number.located, slack, "number");
        ExpectLocatedAsPlanned(read.answerReading.grid, layout.answer.located, slack, "answer");
    }
}

// A blank form is read under every disturbance too: all four corner marks must still be found.
TEST_P(FormRoundTrip, ABlankFormReadsNineZerosAndNoLetters) {
    const auto& [paper, disturbance] = GetParam();
    const ReadBack read =
        ReadPictureBytes(Scan(RenderForm(LayoutFor(paper), FormFill{}), paper, disturbance));
    EXPECT_EQ(read.number, "000000000");
    EXPECT_EQ(read.answers, "");
    EXPECT_TRUE(read.numberReading.topLeftFound && read.numberReading.bottomRightFound);
    EXPECT_TRUE(read.answerReading.topLeftFound && read.answerReading.bottomRightFound);
    // The reader looks at the first block, finds no letter, and stops there.
    EXPECT_EQ(read.answerReading.blocksRead, 1);
}

// Four papers times the eight single disturbances.
INSTANTIATE_TEST_SUITE_P(
    Papers, FormRoundTrip,
    testing::Combine(testing::Values(PixelPaper(397, 481), A4Paper(150), A4Paper(300), LetterPaper(200)),
                     testing::ValuesIn(Disturbances)),
    [](const auto& info) { return PaperName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });
// The four combined scale-and-shift cases run only on the A4 and Letter papers. The different
// prefix keeps these test names apart from the first instantiation.
INSTANTIATE_TEST_SUITE_P(PrintedPapers, FormRoundTrip,
                         testing::Combine(testing::Values(A4Paper(150), A4Paper(300), LetterPaper(200)),
                                          testing::ValuesIn(PrintingDisturbances)),
                         [](const auto& info) {
                             return PaperName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------------------------
// The built-in sample sheet and the files the tool writes.

std::string SampleExpected(const std::string& key) {
    // MARKSHEET_SAMPLE_EXPECTED names the file to read. Lines have the form key=value, and the
    // first line starting with the key and '=' wins; rfind at position 0 is a prefix test.
    std::ifstream in(MARKSHEET_SAMPLE_EXPECTED);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    // A missing key fails the test and returns an empty string, which then mismatches the reading.
    ADD_FAILURE() << "no " << key << "= line in " << MARKSHEET_SAMPLE_EXPECTED;
    return {};
}

TEST(BuiltInSample, IsA397By481ColourJpegOfAbout40kB) {
    const auto bytes = SampleSheetBytes();
    const QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "JPEG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 397);
    EXPECT_EQ(image.height(), 481);
    EXPECT_FALSE(image.isGrayscale());
    // The encoded file must be between 30,000 and 50,000 bytes.
    EXPECT_GT(bytes.size(), 30'000u);
    EXPECT_LT(bytes.size(), 50'000u);
}

TEST(BuiltInSample, ReadsWhatItsExpectationFileSays) {
    const ReadBack read = ReadPictureBytes(SampleSheetBytes());
    EXPECT_EQ(read.number, SampleExpected("number"));
    EXPECT_EQ(read.answers, SampleExpected("answers"));
    // An empty expectation would match an empty reading, so the sample must actually yield
    // letters.
    EXPECT_FALSE(read.answers.empty());
    // It is a form of the tool: the readers find the edges its layout planned.
    const FormLayout layout = LayoutFor(PixelPaper(397, 481));
    // Both position and size of the picture on the 397 × 481 paper are compared.
    EXPECT_EQ(layout.placement, (PicturePlacement{1, 9, 397, 481}));
    ExpectLocatedAsPlanned(read.numberReading.grid, layout.number.located, ScanStep, "number");
    ExpectLocatedAsPlanned(read.answerReading.grid, layout.answer.located, ScanStep, "answer");
}

// WriteForm returns an empty result on success and a FormError on refusal, so EXPECT_FALSE means
// the file was written.
TEST(FormFiles, TheFormatFollowsTheExtension) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const FormLayout layout = LayoutFor(PixelPaper(397, 481));
    const FormFill fill = std::get<FormFill>(NormaliseFill("987654321", "EDCBA"));
    // The extension is matched without regard to case, as "form.JPEG" shows.
    for (const char* name : {"form.png", "form.jpg", "form.JPEG", "form.pdf"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_FALSE(WriteForm(layout, fill, path)) << name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        // A PDF is recognised by its "%PDF" signature in the first bytes. Picture formats must
        // load as a non-null QImage.
        const QByteArray head = file.read(8);
        if (path.endsWith(QLatin1String(".pdf")))
            EXPECT_TRUE(head.startsWith("%PDF")) << name;
        else
            EXPECT_FALSE(QImage(path).isNull()) << name;
    }
    // PNG and JPEG files read back as written.
    QFile png(dir.filePath(QStringLiteral("form.png")));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // The PNG must read back exactly as filled, with no slack.
    const ReadBack read = ReadPictureBytes(png.readAll());
    EXPECT_EQ(read.number, "987654321");
    EXPECT_EQ(read.answers, "EDCBA");
    const auto refused = WriteForm(layout, fill, dir.filePath(QStringLiteral("form.gif")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->problem, FormProblem::UnknownFileFormat);
    EXPECT_NE(FormErrorMessage(*refused).find(".png"), std::string::npos);
    // A file in a directory that does not exist is refused rather than written.
    EXPECT_TRUE(WriteForm(layout, fill, dir.filePath(QStringLiteral("missing/dir/form.png"))));
    // A picture larger than the reader accepts is refused before any pixel is drawn; a PDF is not.
    const FormLayout huge = LayoutFor(A4Paper(1200));
    const auto tooLarge = WriteForm(huge, fill, dir.filePath(QStringLiteral("huge.png")));
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->problem, FormProblem::PictureTooLarge);
    EXPECT_NE(FormErrorMessage(*tooLarge).find("PDF"), std::string::npos);
    // The refusal comes before the file is created, so no partial file is left behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("huge.png"))));
    // The same oversized layout is accepted as a PDF.
    EXPECT_FALSE(WriteForm(huge, fill, dir.filePath(QStringLiteral("huge.pdf"))));
}

TEST(FormFiles, ThePdfPageHasThePapersSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a4.pdf"));
    ASSERT_FALSE(WriteForm(LayoutFor(A4Paper(300)), FormFill{}, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is searched as raw bytes for its MediaBox and image entries.
    const QByteArray pdf = file.readAll();
    // A4 is 595.28 x 841.89 points; Qt writes the MediaBox with whole or decimal points.
    // A4 is 595.3 x 841.9 points, which Qt writes rounded.
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 595.000000 842.000000]"));
    // Drawn as vectors and text, not as an embedded picture.
    EXPECT_FALSE(pdf.contains("/Subtype /Image"));
}

}  // namespace
}  // namespace marksheet
