// The command line of marksheet-score: options, results files and the usage text.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "batch/ResultFormat.h"

namespace marksheet {

struct ScoreOptions {
    std::string key;  ///< a key picture, a key file, or the key text itself
    double penalty = 0;
    OutputFormat format = OutputFormat::Text;
    std::string itemsPath;             ///< empty: no item analysis file
    std::string reportPath;            ///< empty: no report
    std::string rosterPath;            ///< empty: no roster, no names
    std::string feedbackPath;          ///< empty: no feedback pages
    std::string title;                 ///< the test's title on the report and the feedback pages
    std::string corrections;           ///< empty: no corrections file
    std::vector<std::string> results;  ///< "-" is standard input
    bool allowShortKey = false;        ///< score with a key far shorter than the sheets' answers
    bool feedbackWithoutKey = false;   ///< the feedback pages leave the key's column out
    bool help = false;
    bool version = false;
};

/// Why a command line cannot be run.
enum class ScoreUsageProblem {
    BadOption,        ///< the command-line grammar refused an option (unknown, a value missing)
    NoKey,            ///< --key was not given
    NoResults,        ///< no results file was named
    BadPenalty,       ///< --penalty is no number of points
    BadFormat,        ///< --format names no output format
    NoFileName,       ///< an output or the roster was given an empty name
    SameFile,         ///< two outputs name one file
    OverwritesInput,  ///< an output names a results file, the key or the roster
};

/// A command line that cannot be run: its kind and the sentence saying why. Exit statuses are those of
/// every program (tools/common/ProgramConventions.h): 1 when the results cannot be read or an output
/// not written, 2 for wrong usage, a bad key or a bad roster included, 3 when some sheets need a look.
struct ScoreUsageError {
    ScoreUsageProblem problem = ScoreUsageProblem::BadOption;
    std::string detail;
};

/// Parses the arguments after the program name; "--opt value" and "--opt=value" both work, "--"
/// ends the options.
std::variant<ScoreOptions, ScoreUsageError> ParseScoreCommandLine(const std::vector<std::string>& args);

std::string ScoreUsageText();

}  // namespace marksheet
