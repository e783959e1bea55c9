// marksheet-read: reads a stack of scanned answer sheets from the command line, in parallel, and
// prints each sheet's candidate number and answers in input order.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "assets/SampleSheet.h"
#include "batch/InputList.h"
#include "batch/PageSources.h"
#include "batch/ReadSheet.h"
#include "batch/ReadingPool.h"
#include "batch/ResultFormat.h"
#include "batch/SheetWarnings.h"
#include "tools/common/ProgramConventions.h"
#include "tools/read/BatchOptions.h"
#include "tools/read/BatchSummary.h"

namespace marksheet {
namespace {

constexpr const char* ProgramName = "marksheet-read";


// One listed sheet read: a picture file, the sample, a page of a PDF or TIFF, or a failure already
// known from the listing.
SheetResult ReadListedSheet(const SheetList& list, const SheetEntry& entry, int pdfDpi, PrepareMode prepare,
                            std::vector<CanvasColour>* annotated, StraightView* view) {
    const std::string name = list.Name(entry);
    const ReadOptions options{.prepare = prepare, .pdfDpi = pdfDpi, .annotated = annotated, .straightView = view};
    if (entry.sample) return ReadSheet(SheetBytes{std::string(SampleInputName), SampleSheetBytes()}, options);
    if (entry.reason > 0) {
        SheetResult result;
        result.file = name;
        result.status = entry.status;
        result.reason = list.reasons[entry.reason - 1];
        return result;
    }
    if (entry.page == 0) return ReadSheet(SheetFile{name}, options);
    return ReadSheet(SheetPage{.name = name,
                               .path = list.Path(entry),
                               .format = entry.format,
                               .page = static_cast<int>(entry.page)},
                     options);
}

// Every sheet takes and frees the same few megabytes (the file's bytes, the canvas, the shrink's rows,
// libjpeg's buffers). By default the C library gives freed blocks above a threshold back to the system
// and takes them anew for the next sheet, each page faulted in and zeroed by the kernel: about a third
// of a plain reading's time. Kept in the process, a worker's next sheet reuses them warm. Only the
// allocator's policy changes; every reading stays the same, and the memory kept is one sheet's working
// set per worker.
void KeepFreedMemoryForTheNextSheet() {
    constexpr int MaxHeapBlock = 32 << 20;      // blocks up to this come from the heap (glibc's ceiling)
    constexpr int KeptAtHeapTop = 512 << 20;    // free memory at a heap's top is returned beyond this
    constexpr int ExtraWhenGrowing = 16 << 20;  // a heap grows in steps of this much more
    mallopt(M_MMAP_THRESHOLD, MaxHeapBlock);
    mallopt(M_TRIM_THRESHOLD, KeptAtHeapTop);
    mallopt(M_TOP_PAD, ExtraWhenGrowing);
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

// The signal that asked the run to stop (SIGINT or SIGTERM), 0 while none did. Set by the handler and
// read by the ordered output loop between records, so the output stays whole records.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

extern "C" void AskToStop(int signal) {
    stopSignal.store(signal);
}

// The first Ctrl-C (or SIGTERM) ends the run after the records already being read; SA_RESETHAND gives a
// second one its default action, for a user who will not wait for the sheets in hand.
void StopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;  // a record being written is written whole
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::vector<ListSource> ListSources(const BatchOptions& options) {
    std::vector<ListSource> sources;
    for (const BatchInput& input : options.inputs)
        sources.push_back({.kind = input.sample     ? ListSource::Kind::Sample
                                   : input.fileList ? ListSource::Kind::PathList
                                                    : ListSource::Kind::Path,
                           .path = input.name});
    return sources;
}

// Where the sheets were looked for, for "no pictures found in ...": the folders and lists as named.
std::string PlacesLookedIn(const BatchOptions& options) {
    constexpr std::size_t Named = 3;
    std::vector<std::string> places;
    for (const BatchInput& input : options.inputs) {
        if (input.sample) continue;
        if (!input.fileList)
            places.push_back(LineSafe(input.name));
        else
            places.push_back(input.name == "-" ? "the list on standard input"
                                               : "the list " + LineSafe(input.name));
    }
    std::string text;
    for (std::size_t i = 0; i < places.size() && i < Named; ++i) text += (i ? ", " : "") + places[i];
    if (places.size() > Named) text += " and " + std::to_string(places.size() - Named) + " more";
    return text;
}

// One run of the batch reader over its list of sheets, as steps: the annotations named, each sheet read
// on a worker, each reported in order, the summary.
class BatchRun {
public:
    BatchRun(const BatchOptions& options, SheetList list)
        : options(options),
          list(std::move(list)),
          range(ShardRange(options.shard, this->list.sheets.size())),
          count(range.last - range.first),
          progress(::isatty(STDERR_FILENO) && count > 1, count) {}

    int Run() {
        if (!options.annotateDir.empty()) NameAnnotations();
        unsigned jobs = options.jobs ? options.jobs : std::thread::hardware_concurrency();
        if (jobs == 0) jobs = 1;
        std::fputs(FormatHeader(options.format).c_str(), stdout);
        const std::size_t delivered = ReadInOrder<SheetResult>(
            count, jobs, [&](std::size_t i) { return ReadSheetAt(range.first + i); },
            [&](std::size_t i, SheetResult&& result) { Report(range.first + i, result); },
            [&](std::size_t done) { progress.Show(done); }, std::chrono::milliseconds(250), &stopSignal);
        progress.Clear();
        return Finish(delivered);
    }

private:
    // Annotated canvases are named over the whole list, so that a sheet gets the same name whichever
    // part of a sharded run reads it. A folder that cannot be made is a failure to write the
    // annotations, not wrong usage: the sheets are still read and printed, and the run ends with the
    // failure status.
    void NameAnnotations() {
        if (const auto failure = MakeAnnotationFolder(options.annotateDir)) {
            Say(ProgramName, "cannot make the folder '" + LineSafe(options.annotateDir) + "' for annotated sheets: " +
                    AnnotationErrorMessage(*failure) + "; the sheets are read without annotations");
            annotationFolderMissing = true;
            return;
        }
        std::vector<std::string> names;
        for (const SheetEntry& entry : list.sheets)
            names.push_back(entry.sample ? "sample-sheet" : list.Name(entry));
        std::string folder = options.annotateDir;
        if (folder.back() != '/') folder += '/';
        // An annotation must never overwrite a sheet of the batch (say a.jpg.png beside a.jpg).
        std::set<std::filesystem::path> inputPaths;
        for (const SheetEntry& entry : list.sheets) {
            std::error_code ignored;
            if (!entry.sample)
                inputPaths.insert(std::filesystem::weakly_canonical(list.Path(entry), ignored));
        }
        auto overwritesInput = [&](const std::string& name) {
            std::error_code ignored;
            return inputPaths.contains(std::filesystem::weakly_canonical(folder + name, ignored));
        };
        for (const std::string& name : AnnotationNames(names, overwritesInput))
            annotationPaths.push_back(folder + name);
    }

    // Runs on a worker: the sheet read, its annotation written.
    SheetResult ReadSheetAt(std::size_t index) {
        const SheetEntry& entry = list.sheets[index];
        std::vector<CanvasColour> annotated;
        std::vector<CanvasColour>* keep = annotationPaths.empty() ? nullptr : &annotated;
        StraightView view;  // the candidate's own page, for a sheet read prepared
        SheetResult result;
        try {
            result = ReadListedSheet(list, entry, options.pdfDpi, options.prepare, keep, keep ? &view : nullptr);
        } catch (const std::bad_alloc&) {
            result = FailedSheet(list.Name(entry), "not enough memory to read the picture");
        } catch (const std::exception& error) {
            // One bad sheet must not end the batch: it fails alone, with the reason.
            result = FailedSheet(list.Name(entry), error.what());
        }
        if (entry.page > 0) result.page = static_cast<int>(entry.page);
        if (annotationFolderMissing && result.status == SheetStatus::Ok)
            result.annotationError = "not written: the folder for annotated sheets could not be made";
        if (keep && result.status == SheetStatus::Ok) {
            if (const auto failure = WriteAnnotationPng(annotationPaths[index], annotated, &view))
                result.annotationError = "cannot write " + LineSafe(annotationPaths[index]) + ": " +
                                         AnnotationErrorMessage(*failure);
        }
        return result;
    }

    static SheetResult FailedSheet(const std::string& name, std::string reason) {
        SheetResult result;
        result.file = name;
        result.status = SheetStatus::Undecodable;
        result.reason = std::move(reason);
        return result;
    }

    // Runs on the main thread, in input order: the record on stdout, what went wrong on stderr.
    void Report(std::size_t index, const SheetResult& result) {
        progress.Clear();
        const std::string record = FormatResult(options.format, result);
        std::fwrite(record.data(), 1, record.size(), stdout);
        std::fflush(stdout);  // streamed: a script reading the pipe sees each sheet as it is known
        const std::string name = LineSafe(result.file);
        if (result.status != SheetStatus::Ok)
            Say(ProgramName, name + ": " + std::string(StatusName(result.status)) + ": " + result.reason);
        // A missing folder was said once at the start, not again for every sheet.
        if (result.annotationError && !annotationFolderMissing)
            Say(ProgramName, name + ": " + *result.annotationError);
        // What needs a look is said here in words, where the failures are said too, whatever the
        // records' format: a teacher watching the run learns it without reading the records.
        for (const std::string& sentence : WarningSentences(result)) Say(ProgramName, name + ": warning: " + sentence);
        const SheetEntry& entry = list.sheets[index];
        const bool startsAFile =
            entry.page == 0 || index == range.first || list.sheets[index - 1].file != entry.file;
        tally.Add(result, startsAFile);
    }

    int Finish(std::size_t delivered) {
        const int signal = stopSignal.load();
        if (signal != 0) tally.Interrupted(delivered, count);
        std::fflush(stdout);
        const bool outputFailed = std::ferror(stdout) != 0;
        if (outputFailed) Say(ProgramName, "writing the results failed");
        std::fputs(tally.SummaryText().c_str(), stderr);
        if (signal != 0) return ExitBySignalBase + signal;
        return outputFailed ? ExitSomeFailed : tally.ExitStatus();
    }

    const BatchOptions& options;
    const SheetList list;
    const SheetRange range;
    const std::size_t count;
    std::vector<std::string> annotationPaths;  // one per listed sheet; empty without --annotate
    bool annotationFolderMissing = false;
    ProgressLine progress;
    BatchTally tally;
};

int Run(const BatchOptions& options) {
    auto made = MakeSheetList(ListSources(options), options.nullSeparated);
    if (const auto* error = std::get_if<ListError>(&made)) {
        Say(ProgramName, ListErrorMessage(*error));
        return ExitUsage;
    }
    SheetList list = std::move(std::get<SheetList>(made));
    if (list.skippedNotPictures > 0) {
        std::string named;
        for (const std::string& path : list.skippedNames)
            named += (named.empty() ? "" : ", ") + LineSafe(path);
        if (list.skippedNotPictures > list.skippedNames.size())
            named += " and " + std::to_string(list.skippedNotPictures - list.skippedNames.size()) + " more";
        Say(ProgramName, std::to_string(list.skippedNotPictures) +
                (list.skippedNotPictures == 1 ? " file" : " files") + " skipped, not pictures: " + named);
    }
    // Only folders and lists can come out empty (a file named is always a sheet): a teacher who points
    // the reader at the wrong folder must not get an empty result that looks like success.
    if (list.sheets.empty()) {
        Say(ProgramName, "no pictures found in " + PlacesLookedIn(options));
        return ExitSomeFailed;
    }
    StopOnInterrupt();
    return BatchRun(options, std::move(list)).Run();
}

}  // namespace
}  // namespace marksheet

int main(int argc, char** argv) {
    using namespace marksheet;
    KeepFreedMemoryForTheNextSheet();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = ParseCommandLine(args);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::fputs(RefusalText(ProgramName, UsageMessage(*error)).c_str(), stderr);
        return ExitUsage;
    }
    const auto& options = std::get<BatchOptions>(parsed);
    if (options.help || options.version) {
        // Asking is no usage error: the text goes to stdout and the run succeeds.
        std::fputs((options.help ? UsageText() : VersionText(ProgramName)).c_str(), stdout);
        return ExitOk;
    }
    // Qt's image reader loads its GIF and ICO plugins on first use. Without an application object
    // their instances are torn down by the C library's exit handlers in an order that reads freed
    // memory; the application object destroys them first. It sets the locale from the environment,
    // which would change how figures print, so the C locale is put back.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    SayQtMessagesAs(ProgramName);
    SilencePageLibraries();
    QCoreApplication application(qtArgc, qtArgv);
    std::setlocale(LC_ALL, "C");
    return Run(options);
}
