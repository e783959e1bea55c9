// The pieces of a batch at scale: shard ranges, path lists, telling PDF and TIFF by their first bytes,
// and the options that choose them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/InputList.h"
#include "batch/PageSources.h"
#include "batch/Shards.h"
#include "tools/read/BatchOptions.h"

namespace marksheet {
namespace {

// Shard k of n must cover sheets [(k-1)*s/n, k*s/n) with integer division, each part starting
// where the last ended; e.g. 7 sheets in 3 parts give [0,2), [2,4), [4,7).
TEST(Shards, PartsCoverEverySheetOnceInOrderWithTheFloorFormula) {
    for (const std::size_t sheets : {0, 1, 2, 7, 100, 20001}) {
        for (const std::size_t parts : {1, 2, 3, 5, 8, 101}) {
            std::size_t next = 0;
            for (std::size_t k = 1; k <= parts; ++k) {
                const SheetRange range = ShardRange({.index = k, .count = parts}, sheets);
                EXPECT_EQ(range.first, next) << k << "/" << parts << " of " << sheets;
                EXPECT_EQ(range.first, (k - 1) * sheets / parts);
                EXPECT_EQ(range.last, k * sheets / parts);
                // No part exceeds floor(s/n)+1 sheets; with fewer sheets than parts some are
                // empty, e.g. 2 sheets in 5 parts give [0,0), [0,0), [0,1), [1,1), [1,2).
                EXPECT_LE(range.last - range.first, sheets / parts + 1);
                next = range.last;
            }
            // The last part must end at the sheet count, so no sheet is dropped.
            EXPECT_EQ(next, sheets);
        }
    }
}

TEST(Shards, OnlyKOfNWithKFromOneToNIsAccepted) {
    struct Case {
        const char* text;
        std::optional<Shard> shard;
    };
    // Refused forms include index 0, index above count, count 0, a sign, trailing text, a space,
    // no slash, empty text and a count too large to hold.
    for (const Case& c : {Case{"1/1", Shard{1, 1}}, Case{"3/5", Shard{3, 5}}, Case{"5/5", Shard{5, 5}},
                          Case{"0/5", std::nullopt}, Case{"6/5", std::nullopt}, Case{"1/0", std::nullopt},
                          Case{"-1/5", std::nullopt}, Case{"1/5x", std::nullopt}, Case{"1 /5", std::nullopt},
                          Case{"15", std::nullopt}, Case{"/", std::nullopt}, Case{"", std::nullopt},
                          Case{"1/99999999999999999999", std::nullopt}})
        EXPECT_EQ(ParseShard(c.text), c.shard) << c.text;
}

TEST(PathLists, SplitAtLineEndsOrNulBytesSkippingEmptyEntries) {
    // The "\r\n" pair ends a line without leaving a carriage return in the name, spaces inside
    // names are kept, and the blank line is skipped.
    EXPECT_EQ(SplitPathList("a.jpg\nb c.png\r\n\nlast", false),
              (std::vector<std::string>{"a.jpg", "b c.png", "last"}));
    // The length is given because the literal holds NUL bytes: 7 name bytes, 2 NULs, 5 more, 1
    // NUL, 15 in all.
    const std::string nul("a\nb.jpg\0\0c.png\0", 15);
    // In NUL mode a newline stays inside the name, the empty entry between two NULs is skipped,
    // and the trailing NUL ends the last name.
    EXPECT_EQ(SplitPathList(nul, true), (std::vector<std::string>{"a\nb.jpg", "c.png"}));
    EXPECT_TRUE(SplitPathList("", false).empty());
}

TEST(PagedFormats, ToldByTheirFirstBytes) {
    struct Case {
        std::string bytes;
        PagedFormat format;
    };
    // TIFF is accepted in both byte orders and in the "+" form; a truncated PDF prefix,
    // PostScript, JPEG bytes and empty input give None.
    for (const Case& c :
         {Case{"%PDF-1.7\n", PagedFormat::Pdf}, Case{std::string("II*\0", 4), PagedFormat::Tiff},
          Case{std::string("MM\0*", 4), PagedFormat::Tiff}, Case{std::string("II+\0", 4), PagedFormat::Tiff},
          Case{"%PD", PagedFormat::None}, Case{"%!PS-Adobe", PagedFormat::None},
          Case{"\xFF\xD8\xFF\xE0", PagedFormat::None}, Case{"", PagedFormat::None}}) {
        // The string's characters are viewed as unsigned bytes without copying.
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(DetectPagedFormat(bytes), c.format) << c.bytes;
    }
}

TEST(ScaleOptions, ListsResolutionAndShardAreParsed) {
    // The list flag takes its value as the next argument, while the resolution uses the "=" form.
    const auto parsed =
        ParseCommandLine({"--files-from", "-", "--null", "--pdf-dpi=300", "--shard", "2/4", "x.pdf"});
    ASSERT_TRUE(std::holds_alternative<BatchOptions>(parsed));
    const auto& options = std::get<BatchOptions>(parsed);
    EXPECT_TRUE(options.nullSeparated);
    EXPECT_EQ(options.pdfDpi, 300);
    EXPECT_EQ(options.shard, (Shard{2, 4}));
    // The file list and the plain file land in inputs in command-line order.
    ASSERT_EQ(options.inputs.size(), 2u);
    EXPECT_TRUE(options.inputs[0].fileList);
    EXPECT_EQ(options.inputs[0].name, "-");
    EXPECT_FALSE(options.inputs[1].fileList);
    EXPECT_EQ(std::get<BatchOptions>(ParseCommandLine({"a.jpg"})).pdfDpi, DefaultPdfDpi);

    // A shard out of range, a missing value, a refused or non-numeric resolution, a second list
    // flag in either form and a value on --null each give UsageError.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--shard", "0/3", "a.jpg"},
                                                  {"--shard", "4/3", "a.jpg"},
                                                  {"--shard"},
                                                  {"--pdf-dpi", "20", "a.pdf"},
                                                  {"--pdf-dpi", "many", "a.pdf"},
                                                  {"--files-from"},
                                                  {"--files-from", "-", "--files-from=-"},
                                                  {"--null=yes", "a.jpg"}})
        EXPECT_TRUE(std::holds_alternative<UsageError>(ParseCommandLine(wrong)))
            << wrong[0] << " " << wrong.back();
}

}  // namespace
}  // namespace marksheet
