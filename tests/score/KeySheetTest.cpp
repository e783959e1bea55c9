// The key sheet read as the class's sheets are: a key filled by hand in pencil and scanned slightly
// turned gives the scorer the same letters that marksheet-read prints for it, and every student's score
// follows from them; a second scan of the key among the class's is known by what it holds; a key far
// shorter than the class's answers is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/accuracy/SheetDamage.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestMain.h"

namespace fs = std::filesystem;

namespace {

using namespace marksheet;
using namespace marksheet::testing;

std::string Program(std::string_view name) {
    return fs::absolute(TestArgument(name)).string();
}

// The letters of a --format json record's questions, '.' for a blank, up to the last letter.
std::string LettersOf(const std::string& record) {
    const std::size_t at = record.find("\"questions\":[");
    if (at == std::string::npos) return "no questions in " + record;
    std::string letters;
    for (std::size_t i = at + 13; i < record.size() && record[i] != ']'; ++i) {
        if (record[i] == '"' && i + 2 < record.size() && record[i + 2] == '"') {
            letters += record[i + 1];
            i += 2;
        } else if (record.compare(i, 4, "null") == 0) {
            letters += '.';
            i += 3;
        }
    }
    return letters.substr(0, letters.find_last_not_of('.') + 1);
}

TEST(KeySheet, PencilKeyGivesTheReadersLettersAndEveryScoreFollows) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    // The key: pencil at grey 120, turned 1.5 degrees, 200 dpi, as a teacher's scanner gives it. Its plain
    // reading (near-black ink only) would lose most of its marks.
    SheetCase keyCase{.kind = "key", .level = "pencil", .withinRange = true, .seed = 17, .damage = {}};
    keyCase.damage.ink = InkKind::Pencil;
    keyCase.damage.inkLevel = 120;
    keyCase.damage.rotation = 1.5;
    const DamagedSheet key = MakeDamagedSheet(keyCase);
    WriteFile(folder.path / "key.jpg", key.bytes.toStdString());
    const std::string truth = key.fill.answers.substr(0, key.fill.answers.find_last_not_of('.') + 1);
    ASSERT_GT(truth.size(), 50u) << "the fill should answer most questions: " << truth;

    const ProgramRun read =
        RunProgram(Program("reader"), {"--format", "json", "key.jpg"}, {.folder = folder.path});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(LettersOf(read.out), truth) << "the reader does not read the key sheet as filled";

    // A student who answered exactly as the key, on a clean black form.
    const ProgramRun form = RunProgram(
        Program("form"),
        {"--dpi", "150", "--number", "201304815", "--answers", key.fill.answers, "-o", "student.jpg"},
        {.folder = folder.path});
    ASSERT_EQ(form.status, 0) << form.err;
    const ProgramRun student =
        RunProgram(Program("reader"), {"--format", "json", "student.jpg"}, {.folder = folder.path});
    ASSERT_EQ(student.status, 0) << student.err;
    WriteFile(folder.path / "results.jsonl", student.out);

    const ProgramRun score =
        RunProgram(Program("scorer"), {"--key", "key.jpg", "results.jsonl"}, {.folder = folder.path});
    ASSERT_EQ(score.status, 0) << score.err;
    EXPECT_NE(score.err.find("key 'key.jpg': key read from the sheet: " + truth + "\n"), std::string::npos)
        << score.err;
    std::size_t answered = 0;
    for (char letter : truth) answered += letter != '.';
    const std::string full = std::to_string(answered) + "/" + std::to_string(answered);
    EXPECT_NE(score.out.find("student.jpg\t201304815\t" + full + "\n"), std::string::npos) << score.out;
}

// A class of three read into results.jsonl, with what else the test adds to the scans.
struct ClassFolder {
    ScratchFolder folder;
    ProgramRun Form(const std::vector<std::string>& args) const {
        return RunProgram(Program("form"), args, {.folder = folder.path});
    }
    ProgramRun Score(const std::vector<std::string>& args) const {
        return RunProgram(Program("scorer"), args, {.folder = folder.path});
    }
    void Read(const std::vector<std::string>& scans) const {
        std::vector<std::string> args{"--format", "json"};
        args.insert(args.end(), scans.begin(), scans.end());
        const ProgramRun read = RunProgram(Program("reader"), args, {.folder = folder.path});
        ASSERT_TRUE(read.status == 0 || read.status == 3) << read.err;
        WriteFile(folder.path / "results.jsonl", read.out);
    }
};

