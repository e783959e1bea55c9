// The steps of a sheet's preparation and what they share. Internal to prepare/ (and its tests): the
// rest of the system prepares a sheet through SheetPreparation.h alone.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "form/CanvasPixels.h"
#include "prepare/FormFrame.h"
#include "prepare/Plane.h"
#include "prepare/ReducedPicture.h"
#include "prepare/SheetPreparation.h"
#include "prepare/SheetTransform.h"
#include "recognition/GridAddress.h"

namespace marksheet {

// What more than one step uses.

// A picture coordinate worked out in doubles (a corner carried far past the picture, or no number at
// all) as a whole number from 0 to limit.
inline int ClampedCoordinate(double value, int limit) {
    return static_cast<int>(std::isfinite(value) ? std::clamp(value, 0.0, static_cast<double>(limit)) : 0);
}

// Below this level nothing is paper any more (a black lid, a picture's dark corner): pixels there
// are not brightened beyond it.
constexpr int DarkestPaper = 48;

// n / d rounded down, for n under 2^24 and d from 1 to 255, by one multiplication with d's reciprocal
// rounded up to 40 bits: the error it adds stays under 2^-16, too little to reach the next whole number.
// Used where a division per canvas pixel would cost more than all the rest of the work on it.
inline constexpr auto Reciprocals = [] {
    std::array<std::uint64_t, 256> r{};
    for (std::uint64_t d = 1; d < r.size(); ++d) r[d] = ((std::uint64_t{1} << 40) + d - 1) / d;
    return r;
}();
inline std::uint32_t Quotient(std::uint32_t n, std::uint32_t d) {
    if (d < Reciprocals.size() && n < (1u << 24))
        return static_cast<std::uint32_t>((n * Reciprocals[d]) >> 40);
    return n / d;
}

// A level against a paper level (as if that paper were 255), at most 255.
inline std::uint8_t AgainstPaper(std::uint8_t value, int paper) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(
        255, Quotient(std::uint32_t{value} * 255, static_cast<std::uint32_t>(paper))));
}

inline bool InsideCanvas(int x, int y) {
    return x >= 0 && x < CanvasWidth && y >= 0 && y < CanvasHeight;
}

// The canvas pixels a printed area darkens when the canvas shows the page exactly: the dark-keeping
// shrink darkens every canvas pixel the area touches by more than 1/k of a pixel (k picture pixels a
// canvas pixel). The form places its boxes and marks for the readers as they are shown so.
inline PixelSpan ShownOnCanvas(const CanvasArea& a, const FormFrame& frame) {
    return DarkenedPixels(a, 1 - 1 / frame.layout.pixelsPerCanvasX, 1 - 1 / frame.layout.pixelsPerCanvasY);
}

// The printed boxes of both grids: every number cell, and the option rows of every question; each with
// its grid.
template <typename Visit>
void ForEachBoxOfGrid(const FormFrame& frame, Visit visit) {
    const GridForm& number = frame.layout.number;
    for (int c = 1; c <= NumberColumns; ++c)
        for (int r = 1; r <= NumberRows; ++r) visit(number, number.Box(c, r));
    const GridForm& answer = frame.layout.answer;
    for (int q = 1; q <= QuestionCount; ++q)
        for (int k = 2; k <= AnswerOptionRows; ++k)
            visit(answer, answer.Box(AnswerGridColumn(q), AnswerGridRow(q, k)));
}

// The same boxes alone.
template <typename Visit>
void ForEachBox(const FormFrame& frame, Visit visit) {
    ForEachBoxOfGrid(frame, [&](const GridForm&, const CanvasArea& box) { visit(box); });
}

// A transform's area scale (one plane's units per the other's, as a length) at a point; 0 where it
// mirrors or squashes the plane there.
inline double ScaleAt(const ProjectiveTransform& t, PlanePoint p) {
    const AffineTransform l = t.LocalAffine(p);
    const double det = l.a * l.e - l.b * l.d;
    return det > 0 ? std::sqrt(det) : 0;
}

