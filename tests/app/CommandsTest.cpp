// The two commands: loading a sheet through the file dialog, and recognising it on worker threads.
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "assets/SampleSheet.h"
#include "picture/ReadWholeFile.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/SampleExpectations.h"

namespace marksheet::testing {

namespace {

// What a fresh canvas shows for these picture bytes: the window's canvas must show the same.
std::vector<CanvasColour> ShownFor(std::span<const std::uint8_t> bytes, CanvasColour background) {
    SheetCanvas reference(background);
    reference.SetPicture(bytes);
    reference.Repaint();
    return reference.Snapshot();
}

}  // namespace

class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    void CancelChangesNothing() {
        // A sheet is named in the dialog, as a user chooses one before changing their mind.
        QTemporaryDir dir;
        const QString path = WriteFile(dir, QStringLiteral("other sheet.jpg"), SampleSheetBytes());
        WindowUnderTest window;
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        SheetCanvas& canvas = window->Session()->canvas;
        QTRY_VERIFY(!canvas.RepaintPending());
        canvas.DrawPoint(5, 5, 50);
        const auto before = canvas.Snapshot();
        bool cancelled = false;
        auto dialogWatch = WhenDialogOpens([&](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            CancelDialog(dialog);
            cancelled = !dialog->isVisible();
        });
        // The dialog is modal: the click returns once the command has, after the dialog closed.
        QTest::mouseClick(ChangeButton(window.get()), Qt::LeftButton);
        QVERIFY2(cancelled, "the change-sheet button did not open a dialog that Cancel closed");
        QVERIFY(!canvas.RepaintPending());
        QVERIFY(canvas.Snapshot() == before);
        QCOMPARE(window->Session()->boxes.ReadText(ResultBox::Number), std::string());
        QCOMPARE(window->Session()->boxes.ReadText(ResultBox::Answers), std::string());
    }

    void ConfirmedFileIsShownAndBothBoxesGetANewLine() {
        QTemporaryDir dir;
        const auto sample = SampleSheetBytes();
        const QString path = WriteFile(dir, QStringLiteral("sheet one.jpg"), sample);
        WindowUnderTest window;
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        SheetCanvas& canvas = window->Session()->canvas;
        ResultBoxes& boxes = window->Session()->boxes;
        QTRY_VERIFY(!canvas.RepaintPending());
        canvas.DrawPoint(5, 5, 50);  // an old drawing, gone after the new picture is shown
        boxes.WriteText(ResultBox::Number, "typed");

        auto confirmFirst = WhenDialogOpens([&](QFileDialog* dialog) { ConfirmFile(dialog, path); });
        QTest::mouseClick(ChangeButton(window.get()), Qt::LeftButton);
        QCOMPARE(boxes.ReadText(ResultBox::Number), std::string("typed\r\n"));
        QCOMPARE(boxes.ReadText(ResultBox::Answers), std::string("\r\n"));
        QTRY_VERIFY(!canvas.RepaintPending());
        QVERIFY(canvas.Snapshot() == ShownFor(sample, canvas.Background()));

        // The same file again: a second line break each, and the dialog opened on that file.
        QString openedWith;
        auto confirmAgain = WhenDialogOpens([&](QFileDialog* dialog) {
            openedWith = dialog->selectedFiles().value(0);
            ConfirmFile(dialog, path);
        });
        QTest::mouseClick(ChangeButton(window.get()), Qt::LeftButton);
        QCOMPARE(openedWith, path);
        QCOMPARE(boxes.ReadText(ResultBox::Number), std::string("typed\r\n\r\n"));
        QCOMPARE(boxes.ReadText(ResultBox::Answers), std::string("\r\n\r\n"));

        // Then a cancel: nothing changes, and the next opening still offers the confirmed file.
        QTRY_VERIFY(!canvas.RepaintPending());
        const auto before = canvas.Snapshot();
        for (int round = 0; round < 2; ++round) {
            openedWith.clear();
            auto cancelLater = WhenDialogOpens([&](QFileDialog* dialog) {
                openedWith = dialog->selectedFiles().value(0);
                CancelDialog(dialog);
            });
            QTest::mouseClick(ChangeButton(window.get()), Qt::LeftButton);
            QCOMPARE(openedWith, path);
        }
        QVERIFY(!canvas.RepaintPending());
        QVERIFY(canvas.Snapshot() == before);
        QCOMPARE(boxes.ReadText(ResultBox::Number), std::string("typed\r\n\r\n"));
    }

