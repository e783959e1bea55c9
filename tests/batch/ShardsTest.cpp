// Shards of a batch: the parts cover every sheet once, in order, and only K/N with K from 1 to N
// is a shard.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "batch/Shards.h"

namespace marksheet {
namespace {

// Shard k of n covers [(k-1)*S/n, k*S/n) in integer division. For example, 7 sheets in 3 parts
// give 0-2, 2-4 and 4-7, of sizes 2, 2 and 3. More parts than sheets, such as 101 parts of 7,
// yields empty ranges, and 0 sheets makes every range empty.
TEST(Shards, PartsCoverEverySheetOnceInOrderWithTheFloorFormula) {
    for (const std::size_t sheets : {0, 1, 2, 7, 100, 20001}) {
        for (const std::size_t parts : {1, 2, 3, 5, 8, 101}) {
            std::size_t next = 0;
            for (std::size_t k = 1; k <= parts; ++k) {
                const SheetRange range = ShardRange({.index = k, .count = parts}, sheets);
                EXPECT_EQ(range.first, next) << k << "/" << parts << " of " << sheets;
                EXPECT_EQ(range.first, (k - 1) * sheets / parts);
                EXPECT_EQ(range.last, k * sheets / parts);
                EXPECT_LE(range.last - range.first, sheets / parts + 1);
                next = range.last;
            }
            EXPECT_EQ(next, sheets);
        }
    }
}

// K/N with 1 <= K <= N is accepted. A zero, K above N, a minus sign, a space, trailing text, no
// slash, or a count too large to hold all give nullopt.
TEST(Shards, OnlyKOfNWithKFromOneToNIsAccepted) {
    struct Case {
        const char* text;
        std::optional<Shard> shard;
    };
    for (const Case& c : {Case{"1/1", Shard{1, 1}}, Case{"3/5", Shard{3, 5}}, Case{"5/5", Shard{5, 5}},
                          Case{"0/5", std::nullopt}, Case{"6/5", std::nullopt}, Case{"1/0", std::nullopt},
                          Case{"-1/5", std::nullopt}, Case{"1/5x", std::nullopt}, Case{"1 /5", std::nullopt},
                          Case{"15", std::nullopt}, Case{"/", std::nullopt}, Case{"", std::nullopt},
                          Case{"1/99999999999999999999", std::nullopt}})
        EXPECT_EQ(ParseShard(c.text), c.shard) << c.text;
}

}  // namespace
}  // namespace marksheet
