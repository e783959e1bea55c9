// Scoring generated sheets: truth lines, JSON records, verdicts and the accuracy table.
#include "tests/accuracy/SheetScoring.h"

#include <QJsonDocument>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "batch/SheetWarnings.h"
#include "recognition/GridAddress.h"

namespace marksheet {

namespace {

// Every answer string is held to this length: ParseTruthLine refuses any other, and OutcomeOf pads
// or cuts a record's questions to it.
constexpr std::size_t Questions = 100;

// Splits on tabs with getline, which yields no field for an empty line and drops a trailing empty
// field, so "a\tb\t" gives two fields, not three.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

// One run's counts for one table row or total. Each judged sheet adds to exactly one of exact,
// flagged and silentWrong, because a verdict's flagged needs it not exact and SilentWrong is
// neither. exactWarned counts a subset of exact, and prepared is counted apart from the verdict.
struct Tally {
    int exact = 0, exactWarned = 0, flagged = 0, silentWrong = 0, prepared = 0;
};

// Five ints need at most about 70 characters with their separators, so 96 is enough room.
std::string Cells(const Tally& t) {
    char text[96];
    std::snprintf(text, sizeof text, " %d | %d | %d | %d | %d |", t.exact, t.exactWarned, t.flagged,
                  t.silentWrong, t.prepared);
    return text;
}

// rfind from position 0 can only match at the start, so this is a prefix test that never scans
// further.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Whether a warning leads a teacher to question q (1..100): the question itself, its block, or a
// corner of the answer grid (whose misplacement moves every answer).
bool PointsAtQuestion(const WarningPlace& w, int q) {
    // A whole-sheet warning points at every question, as does any corner mark of the answer grid.
    return w.WholeSheet() || w.question == q || w.block == AnswerBlockOf(q) ||
           StartsWith(w.corner, "answer_");
}

// The same for number column c (1..9): the column itself or a corner of the number grid.
bool PointsAtColumn(const WarningPlace& w, int c) {
    // Blocks and questions are never consulted here: only the column, a number-grid corner or a
    // whole-sheet warning count.
    return w.WholeSheet() || w.column == c || StartsWith(w.corner, "number_");
}

// Where a warning of a newer reader points, from its token ("code:question=4:rows=1/2"): the places
// the scoring knows, by their keys, the rest passed over.
WarningPlace PlaceOfToken(const std::string& token) {
    // "code:question=4:rows=1/2" gives code "code" and question 4; "rows" is passed over. Parts
    // without '=' are skipped, and atoi makes a non-numeric value 0, which reads as no place. A
    // token with no known key therefore reads as a whole-sheet warning and points at everything.
    WarningPlace place;
    std::istringstream parts(token);
    std::getline(parts, place.code, ':');
    for (std::string part; std::getline(parts, part, ':');) {
        const auto eq = part.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
        const int number = std::atoi(value.c_str());
        if (key == "question")
            place.question = number;
        else if (key == "block")
            place.block = number;
        else if (key == "column")
            place.column = number;
        else if (key == "corner")
            place.corner = value;
    }
    return place;
}

// '.' and a zero char both read as a blank in the mistake phrases.
std::string Shown(char c) {
    return c == '.' || c == 0 ? std::string("nothing") : std::string(1, c);
}

}  // namespace

// Seven tab-separated fields in the order ParseTruthLine reads them back; a field holding a tab
// would not survive the round trip.
std::string TruthLine(const SheetTruth& t) {
    return t.file + '\t' + t.kind + '\t' + t.level + '\t' + (t.withinRange ? "within" : "beyond") + '\t' +
           t.number + '\t' + t.answers + '\t' + t.erased;
}

std::optional<SheetTruth> ParseTruthLine(const std::string& line) {
    const std::vector<std::string> f = SplitTabs(line);
    // Exactly seven fields, a nine-character number and 100-character answers and erased, or the
    // line is refused whole.
    if (f.size() != 7 || f[4].size() != 9 || f[5].size() != Questions || f[6].size() != Questions)
        return std::nullopt;
    // Any text but "within" reads as beyond the ranges.
    return SheetTruth{.file = f[0],
                      .kind = f[1],
                      .level = f[2],
                      .withinRange = f[3] == "within",
                      .number = f[4],
                      .answers = f[5],
                      .erased = f[6]};
}

ReadOutcome OutcomeOf(const SheetResult& record) {
    ReadOutcome outcome;
    outcome.present = true;
    outcome.ok = record.Ok();
    outcome.number = record.number;
    // Questions the record lacks stay '.', so a short record reads as blanks rather than a short
    // string that could never equal the truth.
    outcome.questions.assign(Questions, '.');
    for (std::size_t q = 0; q < record.questions.size() && q < Questions; ++q)
        if (record.questions[q] != 0) outcome.questions[q] = record.questions[q];
    // The corner is filled in only for a missing-corner warning; every other kind leaves it empty,
    // even if the record holds one.
    for (const SheetWarning& w : record.warnings)
        outcome.warnings.push_back(
            {.code = std::string(WarningKindCode(w.kind)),
             .question = w.question,
             .block = w.block,
             .column = w.column,
             .corner = w.kind == SheetWarning::Kind::CornerMissing ? std::string(CornerCode(w.corner)) : ""});
    // Warnings of an unknown kind are placed by their token, so they can still point at a mistake.
    for (const UnknownWarning& w : record.unknownWarnings) outcome.warnings.push_back(PlaceOfToken(w.token));
    outcome.prepared = record.prepared.has_value();
    return outcome;
}

ReadOutcome OutcomeOf(const QJsonObject& record) {
    // Written back as one compact line so ParseRecord reads it exactly as it reads a line of a
    // run.
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    auto parsed =
        ParseRecord(std::string_view(line.constData(), static_cast<std::size_t>(line.size())), "record");
    if (const SheetResult* read = std::get_if<SheetResult>(&parsed)) return OutcomeOf(*read);
    // A refused record is present but not ok. Judge then counts it warned and flagged, never exact
    // or silently wrong.
    ReadOutcome refused;
    refused.present = true;
    return refused;
}

std::variant<std::map<std::string, ReadOutcome>, RecordError> ReadRunOutcomes(std::istream& in,
                                                                              const std::string& name) {
    std::vector<SheetResult> records;
    // The first refused record ends the whole run; no partial map is returned.
    if (auto read = ReadRecords(in, name, records); std::holds_alternative<RecordError>(read))
        return std::get<RecordError>(std::move(read));
    std::map<std::string, ReadOutcome> outcomes;
    for (const SheetResult& record : records) {
        // The reader names each file as it was given: DIR/NAME.
        std::string file = record.file;
        // Keyed by base name, so two records with the same name in different folders leave only
        // the later one.
        if (const auto slash = file.rfind('/'); slash != std::string::npos) file = file.substr(slash + 1);
        outcomes[file] = OutcomeOf(record);
    }
    return outcomes;
}

std::vector<std::string> UnflaggedMistakes(const SheetTruth& truth, const ReadOutcome& outcome) {
    // A failed sheet is a teacher's to read whole: nothing on it passes for read.
    if (!outcome.present || !outcome.ok) return {};
    std::vector<std::string> mistakes;
    auto pointed = [&](auto pointsAt, int place) {
        return std::any_of(outcome.warnings.begin(), outcome.warnings.end(),
                           [&](const WarningPlace& w) { return pointsAt(w, place); });
    };
    // Compares over the longer number. Truth "123456789" read as "12345678" gives "number column 9
    // read nothing, filled 9" unless column 9 is warned.
    const std::size_t digits = std::max(truth.number.size(), outcome.number.size());
    for (std::size_t i = 0; i < digits; ++i) {
        const char filled = i < truth.number.size() ? truth.number[i] : '.';
        const char read = i < outcome.number.size() ? outcome.number[i] : '.';
        const int column = static_cast<int>(i) + 1;
        if (read != filled && !pointed(PointsAtColumn, column))
            mistakes.push_back("number column " + std::to_string(column) + " read " + Shown(read) +
                               ", filled " + Shown(filled));
    }
    for (std::size_t i = 0; i < Questions; ++i) {
        const char filled = i < truth.answers.size() ? truth.answers[i] : '.';
        const char read = i < outcome.questions.size() ? outcome.questions[i] : '.';
        const int question = static_cast<int>(i) + 1;
        if (read != filled && !pointed(PointsAtQuestion, question))
            mistakes.push_back("question " + std::to_string(question) + " read " + Shown(read) + ", filled " +
                               Shown(filled));
    }
    return mistakes;
}

Verdict Judge(const SheetTruth& truth, const ReadOutcome& outcome) {
    Verdict verdict;
    // Warned by a missing record, a failed status or any warning at all, wherever it points.
    verdict.warned = !outcome.present || !outcome.ok || !outcome.warnings.empty();
    // Whole-string equality: a blank must read '.', and a letter read on a blank question breaks
    // exactness.
    verdict.exact =
        outcome.present && outcome.ok && outcome.number == truth.number && outcome.questions == truth.answers;
    verdict.flagged = !verdict.exact && UnflaggedMistakes(truth, outcome).empty();
    return verdict;
}

std::string AccuracyTable(const std::vector<SheetTruth>& truths, const std::vector<std::string>& runNames,
                          const std::vector<std::map<std::string, ReadOutcome>>& runs) {
    // Rows in the order the truth first names them.
    std::vector<std::pair<std::string, std::string>> rows;
    std::map<std::pair<std::string, std::string>, int> sheets;
    std::map<std::pair<std::string, std::string>, std::vector<Tally>> tallies;
    std::vector<Tally> within(runs.size()), beyond(runs.size());
    int withinSheets = 0, beyondSheets = 0;
    for (const SheetTruth& truth : truths) {
        const auto key = std::make_pair(truth.kind, truth.level);
        if (!sheets.count(key)) {
            rows.push_back(key);
            tallies[key].resize(runs.size());
        }
        ++sheets[key];
        (truth.withinRange ? withinSheets : beyondSheets)++;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const auto found = runs[r].find(truth.file);
            // A file missing from a run judges as an absent outcome, which is flagged, not
            // silently wrong.
            const ReadOutcome outcome = found == runs[r].end() ? ReadOutcome{} : found->second;
            const Verdict v = Judge(truth, outcome);
            // Each verdict is added twice: to its damage row and to the within or beyond total.
            for (Tally* t : {&tallies[key][r], truth.withinRange ? &within[r] : &beyond[r]}) {
                t->exact += v.exact;
                t->exactWarned += v.exact && v.warned;
                t->flagged += v.flagged;
                t->silentWrong += v.SilentWrong();
                t->prepared += outcome.prepared;
            }
        }
    }
    // Three fixed columns, then five per run. The rows line up with the header only when runNames
    // has one name per run.
    std::string table = "| Damage | Level | Sheets |";
    std::string rule = "|---|---|---|";
    for (const std::string& name : runNames) {
        table += " " + name + ": exact | exact, warned | flagged | silent wrong | prepared |";
        rule += "---|---|---|---|---|";
    }
    table += "\n" + rule + "\n";
    for (const auto& key : rows) {
        table += "| " + key.first + " | " + key.second + " | " + std::to_string(sheets[key]) + " |";
        for (const Tally& t : tallies[key]) table += Cells(t);
        table += "\n";
    }
    // A total row: a bold label, an empty level cell and the sheet count, then each run's five
    // cells.
    auto total = [&](const char* label, int count, const std::vector<Tally>& t) {
        table += std::string("| **") + label + "** | | " + std::to_string(count) + " |";
        for (const Tally& one : t) table += Cells(one);
        table += "\n";
    };
    total("within the ranges", withinSheets, within);
    total("beyond the ranges", beyondSheets, beyond);
    return table;
}

