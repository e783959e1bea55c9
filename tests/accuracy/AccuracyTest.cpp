// Damaged sheets through the batch reader with its default preparation: every sheet within the
// stated ranges of ink, coverage, erasures, turn, scale, shift, blur, JPEG and resolution, and of the
// paper faults (shadows, a fold, toner, stripes, streaks, strokes, highlighter, a copier), reads
// exactly; sheets beyond them are flagged (a warning or a failed status), never silently wrong.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/accuracy/SheetDamage.h"
#include "tests/accuracy/SheetScoring.h"
#include "tests/form/FormRoundTrip.h"
#include "tests/support/TestMain.h"
#include "tools/form/FormPainter.h"

namespace marksheet {
namespace {

// The reader, from the command line.
const std::string& ReaderProgram() {
    return testing::TestArgument("reader");
}

// The whole subset is made and read once: one reader run for all sheets, as a teacher would run it.
struct SubsetRun {
    std::vector<SheetCase> cases = TestCases();
    std::vector<SheetTruth> truths;
    std::map<std::string, ReadOutcome> outcomes;
    std::string problem;  // why the run gave no outcomes, if it did not
};

std::unique_ptr<SubsetRun> subset;

void MakeAndRead(SubsetRun& run) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        run.problem = "no temporary folder";
        return;
    }
    // The sheets are made on every core (each from its own seed), then written in order.
    std::vector<DamagedSheet> sheets(run.cases.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> makers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        makers.emplace_back([&] {
            for (std::size_t i = next++; i < sheets.size(); i = next++) sheets[i] = MakeDamagedSheet(run.cases[i]);
        });
    for (std::thread& maker : makers) maker.join();
    QStringList files;
    for (std::size_t i = 0; i < run.cases.size(); ++i) {
        const DamagedSheet& sheet = sheets[i];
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
    reader.start(QString::fromStdString(ReaderProgram()),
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

class DamagedSheets : public ::testing::TestWithParam<std::size_t> {
protected:
    static void SetUpTestSuite() {
        if (subset) return;
        subset = std::make_unique<SubsetRun>();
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

TEST_P(DamagedSheets, WithinTheRangesReadsExactlyBeyondThemIsFlagged) {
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

// The generator itself: black fills, whole or half covered, with erasures beside them, at the
// resolutions the form promises, read exactly by the plain reading: its boxes lie where the form puts
// them and its erased traces stay paper. The reading of the damaged sheets rests on this.
TEST(DamageGenerator, BlackFillsReadExactlyAsTheyAreAndErasedTracesStayPaper) {
    struct Case {
        double coverage;
        double dpi;
    };
    for (const Case c : {Case{1.0, 150}, Case{0.5, 200}, Case{0.75, 300}}) {
        SheetCase sheetCase{.kind = "generator", .level = "", .seed = 77, .damage = {}};
        sheetCase.damage.coverage = c.coverage;
        sheetCase.damage.dpi = c.dpi;
        sheetCase.damage.erased = 3;
        const DamagedSheet sheet = MakeDamagedSheet(sheetCase);
        ASSERT_EQ(sheet.erased.size(), 3u);
        const ReadBack read = ReadPictureBytes(sheet.bytes);
        const ExpectedReading expected = ExpectReading(sheet.fill);
        EXPECT_EQ(read.number, expected.number) << c.coverage << " at " << c.dpi << " dpi";
        EXPECT_EQ(read.answers, expected.answers) << c.coverage << " at " << c.dpi << " dpi";
        for (const ErasedAnswer& e : sheet.erased) {
            EXPECT_NE(e.letter, sheet.fill.answers[static_cast<std::size_t>(e.question - 1)]);
            EXPECT_EQ(read.answerReading.counts[static_cast<std::size_t>(e.question - 1)]
                                               [static_cast<std::size_t>(e.letter - 'A' + 1)],
                      0)
                << "question " << e.question << " at " << c.dpi << " dpi";
        }
    }
}

// Exact, flagged and silently wrong, as the accuracy table counts them.
TEST(AccuracyScoring, ExactNeedsEveryQuestionAndFlaggedAnyWarning) {
    const SheetTruth truth{.file = "s.jpg",
                           .kind = "k",
                           .level = "l",
                           .withinRange = true,
                           .number = "123456789",
                           .answers = "AB" + std::string(98, '.'),
                           .erased = std::string(100, '.')};
    ReadOutcome read{.present = true,
                     .ok = true,
                     .number = "123456789",
                     .questions = truth.answers,
                     .warnings = {},
                     .prepared = false};
    struct Case {
        const char* what;
        ReadOutcome outcome;
        bool exact, flagged;
    };
    std::vector<Case> cases;
    cases.push_back({"as filled", read, true, false});
    ReadOutcome c = read;
    c.warnings = {"tie"};
    cases.push_back({"as filled with a warning", c, true, true});
    c = read;
    c.questions[1] = '.';
    cases.push_back({"an answer read blank", c, false, false});
    c = read;
    c.questions[50] = 'C';
    cases.push_back({"a blank question given a letter", c, false, false});
    c = read;
    c.number = "123456780";
    c.warnings = {"weak_mark"};
    cases.push_back({"a wrong digit with a warning", c, false, true});
    c = read;
    c.ok = false;
    cases.push_back({"a failed file", c, false, true});
    cases.push_back({"no record at all", ReadOutcome{}, false, true});
    for (const Case& one : cases) {
        const Verdict v = Judge(truth, one.outcome);
        EXPECT_EQ(v.exact, one.exact) << one.what;
        EXPECT_EQ(v.flagged, one.flagged) << one.what;
        EXPECT_EQ(v.SilentWrong(), !one.exact && !one.flagged) << one.what;
    }
}

std::vector<std::size_t> CaseIndices() {
    std::vector<std::size_t> indices(TestCases().size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    return indices;
}

INSTANTIATE_TEST_SUITE_P(Subset, DamagedSheets, ::testing::ValuesIn(CaseIndices()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             const std::vector<SheetCase> cases = TestCases();
                             std::string name = CaseFileName(info.param, cases[info.param], "x");
                             name.resize(name.size() - 2);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return "sheet" + name;
                         });

}  // namespace
}  // namespace marksheet
