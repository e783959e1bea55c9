// Lists of paths, as --files-from reads them: split at line ends or at NUL bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/InputList.h"

namespace marksheet {
namespace {

TEST(PathLists, SplitAtLineEndsOrNulBytesSkippingEmptyEntries) {
    EXPECT_EQ(SplitPathList("a.jpg\nb c.png\r\n\nlast", false),
              (std::vector<std::string>{"a.jpg", "b c.png", "last"}));
    const std::string nul("a\nb.jpg\0\0c.png\0", 15);
    EXPECT_EQ(SplitPathList(nul, true), (std::vector<std::string>{"a\nb.jpg", "c.png"}));
    EXPECT_TRUE(SplitPathList("", false).empty());
}

}  // namespace
}  // namespace marksheet
