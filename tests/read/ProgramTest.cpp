// Black-box tests of marksheet-read: forms made by marksheet-form with known fills, saved in every
// format the canvas reads, bad files and corpus pictures, every output format parsed back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "form/FormLayout.h"
#include "tests/support/CorpusPolicy.h"
#include "tests/support/Csv.h"
#include "tests/support/PencilledScan.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestMain.h"

// environ is passed to posix_spawn below, so the spawned reader gets the test's own environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace marksheet::testing;  // running the programs, scratch folders

// The programs and fixtures, from the command line.
const std::string& ReaderProgram() {
    return TestArgument("reader");
}
const std::string& FormProgram() {
    return TestArgument("form");
}
const std::string& CorpusFolder() {
    return TestArgument("corpus");
}
const std::string& SampleExpectedPath() {
    return TestArgument("sample-expected");
}

// Runs the reader with these arguments and returns its stdout, stderr and exit status.
ProgramRun Read(const std::vector<std::string>& args) {
    return RunProgram(ReaderProgram(), args);
}

// Splits on a separator string. A trailing separator leaves no empty last piece, and a missing
// final separator keeps the last piece. Example: "a\nb\n" and "a\nb" both give {"a","b"}, and ""
// gives none. With "\r\n", this counts CSV records while they are still being written.
std::vector<std::string> Lines(const std::string& text, std::string_view end = "\n") {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t stop = text.find(end, start);
        if (stop == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, stop - start));
        start = stop + end.size();
    }
    return lines;
}

// Unlike Lines, empty parts are kept and there is always at least one. Example: "a\t\tb" gives
// {"a","","b"}, "" gives {""}. A trailing newline stays in the last part, so a text record splits
// into three.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Each line must be a whole JSON object. The checks are non-fatal and an object is pushed even on
// error, so the count still equals the number of lines.
std::vector<QJsonObject> ParseJsonLines(const std::string& text) {
    std::vector<QJsonObject> objects;
    for (const std::string& line : Lines(text)) {
        QJsonParseError error;
        const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << line;
        EXPECT_TRUE(document.isObject()) << line;
        objects.push_back(document.object());
    }
    return objects;
}

// What the answer reader appends for a fill: blocks in order, each block's letters, up to and
// including the first block without a letter; the questions hold every letter, after that block too.
struct ExpectedAnswers {
    // The letters in block order, cut after the first block with no letter.
    std::string text;
    // One entry per question: the letter, or 0 when the question is unanswered.
    std::vector<char> questions = std::vector<char>(100, 0);
    int stoppedAt = 0;  // 0: read to the end
};

// fill holds 100 characters, with '.' for an unanswered question. Example: 37 answered gives
// blocks 1–7 full and block 8 with two letters. Block 9 is empty, so text holds 37 letters and
// stoppedAt is 9. A full fill keeps stoppedAt at 0 and text at 100 letters.
ExpectedAnswers Expect(const std::string& fill) {
    ExpectedAnswers e;
    for (int q = 0; q < 100; ++q)
        if (fill[static_cast<std::size_t>(q)] != '.')
            e.questions[static_cast<std::size_t>(q)] = fill[static_cast<std::size_t>(q)];
    // The loop ends after the first empty block, because stoppedAt then turns nonzero. Later
    // blocks reach questions but not text.
    for (int block = 0; block < 20 && !e.stoppedAt; ++block) {
        std::string letters;
        for (int q = block * 5; q < block * 5 + 5; ++q)
            if (fill[static_cast<std::size_t>(q)] != '.') letters += fill[static_cast<std::size_t>(q)];
        e.text += letters;
        if (letters.empty()) e.stoppedAt = block + 1;
    }
    return e;
}

// Little writers for the formats Qt cannot save, from an 8-bit indexed picture.
void PutLe16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Converts to an 8-bit palette without dithering, keeping black and white as they are. The table
// is padded with white to 256 entries, because both writers below always write a 256-entry
// palette.
QImage Indexed(const QImage& picture) {
    QImage indexed = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> table = indexed.colorTable();
    while (table.size() < 256) table.push_back(qRgb(255, 255, 255));
    indexed.setColorTable(table);
    return indexed;
}

// PCX version 5, 8 bits per pixel, one plane, run-length encoded, 256-colour palette at the end.
std::string EncodePcx(const QImage& picture) {
    const QImage image = Indexed(picture);
    const int width = image.width(), height = image.height();
    // PCX lines hold an even number of bytes: a width of 401 gives 402, with the extra byte as
    // zero padding.
    const int bytesPerLine = (width + 1) & ~1;
    std::string out = {0x0A, 5, 1, 8};
    PutLe16(out, 0), PutLe16(out, 0), PutLe16(out, width - 1), PutLe16(out, height - 1);
    PutLe16(out, 150), PutLe16(out, 150);
    out.append(48, '\0');
    out += '\0';
    out += '\1';
    // Bytes per line, palette info 1, and two zero screen-size fields.
    PutLe16(out, bytesPerLine), PutLe16(out, 1), PutLe16(out, 0), PutLe16(out, 0);
    // The header is always 128 bytes; the rest is zeros.
    out.append(128 - out.size(), '\0');
    for (int y = 0; y < height; ++y) {
        const uchar* line = image.constScanLine(y);
        std::vector<uchar> row(line, line + width);
        row.resize(static_cast<std::size_t>(bytesPerLine), 0);
        // A count byte is 0xC0 plus the run length in its low 6 bits, so runs stop at 63. A lone
        // byte below 0xC0 is written raw. A lone byte of 0xC0 or above gets a count of 1, so it is
        // not taken for a count. Example: three 0x10 become C3 10, and one 0xC5 becomes C1 C5.
        for (std::size_t x = 0; x < row.size();) {
            std::size_t run = 1;
            while (x + run < row.size() && row[x + run] == row[x] && run < 63) ++run;
            if (run > 1 || row[x] >= 0xC0) out += static_cast<char>(0xC0 | run);
            out += static_cast<char>(row[x]);
            x += run;
        }
    }
    // 0x0C marks the 256-colour palette at the end of the file: 768 bytes, since Indexed always
    // gives 256 entries.
    out += '\x0C';
    for (QRgb c : image.colorTable())
        out += static_cast<char>(qRed(c)), out += static_cast<char>(qGreen(c)),
            out += static_cast<char>(qBlue(c));
    return out;
}

