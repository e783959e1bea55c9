// Whether the plain reading of a sheet (the canvas's own shrink, no preparation) can be trusted as
// it stands: judged from what that reading found and from its canvas, at almost no cost.
#pragma once

#include <span>
#include <string_view>

#include "recognition/SheetReader.h"
#include "recognition/SheetSurface.h"

namespace marksheet {

/// Pictures smaller than this many picture pixels per canvas pixel (an A4 page under about 85 dpi)
/// are shown near their own size; they are read as they are, never prepared automatically.
inline constexpr double MinPreparedPicturePerCanvas = 2.0;

enum class PlainVerdict {
    Holds,          ///< corners where the form puts them, no warnings, every mark dark and whole
    NotPreparable,  ///< no whole canvas, or a picture too small for the preparation or of a shape no
                    ///< form fits
    CornersOff,     ///< a corner not found, or found away from where the form puts it
    Warnings,       ///< the reading raised a doubtful warning (a tie, a weak or double mark)
    WeakMark,       ///< a winning cell holds much less ink than a filled box gives
    SplitMark,      ///< a mark's ink is shared with a neighbouring cell (a turned or scaled sheet)
    FaintInk,       ///< a cell holds ink too light for the plain reading to count (pencil, blue ink)
    MissedMark,     ///< a box well covered by counted ink was not chosen (missed by the samples, or a second
                    ///< mark)
};
std::string_view PlainVerdictName(PlainVerdict verdict);

/// Whether JudgePlainReading may send a picture of this size to the preparation at all: false for a
/// picture too small for it or of a shape no form fits (read as it is, NotPreparable).
bool MayBePreparedAutomatically(int pictureWidth, int pictureHeight);

/// The most pixels a picture may have for its decode to keep it whole besides its reduction, in case it
/// is a photo (40 MP: 80 MB of lightest and red levels).
inline constexpr long long MaxKeptPhotoPixels = 40'000'000;

/// True for a picture that may be a photo of a page on a desk, and worth keeping whole as it is
/// decoded: one the preparation may take up, of no paper's shape (phones' pictures are 4:3 or 16:9,
/// a page's scan is the page's) and of at most MaxKeptPhotoPixels.
bool MayBePhotographed(int pictureWidth, int pictureHeight);

/// Judges a finished plain reading on a copy of its canvas (400 x 500, row by row, the readers'
/// overlay on it is allowed for), checking in this order: the corners, the warnings, every winning
/// count against a filled box's, boxes well covered yet not chosen (in the blocks the reading
/// counted, those after a blank block too), and light ink in every box of both grids; the first
/// failing check gives the verdict. doubtfulWarnings: the reading raised a warning that is not simply
/// what the sheet holds (a number column without ink and answers after a blank block are; light ink
/// and misplaced marks behind them are what this judge looks for itself). pictureWidth and
/// pictureHeight are the decoded picture's own size.
PlainVerdict JudgePlainReading(std::span<const CanvasColour> canvas, const NumberReading& number,
                               const AnswerReading& answers, bool doubtfulWarnings, int pictureWidth,
                               int pictureHeight);

}  // namespace marksheet
