// A PDF naming an object number its size cannot hold is refused before the PDF library opens it (the
// library would take a table of that many objects first); the numbers are found wherever the library
// would size its table by them, and wherever the file's blocks are cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "batch/PageSources.h"
#include "batch/PdfObjectNumbers.h"
#include "tests/support/ProgramRun.h"

namespace marksheet {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

// Views the text's bytes without copying, so the span is valid only while the text lives.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct ScanCase {
    const char* name;
    std::string_view bytes;
    std::int64_t largest;
};

// What the scan reports when a number's digits overflow or its start has been lost; no real object
// number reaches it, so such a file is refused.
constexpr std::int64_t Saturated = std::int64_t{1} << 60;

// An xref section counts as its first number plus its count ("100 2" gives 102, "70 3" gives 73),
// and so does each /Index pair ("300 2" gives 302); a lone /Index number and /Size count as they
// stand; references, lengths, offsets and bare numbers count as 0.
const ScanCase ScanCases[] = {
    {"an object's header", "%PDF-1.4\n12 0 obj\n<< >>\nendobj\n", 12},
    {"a header with leading zeros, as a repair reads it", "0020000230 00000 obj", 20'000'230},
    {"a header whose keyword runs on", "7 0 obj<< >>endobj 9 0 objx", 9},
    {"no header without whitespace before obj", "44 0obj", 0},
    {"a reference names no object's place in the table", "<< /Pages 300 0 R >>", 0},
    {"a table's sections, first number and count",
     "xref\n0 2\n0000000000 65535 f \n0000000017 00000 n \n100 2\n0000000050 00000 n \n"
     "0000000060 00000 n\r\ntrailer",
     102},
    {"a table's empty sections", "xref\n0 0\n5000 0\ntrailer", 5000},
    {"a table cut off after its header", "xref\n0 1\n0000000000 65535 f \n70 3", 73},
    {"a trailer's /Size", "trailer\n<< /Root 1 0 R /Size 77 >>", 77},
    {"a stream's /Index pairs", "<< /Type /XRef /Index [0 5 300 2] /W [1 2 1] >>", 302},
    {"an /Index of one number", "/Index [40]", 40},
    {"other large numbers are not object numbers",
     "<< /Length 99999999 /MediaBox [0 0 595 842] /Prev 123456789 >> 88888888 77777777", 0},
    {"a number too long for any integer", "999999999999999999999999999 0 obj", Saturated},
    {"a section too long for any integer", "xref 999999999999999999999 999999999999999999999 trailer",
     Saturated},
};

TEST(PdfObjectNumbers, FoundWhereverTheLibrarySizesItsTableByThem) {
    for (const ScanCase& c : ScanCases) {
        SCOPED_TRACE(c.name);
        // The whole-buffer function and the block-by-block scan below must agree on every case.
        EXPECT_EQ(LargestPdfObjectNumber(Bytes(c.bytes)), c.largest);
        // The same bytes cut into pieces of every small size, as a file read a block at a time is.
        for (std::size_t piece = 1; piece <= 7; ++piece) {
            // The scan keeps state between Feed calls; with pieces of 1 byte, every gap between
            // two bytes is a cut, so a number, a keyword or a section split anywhere must read the
            // same.
            PdfObjectNumberScan scan;
            for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                scan.Feed(Bytes(c.bytes.substr(at, piece)));
            EXPECT_EQ(scan.Largest(), c.largest) << "in pieces of " << piece;
        }
    }
}

