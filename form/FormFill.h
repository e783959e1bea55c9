// What is filled into a form (for demonstrations and tests) and what the readers must read from it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "form/FormError.h"

namespace marksheet {

/// What is filled in: the candidate number (empty or 9 digits) and the answers (up to 100
/// characters, 'A' to 'E' or '.' for blank; missing ones are blank).
struct FormFill {
    std::string number;
    std::string answers;
    std::string title;  ///< the test's title at the top (UTF-8); empty: "ANSWER SHEET"
};

/// Checks and normalises a fill (upper-case letters, answers padded to 100).
std::variant<FormFill, FormError> NormaliseFill(std::string_view number, std::string_view answers);

/// The texts the two readers append for a normalised fill read exactly.
struct ExpectedReading {
    std::string number;   ///< nine digits; a blank column reads 0
    std::string answers;  ///< letters block by block, up to the first block without one
};
ExpectedReading ExpectReading(const FormFill& fill);

}  // namespace marksheet
