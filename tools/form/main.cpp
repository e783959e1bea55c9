// marksheet-form: writes the answer-sheet form that the readers are certain to read, as PNG, JPEG or PDF.
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "form/FormLayout.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ProgramConventions.h"
#include "tools/form/FormPainter.h"

namespace {

// The name heads refusals, the version text and Qt's messages.
constexpr const char* ProgramName = "marksheet-form";

constexpr const char* Usage =
    R"(Usage: marksheet-form [--paper a4|letter|WIDTHxHEIGHT] [--dpi N] [--number DIGITS]
                      [--answers TEXT] [--title TEXT] [--quality Q] [--layout] -o FILE

Writes the answer-sheet form: a title, fields for the candidate's name and subject, examples of
right and wrong filling, the candidate-number grid (9 digits) and the answer grid (questions 1 to
100, options A to E). Corner marks and filled boxes are black; everything else inside the grids
is printed in a red that the reader never counts as a mark.

Options:
  -o, --output FILE   where to write the form; the format is taken from the extension:
                      .png, .jpg or .jpeg (a colour JPEG), .pdf (vector PDF, one page).
  --paper PAPER       a4 (210 x 297 mm), letter (8.5 x 11 in), or an exact picture size in
                      pixels such as 397x481. Default: a4.
  --dpi N             resolution in dots per inch (30 to 2400). For a4 and letter it sets the
                      picture size in pixels (default 300); for WIDTHxHEIGHT it only sets how
                      large the printer's 5 mm blank rim and the PDF page are (default 72).
  --number DIGITS     fill the candidate number: exactly 9 digits, e.g. 012345678.
  --answers TEXT      fill answers 1, 2, 3 ...: one character per question, a letter A to E
                      or '.' to leave it blank; up to 100 characters, the rest stay blank.
                      Example: --answers ABCDE.ACE
  --title TEXT        the test's title at the top of the form (default: ANSWER SHEET); a
                      long title is printed smaller to fit its line.
  --quality Q         JPEG quality 1 to 100 (default 90).
  --layout            also print where the grids land on the 400 x 500 canvas.
  -h, --help          show this help.
  --version           show the version.
Every value may follow its option as a separate argument or after '=' (--dpi 200, --dpi=200).

Print the form at actual size (100%, "no fit to page" / "no scaling"): the reader finds the grids
at fixed places, and a form printed at 99% to 101% and shifted by up to 2 mm still reads.

Examples:
  marksheet-form -o form.pdf
  marksheet-form --paper letter --dpi 200 -o form.png
  marksheet-form --paper 397x481 --number 012345678 --answers ABCDE -o sheet.jpg
)";

// Every refusal goes to standard error and ends with ExitUsage, apart from the ExitSomeFailed
// status used when writing the file fails.
int Fail(const std::string& message) {
    std::fputs(marksheet::RefusalText(ProgramName, message).c_str(), stderr);
    return marksheet::ExitUsage;
}

// -o is the only short form and layout the only option without a value; help and version come from
// the parsed line, not from this table.
constexpr marksheet::OptionSpec Options[] = {
    {.name = "output", .shortName = 'o', .takesValue = true, .valueName = "a file name (.png, .jpg or .pdf)"},
    {.name = "paper", .shortName = 0, .takesValue = true, .valueName = "a4, letter or WIDTHxHEIGHT"},
    {.name = "dpi", .shortName = 0, .takesValue = true, .valueName = "a whole number from 30 to 2400"},
    {.name = "number", .shortName = 0, .takesValue = true, .valueName = "9 digits"},
    {.name = "answers",
     .shortName = 0,
     .takesValue = true,
     .valueName = "up to 100 characters A to E or '.'"},
    {.name = "quality", .shortName = 0, .takesValue = true, .valueName = "a number from 1 to 100"},
    {.name = "layout", .shortName = 0, .takesValue = false, .valueName = {}},
    {.name = "title", .shortName = 0, .takesValue = true, .valueName = "the test's title"},
};

