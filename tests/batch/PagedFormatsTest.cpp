// Files of many pages, PDF and TIFF, told by their first bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "batch/PageSources.h"

namespace marksheet {
namespace {

// Only the leading bytes decide: a whole PDF header gives Pdf, the three four-byte marks give
// Tiff, and a cut-short "%PD", other headers and empty input all give None.
TEST(PagedFormats, ToldByTheirFirstBytes) {
    struct Case {
        std::string bytes;
        PagedFormat format;
    };
    for (const Case& c :
         {Case{"%PDF-1.7\n", PagedFormat::Pdf}, Case{std::string("II*\0", 4), PagedFormat::Tiff},
          Case{std::string("MM\0*", 4), PagedFormat::Tiff}, Case{std::string("II+\0", 4), PagedFormat::Tiff},
          Case{"%PD", PagedFormat::None}, Case{"%!PS-Adobe", PagedFormat::None},
          Case{"\xFF\xD8\xFF\xE0", PagedFormat::None}, Case{"", PagedFormat::None}}) {
        // The span covers the string's full size, so the NUL bytes inside the TIFF marks are
        // judged too.
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(DetectPagedFormat(bytes), c.format) << c.bytes;
    }
}

}  // namespace
}  // namespace marksheet
