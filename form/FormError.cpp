// The messages of the form tool's problems.
#include "form/FormError.h"

#include <string>

#include "form/FormPaper.h"

namespace marksheet {

// The message is built by switching on the problem, with `subject` and `detail` spliced in where a
// case uses them.
std::string FormErrorMessage(const FormError& e) {
    switch (e.problem) {
        case FormProblem::ResolutionOutOfRange:
            // The bounds come from MinFormDpi and MaxFormDpi, so the message follows any change to
            // them.
            return "the resolution must be between " + std::to_string(MinFormDpi) + " and " +
                   std::to_string(MaxFormDpi) + " dpi";
        case FormProblem::UnknownPaper:
            return "unknown paper \"" + e.subject +
                   "\": use a4, letter or WIDTHxHEIGHT in pixels (e.g. 397x481)";
        case FormProblem::PaperSizeOutOfRange:
            return "a paper size in pixels must be between 1 and 20000 on each side";
        case FormProblem::NumberNotNineDigits:
            return "the candidate number must be exactly 9 digits 0 to 9, got \"" + e.subject + "\"";
        case FormProblem::TooManyAnswers:
            // `detail` holds the count given, e.g. "at most 100 answers, got 120".
            return "at most 100 answers, got " + e.detail;
        case FormProblem::AnswerNotALetter:
            // `detail` is the answer's 1-based position and `subject` the character as typed,
            // before upper-casing.
            return "answer " + e.detail + " is '" + e.subject +
                   "': each answer must be a letter A to E or '.' for blank";
        case FormProblem::PaperWithoutSize:
            return "the paper has no size";
        case FormProblem::TooNarrowToShow:
            return e.subject + " is too narrow to show on the canvas";
        case FormProblem::NoRoomForMarks:
            return e.subject + " leaves no room for the corner marks inside the printer's 5 mm rim";
        case FormProblem::TooShortForGrids:
            return e.subject + " is too short to hold both grids where the readers look for them";
        case FormProblem::TooNarrowForGrids:
            return e.subject + " is too narrow to hold the grids where the readers look for them";
        case FormProblem::UnknownFileFormat:
            return "cannot tell the format of " + e.subject + ": name it .png, .jpg or .pdf";
        case FormProblem::PictureTooLarge:
            return "a " + e.subject + " picture is larger than the reader accepts " + e.detail +
                   ": use a lower --dpi, or write a PDF";
        case FormProblem::CannotWrite:
            // With an empty `detail` the message ends at the file name.
            return "cannot write " + e.subject + (e.detail.empty() ? "" : ": " + e.detail);
    }
    // Every enumerator returns inside the switch, so this is reached only for a value outside the
    // enum.
    return "the form could not be made";
}

}  // namespace marksheet
