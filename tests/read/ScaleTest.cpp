// Black-box tests of marksheet-read at scale: folders, lists of paths, PDF and TIFF pages, shards and a
// stack read in parts by GNU parallel; forms made by marksheet-form, PDFs by Qt's PDF writer and qpdf,
// TIFFs by libtiff, all inside the tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestMain.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace marksheet::testing;  // running the programs, scratch folders

// The programs, from the command line.
const std::string& ReaderProgram() {
    return TestArgument("reader");
}
const std::string& FormProgram() {
    return TestArgument("form");
}

// Runs the reader named by --reader with the given arguments and feeds `input` to its standard
// input; most calls pass no input, so standard input is empty.
ProgramRun Read(const std::vector<std::string>& args, std::string_view input = {}) {
    return RunProgram(ReaderProgram(), args, {.input = input});
}

// Splits on '\n' with getline, so a final newline adds no empty line: "a\nb\n" gives two lines and
// "" gives none. A '\r' stays at the end of its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "path<TAB>number<TAB>answers" lines of the text output.
std::string TextLine(const std::string& name, const std::string& number, const std::string& answers) {
    return name + "\t" + number + "\t" + answers;
}

// Text that is not a JSON object gives an empty QJsonObject, so each field looked up in it is
// undefined and the comparison fails rather than the test crashing.
QJsonObject Json(const std::string& line) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

// Every line on standard error is ours.
void ExpectOnlyOurMessages(const std::string& err, const std::string& program = "marksheet-read") {
    // An empty standard error has no lines and so passes; a line is accepted only when it starts
    // with the program's name followed by ": ".
    for (const std::string& line : Lines(err)) EXPECT_TRUE(line.starts_with(program + ": ")) << line;
}

// A filled form: its number, its answers as the reader prints them, its picture.
struct Form {
    std::string number;
    std::string answers;  // all questions answered up to the first empty block
    // Lies in the suite's scratch folder and is copied or listed by the tests; it is never written
    // to.
    fs::path png;
    // Loaded once from `png`, so WritePdf and WriteTiff redraw the form without reading the file
    // again.
    QImage picture;
};

// Makes three filled forms once for the whole suite and keeps them in static members that every
// test and the derived BatchShards read.
class BatchScale : public testing::Test {
protected:
    // A fatal ASSERT here only returns from this function and leaves `forms` short. If, say, the
    // second form cannot be made, `forms` holds one entry and SetUp fails every test with its
    // message.
    static void SetUpTestSuite() {
        ASSERT_FALSE(ReaderProgram().empty() || FormProgram().empty())
            << "run with --reader=PROGRAM --form=PROGRAM";
        // Allocated here because it must live as long as the suite; it is deleted in
        // TearDownTestSuite.
        folder = new ScratchFolder;
        // Numbers with 15, 10 and 20 answers, so sheets that differ in how many questions they
        // fill are read side by side.
        const std::vector<std::pair<std::string, std::string>> fills{{"201304815", "ABCDEEDCBAACEBD"},
                                                                     {"987654321", "EDCBAEDCBA"},
                                                                     {"123123123", "CCCCCBBBBBAAAAADDDDD"}};
        for (std::size_t i = 0; i < fills.size(); ++i) {
            // Named form1.png to form3.png, after i + 1.
            const fs::path png = folder->path / ("form" + std::to_string(i + 1) + ".png");
            const ProgramRun made =
                RunProgram(FormProgram(), {"--paper", "a4", "--dpi", "100", "--number", fills[i].first,
                                           "--answers", fills[i].second, "-o", png.string()});
            ASSERT_EQ(made.status, 0) << made.err;
            forms.push_back(
                {fills[i].first, fills[i].second, png, QImage(QString::fromStdString(png.string()))});
            ASSERT_FALSE(forms.back().picture.isNull());
        }
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
        forms.clear();  // a suite deriving from this one makes its own forms in a fresh folder
    }
    // Checks the count instead of trusting SetUpTestSuite, whose failed ASSERTs cannot stop the
    // tests from running.
    void SetUp() override { ASSERT_EQ(forms.size(), 3u) << "the forms could not be made"; }

