// Review figures: moving to the next sheet (decode, prepare, draw) for A4 200 dpi JPEG scans, read
// plain and prepared, cold and with the window's read-ahead; and a list of 10,000 records (opening,
// Enter on a sheet, switching the filter, scrolling to the end). Printed, never asserted; runs on the
// offscreen platform when there is no display.
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tests/support/ProgramRun.h"
#include "tools/review/ReviewWindow.h"

namespace fs = std::filesystem;

namespace {

using namespace marksheet;
using namespace marksheet::testing;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A warning that puts a sheet among those needing a look.
std::vector<SheetWarning> TieWarning() {
    SheetWarning tie;
    tie.kind = SheetWarning::Kind::Tie, tie.question = 1, tie.rows = {2, 3};
    return {tie};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Line(const char* what, const std::vector<double>& ms) {
    std::printf("%-58s median %7.1f ms   min %7.1f   max %7.1f   (%zu)\n", what, Median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), ms.size());
}

// Waits until the shown sheet's picture is in and painted.
void WaitShown(ReviewWindow& window) {
    while (!window.PictureReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    window.Picture()->repaint();
}

std::vector<SheetResult> Records(const std::string& jsonl) {
    std::vector<std::string> notes;
    auto read = ReadAllResults({jsonl}, notes);
    if (auto* error = std::get_if<RecordError>(&read)) {
        std::fprintf(stderr, "%s\n", error->detail.c_str());
        std::exit(1);
    }
    return std::get<std::vector<SheetResult>>(read);
}

double ThreadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The work a worker does for one sheet, timed as this thread's processor time: on a machine shared
// with other work the wall time says more about the others than about the sheet.
void LoadCpuTime(const std::string& jsonl, const char* what, bool scanToo) {
    std::vector<double> times;
    for (const SheetResult& record : Records(jsonl)) {
        const double start = ThreadCpuMilliseconds();
        const LoadedSheet loaded = LoadSheet(record);
        if (scanToo && LoadScanPicture(loaded.scanFile).picture.isNull()) {
            std::fprintf(stderr, "%s: no scan picture\n", record.file.c_str());
            std::exit(1);
        }
        times.push_back(ThreadCpuMilliseconds() - start);
    }
    Line(what, times);
}

// Moving from sheet to sheet of `jsonl` with nothing read ahead: each step decodes (and prepares) anew.
void NextSheetCold(const std::string& jsonl, const char* what, const fs::path& folder) {
    ReviewSheets sheets(Records(jsonl));
    sheets.OpenCorrections((folder / "bench.corrections.jsonl").string());
    std::vector<double> times;
    // Sheet 0 is the one a fresh window opens on; the others are measured.
    for (std::size_t i = 1; i < sheets.Count(); ++i) {
        ReviewWindow window(sheets);  // a fresh window: no picture kept from before
        window.show();
        WaitShown(window);
        const auto start = Clock::now();
        window.ShowSheet(i);
        WaitShown(window);
        times.push_back(Milliseconds(Clock::now() - start));
    }
    Line(what, times);
}

// Enter on each sheet after the reviewer's few seconds on it: the next one was read ahead meanwhile.
void NextSheetAfterEnter(const std::string& jsonl, const fs::path& folder) {
    std::vector<SheetResult> records = Records(jsonl);
    for (SheetResult& r : records) r.warnings = TieWarning();
    ReviewSheets sheets(std::move(records));
    fs::remove(folder / "enter.corrections.jsonl");
    sheets.OpenCorrections((folder / "enter.corrections.jsonl").string());
    ReviewWindow window(sheets);
    window.show();
    WaitShown(window);
    std::vector<double> times;
    for (std::size_t i = 0; i + 1 < sheets.Count(); ++i) {
        QTest::qWait(400);  // the reviewer looks; the read-ahead runs
        const auto start = Clock::now();
        QTest::keyClick(window.Reading(), Qt::Key_Return);
        WaitShown(window);
        times.push_back(Milliseconds(Clock::now() - start));
    }
    Line("Enter to the next sheet shown, read ahead (fsync included)", times);
}

void TenThousand(const std::string& jsonl, const fs::path& folder) {
    const std::vector<SheetResult> some = Records(jsonl);
    std::vector<SheetResult> records;
    for (int i = 0; i < 10'000; ++i) {
        SheetResult r = some[static_cast<std::size_t>(i) % some.size()];
        r.file = "scans/" + std::to_string(i) + "-" + r.file;  // not on disk: the note path, no decoding
        if (i % 10 == 0) r.warnings = TieWarning();
        records.push_back(std::move(r));
    }
    ReviewSheets sheets(std::move(records));
    fs::remove(folder / "many.corrections.jsonl");
    sheets.OpenCorrections((folder / "many.corrections.jsonl").string());
    auto start = Clock::now();
    ReviewWindow window(sheets);
    window.show();
    QCoreApplication::processEvents();
    Line("10,000 records: window open and shown", {Milliseconds(Clock::now() - start)});
    std::vector<double> enter, filter, scroll;
    for (int i = 0; i < 20; ++i) {
        start = Clock::now();
        QTest::keyClick(window.Reading(), Qt::Key_Return);
        QCoreApplication::processEvents();
        enter.push_back(Milliseconds(Clock::now() - start));
        start = Clock::now();
        window.Filter()->setCurrentIndex(i % 3);
        window.List()->repaint();
        filter.push_back(Milliseconds(Clock::now() - start));
        start = Clock::now();
        QScrollBar* bar = window.List()->verticalScrollBar();
        bar->setValue(i % 2 ? bar->minimum() : bar->maximum());
        window.List()->viewport()->repaint();
        scroll.push_back(Milliseconds(Clock::now() - start));
    }
    Line("10,000 records: Enter (list re-ordered, next sheet shown)", enter);
    Line("10,000 records: filter switched and list painted", filter);
    Line("10,000 records: list scrolled end to end and painted", scroll);
}

}  // namespace

// The offscreen platform's remarks (it cannot size windows as a desktop would) are no figures.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "Qt: %s\n", qPrintable(text));
}

