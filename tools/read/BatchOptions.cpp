// The command line of marksheet-read: options, inputs and the usage text.
#include "BatchOptions.h"

#include <optional>

namespace marksheet {
namespace {

// More workers than this only adds memory and threads; a pool is not faster than its cores.
constexpr unsigned MaxJobs = 1024;

std::optional<OutputFormat> ParseFormat(std::string_view text) {
    if (text == "text") return OutputFormat::Text;
    if (text == "csv") return OutputFormat::Csv;
    if (text == "json") return OutputFormat::Json;
    return std::nullopt;
}

std::optional<PrepareMode> ParsePrepareMode(std::string_view text) {
    if (text == "auto") return PrepareMode::Auto;
    if (text == "always") return PrepareMode::Always;
    if (text == "never") return PrepareMode::Never;
    return std::nullopt;
}

constexpr OptionSpec Options[] = {
    {.name = "format", .shortName = 'f', .takesValue = true, .valueName = "a value: text, csv or json"},
    {.name = "jobs", .shortName = 'j', .takesValue = true, .valueName = "a number of jobs"},
    {.name = "annotate", .shortName = 'a', .takesValue = true, .valueName = "a folder"},
    {.name = "prepare", .shortName = 0, .takesValue = true, .valueName = "a value: auto, always or never"},
    {.name = "sample", .shortName = 0, .takesValue = false, .valueName = {}},
};

}  // namespace

std::variant<BatchOptions, UsageError> ParseCommandLine(const std::vector<std::string>& args) {
    const auto parsed = ParseArguments(args, Options);
    if (const auto* failure = std::get_if<CommandLineFailure>(&parsed))
        return UsageError{.problem = UsageProblem::CommandLine, .commandLine = *failure, .value = {}};
    const ParsedCommandLine& line = std::get<ParsedCommandLine>(parsed);
    BatchOptions options;
    options.help = line.help;
    for (const CommandLineArgument& argument : line.arguments) {
        if (argument.option.empty()) {
            options.inputs.push_back({argument.value, false});
        } else if (argument.option == "sample") {
            options.inputs.push_back({std::string(SampleInputName), true});
        } else if (argument.option == "format") {
            const auto format = ParseFormat(argument.value);
            if (!format)
                return UsageError{
                    .problem = UsageProblem::UnknownFormat, .commandLine = {}, .value = argument.value};
            options.format = *format;
        } else if (argument.option == "jobs") {
            const auto jobs = ParseWholeNumber(argument.value, 1, MaxJobs);
            if (!jobs)
                return UsageError{
                    .problem = UsageProblem::JobsOutOfRange, .commandLine = {}, .value = argument.value};
            options.jobs = static_cast<unsigned>(*jobs);
        } else if (argument.option == "prepare") {
            const auto mode = ParsePrepareMode(argument.value);
            if (!mode)
                return UsageError{
                    .problem = UsageProblem::UnknownPrepare, .commandLine = {}, .value = argument.value};
            options.prepare = *mode;
        } else if (argument.option == "annotate") {
            if (argument.value.empty())
                return UsageError{.problem = UsageProblem::EmptyFolder, .commandLine = {}, .value = {}};
            options.annotateDir = argument.value;
        }
    }
    if (!options.help && options.inputs.empty())
        return UsageError{.problem = UsageProblem::NoFiles, .commandLine = {}, .value = {}};
    return options;
}

std::string UsageMessage(const UsageError& error) {
    switch (error.problem) {
        case UsageProblem::CommandLine:
            return CommandLineMessage(error.commandLine);
        case UsageProblem::UnknownFormat:
            return "unknown output format '" + error.value + "' (text, csv or json)";
        case UsageProblem::JobsOutOfRange:
            return "the number of jobs must be a whole number from 1 to " + std::to_string(MaxJobs) +
                   ", not '" + error.value + "'";
        case UsageProblem::EmptyFolder:
            return "option --annotate needs a folder";
        case UsageProblem::UnknownPrepare:
            return "unknown preparation '" + error.value + "' (auto, always or never)";
        case UsageProblem::NoFiles:
            return "no files to read";
    }
    return "unusable command line";
}

std::string UsageText() {
    return "Usage: marksheet-read [options] FILE...\n"
           "Reads scanned answer sheets (BMP, JPEG, PNG, ICO, CUR, GIF, PCX) and prints, per file in the\n"
           "order given, the candidate number and the answer letters.\n"
           "\n"
           "Options:\n"
           "  -f, --format FORMAT  text (default: file, number, answers, tab-separated),\n"
           "                       csv (one column per question, warnings last) or json (JSON Lines)\n"
           "  -j, --jobs N         read N files at once (default: one per core)\n"
           "      --prepare WHEN   auto (default): a sheet whose plain reading is not clean (turned,\n"
           "                       scaled, shifted, upside down, light ink) is found by its corner\n"
           "                       marks, straightened and its ink brought out before reading;\n"
           "                       always: every sheet so; never: every sheet as the window reads it\n"
           "  -a, --annotate DIR   save each sheet as read (the prepared canvas when prepared), grids\n"
           "                       and marks drawn, as a PNG in DIR\n"
           "      --sample         read the built-in sample sheet as well\n"
           "  -h, --help           show this text\n"
           "Every value may follow its option as a separate argument or after '=' (--jobs 2, --jobs=2);\n"
           "after -- every argument is a file.\n"
           "\n"
           "Exit status: 0 all read without warnings, 3 all read but some with warnings,\n"
           "1 some file could not be read or some annotation not written, 2 wrong usage.\n";
}

}  // namespace marksheet
