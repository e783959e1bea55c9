// The accuracy measurement's two halves: writing a fixed set of damaged sheets with their truth, and
// scoring the batch reader's JSON Lines against that truth as a table of damage against outcome.
//
//   damage_sheets generate DIR [accuracy|tests]   sheets into DIR, their truth into DIR/truth.tsv
//   damage_sheets score DIR NAME=RESULTS.jsonl...  a Markdown table, one column group per results file
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SheetDamage.h"
#include "SheetScoring.h"

using namespace marksheet;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: damage_sheets generate DIR [accuracy|tests]\n"
                 "       damage_sheets score DIR NAME=RESULTS.jsonl [NAME=RESULTS.jsonl ...]\n");
    return 2;
}

int Generate(const std::string& dir, const std::string& set) {
    const std::vector<SheetCase> cases = set == "tests" ? TestCases() : AccuracyCases();
    std::vector<std::string> truth(cases.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (std::size_t i = next++; i < cases.size(); i = next++) {
            const DamagedSheet sheet = MakeDamagedSheet(cases[i]);
            const std::string name = CaseFileName(i, cases[i], sheet.extension);
            QFile file(QString::fromStdString(dir + "/" + name));
            if (sheet.bytes.isEmpty() || !file.open(QIODevice::WriteOnly) ||
                file.write(sheet.bytes) != sheet.bytes.size()) {
                std::fprintf(stderr, "damage_sheets: cannot write %s\n", name.c_str());
                failed = true;
                continue;
            }
            truth[i] = TruthLine({.file = name,
                                  .kind = cases[i].kind,
                                  .level = cases[i].level,
                                  .withinRange = cases[i].withinRange,
                                  .number = sheet.fill.number,
                                  .answers = sheet.fill.answers});
        }
    };
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    if (failed) return 1;
    std::ofstream out(dir + "/truth.tsv", std::ios::binary);
    for (const std::string& line : truth) out << line << '\n';
    out.close();
    if (!out) {
        std::fprintf(stderr, "damage_sheets: cannot write %s/truth.tsv\n", dir.c_str());
        return 1;
    }
    std::fprintf(stderr, "damage_sheets: %zu sheets in %s\n", cases.size(), dir.c_str());
    return 0;
}

int Score(const std::string& dir, const std::vector<std::string>& runs) {
    std::ifstream in(dir + "/truth.tsv", std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "damage_sheets: no %s/truth.tsv\n", dir.c_str());
        return 1;
    }
    std::vector<SheetTruth> truths;
    for (std::string line; std::getline(in, line);)
        if (auto truth = ParseTruthLine(line)) truths.push_back(*truth);

    std::vector<std::string> names;
    std::vector<std::map<std::string, ReadOutcome>> outcomes;
    for (const std::string& run : runs) {
        const auto eq = run.find('=');
        if (eq == std::string::npos) return Usage();
        names.push_back(run.substr(0, eq));
        std::ifstream results(run.substr(eq + 1), std::ios::binary);
        if (!results) {
            std::fprintf(stderr, "damage_sheets: cannot read %s\n", run.substr(eq + 1).c_str());
            return 1;
        }
        std::map<std::string, ReadOutcome> byFile;
        for (std::string line; std::getline(results, line);) {
            const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            if (record.isEmpty()) continue;
            // The reader names each file as it was given: DIR/NAME.
            std::string file = record.value("file").toString().toStdString();
            if (const auto slash = file.rfind('/'); slash != std::string::npos) file = file.substr(slash + 1);
            byFile[file] = OutcomeOf(record);
        }
        outcomes.push_back(std::move(byFile));
    }
    std::fputs(AccuracyTable(truths, names, outcomes).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "generate")
        return Generate(argv[2], argc >= 4 ? argv[3] : "accuracy");
    if (argc >= 4 && std::string(argv[1]) == "score")
        return Score(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    return Usage();
}
