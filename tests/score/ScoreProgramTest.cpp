// Black-box tests of marksheet-score: bad input and what is left behind, the whole road from forms
// made by marksheet-form through marksheet-read to the report, and the report in a real browser.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestMain.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace marksheet::testing;  // running the programs, scratch folders

// The programs, from the command line; absolute, as they run in scratch folders.
std::string ProgramArgument(std::string_view name) {
    const std::string& given = TestArgument(name);
    return given.empty() ? given : fs::absolute(given).string();
}
std::string ScorerProgram() {
    return ProgramArgument("scorer");
}
std::string ReaderProgram() {
    return ProgramArgument("reader");
}
std::string FormProgram() {
    return ProgramArgument("form");
}

ProgramRun Score(const std::vector<std::string>& args, const fs::path& folder,
                 const std::string& input = "") {
    return RunProgram(ScorerProgram(), args, {.input = input, .folder = folder});
}

// Every line of standard error is the program's own: under its name, or after a refusal the line that
// says where help is.
void ExpectOwnStderr(const std::string& err) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line != "Try 'marksheet-score --help'.") {
            EXPECT_EQ(line.rfind("marksheet-score: ", 0), 0u) << "a stray line on standard error: " << line;
        }
    }
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos) break;
        start = at + separator.size();
    }
    return parts;
}

// A record as marksheet-read --format json writes it.
std::string RecordLine(const std::string& file, const std::string& letters,
                       const std::string& number = "123456789", const std::string& warnings = "[]",
                       const std::string& status = "ok") {
    const bool ok = status == "ok";
    std::string questions;
    for (int q = 0; q < 100; ++q) {
        const char letter = q < static_cast<int>(letters.size()) ? letters[static_cast<std::size_t>(q)] : '.';
        questions +=
            (q ? "," : "") + (ok && letter != '.' ? std::string("\"") + letter + "\"" : std::string("null"));
    }
    return R"({"file":")" + file + R"(","status":")" + status + R"(","number":)" +
           (ok ? "\"" + number + "\"" : "null") + R"(,"answers":)" + (ok ? "\"\"" : "null") +
           R"(,"questions":[)" + questions + R"(],"stopped_at":null,"warnings":)" + warnings +
           R"(,"error":)" + (ok ? "null" : "\"not a picture format the reader knows\"") + "}\n";
}

// An icon directory of two 32-bit pictures whose data lies past the end of the file.
std::string CutIcon() {
    const unsigned char bytes[] = {0,  0,  1, 0, 2, 0,                                  // icon, 2 pictures
                                   8,  8,  0, 0, 1, 0, 32, 0, 0, 1, 0, 0, 64, 0, 0, 0,  // 8 x 8 at 64
                                   24, 24, 0, 0, 1, 0, 32, 0, 0, 9, 0, 0, 64, 1, 0, 0,  // 24 x 24 at 320
                                   0,  0};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// --- bad input -------------------------------------------------------------------------------

TEST(ScoreProgram, BadInputIsNamedAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // run in a folder holding the files below
        std::map<std::string, std::string> files;
        std::string input;  // standard input
        int status;
        std::string says;
    };
    const std::string good = RecordLine("a.jpg", "ABC");
    const std::string noQuestions =
        R"({"file":"b.jpg","status":"ok","number":"1","warnings":[],"error":null})"
        "\n";
    std::string badJpeg = "\xFF\xD8\xFF\xE0" + std::string(60, '\x11');
    const std::vector<std::string> outputs = {"--items", "items.csv", "--report", "report.html"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), outputs.begin(), outputs.end());
        return args;
    };
    const std::vector<Case> cases = {
        {"not JSON",
         with({"--key", "ABC", "r.jsonl"}),
         {{"r.jsonl", good + "a.jpg\t123\tABC\n"}},
         "",
         1,
         "r.jsonl:2: not a JSON record"},
        {"a record with a field missing",
         with({"--key", "ABC", "r.jsonl"}),
         {{"r.jsonl", good + good + noQuestions}},
         "",
         1,
         "r.jsonl:3: the record has no 'questions' field"},
        {"a bad line on standard input",
         with({"--key", "ABC", "r.jsonl", "-"}),
         {{"r.jsonl", good}},
         good + "{\n",
         1,
         "standard input:2: not a JSON record"},
        {"a bad key character",
         with({"--key", "ABX", "r.jsonl"}),
         {{"r.jsonl", good}},
         "",
         2,
         "'X' at position 3"},
        {"a bad key character in a key file",
         with({"--key", "key.txt", "r.jsonl"}),
         {{"r.jsonl", good}, {"key.txt", "AB[CF]\n"}},
         "",
         2,
         "key 'key.txt', line 1: 'F' at position 5"},
        {"bad weights",
         with({"--key", "key.txt", "r.jsonl"}),
         {{"r.jsonl", good}, {"key.txt", "ABC\n1,2\n"}},
         "",
         2,
         "key 'key.txt', line 2: the weights line has 2 fields for 3 key items"},
        {"an empty results file",
         with({"--key", "ABC", "r.jsonl"}),
         {{"r.jsonl", ""}},
         "",
         1,
         "r.jsonl: no records"},
        {"a key picture that cannot be read",
         with({"--key", "key.jpg", "r.jsonl"}),
         {{"r.jsonl", good}, {"key.jpg", badJpeg}},
         "",
         2,
         "key 'key.jpg': the key sheet cannot be read"},
        // Qt's icon reader says "QBuffer::seek: Invalid pos" on this one: the line must come out
        // under the program's name like every other.
        {"a key icon whose pictures lie past its end",
         with({"--key", "key.ico", "r.jsonl"}),
         {{"r.jsonl", good}, {"key.ico", CutIcon()}},
         "",
         2,
         "key 'key.ico': the key sheet cannot be read"},
        {"a missing results file",
         with({"--key", "ABC", "r.jsonl", "missing.jsonl"}),
         {{"r.jsonl", good}},
         "",
         1,
         "missing.jsonl: cannot read the results: No such file or directory"},
        {"a folder as results",
         with({"--key", "ABC", "scans"}),
         {{"scans/r.jsonl", good}},
         "",
         1,
         "scans: cannot read the results: it is a folder"},
        {"a missing key file",
         with({"--key", "key.txt", "r.jsonl"}),
         {{"r.jsonl", good}},
         "",
         2,
         "'key.txt' is no file, and as key text"},
        {"a key that scores nothing",
         with({"--key", "...", "r.jsonl"}),
         {{"r.jsonl", good}},
         "",
         2,
         "scores no question"},
        {"no key", with({"r.jsonl"}), {{"r.jsonl", good}}, "", 2, "--key is missing"},
        {"a roster without a name column",
         with({"--key", "ABC", "--roster", "class.csv", "r.jsonl"}),
         {{"r.jsonl", good}, {"class.csv", "number;student\r\n123456789;Anna\r\n"}},
         "",
         2,
         "marksheet-score: roster 'class.csv', line 1: the header has no column 'name'"},
        {"a roster number cut short by a spreadsheet",
         with({"--key", "ABC", "--roster", "class.csv", "r.jsonl"}),
         {{"r.jsonl", good}, {"class.csv", "number,name\n123456789,Anna\n12345678,Ben\n"}},
         "",
         2,
         "roster 'class.csv', line 3: the number '12345678' is not 9 digits"},
        {"a missing roster",
         with({"--key", "ABC", "--roster", "class.csv", "r.jsonl"}),
         {{"r.jsonl", good}},
         "",
         2,
         "roster 'class.csv': cannot read it: No such file or directory"},
        {"feedback pages in a missing folder",
         with({"--key", "ABC", "--feedback", "gone/feedback.pdf", "r.jsonl"}),
         {{"r.jsonl", good}},
         "",
         1,
         "cannot write 'gone/feedback.pdf'"},
        {"a report in a missing folder",
         {"--items", "items.csv", "--report", "gone/report.html", "--key", "ABC", "r.jsonl"},
         {{"r.jsonl", good}},
         "",
         1,
         "cannot write 'gone/report.html'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        for (const auto& [name, content] : c.files) {
            fs::create_directories((folder.path / name).parent_path());
            WriteFile(folder.path / name, content);
        }
        const std::set<std::string> before = folder.Names();
        const ProgramRun run = Score(c.args, folder.path, c.input);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        ExpectOwnStderr(run.err);
        EXPECT_EQ(run.out, "") << "no score may be printed when the run fails";
        EXPECT_EQ(folder.Names(), before) << "a file was left behind";
    }
}

