// Weak and double marks: a table of grid counts against the doubts they must (and must not) raise.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "recognition/MarkDoubts.h"

namespace marksheet {

// Failures name the doubt, not its bytes.
void PrintTo(const MarkDoubt& d, std::ostream* out) {
    *out << (d.kind == MarkDoubt::Kind::Weak ? "weak" : "double") << " column " << d.column << " question "
         << d.question << " rows";
    for (int r : d.rows) *out << ' ' << r;
}

namespace {

// One number column: the count of a filled box, and optionally others, at 1-based rows.
using NumberColumn = std::array<int, NumberRows>;
using Question = std::array<int, AnswerOptionRows>;

struct NumberCase {
    const char* name;
    std::vector<NumberColumn> columns;  // the first columns; the rest of the nine are filled (8)
    std::vector<MarkDoubt> expected;
};

NumberColumn Filled(int row, int count, int otherRow = 0, int otherCount = 0) {
    NumberColumn c{};
    c[static_cast<std::size_t>(row - 1)] = count;
    if (otherRow > 0) c[static_cast<std::size_t>(otherRow - 1)] = otherCount;
    return c;
}

MarkDoubt Weak(int column, int question, int row) {
    return {.kind = MarkDoubt::Kind::Weak, .column = column, .question = question, .rows = {row}};
}
MarkDoubt Double(int column, int question, int upper, int lower) {
    return {.kind = MarkDoubt::Kind::Double, .column = column, .question = question, .rows = {upper, lower}};
}

class NumberDoubts : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberDoubts, FollowTheSheetsOwnFilledCount) {
    std::vector<NumberColumn> counts = GetParam().columns;
    while (counts.size() < NumberColumns)
        counts.push_back(Filled(static_cast<int>(counts.size()) % 10 + 1, 8));
    EXPECT_EQ(FindNumberDoubts(counts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberDoubts,
    testing::Values(
        NumberCase{"AllFilledSolidly", {}, {}}, NumberCase{"HalfCoveredBoxIsNoDoubt", {Filled(4, 4)}, {}},
        NumberCase{"FaintMarkIsWeak", {Filled(4, 3)}, {Weak(1, 0, 4)}},
        NumberCase{"SingleDarkSampleIsWeak", {Filled(3, 8), Filled(7, 1)}, {Weak(2, 0, 7)}},
        NumberCase{"SecondBoxNearlyAsDarkIsDouble", {Filled(2, 8, 6, 6)}, {Double(1, 0, 2, 6)}},
        NumberCase{"RunnerUpAboveTheWinnerStillNamedUpperFirst", {Filled(6, 8, 2, 7)}, {Double(1, 0, 2, 6)}},
        NumberCase{"HalfFilledSecondBoxIsNoDouble", {Filled(2, 8, 6, 5)}, {}},
        NumberCase{"TieIsLeftToTheTieWarning", {Filled(2, 8, 6, 8)}, {}},
        NumberCase{"ColumnWithoutInkIsLeftToItsWarning", {NumberColumn{}}, {}},
        NumberCase{"FaintTieIsLeftToTheTieWarning", {Filled(5, 3, 9, 3)}, {}},
        NumberCase{"DoubleOnAHalfFilledSheet",
                   {Filled(1, 4, 3, 3), Filled(2, 4), Filled(3, 4), Filled(4, 4), Filled(5, 4), Filled(6, 4),
                    Filled(7, 4), Filled(8, 4), Filled(9, 4)},
                   {Double(1, 0, 1, 3)}}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    std::vector<Question> questions;  // the first questions read; more filled ones follow
    int filledCount;                  // the count of the questions that follow
    std::vector<MarkDoubt> expected;
};

class AnswerDoubts : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerDoubts, FollowTheSheetsOwnFilledCount) {
    std::vector<Question> counts = GetParam().questions;
    while (counts.size() < 20) {
        Question q{};
        q[counts.size() % 5 + 1] = GetParam().filledCount;
        counts.push_back(q);
    }
    EXPECT_EQ(FindAnswerDoubts(counts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnswerDoubts,
    testing::Values(
        // On A4 at 200 dpi every filled box gives exactly one dark sample: nothing to judge by.
        AnswerCase{"OneSamplePerBoxGivesNoDoubt", {Question{0, 1, 0, 0, 0, 0}}, 1, {}},
        // A solid box the lattice barely meets gives 1 of a sheet's 4 or 5.
        AnswerCase{"OffLatticeBoxIsNoWeakMark", {Question{0, 0, 1, 0, 0, 0}}, 5, {}},
        AnswerCase{"SingleSampleAgainstSixIsWeak", {Question{0, 0, 1, 0, 0, 0}}, 6, {Weak(0, 1, 3)}},
        AnswerCase{"SpillFromANeighbourIsNoDouble", {Question{0, 3, 2, 0, 0, 0}}, 3, {}},
        AnswerCase{"TwoMarkedOptionsAreDouble", {Question{0, 0, 0, 4, 3, 0}}, 4, {Double(0, 1, 4, 5)}},
        AnswerCase{"QuestionNumberRowIsNoMark", {Question{3, 0, 0, 0, 0, 0}}, 4, {}},
        AnswerCase{"TooFewMarksForAFilledCount",
                   {Question{0, 1, 0, 0, 0, 0}, Question{0, 6, 0, 0, 0, 0}, Question{0, 6, 0, 0, 0, 0}},
                   0,
                   {}}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marksheet
