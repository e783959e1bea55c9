// The corrections file: lines written and read back, bad lines named, a crash's half-written line,
// and corrections applied to the records in order.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "batch/Corrections.h"
#include "tests/support/ProgramRun.h"

namespace marksheet {

// A failed expectation shows the error as a user would read it.
void PrintTo(const CorrectionsError& error, std::ostream* out) {
    *out << CorrectionsErrorMessage(error);
}

namespace {

using namespace marksheet::testing;  // scratch folders, whole files

// Builds a question correction, where letter 0 stands for a blank. It is the only builder that
// sets a timestamp, so round trips also check `at`.
Correction Question(std::string file, int question, char letter, std::optional<double> page = {}) {
    Correction c;
    c.file = std::move(file), c.page = page, c.field = CorrectionField::Question;
    c.question = question, c.letter = letter, c.at = "2026-03-01T09:15:02+01:00";
    return c;
}
Correction Number(std::string file, std::string number) {
    Correction c;
    c.file = std::move(file), c.field = CorrectionField::Number, c.number = std::move(number);
    return c;
}
Correction Reviewed(std::string file, std::optional<double> page = {}) {
    Correction c;
    c.file = std::move(file), c.page = page, c.field = CorrectionField::Reviewed;
    return c;
}

// Defaults to excluding the sheet; passing false builds a correction that takes an earlier
// exclusion back.
Correction Excluded(std::string file, bool excluded = true, std::optional<double> page = {}) {
    Correction c;
    c.file = std::move(file), c.page = page, c.field = CorrectionField::Excluded, c.excluded = excluded;
    return c;
}

// Builds a record as read, with a fixed number and answers only for questions 1 and 2. These are
// stored at index 0 and 1, since questions count from 1. Pages are ints here but doubles in a
// correction.
SheetResult Record(std::string file, std::optional<int> page = {}) {
    SheetResult record;
    record.file = std::move(file);
    record.number = "111111111";
    record.page = page;
    record.questions[0] = 'A';
    record.questions[1] = 'B';
    return record;
}

// Every kind of correction, written as one line and parsed back, must give the same fields. This
// includes was, the earlier value kept as raw JSON text such as "E", null, false or true.
TEST(CorrectionLines, EveryKindReadsBackAsWritten) {
    Correction blank = Question("scans/s1.jpg", 100, 0, 3);
    blank.was = R"("E")";
    Correction number = Number("naïve/s2.png", "012345678");
    number.was = "null";
    Correction reviewed = Reviewed("a \"quoted\" name.jpg");
    reviewed.was = "false";
    Correction excluded = Excluded("stack.pdf#page=2", true, 2);
    excluded.was = "false";
    Correction included = Excluded("s.jpg", false);
    included.was = "true";
    // The set mixes a plain question, a blank letter with a page, and a nine-digit number starting
    // with zero. It also has a non-ASCII name, a name with quotes, and exclusion both ways.
    for (const Correction& c : {Question("s.jpg", 1, 'C'), blank, number, reviewed, excluded, included}) {
        const std::string line = CorrectionLine(c);
        // Each correction must stay on one line, since the file holds one correction per line,
        // even with quotes in the file name.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        const auto parsed = ParseCorrection(line, "here:1");
        ASSERT_TRUE(std::holds_alternative<Correction>(parsed))
            << line << ": " << CorrectionsErrorMessage(std::get<CorrectionsError>(parsed));
        const Correction& back = std::get<Correction>(parsed);
        EXPECT_EQ(back.file, c.file) << line;
        EXPECT_EQ(back.page, c.page) << line;
        EXPECT_EQ(back.field, c.field) << line;
        EXPECT_EQ(back.question, c.question) << line;
        EXPECT_EQ(back.letter, c.letter) << line;
        EXPECT_EQ(back.number, c.number) << line;
        EXPECT_EQ(back.excluded, c.excluded) << line;
        EXPECT_EQ(back.was, c.was) << line;
        EXPECT_EQ(back.at, c.at) << line;
    }
    // The blank is written as null, as the results write a question without a letter.
    EXPECT_NE(CorrectionLine(blank).find(R"("letter":null)"), std::string::npos) << CorrectionLine(blank);
    // A single picture's sheet has a null page, as every other correction writes it.
    EXPECT_EQ(CorrectionLine(included),
              R"({"at":"","excluded":false,"file":"s.jpg","page":null,"was":true})");
    // A line written before sheets could be left out reads as it did.
    const auto older = ParseCorrection(
        R"({"file":"a.jpg","page":null,"reviewed":true,"was":false,"at":"2026-03-01T09:15:07+01:00"})",
        "old:1");
    // The older line puts at last, while CorrectionLine writes keys in alphabetical order, so the
    // parser must accept any key order.
    ASSERT_TRUE(std::holds_alternative<Correction>(older));
    EXPECT_EQ(std::get<Correction>(older).field, CorrectionField::Reviewed);
}

// Each case is one bad line and a phrase its error detail must contain, naming the rule broken.
// Examples are a question outside 1 to 100, a letter outside upper-case A to E, or a number that
// is not a nine-digit string.
TEST(CorrectionLines, BadLinesAreNamedWithFileAndLine) {
    struct Case {
        const char* name;
        std::string line, says;
    };
    const std::vector<Case> cases = {
        {"not JSON", R"({"file":"a.jpg",)", "not a JSON correction"},
        {"an array", R"(["a.jpg"])", "not a JSON object"},
        {"no file", R"({"page":null,"question":1,"letter":"A"})", "'file'"},
        {"nothing set", R"({"file":"a.jpg","page":null})", "exactly one of"},
        {"two things set", R"({"file":"a.jpg","question":1,"letter":"A","reviewed":true})", "exactly one of"},
        {"question 0", R"({"file":"a.jpg","question":0,"letter":"A"})", "question number from 1 to 100"},
        {"question 101", R"({"file":"a.jpg","question":101,"letter":"A"})", "question number from 1 to 100"},
        {"question 1.5", R"({"file":"a.jpg","question":1.5,"letter":"A"})", "question number"},
        {"letter F", R"({"file":"a.jpg","question":1,"letter":"F"})", "letter A to E"},
        {"letter lower case", R"({"file":"a.jpg","question":1,"letter":"a"})", "letter A to E"},
        {"no letter", R"({"file":"a.jpg","question":1})", "no 'letter'"},
        {"short number", R"({"file":"a.jpg","number":"12345678"})", "9 digits"},
        {"number with a letter", R"({"file":"a.jpg","number":"12345678x"})", "9 digits"},
        {"number as a number", R"({"file":"a.jpg","number":123456789})", "9 digits"},
        {"reviewed false", R"({"file":"a.jpg","reviewed":false})", "'reviewed' is not true"},
        {"page a string", R"({"file":"a.jpg","page":"2","reviewed":true})", "'page'"},
        {"excluded a string", R"({"file":"a.jpg","excluded":"true"})",
         "'excluded' is neither true nor false"},
        {"excluded a number", R"({"file":"a.jpg","excluded":1})", "'excluded' is neither true nor false"},
        {"excluded null", R"({"file":"a.jpg","excluded":null})", "'excluded' is neither true nor false"},
        {"excluded and reviewed", R"({"file":"a.jpg","excluded":true,"reviewed":true})", "exactly one of"},
    };
    // One scratch folder serves all cases, and each case overwrites the same file.
    ScratchFolder folder;
    for (const Case& c : cases) {
        // The bad line sits between two good ones: the whole file is refused, line 2 named.
        const auto path = folder.path / "fixes.jsonl";
        WriteFile(path, CorrectionLine(Reviewed("x.jpg")) + "\n" + c.line + "\n" +
                            CorrectionLine(Reviewed("y.jpg")) + "\n");
        const auto read = ReadCorrections(path.string());
        ASSERT_TRUE(std::holds_alternative<CorrectionsError>(read)) << c.name;
        const CorrectionsError& error = std::get<CorrectionsError>(read);
        EXPECT_EQ(error.problem, CorrectionsProblem::BadLine) << c.name;
        EXPECT_EQ(error.place, path.string() + ":2") << c.name;
        EXPECT_NE(error.detail.find(c.says), std::string::npos) << c.name << ": " << error.detail;
        // For example, for the array case the message is the path, then ":2: ", then a detail
        // containing "not a JSON object".
        EXPECT_EQ(CorrectionsErrorMessage(error), path.string() + ":2: " + error.detail) << c.name;
    }
}

TEST(CorrectionsFile, ReadsInFileOrderPassingBlankLines) {
    ScratchFolder folder;
    const auto path = folder.path / "fixes.jsonl";
    // The file's lines are: 1, the question ending in CRLF; 2, empty; 3, two spaces; 4, the
    // number; 5, the review. Empty and space-only lines are passed over, so the kept line numbers
    // are 1, 4 and 5.
    WriteFile(path, CorrectionLine(Question("a.jpg", 3, 'D')) + "\r\n\n  \n" +
                        CorrectionLine(Number("a.jpg", "987654321")) + "\n" +
                        CorrectionLine(Reviewed("b.jpg")) + "\n");
    const auto read = ReadCorrections(path.string());
    ASSERT_TRUE(std::holds_alternative<CorrectionsRead>(read))
        << CorrectionsErrorMessage(std::get<CorrectionsError>(read));
    const CorrectionsRead& r = std::get<CorrectionsRead>(read);
    ASSERT_EQ(r.corrections.size(), 3u);
    EXPECT_EQ(r.corrections[0].field, CorrectionField::Question);
    EXPECT_EQ(r.corrections[1].field, CorrectionField::Number);
    EXPECT_EQ(r.corrections[2].file, "b.jpg");
    // lines holds each kept correction's line number, parallel to corrections.
    EXPECT_EQ(r.lines, (std::vector<std::size_t>{1, 4, 5}));
    EXPECT_TRUE(r.notes.empty());
}

TEST(CorrectionsFile, MissingFileOrFolderIsAnError) {
    ScratchFolder folder;
    const std::string none = (folder.path / "none.jsonl").string();
    const auto missing = ReadCorrections(none);
    ASSERT_TRUE(std::holds_alternative<CorrectionsError>(missing));
    const CorrectionsError& notThere = std::get<CorrectionsError>(missing);
    EXPECT_EQ(notThere.problem, CorrectionsProblem::CannotRead);
    EXPECT_EQ(notThere.systemError, ENOENT);
    EXPECT_EQ(CorrectionsErrorMessage(notThere),
              none + ": cannot read the corrections: No such file or directory");

    // A folder gets its own problem, IsFolder, with a fixed reason instead of a system one.
    const auto isFolder = ReadCorrections(folder.path.string());
    ASSERT_TRUE(std::holds_alternative<CorrectionsError>(isFolder));
    EXPECT_EQ(std::get<CorrectionsError>(isFolder).problem, CorrectionsProblem::IsFolder);
    EXPECT_EQ(CorrectionsErrorMessage(std::get<CorrectionsError>(isFolder)),
              folder.path.string() + ": cannot read the corrections: it is a folder");
}

// The writing side's messages are the reason alone: the review puts the file's name before it.
TEST(CorrectionsFile, WritingFailuresAreReportedNotTakenForSuccess) {
    ScratchFolder folder;
    CorrectionsFile never;
    const auto unopened = never.Append(Reviewed("a.jpg"));
    ASSERT_TRUE(unopened.has_value()) << "an append with no file open wrote nothing";
    EXPECT_EQ(unopened->problem, CorrectionsProblem::NotOpen);
    EXPECT_EQ(CorrectionsErrorMessage(*unopened), "the corrections file is not open");

    CorrectionsFile nowhere;
    // Opening in a folder that does not exist fails with ENOENT. Afterwards the object reports not
    // open and still refuses appends, so a failed open leaves no half-open state.
    const auto refused = nowhere.Open((folder.path / "no folder" / "fixes.jsonl").string());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->problem, CorrectionsProblem::CannotOpen);
    EXPECT_EQ(refused->systemError, ENOENT);
    EXPECT_EQ(CorrectionsErrorMessage(*refused), "No such file or directory");
    EXPECT_FALSE(nowhere.IsOpen());
    const auto after = nowhere.Append(Reviewed("a.jpg"));
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->problem, CorrectionsProblem::NotOpen);

