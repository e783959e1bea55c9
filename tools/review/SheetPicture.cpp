// A sheet under review, zoomable and pannable, with the decisions drawn over it: the candidate's own page
// where there is one, else the readers' canvas.
#include "tools/review/SheetPicture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "base/Canvas.h"
#include "tools/review/ReviewMarks.h"

namespace marksheet {
namespace {

using namespace review;

// From this many screen pixels per canvas pixel on, the scan itself shows more than the canvas.
constexpr double ScanZoom = 1.8;

}  // namespace

SheetPicture::SheetPicture(QWidget* parent) : QWidget(parent) {
    setMinimumSize(300, 360);
    // Without mouse tracking, move events arrive only while a button is held, which is all the
    // drag needs.
    setMouseTracking(false);
    setFocusPolicy(Qt::NoFocus);
}

// Only pointers are kept, so the caller must keep the sheet, scan and records alive until the next
// Show. `newSheet` is true only when the loaded sheet or the as-read record changes, so repeated
// calls for the same sheet (after a correction, say) leave the view where the user put it.
void SheetPicture::Show(const LoadedSheet* sheet, const ScanPicture* picture, const SheetResult* read,
                        const SheetResult* now, const FlaggedPlaces& places, ReadingField focused) {
    const bool newSheet = sheet != loaded || read != asRead;
    loaded = sheet, scan = picture, asRead = read, current = now, flagged = places, focus = focused;
    if (newSheet && loaded && !loaded->canvas.isNull() && Located(loaded->answerGrid)) {
        // The first flagged place is brought into view (a fitted page shows it already).
        QRectF target;
        // A flagged question wins over a flagged number column, and within each the first in the
        // set's order is chosen.
        if (!flagged.questions.empty())
            target = QuestionRect(loaded->answerGrid, *flagged.questions.begin());
        else if (!flagged.numberColumns.empty() && Located(loaded->numberGrid))
            target = NumberColumnRect(loaded->numberGrid, *flagged.numberColumns.begin());
        if (!target.isNull()) BringIntoView(target);
    }
    update();
}

double SheetPicture::FitScale() const {
    // Taking the smaller ratio makes the whole canvas fit. For example, a 600×500 widget and a
    // 400×500 canvas give min(1.5, 1.0) = 1.0.
    return std::min(width() / double(CanvasWidth), height() / double(CanvasHeight));
}

QTransform SheetPicture::CanvasToWidget() const {
    // A scale of 0 means fit: `offset` is ignored and the page is centred. In the example above
    // this places the canvas at (100, 0).
    const double s = scale > 0 ? scale : FitScale();
    QPointF at = offset;
    if (scale <= 0) at = QPointF((width() - CanvasWidth * s) / 2, (height() - CanvasHeight * s) / 2);
    return QTransform(s, 0, 0, s, at.x(), at.y());
}

void SheetPicture::BringIntoView(const QRectF& canvasRect) {
    // A rectangle already wholly on the widget is left alone. Otherwise the offset shifts by
    // exactly the distance that puts the rectangle's centre at the widget's centre.
    if (scale <= 0) return;  // the whole page is in view
    const QRectF onWidget = CanvasToWidget().mapRect(canvasRect);
    if (rect().contains(onWidget.toAlignedRect())) return;
    offset += QPointF(width() / 2.0, height() / 2.0) - onWidget.center();
}

void SheetPicture::Zoom(double factor) {
    // A factor of 0 or less returns to fit. Any other factor multiplies the scale currently in
    // effect (`m11`, which is the fit scale when in fit mode) and clamps it to 0.5–12, keeping the
    // canvas point under the widget centre fixed. For example, at fit 1.0 with factor 2 in a
    // 600×500 widget: centre (300, 250) maps to canvas (200, 250), and the new offset is (300,
    // 250) − (400, 500) = (−100, −250).
    if (factor <= 0) {
        scale = 0;
    } else {
        const QTransform before = CanvasToWidget();
        const QPointF centre(width() / 2.0, height() / 2.0);
        const QPointF canvasCentre = before.inverted().map(centre);
        scale = std::clamp(before.m11() * factor, 0.5, 12.0);
        offset = centre - canvasCentre * scale;
    }
    update();
}

bool SheetPicture::ShowsScan() const {
    // The scan replaces the canvas only for a plain sheet (no straightened page) with a decoded
    // scan, and only at ScanZoom or more screen pixels per canvas pixel.
    return loaded && !loaded->canvas.isNull() && loaded->straight.isNull() && scan && !scan->picture.isNull() &&
           CanvasToWidget().m11() >= ScanZoom;
}

bool SheetPicture::ShowsOwnPage() const {
    return loaded && !loaded->canvas.isNull() && !loaded->straight.isNull();
}

QRect SheetPicture::OnWidget(const QRectF& canvasRect) const {
    return CanvasToWidget().mapRect(canvasRect).toAlignedRect();
}

std::optional<QPoint> SheetPicture::AnswerBoxPoint(int question, char letter) const {
    // Gives no point while there is no canvas or the answer grid was not located, since the box
    // would then have no place.
    if (!loaded || loaded->canvas.isNull() || !Located(loaded->answerGrid)) return std::nullopt;
    return CanvasToWidget().map(AnswerBox(loaded->answerGrid, question, letter).center()).toPoint();
}

void SheetPicture::resizeEvent(QResizeEvent*) {
    update();
}

void SheetPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(90, 90, 90));
    painter.setTransform(CanvasToWidget());
    const QRectF page(0, 0, CanvasWidth, CanvasHeight);
    // A null `loaded` means the scan is still being read; a non-null `loaded` with a null canvas
    // means the read failed.
    if (!loaded || loaded->canvas.isNull()) {
        painter.fillRect(page, Qt::white);
        painter.resetTransform();
        painter.setPen(Qt::black);
        painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                         loaded ? tr("No picture: the scan cannot be read now.") : tr("Reading the scan…"));
        return;
    }
    // The canvas is always drawn first, so where the own page or scan covers only part of it, the
    // canvas still shows around it.
    painter.drawImage(page, loaded->canvas);
    const RegionGrid& answers = loaded->answerGrid;
    const RegionGrid& numbers = loaded->numberGrid;
    // The pen width is divided by the zoom so outlines stay about 1.5 screen pixels wide. The 0.5
    // floor keeps them from exceeding 3 canvas pixels when zoomed far out.
    const double pen = 1.5 / std::max(0.5, painter.transform().m11());
    // The candidate's own page (a prepared sheet's straightened view, or close up a plain scan at its
    // own resolution) in place of the readers' canvas, with the grids the readers located drawn over it.
    const bool ownPage = ShowsOwnPage() || ShowsScan();
    if (ownPage) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (ShowsOwnPage())
            painter.drawImage(loaded->straightPlace, loaded->straight);
        else
            painter.drawImage(scan->place, scan->picture);
        painter.setPen(QPen(QColor(0, 170, 0, 160), pen / 1.5));
        // A grid of `columns`×`rows` cells needs `columns`+1 vertical and `rows`+1 horizontal
        // lines to close every cell. A grid the readers did not locate draws none.
        const auto lines = [&](const RegionGrid& grid, int columns, int rows) {
            if (!Located(grid)) return;
            for (int c = 0; c <= columns; ++c) {
                const double x = grid.left + c * grid.columnWidth;
                painter.drawLine(QLineF(x, grid.top, x, grid.top + rows * grid.rowHeight));
            }
            for (int r = 0; r <= rows; ++r) {
                const double y = grid.top + r * grid.rowHeight;
                painter.drawLine(QLineF(grid.left, y, grid.left + columns * grid.columnWidth, y));
            }
        };
        lines(numbers, NumberColumns, NumberRows);
        lines(answers, AnswerColumns, AnswerRows);
    }
    // Decision outlines need both the current and the as-read record; without them only the
    // picture and grid lines are drawn.
    if (!current || !asRead) return;
    painter.setRenderHint(QPainter::Antialiasing);
    // Flagged places, under everything else.
    QColor flagFill = FlagColour;
    flagFill.setAlpha(70);
    if (Located(answers))
        for (int q : flagged.questions) {
            painter.fillRect(QuestionRect(answers, q), flagFill);
            painter.setPen(QPen(FlagColour, pen * 1.5));
            painter.drawRect(QuestionRect(answers, q));
        }
    if (Located(numbers))
        for (int c : flagged.numberColumns) {
            painter.fillRect(NumberColumnRect(numbers, c), flagFill);
            painter.setPen(QPen(FlagColour, pen * 1.5));
            painter.drawRect(NumberColumnRect(numbers, c));
        }
    painter.setBrush(Qt::NoBrush);
    // Each question's decision: the box taken, blue as read, green where a person corrected it; the
    // box the reader took before the correction dashed red.
    if (Located(answers))
        for (int q = 1; q <= QuestionCount; ++q) {
            // Questions are numbered from 1 but stored from index 0. A zero character means no
            // letter, which draws no box.
            const char now = current->questions[static_cast<std::size_t>(q - 1)];
            const char read = asRead->questions[static_cast<std::size_t>(q - 1)];
            if (now) {
                painter.setPen(QPen(now == read ? DecisionColour : CorrectedColour, pen));
                painter.drawRect(AnswerBox(answers, q, now));
            }
            // The dashed red box appears only where the reader had a letter and the current answer
            // differs, including a current answer blanked by a person.
            if (read && read != now) {
                painter.setPen(QPen(Qt::red, pen, Qt::DashLine));
                painter.drawRect(AnswerBox(answers, q, read));
            }
        }
    // Boxes are drawn only for a valid candidate number. Digit d lies in row d+1 (for example '0'
    // is row 1). The colour is decided for the whole number, so one changed digit colours every
    // column as corrected.
    if (Located(numbers) && IsCandidateNumber(current->number))
        for (int c = 1; c <= NumberColumns; ++c) {
            const int digit = current->number[static_cast<std::size_t>(c - 1)] - '0';
            const bool same = asRead->number == current->number;
            painter.setPen(QPen(same ? DecisionColour : CorrectedColour, pen));
            painter.drawRect(BoxRect(numbers, c, digit + 1));
        }
    // The field the keyboard is on.
    painter.setPen(QPen(FocusColour, pen, Qt::DotLine));
    // The focus outline is grown by one canvas pixel on each side so it sits outside a flagged
    // place's outline rather than over it.
    if (focus.kind == ReadingField::Kind::Question && Located(answers))
        painter.drawRect(QuestionRect(answers, focus.index).adjusted(-1, -1, 1, 1));
    else if (focus.kind == ReadingField::Kind::NumberDigit && Located(numbers))
        painter.drawRect(NumberColumnRect(numbers, focus.index).adjusted(-1, -1, 1, 1));
}

