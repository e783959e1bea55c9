// marksheet-score: scores the batch reader's JSON Lines against a key, names the sheets from a
// roster, and writes the item analysis, a report for the browser and a feedback page per student.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/SystemReason.h"
#include "batch/AtomicFile.h"
#include "batch/PageSources.h"
#include "batch/ResultRecords.h"
#include "batch/Roster.h"
#include "tools/common/ProgramConventions.h"
#include "tools/score/FeedbackPages.h"
#include "tools/score/KeySheet.h"
#include "tools/score/ScoreCorrections.h"
#include "tools/score/ScoreFormat.h"
#include "tools/score/ScoreOptions.h"
#include "tools/score/ScoreReport.h"
#include "tools/score/Scoring.h"
#include "tools/score/SheetReview.h"

namespace marksheet {
namespace {

constexpr const char* ProgramName = "marksheet-score";


std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M %Z", &local);
    return text;
}

// A name from the command line, made valid UTF-8 for the page (stray bytes become U+FFFD).
std::string Utf8(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// Writes one output through its atomic file; false (and said) on failure.
bool WriteWhole(AtomicFile& file,
                const std::function<bool(const std::function<bool(std::string_view)>&)>& produce) {
    std::optional<AtomicFileError> failure = file.Open();
    if (!failure)
        produce([&](std::string_view piece) {
            failure = file.Append(piece);
            return !failure;
        });
    if (!failure) failure = file.Close();
    if (failure) {
        // The producer stopped early when a write failed; any other stop is the producer's own.
        Say(ProgramName, "cannot write '" + LineSafe(file.Destination()) + "': " + AtomicFileErrorMessage(*failure));
        return false;
    }
    return true;
}

// Takes the key sheet out of the records, when it was scanned with the class (the key picture's own
// file, or a sheet without a number holding the key's letters); says so.
std::vector<std::string> LeaveOutKeySheet(const std::string& keyArgument, const AnswerKey& key,
                                          std::vector<SheetResult>& records) {
    std::vector<std::size_t> found = FindKeySheetRecords(keyArgument, records);
    const std::size_t sameFile = found.size();
    for (std::size_t i : FindKeySheetsByContent(key, records))
        if (std::find(found.begin(), found.end(), i) == found.end()) found.push_back(i);
    for (std::size_t n = 0; n < found.size(); ++n)
        Say(ProgramName, LineSafe(records[found[n]].file) +
                (n < sameFile
                     ? " is the key sheet"
                     : " is a key sheet (no candidate number, the key's letters on every question)") +
                ": left out of the scores and every statistic");
    std::sort(found.begin(), found.end());
    std::vector<std::string> files;
    for (std::size_t i : found) files.push_back(records[i].file);
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(*it));
    return files;
}

int Run(const ScoreOptions& options) {
    std::vector<std::string> notes;
    auto loaded = LoadKey(options.key, notes);
    for (const std::string& note : notes) Say(ProgramName, note);
    if (const auto* error = std::get_if<KeyError>(&loaded)) {
        std::fputs(RefusalText(ProgramName, error->detail).c_str(), stderr);
        return ExitUsage;
    }
    const AnswerKey& key = std::get<AnswerKey>(loaded);

    std::optional<Roster> roster;
    if (!options.rosterPath.empty()) {
        auto parsed = LoadRoster(options.rosterPath);
        if (const auto* error = std::get_if<RosterError>(&parsed)) {
            Say(ProgramName, error->detail);
            return ExitUsage;
        }
        roster = std::move(std::get<Roster>(parsed));
    }
    const Roster* names = roster ? &*roster : nullptr;

    notes.clear();
    auto read = ReadAllResults(options.results, notes);
    for (const std::string& note : notes) Say(ProgramName, note);
    if (const auto* error = std::get_if<RecordError>(&read)) {
        Say(ProgramName, error->detail);
        return ExitSomeFailed;
    }
    std::vector<SheetResult>& records = std::get<std::vector<SheetResult>>(read);
    // The review's corrections name sheets as the results do, the key sheet's record among them.
    std::optional<CorrectionsOutcome> corrected;
    if (!options.corrections.empty()) {
        corrected = ApplyCorrectionsFile(options.corrections, records,
                                         [](const std::string& text) { Say(ProgramName, text); });
        if (!corrected) return ExitSomeFailed;
    }
    const std::vector<std::string> keySheetFiles = LeaveOutKeySheet(options.key, key, records);
    if (!options.allowShortKey) {
        if (const std::optional<KeyError> shortKey = CheckKeyLength(key, records)) {
            std::fputs(RefusalText(ProgramName, shortKey->detail).c_str(), stderr);
            return ExitUsage;
        }
    }

    std::vector<SheetScore> scores;
    scores.reserve(records.size());
    for (const SheetResult& record : records) scores.push_back(ScoreSheet(key, options.penalty, record));
    const TestAnalysis analysis = AnalyseTest(key, options.penalty, records, scores);
    const SheetReview review = LookOverSheets(key, records, names);

    // Every file is written in full before any is renamed into place: an error leaves none.
    AtomicFile items(options.itemsPath), report(options.reportPath), feedback(options.feedbackPath);
    if (!options.itemsPath.empty() &&
        !WriteWhole(items, [&](const auto& deliver) { return deliver(ItemsCsv(analysis)); }))
        return ExitSomeFailed;
    if (!options.reportPath.empty()) {
        std::vector<std::string> sources;
        for (const std::string& source : options.results) sources.push_back(Utf8(source));
        const ReportContent content{.key = key,
                                    .penalty = options.penalty,
                                    .records = records,
                                    .scores = scores,
                                    .analysis = analysis,
                                    .date = Now(),
                                    .sources = sources,
                                    .review = review,
                                    .roster = names,
                                    .title = Utf8(options.title),
                                    .keySheetFiles = keySheetFiles,
                                    .corrections = corrected ? &*corrected : nullptr};
        if (!WriteWhole(report, [&](const auto& deliver) {
                return HtmlReport(content, [&](std::string& piece) {
                    const bool written = deliver(piece);
                    piece.clear();
                    return written;
                });
            }))
            return ExitSomeFailed;
    }
    if (!options.feedbackPath.empty()) {
        SilencePageLibraries();
        const FeedbackContent content{.key = key,
                                      .title = Utf8(options.title),
                                      .records = records,
                                      .scores = scores,
                                      .roster = names,
                                      .sheetPicture = ReadSheetAgain,
                                      .statistics = &analysis.statistics,
                                      .showKey = !options.feedbackWithoutKey};
        bool drawn = true;
        if (!WriteWhole(feedback, [&](const auto& deliver) { return drawn = FeedbackPdf(content, deliver); }))
            return ExitSomeFailed;
        if (!drawn) {
            Say(ProgramName, "cannot write '" + LineSafe(feedback.Destination()) + "': the PDF writer failed");
            return ExitSomeFailed;
        }
    }

    std::string out = ScoreHeader(options.format, names != nullptr);
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::optional<std::string_view> name;
        if (names) {
            const RosterEntry* student = records[i].Ok() ? names->Find(records[i].number) : nullptr;
            name = student ? std::string_view(student->name) : std::string_view();
        }
        out += FormatScore(options.format, key, records[i], scores[i], name);
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Say(ProgramName, "writing the scores to standard output failed: " + SystemReason(errno));
        return ExitSomeFailed;
    }
    // Renamed into place only once everything else went well: a failed run leaves no file.
    for (AtomicFile* file : {&items, &report, &feedback}) {
        if (file->Destination().empty()) continue;
        if (const auto failure = file->Commit()) {
            Say(ProgramName, "cannot write '" + LineSafe(file->Destination()) +
                    "': " + AtomicFileErrorMessage(*failure));
            return ExitSomeFailed;
        }
    }
    for (const std::string& line : StatisticsLines(analysis.statistics)) Say(ProgramName, line);
    for (const std::string& line : ReviewLines(review, key, records, names)) Say(ProgramName, line);
    if (analysis.statistics.sheets == 0) Say(ProgramName, "no sheet could be scored: every reading failed");
    return review.needALook.empty() ? ExitOk : ExitSomeWarnings;
}

}  // namespace
}  // namespace marksheet