// The canvas's corners, grown by `grow` canvas pixels each way, carried by canvasToPicture; nullopt
// where one lies behind the camera's horizon or does not come out finite.
inline std::optional<std::array<PlanePoint, 4>> CanvasCornersCarried(const ProjectiveTransform& canvasToPicture,
                                                                     double grow = 0) {
    std::array<PlanePoint, 4> carried;
    const std::array<PlanePoint, 4> corners{PlanePoint{-grow, -grow}, PlanePoint{CanvasWidth + grow, -grow},
                                            PlanePoint{CanvasWidth + grow, CanvasHeight + grow},
                                            PlanePoint{-grow, CanvasHeight + grow}};
    for (std::size_t k = 0; k < corners.size(); ++k) {
        if (!(canvasToPicture.g * corners[k].x + canvasToPicture.h * corners[k].y + 1 > 0)) return std::nullopt;
        carried[k] = canvasToPicture.Apply(corners[k]);
        if (!std::isfinite(carried[k].x) || !std::isfinite(carried[k].y)) return std::nullopt;
    }
    return carried;
}

// Choosing the frame (FrameChoice.cpp).

// A frame the marks were found in, and the transform that carries the picture onto it.
struct PlacedFrame {
    FormFrame frame;
    ProjectiveTransform pictureToCanvas;
    double residualMm = 0;
    int marks = 0;  // how many of the corner marks were found
    // Found anywhere in a larger picture, by PlacePhotographedPage, rather than as a scan of the page.
    bool photographed = false;
    // A photographed page placed on three marks and its filled boxes: the mark not found (a GridCorner),
    // put where the others and the boxes place it; -1 when all four were found.
    int lostMark = -1;

    // Placed on the other three marks, mark m lost.
    void LoseMark(int m) { marks = CornerMarkCount - 1, lostMark = m; }
};

// The frame the page's corner marks fit, among those its size suggests, and the transform; a page
// photographed within a larger picture when no scan's frame fits.
std::variant<PlacedFrame, PreparationProblem> PlaceSheet(const ReducedPicture& reduced);

// Placing a photographed page (PhotoPlacement.cpp).

// The page's long side against the picture's, at least, for a photographed page to be looked for.
constexpr double MinPhotographedPageShare = 0.3;

// The four corner marks of a page lying anywhere in a larger picture, at any turn in the picture's
// plane and seen at a camera's slant, its long side from MinPhotographedPageShare to all of the
// picture's: A4 and Letter forms tried, the marks told from look-alikes by their sizes and shapes and
// by how they lie to each other under a camera's view. nullopt when no four marks fit.
std::optional<PlacedFrame> PlacePhotographedPage(const ReducedPicture& reduced);

// Picture pixels per canvas pixel where the placed page shows the fewest: the far side of a slanted
// page. The reduction a photographed page needs follows from it.
double LeastPicturePerCanvas(const PlacedFrame& placed);

// The same page placed again on a finer reduction of the same picture: each mark looked for again
// close to where the coarse placing put it, the transform fitted anew. nullopt when a mark is lost.
std::optional<PlacedFrame> PlaceAgainOnFiner(const PlacedFrame& coarse, const ReducedPicture& finer);

// A reduced pixel is dark below this share of the lightest level around it when filled boxes are looked
// for: grey ink and pencil are well lighter than a mark's black.
constexpr double FilledShareOfLocalPaper = 0.8;

// Pixels of the reduced picture's lightest channel darker than darkShare of the paper around them: the
// lightest level of blocks of `block` pixels, each block taking the lightest of itself and its eight
// neighbours (1 dark, 0 not; a dark surround with no paper to judge by is not dark).
std::vector<std::uint8_t> DarkAgainstLocalPaper(const ReducedPicture& r, int block, double darkShare);

// The lightest channel of the reduced pixels [x0, x1) x [y0, y1) as a reduced picture of their own (no
// red), for looking at part of a picture closely.
ReducedPicture LightestWindow(const ReducedPicture& r, int x0, int y0, int x1, int y1);

// Following a photographed page where it is not flat to the camera (PageBend.cpp).

// How a page bends away from the camera's view of it lying flat: a lens's barrel, a sheet not lying
// flat. A point the view puts at q on the canvas lies truly at q + offset(q), each way's offset a
// cubic in q.
struct PageBend {
    static constexpr int Terms = 10;
    bool bent = false;  // no offsets at all
    std::array<double, Terms> across{}, down{};

