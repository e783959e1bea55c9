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
    std::string corrections;           ///< empty: no corrections file
    std::vector<std::string> results;  ///< "-" is standard input
    bool help = false;
};

/// A command line that cannot be run; the message says why.
struct ScoreUsageError {
    std::string message;
};

/// Exit statuses.
inline constexpr int ScoreExitOk = 0;
inline constexpr int ScoreExitBadResults = 1;  ///< results unreadable, a bad record, an output not written
inline constexpr int ScoreExitUsage = 2;       ///< wrong usage, a bad key included

/// Parses the arguments after the program name; "--opt value" and "--opt=value" both work, "--"
/// ends the options.
std::variant<ScoreOptions, ScoreUsageError> ParseScoreCommandLine(const std::vector<std::string>& args);

std::string ScoreUsageText();

}  // namespace marksheet
