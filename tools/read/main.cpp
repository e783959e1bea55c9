// marksheet-read: reads a stack of scanned answer sheets from the command line, in parallel, and
// prints each sheet's candidate number and answers in input order.
#include <malloc.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "BatchOptions.h"
#include "BatchSummary.h"
#include "ReadSheet.h"
#include "ReadingPool.h"
#include "ResultFormat.h"
#include "SampleSheet.h"
#include "SheetWarnings.h"

namespace marksheet {
namespace {

constexpr const char* ProgramName = "marksheet-read";

void Message(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", ProgramName, text.c_str());
}

// The progress line on a terminal's stderr, rewritten in place; cleared before anything else is
// written there so that messages never end up inside it.
class ProgressLine {
public:
    ProgressLine(bool shown, std::size_t total) : shown(shown), total(total) {}
    void Show(std::size_t done) {
        if (!shown) return;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string text = ProgressText(done, total, elapsed);
        std::string line = "\r" + text;
        if (text.size() < width) line.append(width - text.size(), ' ');
        width = text.size();
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    void Clear() {
        if (!shown || width == 0) return;
        std::fputs(("\r" + std::string(width, ' ') + "\r").c_str(), stderr);
        width = 0;
    }

private:
    bool shown;
    std::size_t total;
    std::size_t width = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

int Run(const BatchOptions& options) {
    const std::vector<BatchInput>& inputs = options.inputs;
    std::vector<std::string> annotationPaths;
    // A folder that cannot be made is a failure to write the annotations, not wrong usage: the sheets
    // are still read and printed, and the run ends with the failure status.
    bool annotationFolderMissing = false;
    if (!options.annotateDir.empty()) {
        if (const auto failure = MakeAnnotationFolder(options.annotateDir)) {
            Message("cannot make the folder '" + LineSafe(options.annotateDir) + "' for annotated sheets: " +
                    AnnotationErrorMessage(*failure) + "; the sheets are read without annotations");
            annotationFolderMissing = true;
        }
    }
    if (!options.annotateDir.empty() && !annotationFolderMissing) {
        std::vector<std::string> names;
        for (const BatchInput& input : inputs) names.push_back(input.sample ? "sample-sheet" : input.name);
        std::string folder = options.annotateDir;
        if (folder.back() != '/') folder += '/';
        // An annotation must never overwrite a sheet of the batch (say a.jpg.png beside a.jpg).
        std::set<std::filesystem::path> inputPaths;
        for (const BatchInput& input : inputs) {
            std::error_code ignored;
            if (!input.sample) inputPaths.insert(std::filesystem::weakly_canonical(input.name, ignored));
        }
        auto overwritesInput = [&](const std::string& name) {
            std::error_code ignored;
            return inputPaths.contains(std::filesystem::weakly_canonical(folder + name, ignored));
        };
        for (const std::string& name : AnnotationNames(names, overwritesInput))
            annotationPaths.push_back(folder + name);
    }

    unsigned jobs = options.jobs ? options.jobs : std::thread::hardware_concurrency();
    if (jobs == 0) jobs = 1;

    ProgressLine progress(::isatty(STDERR_FILENO) && inputs.size() > 1, inputs.size());
    BatchTally tally;
    std::fputs(FormatHeader(options.format).c_str(), stdout);

    auto produce = [&](std::size_t i) -> SheetResult {
        const BatchInput& input = inputs[i];
        std::vector<CanvasColour> annotated;
        std::vector<CanvasColour>* keep = annotationPaths.empty() ? nullptr : &annotated;
        SheetResult result;
        try {
            result = input.sample ? ReadSheetBytes(input.name, SampleSheetBytes(), keep, options.prepare)
                                  : ReadSheetFile(input.name, keep, options.prepare);
        } catch (const std::bad_alloc&) {
            result = SheetResult{};
            result.file = input.name;
            result.status = SheetStatus::Undecodable;
            result.reason = "not enough memory to read the picture";
        } catch (const std::exception& error) {
            // One bad sheet must not end the batch: it fails alone, with the reason.
            result = SheetResult{};
            result.file = input.name;
            result.status = SheetStatus::Undecodable;
            result.reason = error.what();
        }
        if (annotationFolderMissing && result.status == SheetStatus::Ok)
            result.annotationError = "not written: the folder for annotated sheets could not be made";
        if (keep && result.status == SheetStatus::Ok) {
            if (const auto failure = WriteCanvasPng(annotationPaths[i], annotated))
                result.annotationError =
                    "cannot write " + LineSafe(annotationPaths[i]) + ": " + AnnotationErrorMessage(*failure);
        }
        return result;
    };
    auto deliver = [&](std::size_t, SheetResult&& result) {
        progress.Clear();
        const std::string record = FormatResult(options.format, result);
        std::fwrite(record.data(), 1, record.size(), stdout);
        std::fflush(stdout);  // streamed: a script reading the pipe sees each sheet as it is known
        const std::string name = LineSafe(result.file);
        if (result.status != SheetStatus::Ok)
            Message(name + ": " + std::string(StatusName(result.status)) + ": " + result.reason);
        // A missing folder was said once at the start, not again for every sheet.
        if (!result.annotationError.empty() && !annotationFolderMissing)
            Message(name + ": " + result.annotationError);
        // Text lines have no room for warnings; say them here, where the failures are said too.
        if (options.format == OutputFormat::Text)
            for (const SheetWarning& warning : result.warnings)
                Message(name + ": warning: " + WarningSentence(warning));
        tally.Add(result);
    };
    auto tick = [&](std::size_t done) { progress.Show(done); };

    ReadInOrder<SheetResult>(inputs.size(), jobs, produce, deliver, tick);
    progress.Clear();

    std::fflush(stdout);
    if (std::ferror(stdout)) {
        Message("writing the results failed");
        std::fputs(tally.SummaryText().c_str(), stderr);
        return ExitSomeFailed;
    }
    std::fputs(tally.SummaryText().c_str(), stderr);
    return tally.ExitStatus();
}

}  // namespace
}  // namespace marksheet

int main(int argc, char** argv) {
    using namespace marksheet;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = ParseCommandLine(args);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        Message(UsageMessage(*error));
        std::fputs(UsageText().c_str(), stderr);
        return ExitUsage;
    }
    const auto& options = std::get<BatchOptions>(parsed);
    if (options.help) {
        // Asking for help is no usage error: the text goes to stdout and the run succeeds.
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    // Qt's image reader loads its GIF and ICO plugins on first use. Without an application object
    // their instances are torn down by the C library's exit handlers in an order that reads freed
    // memory; the application object destroys them first. It sets the locale from the environment,
    // which would change how figures print, so the C locale is put back.
    // Each sheet's buffers of a few megabytes (a prepared sheet's reduced picture, its frame
    // images) are kept in the heap for the next sheet instead of being mapped, faulted in and
    // zeroed by the kernel anew for every sheet.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication application(qtArgc, qtArgv);
    std::setlocale(LC_ALL, "C");
    return Run(options);
}