    // A PDF with one page per picture, each picture filling an A4 page at 100 dpi; a null picture
    // makes a page far larger than the reader's limits (5 m a side).
    static void WritePdf(const fs::path& path, const std::vector<QImage>& pages) {
        // A resolution of 100 makes one painter unit a pixel at 100 dpi.
        QPdfWriter writer(QString::fromStdString(path.string()));
        writer.setResolution(100);
        // A null picture is given a 5000 mm square page and nothing is drawn on it; every other
        // page is A4.
        auto sizeFor = [](const QImage& page) {
            return page.isNull() ? QPageSize(QSizeF(5000, 5000), QPageSize::Millimeter)
                                 : QPageSize(QPageSize::A4);
        };
        // The first page's size must be set before the QPainter starts, because the painter opens
        // that page; later pages set their size just before newPage.
        writer.setPageSize(sizeFor(pages.front()));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                writer.setPageSize(sizeFor(pages[i]));
                writer.newPage();
            }
            // 827 x 1169 is A4 (8.27 x 11.69 inches) at 100 dpi, so the picture covers the whole
            // page with no margin.
            if (!pages[i].isNull()) painter.drawImage(QRect(0, 0, 827, 1169), pages[i]);
        }
        // Ends the painting explicitly, so the last page is finished before the writer is
        // destroyed at the end of the function.
        painter.end();
    }

    // Static and inline, so there is one folder and one list of forms for every test of the suite
    // and of BatchShards.
    static inline ScratchFolder* folder = nullptr;
    static inline std::vector<Form> forms;
};

// One page of a TIFF: how it is stored.
struct TiffPage {
    // Field order matters: the tests fill a page by position as {form, compression, bilevel,
    // broken, orientation, tile}.
    const Form* form;
    // Has no default, so each page must name its compression.
    std::uint16_t compression;
    bool bilevel = false;  // 1 bit a pixel (CCITT needs it): black where the red channel is dark
    bool broken = false;   // strip data that no decoder accepts
    std::uint16_t orientation = ORIENTATION_TOPLEFT;  // or ORIENTATION_BOTLEFT: the bottom row stored first
    std::uint32_t tile = 0;                           // square tiles of this side instead of strips
};

// Writes each page as its own directory, closed by TIFFWriteDirectory, so the file has as many
// pages as `pages`. An ASSERT failure returns at once.
void WriteTiff(const fs::path& path, const std::vector<TiffPage>& pages) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    for (const TiffPage& page : pages) {
        // RGB888 packs three bytes per pixel, so line[3 * x] is pixel x's red byte and a row can
        // be handed to libtiff as it is.
        const QImage image = page.form->picture.convertToFormat(QImage::Format_RGB888);
        const auto width = static_cast<std::uint32_t>(image.width()),
                   height = static_cast<std::uint32_t>(image.height());
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
        // Marks each directory as one page of a multi-page document.
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.orientation);
        // The picture's row shown at stored row y.
        const auto shownRow = [&](std::uint32_t y) {
            return static_cast<int>(page.orientation == ORIENTATION_BOTLEFT ? height - 1 - y : y);
        };
        if (page.bilevel) {
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
            // One bit per pixel, rounded up to whole bytes: a width of 827 needs 104 bytes.
            std::vector<unsigned char> row((width + 7) / 8);
            for (std::uint32_t y = 0; y < height; ++y) {
                std::fill(row.begin(), row.end(), 0);
                const uchar* line = image.constScanLine(shownRow(y));
                for (std::uint32_t x = 0; x < width; ++x)
                    if (line[3 * x] < 128) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
                // TIFFWriteScanline returns 1 on success; the rows are written in order, from 0 to
                // height - 1.
                ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
            }
        } else {
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
            // For JPEG the page is stored as YCbCr, while JPEGCOLORMODE_RGB lets the RGB rows be
            // passed in and converted by libtiff as it encodes.
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                         page.compression == COMPRESSION_JPEG ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
            if (page.compression == COMPRESSION_JPEG) {
                TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
                TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            }
            if (page.tile) {
                TIFFSetField(tiff, TIFFTAG_TILEWIDTH, page.tile);
                TIFFSetField(tiff, TIFFTAG_TILELENGTH, page.tile);
            } else {
                // JPEG pages are split into strips of 16 rows; every other compression keeps the
                // whole page in one strip.
                TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.compression == COMPRESSION_JPEG ? 16 : height);
            }
            if (page.tile) {
                // One tile of tile x tile pixels at three bytes each; it is reused for every tile.
                std::vector<uchar> tile(static_cast<std::size_t>(page.tile) * page.tile * 3);
                for (std::uint32_t top = 0; top < height; top += page.tile)
                    for (std::uint32_t left = 0; left < width; left += page.tile) {
                        // Filled with white first, so any part of an edge tile beyond the picture
                        // is white. A width of 600 with 256-pixel tiles gives three tiles per row,
                        // and the last of them holds only 88 columns of the picture.
                        std::fill(tile.begin(), tile.end(), 255);
                        for (std::uint32_t y = top; y < std::min(height, top + page.tile); ++y)
                            for (std::uint32_t x = left; x < std::min(width, left + page.tile); ++x)
                                std::copy_n(image.constScanLine(shownRow(y)) + 3 * x, 3,
                                            &tile[3 * ((y - top) * page.tile + (x - left))]);
                        // TIFFWriteTile returns the number of bytes written, or -1 on an error, so
                        // any positive result counts as success.
                        ASSERT_GT(TIFFWriteTile(tiff, tile.data(), left, top, 0, 0), 0);
                    }
            } else if (page.broken) {
                // A raw strip goes past the codec: libtiff stores these bytes unchanged as the
                // page's compressed data, and the page header still names the page's compression.
                const std::string garbage(4096, '\x5A');
                ASSERT_GT(TIFFWriteRawStrip(tiff, 0, const_cast<char*>(garbage.data()),
                                            static_cast<tmsize_t>(garbage.size())),
                          0);
            } else {
                for (std::uint32_t y = 0; y < height; ++y)
                    ASSERT_EQ(
                        TIFFWriteScanline(tiff, const_cast<uchar*>(image.constScanLine(shownRow(y))), y, 0),
                        1);
            }
        }
        // Finishes this page's directory, so the next loop pass starts a new page.
        ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
    }
    TIFFClose(tiff);
}