TEST(ScoreProgram, ScoresThatCannotBeWrittenLeaveNoReportBehind) {
    ScratchFolder folder;
    WriteFile(folder.path / "r.jsonl", RecordLine("a.jpg", "ABC"));
    const std::set<std::string> before = folder.Names();
    const ProgramRun run =
        RunProgram("/bin/sh",
                   {"-c", "'" + ScorerProgram() +
                              "' --key ABC --items items.csv --report report.html r.jsonl > /dev/full"},
                   {.folder = folder.path});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(
                  "marksheet-score: writing the scores to standard output failed: No space left on device"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(folder.Names(), before);
}

TEST(ScoreProgram, HelpSucceedsAndNamesEveryOption) {
    ScratchFolder folder;
    const ProgramRun run = Score({"--help"}, folder.path);
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"--key", "--penalty", "--format", "--items", "--report", "--roster",
                               "--feedback", "--title", "[AC]", "Exit status", "3 "})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// Shards are merged in the order given; an empty shard is said, not an error; outputs are written.
TEST(ScoreProgram, MergesShardsInOrderGiven) {
    ScratchFolder folder;
    WriteFile(folder.path / "1.jsonl", RecordLine("a.jpg", "ABC") + RecordLine("b.jpg", "ABD"));
    WriteFile(folder.path / "2.jsonl", "");
    WriteFile(folder.path / "3.jsonl", RecordLine("c.jpg", "AC.") + "\n");
    const ProgramRun run = Score(
        {"--key", "ABC", "--format", "csv", "--items", "items.csv", "3.jsonl", "1.jsonl", "2.jsonl", "-"},
        folder.path, RecordLine("d.jpg", "BCD") + RecordLine("e.png", "", "", "[]", "undecodable"));
    ASSERT_EQ(run.status, 3) << "a sheet failed: it needs a look " << run.err;
    ExpectOwnStderr(run.err);
    EXPECT_NE(run.err.find("2.jsonl: no records"), std::string::npos) << run.err;
    const std::vector<std::string> rows = Split(run.out, "\r\n");
    ASSERT_EQ(rows.size(), 7u) << run.out;  // header, five sheets, and nothing after the last CRLF
    EXPECT_EQ(rows[0].substr(0, 57), "file,status,number,score,max_score,percent,q1,q2,q3,q4,q5");
    EXPECT_EQ(rows[1].substr(0, 46), "c.jpg,ok,123456789,1,3,33.3,1,0,0" + std::string(13, ','));
    EXPECT_EQ(rows[2].substr(0, 32), "a.jpg,ok,123456789,3,3,100.0,1,1");
    // number, score, max, percent, q1..q100, warnings
    EXPECT_EQ(rows[5], "e.png,undecodable" + std::string(105, ','));
    EXPECT_EQ(rows[6], "");
    EXPECT_NE(run.err.find("4 sheets scored (3 points possible)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("KR-20 0.750"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("marksheet-score: 1 sheet needs a look (1 failed, 0 with warnings): e.png\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(folder.path / "items.csv"));
}

// --- the whole road ----------------------------------------------------------------------------

TEST(ScoreProgram, WholeRoadFromFormsThroughTheReaderToTheReport) {
    ScratchFolder folder;
    auto form = [&](const std::string& name, const std::string& number, const std::string& answers) {
        std::vector<std::string> args = {"--paper", "397x481", "--answers", answers, "-o", name};
        if (!number.empty()) args.insert(args.end(), {"--number", number});
        const ProgramRun run = RunProgram(FormProgram(), args, {.folder = folder.path});
        ASSERT_EQ(run.status, 0) << run.err;
    };
    fs::create_directory(folder.path / "scans");
    form("key.jpg", "", "ABCDEABCDE");
    struct Sheet {
        std::string name, number, answers, score;
    };
    const std::vector<Sheet> sheets = {
        {"scans/s1.jpg", "100000001", "ABCDEABCDE", "10/10"},
        {"scans/s2.jpg", "100000002", "ABCDEABCDA", "9/10"},
        {"scans/s3.jpg", "100000003", "ABCDE.BCDE", "9/10"},
        {"scans/s4.jpg", "100000004", "BACDE", "3/10"},
        {"scans/s5.jpg", "100000005", "EEEEEEEEEE", "2/10"},
    };
    for (const Sheet& s : sheets) form(s.name, s.number, s.answers);
    WriteFile(folder.path / "scans/s6.txt", "not a scan");

    // The teacher's two commands, as one pipe.
    const ProgramRun run = RunProgram(
        "/bin/sh",
        {"-c", "'" + ReaderProgram() +
                   "' --format json scans/s1.jpg scans/s2.jpg scans/s3.jpg scans/s4.jpg scans/s5.jpg "
                   "scans/s6.txt | '" +
                   ScorerProgram() + "' --key key.jpg --items items.csv --report report.html -"},
        {.folder = folder.path});
    EXPECT_EQ(run.status, 3) << "the text file failed: it needs a look " << run.err;
    std::string expected;
    for (const Sheet& s : sheets) expected += s.name + "\t" + s.number + "\t" + s.score + "\n";
    expected += "scans/s6.txt\t\t\n";
    EXPECT_EQ(run.out, expected) << run.err;
    EXPECT_NE(run.err.find("marksheet-score: key 'key.jpg': key read from the sheet: ABCDEABCDE"),
              std::string::npos)
        << run.err;
    // 5 sheets: totals 10 9 9 3 2, mean 6.6.
    EXPECT_NE(run.err.find("marksheet-score: 5 sheets scored (10 points possible)"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("mean 6.60, median 9"), std::string::npos) << run.err;
    const std::string items = ReadFile(folder.path / "items.csv");
    // Question 1: right on s1 s2 s3 (x 1 1 1 0 0), rest 9 8 8 3 2: cov 1.4, variances 0.24 and 8.4,
    // r = 1.4 / sqrt(2.016) = 0.986; s4 chose B, s5 E. Question 10: right on s1 s3 s5, rest 9 9 8 3 1:
    // cov 0, so discrimination 0.000 and weak.
    EXPECT_NE(items.find("\r\n1,A,0.600,0.986,3,1,0,0,1,0,\r\n"), std::string::npos) << items;
    EXPECT_NE(items.find("\r\n10,E,0.600,0.000,1,0,0,0,3,1,weak\r\n"), std::string::npos) << items;
    const std::string report = ReadFile(folder.path / "report.html");
    EXPECT_NE(report.find("scans/s6.txt"), std::string::npos);
    EXPECT_NE(report.find("KR-20"), std::string::npos);
}

// A sheet with warnings gets its score, and is said to need a look: in the CSV's warnings column,
// in the summary, and by the exit status 3. Without one the status is 0.
TEST(ScoreProgram, SheetWithWarningsNeedsALook) {
    ScratchFolder folder;
    WriteFile(folder.path / "clean.jsonl", RecordLine("a.jpg", "ABC", "100000001"));
    WriteFile(folder.path / "r.jsonl",
              RecordLine("a.jpg", "ABC", "100000001") +
                  RecordLine("b.jpg", "ABD", "100000002", R"([{"code":"tie","question":3,"rows":[3,4]}])"));
    const ProgramRun clean = Score({"--key", "ABC", "clean.jsonl"}, folder.path);
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.err.find("need"), std::string::npos) << clean.err;

    const ProgramRun run = Score({"--key", "ABC", "--format", "csv", "r.jsonl"}, folder.path);
    EXPECT_EQ(run.status, 3) << run.err;
    ExpectOwnStderr(run.err);
    const std::vector<std::string> rows = Split(run.out, "\r\n");
    ASSERT_EQ(rows.size(), 4u) << run.out;
    EXPECT_TRUE(rows[0].ends_with(",q100,warnings")) << rows[0];
    EXPECT_TRUE(rows[1].ends_with(",")) << "no warnings: an empty last field " << rows[1];
    EXPECT_EQ(rows[2].substr(0, 31), "b.jpg,ok,100000002,2,3,66.7,1,1");
    EXPECT_TRUE(rows[2].ends_with(",tie:question=3:rows=3/4")) << rows[2];
    EXPECT_NE(run.err.find("marksheet-score: 1 sheet needs a look (0 failed, 1 with warnings): b.jpg\n"),
              std::string::npos)
        << run.err;

    const ProgramRun text = Score({"--key", "ABC", "r.jsonl"}, folder.path);
    EXPECT_EQ(text.status, 3);
    EXPECT_EQ(text.out,
              "a.jpg\t100000001\t3/3\nb.jpg\t100000002\t2/3\tneeds a look: question 3: B and C are equally "
              "dark (B was "
              "taken)\n");
}

// A candidate number on several sheets is in the terminal summary, not only in the report.
TEST(ScoreProgram, NumberOnSeveralSheetsIsInTheSummary) {
    ScratchFolder folder;
    WriteFile(folder.path / "r.jsonl", RecordLine("a.jpg", "ABC", "100000001") +
                                           RecordLine("b.jpg", "ABD", "100000002") +
                                           RecordLine("c.jpg", "AB", "100000001"));
    const ProgramRun run = Score({"--key", "ABC", "r.jsonl"}, folder.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("marksheet-score: candidate number 100000001 is on 2 sheets: a.jpg, c.jpg\n"),
              std::string::npos)
        << run.err;
}

// --- the teacher's road: a class folder with the key sheet inside, a roster, feedback pages ----------

std::string FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    for (const std::string& dir : Split(path ? path : "", ":"))
        if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0)
            return (fs::path(dir) / name).string();
    return {};
}

