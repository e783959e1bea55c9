// The one parser of numbers that every option, shard, key count, weight and penalty goes through.
#include "base/WholeNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace marksheet {

std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t low, std::int64_t high) {
    // from_chars alone would take a leading '-' and stop at the first non-digit, so every
    // character is checked first: "-3", " 3", "+3", "3x" and the empty text are all refused here.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number beyond int64, such as twenty nines, comes back as result_out_of_range and is
    // refused rather than read; the bounds are inclusive, so with low 1 and high 9, "9" passes and
    // "10" fails.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> ParseDecimalNumber(std::string_view text, double low, double high) {
    const std::size_t point = text.find('.');
    const bool digitsOnly =
        std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    // Only digits and '.' pass, then at most one '.'. A lone "." has no digits at all and is
    // refused before from_chars sees it. For example, "1.2.3" fails on the second find, while ".5"
    // passes and reads 0.5.
    if (!digitsOnly || text.empty() || text == "." ||
        (point != std::string_view::npos && text.find('.', point + 1) != std::string_view::npos))
        return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // The bounds are compared as doubles and are inclusive: with low 0 and high 1, "1" passes and
    // "1.0001" fails.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

}  // namespace marksheet