// Builds a tree with hidden names, a text file, an empty file, links to folders and a link to a
// file, then reads it through a linked name. Exactly four pictures are expected.
TEST_F(BatchScale, AFolderIsReadRecursivelyInByteOrderSkippingHiddenNamesLinkedFoldersAndNonPictures) {
    ScratchFolder scans;
    const fs::path root = scans.path / "scans";
    fs::create_directories(root / "b" / "deeper");
    fs::create_directories(root / "a");
    fs::create_directories(root / ".thumbnails");
    fs::copy_file(forms[0].png, root / "b" / "deeper" / "z.png");
    fs::copy_file(forms[1].png, root / "a" / "y.png");
    fs::copy_file(forms[2].png, root / "b-extra.png");                   // '-' sorts before '/': before b/...
    fs::copy_file(forms[2].png, root / ".thumbnails" / "t.png");         // hidden folder
    fs::copy_file(forms[2].png, root / "a" / ".hidden.png");             // hidden file
    WriteFile(root / "a" / "notes.txt", "scanned on Monday\n");          // no picture: skipped, counted
    WriteFile(root / "README", "");                                      // empty: no picture either
    // The relative target ".." resolves to root/b, so following it would lead back into the tree.
    fs::create_directory_symlink("..", root / "b" / "deeper" / "loop");  // a loop if it were followed
    fs::create_directory_symlink(root / "a", root / "b" / "again");      // a folder twice if followed
    fs::create_symlink(root / "a" / "y.png", root / "c-link.png");       // a link to a file is read
    const fs::path named = scans.path / "named";
    fs::create_directory_symlink(root, named);  // a folder named through a link is still read

    // Full paths sorted by byte: "a/y.png" comes before "b-extra.png", which comes before
    // "b/deeper/z.png", because '-' (0x2D) is below '/' (0x2F); "c-link.png" comes last.
    const std::string expected =
        TextLine(named.string() + "/a/y.png", forms[1].number, forms[1].answers) + "\n" +
        TextLine(named.string() + "/b-extra.png", forms[2].number, forms[2].answers) + "\n" +
        TextLine(named.string() + "/b/deeper/z.png", forms[0].number, forms[0].answers) + "\n" +
        TextLine(named.string() + "/c-link.png", forms[1].number, forms[1].answers) + "\n";
    // The folder is given with and without a trailing slash, and both must give the same output.
    for (const std::string& given : {named.string(), named.string() + "/"}) {
        const ProgramRun run = Read({given});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected) << given;  // a trailing slash is not doubled
        // Named, so that the user can tell whether they were meant to be read.
        EXPECT_NE(run.err.find("marksheet-read: 2 files skipped, not pictures: " + named.string() + "/README, " +
                               named.string() + "/a/notes.txt\n"),
                  std::string::npos)
            << run.err;
        ExpectOnlyOurMessages(run.err);
    }
}

