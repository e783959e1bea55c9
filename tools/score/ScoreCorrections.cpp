// The review's corrections in the scorer: the file read and applied, and the report's list of them.
#include "tools/score/ScoreCorrections.h"

#include "batch/ResultFormat.h"
#include "tools/score/ScoreReport.h"

namespace marksheet {
namespace {

// A zero letter means no answer was read and is shown as "blank"; any other letter is shown as
// itself.
std::string LetterText(char letter) {
    return letter ? std::string(1, letter) : std::string("blank");
}

// Takes the sheets marked not a student out of the records, keeping the outcome's record indices
// pointing at the same sheets; says so for each, as for the key sheet.
void LeaveOutExcludedSheets(CorrectionsOutcome& outcome, std::vector<SheetResult>& records,
                            const std::function<void(const std::string&)>& say) {
    // The flags are indexed like records. Each excluded sheet's key goes into leftOut and its
    // message is said before any record moves, so both come from the sheet's original index.
    std::vector<bool> leave(records.size(), false);
    for (const AppliedCorrections& sheet : outcome.sheets) {
        if (!sheet.excluded) continue;
        leave[sheet.record] = true;
        outcome.leftOut.push_back(KeyOf(records[sheet.record]));
        say(LineSafe(records[sheet.record].file) +
            " is marked not a student: left out of the scores, every output and every statistic");
    }
    // With nothing excluded, the records and every sheet.record index stay as they are.
    if (outcome.leftOut.empty()) return;
    // Compacts records in place, in order, while newIndex maps each kept record's old index to its
    // new one. Example: with five records and 1 and 3 left out, 0→0, 2→1 and 4→2, and records
    // shrink to 3. Entries for dropped records stay 0.
    std::vector<std::size_t> newIndex(records.size(), 0);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (leave[i]) continue;
        newIndex[i] = kept;
        // Until the first dropped record, kept equals i and the record stays where it is.
        if (kept != i) records[kept] = std::move(records[i]);
        ++kept;
    }
    records.resize(kept);
    // Excluded entries go before the remapping, because their old indices have no real place in
    // newIndex.
    std::erase_if(outcome.sheets, [](const AppliedCorrections& sheet) { return sheet.excluded; });
    for (AppliedCorrections& sheet : outcome.sheets) sheet.record = newIndex[sheet.record];
}

}  // namespace

std::optional<CorrectionsOutcome> ApplyCorrectionsFile(const std::string& path,
                                                       std::vector<SheetResult>& records,
                                                       const std::function<void(const std::string&)>& say) {
    // A read that fails says its message and returns nullopt before any record is touched, so the
    // records stay as read.
    auto read = ReadCorrections(path);
    if (const auto* error = std::get_if<CorrectionsError>(&read)) {
        say(CorrectionsErrorMessage(*error));
        return std::nullopt;
    }
    const CorrectionsRead& file = std::get<CorrectionsRead>(read);
    // The file's notes are said before the correction is applied, so they come ahead of every
    // message about unknown sheets.
    for (const std::string& note : file.notes) say(note);
    CorrectionsOutcome outcome = ApplyCorrections(records, file.corrections);
    // unknown.index is the correction's position in file.corrections, and file.lines maps it to
    // its line in the file, so the message points at "path:line".
    for (const UnknownSheetCorrection& unknown : outcome.unknown)
        say(LineSafe(path) + ":" + std::to_string(file.lines[unknown.index]) + ": no sheet " +
            SheetName(unknown.sheet) + " in the results: the correction is not applied");
    // This runs before LeaveOutExcludedSheets, while sheet.record still indexes the full records.
    // A failed sheet that is excluded is reported as left out instead, and one that is only marked
    // reviewed gets no message.
    for (const AppliedCorrections& sheet : outcome.sheets) {
        const SheetResult& record = records[sheet.record];
        if (!record.Ok() && !sheet.excluded && (!sheet.questions.empty() || sheet.readNumber))
            say("sheet " + SheetName(KeyOf(record)) +
                " failed to read: its corrections are listed in the report, but it gets no score");
    }
    // The sheet count still includes the excluded sheets here, since they leave outcome.sheets
    // only in the next call.
    say(LineSafe(path) + ": " + std::to_string(outcome.applied) + " corrections applied to " +
        std::to_string(outcome.sheets.size()) + " sheets");
    // This must come after every lookup through sheet.record above, because it moves records and
    // renumbers those indices.
    LeaveOutExcludedSheets(outcome, records, say);
    return outcome;
}

// Reads records through sheet.record, so it needs the records as ApplyCorrectionsFile left them,
// with the excluded sheets gone. For each sheet it writes a number row, then one row per corrected
// question, then a reviewed row; the left-out sheets come last.
std::string CorrectionsSection(const CorrectionsOutcome& outcome, const std::vector<SheetResult>& records) {
    std::string page = "<h2>Corrections</h2>\n";
    // With nothing applied and nothing left out, the section is a sentence rather than an empty
    // table.
    if (outcome.sheets.empty() && outcome.leftOut.empty()) return page + "<p>No correction applied.</p>\n";
    page +=
        "<table id=\"corrections\"><thead><tr><th class=\"text\">File</th><th class=\"text\">Corrected</th>"
        "<th class=\"text\">As read</th><th class=\"text\">Now</th></tr></thead><tbody>\n";
    const auto row = [&](const std::string& file, const std::string& what, const std::string& was,
                         const std::string& now) {
        page += "<tr><td class=\"text\">" + HtmlEscape(file) + "</td><td class=\"text\">" + HtmlEscape(what) +
                "</td><td class=\"text\">" + HtmlEscape(was) + "</td><td class=\"text\">" + HtmlEscape(now) +
                "</td></tr>\n";
    };
    for (const AppliedCorrections& sheet : outcome.sheets) {
        const SheetResult& r = records[sheet.record];
        if (sheet.readNumber)
            row(r.file, "number", sheet.readNumber->empty() ? "none" : *sheet.readNumber, r.number);
        for (int q : sheet.questions) {
            // Questions are numbered from 1, while readQuestions and record.questions are indexed
            // from 0: question 3 is at index 2.
            const auto i = static_cast<std::size_t>(q - 1);
            row(r.file, "question " + std::to_string(q), LetterText(sheet.readQuestions[i]),
                LetterText(r.questions[i]));
        }
        if (sheet.reviewed) row(r.file, "reviewed", "", "looked at by a person");
    }
    // Left-out sheets are named from their saved key, because their records have been removed.
    for (const SheetKey& sheet : outcome.leftOut) row(sheet.file, "not a student", "", "left out");
    return page + "</tbody></table>\n";
}

}  // namespace marksheet
