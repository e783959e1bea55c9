// A sheet under review taken again through the batch road: the canvas the readers read (prepared where
// the sheet was read prepared), the candidate's own page straightened for a prepared sheet, where the
// readers found the grids, and whether the scan still matches.
#pragma once

#include <QImage>
#include <QRectF>
#include <string>

#include "batch/PageSources.h"
#include "batch/ResultRecords.h"
#include "recognition/GridAddress.h"

namespace marksheet {

struct LoadedSheet {
    QImage canvas;  ///< the readers' canvas with their overlay (400 x 500); null when the scan is gone
    RegionGrid numberGrid, answerGrid;
    bool prepared = false;  ///< read through the preparation, as the record says it was
    /// Empty when the scan reads as it did; otherwise why the picture may not be what was read.
    std::string note;
    /// The picture file read as it is (not prepared, not a page), for showing at its own resolution.
    std::string scanFile;
    /// For a sheet read prepared: the candidate's own page straightened onto the form (the name and
    /// erasures as written), and where it lies in canvas pixels. Null for a sheet read plain, whose
    /// canvas is its picture already.
    QImage straight;
    QRectF straightPlace;
};

/// A scan at its own resolution, for a close look beside the canvas.
struct ScanPicture {
    QImage picture;
    QRectF place;  ///< where the readers' canvas shows it, in canvas pixels
};

/// Decodes a picture file whole for showing, as the canvas places it. Null picture when it is no
/// picture Qt decodes or is larger than the picture limits allow.
ScanPicture LoadScanPicture(const std::string& path);

/// Reads the record's scan again: a page of a PDF or TIFF, or a picture file. A relative name not
/// found from the working folder is looked for in `resultsFolder` (where the results file lies).
/// `pdfDpi` is the resolution the reader rendered PDF pages at. Thread-safe: each call has its own
/// canvas.
LoadedSheet LoadSheet(const SheetResult& record, const std::string& resultsFolder = {},
                      int pdfDpi = DefaultPdfDpi);

/// The file a record's sheet came from: its name without the "#page=N" the reader adds for a page.
std::string ScanPath(const SheetResult& record);

}  // namespace marksheet