// The Poppler tools that check the feedback PDF as a reader of it would: empty when they are all
// there, else which are missing and how to install them. They are in the project's package list, so a
// missing one fails the test; it never skips it.
std::string MissingPopplerTools() {
    std::string missing;
    for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm"})
        if (FindTool(tool).empty()) missing += std::string(missing.empty() ? "" : ", ") + tool;
    return missing.empty() ? missing
                           : missing + " not found: run scripts/install-deps (it installs poppler-utils)";
}

// Share of (near) black pixels in a rectangle of a picture, given in fractions of its size.
double DarkShare(const QImage& image, double left, double top, double right, double bottom) {
    long long dark = 0, all = 0;
    for (int y = static_cast<int>(top * image.height()); y < static_cast<int>(bottom * image.height()); ++y)
        for (int x = static_cast<int>(left * image.width()); x < static_cast<int>(right * image.width());
             ++x) {
            ++all;
            dark += qGray(image.pixel(x, y)) < 128;
        }
    return all ? static_cast<double>(dark) / static_cast<double>(all) : 0;
}

struct ClassFolder {
    ScratchFolder folder;
    std::string err;  // why it could not be made
};

// Forms filled by marksheet-form in scans/, the key sheet's copy among them, read by marksheet-read
// into results.jsonl; the key sheet itself is key.jpg beside the folder, the roster class.csv.
// Ben's sheet carries a number one digit off Carl's; Dora has no sheet.
void MakeClass(ClassFolder& c) {
    const fs::path& path = c.folder.path;
    fs::create_directory(path / "scans");
    auto form = [&](const std::string& name, const std::string& number, const std::string& answers) {
        std::vector<std::string> args = {"--paper", "397x481", "--answers", answers, "-o", name};
        if (!number.empty()) args.insert(args.end(), {"--number", number});
        const ProgramRun run = RunProgram(FormProgram(), args, {.folder = path});
        if (run.status != 0) c.err += name + ": " + run.err;
    };
    form("key.jpg", "", "ABCDEABCDE");
    fs::copy_file(path / "key.jpg", path / "scans/00-key.jpg");
    form("scans/s1.jpg", "100000001", "ABCDEABCDE");
    form("scans/s2.jpg", "100000013", "ABCDEABCDA");
    form("scans/s3.jpg", "100000003", "ABCDE.BCDE");
    WriteFile(path / "class.csv",
              "\xEF\xBB\xBFnumber;name;class\r\n100000001;\"Berg, "
              "Anna\";3b\r\n100000002;Ben;3b\r\n100000003;Carl;3b\r\n"
              "100000004;Dora;3b\r\n");
    const ProgramRun read = RunProgram(
        "/bin/sh", {"-c", "'" + ReaderProgram() + "' --format json scans > results.jsonl"}, {.folder = path});
    // Status 3: the key sheet's copy has no ink in its number grid, a warning.
    if (read.status != 3) c.err += "marksheet-read: " + read.err;
}

