// What the window shares with its worker threads: the canvas, the result boxes, the reader, the sheet
// shown and the note line; and the readings of one press of the recognise button.
#pragma once

#include <QLabel>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ResultBoxes.h"
#include "canvas/SheetCanvas.h"
#include "recognition/SheetReader.h"

namespace marksheet {

/// The sheet the window was given: its picture bytes, or why its file gave none.
struct ShownSheet {
    std::string name;                                        ///< the file's path, or the sample's name
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  ///< null when the file could not be read
    std::string unreadable;                                  ///< why, when bytes is null
};

/// Lives as long as the window or the last worker still reading it, whichever is later, so a
/// worker that outlives a closed window reads and draws on a canvas that still exists and its
/// appends are dropped quietly.
struct SheetSession {
    SheetSession(CanvasColour background, QPlainTextEdit* numberBox, QPlainTextEdit* answerBox,
                 QLabel* noteLine)
        : canvas(background), boxes(numberBox, answerBox), reader(canvas, boxes), noteLine(noteLine) {}

    SheetCanvas canvas;
    ResultBoxes boxes;
    SheetReader reader;  // one for the window's whole life: readings of one kind queue behind each other

    // Main thread only: the line under the answer box (null once the window is gone) and the sheet
    // given, which each press takes with it.
    QPointer<QLabel> noteLine;
    ShownSheet sheet;
    // Changed on the main thread, read by the workers: how many sheets were loaded, and how many
    // readings of the batch road were shown in their place (each replaces the canvas's picture).
    std::atomic<unsigned> sheetsLoaded{0};
    std::atomic<unsigned> preparedShown{0};
};

/// One press of the recognise button: the sheet as it stood at the press and its two plain readings.
/// The second reader to finish checks the plain reading; when it is in doubt, the batch road reads the
/// sheet's picture on that thread and its reading replaces the plain one on the main thread.
struct SheetPress {
    explicit SheetPress(std::shared_ptr<SheetSession> session);

    std::shared_ptr<SheetSession> session;
    ShownSheet sheet;
    unsigned sheetsLoaded = 0;
    unsigned preparedShown = 0;
    NumberReading number;   // written by the number worker only
    AnswerReading answers;  // written by the answer worker only
    std::atomic<int> readersLeft{2};
};

/// Thread entries: one reading each; the second to finish checks the press's plain reading, then
/// the thread ends.
void NumberWorker(const std::shared_ptr<SheetPress>& press);
void AnswerWorker(const std::shared_ptr<SheetPress>& press);

/// Starts a detached thread running entry at once; false when the system refuses a thread.
bool StartWorkerThread(std::function<void()> entry);

}  // namespace marksheet
