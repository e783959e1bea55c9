// The one command-line grammar of the Marksheet programs.
//
// Every program declares its options as a table and gets its arguments back in the order given:
//   --name value   --name=value   -n value   (options that take a value)
//   --name         -n             (options without a value; "--name=x" is refused)
//   --help, -h     always known: sets `help`, even where the table does not list it
//   --version      always known: sets `version`
//   --             ends the options: every later argument is positional, "-" is positional too
// A refused command line comes back as a CommandLineError naming the option; the program prints
// RefusalText (tools/common/ProgramConventions.h) with CommandLineErrorMessage(failure) and exits with
// ExitUsage.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/WholeNumber.h"

namespace marksheet {

/// One option a program accepts.
struct OptionSpec {
    std::string_view name;       ///< long name without the dashes, e.g. "format"
    char shortName = 0;          ///< one-letter alias, e.g. 'f'; 0 for none
    bool takesValue = false;     ///< whether a value follows
    std::string_view valueName;  ///< what the value is, for messages: "a number of jobs", "a folder"
};

/// One argument as given: an option (by its long name) with its value, or a positional argument.
struct CommandLineArgument {
    std::string option;  ///< long name of the option; empty for a positional argument
    std::string value;   ///< the option's value, or the positional argument itself
    friend bool operator==(const CommandLineArgument&, const CommandLineArgument&) = default;
};

struct ParsedCommandLine {
    std::vector<CommandLineArgument> arguments;  ///< options and positionals in the order given
    bool help = false;                           ///< --help or -h was given
    bool version = false;                        ///< --version was given

    /// The value of the last occurrence of an option, if it was given.
    std::optional<std::string> Last(std::string_view option) const;
    /// Whether an option was given at all.
    bool Has(std::string_view option) const { return Last(option).has_value(); }
    /// The positional arguments in order.
    std::vector<std::string> Positionals() const;
};

/// Why a command line was refused.
enum class CommandLineProblem {
    UnknownOption,    ///< not in the program's table
    MissingValue,     ///< an option that takes a value came last
    UnexpectedValue,  ///< "--name=value" for an option without a value
};

struct CommandLineError {
    CommandLineProblem problem = CommandLineProblem::UnknownOption;
    std::string option;          ///< the option as written, e.g. "--jobs" or "-j"
    std::string_view valueName;  ///< for MissingValue: what the option needs
};

/// A sentence naming the option, e.g. "option --jobs needs a number of jobs".
std::string CommandLineErrorMessage(const CommandLineError& error);

/// Parses the arguments after the program name against the table.
std::variant<ParsedCommandLine, CommandLineError> ParseArguments(std::span<const std::string> args,
                                                                 std::span<const OptionSpec> options);

}  // namespace marksheet
