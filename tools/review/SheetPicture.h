// A sheet under review, its own page where there is one, else the readers' canvas: zoom, pan, the located
// grids' decisions and the flagged places drawn over it, a click on an answer box reported.
#pragma once

#include <QWidget>
#include <optional>

#include "batch/ResultRecords.h"
#include "tools/review/ReviewSheets.h"
#include "tools/review/SheetLoading.h"

namespace marksheet {

/// One sheet, zoomable (wheel) and pannable (drag): a prepared sheet's straightened page, else the
/// readers' canvas (and close up the scan itself), with the located grids, the current decisions
/// outlined and the flagged places highlighted. A click on an answer box sets it.
class SheetPicture final : public QWidget {
    Q_OBJECT
public:
    explicit SheetPicture(QWidget* parent = nullptr);
    /// `scan`, when given, is drawn in place of the canvas once the zoom shows more than the canvas holds.
    void Show(const LoadedSheet* loaded, const ScanPicture* scan, const SheetResult* asRead,
              const SheetResult* current, const FlaggedPlaces& flagged, ReadingField focus);
    /// Zooms by `factor` about the widget's centre; 0 fits the page.
    void Zoom(double factor);
    /// Whether the scan at its own resolution is drawn rather than the canvas (zoomed in close).
    bool ShowsScan() const;
    /// Whether the straightened page of a prepared sheet is drawn rather than the canvas (always, when
    /// the sheet has one: at every zoom it holds more than the canvas).
    bool ShowsOwnPage() const;
    /// Where a rectangle in canvas pixels lies on the widget now.
    QRect OnWidget(const QRectF& canvasRect) const;
    /// The widget point at the middle of a question's box for `letter` (for tests and the benchmark).
    std::optional<QPoint> AnswerBoxPoint(int question, char letter) const;

signals:
    void answerClicked(int question, char letter);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QTransform CanvasToWidget() const;
    void BringIntoView(const QRectF& canvasRect);
    double FitScale() const;

    const LoadedSheet* loaded = nullptr;
    const ScanPicture* scan = nullptr;
    const SheetResult* asRead = nullptr;
    const SheetResult* current = nullptr;
    FlaggedPlaces flagged;
    ReadingField focus;
    double scale = 0;  ///< 0: fit the page
    QPointF offset;    ///< the canvas's top-left in widget pixels
    QPoint pressAt;
    QPointF offsetAtPress;
    bool dragging = false;
};

}  // namespace marksheet
