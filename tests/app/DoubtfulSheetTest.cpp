// The window on sheets its plain readers read in doubt (real scans in grey pen or pencil), on sheets
// they read well (which keep exactly the plain reading), and on files that give no sheet at all.
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include "assets/SampleSheet.h"
#include "batch/ReadSheet.h"
#include "form/FormFill.h"
#include "recognition/SheetReading.h"
#include "tests/accuracy/SheetDamage.h"
#include "tests/app/WindowFixture.h"
#include "tests/form/FormRoundTrip.h"
#include "tests/prepare/DamagedSheets.h"
#include "tests/support/SampleExpectations.h"

namespace marksheet::testing {

namespace {

QLabel* NoteLine(QWidget* window) {
    return window->findChild<QLabel*>(QStringLiteral("noteLine"));
}

// A scan of a filled form made as a scanner makes it: the ink and its level, the rest clean.
DamagedSheet ScannedSheet(InkKind ink, int inkLevel, unsigned seed) {
    SheetCase sheetCase;
    sheetCase.seed = seed;
    sheetCase.damage.ink = ink;
    sheetCase.damage.inkLevel = inkLevel;
    return MakeDamagedSheet(sheetCase);
}

std::span<const std::uint8_t> BytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// Loads the file through the change-sheet command, as a user does.
void LoadSheet(WindowUnderTest& window, const QString& path) {
    auto dialogWatch = WhenDialogOpens([&](QFileDialog* dialog) { ConfirmFile(dialog, path); });
    QTest::mouseClick(ChangeButton(window.get()), Qt::LeftButton);
    QTRY_VERIFY(!window->Session()->canvas.RepaintPending());
}

// What one press of the plain road gives for these bytes on a canvas of this background: a fresh
// canvas, the number reading, then the answer reading; the texts and the canvas after them.
struct PlainReading {
    std::string number, answers;
    std::vector<CanvasColour> canvas;
};
PlainReading PlainReadingOf(std::span<const std::uint8_t> bytes, CanvasColour background) {
    SheetCanvas canvas(background);
    canvas.LoadPicture(bytes);
    const SheetReading reading = ReadWholeSheet(canvas);
    return {.number = reading.number, .answers = reading.answers, .canvas = canvas.Snapshot()};
}

}  // namespace

class DoubtfulSheetTest : public QObject {
    Q_OBJECT

private slots:
    void ButtonsSpeakEnglishAndKeepTheirCaptions() {
        WindowUnderTest window;
        QCOMPARE(RecognizeButton(window.get())->text(), QStringLiteral("识别答题卡"));
        QCOMPARE(ChangeButton(window.get())->text(), QStringLiteral("更换答题卡"));
        for (QPushButton* button : {RecognizeButton(window.get()), ChangeButton(window.get())}) {
            QVERIFY2(!button->toolTip().isEmpty() && !button->accessibleName().isEmpty(),
                     qPrintable(button->text()));
            for (QChar c : button->toolTip() + button->accessibleName()) QVERIFY(c.unicode() < 128);
        }
        QVERIFY(RecognizeButton(window.get())->accessibleName() !=
                ChangeButton(window.get())->accessibleName());
    }

    void LightInkScanShowsTheStraightenedReadingWithANote_data() {
        QTest::addColumn<int>("ink");
        QTest::addColumn<int>("level");
        QTest::newRow("grey pen, level 100") << static_cast<int>(InkKind::Grey) << 100;
        QTest::newRow("pencil, level 110") << static_cast<int>(InkKind::Pencil) << 110;
    }
    void LightInkScanShowsTheStraightenedReadingWithANote() {
        QFETCH(int, ink);
        QFETCH(int, level);
        const DamagedSheet sheet = ScannedSheet(static_cast<InkKind>(ink), level, 7);
        const ExpectedReading truth = ExpectReading(sheet.fill);
        QTemporaryDir dir;
        const QString path = WriteFile(dir, QStringLiteral("scan.jpg"), BytesOf(sheet.bytes));
        // The plain road alone misses this ink: the window's own readers would show zeros.
        QVERIFY(PlainReadingOf(BytesOf(sheet.bytes), 0).number != truth.number);

        WindowUnderTest window;
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        LoadSheet(window, path);
        QTest::mouseClick(RecognizeButton(window.get()), Qt::LeftButton);
        QVERIFY(window.WaitForReadings());

        ResultBoxes& boxes = window->Session()->boxes;
        QCOMPARE(boxes.ReadText(ResultBox::Number), "\r\n" + truth.number);
        QCOMPARE(boxes.ReadText(ResultBox::Answers), "\r\n" + truth.answers);
        QLabel* note = NoteLine(window.get());
        QVERIFY(note != nullptr && note->isVisible());
        QVERIFY2(note->text().contains(QStringLiteral("straightened")), qPrintable(note->text()));
        // The canvas shows what the batch road read: the prepared sheet with its grids drawn.
        std::vector<CanvasColour> batchCanvas;
        ReadSheet(SheetBytes{.name = "scan.jpg", .bytes = BytesOf(sheet.bytes)},
                  {.prepare = PrepareMode::Auto, .annotated = &batchCanvas});
        QVERIFY(window->Session()->canvas.Snapshot() == batchCanvas);

        // A second press reads the straightened sheet shown, which the plain road reads well.
        QTest::mouseClick(RecognizeButton(window.get()), Qt::LeftButton);
        QVERIFY(window.WaitForReadings());
        QCOMPARE(boxes.ReadText(ResultBox::Number), "\r\n" + truth.number + truth.number);
        // And the next sheet starts without the note.
        LoadSheet(window, path);
        QVERIFY(note->isHidden() && note->text().isEmpty());
    }