    // The same object may be opened again after a failure; opening a folder fails with the
    // system's "Is a directory".
    const auto onFolder = nowhere.Open(folder.path.string());
    ASSERT_TRUE(onFolder.has_value());
    EXPECT_EQ(onFolder->problem, CorrectionsProblem::CannotOpen);
    EXPECT_EQ(CorrectionsErrorMessage(*onFolder), "Is a directory");
}

TEST(CorrectionsFile, EachAppendIsOnDiskAtOnceAndReadsBack) {
    ScratchFolder folder;
    const std::string path = (folder.path / "fixes.jsonl").string();
    // Open creates the file when it is missing; here it does not exist yet.
    CorrectionsFile file;
    ASSERT_EQ(file.Open(path), std::nullopt);
    ASSERT_EQ(file.Append(Question("a.jpg", 7, 'E')), std::nullopt);
    // Read while the file is still open: nothing waits in a buffer for a close that a crash never does.
    auto read = ReadCorrections(path);
    ASSERT_TRUE(std::holds_alternative<CorrectionsRead>(read));
    ASSERT_EQ(std::get<CorrectionsRead>(read).corrections.size(), 1u);
    ASSERT_EQ(file.Append(Reviewed("a.jpg")), std::nullopt);
    read = ReadCorrections(path);
    ASSERT_EQ(std::get<CorrectionsRead>(read).corrections.size(), 2u);

    // A second session appends after the first one's lines.
    CorrectionsFile again;
    ASSERT_EQ(again.Open(path), std::nullopt);
    ASSERT_EQ(again.Append(Number("a.jpg", "123123123")), std::nullopt);
    read = ReadCorrections(path);
    ASSERT_TRUE(std::holds_alternative<CorrectionsRead>(read));
    EXPECT_EQ(std::get<CorrectionsRead>(read).corrections.size(), 3u);
}