TEST(ScoreProgram, ClassFolderWithKeySheetRosterAndFeedback) {
    ClassFolder c;
    MakeClass(c);
    ASSERT_EQ(c.err, "");
    const fs::path& path = c.folder.path;
    const ProgramRun run = Score({"--key", "key.jpg", "--roster", "class.csv", "--title", "Quiz 3: Fractions",
                                  "--report", "report.html", "--feedback", "feedback.pdf", "results.jsonl"},
                                 path);
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectOwnStderr(run.err);
    EXPECT_EQ(run.out,
              "scans/s1.jpg\t100000001\tBerg, Anna\t10/10\n"
              "scans/s2.jpg\t100000013\t\t9/10\n"
              "scans/s3.jpg\t100000003\tCarl\t9/10\n");
    for (const char* said : {
             "marksheet-score: scans/00-key.jpg is the key sheet: left out of the scores and every "
             "statistic\n",
             "marksheet-score: 3 sheets scored (10 points possible)\n",
             "marksheet-score: mean 9.33, median 9,",
             "marksheet-score: 2 students on the roster without a sheet: Ben (100000002), Dora (100000004)\n",
             "marksheet-score: sheet scans/s2.jpg: number 100000013 is on no roster line; one digit from "
             "Carl "
             "(100000003)\n",
         })
        EXPECT_NE(run.err.find(said), std::string::npos) << said << "\n" << run.err;
    const std::string report = ReadFile(path / "report.html");
    for (const char* shown :
         {"<h1 id=\"title\">Quiz 3: Fractions</h1>", "The key sheet <code>scans/00-key.jpg</code>",
          "<td class=\"text\"><code>100000004</code></td><td class=\"text\">Dora</td>",
          "<td class=\"text\">scans/s2.jpg</td><td class=\"text\"><code>100000013</code>",
          "<td class=\"text\">Berg, Anna</td><td class=\"text\">3b</td><td>10</td>"})
        EXPECT_NE(report.find(shown), std::string::npos) << shown;
    EXPECT_EQ(report.find("00-key.jpg</td>"), std::string::npos) << "the key sheet is in a table";

    // The key sheet named by the same path as the results name it is left out just the same.
    const ProgramRun samePath = Score({"--key", "scans/00-key.jpg", "results.jsonl"}, path);
    EXPECT_EQ(samePath.status, 0) << samePath.err;
    EXPECT_EQ(samePath.out.find("00-key"), std::string::npos) << samePath.out;
    EXPECT_NE(samePath.err.find("scans/00-key.jpg is the key sheet"), std::string::npos) << samePath.err;

    // One page per scored sheet in the roster's order (Anna, Carl), then the sheet whose number is on no
    // roster line, each with its name, its score and the class mean; a last page names the students
    // without a sheet (Ben, Dora); a picture of the sheet on each page, and no file path anywhere.
    const std::string missingTools = MissingPopplerTools();
    ASSERT_TRUE(missingTools.empty()) << missingTools;
    const ProgramRun info = RunProgram("pdfinfo", {"feedback.pdf"}, {.folder = path});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Pages:           4\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("pts (A4)"), std::string::npos) << info.out;
    const ProgramRun text = RunProgram("pdftotext", {"-layout", "feedback.pdf", "-"}, {.folder = path});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> pages = Split(text.out, "\f");
    ASSERT_GE(pages.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Berg, Anna", "10/10"}, {"Carl", "9/10"}, {"(no name on the roster)", "9/10"}};
    for (std::size_t p = 0; p < expected.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        EXPECT_NE(pages[p].find("Quiz 3: Fractions"), std::string::npos) << pages[p];
        EXPECT_NE(pages[p].find(expected[p].first), std::string::npos) << pages[p];
        EXPECT_NE(pages[p].find("Score " + expected[p].second), std::string::npos) << pages[p];
        EXPECT_NE(pages[p].find("Class mean 9.33/10 (93.3%, 3 sheets)"), std::string::npos) << pages[p];
        EXPECT_EQ(pages[p].find("scans/"), std::string::npos) << "a file path on the page:\n" << pages[p];
    }
    EXPECT_NE(pages[0].find("(100.0%)"), std::string::npos) << pages[0];
    EXPECT_NE(pages[1].find("(90.0%)"), std::string::npos) << pages[1];
    // Carl's question 6 was left blank: given '-', key A, wrong; question 10 right.
    static const QRegularExpression blank(R"(\b6\s+-\s+A\s+wrong\b)"), right(R"(\b10\s+E\s+E\s+right\b)");
    EXPECT_TRUE(blank.match(QString::fromStdString(pages[1])).hasMatch()) << pages[1];
    EXPECT_TRUE(right.match(QString::fromStdString(pages[1])).hasMatch()) << pages[1];
    EXPECT_NE(pages[3].find("On the roster, without a scored sheet"), std::string::npos) << pages[3];
    EXPECT_NE(pages[3].find("Ben (100000002)"), std::string::npos) << pages[3];
    EXPECT_NE(pages[3].find("Dora (100000004)"), std::string::npos) << pages[3];
    EXPECT_LT(pages[3].find("Ben"), pages[3].find("Dora"));

    // Without the key: right or wrong stays, the key's letters go.
    const ProgramRun secret = Score({"--key", "key.jpg", "--roster", "class.csv", "--feedback", "secret.pdf",
                                     "--feedback-without-key", "results.jsonl"},
                                    path);
    EXPECT_EQ(secret.status, 0) << secret.err;
    const ProgramRun secretText = RunProgram("pdftotext", {"-layout", "secret.pdf", "-"}, {.folder = path});
    ASSERT_EQ(secretText.status, 0) << secretText.err;
    const std::string carl = Split(secretText.out, "\f").at(1);
    static const QRegularExpression blankWithoutKey(R"(\b6\s+-\s+wrong\b)");
    EXPECT_TRUE(blankWithoutKey.match(QString::fromStdString(carl)).hasMatch()) << carl;
    EXPECT_EQ(carl.find("Key"), std::string::npos) << carl;

    const ProgramRun picture = RunProgram(
        "pdftoppm", {"-r", "40", "-f", "1", "-l", "1", "-png", "feedback.pdf", "page"}, {.folder = path});
    ASSERT_EQ(picture.status, 0) << picture.err;
    const QImage page(QString::fromStdString((path / "page-1.png").string()));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(DarkShare(page, 0, 0, 1, 1), 0.005) << "the page looks blank";
    // The sheet's picture, top right: its black corner marks and filled boxes.
    EXPECT_GT(DarkShare(page, 0.65, 0.05, 0.92, 0.3), 0.004) << "no picture of the sheet";
}