// GIF89a with 9-bit LZW codes that are all literals, the table cleared before it would grow past
// 9 bits: larger than a real encoder's output, but a valid GIF any decoder reads.
std::string EncodeGif(const QImage& picture) {
    const QImage image = Indexed(picture);
    std::string out = "GIF89a";
    PutLe16(out, image.width()), PutLe16(out, image.height());
    // 0xF7: a global colour table is present, with 8-bit colour resolution and 2^(7+1) = 256
    // entries. Then background index 0 and no aspect ratio.
    out += '\xF7', out += '\0', out += '\0';
    for (QRgb c : image.colorTable())
        out += static_cast<char>(qRed(c)), out += static_cast<char>(qGreen(c)),
            out += static_cast<char>(qBlue(c));
    // ',' starts the image descriptor: position 0,0 and the full size.
    out += ',';
    PutLe16(out, 0), PutLe16(out, 0), PutLe16(out, image.width()), PutLe16(out, image.height());
    out += '\0';
    // A minimum code size of 8 puts clear at 256 and end at 257, with codes starting 9 bits wide.
    out += '\x08';
    std::string data;
    std::uint32_t bits = 0;
    int bitCount = 0;
    // Codes are packed least significant bit first, and whole bytes are flushed after each code.
    // Fewer than 8 bits stay pending between calls, so 9 more always fit in 32 bits.
    auto putCode = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << bitCount;
        bitCount += 9;
        while (bitCount >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            bitCount -= 8;
        }
    };
    // After a clear, every code but the first adds a table entry in the decoder. 250 codes add 249
    // entries, so the next code is 258 + 249 = 507. That is below 512, so the decoder never widens
    // to 10 bits.
    int sinceClear = 0;
    putCode(256);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (sinceClear == 250) putCode(256), sinceClear = 0;
            putCode(image.constScanLine(y)[x]);
            ++sinceClear;
        }
    putCode(257);
    // Flushes the last partial byte, if any, zero-padded in its high bits.
    if (bitCount > 0) data += static_cast<char>(bits & 0xFF);
    // The code stream goes out in sub-blocks of at most 255 bytes, each led by its length. A
    // zero-length block ends it, and ';' ends the file.
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        out += static_cast<char>(n);
        out.append(data, i, n);
    }
    out += '\0';
    out += ';';
    return out;
}

// The first `answered` questions get random letters; the rest stay '.'.
std::string RandomAnswers(std::mt19937& random, int answered) {
    std::string fill(100, '.');
    for (int q = 0; q < answered; ++q) fill[static_cast<std::size_t>(q)] = "ABCDE"[random() % 5];
    return fill;
}

// Nine random digits; leading zeros are possible.
std::string RandomNumber(std::mt19937& random) {
    std::string number;
    for (int i = 0; i < 9; ++i) number += static_cast<char>('0' + random() % 10);
    return number;
}

// One filled form, saved in every format.
struct Form {
    std::string number;
    std::string fill;
    // Each form is saved five ways: .png and .jpg by the form program, .bmp by Qt, .gif and .pcx
    // by the writers above.
    std::map<std::string, fs::path> files;  // by extension
};

class BatchProgram : public testing::Test {
protected:
    // This runs once for the whole suite. Without a form program it makes nothing, and SetUp then
    // fails each test. The seed is fixed, so each run gets the same numbers and fills.
    static void SetUpTestSuite() {
        if (FormProgram().empty()) return;
        folder = new ScratchFolder;
        std::mt19937 random(20261211);
        // A full sheet, one whose answers stop early, and one that stops at block 3 with block 4 filled.
        // A4 at 100 dpi: shrunk onto the canvas like any scan, and small enough to keep the tests quick.
        std::vector<std::pair<std::string, std::string>> fills{
            {RandomNumber(random), RandomAnswers(random, 100)},
            {RandomNumber(random), RandomAnswers(random, 37)},
        };
        // The first 20 questions are answered, and questions 11–15 are then cleared. Block 3 is
        // empty while block 4 is filled, so Expect stops the text at block 3 (stoppedAt 3).
        std::string gap = RandomAnswers(random, 20);
        for (int q = 10; q < 15; ++q) gap[static_cast<std::size_t>(q)] = '.';
        fills.emplace_back(RandomNumber(random), gap);
        for (std::size_t i = 0; i < fills.size(); ++i) {
            Form form{fills[i].first, fills[i].second, {}};
            const fs::path stem = folder->path / ("form" + std::to_string(i + 1));
            for (const char* extension : {".png", ".jpg"}) {
                const fs::path file = stem.string() + extension;
                const ProgramRun made =
                    RunProgram(FormProgram(), {"--paper", "a4", "--dpi", "100", "--number", form.number,
                                               "--answers", form.fill, "-o", file.string()});
                // An ASSERT here only returns from SetUpTestSuite. The forms made so far stay, and
                // SetUp's count of 3 then fails each test.
                ASSERT_EQ(made.status, 0) << made.err;
                form.files[extension] = file;
            }
            // The BMP, GIF and PCX copies are all made from the PNG picture, so they hold the same
            // pixels as the PNG.
            const QImage picture(QString::fromStdString(form.files[".png"].string()));
            ASSERT_FALSE(picture.isNull());
            form.files[".bmp"] = stem.string() + ".bmp";
            ASSERT_TRUE(picture.save(QString::fromStdString(form.files[".bmp"].string()), "BMP"));
            form.files[".gif"] = stem.string() + ".gif";
            WriteFile(form.files[".gif"], EncodeGif(picture));
            form.files[".pcx"] = stem.string() + ".pcx";
            WriteFile(form.files[".pcx"], EncodePcx(picture));
            forms->push_back(form);
        }
        // A form without --number or --answers: no fill at all.
        blank = folder->path / "blank.png";
        const ProgramRun made =
            RunProgram(FormProgram(), {"--paper", "a4", "--dpi", "100", "-o", blank.string()});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        // The form program is needed to make the forms, so each test of this fixture fails without
        // it instead of silently passing.
        if (FormProgram().empty()) FAIL() << "no --form=PROGRAM given, no forms to read";
        ASSERT_EQ(forms->size(), 3u) << "the forms could not be made";
    }

