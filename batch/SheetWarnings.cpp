// Naming the warnings of a reading: short tokens for CSV and JSON, sentences for people.
#include "batch/SheetWarnings.h"

namespace marksheet {
namespace {

// Puts `separator` between the numbers, except before the last one, which gets `last`. For
// example, {1, 4, 10} with ", " and " and " gives "1, 4 and 10", and an empty list gives "". Both
// callers in this file pass the same text twice, so their output has no special last join.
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
    // A positive question means an answer-grid warning, and its rows are read as letters;
    // otherwise they are number-column digits. Row 3 is "B" on a question and "2" on a column. A
    // row outside those ranges keeps its number as "row N", so nothing is hidden.
    if (w.question > 0) {
        if (row >= 2 && row <= 6) return std::string(1, static_cast<char>('A' + row - 2));
        return "row " + std::to_string(row);
    }
    if (row >= 1 && row <= 10) return std::to_string(row - 1);
    return "row " + std::to_string(row);
}

// Follows the same joining shape as JoinRows, but over row names: rows {2, 4} on a question read
// "A and C".
std::string RowNames(const SheetWarning& w) {
    std::string out;
    for (std::size_t i = 0; i < w.rows.size(); ++i) {
        if (i > 0) out += (i + 1 == w.rows.size()) ? " and " : ", ";
        out += RowName(w, w.rows[i]);
    }
    return out;
}

// Uses the same question-first test as RowName, so a sentence's place and its row names agree on
// which grid is meant.
std::string Place(const SheetWarning& w) {
    return w.question > 0 ? "question " + std::to_string(w.question)
                          : "number column " + std::to_string(w.column);
}

// The numbered places a warning names, in the order its token and its JSON object give them (a
// missing corner names its corner instead): a question or a number column, an answer block, grid rows.
std::vector<std::pair<std::string_view, std::vector<int>>> Places(const SheetWarning& w) {
    // A warning with question 0 names its number column instead.
    const auto questionOrColumn = [&]() -> std::pair<std::string_view, std::vector<int>> {
        return w.question > 0 ? std::pair{std::string_view("question"), std::vector{w.question}}
                              : std::pair{std::string_view("column"), std::vector{w.column}};
    };
    // The order of the returned pairs is the order of the places in both the token and the JSON
    // object. Kinds that return nothing are written as their bare code. CornerMissing is caught by
    // both callers before this point.
    switch (w.kind) {
        case SheetWarning::Kind::CornerMissing:
        case SheetWarning::Kind::MarksNotFound:
        case SheetWarning::Kind::PhotoBlurred:
        case SheetWarning::Kind::PhotoTooSmall:
            return {};
        case SheetWarning::Kind::ColumnWithoutInk:
            return {{"column", {w.column}}};
        case SheetWarning::Kind::Tie:
        case SheetWarning::Kind::WeakMark:
        case SheetWarning::Kind::DoubleMark:
            // The place comes first and then the rows, e.g. question=12 then rows=3/5.
            return {questionOrColumn(), {"rows", w.rows}};
        case SheetWarning::Kind::AnswersLeftUnread:
            return {{"block", {w.block}}};
        case SheetWarning::Kind::OffPicture:
            return {questionOrColumn()};
        case SheetWarning::Kind::StrayInk:
            // Stray ink names its answer block when one is set, and otherwise its number column.
            return {w.block > 0 ? std::pair{std::string_view("block"), std::vector{w.block}}
                                : std::pair{std::string_view("column"), std::vector{w.column}}};
    }
    // Reached only for a value outside the listed kinds; such a warning carries no places.
    return {};
}

// WarningKindFromCode searches only this list. A kind missing from it would still be written, but
// its code would not be read back as that kind.
constexpr SheetWarning::Kind EveryKind[] = {
    SheetWarning::Kind::CornerMissing, SheetWarning::Kind::ColumnWithoutInk,
    SheetWarning::Kind::Tie,           SheetWarning::Kind::AnswersLeftUnread,
    SheetWarning::Kind::WeakMark,      SheetWarning::Kind::DoubleMark,
    SheetWarning::Kind::MarksNotFound, SheetWarning::Kind::OffPicture,
    SheetWarning::Kind::StrayInk,      SheetWarning::Kind::PhotoBlurred,
    SheetWarning::Kind::PhotoTooSmall};
constexpr GridCorner EveryCorner[] = {GridCorner::NumberTopLeft, GridCorner::NumberBottomRight,
                                      GridCorner::AnswerTopLeft, GridCorner::AnswerBottomRight};

}  // namespace

// Tries the four known corners in turn and compares each one's code with the text.
std::optional<GridCorner> CornerFromCode(std::string_view code) {
    for (GridCorner corner : EveryCorner)
        if (CornerCode(corner) == code) return corner;
    return std::nullopt;
}

std::optional<SheetWarning::Kind> WarningKindFromCode(std::string_view code) {
    for (SheetWarning::Kind kind : EveryKind)
        if (WarningKindCode(kind) == code) return kind;
    return std::nullopt;
}