int main(int argc, char** argv) {
    using namespace marksheet;
    SayQtMessagesAs(ProgramName);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = ParseScoreCommandLine(args);
    if (const auto* error = std::get_if<ScoreUsageError>(&parsed)) {
        std::fputs(RefusalText(ProgramName, error->detail).c_str(), stderr);
        return ExitUsage;
    }
    const auto& options = std::get<ScoreOptions>(parsed);
    if (options.help || options.version) {
        std::fputs((options.help ? ScoreUsageText() : VersionText(ProgramName)).c_str(), stdout);
        return ExitOk;
    }
    // A key sheet may be a GIF or ICO that Qt's plugins decode; the application object tears them
    // down before exit. It sets the locale from the environment; figures are written in the C locale.
    // The feedback pages need fonts, so a GUI application, on the offscreen platform: they are drawn
    // into a file, and no display may be needed for that.
    char platform[] = "-platform", offscreen[] = "offscreen";
    char* qtArgv[] = {argv[0], platform, offscreen, nullptr};
    int qtArgc = options.feedbackPath.empty() ? 1 : 3;
    std::unique_ptr<QCoreApplication> application;
    if (options.feedbackPath.empty())
        application = std::make_unique<QCoreApplication>(qtArgc, qtArgv);
    else
        application = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    std::setlocale(LC_ALL, "C");
    return Run(options);
}
