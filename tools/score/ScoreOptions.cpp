// The command line of marksheet-score: options, results files and the usage text.
#include "tools/score/ScoreOptions.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "base/WholeNumber.h"
#include "tools/common/CommandLine.h"
#include "tools/score/AnswerKey.h"

namespace marksheet {
namespace {

// Wraps a problem and its sentence into the error that ParseScoreCommandLine returns.
ScoreUsageError Usage(ScoreUsageProblem problem, std::string detail) {
    return ScoreUsageError{.problem = problem, .detail = std::move(detail)};
}

// True when two paths name the same file (or would, once written).
bool SamePlace(const std::string& a, const std::string& b) {
    // Errors from absolute and weakly_canonical go into ignored rather than throwing.
    // weakly_canonical resolves the existing part of a path and appends the rest lexically, so an
    // output not yet written still compares with an existing file. Example: "out/../r.html" and
    // "r.html" in the same directory are equal.
    std::error_code ignored;
    const auto place = [&](const std::string& path) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
    };
    return place(a) == place(b);
}

// shortName 0 means no short form, so only format has one (-f). Options that take no value have no
// valueName. -h, --help and --version are not listed: ParseArguments reports them in line.help and
// line.version.
constexpr OptionSpec Options[] = {
    {.name = "key",
     .shortName = 0,
     .takesValue = true,
     .valueName = "a key: text, a key file or a key sheet"},
    {.name = "penalty", .shortName = 0, .takesValue = true, .valueName = "a number of points"},
    {.name = "format", .shortName = 'f', .takesValue = true, .valueName = "a value: text, csv or json"},
    {.name = "items", .shortName = 0, .takesValue = true, .valueName = "a file name"},
    {.name = "report", .shortName = 0, .takesValue = true, .valueName = "a file name"},
    {.name = "roster", .shortName = 0, .takesValue = true, .valueName = "a file name"},
    {.name = "feedback", .shortName = 0, .takesValue = true, .valueName = "a file name"},
    {.name = "title", .shortName = 0, .takesValue = true, .valueName = "the test's title"},
    {.name = "corrections", .shortName = 0, .takesValue = true, .valueName = "a file name"},
    {.name = "allow-short-key", .shortName = 0, .takesValue = false, .valueName = {}},
    {.name = "feedback-without-key", .shortName = 0, .takesValue = false, .valueName = {}},
};

}  // namespace