// Reads the same pictures from a file list, from a NUL-separated list on standard input and from a
// newline list on standard input, and checks the exit code for a list that cannot be read.
TEST_F(BatchScale, ListsOfPathsComeFromAFileOrStandardInputLineOrNulSeparated) {
    ScratchFolder scans;
    const fs::path odd = scans.path / "line\nbreak.png";  // only a NUL-separated list can name it
    fs::copy_file(forms[0].png, odd);
    const std::string a = forms[1].png.string(), b = forms[2].png.string();

    const fs::path lines = scans.path / "list.txt";
    // The empty line is skipped and the "\r" of the CRLF ending is dropped, so this list names
    // exactly two files.
    WriteFile(lines, a + "\n\n" + b + "\r\n");
    const ProgramRun fromFile = Read({"--files-from", lines.string(), "--sample"});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    const auto out = Lines(fromFile.out);
    ASSERT_EQ(out.size(), 3u) << fromFile.out;
    EXPECT_EQ(out[0], TextLine(a, forms[1].number, forms[1].answers));
    EXPECT_EQ(out[1], TextLine(b, forms[2].number, forms[2].answers));
    // The --sample line comes after the sheets of the list.
    EXPECT_TRUE(out[2].starts_with("<sample>\t"));

    // Each path ends in a NUL, including the last one; the name containing a newline comes through
    // whole.
    const std::string nulList = a + std::string(1, '\0') + odd.string() + std::string(1, '\0');
    const ProgramRun fromStdin = Read({"--format", "json", "--null", "--files-from", "-"}, nulList);
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    const auto objects = Lines(fromStdin.out);
    ASSERT_EQ(objects.size(), 2u) << fromStdin.out;
    EXPECT_EQ(Json(objects[0])["number"].toString().toStdString(), forms[1].number);
    EXPECT_EQ(Json(objects[1])["file"].toString().toStdString(), odd.string());
    EXPECT_EQ(Json(objects[1])["number"].toString().toStdString(), forms[0].number);

    // This list has no final newline, but its last path is still read.
    const ProgramRun linesFromStdin = Read({"--files-from=-"}, a + "\n" + b);
    // Cutting at the "<sample>" line leaves the same two sheet lines, with their newlines, that
    // the file list gave.
    EXPECT_EQ(linesFromStdin.out, fromFile.out.substr(0, fromFile.out.rfind("<sample>")));

    const ProgramRun missing = Read({"--files-from", (scans.path / "none.txt").string()});
    // Status 2 marks a run that could not start, not the status 1 that the other tests get when
    // some sheets fail.
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot read the list of files"), std::string::npos) << missing.err;
}

TEST_F(BatchScale, PdfPagesAreSheetsNamedByPageAndAPageOverTheLimitsFailsAlone) {
    ScratchFolder scans;
    const fs::path pdf = scans.path / "stack.pdf";
    // The null third picture gives a 5000 mm page, beyond the reader's limit, set between readable
    // pages.
    WritePdf(pdf, {forms[0].picture, forms[1].picture, QImage(), forms[2].picture});
    const ProgramRun run = Read({"--format", "json", "--pdf-dpi", "100", pdf.string()});
    // Status 1: one page fails while the other three are read.
    EXPECT_EQ(run.status, 1) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    const Form* expected[] = {&forms[0], &forms[1], nullptr, &forms[2]};
    for (int page = 1; page <= 4; ++page) {
        const QJsonObject sheet = Json(lines[static_cast<std::size_t>(page - 1)]);
        // Each page is named as the file followed by "#page=" and its number from 1.
        EXPECT_EQ(sheet["file"].toString().toStdString(), pdf.string() + "#page=" + std::to_string(page));
        EXPECT_EQ(sheet["page"].toInt(), page);
        if (const Form* form = expected[page - 1]) {
            EXPECT_EQ(sheet["status"].toString(), "ok");
            EXPECT_EQ(sheet["number"].toString().toStdString(), form->number) << "page " << page;
            EXPECT_EQ(sheet["answers"].toString().toStdString(), form->answers) << "page " << page;
        } else {
            EXPECT_EQ(sheet["status"].toString(), "undecodable");
            EXPECT_TRUE(sheet["error"].toString().startsWith("the page is too large")) << lines[2];
        }
    }
    ExpectOnlyOurMessages(run.err);

    // Text and CSV name the page the same way; a one-picture file has no page.
    const ProgramRun text = Read({"--pdf-dpi", "100", pdf.string(), forms[0].png.string()});
    // The PNG comes after the PDF's four pages, so line index 3 is still page 4.
    EXPECT_EQ(Lines(text.out)[3], TextLine(pdf.string() + "#page=4", forms[2].number, forms[2].answers));
    const ProgramRun single = Read({"--format", "json", forms[0].png.string()});
    // The "page" key must be present with a null value; a missing key would give an undefined
    // QJsonValue, for which isNull is false.
    EXPECT_TRUE(Json(single.out)["page"].isNull()) << single.out;
}

