// Black-box tests of marksheet-form's own front door: its help, its refusals with their exact words and
// status (and nothing written), and values given after '=' taking effect, read back by marksheet-read.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestMain.h"

namespace {

using namespace marksheet::testing;  // running the programs, scratch folders

// The programs, from the command line (absolute paths: they run in scratch folders).
const std::string& FormProgram() {
    return TestArgument("form");
}
const std::string& ReaderProgram() {
    return TestArgument("reader");
}

ProgramRun Form(const std::vector<std::string>& args, const ScratchFolder& folder) {
    if (FormProgram().empty()) ADD_FAILURE() << "give --form=PATH";
    return RunProgram(FormProgram(), args, {.folder = folder.path});
}

TEST(FormProgram, HelpExplainsEveryOptionAndSucceeds) {
    ScratchFolder folder;
    const ProgramRun run = Form({"--help"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    static const QRegularExpression everyOption(
        "--paper.*a4.*letter.*WIDTHxHEIGHT.*--dpi.*--number.*--answers.*--quality.*--layout.*--output",
        QRegularExpression::DotMatchesEverythingOption);
    EXPECT_TRUE(everyOption.match(QString::fromStdString(run.out)).hasMatch()) << run.out;
    EXPECT_EQ(folder.Names(), std::set<std::string>{}) << "help writes no form";
}

struct Refusal {
    const char* name;
    std::vector<std::string> args;
    std::string problem;  // the line after "marksheet-form: "
    friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

class FormProgramRefusal : public testing::TestWithParam<Refusal> {};

// A form that cannot be made is refused with the usage status, the problem in one line and where help
// is, and no file is left behind.
TEST_P(FormProgramRefusal, SaysWhyWithTheUsageStatusAndWritesNothing) {
    ScratchFolder folder;
    const ProgramRun run = Form(GetParam().args, folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "marksheet-form: " + GetParam().problem + "\nTry 'marksheet-form --help'.\n");
    EXPECT_EQ(folder.Names(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormProgramRefusal,
    testing::Values(Refusal{"badAnswers",
                            {"--answers", "ABZ", "-o", "unused.png"},
                            "answer 3 is 'Z': each answer must be a letter A to E or '.' for blank"},
                    Refusal{
                        "noOutput", {"--paper", "a4"}, "no output file: give -o FILE (.png, .jpg or .pdf)"},
                    Refusal{"unknownFormat",
                            {"-o", "form.gif"},
                            "cannot tell the format of \"form.gif\": name it .png, .jpg or .pdf"},
                    Refusal{"titleOfTwoLines",
                            {"--title", "Quiz 3\nForces", "-o", "unused.png"},
                            "--title must be one line of UTF-8 text"},
                    Refusal{"titleNotUtf8",
                            {"--title", "Quiz \xE9", "-o", "unused.png"},
                            "--title must be one line of UTF-8 text"}),
    [](const auto& info) { return std::string(info.param.name); });

// The title the teacher gives heads the form, and the instruction under it says what the readers read:
// a box filled completely, in pen or pencil. pdftotext reads the PDF form as a person would.
TEST(FormProgram, TitleAndInstructionAreOnTheForm) {
    ScratchFolder folder;
    const ProgramRun made = Form({"--title", "Physics \xE2\x80\x94 Quiz 3", "-o", "form.pdf"}, folder);
    ASSERT_EQ(made.status, 0) << made.err;
    const ProgramRun text = RunProgram("pdftotext", {"form.pdf", "-"}, {.folder = folder.path});
    ASSERT_EQ(text.status, 0) << "pdftotext missing or failed (scripts/install-deps installs poppler-utils)\n"
                              << text.err;
    EXPECT_NE(text.out.find("Physics \xE2\x80\x94 Quiz 3"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("ANSWER SHEET"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("completely, in dark pen or pencil"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("in black"), std::string::npos) << text.out;
    const ProgramRun plain = Form({"-o", "plain.pdf"}, folder);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(RunProgram("pdftotext", {"plain.pdf", "-"}, {.folder = folder.path}).out.find("ANSWER SHEET"),
              std::string::npos);
}

// Every value after '=' as the shared grammar allows: the paper and resolution give the picture's size,
// the number and answers are what the reader reads, and the quality is that of the same form with its
// values given as separate arguments (and not the default quality's).
TEST(FormProgram, ValuesAfterEqualsTakeEffect) {
    ScratchFolder folder;
    const ProgramRun made = Form({"--paper=letter", "--dpi=60", "--quality=80", "--number=012345678",
                                  "--answers=ABCDE.ACE", "--output=equals.jpg"},
                                 folder);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out + made.err, "");
    const QImage picture(QString::fromStdString((folder.path / "equals.jpg").string()));
    EXPECT_EQ(picture.width(), 510) << "8.5 in at 60 dpi";
    EXPECT_EQ(picture.height(), 660) << "11 in at 60 dpi";

    if (ReaderProgram().empty()) FAIL() << "give --reader=PATH";
    const ProgramRun read = RunProgram(ReaderProgram(), {"equals.jpg"}, {.folder = folder.path});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "equals.jpg\t012345678\tABCDEACE\n") << "question 6 left blank";

    const ProgramRun separate = Form({"--paper", "letter", "--dpi", "60", "--quality", "80", "--number",
                                      "012345678", "--answers", "ABCDE.ACE", "--output", "separate.jpg"},
                                     folder);
    ASSERT_EQ(separate.status, 0) << separate.err;
    const ProgramRun defaultQuality = Form({"--paper", "letter", "--dpi", "60", "--number", "012345678",
                                            "--answers", "ABCDE.ACE", "-o", "q90.jpg"},
                                           folder);
    ASSERT_EQ(defaultQuality.status, 0) << defaultQuality.err;
    const std::string equals = ReadFile(folder.path / "equals.jpg");
    EXPECT_TRUE(equals == ReadFile(folder.path / "separate.jpg")) << "the same form either way";
    EXPECT_FALSE(equals == ReadFile(folder.path / "q90.jpg")) << "--quality=80 is not the default 90";
}

}  // namespace
