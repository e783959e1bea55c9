// Runs the window tests on one application object; or saves a screenshot of a reading.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <string_view>

#include "app/MainWindow.h"
#include "tests/app/WindowFixture.h"

namespace marksheet::testing {
int RunWindowTests(int argc, char* argv[]);
int RunCommandsTests(int argc, char* argv[]);
int RunResultBoxesTests(int argc, char* argv[]);
int RunDoubtfulSheetTests(int argc, char* argv[]);

namespace {

// Shows the window on the display at hand, reads the built-in sample as a user would, and saves
// what the screen shows of the window (docs/window.png is made this way under Xvfb).
int SaveScreenshotAfterReading(const QString& path, const QString& sheet) {
    WindowUnderTest window;
    if (!QTest::qWaitForWindowExposed(window.get())) return 1;
    if (!sheet.isEmpty()) {
        auto dialogWatch = WhenDialogOpens([&](QFileDialog* dialog) { ConfirmFile(dialog, sheet); });
        QTest::mouseClick(ChangeButton(window.get()), Qt::LeftButton);
    }
    QTest::mouseClick(RecognizeButton(window.get()), Qt::LeftButton);
    if (!window.WaitForReadings()) return 1;
    // Every append is made by now; paint the last drawings and texts at once, not when the event
    // loop gets to them.
    window->repaint();
    const QRect frame = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    return shot.save(path) ? 0 : 1;
}

}  // namespace
}  // namespace marksheet::testing

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // --screenshot PNG [SHEET]: the built-in sample, or the sheet loaded first as a user loads one.
    if (argc > 2 && std::string_view(argv[1]) == "--screenshot")
        return marksheet::testing::SaveScreenshotAfterReading(
            QString::fromLocal8Bit(argv[2]), argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    int failed = 0;
    failed += marksheet::testing::RunResultBoxesTests(argc, argv) != 0;
    failed += marksheet::testing::RunWindowTests(argc, argv) != 0;
    failed += marksheet::testing::RunCommandsTests(argc, argv) != 0;
    failed += marksheet::testing::RunDoubtfulSheetTests(argc, argv) != 0;
    return failed == 0 ? 0 : 1;
}
