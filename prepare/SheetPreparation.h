// The preparation layer's front door: a full-size scanned picture in, the 400 x 500 canvas image the
// readers read out, with the sheet found by its printed corner marks, straightened onto the form's
// frame, and its ink brought out against the paper and the drop-out red print.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "prepare/FormFrame.h"
#include "prepare/MarkFinder.h"
#include "picture/Picture.h"
#include "prepare/ReducedPicture.h"
#include "prepare/SheetTransform.h"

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
enum class PreparationError {
    NoFormFits,     ///< the form tool lays no form out on a page of this shape
    MarksNotFound,  ///< the four corner marks are not all there, or do not lie as the form places them
};
std::string_view PreparationErrorName(PreparationError error);     ///< e.g. "marks_not_found"
std::string_view PreparationErrorMessage(PreparationError error);  ///< a short sentence for users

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

struct PreparedSheet {
    std::vector<CanvasColour> canvas;  ///< 400 x 500, row by row: ink black, paper white
    PreparationFacts facts;
    PlacesOffPicture offPicture;
    PlacesWithStrayInk strayInk;
    std::vector<BoxInDoubt> inDoubt;  ///< number columns first, then questions, ascending
    /// Where the sheet was found: the form it was read in, and the transform from the full picture's
    /// pixels onto the canvas (what the straightened view is drawn by).
    FormLayout layout;
    AffineTransform pictureToCanvas;
};
using PreparationResult = std::variant<PreparedSheet, PreparationError>;

/// Prepares a decoded full-size picture of a whole page. background colours the canvas around
/// the page, as the canvas shows it.
PreparationResult PrepareSheet(const Picture& picture, CanvasColour background);
/// The same from the page reduced for its frame (FrameForPage of the full size, ReductionFactor),
/// as a decoder's rows can be reduced without the whole picture ever being held.
PreparationResult PrepareSheet(const ReducedPicture& reduced, CanvasColour background);

// The steps, for tests and tools.

/// The red channel of the picture carried onto the canvas frame: per canvas pixel, the mean of the
/// reduced pixels whose centres fall on it (a canvas pixel none falls on takes the nearest). The
/// mean, not the darkest: JPEG's halved colour resolution greys the thin drop-out print, which the
/// mean over a canvas pixel thins out while a filled box keeps its ink's level.
struct FrameImage {
    std::vector<std::uint8_t> red;       ///< 400 x 500; 255 where no picture lies
    /// The picture's lightest channel, looked up where it is needed (the rings around boxes): the
    /// reduced picture and the transform from canvas to its pixels. The picture outlives the image.
    const ReducedPicture* source = nullptr;
    AffineTransform canvasToSource;
    /// After FlattenPaper: the paper's level under each pixel.
    std::vector<std::uint8_t> paperLevel;
    std::vector<std::uint8_t> covered;   ///< 1 where the picture lies
    /// After FlattenPaper: the red against the paper around it in a square window larger than a box
    /// (a band along a row or a column is no paper here), for finding stray ink.
    std::vector<std::uint8_t> againstPaper;
};
FrameImage WarpToFrame(const ReducedPicture& picture, const AffineTransform& pictureToCanvas);

/// Judges every pixel against the paper around it: the paper's level is the brightest the page
/// shows along a run of pixels longer than any printed box, narrowed again to the darkest such
/// level (a closing), across and down, the darker of the two. It follows shadows, folds, lighting
/// and coloured paper, steps as well as slopes, and bands running along a row or down a column (a
/// highlighter, a scanner's stripe), while anything shorter both ways (boxes, marks, strokes aslant,
/// specks) stays below it. Each pixel's red is then given as if the paper around it were white (255);
/// againstPaper the same against the paper in a square window, where bands stay dark; paperLevel the
/// level each pixel was taken against.
void FlattenPaper(FrameImage& image, const FormFrame& frame);

/// The levels chosen for one sheet from its own boxes.
struct InkLevels {
    int paper = 255;       ///< an empty box's level
    int lightestInk = -1;  ///< the lightest filled box's level, -1 when no box is filled
    int level = 0;         ///< ink at or below, paper above
};
/// Each printed box is judged by its fill: its level is the 20th percentile of its pixels (a box
/// filled half still shows its ink, an empty one its paper and print), and its fill the share of it
/// that ink of that level covers. Darkness that runs on through the box from both sides (a stripe,
/// a highlighter, a line along a column) is paper there, and a box whose ink covers too little of it
/// (a fleck, a cloud of specks, a stroke across it) holds none. Filled boxes well darker than the
/// empty ones hold ink (a lighter second ink too, pencil beside pen, when it fills many boxes); the
/// level lies between the lightest ink and the paper, nearer the ink, so a faint rubbed-out answer
/// stays paper.
InkLevels ChooseInkLevels(const FrameImage& image, const FormFrame& frame);

/// The number columns and questions with a box whose pixels the picture does not wholly cover.
PlacesOffPicture FindPlacesOffPicture(const FrameImage& image, const FormFrame& frame);

/// The number columns and answer blocks with ink outside their boxes over more than a box's area.
PlacesWithStrayInk FindStrayInk(const FrameImage& image, const FormFrame& frame, const InkLevels& levels);

/// The prepared canvas: the page white, each printed box wholly black or wholly white by its own
/// level and fill (as ChooseInkLevels judges boxes; a box far lighter than the darkest of its
/// question or number column is a rubbed-out answer, white), the corner marks black where the form
/// prints them, background off the page. Ink outside the boxes is left out: the readers' samples
/// could only be misled by it (FindStrayInk says where there was much).
/// inDoubt, when given, receives the boxes left white that hold some ink of the sheet's darkness.
std::vector<CanvasColour> BringOutInk(const FrameImage& image, const FormFrame& frame, const InkLevels& levels,
                                      CanvasColour background, std::vector<BoxInDoubt>* inDoubt = nullptr);

}  // namespace marksheet
