// Damaged sheets through the batch reader with its default preparation: every sheet within the
// stated ranges of ink, coverage, erasures, turn, scale, shift, blur, JPEG and resolution reads
// exactly; sheets beyond them are flagged (a warning or a failed status), never silently wrong.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SheetDamage.h"
#include "SheetScoring.h"

namespace marksheet {
namespace {

// Set from the command line by main() below.
std::string readerProgram;

// The whole subset is made and read once: one reader run for all sheets, as a teacher would run it.
struct SubsetRun {
    std::vector<SheetCase> cases = TestCases();
    std::vector<SheetTruth> truths;
    std::map<std::string, ReadOutcome> outcomes;
    std::string problem;  // why the run gave no outcomes, if it did not
};

SubsetRun* subset = nullptr;

void MakeAndRead(SubsetRun& run) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        run.problem = "no temporary folder";
        return;
    }
    QStringList files;
    for (std::size_t i = 0; i < run.cases.size(); ++i) {
        const DamagedSheet sheet = MakeDamagedSheet(run.cases[i]);
        const std::string name = CaseFileName(i, run.cases[i], sheet.extension);
        QFile file(folder.filePath(QString::fromStdString(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(sheet.bytes) != sheet.bytes.size()) {
            run.problem = "cannot write " + name;
            return;
        }
        files << file.fileName();
        run.truths.push_back({.file = name,
                              .kind = run.cases[i].kind,
                              .level = run.cases[i].level,
                              .withinRange = run.cases[i].withinRange,
                              .number = sheet.fill.number,
                              .answers = sheet.fill.answers,
                              .erased = std::string(static_cast<std::size_t>(QuestionCount), '.')});
    }
    QProcess reader;
    reader.start(QString::fromStdString(readerProgram),
                 QStringList{"--format", "json", "--prepare", "auto", "--jobs", "2"} + files);
    if (!reader.waitForFinished(600'000) || reader.exitStatus() != QProcess::NormalExit) {
        run.problem = "marksheet-read did not finish: " + reader.errorString().toStdString();
        return;
    }
    // 0 all read, 3 some with warnings, 1 some failed: each sheet's record says which.
    if (reader.exitCode() == 2) {
        run.problem = "marksheet-read refused the options: " + reader.readAllStandardError().toStdString();
        return;
    }
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.isEmpty()) continue;
        const std::string file = QFileInfo(record.value("file").toString()).fileName().toStdString();
        run.outcomes[file] = OutcomeOf(record);
    }
}

class DamagedSheet : public testing::TestWithParam<std::size_t> {
protected:
    static void SetUpTestSuite() {
        if (subset) return;
        subset = new SubsetRun;
        MakeAndRead(*subset);
    }
};

std::string Describe(const SheetTruth& truth, const ReadOutcome& outcome) {
    std::string text = truth.kind + ", " + truth.level + " (" + truth.file + ")\n  filled number " +
                       truth.number + " answers " + truth.answers + "\n  read   number " + outcome.number +
                       " answers " + outcome.questions + "\n  warnings:";
    for (const std::string& w : outcome.warnings) text += " " + w;
    return text;
}

TEST_P(DamagedSheet, WithinTheRangesReadsExactlyBeyondThemIsFlagged) {
    ASSERT_TRUE(subset->problem.empty()) << subset->problem;
    const SheetTruth& truth = subset->truths.at(GetParam());
    const auto found = subset->outcomes.find(truth.file);
    ASSERT_NE(found, subset->outcomes.end()) << "no record for " << truth.file;
    const Verdict verdict = Judge(truth, found->second);
    if (truth.withinRange)
        EXPECT_TRUE(verdict.exact) << Describe(truth, found->second);
    else
        EXPECT_TRUE(verdict.flagged) << "read without a flag: " << Describe(truth, found->second);
}

std::vector<std::size_t> CaseIndices() {
    std::vector<std::size_t> indices(TestCases().size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    return indices;
}

INSTANTIATE_TEST_SUITE_P(Subset, DamagedSheet, testing::ValuesIn(CaseIndices()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             const std::vector<SheetCase> cases = TestCases();
                             std::string name = CaseFileName(info.param, cases[info.param], "x");
                             name.resize(name.size() - 2);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return "sheet" + name;
                         });

}  // namespace
}  // namespace marksheet

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for drawing the forms
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--reader=")) marksheet::readerProgram = arg.substr(9);
    }
    const int failures = RUN_ALL_TESTS();
    delete marksheet::subset;
    return failures;
}
