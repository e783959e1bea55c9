// Preparing a scanned sheet: the frame its marks fit, the picture carried onto it, the paper
// flattened, the boxes judged and the prepared canvas painted, with what was measured on the way.
#include "prepare/SheetPreparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <variant>

#include "prepare/PreparationSteps.h"

namespace marksheet {

namespace {

// A box's height (reduced pixels) where the page shows it smallest, at least, for the page's bend to
// be fitted on the page's own reduction.
constexpr double MinBendBoxPixels = 6;

// Around the part of a picture a page's canvas shows, this share of its larger side is also looked at
// on a finer picture: far more than a page's bend moves a point (a few hundredths) or a mark's search
// reaches beyond the mark (three marks' sides, under a tenth of the page).
constexpr double PartShownMargin = 0.15;

// The sheet's pose and the levels chosen for it, in the terms the batch reader reports.
PreparationFacts DescribeSheet(const PlacedFrame& placed, const ProjectiveTransform& frameToPicture,
                               const ReducedPicture& reduced, const InkLevels& levels) {
    const FormFrame& frame = placed.frame;
    const PicturePlacement& page = frame.layout.placement;
    const PlanePoint pageCentre{page.x + page.width / 2.0, page.y + page.height / 2.0};
    // A photographed page is turned and scaled as it is around its centre.
    const SheetPose pose = DescribePose(frameToPicture.LocalAffine(pageCentre), frame.picturePerCanvas,
                                        pageCentre, {reduced.sourceWidth / 2.0, reduced.sourceHeight / 2.0});
    const double perMm = frame.PicturePerMillimetre();
    return {.rotationDegrees = pose.rotationDegrees,
            .scaleX = pose.scaleX,
            .scaleY = pose.scaleY,
            .shiftXMm = pose.shiftX / perMm,
            .shiftYMm = pose.shiftY / perMm,
            .inkLevel = levels.level,
            .residualPixels = placed.residualMm * perMm,
            .upsideDown = pose.upsideDown};
}

// The part of the picture a placed page's canvas shows, and around it a margin for the page's bend
// and for the marks' search: all that the preparation looks at on a finer picture. The whole picture
// where the canvas reaches past the camera's horizon.
PicturePart PartShown(const PlacedFrame& placed, int pictureWidth, int pictureHeight) {
    const PicturePart whole{0, 0, pictureWidth, pictureHeight};
    const std::optional<ProjectiveTransform> back = placed.pictureToCanvas.Inverse();
    const std::optional<std::array<PlanePoint, 4>> corners = back ? CanvasCornersCarried(*back) : std::nullopt;
    if (!corners) return whole;
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const PlanePoint p : *corners) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    const double margin = PartShownMargin * std::max(right - left, bottom - top);
    const auto within = [](double value, int end) {
        return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(end)));
    };
    PicturePart part{within(std::floor(left - margin), pictureWidth), within(std::floor(top - margin), pictureHeight),
                     within(std::ceil(right + margin), pictureWidth), within(std::ceil(bottom + margin), pictureHeight)};
    if (part.right <= part.left || part.bottom <= part.top) return whole;
    return part;
}

}  // namespace

std::string_view PreparationProblemName(PreparationProblem error) {
    switch (error) {
        case PreparationProblem::NoFormFits:
            return "no_form_fits";
        case PreparationProblem::MarksNotFound:
            return "marks_not_found";
    }
    return "unknown";
}

std::string_view PreparationProblemMessage(PreparationProblem error) {
    switch (error) {
        case PreparationProblem::NoFormFits:
            return "no answer-sheet form fits a page of this shape";
        case PreparationProblem::MarksNotFound:
            return "the four printed corner marks were not found where the form places them";
    }
    return "unknown";
}

PreparationResult PrepareSheet(const Picture& picture, CanvasColour background) {
    return PrepareSheet(ReducePicture(picture, PageReductionFactor(picture.width, picture.height)),
                        background,
                        [&picture](int factor, const PicturePart&) { return std::optional(ReducePicture(picture, factor)); });
}

PreparationResult PrepareSheet(const ReducedPicture& pageReduced, CanvasColour background,
                               const FinerReduction& finer) {
    std::variant<PlacedFrame, PreparationProblem> placing = PlaceSheet(pageReduced);
    if (const auto* error = std::get_if<PreparationProblem>(&placing)) return *error;
    PlacedFrame placed = std::move(std::get<PlacedFrame>(placing));
    // A photographed page fills only part of its picture: reduced for a whole page, it may have too
    // few pixels to judge its boxes. It is then reduced again, finer, and its marks found again there.
    std::optional<ReducedPicture> finerPicture;
    if (placed.photographed && finer) {
        const int factor = ReductionFactorFor(LeastPicturePerCanvas(placed));
        if (factor < pageReduced.factor) {
            finerPicture = finer(factor, PartShown(placed, pageReduced.sourceWidth, pageReduced.sourceHeight));
            std::optional<PlacedFrame> again;
            // The picture may come finer than asked (a photo decoded at half size has only even
            // factors).
            if (finerPicture && finerPicture->factor <= factor)
                again = PlaceAgainOnFiner(placed, *finerPicture);
            if (again) {
                placed = std::move(*again);
            } else {
                if (finerPicture) KeepPlanesForReuse(std::move(*finerPicture));
                finerPicture.reset();
            }
        }
    }
    const ReducedPicture& reduced = finerPicture ? *finerPicture : pageReduced;
    const FormFrame& frame = placed.frame;
    const std::optional<ProjectiveTransform> frameToPicture = placed.pictureToCanvas.Inverse();
    if (!frameToPicture) return PreparationProblem::MarksNotFound;

    // A photographed page that is not flat to the camera is followed between its marks.
    std::optional<PageBend> bend;
    // Its filled boxes show the bend as well on the page's own reduction while a box there is still
    // some pixels high: the finer one, often the whole picture, costs many times as much to search.
    if (placed.photographed)
        bend = FitPageBend(
            placed, LeastBoxHeight(placed) >= MinBendBoxPixels * pageReduced.factor ? pageReduced : reduced);
    FrameImage image = WarpToFrame(reduced, placed.pictureToCanvas, bend.value_or(PageBend{}));
    FlattenPaper(image, frame);
    BoxMeasures boxes(image, reduced, placed.photographed ? MinPhotographedFillShare : MinFillShare);
    const InkLevels levels = ChooseInkLevels(boxes, frame);

    PreparedSheet prepared;
    prepared.canvas = BringOutInk(boxes, image, frame, levels, background, prepared.inDoubt);
    prepared.offPicture = FindPlacesOffPicture(image, frame);
    prepared.strayInk = FindStrayInk(image, frame, levels);
    if (placed.photographed) {
        prepared.photo.tooSmall = LeastPicturePerCanvas(placed) < MinPhotographedPicturePerCanvas;
        prepared.photo.blurred =
            MarkEdgeWidth(placed, reduced) > MaxEdgeWidthPerBoxHeight * LeastBoxHeight(placed);
        if (placed.lostMark >= 0) prepared.photo.lostMark = static_cast<GridCorner>(placed.lostMark);
    }
    prepared.layout = frame.layout;
    prepared.pictureToCanvas = placed.pictureToCanvas;
    prepared.facts = DescribeSheet(placed, *frameToPicture, reduced, levels);
    if (finerPicture) KeepPlanesForReuse(std::move(*finerPicture));
    return prepared;
}

}  // namespace marksheet