TEST_F(BatchScale, EncryptedAndBrokenPdfsFailWithTheirReasonWhileTheOtherFilesRead) {
    ScratchFolder scans;
    const fs::path plain = scans.path / "plain.pdf", locked = scans.path / "locked.pdf",
                   broken = scans.path / "broken.pdf";
    WritePdf(plain, {forms[0].picture});
    const ProgramRun encrypted =
        RunProgram("qpdf", {"--encrypt", "secret", "owner", "256", "--", plain.string(), locked.string()});
    ASSERT_EQ(encrypted.status, 0) << "qpdf (scripts/packages.txt) makes the encrypted PDF: "
                                   << encrypted.err;
    // Only the first bytes of a PDF, so the file is recognised as a PDF but cannot be parsed.
    WriteFile(broken, "%PDF-1.7\nthis is no PDF at all, only its first bytes\n");

    const ProgramRun run =
        Read({"--format", "csv", "--pdf-dpi", "100", locked.string(), broken.string(), plain.string()});
    EXPECT_EQ(run.status, 1);
    const auto rows = Lines(run.out);
    // A header row followed by one row per sheet; each failed file counts as one sheet.
    ASSERT_EQ(rows.size(), 4u) << run.out;
    // A file that cannot be opened has no page to name, so it is shown without "#page=" and with
    // empty number and answers columns.
    EXPECT_TRUE(rows[1].starts_with(locked.string() + ",undecodable,,")) << rows[1];
    EXPECT_TRUE(rows[2].starts_with(broken.string() + ",undecodable,,")) << rows[2];
    EXPECT_TRUE(rows[3].starts_with(plain.string() + "#page=1,ok," + forms[0].number)) << rows[3];
    // The reason is also printed to standard error as "path: status: reason".
    EXPECT_NE(run.err.find(locked.string() + ": undecodable: the PDF is encrypted"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(broken.string() + ": undecodable: the file is damaged"), std::string::npos)
        << run.err;
    ExpectOnlyOurMessages(run.err);
}

TEST_F(BatchScale, TiffPagesInEveryScannerCompressionReadAndABrokenPageFailsAlone) {
    ScratchFolder scans;
    const fs::path tiff = scans.path / "stack.tif";
    // Covers the common scanner compressions. The fourth page is Deflate with `broken` set and
    // must be the only page that fails.
    const std::vector<TiffPage> pages{
        {&forms[0], COMPRESSION_NONE},
        {&forms[1], COMPRESSION_LZW},
        {&forms[2], COMPRESSION_ADOBE_DEFLATE},
        {&forms[0], COMPRESSION_ADOBE_DEFLATE, false, true},
        {&forms[1], COMPRESSION_JPEG},
        {&forms[2], COMPRESSION_PACKBITS},
        {&forms[0], COMPRESSION_CCITTFAX3, true},
        {&forms[1], COMPRESSION_CCITTFAX4, true},
    };
    WriteTiff(tiff, pages);
    // Two workers must still print the pages in file order.
    const ProgramRun run = Read({"--format", "json", "--jobs", "2", tiff.string()});
    EXPECT_EQ(run.status, 1) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), pages.size()) << run.out << run.err;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QJsonObject sheet = Json(lines[i]);
        EXPECT_EQ(sheet["file"].toString().toStdString(), tiff.string() + "#page=" + std::to_string(i + 1));
        EXPECT_EQ(sheet["page"].toInt(), static_cast<int>(i + 1));
        if (pages[i].broken) {
            EXPECT_EQ(sheet["status"].toString(), "undecodable") << lines[i];
            EXPECT_TRUE(sheet["error"].toString().startsWith("the page is damaged")) << lines[i];
        } else {
            EXPECT_EQ(sheet["number"].toString().toStdString(), pages[i].form->number) << "page " << i + 1;
            EXPECT_EQ(sheet["answers"].toString().toStdString(), pages[i].form->answers) << "page " << i + 1;
        }
    }
    ExpectOnlyOurMessages(run.err);
}

// A PDF written object by object with its cross-reference table (object 1 is the catalog): pages of any
// size and pictures of any bytes, which Qt's PDF writer would not make.
std::string HandMadePdf(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table starts at object 0 with one more entry than there are objects: four objects give
    // "0 5". Entry 0 is the free-list head.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string digits = std::to_string(offset);
        // Each entry is 20 bytes: a 10-digit offset, a space, a 5-digit generation, " n " and a
        // newline. Offset 9 is written as "0000000009".
        pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    // startxref gives the byte offset of the "xref" keyword, and /Root points at object 1.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// One page of the given box (in points), with a content stream and its resources.
std::string OnePagePdf(const std::string& box, const std::string& content = {},
                       const std::string& resources = "<< >>", const std::vector<std::string>& more = {}) {
    // Objects 1 to 4 are always the catalog, the page tree, the page and its content stream, so
    // objects in `more` are numbered from 5. The damaged-picture PDF names 5 0 R for that reason.
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Contents 4 0 R /Resources " + resources +
            " >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    objects.insert(objects.end(), more.begin(), more.end());
    return HandMadePdf(objects);
}

// A white page of width x height pixels in one strip: bilevel in CCITT group 4 (a few kilobytes for any
// size), or colour in Deflate (a few hundred).
void WriteWhiteTiff(const fs::path& path, std::uint32_t width, std::uint32_t height, bool colour) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, colour ? 8 : 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, colour ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // A row is white either way: 255 in each RGB byte, or 0 bits under MINISWHITE.
    std::vector<unsigned char> row(colour ? width * 3 : (width + 7) / 8, colour ? 255 : 0);
    // Every row goes into the single strip set on the line above.
    for (std::uint32_t y = 0; y < height; ++y) ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    TIFFClose(tiff);
}

