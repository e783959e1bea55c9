// marksheet-review: the sheets needing a look beside their readings, corrected from the keyboard; each
// correction appended at once to a corrections file that marksheet-score applies.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/PageSources.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ProgramConventions.h"
#include "tools/review/ReviewWindow.h"

namespace {

// Printed for --help. It names the options listed in `Options` below.
constexpr const char* Usage =
    R"(Usage: marksheet-review RESULTS.jsonl... [--corrections FILE] [--roster FILE.csv]

Shows every sheet of the results (marksheet-read --format json), those needing a look first:
failed, with warnings, or (with a roster) of a number nobody on it has. Each correction is
written at once to the corrections file, which marksheet-score --corrections applies.

  --corrections FILE  where corrections go (and those made before are read from); default
                      RESULTS.corrections.jsonl beside the first results file.
  --roster FILE.csv   the class list as marksheet-score reads it: a header row naming the
                      columns number and name, then a row per student.
  -h, --help          show this help.
  --version           show the version.

Keys: A-E or a digit sets the focused answer or digit, Delete blanks it, Tab and the arrows
move, Enter marks the sheet reviewed and goes to the next one needing a look. Alt+1..Alt+4
take a near match offered for a number on no roster line; Ctrl+X marks the sheet not a student
(again: takes it back). A click on a box of the picture sets that answer; the wheel zooms, a
drag pans, Ctrl+0 fits the page.
)";

// Both options need a value and have no one-letter form. They are read below with `Last`.
constexpr marksheet::OptionSpec Options[] = {
    {.name = "corrections", .shortName = 0, .takesValue = true, .valueName = "a file name"},
    {.name = "roster", .shortName = 0, .takesValue = true, .valueName = "a CSV file"},
};

constexpr const char* ProgramName = "marksheet-review";


}  // namespace

// Arguments are parsed, and help, version and usage refusals answered, before the QApplication is
// created.
int main(int argc, char** argv) {
    using namespace marksheet;
    const auto parsed = ParseArguments(std::vector<std::string>(argv + 1, argv + argc), Options);
    if (const auto* failure = std::get_if<CommandLineError>(&parsed)) {
        std::fputs(RefusalText(ProgramName, CommandLineErrorMessage(*failure)).c_str(), stderr);
        return ExitUsage;
    }
    const ParsedCommandLine& line = std::get<ParsedCommandLine>(parsed);
    if (line.help) {
        std::fputs(Usage, stdout);
        return ExitOk;
    }
    if (line.version) {
        std::fputs(VersionText(ProgramName).c_str(), stdout);
        return ExitOk;
    }
    const std::vector<std::string> results = line.Positionals();
    if (results.empty()) {
        std::fputs(
            RefusalText(ProgramName, "no results given (JSON Lines of marksheet-read --format json)").c_str(),
            stderr);
        return ExitUsage;
    }
    SayQtMessagesAs(ProgramName);
    QApplication application(argc, argv);
    SilencePageLibraries();
    std::vector<std::string> notes;
    // An absent option is passed as an empty string. Notes are printed even when starting fails,
    // before the error itself.
    auto started =
        StartReview(results, line.Last("corrections").value_or(""), line.Last("roster").value_or(""), notes);
    for (const std::string& note : notes) Say(ProgramName, note);
    if (const auto* error = std::get_if<std::string>(&started)) {
        Say(ProgramName, *error);
        // A review that cannot start exits with ExitSomeFailed rather than ExitUsage, since the
        // command line itself was accepted.
        return ExitSomeFailed;
    }
    ReviewStart& start = std::get<ReviewStart>(started);
    // `start` is declared before `window`, so it is destroyed after it and the sheets outlive the
    // window.
    ReviewWindow window(*start.sheets);
    window.show();
    // The program's exit code is whatever the event loop returns when the window closes.
    return application.exec();
}