void SheetPicture::wheelEvent(QWheelEvent* event) {
    const QTransform before = CanvasToWidget();
    const QPointF at = event->position();
    const QPointF canvasAt = before.inverted().map(at);
    // Each wheel step zooms by 1.25 when the vertical delta is positive and by 0.8 otherwise. This
    // also leaves fit mode, because `scale` becomes nonzero.
    const double factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
    scale = std::clamp(before.m11() * factor, 0.5, 12.0);
    offset = at - canvasAt * scale;  // the point under the cursor stays under it
    update();
}

void SheetPicture::mousePressEvent(QMouseEvent* event) {
    pressAt = event->pos();
    // In fit mode `offset` is not in use, so the fitted page's current top-left is taken instead.
    // That way a drag starting from fit moves the page from where it is shown.
    offsetAtPress = scale > 0 ? offset : CanvasToWidget().map(QPointF(0, 0));
    dragging = false;
}

void SheetPicture::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & (Qt::LeftButton | Qt::MiddleButton))) return;
    // Movement under the platform's drag distance is not yet a drag, so a slightly shaky click
    // still sets an answer on release.
    if (!dragging && (event->pos() - pressAt).manhattanLength() < QApplication::startDragDistance()) return;
    // The first real drag from fit pins the scale at the fit scale, so that CanvasToWidget starts
    // honouring `offset`.
    if (scale <= 0) scale = FitScale();
    dragging = true;
    offset = offsetAtPress + QPointF(event->pos() - pressAt);
    update();
}

void SheetPicture::mouseReleaseEvent(QMouseEvent* event) {
    // A release that ended a drag, came from another button, or has no located answer grid sets
    // nothing.
    if (dragging || event->button() != Qt::LeftButton || !loaded || loaded->canvas.isNull() ||
        !Located(loaded->answerGrid))
        return;
    // The click is mapped back into canvas pixels and tested against each of the QuestionCount×5
    // boxes. The first box that contains it is reported, and the search stops.
    const QPointF at = CanvasToWidget().inverted().map(QPointF(event->pos()));
    for (int q = 1; q <= QuestionCount; ++q)
        for (char letter = 'A'; letter <= 'E'; ++letter)
            if (AnswerBox(loaded->answerGrid, q, letter).contains(at)) {
                emit answerClicked(q, letter);
                return;
            }
}

}  // namespace marksheet