std::string SilentlyWrongSheets(const std::vector<SheetTruth>& truths,
                                const std::vector<std::string>& runNames,
                                const std::vector<std::map<std::string, ReadOutcome>>& runs) {
    std::string list;
    // Grouped by run first, then in truth order within each run.
    for (std::size_t r = 0; r < runs.size(); ++r)
        for (const SheetTruth& truth : truths) {
            const auto found = runs[r].find(truth.file);
            const ReadOutcome outcome = found == runs[r].end() ? ReadOutcome{} : found->second;
            if (!Judge(truth, outcome).SilentWrong()) continue;
            list += "- " + runNames[r] + ": " + truth.file + " (" + truth.kind + ", " + truth.level + "):";
            // The first few mistakes say what went wrong; a plain reading that lost every answer of a
            // light ink has some eighty.
            constexpr std::size_t ShownMistakes = 5;
            const std::vector<std::string> mistakes = UnflaggedMistakes(truth, outcome);
            for (std::size_t i = 0; i < mistakes.size() && i < ShownMistakes; ++i)
                list += (i ? "; " : " ") + mistakes[i];
            // Twelve mistakes show five, then "; and 7 more".
            if (mistakes.size() > ShownMistakes)
                list += "; and " + std::to_string(mistakes.size() - ShownMistakes) + " more";
            list += "; warnings:";
            // Warnings are written back in token form, with the corner added without its key, such
            // as ":answer_top_left".
            for (const WarningPlace& w : outcome.warnings) {
                list += " " + w.code;
                if (w.question) list += ":question=" + std::to_string(w.question);
                if (w.block) list += ":block=" + std::to_string(w.block);
                if (w.column) list += ":column=" + std::to_string(w.column);
                if (!w.corner.empty()) list += ":" + w.corner;
            }
            // Says "none" explicitly, so a silent wrong without warnings is told apart from a
            // truncated line.
            if (outcome.warnings.empty()) list += " none";
            list += "\n";
        }
    return list;
}

}  // namespace marksheet