    static inline ScratchFolder* folder = nullptr;
    static inline std::vector<Form>* forms = new std::vector<Form>;
    static inline fs::path blank;
};

// A text record is file, number and answer text, separated by tabs and ended by a newline. The
// expected text stops at the first empty block, whatever the picture format.
TEST_F(BatchProgram, EveryFormatReadsExactlyWhatWasFilled) {
    for (const Form& form : *forms) {
        const ExpectedAnswers expected = Expect(form.fill);
        for (const auto& [extension, file] : form.files) {
            SCOPED_TRACE(file.string());
            const ProgramRun run = Read({file.string()});
            EXPECT_EQ(run.out, file.string() + "\t" + form.number + "\t" + expected.text + "\n") << run.err;
        }
    }
}

// One CSV header plus a record per form. Columns: file, status, number, answers, q1..q100 at
// 4..103, prepared at 104, warnings at 105, which makes 106 in all.
TEST_F(BatchProgram, CsvParsesBackWithOneColumnPerQuestion) {
    std::vector<std::string> args{"--format", "csv"};
    for (const Form& form : *forms) args.push_back(form.files.at(".png").string());
    const ProgramRun run = Read(args);
    bool crlfOnly = false;
    // crlfOnly reports whether every record ended in CRLF.
    const auto records = ParseCsv(run.out, &crlfOnly);
    EXPECT_TRUE(crlfOnly) << "records end in CRLF";
    ASSERT_EQ(records.size(), 1 + forms->size());
    ASSERT_EQ(records[0].size(), 106u);
    EXPECT_EQ(records[0][4], "q1");
    EXPECT_EQ(records[0][104], "prepared");
    EXPECT_EQ(records[0][105], "warnings");
    for (std::size_t i = 0; i < forms->size(); ++i) {
        const Form& form = (*forms)[i];
        const ExpectedAnswers expected = Expect(form.fill);
        const auto& row = records[i + 1];
        ASSERT_EQ(row.size(), 106u);
        EXPECT_EQ(row[0], form.files.at(".png").string());
        EXPECT_EQ(row[1], "ok");
        EXPECT_EQ(row[2], form.number);
        EXPECT_EQ(row[3], expected.text);
        for (std::size_t q = 0; q < 100; ++q)
            EXPECT_EQ(row[4 + q], expected.questions[q] ? std::string(1, expected.questions[q]) : "")
                << "q" << q + 1;
    }
    // The third form's text stops at block 3, yet block 4's answers are in its questions: a skipped
    // block is what the sheet holds, no warning.
    for (std::size_t i = 1; i <= forms->size(); ++i) EXPECT_EQ(records[i][105], "") << "form " << i;
    // Status 0 means every sheet was read and none has a warning.
    EXPECT_EQ(run.status, 0) << "all read, none with a warning";
}

// The JPEG of each form plus the blank form. In JSON, an unanswered question is null, and
// stopped_at is null when the answers run to the end.
TEST_F(BatchProgram, JsonLinesParseBackWithStopAndWarnings) {
    std::vector<std::string> args{"--format", "json"};
    for (const Form& form : *forms) args.push_back(form.files.at(".jpg").string());
    args.push_back(blank.string());
    const ProgramRun run = Read(args);
    const auto objects = ParseJsonLines(run.out);
    ASSERT_EQ(objects.size(), forms->size() + 1);
    for (std::size_t i = 0; i < forms->size(); ++i) {
        const Form& form = (*forms)[i];
        const ExpectedAnswers expected = Expect(form.fill);
        const QJsonObject& o = objects[i];
        EXPECT_EQ(o["file"].toString().toStdString(), form.files.at(".jpg").string());
        EXPECT_EQ(o["status"].toString(), "ok");
        EXPECT_EQ(o["number"].toString().toStdString(), form.number);
        EXPECT_EQ(o["answers"].toString().toStdString(), expected.text);
        const QJsonArray questions = o["questions"].toArray();
        ASSERT_EQ(questions.size(), 100);
        for (int q = 0; q < 100; ++q) {
            const char letter = expected.questions[static_cast<std::size_t>(q)];
            const QJsonValue expectedValue = letter ? QJsonValue(QString(QChar(letter))) : QJsonValue();
            EXPECT_EQ(questions[q], expectedValue) << "question " << q + 1;
        }
        // Example: the full form expects null, the 37-answer form 9, and the gap form 3.
        EXPECT_EQ(o["stopped_at"], expected.stoppedAt ? QJsonValue(expected.stoppedAt) : QJsonValue());
    }
    EXPECT_TRUE(objects[0]["warnings"].toArray().isEmpty());
    EXPECT_TRUE(objects[1]["warnings"].toArray().isEmpty()) << "the stop itself is no warning";
    EXPECT_TRUE(objects[2]["warnings"].toArray().isEmpty()) << "block 4's answers are read, not left";
    // The blank form: every number column without ink, nothing read, stopped after block 1.
    const QJsonObject& b = objects[3];
    // With no ink in a number column, nine zeros are read as the number. Each of the nine columns
    // adds a column_without_ink warning, in column order.
    EXPECT_EQ(b["number"].toString(), "000000000");
    EXPECT_EQ(b["answers"].toString(), "");
    EXPECT_EQ(b["stopped_at"].toInt(), 1);
    QJsonArray noInk;
    for (int c = 1; c <= 9; ++c)
        noInk.push_back(QJsonObject({{"code", "column_without_ink"}, {"column", c}}));
    EXPECT_EQ(b["warnings"].toArray(), noInk);
    // Status 3: a sheet was read with warnings, and none failed.
    EXPECT_EQ(run.status, 3);
}