TEST_F(BatchScale, PagesFarLargerThanTheirBytesAreReadWithinTheMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory and quarantine are no measure of the program's own";
#endif
    ScratchFolder scans;
    // 80 x 30 inches: 16000 x 6000 pixels at the default 200 dpi, in a few hundred bytes; and the same
    // size of white in a fax TIFF of a few kilobytes. The same white in colour, stored as one strip,
    // would need its 288 MB strip decoded at once: it is refused.
    const fs::path pdf = scans.path / "poster.pdf", tiff = scans.path / "fax.tif",
                   strip = scans.path / "one-strip.tif";
    // At 72 points per inch, 5760 x 2160 points is 80 x 30 inches, and the page has no content
    // stream.
    WriteFile(pdf, OnePagePdf("0 0 5760 2160"));
    WriteWhiteTiff(tiff, 16000, 6000, false);
    WriteWhiteTiff(strip, 16000, 6000, true);
    // These size checks make sure the files are small, so any memory the run uses comes from
    // decoding the pages and not from reading the files.
    ASSERT_LT(fs::file_size(pdf), 1000u);
    ASSERT_LT(fs::file_size(tiff), 10'000u);
    ASSERT_LT(fs::file_size(strip), 1'000'000u);

    // 300 x 1024 kilobytes, or 300 MiB, for each worker; the two-worker case is allowed twice as
    // much.
    constexpr long Limit = 300 * 1024;  // kilobytes, for one worker
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<fs::path> files;
        long limit;
    } cases[] = {
        {"a PDF page", {"--jobs", "1"}, {pdf}, Limit},
        {"a TIFF page", {"--jobs", "1"}, {tiff}, Limit},
        {"both prepared", {"--jobs", "1", "--prepare", "always"}, {pdf, tiff}, Limit},
        {"two of each, two workers", {"--jobs", "2"}, {pdf, tiff, pdf, tiff}, 2 * Limit},
        {"a colour page in one strip", {"--jobs", "1"}, {strip}, Limit},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--format", "json"});
        for (const fs::path& file : c.files) args.push_back(file.string());
        const ProgramRun run = Read(args);
        // The peak memory of the reader's run as measured by RunProgram, in kilobytes.
        EXPECT_LT(run.peakKilobytes, c.limit) << c.name;
        // A blank page: read, every column without a mark, as any blank sheet; or refused.
        const auto lines = Lines(run.out);
        // One line for each file given, including a file that is refused and the same file named
        // twice.
        ASSERT_EQ(lines.size(), c.files.size()) << c.name << ": " << run.out << run.err;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const QJsonObject sheet = Json(lines[i]);
            EXPECT_EQ(sheet["file"].toString().toStdString(), c.files[i].string() + "#page=1") << c.name;
            // The one-strip colour page must be refused with a reason, not read.
            if (c.files[i] == strip) {
                EXPECT_EQ(sheet["status"].toString(), "undecodable") << lines[i];
                EXPECT_TRUE(sheet["error"].toString().startsWith("a variant of the format")) << lines[i];
                continue;
            }
            EXPECT_EQ(sheet["status"].toString(), "ok") << c.name << ": " << lines[i];
            // Nine zeros, the number every blank sheet reads as.
            EXPECT_EQ(sheet["number"].toString(), "000000000") << c.name << ": " << lines[i];
        }
        ExpectOnlyOurMessages(run.err);
    }
}

TEST_F(BatchScale, PagesOfManyBandsReadAsTheirFormsInEveryTiffLayoutAndAsAPdf) {
    // A form at 300 dpi is several of the bands a large page is decoded in; stored in one strip, in
    // tiles, bottom row first and as a fax, each band must meet the next exactly.
    Form large = forms[0];
    // Three times the 100-dpi form, so the same sheet is now the size of a 300-dpi scan. The copy
    // keeps forms[0]'s number and answers.
    large.picture = forms[0].picture.scaled(forms[0].picture.size() * 3);
    ScratchFolder scans;
    const fs::path tiff = scans.path / "large.tif";
    const std::vector<TiffPage> pages{
        {&large, COMPRESSION_LZW},
        {&large, COMPRESSION_ADOBE_DEFLATE, false, false, ORIENTATION_TOPLEFT, 256},
        {&large, COMPRESSION_NONE, false, false, ORIENTATION_BOTLEFT},
        {&large, COMPRESSION_CCITTFAX4, true},
    };
    WriteTiff(tiff, pages);
    // An A4 page at 500 dpi is two bands of a PDF.
    const fs::path pdf = scans.path / "large.pdf";
    WritePdf(pdf, {forms[1].picture});
    // At 500 dpi an A4 page is about 4135 x 5845 pixels.
    const ProgramRun run = Read({"--format", "json", "--pdf-dpi", "500", tiff.string(), pdf.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), pages.size() + 1) << run.out << run.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The first four lines are the TIFF's pages of the large form, and the last is the PDF of
        // forms[1].
        const Form& form = i < pages.size() ? large : forms[1];
        const QJsonObject sheet = Json(lines[i]);
        EXPECT_EQ(sheet["number"].toString().toStdString(), form.number) << lines[i];
        EXPECT_EQ(sheet["answers"].toString().toStdString(), form.answers) << lines[i];
    }
    ExpectOnlyOurMessages(run.err);
}

