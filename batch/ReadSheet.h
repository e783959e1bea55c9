// Reading one sheet from picture bytes, a file or a page of a PDF or TIFF, through one front door: on its
// own canvas, ReadWholeSheet (the number reading, the answer reading and the checks, as one press of the
// window's button), read plain as the window shows the picture, or through the preparation of scans
// (marks found, straightened, ink brought out) when asked, or under auto when the plain reading does not
// hold. Every block is counted, those after a blank block too. Also the annotated canvas written as a
// PNG and the folder for them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "batch/PageSources.h"
#include "batch/SheetResult.h"
#include "picture/Picture.h"
#include "picture/ReadWholeFile.h"
#include "prepare/StraightView.h"
#include "recognition/SheetReading.h"
#include "recognition/SheetSurface.h"

namespace marksheet {

/// The canvas background of a reader without a window: the button face colour (239, 239, 239) that the
/// window's canvas shows around a picture, and mixes into PNG alpha, under Qt's Fusion style (the
/// window's look when no desktop theme overrides it). Never dark, so it matters only for PNG alpha.
inline constexpr CanvasColour HeadlessBackgroundColour = 0x00EFEFEF;

/// When a sheet is read through the preparation (marks found at full size, straightened, ink brought
/// out) rather than as the window reads it.
enum class PrepareMode {
    Auto,    ///< read as the window does, and prepared only when that reading is not clean
    Always,  ///< every sheet prepared
    Never,   ///< every sheet read as the window reads it
};

/// Picture bytes already in memory, reported under `name`.
struct SheetBytes {
    std::string name;
    std::span<const std::uint8_t> bytes;
};

/// A picture file, read whole; a file that cannot be read is an unreadable sheet with the system's
/// reason.
struct SheetFile {
    std::string path;
};

/// One page of a PDF or TIFF, reported under `name` ("scan.pdf#page=3"). Its rows are placed and shrunk
/// on the canvas (and, when prepared, reduced) as they are decoded, exactly as the same pixels from
/// picture bytes would be: the full-size page is never held. A page that gives no picture is
/// undecodable, or unreadable when its file cannot be opened, with the page's reason.
struct SheetPage {
    std::string name;
    std::string path;
    PagedFormat format = PagedFormat::None;
    int page = 1;
};

/// Where a sheet comes from.
using SheetSource = std::variant<SheetBytes, SheetFile, SheetPage>;

/// How a sheet is read. The defaults are the batch reader's own: a sheet is read as the window reads it
/// and prepared when that reading is not clean, a PDF page is rendered at the reader's resolution, and no
/// canvas is kept.
struct ReadOptions {
    PrepareMode prepare = PrepareMode::Auto;
    int pdfDpi = DefaultPdfDpi;  ///< the resolution a PDF page is rendered at
    /// When given and the picture decoded, receives the canvas the readers read, after the reading (400 x
    /// 500 colours, row by row).
    std::vector<CanvasColour>* annotated = nullptr;
    /// When given, receives the straightened view of the candidate's own page (the picture decoded once
    /// more, in colour, mapped onto the form at StraightViewDpi) when the sheet was read prepared; left
    /// empty when it was read plain (its canvas already shows the picture itself, upright) or gives no
    /// picture. Costs a decode only when asked for.
    StraightView* straightView = nullptr;
};

/// Reads one sheet: on its own canvas, ReadWholeSheet (the number reading, the answer reading and the
/// checks, as one press of the window's button), through the preparation when the options ask for it.
/// Every program reads a sheet through here, so that a sheet reads the same wherever it is read.
SheetResult ReadSheet(const SheetSource& source, const ReadOptions& options = {});

/// Whether a finished plain reading is in doubt: the judgement PrepareMode::Auto makes before it prepares a
/// sheet, for a reading made anywhere (the window's own included). reading: its number and answer readings
/// (blocks after a stop counted) and its warnings; canvas: the canvas it was read on (400 x 500, row by
/// row); pictureSize: the decoded picture's own size, nullopt when the canvas shows none (never in doubt:
/// there is nothing to prepare).
bool PlainReadingInDoubt(const SheetReading& reading, std::span<const CanvasColour> canvas,
                         std::optional<std::pair<int, int>> pictureSize);

/// Why an annotated canvas, or the folder for them, could not be written.
enum class AnnotationProblem {
    NoCanvas,        ///< the snapshot is not a whole canvas
    EncodingFailed,  ///< the PNG encoder refused (detail: its words)
    SystemError,     ///< the system refused (systemError: the error number)
    NotWritten,      ///< the PNG file could not be written (detail: why; systemError where the system said)
};

struct AnnotationError {
    AnnotationProblem problem = AnnotationProblem::SystemError;
    int systemError = 0;
    std::string detail;
};

/// The reason in words, e.g. "Permission denied" or "PNG encoding failed: ...".
std::string AnnotationErrorMessage(const AnnotationError& error);

/// Writes a sheet as read, as a PNG through an AtomicFile, so that no half-written picture is left behind:
/// for a sheet read prepared (`view` given and not empty) the candidate's own page straightened, with what
/// the readers drew on `canvas` (their grids, samples and taken marks) carried over it; for a sheet read
/// plain the canvas itself, which already shows the picture upright. `canvas`: 400 x 500 colours.
std::optional<AnnotationError> WriteAnnotationPng(const std::string& path, const std::vector<CanvasColour>& canvas,
                                                  StraightView* view = nullptr);

/// Makes the folder for the annotated canvases, with its parents; an existing folder is fine.
std::optional<AnnotationError> MakeAnnotationFolder(const std::string& path);

}  // namespace marksheet