// A scan that is gone by the time the feedback is made gives a page without a picture, not a failure.
TEST(ScoreProgram, FeedbackPageWithoutItsScan) {
    ScratchFolder folder;
    WriteFile(folder.path / "r.jsonl", RecordLine("gone.jpg", "ABC", "100000001") +
                                           RecordLine("notes.txt", "", "", "[]", "undecodable"));
    const ProgramRun run = Score({"--key", "ABC", "--feedback", "feedback.pdf", "r.jsonl"}, folder.path);
    EXPECT_EQ(run.status, 3) << run.err;
    ExpectOwnStderr(run.err);
    ASSERT_TRUE(fs::exists(folder.path / "feedback.pdf"));
    const std::string missingTools = MissingPopplerTools();
    ASSERT_TRUE(missingTools.empty()) << missingTools;
    const ProgramRun info = RunProgram("pdfinfo", {"feedback.pdf"}, {.folder = folder.path});
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
    const ProgramRun picture =
        RunProgram("pdftoppm", {"-r", "40", "-png", "feedback.pdf", "page"}, {.folder = folder.path});
    ASSERT_EQ(picture.status, 0) << picture.err;
    const QImage page(QString::fromStdString((folder.path / "page-1.png").string()));
    EXPECT_LT(DarkShare(page, 0.65, 0.05, 0.92, 0.3), 0.001);
}