std::variant<ScoreOptions, ScoreUsageError> ParseScoreCommandLine(const std::vector<std::string>& args) {
    // A grammar error (an unknown option, a missing value) becomes BadOption with the parser's own
    // message.
    const auto parsed = ParseArguments(args, Options);
    if (const auto* failure = std::get_if<CommandLineError>(&parsed))
        return Usage(ScoreUsageProblem::BadOption, CommandLineErrorMessage(*failure));
    const ParsedCommandLine& line = std::get<ParsedCommandLine>(parsed);
    // Each repeated option overwrites the earlier value, so the last one wins; only results
    // accumulate.
    ScoreOptions options;
    options.help = line.help;
    options.version = line.version;
    // An empty --key value still counts as given here; only a missing --key is refused below.
    bool keyGiven = false;
    for (const CommandLineArgument& argument : line.arguments) {
        const std::string& value = argument.value;
        // Arguments without an option name are the results, kept in command-line order; "-" is
        // kept as it is and means standard input.
        if (argument.option.empty()) {
            options.results.push_back(value);
        } else if (argument.option == "key") {
            options.key = value;
            keyGiven = true;
        } else if (argument.option == "penalty") {
            // The value must parse as a decimal between 0 and MaxPoints; anything
            // ParseDecimalNumber refuses with those bounds is BadPenalty.
            const std::optional<double> penalty = ParseDecimalNumber(value, 0, MaxPoints);
            if (!penalty)
                return Usage(ScoreUsageProblem::BadPenalty,
                             "--penalty '" + value + "' is no number of points (0 or more)");
            options.penalty = *penalty;
        } else if (argument.option == "format") {
            // The match is exact and case-sensitive: "CSV" is refused with BadFormat.
            if (value == "text")
                options.format = OutputFormat::Text;
            else if (value == "csv")
                options.format = OutputFormat::Csv;
            else if (value == "json")
                options.format = OutputFormat::Json;
            else
                return Usage(ScoreUsageProblem::BadFormat,
                             "--format '" + value + "': choose text, csv or json");
        } else if (argument.option == "title") {
            options.title = value;
        } else if (argument.option == "allow-short-key") {
            options.allowShortKey = true;
        } else if (argument.option == "feedback-without-key") {
            options.feedbackWithoutKey = true;
        } else {
            // The remaining valued options are the five file names, and an empty name is refused
            // before anything is assigned. The conditional picks the member to assign, and any
            // option not named items, report, roster or corrections lands in feedbackPath.
            if (value.empty())
                return Usage(ScoreUsageProblem::NoFileName, "--" + argument.option + " needs a file name");
            (argument.option == "items"         ? options.itemsPath
             : argument.option == "report"      ? options.reportPath
             : argument.option == "roster"      ? options.rosterPath
             : argument.option == "corrections" ? options.corrections
                                                : options.feedbackPath) = value;
        }
    }
    // Help and version skip every check below, so "--help" alone succeeds without a key or
    // results.
    if (options.help || options.version) return options;
    // The checks run in order (key, results, outputs against each other, outputs against inputs),
    // and the first failure is the one returned.
    if (!keyGiven)
        return Usage(ScoreUsageProblem::NoKey,
                     "--key is missing: give the key text, a key file or a key sheet picture");
    if (options.results.empty())
        return Usage(ScoreUsageProblem::NoResults,
                     "no results given (a file of marksheet-read --format json, or - for standard input)");
    // These are the three files the program writes, each paired with its option name for the
    // message. The pointers point into options, which outlives this array.
    const std::pair<const char*, const std::string*> outputs[] = {{"--items", &options.itemsPath},
                                                                  {"--report", &options.reportPath},
                                                                  {"--feedback", &options.feedbackPath}};
    // Each unordered pair is checked once: items with report, items with feedback, report with
    // feedback. An empty path names no file and is skipped.
    for (std::size_t a = 0; a < std::size(outputs); ++a)
        for (std::size_t b = a + 1; b < std::size(outputs); ++b)
            if (!outputs[a].second->empty() && !outputs[b].second->empty() &&
                SamePlace(*outputs[a].second, *outputs[b].second))
                return Usage(ScoreUsageProblem::SameFile, std::string(outputs[a].first) + " and " +
                                                              outputs[b].first + " name the same file");
    for (const auto& [name, output] : outputs) {
        if (output->empty()) continue;
        // "-" is standard input, not a file, so it is never compared with an output.
        for (const std::string& input : options.results)
            if (input != "-" && SamePlace(*output, input))
                return Usage(ScoreUsageProblem::OverwritesInput,
                             "'" + *output + "' is one of the results: it would be overwritten");
        // The key is compared as a path even when it is key text. For example, --report ABCDE with
        // --key ABCDE is refused, since both name ./ABCDE.
        if (!options.key.empty() && SamePlace(*output, options.key))
            return Usage(ScoreUsageProblem::OverwritesInput,
                         "'" + *output + "' is the key: it would be overwritten");
        if (!options.rosterPath.empty() && SamePlace(*output, options.rosterPath))
            return Usage(ScoreUsageProblem::OverwritesInput,
                         "'" + *output + "' is the roster: it would be overwritten");
        if (!options.corrections.empty() && SamePlace(*output, options.corrections))
            return Usage(ScoreUsageProblem::OverwritesInput,
                         "'" + *output + "' is the corrections file: it would be overwritten");
    }
    // Reached only when every check has passed; the options are returned with the results in
    // command-line order.
    return options;
}

