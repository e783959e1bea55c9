// The shared command-line grammar and whole-number parser.
#include "tools/common/CommandLine.h"

#include <algorithm>
#include <charconv>

namespace marksheet {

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

std::string CommandLineMessage(const CommandLineFailure& failure) {
    switch (failure.error) {
        case CommandLineError::UnknownOption:
            return "unknown option '" + failure.option + "'";
        case CommandLineError::MissingValue:
            return "option " + failure.option + " needs " + std::string(failure.valueName);
        case CommandLineError::UnexpectedValue:
            return "option " + failure.option + " takes no value";
    }
    return "unusable command line";
}

std::variant<ParsedCommandLine, CommandLineFailure> ParseArguments(std::span<const std::string> args,
                                                                   std::span<const OptionSpec> options) {
    ParsedCommandLine parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
            written = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const bool isLong = written.starts_with("--");
        if (written == "--help" || written == "-h" || written == "--version") {
            if (value)
                return CommandLineFailure{
                    .error = CommandLineError::UnexpectedValue, .option = written, .valueName = {}};
            (written == "--version" ? parsed.version : parsed.help) = true;
            continue;
        }
        const auto declared = std::find_if(options.begin(), options.end(), [&](const OptionSpec& o) {
            return isLong ? written.substr(2) == o.name
                          : written.size() == 2 && o.shortName != 0 && written[1] == o.shortName;
        });
        if (declared == options.end())
            return CommandLineFailure{
                .error = CommandLineError::UnknownOption, .option = written, .valueName = {}};
        if (!declared->takesValue) {
            if (value)
                return CommandLineFailure{
                    .error = CommandLineError::UnexpectedValue, .option = written, .valueName = {}};
            parsed.arguments.push_back({.option = std::string(declared->name), .value = {}});
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size())
                return CommandLineFailure{.error = CommandLineError::MissingValue,
                                          .option = written,
                                          .valueName = declared->valueName};
            value = args[++i];
        }
        parsed.arguments.push_back({.option = std::string(declared->name), .value = std::move(*value)});
    }
    return parsed;
}

}  // namespace marksheet
