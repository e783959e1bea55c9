// The command line of marksheet-read: options, inputs and the usage text.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "batch/PageSources.h"
#include "batch/ReadSheet.h"
#include "batch/ResultFormat.h"
#include "batch/Shards.h"
#include "tools/common/CommandLine.h"

namespace marksheet {

/// One input: a file path, or the built-in sample sheet.
struct BatchInput {
    std::string name;       ///< the path as given, or SampleInputName
    bool sample = false;    ///< read the built-in sample instead of a file
    bool fileList = false;  ///< name is a list of paths (--files-from), "-" for standard input
    friend bool operator==(const BatchInput&, const BatchInput&) = default;
};

/// How the built-in sample is named in the output.
inline constexpr std::string_view SampleInputName = "<sample>";

struct BatchOptions {
    OutputFormat format = OutputFormat::Text;
    unsigned jobs = 0;        ///< 0: one per core
    std::string annotateDir;  ///< empty: no annotated canvases
    PrepareMode prepare = PrepareMode::Auto;
    std::vector<BatchInput> inputs;
    bool nullSeparated = false;  ///< lists of paths are NUL-separated (--null)
    int pdfDpi = DefaultPdfDpi;  ///< resolution PDF pages are rendered at
    Shard shard;                 ///< the part of the sheets this run reads (1/1: all)
    bool help = false;
    bool version = false;
};

/// Why a command line cannot be run.
enum class UsageProblem {
    CommandLine,       ///< refused by the shared grammar (see `commandLine`)
    UnknownFormat,     ///< --format names no output format
    JobsOutOfRange,    ///< --jobs is no whole number from 1 to the limit
    EmptyFolder,       ///< --annotate with an empty folder name
    UnknownPrepare,    ///< --prepare names no preparation
    NoFiles,           ///< nothing to read
    StdinListTwice,    ///< --files-from - given more than once
    EmptyList,         ///< --files-from with an empty file name
    PdfDpiOutOfRange,  ///< --pdf-dpi is no whole number within MinPdfDpi..MaxPdfDpi
    BadShard,          ///< --shard is not K/N with 1 <= K <= N
};

struct UsageError {
    UsageProblem problem = UsageProblem::NoFiles;
    CommandLineError commandLine;  ///< for UsageProblem::CommandLine
    std::string value;             ///< the value refused, where there is one
};

/// A sentence for the user, e.g. "unknown output format 'xml' (text, csv or json)".
std::string UsageMessage(const UsageError& error);

/// Parses the arguments after the program name. Options and files may be mixed; "--" ends the
/// options; "--opt=value" and "--opt value" are both accepted.
std::variant<BatchOptions, UsageError> ParseCommandLine(const std::vector<std::string>& args);

/// The usage text printed for --help.
std::string UsageText();

}  // namespace marksheet
