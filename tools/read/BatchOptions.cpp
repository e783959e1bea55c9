// The command line of marksheet-read: options, inputs and the usage text.
#include "tools/read/BatchOptions.h"

#include <algorithm>
#include <optional>

namespace marksheet {
namespace {

// More workers than this only adds memory and threads; a pool is not faster than its cores.
constexpr unsigned MaxJobs = 1024;

// Matching is exact and case-sensitive, so "CSV" is an unknown format.
std::optional<OutputFormat> ParseFormat(std::string_view text) {
    if (text == "text") return OutputFormat::Text;
    if (text == "csv") return OutputFormat::Csv;
    if (text == "json") return OutputFormat::Json;
    return std::nullopt;
}

// Matched exactly, as the formats are; anything else yields no mode.
std::optional<PrepareMode> ParsePrepareMode(std::string_view text) {
    if (text == "auto") return PrepareMode::Auto;
    if (text == "always") return PrepareMode::Always;
    if (text == "never") return PrepareMode::Never;
    return std::nullopt;
}

// -0 is the short form of --null; sample and null are the only switches without a value, and help
// and version come from the parsed line, not from this table.
constexpr OptionSpec Options[] = {
    {.name = "format", .shortName = 'f', .takesValue = true, .valueName = "a value: text, csv or json"},
    {.name = "jobs", .shortName = 'j', .takesValue = true, .valueName = "a number of jobs"},
    {.name = "annotate", .shortName = 'a', .takesValue = true, .valueName = "a folder"},
    {.name = "prepare", .shortName = 0, .takesValue = true, .valueName = "a value: auto, always or never"},
    {.name = "sample", .shortName = 0, .takesValue = false, .valueName = {}},
    {.name = "files-from",
     .shortName = 0,
     .takesValue = true,
     .valueName = "a file listing paths (- for standard input)"},
    {.name = "null", .shortName = '0', .takesValue = false, .valueName = {}},
    {.name = "pdf-dpi", .shortName = 0, .takesValue = true, .valueName = "a resolution in dots per inch"},
    {.name = "shard", .shortName = 0, .takesValue = true, .valueName = "K/N, the part of the sheets to read"},
};

}  // namespace

std::variant<BatchOptions, UsageError> ParseCommandLine(const std::vector<std::string>& args) {
    const auto parsed = ParseArguments(args, Options);
    if (const auto* failure = std::get_if<CommandLineError>(&parsed))
        return UsageError{.problem = UsageProblem::CommandLine, .commandLine = *failure, .value = {}};
    const ParsedCommandLine& line = std::get<ParsedCommandLine>(parsed);
    BatchOptions options;
    options.help = line.help;
    options.version = line.version;
    // Arguments come in command-line order with files and options mixed, so the inputs keep the
    // order given, samples and lists included.
    for (const CommandLineArgument& argument : line.arguments) {
        if (argument.option.empty()) {
            // A bare argument becomes a named input that is not the sample; it may be a file or a
            // folder.
            options.inputs.push_back({argument.value, false});
        } else if (argument.option == "sample") {
            // The sample is placed where --sample stands among the inputs, and each repetition
            // adds it again.
            options.inputs.push_back({std::string(SampleInputName), true});
        } else if (argument.option == "format") {
            // For format, jobs, prepare, pdf-dpi and shard a later occurrence overwrites an
            // earlier one; the first unusable value stops parsing with an error that carries the
            // text as typed.
            const auto format = ParseFormat(argument.value);
            if (!format)
                return UsageError{
                    .problem = UsageProblem::UnknownFormat, .commandLine = {}, .value = argument.value};
            options.format = *format;
        } else if (argument.option == "jobs") {
            // Zero jobs is refused, as is anything above MaxJobs.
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
            // An empty value, as in --annotate=, is refused instead of naming a folder.
            if (argument.value.empty())
                return UsageError{.problem = UsageProblem::EmptyFolder, .commandLine = {}, .value = {}};
            options.annotateDir = argument.value;
        } else if (argument.option == "files-from") {
            if (argument.value.empty())
                return UsageError{.problem = UsageProblem::EmptyList, .commandLine = {}, .value = {}};
            // Standard input can be consumed only once, so a second "-" list is refused; lists
            // read from named files may repeat.
            const bool stdinAgain =
                argument.value == "-" &&
                std::any_of(options.inputs.begin(), options.inputs.end(),
                            [](const BatchInput& in) { return in.fileList && in.name == "-"; });
            if (stdinAgain)
                return UsageError{.problem = UsageProblem::StdinListTwice, .commandLine = {}, .value = {}};
            options.inputs.push_back({.name = argument.value, .sample = false, .fileList = true});
        } else if (argument.option == "null") {
            // The flag applies to every list, wherever it stands on the line.
            options.nullSeparated = true;
        } else if (argument.option == "pdf-dpi") {
            const auto dpi = ParseWholeNumber(argument.value, MinPdfDpi, MaxPdfDpi);
            if (!dpi)
                return UsageError{
                    .problem = UsageProblem::PdfDpiOutOfRange, .commandLine = {}, .value = argument.value};
            options.pdfDpi = static_cast<int>(*dpi);
        } else if (argument.option == "shard") {
            const auto shard = ParseShard(argument.value);
            if (!shard)
                return UsageError{
                    .problem = UsageProblem::BadShard, .commandLine = {}, .value = argument.value};
            options.shard = *shard;
        }
    }
    // Help or version may be asked for without files; otherwise at least one input is needed, a
    // file, folder, list or the sample.
    if (!options.help && !options.version && options.inputs.empty())
        return UsageError{.problem = UsageProblem::NoFiles, .commandLine = {}, .value = {}};
    return options;
}

// Values in the messages are quoted as the user typed them.
std::string UsageMessage(const UsageError& error) {
    switch (error.problem) {
        case UsageProblem::CommandLine:
            return CommandLineErrorMessage(error.commandLine);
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
        case UsageProblem::StdinListTwice:
            return "standard input can be read as a list of files only once";
        case UsageProblem::EmptyList:
            return "option --files-from needs a file (- for standard input)";
        case UsageProblem::PdfDpiOutOfRange:
            return "the PDF resolution must be a whole number of dots per inch from " +
                   std::to_string(MinPdfDpi) + " to " + std::to_string(MaxPdfDpi) + ", not '" + error.value +
                   "'";
        case UsageProblem::BadShard:
            return "option --shard needs K/N, two whole numbers with 1 <= K <= N, not '" + error.value + "'";
    }
    // Reached only for a problem value outside the listed cases.
    return "unusable command line";
}

// The defaults and ranges here are written out as text, not read from MaxJobs, MinPdfDpi or the
// option table, so a change there needs the matching change in this text.
std::string UsageText() {
    return "Usage: marksheet-read [options] FILE...   (a FILE may be a folder)\n"
           "Reads scanned answer sheets (BMP, JPEG, PNG, ICO, CUR, GIF, PCX, HEIC/HEIF, WebP; PDF and TIFF one sheet a\n"
           "page) and prints, per sheet in the order given, the candidate number and the answer letters.\n"
           "A folder is read with everything below it, in byte order of the paths; hidden names, links\n"
           "to folders and files that are no pictures are left out.\n"
           "\n"
           "Options:\n"
           "  -f, --format FORMAT  text (default: file, number, answers, tab-separated),\n"
           "                       csv (one column per question, warnings last) or json (JSON Lines)\n"
           "  -j, --jobs N         read N files at once (default: one per core)\n"
           "      --prepare WHEN   auto (default): a sheet whose plain reading is not clean (turned,\n"
           "                       scaled, shifted, upside down, light ink) is found by its corner\n"
           "                       marks, straightened and its ink brought out before reading;\n"
           "                       always: every sheet so; never: every sheet as the window reads it\n"
           "  -a, --annotate DIR   save each sheet as read, grids and marks drawn, as a PNG in DIR\n"
           "                       (a prepared sheet as its own page, straightened)\n"
           "      --sample         read the built-in sample sheet as well\n"
           "      --files-from FILE  read the paths listed in FILE, one a line (- for standard input)\n"
           "  -0, --null           paths in those lists end in NUL bytes (find -print0) instead\n"
           "      --pdf-dpi N      render PDF pages at N dots per inch (default 200)\n"
           "      --shard K/N      read only part K of N of the sheets (for one stack read on N\n"
           "                       machines; the parts' outputs joined in order are one run's)\n"
           "  -h, --help           show this text\n"
           "      --version        show the version\n"
           "Every value may follow its option as a separate argument or after '=' (--jobs 2, --jobs=2);\n"
           "after -- every argument is a file.\n"
           "\n"
           "Exit status: 0 all read without warnings, 3 all read but some with warnings,\n"
           "1 some file could not be read, some annotation not written or no picture found,\n"
           "2 wrong usage, 130 or 143 stopped by Ctrl-C or SIGTERM (the records so far are whole).\n";
}

}  // namespace marksheet
