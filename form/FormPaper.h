// The paper a form is printed on: known sizes, exact pixel sizes, and parsing the --paper option.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "form/FormError.h"

namespace marksheet {

/// A sheet of paper as a picture: its size in pixels and the resolution it is printed or scanned at.
struct FormPaper {
    std::string name;  ///< "A4", "Letter" or "WIDTHxHEIGHT"
    int width = 0;     ///< pixels
    int height = 0;    ///< pixels
    double dpi = 0;    ///< pixels per inch; sets the printer's rim and the PDF page size
};

/// Paper sizes the tool knows, at a resolution.
FormPaper A4Paper(double dpi);
FormPaper LetterPaper(double dpi);
/// An exact size in pixels; dpi only sets how large 5 mm (the printer's rim) is.
FormPaper PixelPaper(int width, int height, double dpi = 72);

/// Parses "a4", "letter" or "WIDTHxHEIGHT" (case-insensitive) at dpi.
std::variant<FormPaper, FormError> ParsePaper(std::string_view text, double dpi);

/// How a paper is named in messages: "A4 (2480 x 3508 pixels at 300 dpi)".
std::string DescribePaper(const FormPaper& paper);

/// An inch, in millimetres: paper is measured in one, resolutions in dots per the other.
inline constexpr double MillimetresPerInch = 25.4;

/// Default resolution of "a4" and "letter", and of a pixel paper when none is given.
inline constexpr double DefaultPaperDpi = 300;
/// The resolutions a form is laid out at, in dots per inch.
inline constexpr int MinFormDpi = 30;
inline constexpr int MaxFormDpi = 2400;
inline constexpr double DefaultPixelPaperDpi = 72;

}  // namespace marksheet
