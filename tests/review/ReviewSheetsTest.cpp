// The sheets under review without the window: which need a look and in what order, the roster,
// corrections written before they count, and the checks made before the window opens.
#include <gtest/gtest.h>

#include <ostream>

#include "batch/Corrections.h"
#include "batch/SheetWarnings.h"
#include "tests/support/ProgramRun.h"
#include "tools/review/ReviewSheets.h"
#include "tools/review/ReviewWindow.h"
#include "tools/review/Roster.h"

namespace marksheet {

// A failed expectation shows the error as a user would read it.
void PrintTo(const CorrectionsError& error, std::ostream* out) {
    *out << CorrectionsErrorMessage(error);
}

namespace {

using namespace marksheet::testing;  // scratch folders, whole files

SheetResult Record(std::string file, std::string number, const char* warning = nullptr, bool ok = true) {
    SheetResult r;
    r.file = std::move(file);
    r.status = ok ? SheetStatus::Ok : SheetStatus::Undecodable;
    r.number = ok ? std::move(number) : "";
    r.questions[0] = ok ? 'A' : 0;
    if (warning) {
        SheetWarning w;
        w.kind = *WarningKindFromCode(warning), w.question = 4, w.rows = {2, 3};
        r.warnings.push_back(w);
    }
    return r;
}

// A class list as the roster file gives it.
Roster ClassOf(std::string_view csv) {
    auto parsed = ParseRoster(csv, "class.csv");
    if (const auto* error = std::get_if<RosterError>(&parsed)) ADD_FAILURE() << error->detail;
    return std::holds_alternative<Roster>(parsed) ? std::get<Roster>(parsed) : Roster{};
}

std::vector<SheetResult> FourSheets() {
    return {Record("clean.jpg", "100000001"), Record("tie.jpg", "100000002", "tie"),
            Record("failed.txt", "", nullptr, false), Record("stranger.jpg", "999999999")};
}

TEST(ReviewSheets, NeedingALookComeFirstAndReviewedOnesLeaveThem) {
    ScratchFolder folder;
    ReviewSheets sheets(FourSheets(), ClassOf("number,name\n100000001,Ada\n100000002,Bo\n"));
    ASSERT_EQ(sheets.OpenCorrections((folder.path / "c.jsonl").string()), std::nullopt);
    // With the roster, stranger.jpg's number belongs to nobody.
    EXPECT_EQ(sheets.Order(SheetFilter::All), (std::vector<std::size_t>{1, 2, 3, 0}));
    EXPECT_EQ(sheets.Order(SheetFilter::NeedingLook), (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(sheets.Reasons(3), "number on no roster line");
    EXPECT_EQ(sheets.Reasons(1), "equal marks");
    EXPECT_EQ(sheets.Flagged(1).questions, (std::set<int>{4}));
    EXPECT_EQ(sheets.Flagged(3).numberColumns.size(), 9u);
    EXPECT_TRUE(sheets.Flagged(2).wholeSheet);
    EXPECT_EQ(sheets.RemainingCount(), 3u);
    EXPECT_EQ(sheets.NextNeedingLook(3), std::optional<std::size_t>(1));  // round to the start

    ASSERT_EQ(sheets.MarkReviewed(1), std::nullopt);
    ASSERT_EQ(sheets.SetNumber(3, "100000001"), std::nullopt);  // the number was misread: now a known one
    EXPECT_EQ(sheets.Order(SheetFilter::NeedingLook), (std::vector<std::size_t>{2}));
    EXPECT_EQ(sheets.Order(SheetFilter::Corrected), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(sheets.NextNeedingLook(2), std::nullopt);
    // Without a roster no number is unknown.
    ReviewSheets noRoster(FourSheets());
    EXPECT_EQ(noRoster.Order(SheetFilter::NeedingLook), (std::vector<std::size_t>{1, 2}));
}

// With a roster: the student of each sheet's current number, and for a number on no roster line the
// students one digit away (the likely misreadings), at most a few, in roster order.
TEST(ReviewSheets, RosterNamesTheSheetsAndOffersNearMatchesForAnUnknownNumber) {
    ScratchFolder folder;
    std::string csv =
        "number,name\n100000001,Ada Berg\n100000002,Bo Ek\n999999998,Emma Lind\n"
        "099999999,Cy Dahl\n123456789,Far Away\n";
    for (char d = '0'; d <= '7'; ++d) csv += std::string("99999") + d + "999,Many " + d + "\n";
    ReviewSheets sheets(FourSheets(), ClassOf(csv));
    ASSERT_EQ(sheets.OpenCorrections((folder.path / "c.jsonl").string()), std::nullopt);
    ASSERT_NE(sheets.Student(0), nullptr);
    EXPECT_EQ(sheets.Student(0)->name, "Ada Berg");
    EXPECT_EQ(sheets.Student(2), nullptr) << "a failed sheet has no number";
    EXPECT_EQ(sheets.Student(3), nullptr);
    EXPECT_TRUE(sheets.NearMatches(0).empty()) << "a known number needs no offer";
    const std::vector<const RosterEntry*> near = sheets.NearMatches(3);
    std::vector<std::string> names;
    for (const RosterEntry* student : near) names.push_back(student->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Emma Lind", "Cy Dahl", "Many 0", "Many 1"}));
    // Taking one is a number correction like any typed number: the sheet is named, offers no more.
    ASSERT_EQ(sheets.SetNumber(3, near[0]->number), std::nullopt);
    ASSERT_NE(sheets.Student(3), nullptr);
    EXPECT_EQ(sheets.Student(3)->name, "Emma Lind");
    EXPECT_TRUE(sheets.NearMatches(3).empty());
    EXPECT_FALSE(sheets.NeedsLook(3));
    // Without a roster nobody is named and nothing offered.
    ReviewSheets noRoster(FourSheets());
    EXPECT_EQ(noRoster.Student(0), nullptr);
    EXPECT_TRUE(noRoster.NearMatches(3).empty());
}

// "Not a student" takes a sheet out of those needing a look; taken back, it needs one again. Both are
// written, and a replay of the file ends where the window was.
TEST(ReviewSheets, NotAStudentNeedsNoLookUntilTakenBackAndReplays) {
    ScratchFolder folder;
    const std::string path = (folder.path / "c.jsonl").string();
    ReviewSheets sheets(FourSheets());
    ASSERT_EQ(sheets.OpenCorrections(path), std::nullopt);
    ASSERT_EQ(sheets.SetExcluded(2, true), std::nullopt);  // the failed one: a blank page
    ASSERT_EQ(sheets.SetExcluded(2, true), std::nullopt);  // again: nothing written
    ASSERT_EQ(sheets.SetExcluded(1, true), std::nullopt);
    EXPECT_TRUE(sheets.Excluded(2));
    EXPECT_EQ(sheets.Order(SheetFilter::NeedingLook), std::vector<std::size_t>{});
    EXPECT_EQ(sheets.Order(SheetFilter::Corrected), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(sheets.RemainingCount(), 0u);
    ASSERT_EQ(sheets.SetExcluded(1, false), std::nullopt);
    EXPECT_EQ(sheets.Order(SheetFilter::NeedingLook), (std::vector<std::size_t>{1}));

    const auto read = ReadCorrections(path);
    ASSERT_TRUE(std::holds_alternative<CorrectionsRead>(read));
    const std::vector<Correction>& made = std::get<CorrectionsRead>(read).corrections;
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].field, CorrectionField::Excluded);
    EXPECT_EQ(made[0].file, "failed.txt");
    EXPECT_EQ(made[0].was, "false");
    EXPECT_FALSE(made[2].excluded);
    EXPECT_EQ(made[2].was, "true");
    ReviewSheets again(FourSheets());
    EXPECT_TRUE(again.Replay(made).empty());
    EXPECT_TRUE(again.Excluded(2));
    EXPECT_FALSE(again.Excluded(1));
    EXPECT_EQ(again.Order(SheetFilter::NeedingLook), (std::vector<std::size_t>{1}));
}

TEST(ReviewSheets, EachCorrectionIsOnDiskBeforeItCountsAndReplaysTheSame) {
    ScratchFolder folder;
    const std::string path = (folder.path / "c.jsonl").string();
    ReviewSheets sheets(FourSheets());
    // No file open: the correction is refused and nothing changes.
    const auto refused = sheets.SetAnswer(1, 4, 'C');
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->problem, CorrectionsProblem::NotOpen);
    EXPECT_EQ(sheets.Current(1).questions[3], 0);
    EXPECT_FALSE(sheets.Corrected(1));
    ASSERT_EQ(sheets.OpenCorrections(path), std::nullopt);
    ASSERT_EQ(sheets.SetAnswer(1, 4, 'C'), std::nullopt);
    ASSERT_EQ(sheets.SetAnswer(1, 4, 'C'), std::nullopt);  // the same value again writes nothing
    ASSERT_EQ(sheets.SetAnswer(1, 1, 0), std::nullopt);
    ASSERT_EQ(sheets.MarkReviewed(1), std::nullopt);
    ASSERT_EQ(sheets.MarkReviewed(1), std::nullopt);

    const auto read = ReadCorrections(path);
    ASSERT_TRUE(std::holds_alternative<CorrectionsRead>(read));
    const std::vector<Correction>& made = std::get<CorrectionsRead>(read).corrections;
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].file, "tie.jpg");
    EXPECT_EQ(made[0].was, "null");
    EXPECT_EQ(made[1].was, R"("A")");
    EXPECT_FALSE(made[2].at.empty());

    ReviewSheets again(FourSheets());
    EXPECT_TRUE(again.Replay(made).empty());
    EXPECT_EQ(again.Current(1).questions[3], 'C');
    EXPECT_EQ(again.Current(1).questions[0], 0);
    EXPECT_EQ(again.AsRead(1).questions[0], 'A');
    EXPECT_TRUE(again.Reviewed(1));
    EXPECT_TRUE(again.Corrected(1));
}

TEST(ReviewStart, CorrectionsFileBesideTheResultsAndWhatStopsTheStart) {
    EXPECT_EQ(DefaultCorrectionsPath("marks/results.jsonl"), "marks/results.corrections.jsonl");
    EXPECT_EQ(DefaultCorrectionsPath("marks.d/results"), "marks.d/results.corrections.jsonl");
    EXPECT_EQ(DefaultCorrectionsPath(".results"), ".results.corrections.jsonl");

    ScratchFolder folder;
    const std::string results = (folder.path / "results.jsonl").string();
    WriteFile(
        results, R"({"file":"a.jpg","status":"ok","number":"123456789","questions":[)" + std::string("null") +
                     [] {
                         std::string rest;
                         for (int q = 1; q < 100; ++q) rest += ",null";
                         return rest;
                     }() +
                     "]}\n");
    std::vector<std::string> notes;
    auto started = StartReview({results}, "", "", notes);
    ASSERT_TRUE(std::holds_alternative<ReviewStart>(started)) << std::get<std::string>(started);
    EXPECT_EQ(std::get<ReviewStart>(started).correctionsPath,
              (folder.path / "results.corrections.jsonl").string());

    struct Case {
        const char* name;
        std::vector<std::string> results;
        std::string corrections, roster, says;
    };
    WriteFile(folder.path / "bad.jsonl", "{\"file\":\"a.jpg\"}\n");
    WriteFile(folder.path / "empty.csv", "name,number\n");
    const std::string nowhere = (folder.path / "gone" / "c.jsonl").string();
    const std::vector<Case> cases = {
        {"results missing", {(folder.path / "none.jsonl").string()}, "", "", "none.jsonl"},
        {"corrections with a bad line", {results}, (folder.path / "bad.jsonl").string(), "", "bad.jsonl:1:"},
        {"corrections onto the results", {results}, results, "", "is one of the results"},
        {"corrections in a folder that is not there",
         {results},
         nowhere,
         "",
         "cannot write the corrections to '" + nowhere + "': No such file or directory"},
        {"standard input without a corrections file", {"-"}, "", "", "--corrections"},
        {"roster without numbers", {results}, "", (folder.path / "empty.csv").string(), "no student in it"},
    };
    for (const Case& c : cases) {
        auto refused = StartReview(c.results, c.corrections, c.roster, notes);
        ASSERT_TRUE(std::holds_alternative<std::string>(refused)) << c.name;
        EXPECT_NE(std::get<std::string>(refused).find(c.says), std::string::npos)
            << c.name << ": " << std::get<std::string>(refused);
    }
    EXPECT_EQ(ReadFile(results).find("\"reviewed\""), std::string::npos) << "the results are untouched";
}

// The review takes the class list the scorer takes: the same file serves both.
TEST(Roster, TheScorersClassListGivesTheNumbersABadOneNamesItsLine) {
    ScratchFolder folder;
    WriteFile(folder.path / "class.csv",
              "\xEF\xBB\xBFname;number;class\r\n\"Berg, Anna\";123456789;3b\r\nBo;012345678;3b\r\n");
    const auto roster = ReadReviewRoster((folder.path / "class.csv").string());
    ASSERT_TRUE(std::holds_alternative<Roster>(roster)) << std::get<std::string>(roster);
    ASSERT_NE(std::get<Roster>(roster).Find("123456789"), nullptr);
    EXPECT_EQ(std::get<Roster>(roster).Find("123456789")->name, "Berg, Anna");
    EXPECT_NE(std::get<Roster>(roster).Find("012345678"), nullptr);

    WriteFile(folder.path / "bad.csv", "number,name\n123456789,Ann\n12345678,Bo\n");
    const auto bad = ReadReviewRoster((folder.path / "bad.csv").string());
    ASSERT_TRUE(std::holds_alternative<std::string>(bad));
    EXPECT_NE(std::get<std::string>(bad).find("line 3"), std::string::npos) << std::get<std::string>(bad);
}

}  // namespace
}  // namespace marksheet
