// The review window on a real X server with a window manager: a flagged sheet corrected with the
// server's own keys, the correction still there when the window is opened again, and the scorer
// applying it; a scan gone since it was read.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <ranges>

#include "batch/Corrections.h"
#include "tests/app/ServerInput.h"
#include "tests/support/PencilledScan.h"
#include "tests/support/ProgramRun.h"
#include "tools/review/ReviewWindow.h"

namespace fs = std::filesystem;

namespace marksheet::testing {
namespace {

// Makes a filled-in form with marksheet-form; gives what went wrong, or nothing.
QString MakeForm(const fs::path& folder, const std::string& name, const std::string& number,
                 const std::string& answers) {
    std::vector<std::string> args = {"--paper", "a4", "--dpi", "100", "--answers", answers, "-o", name};
    if (!number.empty()) args.insert(args.end(), {"--number", number});
    const ProgramRun run = RunProgram(MARKSHEET_FORM_PROGRAM, args, {.folder = folder});
    return run.status == 0 ? QString() : QString::fromStdString(run.err);
}

// Two fillings of one form laid over each other: the darker pixel of each, so a question answered
// differently in the two carries both marks (what a pupil who changed their mind leaves).
bool Overlay(const fs::path& a, const fs::path& b, const fs::path& out) {
    QImage first(QString::fromStdString(a.string())), second(QString::fromStdString(b.string()));
    if (first.isNull() || first.size() != second.size()) return false;
    first = first.convertToFormat(QImage::Format_RGB32);
    second = second.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&first);
    painter.setCompositionMode(QPainter::CompositionMode_Darken);
    painter.drawImage(0, 0, second);
    painter.end();
    return first.save(QString::fromStdString(out.string()), "PNG");
}

std::size_t LineCount(const fs::path& path) {
    const std::string text = ReadFile(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

class ReviewScreenTest : public QObject {
    Q_OBJECT

    ScratchFolder folder{"marksheet-review-test"};
    std::string results;

    std::unique_ptr<ReviewSheets> Start(const std::string& corrections = {}, const std::string& roster = {}) {
        std::vector<std::string> notes;
        auto started = StartReview({results}, corrections, roster, notes);
        if (auto* error = std::get_if<std::string>(&started)) {
            qWarning("%s", error->c_str());
            return nullptr;
        }
        return std::move(std::get<ReviewStart>(started).sheets);
    }

public:
    // The picture of the window for the documentation: the doubly marked sheet, its question 2
    // corrected. Gives the exit status.
    int Screenshot(const QString& path) {
        MakeSheets();
        if (results.empty()) return 1;
        // The doubly marked sheet as a candidate leaves it: a pencilled name, turned a little on the
        // glass, so that it is read prepared and shown as its own page.
        for (const auto& [name, answers] : {std::pair{"shot-a.png", "ABCDE"}, std::pair{"shot-b.png", "ACCDE"}}) {
            const ProgramRun form = RunProgram(MARKSHEET_FORM_PROGRAM,
                                               {"--paper", "a4", "--dpi", "150", "--number", "100000003",
                                                "--answers", answers, "-o", name},
                                               {.folder = folder.path});
            if (form.status != 0) return 1;
        }
        if (!Overlay(folder.path / "shot-a.png", folder.path / "shot-b.png", folder.path / "shot.png")) return 1;
        if (!WritePencilledScan(folder.path / "shot.png", folder.path / "s3.jpg", 150, "Anna Berg", 1.5).empty())
            return 1;
        const ProgramRun read = RunProgram(MARKSHEET_READ_PROGRAM, {"--format", "json", "s1.jpg", "s2.jpg", "s3.jpg"},
                                           {.folder = folder.path});
        WriteFile(folder.path / "shot.jsonl", read.out);
        results = (folder.path / "shot.jsonl").string();
        auto sheets = Start((folder.path / "shot.corrections.jsonl").string());
        if (!sheets) return 1;
        ReviewWindow window(*sheets);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return 1;
        window.ShowSheet(2);
        if (!QTest::qWaitFor([&] { return window.PictureReady(); }, 10000)) return 1;
        window.Reading()->setFocus();
        QTest::keyClick(window.Reading(), Qt::Key_C);
        QTest::keyClick(window.Reading(), Qt::Key_Left);
        QTest::qWait(200);
        return window.grab().save(path) ? 0 : 1;
    }

private:
    void MakeSheets() {
        // s1 reads cleanly; s2 has no number filled in (every number column flagged); s3 has two marks
        // on question 2.
        for (const auto& [name, number, answers] :
             std::vector<std::array<std::string, 3>>{{"s1.jpg", "100000001", "ABCDE"},
                                                     {"s2.jpg", "", "ABCDE"},
                                                     {"s3a.png", "100000003", "ABCDE"},
                                                     {"s3b.png", "100000003", "ACCDE"}}) {
            const QString failure = MakeForm(folder.path, name, number, answers);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        QVERIFY(Overlay(folder.path / "s3a.png", folder.path / "s3b.png", folder.path / "s3.png"));
        const ProgramRun read =
            RunProgram(MARKSHEET_READ_PROGRAM, {"--format", "json", "s1.jpg", "s2.jpg", "s3.png"},
                       {.folder = folder.path});
        QVERIFY2(read.status == 3, read.err.c_str());  // every sheet read, some with warnings
        WriteFile(folder.path / "results.jsonl", read.out);
        results = (folder.path / "results.jsonl").string();
        QVERIFY2(read.out.find("column_without_ink") != std::string::npos, read.out.c_str());
        // Two full marks in one question: equally dark, a tie (or a double mark should one be lighter).
        const std::string s3 = read.out.substr(read.out.find("\"s3.png\""));
        QVERIFY2(s3.find(R"("question":2)") != std::string::npos, s3.c_str());
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(ServerInput().Usable(), "the X server offers no test extension for real keys and clicks");
        MakeSheets();
        QVERIFY(!results.empty());
    }

    // Opened on the results: the flagged sheets first. The number typed with the keyboard into the
    // flagged sheet, a box clicked, Enter: on to the next flagged sheet. Closed and opened again, the
    // corrections are there; the scorer applies them.
    void correctionTypedSurvivesReopeningAndIsScored() {
        const fs::path corrections = folder.path / "results.corrections.jsonl";
        fs::remove(corrections);
        {
            auto sheets = Start();
            QVERIFY(sheets);
            ReviewWindow window(*sheets);
            window.show();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QCOMPARE(window.Remaining()->text(), QStringLiteral("2 of 3 sheets need a look"));
            QCOMPARE(window.Shown(), std::optional<std::size_t>(1));  // s2, the first needing a look
            QVERIFY(QTest::qWaitFor([&] { return window.PictureReady(); }, 10000));
            QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == window.Reading(); }));
            QCOMPARE(window.Reading()->Focus().kind, ReadingField::Kind::NumberDigit);

            // Zoomed in close, the scan itself shows at its own resolution; fitted, the canvas.
            window.Picture()->Zoom(3);
            QTRY_VERIFY_WITH_TIMEOUT(window.Picture()->ShowsScan(), 10000);
            window.Picture()->Zoom(0);
            QVERIFY(!window.Picture()->ShowsScan());

            ServerInput input;
            QVERIFY(input.Type("123456789"));
            QTRY_COMPARE(sheets->Current(1).number, std::string("123456789"));
            // A click on question 3's box D in the picture sets that answer.
            const std::optional<QPoint> box = window.Picture()->AnswerBoxPoint(3, 'D');
            QVERIFY(box);
            QTest::mouseClick(window.Picture(), Qt::LeftButton, {}, *box);
            QCOMPARE(sheets->Current(1).questions[2], 'D');
            QVERIFY(input.Enter());
            QTRY_VERIFY(sheets->Reviewed(1));
            // On to s3, its doubly marked question 2 focused (the tie gave the upper B); C typed, Enter.
            QTRY_COMPARE(window.Shown(), std::optional<std::size_t>(2));
            QCOMPARE(window.Reading()->Focus(),
                     (ReadingField{.kind = ReadingField::Kind::Question, .index = 2}));
            QCOMPARE(sheets->Current(2).questions[1], 'B');
            QVERIFY(input.Type("c"));
            QTRY_COMPARE(sheets->Current(2).questions[1], 'C');
            QVERIFY(input.Enter());
            QTRY_COMPARE(window.Remaining()->text(), QStringLiteral("0 of 3 sheets need a look"));
            // The filter: nothing needs a look now; two sheets were corrected or reviewed.
            window.Filter()->setCurrentIndex(1);
            QCOMPARE(window.List()->model()->rowCount(), 0);
            window.Filter()->setCurrentIndex(2);
            QCOMPARE(window.List()->model()->rowCount(), 2);
            // Every correction is on disk before the window closes.
            // number, question 3, reviewed; question 2, reviewed
            QVERIFY2(LineCount(corrections) == 5u, ReadFile(corrections).c_str());
        }
        {
            auto sheets = Start();
            QVERIFY(sheets);
            QCOMPARE(sheets->Current(1).number, std::string("123456789"));
            QCOMPARE(sheets->Current(1).questions[2], 'D');
            QCOMPARE(sheets->Current(2).questions[1], 'C');
            QCOMPARE(sheets->RemainingCount(), 0u);
            ReviewWindow window(*sheets);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(window.Remaining()->text(), QStringLiteral("0 of 3 sheets need a look"));
            const QString row = window.List()->model()->index(1, 0).data().toString();
            QVERIFY2(row.contains(QStringLiteral("(corrected)")), qPrintable(row));
        }
        const ProgramRun score = RunProgram(
            MARKSHEET_SCORE_PROGRAM, {"--key", "ABCDE", "--corrections", corrections.string(), results},
            {.folder = folder.path});
        QVERIFY2(score.status == 0, score.err.c_str());
        QCOMPARE(QString::fromStdString(score.out),
                 QStringLiteral("s1.jpg\t100000001\t5/5\ns2.jpg\t123456789\t4/5\ns3.png\t100000003\t4/5\n"));
    }

    // A scan moved away after reading: the window says so and still takes corrections.
    void scanGoneShowsANoteAndCorrectionsStillWork() {
        const fs::path corrections = folder.path / "moved.corrections.jsonl";
        fs::remove(corrections);
        fs::rename(folder.path / "s3.png", folder.path / "s3-moved.png");
        auto sheets = Start(corrections.string());
        QVERIFY(sheets);
        ReviewWindow window(*sheets);
        window.show();
        // Active, not only shown: where the keyboard's focus ends is checked below, and a window the
        // window manager has not yet made active has none.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.ShowSheet(2);
        QTRY_VERIFY(window.PictureReady());
        QTRY_VERIFY(window.Note()->isVisible());
        QVERIFY2(window.Note()->text().contains(QStringLiteral("cannot be read now")),
                 qPrintable(window.Note()->text()));
        window.Reading()->setFocus();
        QTest::keyClick(window.Reading(), Qt::Key_E);
        QCOMPARE(sheets->Current(2).questions[1], 'E');
        QTest::keyClick(window.Reading(), Qt::Key_Left);
        QTest::keyClick(window.Reading(), Qt::Key_Delete);
        QCOMPARE(sheets->Current(2).questions[1], '\0');
        // Tab and the arrows move between fields, five questions to a row; Tab stays in the reading.
        const auto question = [&](int n) {
            return ReadingField{.kind = ReadingField::Kind::Question, .index = n};
        };
        QCOMPARE(window.Reading()->Focus(), question(3));
        for (const auto& [key, to] : std::vector<std::pair<Qt::Key, int>>{{Qt::Key_Tab, 4},
                                                                          {Qt::Key_Down, 9},
                                                                          {Qt::Key_Up, 4},
                                                                          {Qt::Key_Backtab, 3},
                                                                          {Qt::Key_Right, 4}}) {
            QTest::keyClick(window.Reading(), key,
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QCOMPARE(window.Reading()->Focus(), question(to));
        }
        QCOMPARE(QApplication::focusWidget(), window.Reading());
        QCOMPARE(LineCount(corrections), 2u);
        fs::rename(folder.path / "s3-moved.png", folder.path / "s3.png");
    }

    // With a roster: names beside the files; s3's number is on no line, and of its near matches the
    // third is taken with Alt+3, written as a typed number would be. Ctrl+X marks s2 not a student
    // (it needs no look any more), and again takes that back.
    void rosterNamesNearMatchesAndNotAStudent() {
        const fs::path corrections = folder.path / "roster.corrections.jsonl";
        fs::remove(corrections);
        WriteFile(folder.path / "class.csv",
                  "number,name\n100000001,Ada Berg\n100000002,Bo Ek\n100000004,Emma Lind\n");
        auto sheets = Start(corrections.string(), (folder.path / "class.csv").string());
        QVERIFY(sheets);
        ReviewWindow window(*sheets);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto row = [&](std::size_t sheet) {
            const auto found =
                std::find_if(std::views::iota(0, window.List()->model()->rowCount()).begin(),
                             std::views::iota(0, window.List()->model()->rowCount()).end(), [&](int r) {
                                 return window.List()->model()->index(r, 0).data().toString().contains(
                                     QString::fromStdString(sheets->AsRead(sheet).file));
                             });
            return window.List()->model()->index(*found, 0).data().toString();
        };
        QVERIFY2(row(0).contains(QStringLiteral("s1.jpg  Ada Berg")), qPrintable(row(0)));
        QCOMPARE(window.Remaining()->text(), QStringLiteral("2 of 3 sheets need a look"));

        window.ShowSheet(2);
        QVERIFY(window.NearMatches()->isVisible());
        QVERIFY2(window.NearMatches()->text().contains(QStringLiteral("Alt+3: use Emma Lind 100000004")),
                 qPrintable(window.NearMatches()->text()));
        window.Reading()->setFocus();
        QTest::keyClick(window.Reading(), Qt::Key_3, Qt::AltModifier);
        QCOMPARE(sheets->Current(2).number, std::string("100000004"));
        QVERIFY(!window.NearMatches()->isVisible());
        QVERIFY2(row(2).contains(QStringLiteral("s3.png  Emma Lind")), qPrintable(row(2)));
        // Its number on the roster now, the sheet offers nothing: Alt+1 does not change it again.
        QTest::keyClick(window.Reading(), Qt::Key_1, Qt::AltModifier);
        QCOMPARE(sheets->Current(2).number, std::string("100000004"));

        window.ShowSheet(1);
        QTest::keyClick(window.Reading(), Qt::Key_X, Qt::ControlModifier);
        QVERIFY(sheets->Excluded(1));
        QVERIFY2(row(1).contains(QStringLiteral("not a student")), qPrintable(row(1)));
        QCOMPARE(window.Remaining()->text(), QStringLiteral("1 of 3 sheets need a look"));
        window.ShowSheet(1);
        QTest::keyClick(window.Reading(), Qt::Key_X, Qt::ControlModifier);
        QVERIFY(!sheets->Excluded(1));
        QCOMPARE(window.Remaining()->text(), QStringLiteral("2 of 3 sheets need a look"));

        const std::string written = ReadFile(corrections);
        QCOMPARE(LineCount(corrections), 3u);
        QVERIFY2(written.find(R"("number":"100000004")") != std::string::npos &&
                     written.find(R"("was":"100000003")") != std::string::npos,
                 written.c_str());
        QVERIFY2(written.find(R"({"at":)") != std::string::npos &&
                     written.find(R"("excluded":true,"file":"s2.jpg","page":null,"was":false})") !=
                         std::string::npos &&
                     written.find(R"("excluded":false,"file":"s2.jpg","page":null,"was":true})") !=
                         std::string::npos,
                 written.c_str());
    }

    // The window opens at the size it was closed at, kept in the settings (a scratch folder here).
    void windowSizeIsKeptBetweenRuns() {
        QSettings(QStringLiteral("Marksheet"), QStringLiteral("marksheet-review")).clear();
        auto sheets = Start((folder.path / "size.corrections.jsonl").string());
        QVERIFY(sheets);
        const QSize chosen(1010, 640);
        {
            ReviewWindow window(*sheets);
            QVERIFY(window.size() != chosen);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(chosen);
            QTRY_COMPARE(window.size(), chosen);
            window.close();
        }
        ReviewWindow again(*sheets);
        QCOMPARE(again.size(), chosen);
    }

    // A sheet read prepared (a pencilled name, the page turned on the glass) shows the candidate's own
    // page, straightened: the name field as written, where the readers' canvas has blank paper; the
    // grids still land on the boxes (a click on one sets it).
    void preparedSheetShowsTheCandidatesOwnPage() {
        constexpr double Dpi = 150;
        const ProgramRun form = RunProgram(MARKSHEET_FORM_PROGRAM,
                                           {"--paper", "a4", "--dpi", "150", "--number", "100000007",
                                            "--answers", "ABCDE", "-o", "named-form.png"},
                                           {.folder = folder.path});
        QVERIFY2(form.status == 0, form.err.c_str());
        const std::string written =
            WritePencilledScan(folder.path / "named-form.png", folder.path / "named.jpg", Dpi, "Anna Berg", 2);
        QVERIFY2(written.empty(), written.c_str());
        const ProgramRun read = RunProgram(MARKSHEET_READ_PROGRAM,
                                           {"--prepare", "always", "--format", "json", "named.jpg"},
                                           {.folder = folder.path});
        QVERIFY2(read.status == 0, read.err.c_str());
        WriteFile(folder.path / "named.jsonl", read.out);
        std::vector<std::string> notes;
        auto started = StartReview({(folder.path / "named.jsonl").string()},
                                   (folder.path / "named.corrections.jsonl").string(), "", notes);
        QVERIFY(std::holds_alternative<ReviewStart>(started));
        ReviewSheets& sheets = *std::get<ReviewStart>(started).sheets;
        ReviewWindow window(sheets);
        window.resize(1100, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.ShowSheet(0);
        QTRY_VERIFY_WITH_TIMEOUT(window.PictureReady(), 10000);
        QVERIFY(window.Picture()->ShowsOwnPage());

        const QImage shown = window.Picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect field = window.Picture()->OnWidget(NameFieldOnCanvas(Dpi)) & shown.rect();
        QVERIFY2(field.width() > 20 && field.height() > 10, "the name field is not in view");
        long long marked = 0;
        for (int y = field.top(); y <= field.bottom(); ++y)
            for (int x = field.left(); x <= field.right(); ++x) marked += qGray(shown.pixel(x, y)) < 200;
        const double share = static_cast<double>(marked) / (static_cast<double>(field.width()) * field.height());
        QVERIFY2(share > 0.02, qPrintable(QStringLiteral("the name field shows blank: %1 of it marked").arg(share)));

        const std::optional<QPoint> box = window.Picture()->AnswerBoxPoint(4, 'B');
        QVERIFY(box);
        QTest::mouseClick(window.Picture(), Qt::LeftButton, {}, *box);
        QCOMPARE(sheets.Current(0).questions[3], 'B');
    }

    // A corrections file with a bad line in it is left for a person to mend: the review does not start.
    void badCorrectionsFileStopsTheStart() {
        const fs::path corrections = folder.path / "bad.corrections.jsonl";
        WriteFile(corrections, "{\"file\":\"s1.jpg\",\"question\":1}\n");
        std::vector<std::string> notes;
        auto started = StartReview({results}, corrections.string(), "", notes);
        QVERIFY(std::holds_alternative<std::string>(started));
        QVERIFY(std::get<std::string>(started).find("bad.corrections.jsonl:1:") != std::string::npos);
        QCOMPARE(LineCount(corrections), 1u);
    }
};

}  // namespace marksheet::testing

int main(int argc, char* argv[]) {
    // The window keeps its size in the user's settings: here in a scratch folder, never the user's.
    marksheet::testing::ScratchFolder settings{"marksheet-review-settings"};
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings.path.string()));
    QApplication app(argc, argv);
    marksheet::testing::ReviewScreenTest test;
    // --screenshot=FILE.png: the documentation's picture of the window instead of the tests.
    if (argc == 2 && QString::fromLocal8Bit(argv[1]).startsWith(QStringLiteral("--screenshot=")))
        return test.Screenshot(QString::fromLocal8Bit(argv[1]).mid(13));
    return QTest::qExec(&test, argc, argv);
}

#include "ReviewScreenTest.moc"