TEST_F(BatchScale, DamagedPagesAreToldInOurWordsWithTheLibrariesAtMostAShortTail) {
    ScratchFolder scans;
    // A PDF whose picture is a JPEG cut off and closed early: the page still renders what it can.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(forms[0].picture.save(&buffer, "JPG", 90));
    // Keeps the first two thirds of the JPEG's bytes and appends a two-byte closing marker: a
    // 30000-byte JPEG becomes 20002 bytes.
    const std::string cut = jpeg.left(jpeg.size() * 2 / 3).toStdString() + "\xFF\xD9";
    const fs::path damagedPicture = scans.path / "damaged-picture.pdf";
    WriteFile(
        damagedPicture,
        OnePagePdf("0 0 595 842", "q 595 0 0 842 0 0 cm /Scan Do Q", "<< /XObject << /Scan 5 0 R >> >>",
                   {"<< /Type /XObject /Subtype /Image /Width " + std::to_string(forms[0].picture.width()) +
                    " /Height " + std::to_string(forms[0].picture.height()) +
                    " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
                    std::to_string(cut.size()) + " >>\nstream\n" + cut + "\nendstream"}));
    // A PDF whose cross-reference table points nowhere and whose page tree is missing: the library
    // tries to rebuild it and says so at length.
    const fs::path noPages = scans.path / "no-pages.pdf";
    WriteFile(noPages,
              "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\nxref\n0 90\n"
              "0000000000 65535 f \ntrailer\n<< /Size 90 /Root 1 0 R >>\nstartxref\n60\n%%EOF\n");
    // A TIFF whose only page header cannot be read.
    const fs::path brokenTiff = scans.path / "broken.tif";
    // The length is given because the bytes contain NULs; without it the string would end at the
    // first NUL.
    WriteFile(brokenTiff, std::string("II*\0\x08\0\0\0\x05\0garbage", 17));

    const ProgramRun run =
        Read({"--format", "json", damagedPicture.string(), noPages.string(), brokenTiff.string()});
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out << run.err;
    // A cut picture still gives a readable sheet, not a failure.
    EXPECT_EQ(Json(lines[0])["status"].toString(), "ok") << lines[0];
    EXPECT_EQ(Json(lines[1])["error"].toString().toStdString(), "the file has no pages") << lines[1];
    const std::string tiffReason = Json(lines[2])["error"].toString().toStdString();
    EXPECT_TRUE(tiffReason.starts_with("the file is damaged: no page can be read")) << tiffReason;
    // The library's words, if any, only as a short tail of ours.
    const std::size_t tail = tiffReason.find(" (libtiff: ");
    if (tail != std::string::npos) {
        // From " (libtiff: " to the end of the reason there must be fewer than 120 characters.
        EXPECT_LT(tiffReason.size() - tail, 120u) << tiffReason;
    }
    ExpectOnlyOurMessages(run.err);
    for (const std::string& line : Lines(run.err)) {
        // Names that only the libraries use must not appear in our messages.
        EXPECT_EQ(line.find("JPEG"), std::string::npos) << line;
        EXPECT_EQ(line.find("XRef"), std::string::npos) << line;
        // Every message about a sheet names its page.
        if (line.find(damagedPicture.string()) != std::string::npos) {
            EXPECT_NE(line.find(damagedPicture.string() + "#page=1: "), std::string::npos) << line;
        }
    }
}

// A stack of folders, a PDF and a TIFF: ten sheets to cut into parts.
class BatchShards : public BatchScale {
protected:
    // Runs the base SetUp first, so a missing form stops the test before any copy is made. Each
    // test gets a fresh `stack`, because it is a member of the fixture.
    void SetUp() override {
        BatchScale::SetUp();
        fs::create_directories(stack.path / "room1");
        fs::create_directories(stack.path / "room2");
        for (int i = 0; i < 3; ++i)
            fs::copy_file(forms[static_cast<std::size_t>(i)].png,
                          stack.path / "room1" / ("s" + std::to_string(i) + ".png"));
        fs::copy_file(forms[0].png, stack.path / "room2" / "again.png");  // a repeated number
        WriteFile(stack.path / "room2" / "notes.txt", "no picture");
        WritePdf(stack.path / "room2" / "scan.pdf", {forms[1].picture, forms[2].picture, forms[0].picture});
        WriteTiff(stack.path / "room1" / "scan.tif",
                  {{&forms[2], COMPRESSION_LZW}, {&forms[1], COMPRESSION_NONE}});
        // It has a JPEG's first bytes but cannot be decoded, so every whole run ends with status
        // 1.
        WriteFile(stack.path / "room1" / "bad.jpg", "\xFF\xD8\xFF\xE0 broken");  // a failure among them
    }
    std::vector<std::string> Args(const std::string& format) const {
        // A PDF rendered at 100 dpi matches the forms' own size.
        return {"--format", format, "--pdf-dpi", "100", stack.path.string()};
    }
    ScratchFolder stack;
};

