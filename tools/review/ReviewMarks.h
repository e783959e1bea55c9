// What the picture and the reading both draw: the colours of flags, decisions and corrections, and the
// boxes of the located grids in canvas pixels.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <string>

#include "recognition/GridAddress.h"
#include "recognition/SheetGeometry.h"

namespace marksheet::review {

inline const QColor FlagColour(255, 170, 0);
inline const QColor CorrectedColour(0, 140, 60);
inline const QColor DecisionColour(30, 90, 230);
inline const QColor FocusColour(200, 0, 160);

inline bool Located(const RegionGrid& grid) {
    return grid.columnWidth > 0 && grid.rowHeight > 0;
}

inline QRectF BoxRect(const RegionGrid& grid, int column, int row, int columns = 1, int rows = 1) {
    const CanvasPoint origin = CellOrigin(grid, column, row);
    return QRectF(origin.x, origin.y, grid.columnWidth * columns, grid.rowHeight * rows);
}

// A question's column of boxes: its number cell and the five options.
inline QRectF QuestionRect(const RegionGrid& answerGrid, int question) {
    return BoxRect(answerGrid, AnswerGridColumn(question), AnswerGridRow(question, 1), 1, AnswerOptionRows);
}
inline QRectF AnswerBox(const RegionGrid& answerGrid, int question, char letter) {
    return BoxRect(answerGrid, AnswerGridColumn(question), AnswerGridRow(question, 2 + (letter - 'A')));
}
inline QRectF NumberColumnRect(const RegionGrid& numberGrid, int column) {
    return BoxRect(numberGrid, column, 1, 1, NumberRows);
}

inline QString LetterText(char letter) {
    return letter ? QString(QChar(letter)) : QStringLiteral("·");
}

}  // namespace marksheet::review