TEST(PdfObjectNumbers, AHeaderRunningBackBeyondWhatIsKeptCountsAsTooLarge) {
    // The 5000 spaces put the digits far before "obj": held whole, the header is read normally,
    // but fed 1000 bytes at a time, the digits have been dropped by the time "obj" arrives, and
    // the scan reports Saturated rather than a smaller number.
    const std::string header = "%PDF-1.4\n20000230" + std::string(5000, ' ') + "0 obj";
    EXPECT_EQ(LargestPdfObjectNumber(Bytes(header)), 20'000'230) << "held whole, it is read";
    PdfObjectNumberScan scan;
    for (std::size_t at = 0; at < header.size(); at += 1000)
        scan.Feed(Bytes(std::string_view(header).substr(at, 1000)));
    EXPECT_EQ(scan.Largest(), Saturated) << "read in blocks, its start is forgotten";
}

// A one-page PDF with a cross-reference table or stream, and a chosen number in one of the places.
struct PdfShape {
    bool stream = false;            // a cross-reference stream instead of a table
    std::int64_t lastObject = 4;    // the number of the page's contents object
    std::int64_t sectionFirst = 1;  // the first number of the table's second section
    std::int64_t size = 0;          // the /Size written; 0: the true one
    std::string index = {};         // a stream's /Index; empty: none
};

// Objects 1 to 3 keep their numbers and the contents object takes lastObject; a table lists 1 to 3
// in a section starting at sectionFirst and lastObject in a section of its own, while a stream is
// written as object 5.
std::string Pdf(const PdfShape& shape) {
    const std::string content = "0 g 100 100 50 50 re f";
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(shape.lastObject) +
            " 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    std::string pdf = "%PDF-1.5\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        const std::int64_t number =
            i + 1 == objects.size() ? shape.lastObject : static_cast<std::int64_t>(i + 1);
        pdf += std::to_string(number) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // With the default, lastObject 4 gives /Size 5, one past the largest number in use.
    const std::int64_t size = shape.size ? shape.size : shape.lastObject + 1;
    if (!shape.stream) {
        // The section lists three entries, so sectionFirst 20,000,000 makes the table claim
        // numbers up to 20,000,003 whatever the objects are numbered.
        pdf += "xref\n0 1\n0000000000 65535 f \n" + std::to_string(shape.sectionFirst) + " 3\n";
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string digits = std::to_string(offsets[i]);
            pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
        }
        const std::string digits = std::to_string(offsets[3]);
        // A section of one entry under lastObject's own number, so a far lastObject shows in the
        // table as well as in its header.
        pdf += std::to_string(shape.lastObject) + " 1\n" + std::string(10 - digits.size(), '0') + digits +
               " 00000 n \n";
        return pdf + "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
    }
    // Entries of 1 + 4 + 1 bytes: the free head, objects 1 to 4, and the stream itself as object 5.
    std::string rows("\x00\x00\x00\x00\x00\xff", 6);
    // Each entry is one type byte, four offset bytes and one generation byte; only the low two
    // offset bytes are set, so this holds only while the file stays under 65536 bytes.
    for (const std::size_t at : offsets)
        rows += std::string{'\x01', '\x00', '\x00', static_cast<char>(at >> 8), static_cast<char>(at & 0xFF),
                            '\x00'};
    rows += std::string{'\x01', '\x00', '\x00', static_cast<char>(xref >> 8), static_cast<char>(xref & 0xFF),
                        '\x00'};
    // The stream's default /Size is 6: the free head, objects 1 to 4 and the stream itself.
    pdf += "5 0 obj\n<< /Type /XRef /Size " + std::to_string(shape.size ? shape.size : 6) + " " +
           (shape.index.empty() ? "" : "/Index [" + shape.index + "] ") + "/W [1 4 1] /Root 1 0 R /Length " +
           std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

struct FileCase {
    const char* name;
    std::string pdf;
    bool refused;
};

