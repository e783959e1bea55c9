// The preparation layer's front door: a full-size scanned picture in, the 400 x 500 canvas image the
// readers read out, with the sheet found by its printed corner marks, straightened onto the form's
// frame, and its ink brought out against the paper and the drop-out red print. The steps that do it
// are the folder's own (PreparationSteps.h).
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Canvas.h"
#include "form/FormLayout.h"
#include "picture/Picture.h"
#include "prepare/ReducedPicture.h"
#include "prepare/SheetTransform.h"
#include "recognition/SheetReading.h"

namespace marksheet {

/// What the preparation measured on a sheet.
struct PreparationFacts {
    double rotationDegrees = 0;         ///< the sheet's turn beyond any half turn, clockwise positive
    double scaleX = 1, scaleY = 1;      ///< printed size against the form's
    double shiftXMm = 0, shiftYMm = 0;  ///< the form's centre against the picture's, right and down
    int inkLevel = 0;                   ///< red level (0..255) at or below which a pixel is taken for ink
    double residualPixels = 0;  ///< how far (picture pixels, root mean square) the marks lie off the fit
    bool upsideDown = false;
};

/// Why a picture could not be prepared.
enum class PreparationProblem {
    NoFormFits,     ///< the form tool lays no form out on a page of this shape
    MarksNotFound,  ///< the four corner marks are not all there, or do not lie as the form places them
};
std::string_view PreparationProblemName(PreparationProblem error);     ///< e.g. "marks_not_found"
std::string_view PreparationProblemMessage(PreparationProblem error);  ///< a short sentence for users

/// Number columns and questions some of whose boxes lie outside the picture (a sheet printed larger
/// or shifted so far that the scan cut its edge off): whatever they hold, they read blank.
struct PlacesOffPicture {
    std::vector<int> numberColumns;  ///< 1..9, ascending
    std::vector<int> questions;      ///< 1..100, ascending
    bool Any() const { return !numberColumns.empty() || !questions.empty(); }
};

/// Number columns and answer blocks whose cells hold much ink outside any box (a shadow's edge, a
/// toner cloud, a stripe or a stroke through the boxes): the prepared canvas leaves it out and reads
/// the boxes alone, but the paper there is not as the candidate left it.
struct PlacesWithStrayInk {
    std::vector<int> numberColumns;  ///< 1..9, ascending
    std::vector<int> blocks;         ///< answer blocks 1..20, ascending
    bool Any() const { return !numberColumns.empty() || !blocks.empty(); }
};

/// A box left white that holds ink of the sheet's darkness over too little of it to count as filled,
/// yet more than a fleck: a hurried mark or one half lost under damage. Whether the candidate meant it
/// is for a person to see.
struct BoxInDoubt {
    int column = 0;    ///< number column 1..9, or 0
    int question = 0;  ///< question 1..100, or 0
    int row = 0;       ///< the box's grid row: digit + 1 in a number column, 2..6 (A..E) in a question
    friend bool operator==(const BoxInDoubt&, const BoxInDoubt&) = default;
};

/// What a photographed page's picture says of how far it can be trusted. A scan's are both false.
struct PhotoDoubts {
    /// The corner marks' edges are spread over more than a box's height can bear (a shaken camera, a
    /// page out of focus): boxes blur into their neighbours.
    bool blurred = false;
    /// The page's far side shows fewer than MinPhotographedPicturePerCanvas picture pixels per canvas
    /// pixel: its boxes are too few pixels across to judge.
    bool tooSmall = false;
    /// A corner mark was not found (a copier's streak took it, a highlighter or a shadow hid it): the
    /// page was placed on the other three and its filled boxes. The mark's corner, or none.
    std::optional<GridCorner> lostMark;
    bool Any() const { return blurred || tooSmall || lostMark; }
};

/// The least picture pixels per canvas pixel (where the page shows fewest) a photographed page needs
/// for its boxes to be judged: as many as the preparation asks of a scan, a page of about 85 dpi.
inline constexpr double MinPhotographedPicturePerCanvas = 2.0;
/// A corner mark's edge rising from its ink to the paper (a quarter to three quarters of the way) over
/// more than this share of a box's height at that place means the photo is blurred.
inline constexpr double MaxEdgeWidthPerBoxHeight = 0.35;

struct PreparedSheet {
    std::vector<CanvasColour> canvas;  ///< 400 x 500, row by row: ink black, paper white
    PreparationFacts facts;
    PlacesOffPicture offPicture;
    PlacesWithStrayInk strayInk;
    std::vector<BoxInDoubt> inDoubt;  ///< number columns first, then questions, ascending
    PhotoDoubts photo;
    /// Where the sheet was found: the form it was read in, and the transform from the full picture's
    /// pixels onto the canvas (what the straightened view is drawn by).
    FormLayout layout;
    ProjectiveTransform pictureToCanvas;
};
using PreparationResult = std::variant<PreparedSheet, PreparationProblem>;

/// Prepares a decoded full-size picture of a whole page. background colours the canvas around
/// the page, as the canvas shows it.
PreparationResult PrepareSheet(const Picture& picture, CanvasColour background);
/// A finer reduction of the same picture (factor picture pixels a reduced pixel, each way, or fewer),
/// for a photographed page that fills too little of its picture to be read at the page's own
/// reduction; nullopt when the picture cannot be had again. Only the part `needed` of the picture is
/// looked at: the rest may read black.
using FinerReduction = std::function<std::optional<ReducedPicture>(int factor, const PicturePart& needed)>;

/// The same from the page reduced for its frame (FrameForPage of the full size, ReductionFactor),
/// as a decoder's rows can be reduced without the whole picture ever being held. finer: where a
/// photographed page's picture is reduced again, finer, when it needs it.
PreparationResult PrepareSheet(const ReducedPicture& reduced, CanvasColour background,
                               const FinerReduction& finer = {});

}  // namespace marksheet
