// The shared command-line grammar and whole-number parser.
#include "tools/common/CommandLine.h"

#include <algorithm>
#include <charconv>

namespace marksheet {

// Walks from the end, so a repeated option's last value wins: "--jobs 2 --jobs 4" gives "4". An
// option without a value gives an empty string rather than nothing, so Has still sees it.
std::optional<std::string> ParsedCommandLine::Last(std::string_view option) const {
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        if (it->option == option) return it->value;
    return std::nullopt;
}

std::vector<std::string> ParsedCommandLine::Positionals() const {
    std::vector<std::string> positionals;
    for (const CommandLineArgument& argument : arguments)
        if (argument.option.empty()) positionals.push_back(argument.value);
    return positionals;
}

std::string CommandLineErrorMessage(const CommandLineError& error) {
    switch (error.problem) {
        case CommandLineProblem::UnknownOption:
            return "unknown option '" + error.option + "'";
        case CommandLineProblem::MissingValue:
            return "option " + error.option + " needs " + std::string(error.valueName);
        case CommandLineProblem::UnexpectedValue:
            return "option " + error.option + " takes no value";
    }
    // Reached only when the problem holds a value outside the three enumerators.
    return "unusable command line";
}

std::variant<ParsedCommandLine, CommandLineError> ParseArguments(std::span<const std::string> args,
                                                                 std::span<const OptionSpec> options) {
    ParsedCommandLine parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-", an empty argument and everything after "--" stay positional.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.arguments.push_back({.option = {}, .value = arg});
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string written = arg;
        std::optional<std::string> value;
        // Only long options split at '=', so "-j=4" keeps its whole text and fails the lookup as
        // an unknown option.
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
            written = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const bool isLong = written.starts_with("--");
        // These are checked before the table, so they work whether or not the table lists them.
        if (written == "--help" || written == "-h" || written == "--version") {
            if (value)
                return CommandLineError{
                    .problem = CommandLineProblem::UnexpectedValue, .option = written, .valueName = {}};
            (written == "--version" ? parsed.version : parsed.help) = true;
            continue;
        }
        const auto declared = std::find_if(options.begin(), options.end(), [&](const OptionSpec& o) {
            // A short option must be exactly two characters long, so a bundle such as "-ab" is
            // refused as unknown.
            return isLong ? written.substr(2) == o.name
                          : written.size() == 2 && o.shortName != 0 && written[1] == o.shortName;
        });
        if (declared == options.end())
            return CommandLineError{
                .problem = CommandLineProblem::UnknownOption, .option = written, .valueName = {}};
        if (!declared->takesValue) {
            if (value)
                return CommandLineError{
                    .problem = CommandLineProblem::UnexpectedValue, .option = written, .valueName = {}};
            // Stored under the long name, so Last("format") finds "-f" as well as "--format".
            parsed.arguments.push_back({.option = std::string(declared->name), .value = {}});
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size())
                return CommandLineError{.problem = CommandLineProblem::MissingValue,
                                        .option = written,
                                        .valueName = declared->valueName};
            // The next argument is taken as the value even if it starts with a dash, and it is
            // skipped as an argument of its own: "--jobs --help" gives jobs the value "--help" and
            // leaves help unset.
            value = args[++i];
        }
        parsed.arguments.push_back({.option = std::string(declared->name), .value = std::move(*value)});
    }
    return parsed;
}

}  // namespace marksheet
