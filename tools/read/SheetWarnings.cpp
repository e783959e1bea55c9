// Turning the structured readings into the warnings a teacher sees, and naming them.
#include "SheetWarnings.h"

#include <algorithm>

#include "ReadingChecks.h"

namespace marksheet {
namespace {

// The rows (1-based) that reached a count's best value; the engine has already said there is a tie.
template <std::size_t N>
std::vector<int> RowsWithBestCount(const std::array<int, N>& counts) {
    // Rows are 1-based; counts {3, 7, 7, 2} have best 7 and give rows {2, 3}, and equal counts
    // everywhere give every row.
    const int best = *std::max_element(counts.begin(), counts.end());
    std::vector<int> rows;
    for (std::size_t r = 0; r < N; ++r)
        if (counts[r] == best) rows.push_back(static_cast<int>(r) + 1);
    return rows;
}

// `last` goes before the final item and `separator` before the others: {2, 3, 5} with ", " and "
// and " gives "2, 3 and 5"; one row gives no separator and no rows give "".
std::string JoinRows(const std::vector<int>& rows, std::string_view separator, std::string_view last) {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += (i + 1 == rows.size()) ? last : separator;
        out += std::to_string(rows[i]);
    }
    return out;
}

// Only the kind is set; the caller fills in the one field its kind uses and leaves the rest at
// their defaults.
SheetWarning Warning(SheetWarning::Kind kind) {
    SheetWarning warning;
    warning.kind = kind;
    return warning;
}

}  // namespace

// The order is fixed: the four corners (number grid first, top-left before bottom-right), then
// blank number columns, number-column ties, question ties and finally unread blocks. MarksNotFound
// is never produced here. Columns and questions are 1-based, which is why counts is indexed by
// value - 1.
std::vector<SheetWarning> CollectWarnings(const NumberReading& number, const AnswerReading& answers,
                                          const std::vector<int>& blocksLeftUnread) {
    std::vector<SheetWarning> warnings;
    auto corner = [&](bool found, GridCorner which) {
        if (found) return;
        warnings.push_back(Warning(SheetWarning::Kind::CornerMissing));
        warnings.back().corner = which;
    };
    corner(number.topLeftFound, GridCorner::NumberTopLeft);
    corner(number.bottomRightFound, GridCorner::NumberBottomRight);
    corner(answers.topLeftFound, GridCorner::AnswerTopLeft);
    corner(answers.bottomRightFound, GridCorner::AnswerBottomRight);

    // Each number column without ink gets its own warning, carrying the column.
    for (int column : FindBlankColumns(number)) {
        warnings.push_back(Warning(SheetWarning::Kind::ColumnWithoutInk));
        warnings.back().column = column;
    }
    for (int column : FindTiedColumns(number)) {
        warnings.push_back(Warning(SheetWarning::Kind::Tie));
        warnings.back().column = column;
        warnings.back().rows = RowsWithBestCount(number.counts[static_cast<std::size_t>(column - 1)]);
    }
    for (int question : FindTiedQuestions(answers)) {
        warnings.push_back(Warning(SheetWarning::Kind::Tie));
        warnings.back().question = question;
        warnings.back().rows = RowsWithBestCount(answers.counts[static_cast<std::size_t>(question - 1)]);
    }
    // Each block that still holds marks after the reading stopped gets its own warning.
    for (int block : blocksLeftUnread) {
        warnings.push_back(Warning(SheetWarning::Kind::AnswersLeftUnread));
        warnings.back().block = block;
    }
    return warnings;
}

// The codes are the machine-readable names; the trailing "unknown" is reached only by a value
// outside the enumerators.
std::string_view CornerCode(GridCorner corner) {
    switch (corner) {
        case GridCorner::NumberTopLeft:
            return "number_top_left";
        case GridCorner::NumberBottomRight:
            return "number_bottom_right";
        case GridCorner::AnswerTopLeft:
            return "answer_top_left";
        case GridCorner::AnswerBottomRight:
            return "answer_bottom_right";
    }
    return "unknown";
}

// As with CornerCode, "unknown" covers only values outside the enumerators.
std::string_view WarningKindCode(SheetWarning::Kind kind) {
    switch (kind) {
        case SheetWarning::Kind::CornerMissing:
            return "corner_missing";
        case SheetWarning::Kind::ColumnWithoutInk:
            return "column_without_ink";
        case SheetWarning::Kind::Tie:
            return "tie";
        case SheetWarning::Kind::AnswersLeftUnread:
            return "answers_left_unread";
        case SheetWarning::Kind::MarksNotFound:
            return "marks_not_found";
    }
    return "unknown";
}

// The kind code, followed by the fields of that kind separated by colons: a tie on question 4
// between rows 2 and 3 gives "tie:question=4:rows=2/3", and MarksNotFound gives the bare code.
std::string WarningToken(const SheetWarning& w) {
    std::string token(WarningKindCode(w.kind));
    switch (w.kind) {
        case SheetWarning::Kind::CornerMissing:
            token += ":" + std::string(CornerCode(w.corner));
            break;
        case SheetWarning::Kind::ColumnWithoutInk:
            token += ":column=" + std::to_string(w.column);
            break;
        case SheetWarning::Kind::Tie:
            // A positive question marks an answer tie; question 0 means the tie is in a number
            // column, so the column is named instead.
            token += w.question > 0 ? ":question=" + std::to_string(w.question)
                                    : ":column=" + std::to_string(w.column);
            token += ":rows=" + JoinRows(w.rows, "/", "/");
            break;
        case SheetWarning::Kind::AnswersLeftUnread:
            token += ":block=" + std::to_string(w.block);
            break;
        case SheetWarning::Kind::MarksNotFound:
            break;
    }
    return token;
}

std::string WarningSentence(const SheetWarning& w) {
    switch (w.kind) {
        case SheetWarning::Kind::CornerMissing: {
            // The array is indexed by the corner's enumerator value, so its order must follow the
            // declaration order of GridCorner.
            static constexpr std::string_view names[] = {
                "top-left corner mark of the number grid", "bottom-right corner mark of the number grid",
                "top-left corner mark of the answer grid", "bottom-right corner mark of the answer grid"};
            return std::string(names[static_cast<int>(w.corner)]) + " not found";
        }
        case SheetWarning::Kind::ColumnWithoutInk:
            return "number column " + std::to_string(w.column) + " has no mark (read as 0)";
        case SheetWarning::Kind::Tie:
            // A tie in number column 3 between rows 4 and 7 reads "number column 3: rows 4 and 7
            // are equally dark (the upper one was taken)".
            return (w.question > 0 ? "question " + std::to_string(w.question)
                                   : "number column " + std::to_string(w.column)) +
                   ": rows " + JoinRows(w.rows, ", ", " and ") +
                   " are equally dark (the upper one was taken)";
        case SheetWarning::Kind::AnswersLeftUnread:
            return "block " + std::to_string(w.block) + " has marked answers after the reading stopped";
        case SheetWarning::Kind::MarksNotFound:
            return "the printed corner marks were not found, so the sheet was read as it is (not straightened)";
    }
    return "unknown warning";
}

}  // namespace marksheet
