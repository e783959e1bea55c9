// One machine's part of a stack read on many: the --shard K/N option and the sheets it names.
#include "batch/Shards.h"

#include <charconv>

namespace marksheet {
namespace {

// More parts than this is no plan anybody runs; the bound keeps K*M far from overflowing.
constexpr std::size_t MaxShards = 1'000'000;

std::optional<std::size_t> WholeNumber(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Shard> ParseShard(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto index = WholeNumber(text.substr(0, slash));
    const auto count = WholeNumber(text.substr(slash + 1));
    if (!index || !count || *count < 1 || *count > MaxShards || *index < 1 || *index > *count)
        return std::nullopt;
    return Shard{.index = *index, .count = *count};
}

SheetRange ShardRange(Shard shard, std::size_t sheets) {
    // 128-bit products: M sheets times N parts must not wrap even for absurd inputs.
    __extension__ using Wide = unsigned __int128;
    const auto at = [&](std::size_t k) {
        return static_cast<std::size_t>(static_cast<Wide>(k) * sheets / shard.count);
    };
    return {.first = at(shard.index - 1), .last = at(shard.index)};
}

}  // namespace marksheet
