// Why the form tool could not do what was asked: one enum of problems and the message for each.
#pragma once

#include <string>

namespace marksheet {

/// Everything the form tool can refuse or fail at.
enum class FormProblem {
    ResolutionOutOfRange,  ///< --dpi outside the supported range
    UnknownPaper,          ///< not a4, letter or WIDTHxHEIGHT
    PaperSizeOutOfRange,   ///< a pixel size outside the supported range
    NumberNotNineDigits,   ///< the candidate number to fill is not 9 digits
    TooManyAnswers,        ///< more answers than questions
    AnswerNotALetter,      ///< an answer other than A to E or '.'
    PaperWithoutSize,      ///< zero width, height or resolution
    TooNarrowToShow,       ///< the paper shrinks to nothing on the canvas
    NoRoomForMarks,        ///< the corner marks cannot sit inside the printer's rim
    TooShortForGrids,      ///< no vertical placement puts both grids in the readers' windows
    TooNarrowForGrids,     ///< no horizontal placement does
    UnknownFileFormat,     ///< the output's extension names no format the tool writes
    PictureTooLarge,       ///< the picture would be larger than the reader accepts
    CannotWrite,           ///< the output file could not be written
};

/// A problem with what it concerns: `subject` is what the message quotes (the paper, the text
/// given, the file), `detail` what it adds (the position of a bad answer, a count, the system's words).
struct FormError {
    FormProblem problem = FormProblem::CannotWrite;
    std::string subject;
    std::string detail;
};

/// A sentence for the user, e.g. "unknown paper \"a5\": use a4, letter or WIDTHxHEIGHT in pixels".
std::string FormErrorMessage(const FormError& error);

}  // namespace marksheet