TEST(CorrectionsFile, HalfWrittenLastLineIsLeftOutWithANoteAndCutBeforeTheNextAppend) {
    ScratchFolder folder;
    const std::string path = (folder.path / "fixes.jsonl").string();
    const std::string whole = CorrectionLine(Question("a.jpg", 1, 'B')) + "\n";
    const std::string next = CorrectionLine(Question("a.jpg", 2, 'C'));
    // The file holds one whole line with its line end, then the first half of a second line with
    // none. For example, if the second line is 60 bytes, only 30 are written.
    WriteFile(path, whole + next.substr(0, next.size() / 2));

    auto read = ReadCorrections(path);
    ASSERT_TRUE(std::holds_alternative<CorrectionsRead>(read))
        << CorrectionsErrorMessage(std::get<CorrectionsError>(read));
    EXPECT_EQ(std::get<CorrectionsRead>(read).corrections.size(), 1u);
    ASSERT_EQ(std::get<CorrectionsRead>(read).notes.size(), 1u);
    EXPECT_NE(std::get<CorrectionsRead>(read).notes[0].find(":2: a half-written last line"),
              std::string::npos)
        << std::get<CorrectionsRead>(read).notes[0];

    // Reopened after the crash: the fragment goes, so the next line is not glued to it.
    CorrectionsFile file;
    ASSERT_EQ(file.Open(path), std::nullopt);
    ASSERT_EQ(file.Append(Question("a.jpg", 3, 'D')), std::nullopt);
    read = ReadCorrections(path);
    ASSERT_TRUE(std::holds_alternative<CorrectionsRead>(read))
        << CorrectionsErrorMessage(std::get<CorrectionsError>(read));
    const CorrectionsRead& r = std::get<CorrectionsRead>(read);
    EXPECT_TRUE(r.notes.empty());
    ASSERT_EQ(r.corrections.size(), 2u);
    // The second correction is question 3; question 2's fragment is gone, not merged into it.
    EXPECT_EQ(r.corrections[1].question, 3);
}