// Keys as people write them score the same; a key that ends before the sheets' answers says so.
TEST(ScoreProgram, KeysAsPeopleWriteThem) {
    ScratchFolder folder;
    WriteFile(folder.path / "r.jsonl", RecordLine("a.jpg", "ABCDEABCDE", "100000001") +
                                           RecordLine("b.jpg", "ABCDEABCDA", "100000002") +
                                           RecordLine("c.jpg", "EBCDEABCD", "100000003"));
    const ProgramRun upper = Score({"--key", "ABCDEABCDE", "--format", "csv", "r.jsonl"}, folder.path);
    ASSERT_EQ(upper.status, 0) << upper.err;
    for (const char* key : {"abcdeabcde", "ABCDE ABCDE", "abcde  AbCdE"}) {
        const ProgramRun run = Score({"--key", key, "--format", "csv", "r.jsonl"}, folder.path);
        EXPECT_EQ(run.status, 0) << key << ": " << run.err;
        EXPECT_EQ(run.out, upper.out) << key;
    }
    // The report's grouped key in a key file, pasted back as it is shown.
    WriteFile(folder.path / "key.txt", "ABCDE ABCDE\n");
    EXPECT_EQ(Score({"--key", "key.txt", "--format", "csv", "r.jsonl"}, folder.path).out, upper.out);
    EXPECT_EQ(upper.err.find("the key's last"), std::string::npos) << upper.err;
    // Lower-case letters make a missing file's name good key text: the run says which it took.
    const ProgramRun fileName = Score({"--key", "abcde.abcde", "r.jsonl"}, folder.path);
    EXPECT_NE(fileName.err.find("marksheet-score: no file 'abcde.abcde': read as key text ABCDE.ABCDE\n"),
              std::string::npos)
        << fileName.err;

    const ProgramRun shorter =
        Score({"--key", "ABCDE ABCD", "--report", "report.html", "r.jsonl"}, folder.path);
    EXPECT_EQ(shorter.status, 0) << shorter.err;
    EXPECT_NE(shorter.err.find(
                  "marksheet-score: warning: 2 sheets have answers after question 9, the key's last\n"),
              std::string::npos)
        << shorter.err;
    EXPECT_NE(ReadFile(folder.path / "report.html")
                  .find("2 sheets have answers after question 9, the key&#39;s last"),
              std::string::npos);
}

// --- the report in a real browser --------------------------------------------------------------

std::string FindChromium() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        const char* path = std::getenv("PATH");
        for (const std::string& dir : Split(path ? path : "", ":"))
            if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0)
                return (fs::path(dir) / name).string();
    }
    return {};
}

struct BrowserLoad {
    int status = -1;
    std::string dom;
    std::vector<std::string> pageRequests;  // network requests made on behalf of the page
    std::string problem;                    // why the net log could not be read
};

// Loads the page in headless Chromium (--dump-dom, or --screenshot when `screenshot` is given) with a
// net log, and lists the requests the page made. Chromium makes requests of its own (updates,
// accounts) even when told not to; the page's requests are those whose network isolation key is the
// file's origin.
BrowserLoad LoadInBrowser(const std::string& chromium, const fs::path& page, const fs::path& scratch,
                          const fs::path& screenshot = {}, int height = 2400, const fs::path& pdf = {}) {
    static int counter = 0;
    const fs::path profile = scratch / ("profile-" + std::to_string(counter));
    const fs::path netLog = scratch / ("net-" + std::to_string(counter++) + ".json");
    fs::create_directories(profile);
    std::vector<std::string> args = {"--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--user-data-dir=" + profile.string(),
                                     "--log-net-log=" + netLog.string(),
                                     "--net-log-capture-mode=Everything"};
    if (!pdf.empty()) {
        args.push_back("--print-to-pdf=" + pdf.string());
        args.push_back("--no-pdf-header-footer");
    } else if (screenshot.empty()) {
        args.push_back("--dump-dom");
    } else {
        args.push_back("--screenshot=" + screenshot.string());
        args.push_back("--window-size=900," + std::to_string(height));
    }
    args.push_back("file://" + fs::absolute(page).string());
    const ProgramRun run = RunProgram(chromium, args, {.folder = scratch});
    BrowserLoad load;
    load.status = run.status;
    load.dom = run.out;
    QJsonParseError error{};
    const QJsonDocument log = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(netLog)), &error);
    if (error.error != QJsonParseError::NoError) {
        load.problem = "the net log is no JSON: " + error.errorString().toStdString();
        return load;
    }
    const int startJob =
        log.object()["constants"].toObject()["logEventTypes"].toObject()["URL_REQUEST_START_JOB"].toInt(-1);
    if (startJob < 0) {
        load.problem = "the net log names no URL_REQUEST_START_JOB";
        return load;
    }
    for (const QJsonValue event : log.object()["events"].toArray()) {
        const QJsonObject e = event.toObject();
        if (e["type"].toInt() != startJob) continue;
        const QJsonObject params = e["params"].toObject();
        const QString url = params["url"].toString();
        const bool forThePage = params["network_isolation_key"].toString().contains("file://") ||
                                params["site_for_cookies"].toString().contains("file://");
        if (forThePage && !url.startsWith("file:") && !url.startsWith("data:"))
            load.pageRequests.push_back(url.toStdString());
    }
    return load;
}

std::string Unescape(QString text) {
    text.remove(QRegularExpression("<[^>]*>"));
    text.replace("&lt;", "<")
        .replace("&gt;", ">")
        .replace("&quot;", "\"")
        .replace("&#39;", "'")
        .replace("&amp;", "&");
    return text.trimmed().toStdString();
}

