// The command line of marksheet-score: options, results files and the usage text.
#include "tools/score/ScoreOptions.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "tools/common/CommandLine.h"

namespace marksheet {
namespace {

ScoreUsageError Usage(std::string message) {
    return ScoreUsageError{.message = std::move(message)};
}

// True when two paths name the same file (or would, once written).
bool SamePlace(const std::string& a, const std::string& b) {
    std::error_code ignored;
    const auto place = [&](const std::string& path) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
    };
    return place(a) == place(b);
}

constexpr OptionSpec Options[] = {
    {.name = "key",
     .shortName = 0,
     .takesValue = true,
     .valueName = "a key: text, a key file or a key sheet"},
    {.name = "penalty", .shortName = 0, .takesValue = true, .valueName = "a number of points"},
    {.name = "format", .shortName = 'f', .takesValue = true, .valueName = "a value: text, csv or json"},
    {.name = "items", .shortName = 0, .takesValue = true, .valueName = "a file name"},
    {.name = "report", .shortName = 0, .takesValue = true, .valueName = "a file name"},
    {.name = "corrections", .shortName = 0, .takesValue = true, .valueName = "a file name"},
};

}  // namespace

std::variant<ScoreOptions, ScoreUsageError> ParseScoreCommandLine(const std::vector<std::string>& args) {
    const auto parsed = ParseArguments(args, Options);
    if (const auto* failure = std::get_if<CommandLineFailure>(&parsed))
        return Usage(CommandLineMessage(*failure));
    const ParsedCommandLine& line = std::get<ParsedCommandLine>(parsed);
    ScoreOptions options;
    options.help = line.help;
    bool keyGiven = false;
    for (const CommandLineArgument& argument : line.arguments) {
        const std::string& value = argument.value;
        if (argument.option.empty()) {
            options.results.push_back(value);
        } else if (argument.option == "key") {
            options.key = value;
            keyGiven = true;
        } else if (argument.option == "penalty") {
            double penalty = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), penalty);
            if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
                !std::isfinite(penalty) || penalty < 0)
                return Usage("--penalty '" + value + "' is no number of points (0 or more)");
            options.penalty = penalty;
        } else if (argument.option == "format") {
            if (value == "text")
                options.format = OutputFormat::Text;
            else if (value == "csv")
                options.format = OutputFormat::Csv;
            else if (value == "json")
                options.format = OutputFormat::Json;
            else
                return Usage("--format '" + value + "': choose text, csv or json");
        } else {
            if (value.empty()) return Usage("--" + argument.option + " needs a file name");
            (argument.option == "items"         ? options.itemsPath
             : argument.option == "corrections" ? options.corrections
                                                : options.reportPath) = value;
        }
    }
    if (options.help) return options;
    if (!keyGiven) return Usage("--key is missing: give the key text, a key file or a key sheet picture");
    if (options.results.empty())
        return Usage("no results given (a file of marksheet-read --format json, or - for standard input)");
    if (!options.itemsPath.empty() && !options.reportPath.empty() &&
        SamePlace(options.itemsPath, options.reportPath))
        return Usage("--items and --report name the same file");
    for (const std::string* output : {&options.itemsPath, &options.reportPath}) {
        if (output->empty()) continue;
        for (const std::string& input : options.results)
            if (input != "-" && SamePlace(*output, input))
                return Usage("'" + *output + "' is one of the results: it would be overwritten");
        if (!options.key.empty() && SamePlace(*output, options.key))
            return Usage("'" + *output + "' is the key: it would be overwritten");
        if (!options.corrections.empty() && SamePlace(*output, options.corrections))
            return Usage("'" + *output + "' is the corrections file: it would be overwritten");
    }
    return options;
}

std::string ScoreUsageText() {
    return R"(Usage: marksheet-score --key KEY [--penalty P] [--format text|csv|json]
                       [--items FILE.csv] [--report FILE.html] [--corrections FILE]
                       RESULTS...

Scores the readings of marksheet-read --format json against a key, question by question.

  RESULTS             JSON Lines of marksheet-read --format json, one or more files read in
                      the order given and merged; - reads standard input.
  --key KEY           a filled-in key sheet (a picture the reader knows: its letters question
                      by question are the key), a file whose first line is the key text (and
                      whose second line may give the points per question, comma-separated), or
                      the key text itself. Key text: one item per question from question 1:
                      A to E the right letter, . not scored, * every sheet gets the point,
                      [AC] any of these letters is right. Questions past its end are not scored.
  --penalty P         points taken off for each wrong letter (a blank costs nothing); default 0.
  --format F          text (file, number, score/max_score), csv (a row per sheet with a 1/0
                      column per question) or json (JSON Lines); default text.
  --items FILE.csv    write the item analysis: p, discrimination, option counts and flags.
  --report FILE.html  write a report for the browser: statistics with KR-20, a histogram of
                      scores, every question's p and flags, sheets needing a look, sheets by
                      score. One self-contained page; it prints on A4.
  --corrections FILE  apply the corrections marksheet-review wrote (JSON Lines), in file
                      order, the last one for a question or number winning; a sheet marked
                      reviewed no longer needs a look. A bad line stops the scoring (exit 1);
                      a correction for a sheet not in the results is reported and skipped.
                      The report lists the corrections made.
  -h, --help          show this help.

Sheets that failed to read get no score and are left out of every statistic. The summary on
standard error gives the mean, median, standard deviation and KR-20.
Exit status: 0 scored, 1 the results could not be read (or an output not written),
2 wrong usage or a bad key.

Example:
  marksheet-read --format json scans/*.jpg > results.jsonl
  marksheet-score --key key.jpg --items items.csv --report report.html results.jsonl
)";
}

}  // namespace marksheet