    PlanePoint Offset(PlanePoint viewed) const;
    PlanePoint Apply(PlanePoint viewed) const;
    // The point the view puts where the page truly has `canvas`.
    PlanePoint Undo(PlanePoint canvas) const;
};

// The bend of a placed page, fitted to its filled answer and number boxes: each solid blob of about a
// box's size lies on the printed box nearest it, the corner marks where the view has them. nullopt
// when too few boxes are filled to say, or the fit would move a box by about half its pitch.
std::optional<PageBend> FitPageBend(const PlacedFrame& placed, const ReducedPicture& reduced);

// How far a photographed page can be trusted (PhotoDoubts.cpp).

// How far (picture pixels) the corner marks' edges take to rise from their ink to the paper, a quarter
// to three quarters of the way: the larger of the middle values of each mark's four edges.
double MarkEdgeWidth(const PlacedFrame& placed, const ReducedPicture& reduced);

// A box's height (picture pixels) where the placed page shows it smallest.
double LeastBoxHeight(const PlacedFrame& placed);

// Warping onto the canvas (FrameWarp.cpp).

// The red channel of the picture carried onto the canvas frame: per canvas pixel, the mean of the
// reduced pixels whose centres fall on it (a canvas pixel none falls on takes the nearest). The
// mean, not the darkest: JPEG's halved colour resolution greys the thin drop-out print, which the
// mean over a canvas pixel thins out while a filled box keeps its ink's level.
struct FrameImage {
    Plane<std::uint8_t> red;      // 255 where no picture lies
    Plane<std::uint8_t> covered;  // 1 where the picture lies
    // From the canvas to the reduced picture's pixels, where the picture's lightest channel is
    // looked up (the rings around boxes); nullopt when the fit cannot be turned round. A bent page's
    // canvas points are first taken back to where the view puts them (bend.Undo).
    std::optional<ProjectiveTransform> canvasToSource;
    PageBend bend;
    // After FlattenPaper: the paper's level under each pixel.
    Plane<std::uint8_t> paperLevel;
    // After FlattenPaper: the red against the paper around it in a square window larger than a box
    // (a band along a row or a column is no paper here), for finding stray ink.
    Plane<std::uint8_t> againstPaper;
};
FrameImage WarpToFrame(const ReducedPicture& picture, const ProjectiveTransform& pictureToCanvas,
                       const PageBend& bend = {});

// The paper level (PaperFlattening.cpp).

// Judges every pixel against the paper around it: the paper's level is the brightest the page
// shows along a run of pixels longer than any printed box, narrowed again to the darkest such
// level (a closing), across and down, the darker of the two. It follows shadows, folds, lighting
// and coloured paper, steps as well as slopes, and bands running along a row or down a column (a
// highlighter, a scanner's stripe), while anything shorter both ways (boxes, marks, strokes aslant,
// specks) stays below it. Each pixel's red is then given as if the paper around it were white (255);
// againstPaper the same against the paper in a square window, where bands stay dark; paperLevel the
// level each pixel was taken against.
void FlattenPaper(FrameImage& image, const FormFrame& frame);

// Judging the boxes (BoxJudgement.cpp).

// A box is filled when its ink covers at least this share of it: a half fill of any shape counts
// (pencil with its gaps too), a fleck, a cloud of specks or a thin stroke across it does not.
constexpr double MinFillShare = 0.3;
// The same on a photographed page: the lens, the focus and the warp from the camera's view soften the
// ink's edges, and a half fill of pencil measures down to about 0.27 there (on the damage generator's
// photos, under a barrel of up to 2%), where on a scan it stays above 0.3.
constexpr double MinPhotographedFillShare = 0.25;
// A box whose surroundings are about as dark as its ink over this share of a ring around it lies in
// a larger body of it; a fill under a highlighter is much darker than the highlighter around it.
constexpr double MaxSurroundedShare = 0.35;