    void FileGivingNoSheetSaysSoAndShowsNoDigits() {
        QTemporaryDir dir;
        const QByteArray notAPicture("these bytes are no picture at all");
        const QString path = WriteFile(dir, QStringLiteral("broken.jpg"), BytesOf(notAPicture));
        WindowUnderTest window;
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        LoadSheet(window, path);
        QTest::mouseClick(RecognizeButton(window.get()), Qt::LeftButton);
        QVERIFY(window.WaitForReadings());
        QCOMPARE(window->Session()->boxes.ReadText(ResultBox::Number), std::string("\r\n"));
        QCOMPARE(window->Session()->boxes.ReadText(ResultBox::Answers), std::string("\r\n"));
        QLabel* note = NoteLine(window.get());
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().startsWith(QStringLiteral("This sheet could not be read")),
                 qPrintable(note->text()));
    }

    void SheetsReadWellKeepThePlainReading_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("builtIn");
        const std::span<const std::uint8_t> sample = SampleSheetBytes();
        QTest::newRow("built-in sample")
            << QByteArray(reinterpret_cast<const char*>(sample.data()), static_cast<qsizetype>(sample.size()))
            << true;
        QTest::newRow("clean black form") << ScannedSheet(InkKind::Black, 20, 3).bytes << false;
        // A printed form nobody filled: its nine zeros and no letters are what it holds.
        const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(200)));
        QTest::newRow("blank printed form") << EncodePng(DrawFilledForm(layout, {})) << false;
    }
    void SheetsReadWellKeepThePlainReading() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, builtIn);
        QTemporaryDir dir;
        WindowUnderTest window;
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        SheetCanvas& canvas = window->Session()->canvas;
        const std::string lineStart = builtIn ? "" : "\r\n";
        if (!builtIn) LoadSheet(window, WriteFile(dir, QStringLiteral("sheet.jpg"), BytesOf(bytes)));
        QTRY_VERIFY(!canvas.RepaintPending());
        const PlainReading plain = PlainReadingOf(BytesOf(bytes), canvas.Background());
        QTest::mouseClick(RecognizeButton(window.get()), Qt::LeftButton);
        QVERIFY(window.WaitForReadings());
        QCOMPARE(window->Session()->boxes.ReadText(ResultBox::Number), lineStart + plain.number);
        QCOMPARE(window->Session()->boxes.ReadText(ResultBox::Answers), lineStart + plain.answers);
        QVERIFY(canvas.Snapshot() == plain.canvas);
        QVERIFY(NoteLine(window.get())->isHidden() && NoteLine(window.get())->text().isEmpty());
        if (QTest::currentDataTag() == QByteArrayLiteral("blank printed form")) {
            QCOMPARE(plain.number, std::string("000000000"));
            QCOMPARE(plain.answers, std::string());
        }
        if (builtIn) {
            const auto expected = ReadSampleExpectations(MARKSHEET_SAMPLE_EXPECTED);
            QCOMPARE(plain.number, expected.at("number"));
            QCOMPARE(plain.answers, expected.at("answers"));
        }
    }
};

int RunDoubtfulSheetTests(int argc, char* argv[]) {
    DoubtfulSheetTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace marksheet::testing

#include "DoubtfulSheetTest.moc"
