// Where everything on the answer-sheet form goes, for a given paper: computed in canvas coordinates
// from the readers' own scan windows, offsets and grid sizes, so the readers are certain to read it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/Canvas.h"
#include "form/FormError.h"
#include "form/FormFill.h"
#include "form/FormPaper.h"
#include "form/PictureLayout.h"
#include "recognition/GridAddress.h"
#include "recognition/SheetGeometry.h"

namespace marksheet {

/// A rectangle in continuous canvas coordinates: canvas pixel (x, y) covers [x, x + 1) x [y, y + 1).
struct CanvasArea {
    double left = 0, top = 0, right = 0, bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

/// One printed mark grid with its two corner marks.
struct GridForm {
    int columns = 0;
    int rows = 0;
    /// The edges and cell sizes the readers locate on a form printed exactly: the printed cell
    /// (c, r) is the readers' cell box of column c and row r.
    RegionGrid located;
    /// Where the corner scans stop on a form printed exactly.
    int topLeftScanX = 0, topLeftScanY = 0, bottomRightScanX = 0, bottomRightScanY = 0;
    CanvasArea topLeftMark;
    CanvasArea bottomRightMark;
    /// Offset of a printed box from its cell's top-left corner, and its size, in canvas pixels.
    double boxLeft = 0, boxTop = 0, boxWidth = 0, boxHeight = 0;
    /// How far (canvas pixels) a printed box may drift against its cell, across and down, and still
    /// read in its own cell, however the readers' overlay falls on the cell's first samples.
    double boxToleranceX = 0, boxToleranceY = 0;

    /// The readers' cell box of column c and row r (both from 1), as located.
    CanvasArea Cell(int column, int row) const;
    /// The printed box of column c and row r.
    CanvasArea Box(int column, int row) const;
    /// The printed grid: the area its boxes span.
    CanvasArea PrintedArea() const;
};

/// The whole form for one paper.
struct FormLayout {
    FormPaper paper;
    PicturePlacement placement;   ///< where a picture of the paper's size lands on the canvas
    double pixelsPerCanvasX = 1;  ///< picture pixels per canvas pixel
    double pixelsPerCanvasY = 1;
    CanvasArea printable;     ///< the paper less the printer's 5 mm rim
    double windowMargin = 0;  ///< least distance of a scan stop to its window's edges

    GridForm number;
    GridForm answer;

    CanvasArea title;
    CanvasArea numberHeading;
    CanvasArea details;  ///< name and subject fields, filling examples, printing advice

    double ToPictureX(double canvasX) const { return (canvasX - placement.x) * pixelsPerCanvasX; }
    double ToPictureY(double canvasY) const { return (canvasY - placement.y) * pixelsPerCanvasY; }
    double CanvasPerMillimetre() const { return paper.dpi / 25.4 / pixelsPerCanvasX; }
};

/// The rim printers leave blank, and the scanner's shift the layout leaves room for.
inline constexpr double PrinterRimMillimetres = 5;
inline constexpr double ScannerShiftMillimetres = 2;
/// Least distance of every scan stop to the edges of its scan window, in canvas pixels.
inline constexpr int MinimumWindowMargin = 4;

/// Lays the form out on the paper; a problem when the paper cannot hold a form the readers read.
std::variant<FormLayout, FormError> ComputeFormLayout(const FormPaper& paper);

}  // namespace marksheet
