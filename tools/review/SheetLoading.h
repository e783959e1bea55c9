// A sheet under review taken again through the batch road: the canvas the readers read (prepared where
// the sheet was read prepared), where they found the grids, and whether the scan still matches.
#pragma once

#include <QImage>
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
};

/// Reads the record's scan again: a page of a PDF or TIFF, or a picture file. A relative name not
/// found from the working folder is looked for in `resultsFolder` (where the results file lies).
/// `pdfDpi` is the resolution the reader rendered PDF pages at. Thread-safe: each call has its own
/// canvas.
LoadedSheet LoadSheet(const ReadingRecord& record, const std::string& resultsFolder = {},
                      int pdfDpi = DefaultPdfDpi);

/// The file a record's sheet came from: its name without the "#page=N" the reader adds for a page.
std::string ScanPath(const ReadingRecord& record);

}  // namespace marksheet
