// Numbers as people type them in options, shard names, key counts, weights and penalties.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace marksheet {

/// A whole number in decimal digits only (no sign, no spaces, no leading '+') within low..high;
/// nullopt for anything else, including numbers too large for any integer type.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t low, std::int64_t high);

/// A number of points as people type it: decimal digits with at most one '.' and digits on at least
/// one side of it ("2", "0.25", ".5"), no sign, no exponent, within low..high; nullopt for anything else.
std::optional<double> ParseDecimalNumber(std::string_view text, double low, double high);

}  // namespace marksheet
