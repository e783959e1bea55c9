// Paper sizes and the parsing of the --paper option.
#include "form/FormPaper.h"

#include <cctype>
#include <cmath>
#include <sstream>

#include "base/WholeNumber.h"

namespace marksheet {

// Rounds to the nearest pixel, so at 300 dpi 210 mm gives 2480.3 → 2480 and 297 mm gives 3507.9 →
// 3508.
FormPaper A4Paper(double dpi) {
    return {"A4", static_cast<int>(std::lround(210 / MillimetresPerInch * dpi)),
            static_cast<int>(std::lround(297 / MillimetresPerInch * dpi)), dpi};
}

FormPaper LetterPaper(double dpi) {
    // At 300 dpi this is 8.5 × 300 = 2550 by 11 × 300 = 3300 pixels.
    return {"Letter", static_cast<int>(std::lround(8.5 * dpi)), static_cast<int>(std::lround(11 * dpi)), dpi};
}

FormPaper PixelPaper(int width, int height, double dpi) {
    return {std::to_string(width) + "x" + std::to_string(height), width, height, dpi};
}

std::variant<FormPaper, FormError> ParsePaper(std::string_view text, double dpi) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Written as a negated range test so that a NaN dpi is refused too, since every comparison
    // with NaN is false; the check comes before the names, so "a4" at a bad dpi is refused as
    // well.
    if (!(dpi >= MinFormDpi && dpi <= MaxFormDpi))
        return FormError{.problem = FormProblem::ResolutionOutOfRange, .subject = {}, .detail = {}};
    if (lower == "a4") return A4Paper(dpi);
    if (lower == "letter") return LetterPaper(dpi);
    const auto x = lower.find('x');
    auto number = [](std::string_view digits, int& out) {
        const auto value = ParseWholeNumber(digits, 0, 999999);
        if (value) out = static_cast<int>(*value);
        return value.has_value();
    };
    int width = 0, height = 0;
    if (x == std::string::npos || !number(std::string_view(lower).substr(0, x), width) ||
        !number(std::string_view(lower).substr(x + 1), height)) {
        // Names the text exactly as given, not the lowercased copy.
        return FormError{.problem = FormProblem::UnknownPaper, .subject = std::string(text), .detail = {}};
    }
    // "0x10" gets past the number parse, whose lower bound is 0, and is refused here as a size out
    // of range rather than as unknown paper.
    if (width < 1 || height < 1 || width > 20000 || height > 20000)
        return FormError{.problem = FormProblem::PaperSizeOutOfRange, .subject = {}, .detail = {}};
    return PixelPaper(width, height, dpi);
}

std::string DescribePaper(const FormPaper& paper) {
    std::ostringstream s;
    s << paper.name << " (" << paper.width << " x " << paper.height << " pixels at " << paper.dpi << " dpi)";
    return s.str();
}

}  // namespace marksheet
