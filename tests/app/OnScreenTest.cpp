// The window on a real X server with a window manager, driven through the server's own input as a
// user drives it: keys typed into the file dialog, clicks on the window's buttons.
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "assets/SampleSheet.h"
#include "tests/app/ServerInput.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/SampleExpectations.h"

namespace marksheet::testing {

namespace {

// Visible top-level windows of the program other than main, named for a failure message.
QStringList OtherVisibleWindows(const QWidget* main) {
    QStringList found;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == main || !widget->isVisible()) continue;
        const QRect place = widget->geometry();
        found << QStringLiteral("%1 '%2' %3 x %4 at %5, %6")
                     .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                     .arg(place.width())
                     .arg(place.height())
                     .arg(place.x())
                     .arg(place.y());
    }
    return found;
}

// Waits for the dialog to take the keyboard, types path into its file-name field as a user does, waits
// for the field's completion list to offer the file (the state in which a user presses Enter), and
// presses Enter. Gives what went wrong, or nothing.
QString TypeAndEnter(QFileDialog* dialog, ServerInput& input, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) return QStringLiteral("the dialog has no file-name field");
    if (!QTest::qWaitForWindowActive(dialog) ||
        !QTest::qWaitFor([name] { return QApplication::focusWidget() == name; }))
        return QStringLiteral("the file-name field did not get the keyboard");
    if (!input.Type(path)) return QStringLiteral("the path could not be typed: ") + path;
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
        return QStringLiteral("no completion list showed for the typed path");
    if (!input.Enter()) return QStringLiteral("Enter could not be pressed");
    return {};
}

}  // namespace

class OnScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(ServerInput().Usable(), "the X server offers no test extension for real keys and clicks");
    }

    // The path typed into the dialog's file-name field and confirmed with Enter: the sheet loads, no
    // part of the dialog stays on the screen, and one click on the recognise button reads the sheet.
    void TypedPathThenOneClickReads() {
        const auto expected = ReadSampleExpectations(MARKSHEET_SAMPLE_EXPECTED);
        QVERIFY2(expected.count("number") && expected.count("answers"),
                 "no expectations for the built-in sample sheet (" MARKSHEET_SAMPLE_EXPECTED ")");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sheet.jpg"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const auto sample = SampleSheetBytes();
            file.write(reinterpret_cast<const char*>(sample.data()), static_cast<qint64>(sample.size()));
        }

        WindowUnderTest window;
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // A window manager frames the window: without one, focus and stacking are not what users meet.
        QTRY_VERIFY2(window->frameGeometry().size() != window->size(), "no window manager frames the window");
        ServerInput input;

        QString typingFailure = QStringLiteral("the dialog did not open");
        auto typeAndEnter = WhenDialogOpens([&](QFileDialog* dialog) {
            typingFailure = TypeAndEnter(dialog, input, path);
            if (!typingFailure.isEmpty()) dialog->reject();  // reported below, once the dialog is gone
        });
        input.Click(ChangeButton(window.get()));
        ResultBoxes& boxes = window->Session()->boxes;
        SheetCanvas& canvas = window->Session()->canvas;
        // The dialog has opened (the watch stops then) and closed again.
        QTRY_VERIFY_WITH_TIMEOUT(!typeAndEnter->isActive() && QApplication::activeModalWidget() == nullptr,
                                 30000);
        QVERIFY2(typingFailure.isEmpty(), qPrintable(typingFailure));
        QCOMPARE(boxes.ReadText(ResultBox::Number), std::string("\r\n"));
        QCOMPARE(boxes.ReadText(ResultBox::Answers), std::string("\r\n"));
        QTRY_VERIFY(!canvas.RepaintPending());
        QVERIFY(canvas.Placement().has_value());

        // Where a user clicks next: the window manager has given the window the keyboard back, so the
        // dialog's closing has reached the screen and anything it left behind is there to see.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const QStringList left = OtherVisibleWindows(window.get());

        // One click on the recognise button reaches it, whatever the dialog left behind.
        QSignalSpy pressed(RecognizeButton(window.get()), &QPushButton::clicked);
        input.Click(RecognizeButton(window.get()));
        (void)QTest::qWaitFor([&] { return pressed.count() > 0; }, 10000);  // judged below
        QVERIFY2(left.isEmpty() && pressed.count() == 1,
                 qPrintable(QStringLiteral("left on the screen after the dialog closed: [%1]; clicks on the "
                                           "recognise button that reached it: %2 of 1")
                                .arg(left.join(u"; "))
                                .arg(pressed.count())));
        QVERIFY(window.WaitForReadings());
        QCOMPARE(boxes.ReadText(ResultBox::Number), "\r\n" + expected.at("number"));
        QCOMPARE(boxes.ReadText(ResultBox::Answers), "\r\n" + expected.at("answers"));
    }
};

}  // namespace marksheet::testing

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    marksheet::testing::OnScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OnScreenTest.moc"