TEST(KeySheet, SecondScanOfTheKeyIsLeftOutButASheetWithoutNumberStaysAStudent) {
    ClassFolder c;
    const std::string key = "ABCDEABCDEABCDEABCDE";
    ASSERT_EQ(c.Form({"--dpi", "150", "--answers", key, "-o", "key.jpg"}).status, 0);
    // The key scanned again: another format, other bytes, the same marks.
    ASSERT_EQ(c.Form({"--dpi", "200", "--answers", key, "-o", "key-again.png"}).status, 0);
    // A student who forgot the number and answered otherwise (one letter).
    ASSERT_EQ(c.Form({"--dpi", "150", "--answers", "ABCDEABCDEABCDEABCDA", "-o", "nameless.jpg"}).status, 0);
    ASSERT_EQ(c.Form({"--dpi", "150", "--number", "201304815", "--answers", key, "-o", "anna.jpg"}).status,
              0);
    c.Read({"anna.jpg", "key-again.png", "nameless.jpg"});

    const ProgramRun run = c.Score({"--key", "key.jpg", "results.jsonl"});
    EXPECT_EQ(run.status, 3) << "the nameless sheet needs a look\n" << run.err;
    EXPECT_EQ(run.out.find("key-again.png"), std::string::npos) << "the key's second scan was scored:\n"
                                                                << run.out;
    EXPECT_NE(run.out.find("anna.jpg\t201304815\t20/20\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(
                  "nameless.jpg\t000000000\t19/20\tneeds a look: number column 1 has no mark (read as 0);"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("marksheet-score: key-again.png is a key sheet"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2 sheets scored"), std::string::npos) << run.err;
}

TEST(KeySheet, KeyFarShorterThanTheAnswersIsRefusedUnlessAllowed) {
    ClassFolder c;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        ASSERT_EQ(
            c.Form({"--dpi", "150", "--number", "201304815", "--answers", "ABCDEABCDEABCDEABCDE", "-o", name})
                .status,
            0);
    c.Read({"a.jpg", "b.jpg", "c.jpg"});

    // Four questions of twenty: refused, naming both counts and the way out; nothing on standard output.
    const ProgramRun refused = c.Score({"--key", "ABCD", "results.jsonl"});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(
                  "the key ends at question 4, but half of the 3 sheets read answer up to question 20"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--allow-short-key"), std::string::npos) << refused.err;

    const ProgramRun allowed = c.Score({"--key", "ABCD", "--allow-short-key", "results.jsonl"});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_NE(allowed.out.find("a.jpg\t201304815\t4/4\n"), std::string::npos) << allowed.out;

    // Half of the answers is short enough: ten questions of twenty are scored without a word.
    const ProgramRun half = c.Score({"--key", "ABCDEABCDE", "results.jsonl"});
    EXPECT_EQ(half.status, 0) << half.err;
    EXPECT_NE(half.out.find("a.jpg\t201304815\t10/10\n"), std::string::npos) << half.out;
}

// A key sheet scanned to a PDF is read as its one page, as marksheet-read reads pages; a file of more
// pages is no key sheet.
TEST(KeySheet, KeyScannedToAPdfIsItsOnlyPage) {
    ClassFolder c;
    ASSERT_EQ(c.Form({"--answers", "ABCDEABCDE", "-o", "key.pdf"}).status, 0);
    ASSERT_EQ(
        c.Form({"--dpi", "150", "--number", "201304815", "--answers", "ABCDEABCDA", "-o", "anna.jpg"}).status,
        0);
    c.Read({"anna.jpg"});
    const ProgramRun run = c.Score({"--key", "key.pdf", "results.jsonl"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("key 'key.pdf': key read from the sheet: ABCDEABCDE\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("anna.jpg\t201304815\t9/10\n"), std::string::npos) << run.out;

    const ProgramRun qpdf = RunProgram("qpdf", {"--empty", "--pages", "key.pdf", "key.pdf", "--", "two.pdf"},
                                       {.folder = c.folder.path});
    ASSERT_EQ(qpdf.status, 0) << "qpdf is missing or failed; scripts/install-deps installs it\n" << qpdf.err;
    const ProgramRun two = c.Score({"--key", "two.pdf", "results.jsonl"});
    EXPECT_EQ(two.status, 2) << two.err;
    EXPECT_NE(two.err.find("key 'two.pdf' has 2 pages: a key sheet is one page"), std::string::npos)
        << two.err;
}

}  // namespace
