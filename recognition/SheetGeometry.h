// The fixed geometry the readers rely on: darkness limits, corner scan windows and offsets, grid sizes.
// The printable form derives its layout from these numbers, so a change here shows in the form.
#pragma once

#include <string_view>

namespace marksheet {

/// Corner test: a brightness (red + green + blue) below this is dark.
inline constexpr int CornerDarkLimit = 30;
/// Counting test: a brightness below this counts as a dark sample.
inline constexpr int MarkDarkLimit = 50;
/// Distance between neighbouring samples of a cell's lattice, in x and in y.
inline constexpr int SampleStep = 3;
/// Distance between neighbouring scan points of a corner search, in x and in y.
inline constexpr int ScanStep = 2;

/// Colour set at the top of each column a reader reads: red 50, never dark under either test.
inline constexpr int CellMarkerColour = 50;

/// Number grid: 9 columns (digits of the candidate number) by 10 rows (digits 0..9).
inline constexpr int NumberColumns = 9;
inline constexpr int NumberRows = 10;

/// A candidate number as the number grid holds one: exactly NumberColumns digits 0 to 9.
constexpr bool IsCandidateNumber(std::string_view text) {
    if (text.size() != static_cast<std::size_t>(NumberColumns)) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

/// Answer grid: 23 columns by 34 rows, 5 block rows by 4 block columns of 5 questions x 6 rows,
/// with one unread gap column and gap row between blocks.
inline constexpr int AnswerColumns = 23;
inline constexpr int AnswerRows = 34;
inline constexpr int AnswerBlockRows = 5;
inline constexpr int AnswerBlockColumns = 4;
inline constexpr int QuestionsPerBlock = 5;
inline constexpr int AnswerOptionRows = 6;  // row 1 the question number, rows 2..6 options A..E
inline constexpr int QuestionCount = AnswerBlockRows * AnswerBlockColumns * QuestionsPerBlock;

/// One corner scan: a window of scan points, its confirming samples and the edges it sets.
struct CornerScan {
    int xStart, xEnd;  ///< outer loop, inclusive; x moves from xStart towards xEnd by ScanStep
    int yStart, yEnd;  ///< inner loop, inclusive; y always moves down
    int confirmCount;  ///< 1 or 2 confirming samples
    int confirmDx[2], confirmDy[2];
    int edgeDx, edgeDy;  ///< the edges set on success: (x + edgeDx, y + edgeDy)
};

// clang-format off
inline constexpr CornerScan NumberTopLeftScan{
    .xStart = 180, .xEnd = 250, .yStart = 40, .yEnd = 80,
    .confirmCount = 1, .confirmDx = {10, 0}, .confirmDy = {5, 0},
    .edgeDx = 15, .edgeDy = 0,
};
inline constexpr CornerScan NumberBottomRightScan{
    .xStart = 380, .xEnd = 330, .yStart = 120, .yEnd = 180,
    .confirmCount = 1, .confirmDx = {-2, 0}, .confirmDy = {2, 0},
    .edgeDx = -5, .edgeDy = 10,
};
inline constexpr CornerScan AnswerTopLeftScan{
    .xStart = 2, .xEnd = 50, .yStart = 140, .yEnd = 190,
    .confirmCount = 2, .confirmDx = {8, 3}, .confirmDy = {4, 3},
    .edgeDx = 13, .edgeDy = -3,
};
inline constexpr CornerScan AnswerBottomRightScan{
    .xStart = 390, .xEnd = 330, .yStart = 410, .yEnd = 490,
    .confirmCount = 2, .confirmDx = {-2, -3}, .confirmDy = {4, 3},
    .edgeDx = -5, .edgeDy = 7,
};
// clang-format on

}  // namespace marksheet