// What a box holds, measured on the flattened image: its level (a low percentile of its pixels) and
// its fill (the share of it that ink of that level covers, each pixel counting by its darkness
// beyond the print's).
struct BoxMeasure {
    int level = 255;
    double fill = 0;
    double surrounded = 0;          // share of a ring around the box about as dark as its ink
    bool besideSeeThrough = false;  // no darker than the see-through colour (a highlighter) beside it
    double least = MinFillShare;    // the fill a filled box has at least, on this picture
    bool Filled() const { return FilledFrom(least); }
    bool FilledFrom(double share) const {
        return fill >= share && surrounded < MaxSurroundedShare && !besideSeeThrough;
    }
};

// The measures of the boxes of one flattened image, each box measured once however often it is
// asked for: the levels and the prepared canvas judge every box alike. source: the reduced picture
// the image was warped from, for its lightest channel.
class BoxMeasures {
public:
    /// leastFill: the fill a filled box has at least (MinFillShare, or MinPhotographedFillShare).
    BoxMeasures(const FrameImage& image, const ReducedPicture& source, double leastFill = MinFillShare)
        : image(image), source(source), leastFill(leastFill) {}
    // nullopt for a box the picture does not show at all.
    std::optional<BoxMeasure> Of(const CanvasArea& box);
    // The fill a filled box has at least on this picture (each measure carries it too).
    double LeastFill() const { return leastFill; }

private:
    std::optional<BoxMeasure> Measure(const CanvasArea& box);

    const FrameImage& image;
    const ReducedPicture& source;
    double leastFill;
    std::map<std::array<double, 4>, std::optional<BoxMeasure>> measured;
    // Room for one box's pixels, reused from box to box.
    std::vector<int> pixels, raw, seeThrough;
};

// The levels chosen for one sheet from its own boxes.
struct InkLevels {
    int paper = 255;                  // an empty box's level
    int lightestInk = -1;             // the lightest filled box's level, -1 when no box is filled
    int level = 0;                    // ink at or below, paper above
    double leastFill = MinFillShare;  // the fill a filled box has at least, on this sheet (thin
                                      // marks on a photo lower it)
};
// Each printed box is judged by its fill: its level is the 20th percentile of its pixels (a box
// filled half still shows its ink, an empty one its paper and print), and its fill the share of it
// that ink of that level covers. Darkness that runs on through the box from both sides (a stripe,
// a highlighter, a line along a column) is paper there, and a box whose ink covers too little of it
// (a fleck, a cloud of specks, a stroke across it) holds none. Filled boxes well darker than the
// empty ones hold ink (a lighter second ink too, pencil beside pen, when it fills many boxes); the
// level lies between the lightest ink and the paper, nearer the ink, so a faint rubbed-out answer
// stays paper.
InkLevels ChooseInkLevels(BoxMeasures& boxes, const FormFrame& frame);

// Which boxes of one question or number column hold ink: filled, dark enough for the sheet's level,
// and not much lighter than the darkest of the group (that is a changed answer rubbed out, paper).
// nullopt for a box the picture does not show at all. doubtful: set for each box left white that holds
// ink of the sheet's darkness over a share of it between a fleck's and a fill's.
std::vector<std::optional<bool>> InkedBoxes(BoxMeasures& boxes, const std::vector<CanvasArea>& group,
                                            const InkLevels& levels, std::vector<bool>& doubtful);

// The places the reading cannot take as the candidate left them (SheetPlaces.cpp).

// The number columns and questions with a box whose pixels the picture does not wholly cover.
PlacesOffPicture FindPlacesOffPicture(const FrameImage& image, const FormFrame& frame);

// The number columns and answer blocks with ink outside their boxes over more than a box's area.
PlacesWithStrayInk FindStrayInk(const FrameImage& image, const FormFrame& frame, const InkLevels& levels);

// Painting the prepared canvas (PreparedCanvas.cpp).

// The prepared canvas: the page white, each printed box wholly black or wholly white as InkedBoxes
// judges it, the corner marks black where the form prints them, background off the page. Ink
// outside the boxes is left out: the readers' samples could only be misled by it (FindStrayInk says
// where there was much). inDoubt receives the boxes left white that hold some ink of the sheet's
// darkness, number columns first, then questions.
std::vector<CanvasColour> BringOutInk(BoxMeasures& boxes, const FrameImage& image, const FormFrame& frame,
                                      const InkLevels& levels, CanvasColour background,
                                      std::vector<BoxInDoubt>& inDoubt);

}  // namespace marksheet