TEST(CorrectionsFile, WholeLastLineWithoutItsEndIsKept) {
    ScratchFolder folder;
    const std::string path = (folder.path / "fixes.jsonl").string();
    // A last line that is whole but lacks its line end is kept with no note, unlike the fragment
    // above.
    WriteFile(path, CorrectionLine(Question("a.jpg", 1, 'B')));  // written by hand, no line end
    auto read = ReadCorrections(path);
    ASSERT_TRUE(std::holds_alternative<CorrectionsRead>(read));
    EXPECT_EQ(std::get<CorrectionsRead>(read).corrections.size(), 1u);
    EXPECT_TRUE(std::get<CorrectionsRead>(read).notes.empty());
    // Appending after such a line must still give two corrections on reading, so the new line is
    // not glued onto the old one.
    CorrectionsFile file;
    ASSERT_EQ(file.Open(path), std::nullopt);
    ASSERT_EQ(file.Append(Reviewed("a.jpg")), std::nullopt);
    read = ReadCorrections(path);
    ASSERT_TRUE(std::holds_alternative<CorrectionsRead>(read))
        << CorrectionsErrorMessage(std::get<CorrectionsError>(read));
    EXPECT_EQ(std::get<CorrectionsRead>(read).corrections.size(), 2u);
}

TEST(ApplyCorrections, InFileOrderTheLastForAFieldWins) {
    std::vector<SheetResult> records = {Record("a.jpg"), Record("b.jpg")};
    SheetWarning tie;
    tie.kind = SheetWarning::Kind::Tie, tie.question = 2, tie.rows = {2, 3};
    records[1].warnings.push_back(tie);
    // For b.jpg, question 2 goes C then D, ending D, and the number goes 222222222 then 333333333,
    // ending at the latter. Question 1 becomes blank (letter 0), and then the sheet is marked
    // reviewed.
    const std::vector<Correction> corrections = {
        Question("b.jpg", 2, 'C'), Number("b.jpg", "222222222"), Question("b.jpg", 2, 'D'),
        Question("b.jpg", 1, 0),   Number("b.jpg", "333333333"), Reviewed("b.jpg"),
    };
    const CorrectionsOutcome outcome = ApplyCorrections(records, corrections);
    // applied counts every correction that found its sheet, six here, not the four fields changed.
    EXPECT_EQ(outcome.applied, 6u);
    EXPECT_TRUE(outcome.unknown.empty());
    EXPECT_EQ(records[1].questions[0], 0);
    EXPECT_EQ(records[1].questions[1], 'D');
    EXPECT_EQ(records[1].number, "333333333");
    EXPECT_TRUE(records[1].reviewed);
    EXPECT_FALSE(NeedsALook(records[1])) << "a reviewed sheet no longer needs a look";
    // The other sheet is untouched.
    EXPECT_EQ(records[0].questions[1], 'B');
    EXPECT_FALSE(records[0].reviewed);
    // What the report lists: the sheet, its corrected questions once each, the values as read.
    ASSERT_EQ(outcome.sheets.size(), 1u);
    EXPECT_EQ(outcome.sheets[0].record, 1u);
    // Question 2 was corrected twice and before question 1, yet the list is {1, 2}: each question
    // once, in ascending order.
    EXPECT_EQ(outcome.sheets[0].questions, (std::vector<int>{1, 2}));
    // readQuestions and readNumber keep the values before any correction: 'B' for question 2 and
    // the original number.
    EXPECT_EQ(outcome.sheets[0].readQuestions[1], 'B');
    EXPECT_EQ(outcome.sheets[0].readNumber, "111111111");
    EXPECT_TRUE(outcome.sheets[0].reviewed);
}