int main(int argc, char** argv) {
    qInstallMessageHandler(QuietQt);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScratchFolder folder("marksheet-review-bench");
    const char* answers[] = {"ABCDEABCDE", "EDCBAEDCBA", "AAAAABBBBB", "CCCCCDDDDD", "ABABABABAB",
                             "BCDEABCDEA", "DDDDDEEEEE", "ACEACEACEA", "BDBDBDBDBD", "EEEEEAAAAA"};
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "s" + std::to_string(i) + ".jpg";
        const ProgramRun form =
            RunProgram(MARKSHEET_FORM_PROGRAM,
                       {"--paper", "a4", "--dpi", "200", "--number", "10000000" + std::to_string(i),
                        "--answers", answers[i], "-o", name},
                       {.folder = folder.path});
        if (form.status != 0) return std::fprintf(stderr, "%s", form.err.c_str()), 1;
        names.push_back(name);
    }
    for (const char* prepare : {"never", "always"}) {
        std::vector<std::string> args = {"--format", "json", "--prepare", prepare};
        args.insert(args.end(), names.begin(), names.end());
        const ProgramRun read = RunProgram(MARKSHEET_READ_PROGRAM, args, {.folder = folder.path});
        if (read.status != 0 && read.status != 3) return std::fprintf(stderr, "%s", read.err.c_str()), 1;
        WriteFile(folder.path / (std::string(prepare) + ".jsonl"), read.out);
    }
    // The records name the scans relative to the folder they were read in.
    fs::current_path(folder.path);
    std::printf("A4 200 dpi JPEG scans (1654 x 2339), 10 sheets; goal: next sheet under 150 ms\n");
    LoadCpuTime("never.jsonl", "one sheet's load, processor time: decode, read", false);
    LoadCpuTime("always.jsonl", "one sheet's load, processor time: decode, prepare, read", false);
    LoadCpuTime("never.jsonl", "the same plain, then the scan itself decoded for close-up", true);
    NextSheetCold("never.jsonl", "next sheet, nothing read ahead: decode, read, draw", folder.path);
    NextSheetCold("always.jsonl", "next sheet, nothing read ahead: decode, prepare, read, draw", folder.path);
    NextSheetAfterEnter("always.jsonl", folder.path);
    TenThousand("never.jsonl", folder.path);
    return 0;
}