TEST_F(BatchShards, PartsJoinedInOrderAreByteForByteOneRun) {
    for (const std::string format : {"csv", "json", "text"}) {
        const ProgramRun whole = Read(Args(format));
        ASSERT_EQ(whole.status, 1) << whole.err;
        // CSV output has a header line, which is not a sheet.
        const std::size_t sheets = Lines(whole.out).size() - (format == "csv" ? 1 : 0);
        ASSERT_EQ(sheets, 10u) << whole.out;
        for (const int parts : {1, 3, 5}) {
            std::string joined;
            for (int k = 1; k <= parts; ++k) {
                auto args = Args(format);
                args.push_back("--shard=" + std::to_string(k) + "/" + std::to_string(parts));
                const ProgramRun part = Read(args);
                // -1 is taken as the program not having run at all; parts without the failing
                // sheet return 0, and the part holding bad.jpg returns 1.
                ASSERT_NE(part.status, -1);
                std::string out = part.out;
                // CSV rows end in "\r\n"; each later part drops its header, so the joined text has
                // the header only once.
                if (format == "csv" && k > 1) out.erase(0, out.find("\r\n") + 2);  // the header once
                // Part k of N holds floor(k·S/N) − floor((k−1)·S/N) sheets. For S = 10 and N = 3
                // that is 3, 3 and 4, and for N = 5 it is two per part.
                const std::size_t expected = static_cast<std::size_t>(k) * sheets / parts -
                                             static_cast<std::size_t>(k - 1) * sheets / parts;
                EXPECT_EQ(Lines(part.out).size() - (format == "csv" ? 1 : 0), expected) << k << "/" << parts;
                joined += out;
            }
            EXPECT_EQ(joined, whole.out) << format << " in " << parts << " parts";
        }
    }
    // K above N is refused before any file is read, with status 2.
    const ProgramRun outside = Read({"--shard", "4/3", stack.path.string()});
    EXPECT_EQ(outside.status, 2);
    EXPECT_NE(outside.err.find("--shard needs K/N"), std::string::npos) << outside.err;
}

TEST_F(BatchShards, GnuParallelReadsFourShardsWhoseJoinedOutputIsOneRun) {
    const ProgramRun whole = Read(Args("json"));
    // --will-cite silences parallel's citation notice, --keep-order prints the jobs' output in
    // argument order, and -j4 runs four jobs at once.
    auto args = std::vector<std::string>{"--will-cite", "--keep-order", "-j4", ReaderProgram()};
    for (const std::string& a : Args("json")) args.push_back(a);
    // parallel replaces {} with each value after ":::", so the jobs run shards 1/4 to 4/4.
    args.insert(args.end(), {"--shard", "{}/4", ":::", "1", "2", "3", "4"});
    const ProgramRun parallel = RunProgram("parallel", args);
    ASSERT_NE(parallel.status, -1) << "GNU parallel (scripts/packages.txt) runs the shards";
    // parallel's exit status is the number of failed jobs, and only the shard holding bad.jpg
    // fails.
    EXPECT_EQ(parallel.status, 1) << "parallel passes on the failed shard's status: " << parallel.err;
    EXPECT_EQ(parallel.out, whole.out);
    EXPECT_EQ(Lines(parallel.out).size(), 10u);
}

// Uses no fixture, so it makes its own form: 60 dpi with no number or answers.
TEST(BatchPrograms, QtsOwnWarningsNeverReachStandardError) {
    ScratchFolder scans;
    const ProgramRun form =
        RunProgram(FormProgram(), {"--paper", "a4", "--dpi", "60", "-o", (scans.path / "f.png").string()},
                   {.unset = {"XDG_RUNTIME_DIR"}});
    EXPECT_EQ(form.status, 0);
    // Exactly empty: the form program prints nothing of its own on success.
    EXPECT_EQ(form.err, "") << "without a runtime folder Qt would complain";
    const ProgramRun read = RunProgram(ReaderProgram(), {"--sample", (scans.path / "f.png").string()},
                                       {.unset = {"XDG_RUNTIME_DIR"}});
    // The reader may print its own messages here, such as those about the sheet, but nothing from
    // Qt.
    ExpectOnlyOurMessages(read.err);
}

}  // namespace