// The last "not a student" for a sheet wins: false takes an earlier true back. The sheet stays in the
// records: leaving it out is the caller's.
TEST(ApplyCorrections, TheLastExcludedForASheetWins) {
    std::vector<SheetResult> records = {Record("a.jpg"), Record("b.jpg"), Record("c.jpg")};
    // a is excluded once. b is excluded then taken back, ending false. c is taken back first then
    // excluded, ending true.
    const CorrectionsOutcome outcome =
        ApplyCorrections(records, {Excluded("a.jpg"), Excluded("b.jpg"), Excluded("b.jpg", false),
                                   Excluded("c.jpg", false), Excluded("c.jpg")});
    EXPECT_EQ(records.size(), 3u);
    // There is one outcome entry per sheet, here a, b and c, even for the sheets corrected twice.
    ASSERT_EQ(outcome.sheets.size(), 3u);
    EXPECT_TRUE(outcome.sheets[0].excluded);
    EXPECT_FALSE(outcome.sheets[1].excluded);
    EXPECT_TRUE(outcome.sheets[2].excluded);
}

TEST(ApplyCorrections, SheetsAreKnownByFileAndPage) {
    std::vector<SheetResult> records = {Record("stack.pdf#page=1", 1), Record("stack.pdf#page=2", 2)};
    const std::vector<Correction> corrections = {
        Question("stack.pdf#page=2", 5, 'E', 2),
        Question("stack.pdf#page=2", 5, 'E'),     // the page missing: another sheet
        Question("stack.pdf#page=3", 5, 'E', 3),  // a page the results do not have
        Reviewed("gone.jpg"),
    };
    const CorrectionsOutcome outcome = ApplyCorrections(records, corrections);
    EXPECT_EQ(outcome.applied, 1u);
    EXPECT_EQ(records[1].questions[4], 'E');
    // The same question on the page-1 record stays blank, so a correction does not spread to
    // another page of the same PDF.
    EXPECT_EQ(records[0].questions[4], 0);
    ASSERT_EQ(outcome.unknown.size(), 3u);
    // Each unknown entry gives the correction's position in the list, here 1 for the page-less
    // one, and the sheet it named. SheetName shows that sheet with its page when it has one.
    EXPECT_EQ(outcome.unknown[0].index, 1u);
    EXPECT_EQ(SheetName(outcome.unknown[1].sheet), "'stack.pdf#page=3' page 3");
    EXPECT_EQ(SheetName(outcome.unknown[2].sheet), "'gone.jpg'");
}

}  // namespace
}  // namespace marksheet