TEST(PdfObjectNumbers, AFileNamingMoreObjectsThanItsSizeHoldsIsRefusedBeforeItIsParsed) {
    const std::int64_t far = 20'000'000;
    // The limit computed for a 1000-byte file; the case just under it must still open.
    const std::int64_t allowed = MaxPdfObjectNumber(1000);
    std::string broken = Pdf({.lastObject = far});
    // With the table unfindable, the far number is left in the object header and in its own table
    // section.
    broken.replace(broken.find("startxref"), 9, "startxrex");  // the library repairs: it reads the headers
    const FileCase cases[] = {
        {"a table", Pdf({}), false},
        {"a stream", Pdf({.stream = true}), false},
        {"the largest number a small file may name", Pdf({.lastObject = allowed - 1}), false},
        {"an object numbered far beyond", Pdf({.lastObject = far}), true},
        {"a damaged file's object numbered far beyond", broken, true},
        {"a table section starting far beyond", Pdf({.sectionFirst = far}), true},
        {"a table's /Size far beyond", Pdf({.size = far}), true},
        {"a stream's /Size far beyond", Pdf({.stream = true, .size = far}), true},
        {"a stream's /Index far beyond", Pdf({.stream = true, .index = "0 1 20000000 5"}), true},
    };
    const ScratchFolder folder;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.path / "sheets.pdf";
        WriteFile(path, c.pdf);
        // Closes the sources kept open, so each case reads the file just written to the same path.
        ClosePageSources();
        // Gives the page count, or a PageError when the file is refused.
        const auto pages = CountPages(path.string(), PagedFormat::Pdf);
        if (!c.refused) {
            ASSERT_TRUE(std::holds_alternative<int>(pages)) << PageErrorMessage(std::get<PageError>(pages));
            EXPECT_EQ(std::get<int>(pages), 1);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<PageError>(pages));
        const PageError& error = std::get<PageError>(pages);
        EXPECT_EQ(error.problem, PageProblem::Damaged);
        // The detail must name the object number that caused the refusal.
        EXPECT_NE(error.detail.find("names object"), std::string::npos) << error.detail;
        // A worker's road to the page is refused the same way, holding no page.
        struct NoRows final : PictureRows {
            void Begin(int, int) override { ADD_FAILURE() << "no page may begin"; }
            CanvasColour* RowBuffer(int) override { return nullptr; }
            void RowDone(int) override {}
        } rows;
        const auto failure =
            DecodePageRows(path.string(), PagedFormat::Pdf, 1, DefaultPdfDpi, 0x00FFFFFF, rows);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->problem, PageProblem::Damaged);
    }
    ClosePageSources();
}

TEST(PdfObjectNumbers, TheFuzzersFindingIsRefused) {
    // A file kept with the tests; the expected detail gives the number found, 20000230, and the
    // file's size, 435 bytes.
    const auto path = std::filesystem::path(MARKSHEET_FUZZ_REGRESSIONS_DIR) / "pdf_page_fuzzer" /
                      "object-numbered-twenty-million.pdf";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const auto pages = CountPages(path.string(), PagedFormat::Pdf);
    ASSERT_TRUE(std::holds_alternative<PageError>(pages));
    EXPECT_EQ(std::get<PageError>(pages).problem, PageProblem::Damaged);
    EXPECT_EQ(std::get<PageError>(pages).detail, "it names object 20000230 in 435 bytes");
}

TEST(PdfObjectNumbers, ALargerFileMayNameMore) {
    // Even an empty file may name MinPdfObjectNumbers objects, and up to MinPdfObjectNumbers *
    // PdfBytesPerObject bytes the limit stays there.
    EXPECT_EQ(MaxPdfObjectNumber(0), MinPdfObjectNumbers);
    EXPECT_EQ(MaxPdfObjectNumber(MinPdfObjectNumbers * PdfBytesPerObject), MinPdfObjectNumbers);
    // Beyond that floor, the limit grows with the file: 512 MiB allows (512 << 20) /
    // PdfBytesPerObject numbers.
    EXPECT_EQ(MaxPdfObjectNumber(std::int64_t{512} << 20), (std::int64_t{512} << 20) / PdfBytesPerObject);
}

}  // namespace
}  // namespace marksheet
