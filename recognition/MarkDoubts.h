// Doubts about single marks, from the counts the readers return: a winner much fainter than the
// sheet's filled boxes (a faint or half-erased answer) and a runner-up nearly as dark as the winner.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "recognition/SheetGeometry.h"

namespace marksheet {

/// One doubtful column of the number grid or question of the answer grid; the reading stays as it is.
struct MarkDoubt {
    enum class Kind {
        Weak,    ///< the winning cell is faint against the sheet's filled cells
        Double,  ///< a second cell is nearly as dark as the winning one
    };
    Kind kind = Kind::Weak;
    int column = 0;    ///< number column 1..9, or 0 for a question
    int question = 0;  ///< question 1..100, or 0 for a number column
    /// Rows (1-based, as the tie warning gives them) in the column or question: the winner (Weak), or
    /// the winner and the runner-up, upper first (Double).
    std::vector<int> rows;
    friend bool operator==(const MarkDoubt&, const MarkDoubt&) = default;
};

/// Where a count becomes doubtful, per grid.
struct MarkDoubtLimits {
    /// A winner whose count is below this share (percent) of the sheet's filled count is weak.
    int weakPercent = 0;
    /// A runner-up whose count is at least this share (percent) of the winner's is a double mark...
    int doublePercent = 0;
    /// ...provided it has at least this many dark samples: one sample is a speck or a box's edge.
    int doubleMinimum = 0;
    /// A grid gives its filled count only from at least this many winning cells.
    int referenceMarks = 0;
};

// The limits come from counts measured on generated sheets (docs/reading.md, "Weak and double marks"). A
// number cell holds 24 samples and a solidly filled box gives 5 to 12 of them, half a box about half
// that. An answer cell holds 20 and a solid box gives 1 to 6 by where the lattice falls on it (always
// exactly 1 on A4 at 200 dpi), so only a far smaller share says anything there.
inline constexpr MarkDoubtLimits NumberGridLimits{
    .weakPercent = 40, .doublePercent = 75, .doubleMinimum = 2, .referenceMarks = 4};
inline constexpr MarkDoubtLimits AnswerGridLimits{
    .weakPercent = 20, .doublePercent = 75, .doubleMinimum = 2, .referenceMarks = 4};

/// The count a filled cell gives on this sheet: the upper quartile of the winning counts above 0;
/// 0 when fewer than `marks` winners are given.
int FilledCount(std::vector<int> winners, int marks);

/// Doubts about the number grid, counts[column][row] as the number reader returns them. Columns
/// without a dark sample and tied columns have warnings of their own and give no doubt here.
std::vector<MarkDoubt> FindNumberDoubts(std::span<const std::array<int, NumberRows>> counts,
                                        const MarkDoubtLimits& limits = NumberGridLimits);

/// Doubts about the questions read, counts[question - 1][row - 1] as the answer reader returns them
/// (row 1 the question number, rows 2..6 the options). Only questions whose winner is an option are
/// judged; ties have warnings of their own.
std::vector<MarkDoubt> FindAnswerDoubts(std::span<const std::array<int, AnswerOptionRows>> counts,
                                        const MarkDoubtLimits& limits = AnswerGridLimits);

}  // namespace marksheet