// Prints the paper and then each grid on its own line: located edges, cell sizes, box sizes with
// their tolerances and where the corner scans stop.
void PrintLayout(const marksheet::FormLayout& layout) {
    auto grid = [](const char* name, const marksheet::GridForm& g) {
        const marksheet::RegionGrid& r = g.located;
        std::printf(
            "%s grid: edges left %d top %d right %d bottom %d, cells %d x %d, boxes %.2f x %.2f (read when "
            "%.2f and %.2f off); "
            "corner scans stop at (%d, %d) and (%d, %d)\n",
            name, r.left, r.top, r.right, r.bottom, r.columnWidth, r.rowHeight, g.boxWidth, g.boxHeight,
            g.boxToleranceX, g.boxToleranceY, g.topLeftScanX, g.topLeftScanY, g.bottomRightScanX,
            g.bottomRightScanY);
    };
    const auto& p = layout.placement;
    // %g prints the resolution without trailing zeros, so 300 shows as 300.
    std::printf("paper %s: %d x %d pixels at %g dpi, shown %d x %d at (%d, %d) on the canvas\n",
                layout.paper.name.c_str(), layout.paper.width, layout.paper.height, layout.paper.dpi, p.width,
                p.height, p.x, p.y);
    grid("number", layout.number);
    grid("answer", layout.answer);
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0], the program's own name, is left out.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = marksheet::ParseArguments(args, Options);
    if (const auto* failure = std::get_if<marksheet::CommandLineError>(&parsed))
        return Fail(marksheet::CommandLineErrorMessage(*failure));
    const marksheet::ParsedCommandLine& line = std::get<marksheet::ParsedCommandLine>(parsed);
    if (line.help || line.version) {
        // With both --help and --version, help is shown.
        std::fputs(line.help ? Usage : marksheet::VersionText(ProgramName).c_str(), stdout);
        return marksheet::ExitOk;
    }
    // Every setting is named, so any bare argument is refused, and only the first one is quoted.
    if (const auto positionals = line.Positionals(); !positionals.empty())
        return Fail("unexpected argument \"" + positionals.front() + "\": every setting is an option");
    // A repeated option takes its last value; an absent one takes the default, and an empty output
    // is refused further down.
    const std::string paperText = line.Last("paper").value_or("a4");
    const std::string output = line.Last("output").value_or("");
    const std::string number = line.Last("number").value_or("");
    const std::string answers = line.Last("answers").value_or("");
    const bool showLayout = line.Has("layout");
    const std::string title = line.Last("title").value_or("");
    // One line of printable text: a control character (a pasted newline, an escape) has no place on
    // paper, and text that is not UTF-8 would print as boxes.
    if (title.size() > 120) return Fail("--title is too long: at most 120 bytes");
    // Bytes under 0x20 and DEL count as control characters; bytes above 0x7F pass here and are
    // checked as UTF-8 next.
    const bool control = std::any_of(
        title.begin(), title.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    // Invalid UTF-8 decodes to replacement characters, so encoding it again gives different bytes
    // and the title is refused; valid text comes back byte for byte.
    if (control || QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())).toUtf8() !=
                       QByteArray::fromStdString(title))
        return Fail("--title must be one line of UTF-8 text");
    // Zero stands for no --dpi given, and the paper's default is then chosen below.
    int dpi = 0;
    if (const auto text = line.Last("dpi")) {
        const auto value = marksheet::ParseWholeNumber(*text, marksheet::MinFormDpi, marksheet::MaxFormDpi);
        if (!value)
            return Fail("--dpi needs a whole number from " + std::to_string(marksheet::MinFormDpi) + " to " +
                        std::to_string(marksheet::MaxFormDpi) + ", not \"" + *text + "\"");
        dpi = static_cast<int>(*value);
    }
    int quality = 90;
    if (const auto text = line.Last("quality")) {
        const auto value = marksheet::ParseWholeNumber(*text, 1, 100);
        if (!value) return Fail("--quality needs a number from 1 to 100, not \"" + *text + "\"");
        quality = static_cast<int>(*value);
    }
    // The output is checked before the layout is computed and before Qt starts.
    if (output.empty()) return Fail("no output file: give -o FILE (.png, .jpg or .pdf)");
    {
        // Mirrors WriteForm's suffix check, so a wrong extension ends with the usage status:
        // "form.PNG" gives "png" and passes, while "form", with no dot, gives an empty suffix and
        // is refused.
        const auto dot = output.find_last_of('.');
        std::string suffix = dot == std::string::npos ? "" : output.substr(dot + 1);
        for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (suffix != "png" && suffix != "jpg" && suffix != "jpeg" && suffix != "pdf")
            return Fail(
                FormErrorMessage(marksheet::FormError{.problem = marksheet::FormProblem::UnknownFileFormat,
                                                      .subject = "\"" + output + "\"",
                                                      .detail = {}}));
    }

    // A paper given in pixels contains an x or X, which neither a4 nor letter does; the resolution
    // is the given --dpi, else the default for that kind of paper.
    const bool pixelPaper = paperText.find_first_of("xX") != std::string::npos;
    const double resolution =
        dpi > 0 ? dpi : (pixelPaper ? marksheet::DefaultPixelPaperDpi : marksheet::DefaultPaperDpi);
    // Paper, fill and layout may each fail with a FormError; all three are refused as usage errors
    // before any drawing.
    const auto paper = marksheet::ParsePaper(paperText, resolution);
    if (const auto* error = std::get_if<marksheet::FormError>(&paper)) return Fail(FormErrorMessage(*error));
    const auto fill = marksheet::NormaliseFill(number, answers);
    if (const auto* error = std::get_if<marksheet::FormError>(&fill)) return Fail(FormErrorMessage(*error));
    const auto computed = marksheet::ComputeFormLayout(std::get<marksheet::FormPaper>(paper));
    if (const auto* error = std::get_if<marksheet::FormError>(&computed))
        return Fail(FormErrorMessage(*error));
    const marksheet::FormLayout& layout = std::get<marksheet::FormLayout>(computed);

    // Fonts need a GUI application; no display is needed for drawing into pictures and PDF. The
    // application sets the locale from the environment, which would put a comma into the layout's
    // figures under a German locale, so the C locale is put back.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    marksheet::SayQtMessagesAs(ProgramName);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_ALL, "C");
    // The layout is printed before the file is written, so it appears even when writing then
    // fails.
    if (showLayout) PrintLayout(layout);
    // NormaliseFill takes only the number and the answers, so the title is added to a copy of its
    // result.
    marksheet::FormFill filled = std::get<marksheet::FormFill>(fill);
    filled.title = title;
    // The path is decoded from the local 8-bit encoding, as the command line gave it.
    if (const auto failure =
            marksheet::WriteForm(layout, filled, QString::fromLocal8Bit(output.c_str()), quality)) {
        // A write failure is reported through Say and ends with ExitSomeFailed, not the usage
        // status.
        marksheet::Say(ProgramName, FormErrorMessage(*failure));
        return marksheet::ExitSomeFailed;
    }
    return marksheet::ExitOk;
}