// The item table as shown: one line per row, cells joined by commas, like the items file.
std::vector<std::string> ShownItemRows(const std::string& dom) {
    std::vector<std::string> rows;
    static const QRegularExpression row(R"(<tr data-question="\d+">(.*?)</tr>)",
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(R"(<td[^>]*>(.*?)</td>)",
                                         QRegularExpression::DotMatchesEverythingOption);
    for (auto r = row.globalMatch(QString::fromStdString(dom)); r.hasNext();) {
        std::string line;
        const QString cells = r.next().captured(1);
        for (auto c = cell.globalMatch(cells); c.hasNext();)
            line += (line.empty() ? "" : ",") + Unescape(c.next().captured(1));
        rows.push_back(line);
    }
    return rows;
}

std::map<std::string, std::string> ShownStatistics(const std::string& dom) {
    std::map<std::string, std::string> stats;
    static const QRegularExpression stat(R"re(<td data-stat="(\w+)">(.*?)</td>)re");
    for (auto m = stat.globalMatch(QString::fromStdString(dom)); m.hasNext();) {
        const auto match = m.next();
        stats[match.captured(1).toStdString()] = Unescape(match.captured(2));
    }
    return stats;
}

// Share of pixels that are not (near) white, and how many show the charts' bar colour.
std::pair<double, int> InkInScreenshot(const fs::path& png) {
    const QImage image(QString::fromStdString(png.string()));
    if (image.isNull()) return {0, 0};
    long long ink = 0, bars = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ink += c.red() < 235 || c.green() < 235 || c.blue() < 235;
            bars += std::abs(c.red() - 0x4a) < 12 && std::abs(c.green() - 0x78) < 12 &&
                    std::abs(c.blue() - 0xb5) < 12;
        }
    return {static_cast<double>(ink) / (static_cast<double>(image.width()) * image.height()),
            static_cast<int>(bars)};
}

// Four sheets worked by hand (see ScoringTest.cpp): p 0.750 0.500 0.250, discrimination 0.522 0.707
// 0.522, mean 1.5, SD 1.118, KR-20 0.750; with a failed sheet, a warning, a number on two sheets and
// a sheet with no ink in its number grid.
std::string HandTableResults() {
    std::string noInk = "[";
    for (int column = 1; column <= 9; ++column)
        noInk += (column > 1 ? "," : "") + std::string(R"({"code":"column_without_ink","column":)") +
                 std::to_string(column) + "}";
    noInk += "]";
    return RecordLine("anna.jpg", "ABC", "111111111") +
           RecordLine("ben.jpg", "ABD", "222222222", R"([{"code":"tie","question":3,"rows":[3,4]}])") +
           RecordLine("<b>carl</b> & co.jpg", "AC.", "111111111") +
           RecordLine("dora.jpg", "BCD", "000000000", noInk) +
           RecordLine("notes.txt", "", "", "[]", "undecodable");
}