// The "unknown" fallback is not one of the four codes, so CornerFromCode gives none for it.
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
        case SheetWarning::Kind::PhotoBlurred:
            return "photo_blurred";
        case SheetWarning::Kind::PhotoTooSmall:
            return "photo_too_small";
    }
    return "unknown";
}

// The keys here must match WarningKindCode's strings. Returning the code itself for an unknown
// code is what WarningSentence for an unknown warning tests, to tell known codes from unknown
// ones.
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
        {"photo_blurred", "photo blurred"},
        {"photo_too_small", "page too small in the photo"},
    };
    for (const auto& [known, label] : labels)
        if (code == known) return label;
    return code;
}

// Two examples: a tie on question 12 over rows {3, 5} becomes "tie:question=12:rows=3/5", and a
// missing corner becomes "corner_missing:answer_top_left". Numbers inside one place are joined by
// "/", so the token has no spaces.
std::string WarningToken(const SheetWarning& w) {
    std::string token(WarningKindCode(w.kind));
    if (w.kind == SheetWarning::Kind::CornerMissing) return token + ":" + std::string(CornerCode(w.corner));
    for (const auto& [key, numbers] : Places(w))
        token += ":" + std::string(key) + "=" + JoinRows(numbers, "/", "/");
    return token;
}

// Rows become a JSON array. Every other place holds a single number, so front() is its value.
// Example: {"code":"tie","question":12,"rows":[3,5]}. Codes and keys are fixed lowercase words, so
// nothing needs escaping.
std::string WarningJson(const SheetWarning& w) {
    std::string out = "{\"code\":\"" + std::string(WarningKindCode(w.kind)) + "\"";
    if (w.kind == SheetWarning::Kind::CornerMissing)
        return out + ",\"corner\":\"" + std::string(CornerCode(w.corner)) + "\"}";
    for (const auto& [key, numbers] : Places(w)) {
        out += ",\"" + std::string(key) + "\":";
        out += key == "rows" ? "[" + JoinRows(numbers, ",", ",") + "]" : std::to_string(numbers.front());
    }
    return out + "}";
}

std::string WarningSentence(const SheetWarning& w) {
    switch (w.kind) {
        case SheetWarning::Kind::CornerMissing: {
            // The corner's underlying value picks the entry, so this order has to match
            // GridCorner's.
            static constexpr std::string_view names[] = {
                "top-left corner mark of the number grid", "bottom-right corner mark of the number grid",
                "top-left corner mark of the answer grid", "bottom-right corner mark of the answer grid"};
            return std::string(names[static_cast<int>(w.corner)]) + " not found";
        }
        case SheetWarning::Kind::ColumnWithoutInk:
            return "number column " + std::to_string(w.column) + " has no mark (read as 0)";
        case SheetWarning::Kind::Tie:
            // The first listed row is the one named as taken. An empty row list falls back to "the
            // first". Rows {3, 5} on question 12 give "question 12: B and D are equally dark (B
            // was taken)".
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
        case SheetWarning::Kind::PhotoBlurred:
            return "the photo is blurred (a shaken camera or the page out of focus): boxes may run into each "
                   "other, so every answer needs a look; take the photo again if you can";
        case SheetWarning::Kind::PhotoTooSmall:
            return "the page is too small in the photo for its boxes to be judged with certainty: every answer "
                   "needs a look; take the photo again closer if you can";
    }
    return "unknown warning";
}

// The code is the token up to its first ':'. If there is no colon, find gives npos and substr
// keeps the whole token.
std::string WarningSentence(const UnknownWarning& warning) {
    // A known code in a shape this reader does not write (an older reader's) is still named in words.
    const std::string_view code = std::string_view(warning.token).substr(0, warning.token.find(':'));
    // A label that differs from the code means the code is known. For example,
    // "tie:question=4:side=1" gives "equal marks (tie:question=4:side=1)".
    if (const std::string_view label = WarningCodeLabel(code); label != code)
        return std::string(label) + " (" + warning.token + ")";
    return "a warning this reader does not know: " + warning.token;
}

// Known warnings come first and then unknown ones, the same order WarningSentences uses, so index
// i of both lists is the same warning.
std::vector<std::string> WarningTokens(const SheetResult& result) {
    std::vector<std::string> tokens;
    for (const SheetWarning& w : result.warnings) tokens.push_back(WarningToken(w));
    for (const UnknownWarning& w : result.unknownWarnings) tokens.push_back(w.token);
    return tokens;
}

std::vector<std::string> WarningSentences(const SheetResult& result) {
    std::vector<std::string> sentences;
    for (const SheetWarning& w : result.warnings) sentences.push_back(WarningSentence(w));
    for (const UnknownWarning& w : result.unknownWarnings) sentences.push_back(WarningSentence(w));
    return sentences;
}

// A separator is added only once `out` holds something. Leading empty texts therefore add no
// separator, and empty input gives "".
std::string JoinedWarnings(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (const std::string& text : texts) {
        if (!out.empty()) out += separator;
        out += text;
    }
    return out;
}

}  // namespace marksheet
