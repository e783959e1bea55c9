// Whole numbers as people type them in options, shard names and key counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace marksheet {

/// A whole number in decimal digits only (no sign, no spaces, no leading '+') within low..high;
/// nullopt for anything else, including numbers too large for any integer type.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t low, std::int64_t high);

}  // namespace marksheet
