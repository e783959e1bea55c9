// Naming the warnings of a reading: short tokens for CSV and JSON, sentences for people.
#include "batch/SheetWarnings.h"

namespace marksheet {
namespace {

std::string JoinRows(const std::vector<int>& rows, std::string_view separator, std::string_view last) {
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += (i + 1 == rows.size()) ? last : separator;
        out += std::to_string(rows[i]);
    }
    return out;
}

// What a person sees at a grid row: a question's option letter (rows 2 to 6 are A to E), a number
// column's digit (rows 1 to 10 are 0 to 9).
std::string RowName(const SheetWarning& w, int row) {
    if (w.question > 0) {
        if (row >= 2 && row <= 6) return std::string(1, static_cast<char>('A' + row - 2));
        return "row " + std::to_string(row);
    }
    if (row >= 1 && row <= 10) return std::to_string(row - 1);
    return "row " + std::to_string(row);
}

std::string RowNames(const SheetWarning& w) {
    std::string out;
    for (std::size_t i = 0; i < w.rows.size(); ++i) {
        if (i > 0) out += (i + 1 == w.rows.size()) ? " and " : ", ";
        out += RowName(w, w.rows[i]);
    }
    return out;
}

std::string Place(const SheetWarning& w) {
    return w.question > 0 ? "question " + std::to_string(w.question)
                          : "number column " + std::to_string(w.column);
}

}  // namespace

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
        case SheetWarning::Kind::WeakMark:
            return "weak_mark";
        case SheetWarning::Kind::DoubleMark:
            return "double_mark";
        case SheetWarning::Kind::MarksNotFound:
            return "marks_not_found";
        case SheetWarning::Kind::OffPicture:
            return "off_picture";
        case SheetWarning::Kind::StrayInk:
            return "stray_ink";
    }
    return "unknown";
}

std::string_view WarningCodeLabel(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> labels[] = {
        {"corner_missing", "a corner mark missing"},
        {"column_without_ink", "a number column empty"},
        {"tie", "equal marks"},
        {"answers_left_unread", "answers after a blank block"},
        {"weak_mark", "a faint mark"},
        {"double_mark", "a double mark"},
        {"marks_not_found", "page not found"},
        {"off_picture", "boxes off the picture"},
        {"stray_ink", "stray ink"},
    };
    for (const auto& [known, label] : labels)
        if (code == known) return label;
    return code;
}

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
        case SheetWarning::Kind::WeakMark:
        case SheetWarning::Kind::DoubleMark:
            token += w.question > 0 ? ":question=" + std::to_string(w.question)
                                    : ":column=" + std::to_string(w.column);
            token += ":rows=" + JoinRows(w.rows, "/", "/");
            break;
        case SheetWarning::Kind::AnswersLeftUnread:
            token += ":block=" + std::to_string(w.block);
            break;
        case SheetWarning::Kind::MarksNotFound:
            break;
        case SheetWarning::Kind::OffPicture:
            token += w.question > 0 ? ":question=" + std::to_string(w.question)
                                    : ":column=" + std::to_string(w.column);
            break;
        case SheetWarning::Kind::StrayInk:
            token +=
                w.block > 0 ? ":block=" + std::to_string(w.block) : ":column=" + std::to_string(w.column);
            break;
    }
    return token;
}

std::string WarningSentence(const SheetWarning& w) {
    switch (w.kind) {
        case SheetWarning::Kind::CornerMissing: {
            static constexpr std::string_view names[] = {
                "top-left corner mark of the number grid", "bottom-right corner mark of the number grid",
                "top-left corner mark of the answer grid", "bottom-right corner mark of the answer grid"};
            return std::string(names[static_cast<int>(w.corner)]) + " not found";
        }
        case SheetWarning::Kind::ColumnWithoutInk:
            return "number column " + std::to_string(w.column) + " has no mark (read as 0)";
        case SheetWarning::Kind::Tie:
            return Place(w) + ": " + RowNames(w) + " are equally dark (" +
                   (w.rows.empty() ? std::string("the first") : RowName(w, w.rows.front())) + " was taken)";
        case SheetWarning::Kind::AnswersLeftUnread:
            return "block " + std::to_string(w.block) + " has marked answers after the reading stopped";
        case SheetWarning::Kind::WeakMark:
            return Place(w) + ": the mark on " + RowNames(w) +
                   " is faint against the sheet's other marks: look whether it was meant";
        case SheetWarning::Kind::DoubleMark:
            return Place(w) + ": " + RowNames(w) + " are both marked (the darker one was taken)";
        case SheetWarning::Kind::MarksNotFound:
            return "the printed corner marks were not found, so the sheet was read as it is (not "
                   "straightened)";
        case SheetWarning::Kind::OffPicture:
            return Place(w) + ": boxes lie outside the scanned picture, so what they hold could not be read";
        case SheetWarning::Kind::StrayInk:
            return (w.block > 0 ? "block " + std::to_string(w.block)
                                : "number column " + std::to_string(w.column)) +
                   ": much ink or shadow outside the boxes (a stripe, a stroke, toner, a shadow's edge); the "
                   "boxes "
                   "alone were read: look at the paper";
    }
    return "unknown warning";
}

}  // namespace marksheet
