// One machine's part of a stack read on many: --shard K/N picks the K-th of N contiguous parts of the
// batch's final list of sheets, so that the parts' outputs joined in order are one run's output.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace marksheet {

/// Part `index` (1-based) of `count` parts.
struct Shard {
    std::size_t index = 1;
    std::size_t count = 1;
    friend bool operator==(const Shard&, const Shard&) = default;
};

/// Parses "K/N" (two whole numbers, 1 <= K <= N); nullopt for anything else.
std::optional<Shard> ParseShard(std::string_view text);

/// The sheets [first, last) of this part of `sheets` sheets: from floor((K-1)M/N) to floor(KM/N).
/// The parts of 1..N cover every sheet once, in order, their sizes differing by at most one.
struct SheetRange {
    std::size_t first = 0;
    std::size_t last = 0;
};
SheetRange ShardRange(Shard shard, std::size_t sheets);

}  // namespace marksheet
