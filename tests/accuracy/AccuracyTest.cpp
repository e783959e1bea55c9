// Damaged sheets through the batch reader with its default preparation: every sheet within the
// stated ranges of ink, coverage, erasures, turn, scale, shift, blur, JPEG and resolution, and of the
// paper faults (shadows, a fold, toner, stripes, streaks, strokes, highlighter, a copier), reads
// exactly; sheets beyond them are read exactly or flagged (a warning at each mistake, a warning of
// the whole sheet or a failed status), never silently wrong.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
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
            for (std::size_t i = next++; i < sheets.size(); i = next++)
                sheets[i] = MakeDamagedSheet(run.cases[i]);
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
    std::istringstream records(reader.readAllStandardOutput().toStdString());
    auto outcomes = ReadRunOutcomes(records, "marksheet-read's output");
    if (const RecordError* refused = std::get_if<RecordError>(&outcomes)) {
        run.problem = refused->detail;
        return;
    }
    run.outcomes = std::get<std::map<std::string, ReadOutcome>>(std::move(outcomes));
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
    for (const WarningPlace& w : outcome.warnings) text += " " + w.code;
    text += "\n  no warning points at:";
    for (const std::string& mistake : UnflaggedMistakes(truth, outcome)) text += " " + mistake + ";";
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
        EXPECT_FALSE(verdict.SilentWrong())
            << "a mistake without a warning at it: " << Describe(truth, found->second);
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

// Exact, flagged and silently wrong, as the accuracy table counts them, from records as marksheet-read
// writes them. A sheet not exact is flagged only when a warning points at each mistake: the places
// follow the form's layout (block b holds questions 5b - 4 to 5b, so question 40 ends block 8 and
// question 41 starts block 9; the number grid's columns are not the answer grid's questions).
TEST(AccuracyScoring, FlaggedOnlyWhenAWarningPointsAtEveryMistake) {
    const SheetTruth truth{.file = "s.jpg",
                           .kind = "k",
                           .level = "l",
                           .withinRange = true,
                           .number = "123456789",
                           .answers = std::string(39, 'A') + "B" + std::string(60, '.'),
                           .erased = std::string(100, '.')};
    // The mistakes the cases make: question 40 read C (B filled), question 60 read D (left blank),
    // number column 3 read 7 (3 filled).
    auto questions = [&](int wrongQuestion, char letter) {
        QJsonArray list;
        for (int q = 1; q <= QuestionCount; ++q) {
            const char c = q == wrongQuestion ? letter : truth.answers[static_cast<std::size_t>(q - 1)];
            list.append(c == '.' ? QJsonValue() : QJsonValue(QString(QChar(c))));
        }
        return list;
    };
    auto record = [&](const char* number, QJsonArray read, const char* warnings, const char* status = "ok") {
        return OutcomeOf(QJsonObject{{"file", "s.jpg"},
                                     {"status", status},
                                     {"number", number},
                                     {"questions", read},
                                     {"warnings", QJsonDocument::fromJson(warnings).array()},
                                     {"prepared", QJsonValue()}});
    };
    const QJsonArray asFilled = questions(0, 0), q40 = questions(40, 'C'), q60 = questions(60, 'D');
    QJsonArray nothingRead;
    for (int q = 1; q <= QuestionCount; ++q) nothingRead.append(QJsonValue());
    enum Outcome { Exact, Flagged, SilentWrong };
    struct Case {
        const char* what;
        ReadOutcome outcome;
        Outcome expected;
    };
    const Case cases[] = {
        {"as filled", record("123456789", asFilled, "[]"), Exact},
        {"as filled, a warning beside it",
         record("123456789", asFilled, R"([{"code":"tie","question":3,"rows":[2,3]}])"), Exact},
        {"an answer wrong, no warning", record("123456789", q40, "[]"), SilentWrong},
        {"an answer wrong beside a warning at another question",
         record("123456789", q40, R"([{"code":"weak_mark","question":3,"rows":[2]}])"), SilentWrong},
        {"an answer wrong, a warning at its question",
         record("123456789", q40, R"([{"code":"weak_mark","question":40,"rows":[4]}])"), Flagged},
        {"an answer wrong, its block warned", record("123456789", q40, R"([{"code":"stray_ink","block":8}])"),
         Flagged},
        {"an answer wrong, the next block warned",
         record("123456789", q40, R"([{"code":"stray_ink","block":9}])"), SilentWrong},
        {"an answer wrong, an answer grid corner missing",
         record("123456789", q40, R"([{"code":"corner_missing","corner":"answer_bottom_right"}])"), Flagged},
        {"an answer wrong, a number grid corner missing",
         record("123456789", q40, R"([{"code":"corner_missing","corner":"number_top_left"}])"), SilentWrong},
        {"a blank question given a letter, no warning", record("123456789", q60, "[]"), SilentWrong},
        {"a blank question given a letter, warned there",
         record("123456789", q60, R"([{"code":"double_mark","question":60,"rows":[5,6]}])"), Flagged},
        {"a digit wrong, its column warned",
         record("127456789", asFilled, R"([{"code":"column_without_ink","column":3}])"), Flagged},
        {"a digit wrong, another column warned",
         record("127456789", asFilled, R"([{"code":"tie","column":4,"rows":[5,8]}])"), SilentWrong},
        {"a digit wrong, the question of its column's number warned",
         record("127456789", asFilled, R"([{"code":"tie","question":3,"rows":[2,3]}])"), SilentWrong},
        {"a digit wrong, a number grid corner missing",
         record("127456789", asFilled, R"([{"code":"corner_missing","corner":"number_bottom_right"}])"),
         Flagged},
        {"a digit wrong, an answer grid corner missing",
         record("127456789", asFilled, R"([{"code":"corner_missing","corner":"answer_top_left"}])"),
         SilentWrong},
        {"a digit and an answer wrong, only the digit warned",
         record("127456789", q40, R"([{"code":"column_without_ink","column":3}])"), SilentWrong},
        {"a digit and an answer wrong, both warned",
         record("127456789", q40,
                R"([{"code":"column_without_ink","column":3},{"code":"off_picture","question":40}])"),
         Flagged},
        {"a digit missing from the number",
         record("12345678", asFilled, R"([{"code":"tie","column":3,"rows":[2,3]}])"), SilentWrong},
        {"everything wrong, a warning of the whole sheet",
         record("000000000", questions(1, 'E'), R"([{"code":"marks_not_found"}])"), Flagged},
        {"a failed file", record("", nothingRead, "[]", "undecodable"), Flagged},
        {"no record at all", ReadOutcome{}, Flagged},
    };
    for (const Case& c : cases) {
        const Verdict v = Judge(truth, c.outcome);
        EXPECT_EQ(v.exact, c.expected == Exact) << c.what;
        EXPECT_EQ(v.flagged, c.expected == Flagged) << c.what;
        EXPECT_EQ(v.SilentWrong(), c.expected == SilentWrong) << c.what;
        EXPECT_EQ(UnflaggedMistakes(truth, c.outcome).empty(), c.expected != SilentWrong) << c.what;
    }
    // What a mistake is said as, for the table's list of silently wrong sheets.
    EXPECT_EQ(
        UnflaggedMistakes(truth, record("127456789", q60, "[]")),
        (std::vector<std::string>{"number column 3 read 7, filled 3", "question 60 read D, filled nothing"}));
    // An exact sheet with a warning is warned, not flagged: the table counts it among the exact ones.
    EXPECT_TRUE(Judge(truth, cases[1].outcome).warned);
    EXPECT_FALSE(Judge(truth, cases[0].outcome).warned);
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
