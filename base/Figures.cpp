// Measured figures and points written with a fixed number of decimals, the same in every output.
#include "base/Figures.h"

#include <charconv>
#include <cstdio>

namespace marksheet {

std::string FormatFixed(double value, int decimals) {
    // to_chars ignores the locale: no ',' can slip in whatever a library set LC_NUMERIC to.
    char text[400];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string out = error == std::errc() ? std::string(text, end) : std::string("nan");
    if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

}  // namespace marksheet