// Clean sheets cost --prepare auto (the default) nothing and change nothing: byte for byte the output
// of --prepare never, in every format, for every picture format of the round-trip forms, the blank
// form and the built-in sample.
TEST_F(BatchProgram, PrepareAutoReadsCleanSheetsAsNever) {
    std::vector<std::string> files;
    for (const Form& form : *forms)
        for (const auto& [extension, file] : form.files) files.push_back(file.string());
    files.push_back(blank.string());
    for (const char* format : {"text", "csv", "json"}) {
        std::vector<std::string> args{"--format", format, "--sample"};
        args.insert(args.end(), files.begin(), files.end());
        // The prepare option goes in front, so args[0] can be swapped for the second run while the
        // rest stays the same.
        args.insert(args.begin(), "--prepare=never");
        const ProgramRun never = Read(args);
        args[0] = "--prepare=auto";
        const ProgramRun automatic = Read(args);
        // Output, stderr and status must match byte for byte in each of the three formats.
        EXPECT_EQ(automatic.out, never.out) << format;
        EXPECT_EQ(automatic.err, never.err) << format;
        EXPECT_EQ(automatic.status, never.status) << format;
    }
}

// Each form file is listed twice. A missing file is put at position 5 and /dev/null at the end, so
// failures fall among the good records. One job gives the reference output.
TEST_F(BatchProgram, ParallelRunsGiveTheSameOutputAsOneJob) {
    std::vector<std::string> files;
    for (int round = 0; round < 2; ++round)
        for (const Form& form : *forms)
            for (const auto& [extension, file] : form.files) files.push_back(file.string());
    files.insert(files.begin() + 5, (folder->path / "missing.png").string());
    files.push_back("/dev/null");
    std::vector<std::string> args{"--format", "csv", "--jobs", "1"};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun one = Read(args);
    // Status 1 comes from the missing file and /dev/null, which fail.
    EXPECT_EQ(one.status, 1);
    bool crlfOnly = false;
    // One record per listed file plus the header, failed files included.
    ASSERT_EQ(ParseCsv(one.out, &crlfOnly).size(), files.size() + 1);
    for (const char* jobs : {"2", "8"}) {
        // args[3] is the value after "--jobs". The records must keep input order, and stderr must
        // match, whatever the number of jobs.
        args[3] = jobs;
        const ProgramRun many = Read(args);
        EXPECT_EQ(many.out, one.out) << "--jobs " << jobs;
        EXPECT_EQ(many.err, one.err) << "--jobs " << jobs;
        EXPECT_EQ(many.status, one.status);
    }
}