std::string ScoreUsageText() {
    // The raw string is printed as written, with its line breaks and indentation, ending with a
    // newline.
    return R"(Usage: marksheet-score --key KEY [--penalty P] [--format text|csv|json]
                       [--items FILE.csv] [--report FILE.html] [--roster FILE.csv]
                       [--feedback FILE.pdf [--feedback-without-key]] [--title TEXT]
                       [--corrections FILE] [--allow-short-key] RESULTS...

Scores the readings of marksheet-read --format json against a key, question by question.

  RESULTS             JSON Lines of marksheet-read --format json, one or more files read in
                      the order given and merged; - reads standard input.
  --key KEY           a filled-in key sheet (a picture the reader knows: its letters question
                      by question are the key), a file whose first line is the key text (and
                      whose second line may give the points per question, comma-separated), or
                      the key text itself. Key text: one item per question from question 1:
                      A to E the right letter (either case), . not scored, * every sheet gets
                      the point, [AC] any of these letters is right; spaces only group items
                      (the report's "ABCDE ABCDE" reads as ABCDEABCDE). Questions past its end
                      are not scored: the summary warns when sheets answer them. A key sheet
                      scanned with the class (the same file, the same bytes, or a sheet with
                      no candidate number whose letters are the key's) is left out.
  --allow-short-key   score even when the key ends before half of the questions the sheets
                      answer (without it, such a key is refused: a key sheet read short would
                      score every sheet wrong).
  --penalty P         points taken off for each wrong letter (a blank costs nothing); default 0.
  --format F          text (file, number, score/max_score), csv (a row per sheet with a 1/0
                      column per question and its warnings last) or json (JSON Lines); default
                      text. A sheet with warnings ends its text line in "needs a look: ...".
  --items FILE.csv    write the item analysis: p, discrimination, option counts and flags.
  --report FILE.html  write a report for the browser: statistics with KR-20, a histogram of
                      scores, every question's p and flags, sheets needing a look, the roster's
                      gaps, sheets by score. One self-contained page; it prints on A4.
  --roster FILE.csv   the class list: a header row naming the columns number and name (others
                      are carried to the report), then a row per student; UTF-8 with or without
                      a byte order mark, commas or semicolons, quoted fields as spreadsheets
                      write them. The name follows the number in every output; the report and
                      the summary list students without a sheet and sheets whose number is on
                      no roster line, with the roster's numbers one digit away.
  --feedback FILE.pdf write a page per scored sheet to hand back (A4; in the roster's order
                      with a roster, then the sheets on no roster line, and a last page naming
                      the students without a scored sheet; else in output order): the title,
                      name, number, score, the class mean, every scored question with the
                      answer given, the key and right or wrong, and the sheet as it was read
                      (the scan read again; a scan no longer there leaves the picture out).
  --feedback-without-key
                      leave the key's column off the feedback pages (right or wrong stays).
  --title TEXT        the test's title on the report and the feedback pages.
  --corrections FILE  apply the corrections marksheet-review wrote (JSON Lines), in file
                      order, the last one for a question or number winning; a sheet marked
                      reviewed no longer needs a look. A bad line stops the scoring (exit 1);
                      a correction for a sheet not in the results is reported and skipped.
                      The report lists the corrections made.
  -h, --help          show this help.
  --version           show the version.

Sheets that failed to read get no score and are left out of every statistic. The summary on
standard error gives the mean, median, standard deviation and KR-20, then what needs a look.
The files are written whole or not at all.
Exit status: 0 scored, 1 the results could not be read (or an output not written),
2 wrong usage, a bad key or a bad roster, 3 scored but some sheets failed to read or carry
warnings (as marksheet-read's 3: look at them before handing the scores out).

Example:
  marksheet-read --format json scans/ > results.jsonl
  marksheet-score --key key.jpg --roster class.csv --title "Quiz 3" --report report.html \
                  --feedback feedback.pdf results.jsonl
)";
}

}  // namespace marksheet