    void UnreadableFileLeavesTheCanvasEmptyAndStillBreaksTheLines_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("larger than any sheet may be") << "huge";
        QTest::newRow("named pipe, whose read would wait for a writer") << "fifo";
    }
    void UnreadableFileLeavesTheCanvasEmptyAndStillBreaksTheLines() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(kind + QStringLiteral(".jpg"));
        if (kind == "huge") {
            // A picture's first bytes, then sparse space up to past the limit: it costs no disk.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(SampleSheetBytes().data()), 64);
            QVERIFY(file.resize(MaxSheetFileBytes + 1));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        WindowUnderTest window;
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        SheetCanvas& canvas = window->Session()->canvas;
        QTRY_VERIFY(!canvas.RepaintPending());
        QVERIFY(canvas.Placement().has_value());  // the built-in sample, before
        auto dialogWatch = WhenDialogOpens([&](QFileDialog* dialog) { ConfirmFile(dialog, path); });
        QTest::mouseClick(ChangeButton(window.get()), Qt::LeftButton);
        QTRY_VERIFY(!canvas.RepaintPending());
        QVERIFY(!canvas.Placement().has_value());
        QVERIFY(canvas.Snapshot() ==
                std::vector<CanvasColour>(CanvasWidth * CanvasHeight, canvas.Background()));
        QCOMPARE(window->Session()->boxes.ReadText(ResultBox::Number), std::string("\r\n"));
        QCOMPARE(window->Session()->boxes.ReadText(ResultBox::Answers), std::string("\r\n"));
    }

    void RecognisingTheBuiltInSampleGivesItsKnownDigitsAndLetters() {
        const auto expected = ReadSampleExpectations(MARKSHEET_SAMPLE_EXPECTED);
        if (!expected.count("number") || !expected.count("answers"))
            QFAIL("no expectations for the built-in sample sheet (" MARKSHEET_SAMPLE_EXPECTED ")");
        WindowUnderTest window;
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ResultBoxes& boxes = window->Session()->boxes;
        QTest::mouseClick(RecognizeButton(window.get()), Qt::LeftButton);
        QVERIFY(window.WaitForReadings());
        QCOMPARE(boxes.ReadText(ResultBox::Number), expected.at("number"));
        QCOMPARE(boxes.ReadText(ResultBox::Answers), expected.at("answers"));

        // Two quick presses: two whole readings of each kind, one after the other.
        boxes.WriteText(ResultBox::Number, "");
        boxes.WriteText(ResultBox::Answers, "");
        QTest::mouseClick(RecognizeButton(window.get()), Qt::LeftButton);
        QTest::mouseClick(RecognizeButton(window.get()), Qt::LeftButton);
        QVERIFY(window.WaitForReadings());
        QCOMPARE(boxes.ReadText(ResultBox::Number), expected.at("number") + expected.at("number"));
        QCOMPARE(boxes.ReadText(ResultBox::Answers), expected.at("answers") + expected.at("answers"));
    }

    void TypedTextAndLoadsSurviveRunningReadings() {
        QTemporaryDir dir;
        const QString path = WriteFile(dir, QStringLiteral("sheet.jpg"), SampleSheetBytes());
        WindowUnderTest window;
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        ResultBoxes& boxes = window->Session()->boxes;
        // The digits of one reading, whatever the sheet shows.
        QTest::mouseClick(RecognizeButton(window.get()), Qt::LeftButton);
        QVERIFY(window.WaitForReadings());
        const std::string digits = boxes.ReadText(ResultBox::Number);
        const std::string letters = boxes.ReadText(ResultBox::Answers);
        QCOMPARE(digits.size(), std::size_t{9});
        boxes.WriteText(ResultBox::Number, "");
        boxes.WriteText(ResultBox::Answers, "");

        // Type into both boxes and load a sheet while two pairs of readers append.
        QPlainTextEdit* numberBox = NumberBox(window.get());
        numberBox->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), numberBox);
        QTest::mouseClick(RecognizeButton(window.get()), Qt::LeftButton);
        QTest::mouseClick(RecognizeButton(window.get()), Qt::LeftButton);
        numberBox->setFocus();
        for (char c : std::string("typed")) {
            QTest::keyClick(numberBox, c);
            QTest::qWait(1);  // let the readers' appends in between the keys
        }
        auto dialogWatch = WhenDialogOpens([&](QFileDialog* dialog) { ConfirmFile(dialog, path); });
        QTest::mouseClick(ChangeButton(window.get()), Qt::LeftButton);
        QVERIFY(window.WaitForReadings());

        // Every character of every source is there, none twice.
        auto sorted = [](std::string s) {
            std::sort(s.begin(), s.end());
            return s;
        };
        QCOMPARE(sorted(boxes.ReadText(ResultBox::Number)), sorted(digits + digits + "typed\r\n"));
        const std::string answers = boxes.ReadText(ResultBox::Answers);
        QCOMPARE(answers.size(), 2 * letters.size() + 2);
    }
};

int RunCommandsTests(int argc, char* argv[]) {
    CommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace marksheet::testing

#include "CommandsTest.moc"