TEST(ScoreReportInBrowser, LoadsNothingFromOutsideShowsChartsAndTheSameNumbers) {
    // In the project's package list: a missing browser fails the test, it never skips it.
    const std::string chromium = FindChromium();
    ASSERT_NE(chromium, "") << "chromium not found: run scripts/install-deps (it installs chromium)";
    ScratchFolder folder;
    WriteFile(folder.path / "results.jsonl", HandTableResults());
    const ProgramRun run = Score(
        {"--key", "ABC", "--items", "items.csv", "--report", "report.html", "results.jsonl"}, folder.path);
    ASSERT_EQ(run.status, 3) << run.err;

    // The check itself must see a request when a page makes one.
    WriteFile(folder.path / "probe.html",
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>probe</p>"
              "<img src=\"http://127.0.0.1:9/probe.png\"></body></html>");
    const BrowserLoad probe = LoadInBrowser(chromium, folder.path / "probe.html", folder.path);
    ASSERT_EQ(probe.problem, "");
    ASSERT_EQ(probe.pageRequests, std::vector<std::string>{"http://127.0.0.1:9/probe.png"})
        << "the net log check no longer sees a page's requests";

    const BrowserLoad load = LoadInBrowser(chromium, folder.path / "report.html", folder.path);
    ASSERT_EQ(load.status, 0);
    ASSERT_EQ(load.problem, "");
    EXPECT_TRUE(load.pageRequests.empty()) << "the report asked for " << load.pageRequests.front();
    // The same page without its Content-Security-Policy still asks for nothing: the page itself
    // refers to nothing outside, the policy is only the second line of defence.
    std::string open = ReadFile(folder.path / "report.html");
    const std::size_t policy = open.find("<meta http-equiv=\"Content-Security-Policy\"");
    ASSERT_NE(policy, std::string::npos);
    open.erase(policy, open.find('>', policy) + 1 - policy);
    WriteFile(folder.path / "open.html", open);
    const BrowserLoad openLoad = LoadInBrowser(chromium, folder.path / "open.html", folder.path);
    ASSERT_EQ(openLoad.problem, "");
    EXPECT_TRUE(openLoad.pageRequests.empty()) << "the report asked for " << openLoad.pageRequests.front();

    // The numbers shown are those of the items file and of the statistics.
    std::vector<std::string> itemRows = Split(ReadFile(folder.path / "items.csv"), "\r\n");
    ASSERT_EQ(itemRows.size(), 5u);
    itemRows.erase(itemRows.begin());  // header
    itemRows.pop_back();               // after the last CRLF
    EXPECT_EQ(ShownItemRows(load.dom), itemRows);
    EXPECT_EQ(itemRows,
              (std::vector<std::string>{"1,A,0.750,0.522,3,1,0,0,0,0,", "2,B,0.500,0.707,0,2,2,0,0,0,",
                                        "3,C,0.250,0.522,0,0,1,2,0,1,"}));
    const std::map<std::string, std::string> shown = ShownStatistics(load.dom);
    const std::map<std::string, std::string> byHand = {
        {"sheets", "4"}, {"max_score", "3"}, {"mean", "1.50"}, {"median", "1.5"},
        {"sd", "1.12"},  {"lowest", "0"},    {"highest", "3"}, {"kr20", "0.750"}};
    EXPECT_EQ(shown, byHand);
    EXPECT_NE(run.err.find("KR-20 " + shown.at("kr20")), std::string::npos) << run.err;
    EXPECT_NE(load.dom.find("<th>KR-20</th><td data-stat=\"kr20\">0.750</td>"), std::string::npos);
    // The sheets needing a look, each in its place; a file name is text, never markup.
    EXPECT_NE(load.dom.find("notes.txt</td><td class=\"text\">undecodable"), std::string::npos);
    EXPECT_NE(load.dom.find("question 3: B and C are equally dark (B was taken)"), std::string::npos);
    EXPECT_NE(load.dom.find("<code>111111111</code></td><td>2</td>"), std::string::npos);
    EXPECT_NE(load.dom.find("<li>dora.jpg</li>"), std::string::npos);
    EXPECT_NE(load.dom.find("&lt;b&gt;carl&lt;/b&gt; &amp; co.jpg"), std::string::npos);
    EXPECT_EQ(load.dom.find("<b>carl</b>"), std::string::npos);

    // Not blank: a screenshot with text and the charts' bars in it.
    const BrowserLoad shot =
        LoadInBrowser(chromium, folder.path / "report.html", folder.path, folder.path / "shot.png");
    EXPECT_TRUE(shot.pageRequests.empty());
    const auto [ink, barPixels] = InkInScreenshot(folder.path / "shot.png");
    EXPECT_GT(ink, 0.02) << "the page looks blank";
    EXPECT_GT(barPixels, 500) << "no chart bars on the page";

    // Printed, it is A4 (595 x 842 points), the page's own size, not the printer's default.
    const BrowserLoad print =
        LoadInBrowser(chromium, folder.path / "report.html", folder.path, {}, 0, folder.path / "report.pdf");
    EXPECT_TRUE(print.pageRequests.empty());
    static const QRegularExpression mediaBox(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
    int pages = 0;
    for (auto m = mediaBox.globalMatch(QString::fromStdString(ReadFile(folder.path / "report.pdf")));
         m.hasNext();) {
        const auto match = m.next();
        ++pages;
        EXPECT_NEAR(match.captured(1).toDouble(), 595.3, 1.0);
        EXPECT_NEAR(match.captured(2).toDouble(), 841.9, 1.0);
    }
    EXPECT_GE(pages, 1) << "no page printed";
}

// The picture in docs/scoring.md: a class of 32 with a spread of abilities, scored and shown in the browser.
int MakeReportPicture(const fs::path& picture) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) return 1;
    ScratchFolder folder;
    std::mt19937 random(2026);
    const std::string key = "ABCDEEDCBACEBDAADBECBAEDDACEBD";
    std::string results;
    // Each candidate has an ability, each question a difficulty; question 8 is very hard and its
    // wrong option B attracts the strong candidates (a key worth checking), question 13 is trivial.
    std::normal_distribution<double> abilities(0.4, 1.0);
    std::vector<double> difficulty;
    for (std::size_t q = 0; q < key.size(); ++q)
        difficulty.push_back(-1.2 + 2.4 * static_cast<double>(q % 7) / 6);
    difficulty[7] = 2.5;
    difficulty[12] = -4;
    for (int s = 1; s <= 32; ++s) {
        const double ability = abilities(random);
        std::string letters;
        for (std::size_t q = 0; q < key.size(); ++q) {
            const double chance = 1 / (1 + std::exp(-1.8 * (ability - difficulty[q])));
            const double roll = std::uniform_real_distribution<double>(0, 1)(random);
            if (roll < chance)
                letters += key[q];
            else if (q == 7 && ability > 0.8)
                letters += 'B';
            else if (roll > 0.96)
                letters += '.';
            else
                letters += "ABCDE"[std::uniform_int_distribution<int>(0, 4)(random)];
        }
        char name[32], number[16];
        std::snprintf(name, sizeof name, "scans/class-3b-%02d.jpg", s);
        std::snprintf(number, sizeof number, "2026030%02d", s);
        results += RecordLine(name, letters, number,
                              s == 9 ? R"([{"code":"tie","question":14,"rows":[2,5]}])" : "[]");
    }
    results += RecordLine("scans/class-3b-notes.txt", "", "", "[]", "undecodable");
    WriteFile(folder.path / "results.jsonl", results);
    const ProgramRun run = Score({"--key", key, "--report", "report.html", "results.jsonl"}, folder.path);
    if (run.status != 0 && run.status != 3) return 1;
    const BrowserLoad shot = LoadInBrowser(chromium, folder.path / "report.html", folder.path, picture, 1500);
    return shot.status;
}

// The picture of a feedback page in docs/: Carl's page of the class above, as pdftoppm shows it.
int MakeFeedbackPicture(const fs::path& picture) {
    ClassFolder c;
    MakeClass(c);
    if (!c.err.empty()) return 1;
    const ProgramRun run = Score({"--key", "key.jpg", "--roster", "class.csv", "--title", "Quiz 3: Fractions",
                                  "--feedback", "feedback.pdf", "results.jsonl"},
                                 c.folder.path);
    if (run.status != 0) return 1;
    const ProgramRun page = RunProgram(
        "pdftoppm", {"-r", "60", "-f", "2", "-l", "2", "-png", "-singlefile", "feedback.pdf", "page"},
        {.folder = c.folder.path});
    if (page.status != 0) return 1;
    std::error_code failed;
    fs::copy_file(c.folder.path / "page.png", picture, fs::copy_options::overwrite_existing, failed);
    return failed ? 1 : 0;
}

// Instead of the tests, the documentation's pictures: --report-picture=PNG or --feedback-picture=PNG.
const bool pictureModes = (AddTestProgramMode([]() -> std::optional<int> {
                               if (const std::string& png = TestArgument("report-picture"); !png.empty())
                                   return MakeReportPicture(fs::absolute(png));
                               if (const std::string& png = TestArgument("feedback-picture"); !png.empty())
                                   return MakeFeedbackPicture(fs::absolute(png));
                               return std::nullopt;
                           }),
                           true);

}  // namespace
