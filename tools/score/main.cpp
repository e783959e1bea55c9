// marksheet-score: scores the batch reader's JSON Lines against a key, and writes the item analysis
// and a report for the browser.
#include <QCoreApplication>
#include <QString>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "batch/AtomicFile.h"
#include "batch/ResultRecords.h"
#include "tools/score/KeySheet.h"
#include "tools/score/ScoreCorrections.h"
#include "tools/score/ScoreFormat.h"
#include "tools/score/ScoreOptions.h"
#include "tools/score/ScoreReport.h"
#include "tools/score/Scoring.h"

namespace marksheet {
namespace {

constexpr const char* ProgramName = "marksheet-score";

void Message(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, text.c_str());
}

// Qt speaks on standard error too (a missing plugin, a font): its words go out under our name.
void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    Message("Qt: " + text.toStdString());
}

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

int Run(const ScoreOptions& options) {
    std::vector<std::string> notes;
    auto loaded = LoadKey(options.key, notes);
    for (const std::string& note : notes) Message(note);
    if (const auto* error = std::get_if<KeyError>(&loaded)) {
        Message(error->message);
        return ScoreExitUsage;
    }
    const AnswerKey& key = std::get<AnswerKey>(loaded);

    notes.clear();
    auto read = ReadAllResults(options.results, notes);
    for (const std::string& note : notes) Message(note);
    if (const auto* error = std::get_if<RecordError>(&read)) {
        Message(error->message);
        return ScoreExitBadResults;
    }
    std::vector<ReadingRecord>& records = std::get<std::vector<ReadingRecord>>(read);
    std::optional<CorrectionsOutcome> corrected;
    if (!options.corrections.empty()) {
        corrected = ApplyCorrectionsFile(options.corrections, records, Message);
        if (!corrected) return ScoreExitBadResults;
    }

    std::vector<SheetScore> scores;
    scores.reserve(records.size());
    for (const ReadingRecord& record : records) scores.push_back(ScoreSheet(key, options.penalty, record));
    const TestAnalysis analysis = AnalyseTest(key, options.penalty, records, scores);

    // Both files are written in full before either is renamed into place: an error leaves neither.
    AtomicFile items(options.itemsPath), report(options.reportPath);
    auto write = [&](AtomicFile& file, const std::string& content) {
        if (const std::string reason = file.Write(content); !reason.empty()) {
            Message("cannot write '" + LineSafe(file.Destination()) + "': " + reason);
            return false;
        }
        return true;
    };
    if (!options.itemsPath.empty() && !write(items, ItemsCsv(analysis))) return ScoreExitBadResults;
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
                                    .corrections = corrected ? &*corrected : nullptr};
        std::string reason = report.Open();
        if (reason.empty())
            HtmlReport(content, [&](std::string& piece) {
                reason = report.Append(piece);
                piece.clear();
                return reason.empty();
            });
        if (reason.empty()) reason = report.Close();
        if (!reason.empty()) {
            Message("cannot write '" + LineSafe(report.Destination()) + "': " + reason);
            return ScoreExitBadResults;
        }
    }

    std::string out = ScoreHeader(options.format);
    for (std::size_t i = 0; i < records.size(); ++i) {
        out += FormatScore(options.format, key, records[i], scores[i]);
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Message("writing the scores to standard output failed: " + std::string(std::strerror(errno)));
        return ScoreExitBadResults;
    }
    // Renamed into place only once everything else went well: a failed run leaves neither file.
    for (AtomicFile* file : {&items, &report}) {
        if (file->Destination().empty()) continue;
        if (const std::string reason = file->Commit(); !reason.empty()) {
            Message("cannot write '" + LineSafe(file->Destination()) + "': " + reason);
            return ScoreExitBadResults;
        }
    }
    for (const std::string& line : StatisticsLines(analysis.statistics)) Message(line);
    if (analysis.statistics.sheets == 0) Message("no sheet could be scored: every reading failed");
    return ScoreExitOk;
}

}  // namespace
}  // namespace marksheet

int main(int argc, char** argv) {
    using namespace marksheet;
    qInstallMessageHandler(QtMessage);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = ParseScoreCommandLine(args);
    if (const auto* error = std::get_if<ScoreUsageError>(&parsed)) {
        Message(error->message);
        Message("marksheet-score --help explains the options");
        return ScoreExitUsage;
    }
    const auto& options = std::get<ScoreOptions>(parsed);
    if (options.help) {
        std::fputs(ScoreUsageText().c_str(), stdout);
        return ScoreExitOk;
    }
    // A key sheet may be a GIF or ICO that Qt's plugins decode; the application object tears them
    // down before exit. It sets the locale from the environment; figures are written in the C locale.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication application(qtArgc, qtArgv);
    std::setlocale(LC_ALL, "C");
    return Run(options);
}
