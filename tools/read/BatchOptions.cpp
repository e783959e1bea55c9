// The command line of marksheet-read: options, inputs and the usage text.
#include "BatchOptions.h"

#include <algorithm>
#include <charconv>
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

std::optional<unsigned> ParseWhole(std::string_view text, unsigned least, unsigned most) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

std::optional<unsigned> ParseJobs(std::string_view text) {
    return ParseWhole(text, 1, MaxJobs);
}

}  // namespace

std::variant<BatchOptions, UsageError> ParseCommandLine(const std::vector<std::string>& args) {
    BatchOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.inputs.push_back({arg, false});
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        auto takeValue = [&]() -> std::optional<std::string> {
            if (value) return value;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        auto needsNoValue = [&]() { return !value.has_value(); };

        if (name == "-h" || name == "--help") {
            if (!needsNoValue()) return UsageError{"option " + name + " takes no value"};
            options.help = true;
        } else if (name == "--sample") {
            if (!needsNoValue()) return UsageError{"option " + name + " takes no value"};
            options.inputs.push_back({std::string(SampleInputName), true});
        } else if (name == "--format" || name == "-f") {
            const auto text = takeValue();
            if (!text) return UsageError{"option " + name + " needs a value: text, csv or json"};
            const auto format = ParseFormat(*text);
            if (!format) return UsageError{"unknown output format '" + *text + "' (text, csv or json)"};
            options.format = *format;
        } else if (name == "--jobs" || name == "-j") {
            const auto text = takeValue();
            if (!text) return UsageError{"option " + name + " needs a number of jobs"};
            const auto jobs = ParseJobs(*text);
            if (!jobs)
                return UsageError{"the number of jobs must be a whole number from 1 to " +
                                  std::to_string(MaxJobs) + ", not '" + *text + "'"};
            options.jobs = *jobs;
        } else if (name == "--annotate" || name == "-a") {
            const auto text = takeValue();
            if (!text || text->empty()) return UsageError{"option " + name + " needs a folder"};
            options.annotateDir = *text;
        } else if (name == "--files-from") {
            const auto text = takeValue();
            if (!text || text->empty()) return UsageError{"option " + name + " needs a file (- for standard input)"};
            if (*text == "-" && std::count_if(options.inputs.begin(), options.inputs.end(), [](const BatchInput& in) {
                    return in.fileList && in.name == "-";
                }))
                return UsageError{"standard input can be read as a list of files only once"};
            options.inputs.push_back({.name = *text, .sample = false, .fileList = true});
        } else if (name == "--null" || name == "-0") {
            if (!needsNoValue()) return UsageError{"option " + name + " takes no value"};
            options.nullSeparated = true;
        } else if (name == "--pdf-dpi") {
            const auto text = takeValue();
            const auto dpi = text ? ParseWhole(*text, MinPdfDpi, MaxPdfDpi) : std::nullopt;
            if (!dpi)
                return UsageError{"the PDF resolution must be a whole number of dots per inch from " +
                                  std::to_string(MinPdfDpi) + " to " + std::to_string(MaxPdfDpi) +
                                  (text ? ", not '" + *text + "'" : std::string())};
            options.pdfDpi = static_cast<int>(*dpi);
        } else if (name == "--shard") {
            const auto text = takeValue();
            const auto shard = text ? ParseShard(*text) : std::nullopt;
            if (!shard)
                return UsageError{"option --shard needs K/N, two whole numbers with 1 <= K <= N" +
                                  (text ? ", not '" + *text + "'" : std::string())};
            options.shard = *shard;
        } else {
            return UsageError{"unknown option '" + name + "'"};
        }
    }
    if (!options.help && options.inputs.empty()) return UsageError{"no files to read"};
    return options;
}

std::string UsageText() {
    return "Usage: marksheet-read [options] FILE...   (a FILE may be a folder)\n"
           "Reads scanned answer sheets (BMP, JPEG, PNG, ICO, CUR, GIF, PCX; PDF and TIFF one sheet a\n"
           "page) and prints, per sheet in the order given, the candidate number and the answer letters.\n"
           "A folder is read with everything below it, in byte order of the paths; hidden names, links\n"
           "to folders and files that are no pictures are left out.\n"
           "\n"
           "Options:\n"
           "  -f, --format FORMAT  text (default: file, number, answers, tab-separated),\n"
           "                       csv (one column per question, warnings last) or json (JSON Lines)\n"
           "  -j, --jobs N         read N files at once (default: one per core)\n"
           "  -a, --annotate DIR   save each sheet as read, grids and marks drawn, as a PNG in DIR\n"
           "      --sample         read the built-in sample sheet as well\n"
           "      --files-from FILE  read the paths listed in FILE, one a line (- for standard input)\n"
           "  -0, --null           paths in those lists end in NUL bytes (find -print0) instead\n"
           "      --pdf-dpi N      render PDF pages at N dots per inch (default 200)\n"
           "      --shard K/N      read only part K of N of the sheets (for one stack read on N\n"
           "                       machines; the parts' outputs joined in order are one run's)\n"
           "  -h, --help           show this text\n"
           "\n"
           "Exit status: 0 all read without warnings, 3 all read but some with warnings,\n"
           "1 some file could not be read, 2 wrong usage.\n";
}

}  // namespace marksheet
