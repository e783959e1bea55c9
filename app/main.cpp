// Start-up: --help and --version answered without a window, then the main window, the event loop, and
// an immediate end when the window closes.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/MainWindow.h"
#include "tools/common/ProgramConventions.h"

namespace {

constexpr const char* ProgramName = "marksheet";

constexpr const char* Usage =
    R"(Usage: marksheet [--help] [--version] [Qt's options, such as -platform NAME]

Opens the Marksheet window: a scanned answer sheet on the left, its candidate number and answers
read into the boxes on the right. The window starts with a built-in sample sheet; the button
更换答题卡 loads another picture (BMP, JPEG, PNG, ICO, CUR, GIF, PCX, HEIC/HEIF or WebP), 识别答题卡 reads it.

  -h, --help     show this help (no display needed)
  --version      show the version (no display needed)

Stacks of scans are read by marksheet-read, scored by marksheet-score; marksheet-form prints the
form. See the manual pages of each.
)";

// Asked before any Qt object exists: a QApplication without a display aborts in its platform plugin,
// and neither answer needs one. Qt's own options stay Qt's; "--" ends the search like everywhere.
const char* AnswerWithoutAWindow(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") return Usage;
        if (arg == "--version") {
            static const std::string version = marksheet::VersionText(ProgramName);
            return version.c_str();
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const char* answer = AnswerWithoutAWindow(argc, argv)) {
        std::fputs(answer, stdout);
        return marksheet::ExitOk;
    }
    QApplication app(argc, argv);
    auto* window = new marksheet::MainWindow;  // deletes itself when closed
    window->show();
    const int status = QApplication::exec();
    // Readers may still be running, even waiting for the main thread that no longer answers. End
    // the process here, before any destructor could pull the application or the canvas from
    // under them.
    std::fflush(nullptr);
    std::_Exit(status);
}
