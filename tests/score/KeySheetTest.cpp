// The key sheet read as the class's sheets are: a key filled by hand in pencil and scanned slightly
// turned gives the scorer the same letters that marksheet-read prints for it, and every student's score
// follows from them.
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

}  // namespace
