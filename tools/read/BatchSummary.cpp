// The end of a batch: counts, candidate numbers seen on more than one sheet, the exit status, and the
// progress line shown while the batch runs.
#include "tools/read/BatchSummary.h"

#include <charconv>
#include <cmath>
#include <set>

#include "batch/ResultFormat.h"

namespace marksheet {
namespace {

// Fixed-point text with one decimal, independent of the process locale.
std::string OneDecimal(double value) {
    // to_chars with fixed format and precision 1 rounds to one decimal (41.48 gives "41.5"); if
    // the fixed text does not fit the 32-byte buffer, the result is "?" instead.
    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(buffer, end) : "?";
}

// Rounds to whole seconds first, then picks the unit: 7.4 gives "7 s", 125 gives "2 min 5 s", and
// 3725 gives "1 h 2 min", where seconds are dropped once an hour is reached.
std::string Duration(double seconds) {
    const long s = std::lround(seconds);
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
}

// Only exactly 1 takes the singular, so zero reads "0 files".
std::string Plural(int n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

// Every result counts in total, but only sheets that start a file count in files; a failed sheet
// returns early, so it is never counted as read and its number never enters the repeated-number
// tally.
void BatchTally::Add(const SheetResult& result, bool startsAFile) {
    ++total;
    if (startsAFile) ++files;
    if (result.page) ++pages;
    if (result.annotationError) ++annotationsNotWritten;
    const LookReasons look = LookReasonsOf(result);
    if (look.failed) {
        ++failed;
        return;
    }
    ++read;
    if (look.warned) ++withWarnings;
    // Nine default zeros are no number a candidate wrote: blank sheets are not each other's duplicates.
    if (!result.numberBlank) {
        // operator[] creates the entry the first time a number is seen; sheets keeps the full
        // count while firstFiles stops growing at NamedFilesPerNumber, so a fifth sheet with one
        // number leaves sheets = 5 and three named files.
        RepeatedNumber& seen = filesByNumber[result.number];
        seen.number = result.number;
        if (++seen.sheets <= NamedFilesPerNumber) seen.firstFiles.push_back(result.file);
    }
}

// Only numbers on two or more sheets are kept, in the map's ascending string order of the numbers,
// not in input order.
std::vector<BatchTally::RepeatedNumber> BatchTally::RepeatedNumbers() const {
    std::vector<RepeatedNumber> repeated;
    for (const auto& [number, seen] : filesByNumber)
        if (seen.sheets > 1) repeated.push_back(seen);
    return repeated;
}

// emplace on the optional replaces any earlier value, so the last call is the one reported.
void BatchTally::Interrupted(std::size_t delivered, std::size_t listed) {
    interruptedAfter.emplace(delivered, listed);
}

// An unwritten annotation counts as a failure and outranks any warning.
int BatchTally::ExitStatus() const {
    if (failed > 0 || annotationsNotWritten > 0) return ExitSomeFailed;
    if (withWarnings > 0) return ExitSomeWarnings;
    return ExitOk;
}

std::string BatchTally::SummaryText() const {
    std::string text;
    if (interruptedAfter)
        text += "marksheet-read: interrupted after " + std::to_string(interruptedAfter->first) + " of " +
                std::to_string(interruptedAfter->second) + " sheets\n";
    // A stack of scanned pages is one file of many sheets: the files and the pages are both said.
    std::string counted = Plural(files, "file", "files");
    // One PDF of 30 pages, with one page failing, gives "1 file, 30 pages: 29 sheets read, 0 with
    // warnings, 1 failed".
    if (pages > 0) counted += ", " + Plural(pages, "page", "pages");
    text += "marksheet-read: " + counted + ": " + Plural(read, "sheet read", "sheets read") + ", " +
            std::to_string(withWarnings) + " with warnings, " + std::to_string(failed) + " failed";
    if (annotationsNotWritten > 0)
        text += "; " + Plural(annotationsNotWritten, "annotation", "annotations") + " not written";
    text += "\n";
    for (const RepeatedNumber& repeated : RepeatedNumbers()) {
        text += "marksheet-read: candidate number " + repeated.number + " is on " +
                std::to_string(repeated.sheets) + " sheets:";
        for (const auto& file : repeated.firstFiles) text += " " + LineSafe(file);
        // With 5 sheets and 3 named files, this appends " and 2 more".
        if (const int more = repeated.sheets - static_cast<int>(repeated.firstFiles.size()); more > 0)
            text += " and " + std::to_string(more) + " more";
        text += "\n";
    }
    return text;
}

std::string ProgressText(std::size_t done, std::size_t total, double elapsedSeconds) {
    std::string text = std::to_string(done) + "/" + std::to_string(total) + " sheets";
    // Without a sheet done or time elapsed there is no rate, and dividing by it would be
    // meaningless, so only the count is shown.
    if (done == 0 || elapsedSeconds <= 0) return text;
    const double rate = static_cast<double>(done) / elapsedSeconds;
    text += ", " + OneDecimal(rate) + " sheets/s";
    // The time left is the remaining sheets divided by the rate: 12 sheets in 0.289 s is 41.5
    // sheets/s, and 288 left take 6.9 s, shown as "about 7 s left". Times under half a second
    // would round to "0 s", so they get their own wording.
    if (done < total) {
        const double left = static_cast<double>(total - done) / rate;
        text += left < 0.5 ? ", under 1 s left" : ", about " + Duration(left) + " left";
    }
    return text;
}

std::vector<std::string> AnnotationNames(const std::vector<std::string>& inputNames,
                                         const std::function<bool(const std::string&)>& taken) {
    std::set<std::string> used;
    std::vector<std::string> names;
    names.reserve(inputNames.size());
    for (const std::string& input : inputNames) {
        std::string base = input;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        if (const auto slash = base.rfind('/'); slash != std::string::npos) base = base.substr(slash + 1);
        if (base.empty() || base == "." || base == ".." || base == "/") base = "sheet";
        std::string name = base + ".png";
        // Suffixes start at 2 and skip names given earlier in this call or refused by taken
        // (consulted only when set): "a/x.jpg" then "b/x.jpg" give "x.jpg.png" and "x.jpg-2.png".
        for (int n = 2; used.contains(name) || (taken && taken(name)); ++n)
            name = base + "-" + std::to_string(n) + ".png";
        used.insert(name);
        names.push_back(name);
    }
    return names;
}

}  // namespace marksheet