// The same form copied under two folders gives two paths with one number. The second form sits
// between them and is read once.
TEST_F(BatchProgram, RepeatedCandidateNumbersAreNamedInTheSummary) {
    ScratchFolder scans;
    const Form& form = (*forms)[0];
    fs::create_directories(scans.path / "monday");
    fs::create_directories(scans.path / "tuesday");
    const fs::path first = scans.path / "monday" / "sheet.png", second = scans.path / "tuesday" / "sheet.png";
    fs::copy_file(form.files.at(".png"), first);
    fs::copy_file(form.files.at(".png"), second);
    const ProgramRun run = Read({first.string(), (*forms)[1].files.at(".png").string(), second.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("3 files: 3 sheets read, 0 with warnings, 0 failed"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("candidate number " + form.number + " is on 2 sheets: " + first.string() + " " +
                           second.string()),
              std::string::npos)
        << run.err;
    // Only numbers on more than one sheet are listed in the summary.
    EXPECT_EQ(run.err.find((*forms)[1].number), std::string::npos) << "a number read once is not listed";
}

// Two blank forms both read as 000000000. The summary must not list that as a repeated number,
// though each column still warns.
TEST_F(BatchProgram, BlankNumberGridsAreNoRepeatedCandidateNumber) {
    ScratchFolder scans;
    const fs::path second = scans.path / "blank-again.png";
    fs::copy_file(blank, second);
    const ProgramRun run = Read({blank.string(), second.string()});
    EXPECT_EQ(run.status, 3) << "every column without ink is a warning: " << run.err;
    EXPECT_NE(run.err.find("number column 9 has no mark"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("candidate number"), std::string::npos)
        << "nine default zeros are no candidate number: " << run.err;
}

// Two inputs share the base name sheet.jpg. The first annotation gets sheet.jpg.png, the second
// sheet.jpg-2.png, and the sample sample-sheet.png. The missing file fails (status 1) and gets
// none.
TEST_F(BatchProgram, AnnotatedCanvasesAreWrittenNamedAfterTheirInputs) {
    ScratchFolder scans;
    fs::create_directories(scans.path / "a");
    fs::create_directories(scans.path / "b");
    const fs::path first = scans.path / "a" / "sheet.jpg", second = scans.path / "b" / "sheet.jpg";
    fs::copy_file((*forms)[0].files.at(".jpg"), first);
    fs::copy_file((*forms)[1].files.at(".jpg"), second);
    const fs::path out = scans.path / "out" / "annotated";  // made with its parents
    const ProgramRun run = Read({"--annotate", out.string(), first.string(), second.string(), "--sample",
                                 (scans.path / "missing.png").string()});
    EXPECT_EQ(run.status, 1) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sample-sheet.png", "sheet.jpg-2.png", "sheet.jpg.png"}))
        << "nothing for the missing file, and no half-written leftovers";
    for (const auto& name : names) {
        const QImage annotated(QString::fromStdString((out / name).string()));
        // The annotation of an unprepared sheet has the canvas size, 400 by 500.
        ASSERT_EQ(annotated.size(), QSize(400, 500)) << name;
        if (name == "sample-sheet.png") continue;  // what it shows is the sample's business
        int green = 0, marker = 0;
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 400; ++x) {
                const QRgb c = annotated.pixel(x, y);
                green += c == qRgb(0, 255, 0);
                // Pixels of exactly qRgb(50, 0, 0) are counted as read markers: at least one per
                // number column and per question column, so 9 + 5.
                marker += c == qRgb(50, 0, 0);
            }
        EXPECT_GT(green, 1000) << name << ": grid outlines and cell lines";
        EXPECT_GE(marker, 9 + 5) << name << ": a marker per number column and per question column read";
    }
    // The second sheet.jpg is the second form: its annotation shows its own number grid, not the first's.
    EXPECT_NE(ReadFile(out / "sheet.jpg.png"), ReadFile(out / "sheet.jpg-2.png"));
}

// A sheet read prepared is annotated on the candidate's own page, straightened, with the readers' grids
// carried over it: the pencilled name stands in the name field, where the readers' canvas has blank
// paper.
TEST_F(BatchProgram, APreparedSheetIsAnnotatedOnTheCandidatesOwnPage) {
    // The form is made at 150 dpi here, and the layout below is computed at the same resolution.
    constexpr double Dpi = 150;
    ScratchFolder scans;
    const ProgramRun made = RunProgram(FormProgram(), {"--paper", "a4", "--dpi", "150", "--number", "100000007",
                                                       "--answers", "ABCDE", "-o", (scans.path / "form.png").string()});
    ASSERT_EQ(made.status, 0) << made.err;
    // The same sheet with and without a name, so that what the name adds shows apart from the print.
    for (const auto& [file, name] : {std::pair{"named.jpg", "Anna Berg"}, std::pair{"unnamed.jpg", ""}}) {
        // WritePencilledScan returns an empty string on success, otherwise the problem.
        const std::string written = WritePencilledScan(scans.path / "form.png", scans.path / file, Dpi, name, 2);
        ASSERT_TRUE(written.empty()) << written;
    }
    const fs::path out = scans.path / "annotated";
    // "--prepare always" forces preparation, so the annotation is drawn on the prepared page
    // instead of the canvas.
    const ProgramRun run = Read({"--prepare", "always", "--annotate", out.string(),
                                 (scans.path / "named.jpg").string(), (scans.path / "unnamed.jpg").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 2u) << run.out;
    for (const std::string& line : Lines(run.out))
        EXPECT_NE(line.find("\t100000007\tABCDE"), std::string::npos) << line;

    // The view lays the paper out as the form does at its own resolution, which is the form's here.
    const auto layout = std::get<marksheet::FormLayout>(marksheet::ComputeFormLayout(marksheet::A4Paper(Dpi)));
    const QRectF field = NameFieldOnCanvas(Dpi);
    // The name field's canvas rectangle, mapped through the layout to page pixels.
    const QRect nameField(QPoint(static_cast<int>(layout.ToPictureX(field.left())),
                                 static_cast<int>(layout.ToPictureY(field.top()))),
                          QPoint(static_cast<int>(layout.ToPictureX(field.right())),
                                 static_cast<int>(layout.ToPictureY(field.bottom()))));
    struct Seen {
        long long dark = 0, green = 0;
    };
    auto look = [&](const std::string& file) {
        const QImage annotated(QString::fromStdString((out / file).string()));
        // Within 2 pixels of the paper size at 150 dpi, which tells the page apart from the 400 by
        // 500 canvas.
        EXPECT_NEAR(annotated.width(), layout.paper.width, 2) << file << ": the page, not the canvas";
        EXPECT_NEAR(annotated.height(), layout.paper.height, 2) << file;
        Seen seen;
        for (int y = 0; y < annotated.height(); ++y)
            for (int x = 0; x < annotated.width(); ++x) {
                const QRgb c = annotated.pixel(x, y);
                seen.green += c == qRgb(0, 255, 0);
                // A pixel counts as dark when it is inside the name field and its grey level is
                // below 200.
                seen.dark += nameField.contains(x, y) && qGray(c) < 200;
            }
        return seen;
    };
    const Seen named = look("named.jpg.png"), unnamed = look("unnamed.jpg.png");
    const double fieldArea = static_cast<double>(nameField.width()) * nameField.height();
    // The named sheet must add more dark pixels than 1% of the field's area. Example: a field of
    // 1000 by 100 needs over 1000 more dark pixels than the unnamed sheet.
    EXPECT_GT(static_cast<double>(named.dark - unnamed.dark) / fieldArea, 0.01)
        << "the pencilled name does not show: " << named.dark << " dark pixels in the name field, "
        << unnamed.dark << " without a name";
    EXPECT_GT(named.green, 5000) << "the readers' grids and cell lines carried over the page";
}

// The annotation folder would lie under a regular file, so it cannot be made. The run must report
// that as a write failure (status 1), not as wrong usage (status 2).
TEST_F(BatchProgram, AnAnnotationFolderThatCannotBeMadeFailsTheAnnotationsNotTheUsage) {
    ScratchFolder scans;
    const fs::path file = scans.path / "plain-file";
    std::ofstream(file) << "not a folder";
    const fs::path out = file / "annotated";  // under a regular file: no folder can be made there
    const ProgramRun run = Read({"--annotate", out.string(), "--sample"});
    EXPECT_EQ(run.status, 1) << "a failure to write annotations, not wrong usage: " << run.err;
    EXPECT_NE(run.err.find("cannot make the folder"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Usage"), std::string::npos) << "no usage text for a folder problem: " << run.err;
    // The sheet is still read and reported even though its annotation cannot be written.
    EXPECT_TRUE(run.out.starts_with("<sample>\t")) << "the sheet is still read: " << run.out;
    EXPECT_NE(run.err.find("1 sheet read, 0 with warnings, 0 failed; 1 annotation not written"),
              std::string::npos)
        << run.err;
}

// The annotation folder is the batch's own folder. a.jpg's annotation would be a.jpg.png, which is
// an input, so it takes a.jpg-2.png. The input a.jpg.png keeps its bytes, and its own annotation
// becomes a.jpg.png.png.
TEST_F(BatchProgram, AnnotationsNeverOverwriteASheetOfTheBatch) {
    ScratchFolder scans;
    const fs::path sheet = scans.path / "a.jpg", picture = scans.path / "a.jpg.png";
    fs::copy_file((*forms)[0].files.at(".jpg"), sheet);
    fs::copy_file((*forms)[1].files.at(".png"), picture);
    const std::string pictureBytes = ReadFile(picture);
    const ProgramRun run = Read({"--annotate", scans.path.string(), sheet.string(), picture.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(picture), pictureBytes);
    EXPECT_TRUE(fs::exists(scans.path / "a.jpg-2.png"));
    EXPECT_TRUE(fs::exists(scans.path / "a.jpg.png.png"));
}

TEST_F(BatchProgram, FileNamesThatAreNotUtf8StayValidJson) {
    ScratchFolder scans;
    // The byte 0xFC alone is not valid UTF-8, and the name also holds a tab.
    const fs::path odd = scans.path /
                         "Pr\xfc"
                         "fung\t1.png";
    fs::copy_file((*forms)[0].files.at(".png"), odd);
    const ProgramRun json = Read({"--format", "json", odd.string()});
    const auto objects = ParseJsonLines(json.out);
    ASSERT_EQ(objects.size(), 1u);
    // In JSON the invalid byte becomes U+FFFD, so the line still parses.
    EXPECT_EQ(objects[0]["file"].toString(),
              QString::fromStdString(scans.path.string()) + "/Pr\uFFFDfung\t1.png");
    EXPECT_EQ(objects[0]["number"].toString().toStdString(), (*forms)[0].number);
    const ProgramRun text = Read({odd.string()});
    // The text format keeps the raw byte but writes the tab as "\t". So the record still splits
    // into exactly three fields.
    EXPECT_EQ(Split(text.out, '\t').size(), 3u) << "the tab in the name is escaped: " << text.out;
    EXPECT_TRUE(text.out.starts_with(scans.path.string() + "/Pr\xfc"
                                                           "fung\\t1.png\t"));
}

// Inputs that read without any form: the built-in sample, and files that are no sheet at all.
TEST(BatchProgramInputs, BadFilesAreNamedWithTheirReasonAndTheOthersStillRead) {
    // Files of every kind of failure: empty, text, a 7-byte JPEG start, a 20-byte JPEG header with
    // no image, a missing path, and /dev/null. The sample is among them.
    ScratchFolder scans;
    const fs::path empty = scans.path / "empty.png", text = scans.path / "notes.txt",
                   tiny = scans.path / "seven.bin", cut = scans.path / "cut.jpg",
                   missing = scans.path / "missing.png";
    WriteFile(empty, "");
    WriteFile(text, "Class 3b, Monday: sheets to be scanned.\n");
    WriteFile(tiny, "\xFF\xD8\xFF\xE0\x00\x10J");
    WriteFile(cut, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20));

    const ProgramRun run = Read({"--format", "csv", empty.string(), "--sample", missing.string(), "/dev/null",
                                 text.string(), tiny.string(), cut.string()});
    EXPECT_EQ(run.status, 1);
    bool crlfOnly = false;
    const auto records = ParseCsv(run.out, &crlfOnly);
    // The header plus seven records, one per input, in the order given.
    ASSERT_EQ(records.size(), 8u);
    const std::vector<std::pair<std::string, std::string>> expected{
        {empty.string(), "undecodable"},  {"<sample>", "ok"},
        {missing.string(), "unreadable"}, {"/dev/null", "unreadable"},
        {text.string(), "undecodable"},   {tiny.string(), "undecodable"},
        {cut.string(), "undecodable"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i + 1][0], expected[i].first);
        EXPECT_EQ(records[i + 1][1], expected[i].second) << expected[i].first;
        if (expected[i].second != "ok") {
            // A failed record leaves every field after the status empty.
            for (std::size_t f = 2; f < records[i + 1].size(); ++f) EXPECT_EQ(records[i + 1][f], "");
        }
    }
    // records[2] is the sample's record: header first, then the empty file.
    EXPECT_EQ(records[2][2].size(), 9u) << "the sample between the bad files is read";
    for (const auto& reason :
         {missing.string() + ": unreadable: No such file or directory",
          std::string("/dev/null: unreadable: not a regular file"),
          empty.string() + ": undecodable: the file is empty", text.string() + ": undecodable: ",
          tiny.string() + ": undecodable: ", cut.string() + ": undecodable: "}) {
        EXPECT_NE(run.err.find(reason), std::string::npos) << reason << "\nin:\n" << run.err;
    }
    // The summary counts all seven inputs, one of them read.
    EXPECT_NE(run.err.find("7 files: 1 sheet read"), std::string::npos) << run.err;
}

// A file that may not be read is refused with the system's words, and its neighbour in the same
// folder is still read. Root reads whatever the permission bits say, so when the tests run as root
// (as CI does) the reader runs as nobody; the neighbour being read shows that nobody could enter
// the folder, so the refusal is the file's own.
TEST(BatchProgramInputs, AFileWithoutReadPermissionIsRefusedAsUnreadable) {
    ScratchFolder scans;
    // Lets another user enter the folder, so the unprivileged reader can reach the neighbour.
    scans.LetOtherUsersIn();
    const fs::path locked = scans.path / "locked.png", notes = scans.path / "notes.txt";
    // Only the PNG signature: the content is never reached, since the file cannot be opened.
    WriteFile(locked, "\x89PNG\r\n\x1a\n");
    fs::permissions(locked, fs::perms::none);
    WriteFile(notes, "Class 3b, Monday: sheets to be scanned.\n");
    // The test is skipped when an unprivileged run cannot be set up here.
    if (const std::string problem = UnprivilegedRunProblem(ReaderProgram(), scans.path); !problem.empty())
        GTEST_SKIP() << problem;

    const ProgramRun run =
        RunProgram(ReaderProgram(), {"--format", "csv", locked.string(), notes.string(), "--sample"},
                   {.unprivileged = true});
    EXPECT_EQ(run.status, 1) << run.err;
    bool crlfOnly = false;
    const auto records = ParseCsv(run.out, &crlfOnly);
    ASSERT_EQ(records.size(), 4u) << run.out;
    EXPECT_EQ(records[1][0], locked.string());
    EXPECT_EQ(records[1][1], "unreadable");
    EXPECT_EQ(records[2][1], "undecodable") << "the neighbour is read (and is no picture)";
    EXPECT_EQ(records[3][1], "ok");
    // stderr must hold exactly three lines: one per failed file, then the summary.
    EXPECT_EQ(
        Lines(run.err),
        (std::vector<std::string>{
            "marksheet-read: " + locked.string() + ": unreadable: Permission denied",
            "marksheet-read: " + notes.string() +
                ": undecodable: not a picture format the reader knows (BMP, JPEG, PNG, ICO, CUR, GIF, PCX, HEIC/HEIF, WebP)",
            "marksheet-read: 3 files: 1 sheet read, 0 with warnings, 2 failed"}));
}

// The sample's expected number and answers come from a sidecar file with number= and answers=
// lines.
TEST(BatchProgramInputs, SampleReadsAsItsExpectationSays) {
    const ProgramRun run = Read({"--sample"});
    const auto fields = Split(run.out, '\t');
    ASSERT_EQ(fields.size(), 3u) << run.out;
    EXPECT_EQ(fields[0], "<sample>");
    // stderr is a pipe in RunProgram, so no progress line (which uses "\r") may appear.
    EXPECT_EQ(run.err.find("\r"), std::string::npos) << "no progress line when stderr is no terminal";
    if (SampleExpectedPath().empty() || !fs::exists(SampleExpectedPath()))
        FAIL() << "no expectation for the sample at '" << SampleExpectedPath() << "'";
    std::string number, answers;
    for (const std::string& line : Lines(ReadFile(SampleExpectedPath()))) {
        if (line.starts_with("number=")) number = line.substr(7);
        if (line.starts_with("answers=")) answers = line.substr(8);
    }
    EXPECT_EQ(run.out, "<sample>\t" + number + "\t" + answers + "\n");
    EXPECT_EQ(run.status, 0) << run.err;
}

// Runs the reader with stderr on a terminal (a pseudo-terminal), stdout caught as usual.
ProgramRun ReadOnTerminal(const std::vector<std::string>& args) {
    // If openpty fails, the default ProgramRun is returned untouched.
    ProgramRun run;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    const fs::path outPath = fs::temp_directory_path() / ("marksheet-read-tty-" + std::to_string(::getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin is /dev/null, stdout goes to a temporary file named by this process's id, and stderr
    // is the terminal's slave side. The child closes the master.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<char*> argv{const_cast<char*>(ReaderProgram().c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const bool started =
        posix_spawn(&pid, ReaderProgram().c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    // Drain the terminal while the program runs, so it never blocks on a full terminal buffer.
    for (char buffer[4096]; started;) {
        pollfd waiting{master, POLLIN, 0};
        // Each wait is at most 30 s; a timeout or error ends the draining.
        if (::poll(&waiting, 1, 30000) <= 0) break;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the program has closed its side
        run.err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    if (started) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // -1 when the reader did not exit normally, for example when killed by a signal.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.out = ReadFile(outPath);
    fs::remove(outPath);
    return run;
}

// The progress line appears only when stderr is a terminal and more than one file is read. It must
// never reach stdout.
TEST(BatchProgramInputs, ProgressLineOnlyOnATerminalAndOnlyForSeveralFiles) {
    const ProgramRun several = ReadOnTerminal({"--sample", "--sample", "--sample"});
    ASSERT_NE(several.status, -1);
    // After three samples, the last progress update reads "3/3 sheets", led by a carriage return.
    EXPECT_NE(several.err.find("\r3/3 sheets, "), std::string::npos) << several.err;
    EXPECT_NE(several.err.find(" sheets/s"), std::string::npos) << several.err;
    EXPECT_NE(several.err.find("marksheet-read: 3 files:"), std::string::npos) << several.err;
    EXPECT_EQ(several.out.find('\r'), std::string::npos) << "progress never reaches the results";
    EXPECT_EQ(Lines(several.out).size(), 3u);

    const ProgramRun one = ReadOnTerminal({"--sample"});
    EXPECT_EQ(one.err.find("sheets/s"), std::string::npos) << one.err;
    const ProgramRun piped = Read({"--sample", "--sample", "--sample"});
    EXPECT_EQ(piped.err.find("sheets/s"), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
}

// A folder (or a list) in which nothing is a picture: a teacher who names the wrong folder gets a
// failure saying so, not an empty success.
TEST(BatchProgramInputs, AFolderOrListWithoutPicturesIsAFailure) {
    ScratchFolder scans;
    // Only a subfolder, a text file and a hidden .jpg: none of them counts as a picture.
    fs::create_directories(scans.path / "empty" / "inner");
    WriteFile(scans.path / "empty" / "notes.txt", "not a picture");
    WriteFile(scans.path / "empty" / ".hidden.jpg", "hidden");
    WriteFile(scans.path / "nothing.txt", "");
    // The trailing slash is kept, because the message must echo the folder as given.
    const std::string folder = (scans.path / "empty").string() + "/";
    for (const std::vector<std::string>& args : {std::vector<std::string>{folder},
                                                 {"--format", "csv", folder},
                                                 {"--files-from", (scans.path / "nothing.txt").string()}}) {
        const ProgramRun run = Read(args);
        EXPECT_EQ(run.status, 1) << run.err;
        // Without any sheet, not even the CSV header is written.
        EXPECT_EQ(run.out, "") << "no header without sheets";
        EXPECT_NE(run.err.find("marksheet-read: no pictures found in "), std::string::npos) << run.err;
    }
    // The message ends with the folder as given and a newline.
    EXPECT_NE(Read({folder}).err.find("no pictures found in " + folder + "\n"), std::string::npos);
    // The same folder beside a sheet is no failure: only a run without any sheet is.
    EXPECT_EQ(Read({folder, "--sample"}).status, 0);
}

// Runs the reader until its first records are out, then sends it a signal.
ProgramRun ReadUntilSignalled(const std::vector<std::string>& args, int signal) {
    // stdout and stderr go to temporary files named by this process's id, so the output can be
    // read while the reader runs.
    ProgramRun run;
    const std::string stem =
        (fs::temp_directory_path() / ("marksheet-read-signal-" + std::to_string(::getpid()))).string();
    const std::string outPath = stem + ".out", errPath = stem + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(ReaderProgram().c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const bool started =
        posix_spawn(&pid, ReaderProgram().c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // If the spawn fails, the default ProgramRun is returned.
    if (!started) return run;
    // The output is checked every 20 ms, up to 60 s, until there are four CRLF pieces: the header
    // and three records, the last possibly partial.
    for (int waited = 0; waited < 60000 && Lines(ReadFile(outPath), "\r\n").size() < 4; waited += 20)
        ::usleep(20000);
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The test expects a normal exit with 128 plus the signal number: SIGINT gives 130, SIGTERM
    // gives 143. A death by the signal itself would give -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

// Ctrl-C or a SIGTERM in the middle of a stack: every record written is whole, the summary says how
// far the run got, and the status says which signal ended it.
TEST(BatchProgramInputs, AnInterruptedRunKeepsWholeRecordsAndSaysHowFarItGot) {
    std::vector<std::string> args{"--jobs", "2", "--format", "csv"};
    // 3000 samples keep the run going long after the first records, so the signal always lands
    // mid-batch.
    constexpr int Listed = 3000;  // far more than are read before the signal
    for (int i = 0; i < Listed; ++i) args.push_back("--sample");
    for (const auto& [signal, expected] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        const ProgramRun run = ReadUntilSignalled(args, signal);
        EXPECT_EQ(run.status, expected) << run.err;
        bool crlfOnly = false;
        const auto records = ParseCsv(run.out, &crlfOnly);
        EXPECT_TRUE(crlfOnly);
        // The output ends in CRLF, so no record was cut by the signal.
        EXPECT_TRUE(run.out.ends_with("\r\n")) << "the last record is whole";
        ASSERT_GE(records.size(), 2u);
        for (const auto& record : records) EXPECT_EQ(record.size(), records.front().size());
        // The records written, less the header, are the sheets counted as read.
        const std::size_t read = records.size() - 1;
        EXPECT_LT(read, static_cast<std::size_t>(Listed));
        EXPECT_NE(run.err.find("marksheet-read: interrupted after " + std::to_string(read) + " of " +
                               std::to_string(Listed) + " sheets\n"),
                  std::string::npos)
            << run.err;
        // The summary counts only the files reached, not the 3000 listed.
        EXPECT_NE(run.err.find(std::to_string(read) + " files: " + std::to_string(read) + " sheets read"),
                  std::string::npos)
            << run.err;
    }
}

// Unlike the parser's cases, only the arguments are given; the shape of stderr and the status are
// checked for all cases alike.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class BatchProgramUsage : public testing::TestWithParam<UsageCase> {};

// A refusal is the problem in one line and where help is, never the usage text that would push the
// problem off the screen; --help alone prints the usage, on stdout, and succeeds.
TEST_P(BatchProgramUsage, RefusesInOneLineAndExitsWithTwoOnErrorsZeroOnHelp) {
    const ProgramRun run = Read(GetParam().args);
    // The help case is the only one with exactly {"--help"}.
    const bool help = GetParam().args == std::vector<std::string>{"--help"};
    EXPECT_EQ(run.status, help ? 0 : 2);
    if (help) {
        EXPECT_NE(run.out.find("Usage: marksheet-read [options] FILE..."), std::string::npos);
        return;
    }
    EXPECT_EQ(run.out, "") << "errors go to stderr only";
    const auto lines = Lines(run.err);
    // Exactly two lines: the problem, then the hint. No usage text.
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n"));
    EXPECT_TRUE(lines[0].starts_with("marksheet-read: ")) << run.err;
    EXPECT_EQ(lines[1], "Try 'marksheet-read --help'.");
    EXPECT_EQ(run.err.find("Usage"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchProgramUsage,
                         testing::Values(UsageCase{"help", {"--help"}}, UsageCase{"noFiles", {}},
                                         UsageCase{"unknownOption", {"--colour", "a.png"}},
                                         UsageCase{"missingArgument", {"a.png", "--jobs"}},
                                         UsageCase{"badFormat", {"--format", "xml", "a.png"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every picture of the corpus, good and bad, in one batch: nothing crashes or hangs, every file gets
// its record, and the files whose outcome is not optional decode or fail as listed.
TEST(BatchProgramCorpus, EveryCorpusFileGetsItsRecord) {
    // MANIFEST.tsv has a header line starting with "path". Column 0 holds the path, column 5 good
    // or bad, and column 6 notes, where OPTIONAL frees the outcome. Lines with fewer than 7
    // columns are skipped.
    const fs::path manifest = fs::path(CorpusFolder()) / "MANIFEST.tsv";
    if (CorpusFolder().empty() || !fs::exists(manifest))
        MARKSHEET_NO_CORPUS("no picture corpus at '" << CorpusFolder() << "'");
    std::vector<std::string> files;
    std::vector<std::string> expected;  // "good", "bad" or "" for optional
    for (const std::string& line : Lines(ReadFile(manifest))) {
        const auto columns = Split(line, '\t');
        if (columns.size() < 7 || columns[0] == "path") continue;
        files.push_back((fs::path(CorpusFolder()) / columns[0]).string());
        expected.push_back(columns[6].find("OPTIONAL") != std::string::npos ? "" : columns[5]);
    }
    ASSERT_FALSE(files.empty());
    // The corpus is read as JSON with two jobs, so a crash or hang on any file shows in the
    // status.
    std::vector<std::string> args{"--format", "json", "--jobs", "2"};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun run = Read(args);
    ASSERT_NE(run.status, -1) << "the reader crashed";
    // The status may be 0, 1 or 3, but never 2 (usage) or -1 (killed).
    EXPECT_TRUE(run.status == 0 || run.status == 1 || run.status == 3) << run.status;
    // None of these is the form: --prepare auto (the default) reads them exactly as never does, but
    // for saying, of a picture large enough to be a photographed page, that it looked for the form's
    // corner marks in it and found none.
    args.insert(args.begin(), "--prepare=never");
    const ProgramRun never = Read(args);
    std::string autoOut = run.out;
    // Each marks_not_found entry written with a leading comma is removed from the auto output.
    // What remains must match --prepare never byte for byte.
    for (std::size_t at; (at = autoOut.find(R"(,{"code":"marks_not_found"})")) != std::string::npos;)
        autoOut.erase(at, std::string_view(R"(,{"code":"marks_not_found"})").size());
    EXPECT_EQ(never.out, autoOut);
    EXPECT_EQ(never.status, run.status);
    const auto objects = ParseJsonLines(run.out);
    // One JSON record per corpus file, in manifest order.
    ASSERT_EQ(objects.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(objects[i]["file"].toString().toStdString(), files[i]);
        const std::string status = objects[i]["status"].toString().toStdString();
        if (expected[i] == "good") {
            EXPECT_EQ(status, "ok") << files[i];
        }
        if (expected[i] == "bad") {
            EXPECT_EQ(status, "undecodable") << files[i];
        }
        // Each record that is not ok must carry a non-empty error.
        if (status != "ok") {
            EXPECT_FALSE(objects[i]["error"].toString().isEmpty()) << files[i];
        }
    }
}

}  // namespace
