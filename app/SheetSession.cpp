// The two reader threads of one press of the recognise button, and the check of their reading: a
// sheet the plain readers read in doubt is read again through the batch road, whose reading is shown.
#include "app/SheetSession.h"

#include <QLabel>
#include <QString>
#include <system_error>
#include <thread>
#include <utility>

#include "app/MainThread.h"
#include "batch/ReadSheet.h"
#include "batch/SheetWarnings.h"
#include "recognition/SheetReading.h"

namespace marksheet {

namespace {

// What the batch road made of a sheet, to be shown in place of the plain reading.
struct BatchReading {
    bool read = false;                 // false: the sheet could not be read at all
    std::string number, answers;       // the texts that replace the plain ones ("" when not read)
    std::vector<CanvasColour> canvas;  // the canvas the batch readers read, their grids drawn on it
    std::string note;
};

bool MarksNotFound(const SheetResult& result) {
    for (const SheetWarning& warning : result.warnings)
        if (warning.kind == SheetWarning::Kind::MarksNotFound) return true;
    return false;
}

BatchReading Unread(std::string note) {
    BatchReading reading;
    reading.note = std::move(note);
    return reading;
}

// The batch road's reading of the sheet's picture, put in the words of the note line.
BatchReading ReadThroughBatchRoad(const ShownSheet& sheet) {
    BatchReading shown;
    const SheetResult result = ReadSheet(SheetBytes{.name = sheet.name, .bytes = *sheet.bytes},
                                         {.prepare = PrepareMode::Auto, .annotated = &shown.canvas});
    if (result.status != SheetStatus::Ok)
        return Unread("This sheet could not be read: " + result.reason + ".");
    // The plain reading in doubt and no marks to straighten the scan by: what the readers found is no
    // reading of this sheet.
    if (MarksNotFound(result))
        return Unread(
            "This sheet could not be read: its printed corner marks were not found, so it could "
            "not be straightened and its plain reading is not shown.");
    shown.read = true;
    shown.number = result.number;
    shown.answers = result.answers;
    shown.note = result.prepared
                     ? "This scan was straightened and its ink judged against the paper before reading."
                     : "This scan was read again on a canvas of its own.";
    if (result.HasWarnings())
        shown.note += " Needs a look: " + JoinedWarnings(WarningSentences(result), "; ") + ".";
    return shown;
}

// Whether the press's plain reading, as the canvas holds it now, is in doubt: the batch road's own
// judgement on the window's reading.
bool PlainReadingInDoubt(SheetPress& press) {
    SheetCanvas& canvas = press.session->canvas;
    SheetReading reading;
    reading.numberReading = press.number;
    reading.answerReading = press.answers;
    // As a whole-sheet reading does: the blocks after a stop counted (without drawing), then the warnings.
    CountBlocksAfterStop(canvas, reading.answerReading);
    reading.warnings = CollectWarnings(reading.numberReading, reading.answerReading, {});
    return PlainReadingInDoubt(reading, canvas.Snapshot(), canvas.DecodedPictureSize());
}

// On the main thread: the batch road's reading in place of the plain one, unless another sheet was
// loaded meanwhile (the boxes and the canvas belong to that one now).
void ShowBatchReading(const SheetPress& press, BatchReading& reading) {
    SheetSession& session = *press.session;
    if (session.sheetsLoaded.load() != press.sheetsLoaded) return;
    session.boxes.ReplaceInLastLine(ResultBox::Number, press.number.text, reading.number);
    session.boxes.ReplaceInLastLine(ResultBox::Answers, press.answers.text, reading.answers);
    if (reading.read) {
        session.canvas.LoadCanvasImage(reading.canvas);
        session.preparedShown.fetch_add(1);
    }
    if (QLabel* note = session.noteLine.data()) {
        note->setText(QString::fromStdString(reading.note));
        note->setVisible(true);
    }
}

// Run by the second reader of a press to finish, on its own thread.
void CheckPlainReading(SheetPress& press) {
    SheetSession& session = *press.session;
    // Another sheet loaded since the press: the readers read some of each, there is nothing to check.
    if (session.sheetsLoaded.load() != press.sheetsLoaded) return;
    BatchReading reading;
    if (!press.sheet.bytes) {
        reading = Unread("This file could not be read: " + press.sheet.unreadable + ".");
    } else if (!session.canvas.DecodedPictureSize()) {
        // No picture on the canvas: its bytes are none the canvas can show (the batch road says why),
        // or they were pressed on before their first showing, while the canvas still held the last
        // picture; that reading stands as it is.
        reading = ReadThroughBatchRoad(press.sheet);
        if (reading.read) return;
    } else {
        // The batch road's reading shown since the press replaced the picture this press read: that
        // picture was in doubt, and the canvas can no longer tell.
        const bool replaced = session.preparedShown.load() != press.preparedShown;
        if (!replaced && !PlainReadingInDoubt(press)) return;
        reading = ReadThroughBatchRoad(press.sheet);
    }
    OnMainThread([&] { ShowBatchReading(press, reading); });
}

void ReaderFinished(SheetPress& press) {
    if (press.readersLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) CheckPlainReading(press);
}

}  // namespace

SheetPress::SheetPress(std::shared_ptr<SheetSession> s)
    : session(std::move(s)),
      sheet(session->sheet),
      sheetsLoaded(session->sheetsLoaded.load()),
      preparedShown(session->preparedShown.load()) {}

void NumberWorker(const std::shared_ptr<SheetPress>& press) {
    press->number = press->session->reader.ReadNumberGrid();
    ReaderFinished(*press);
}

void AnswerWorker(const std::shared_ptr<SheetPress>& press) {
    press->answers = press->session->reader.ReadAnswerGrid();
    ReaderFinished(*press);
}

bool StartWorkerThread(std::function<void()> entry) {
    try {
        std::thread(std::move(entry)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;  // out of threads: this reading does not happen, the window goes on
    }
}

}  // namespace marksheet
