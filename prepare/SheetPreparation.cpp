// Preparing a scanned sheet: the frame its marks fit, the picture carried onto it, the paper
// flattened, the boxes judged and the prepared canvas painted, with what was measured on the way.
#include "prepare/SheetPreparation.h"

#include <optional>
#include <variant>

#include "prepare/PreparationSteps.h"

namespace marksheet {

namespace {

// The sheet's pose and the levels chosen for it, in the terms the batch reader reports.
PreparationFacts DescribeSheet(const PlacedFrame& placed, const AffineTransform& frameToPicture,
                               const ReducedPicture& reduced, const InkLevels& levels) {
    const FormFrame& frame = placed.frame;
    const PicturePlacement& page = frame.layout.placement;
    const SheetPose pose = DescribePose(frameToPicture, frame.picturePerCanvas,
                                        {page.x + page.width / 2.0, page.y + page.height / 2.0},
                                        {reduced.sourceWidth / 2.0, reduced.sourceHeight / 2.0});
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
                        background);
}

PreparationResult PrepareSheet(const ReducedPicture& reduced, CanvasColour background) {
    const std::variant<PlacedFrame, PreparationProblem> placing = PlaceSheet(reduced);
    if (const auto* error = std::get_if<PreparationProblem>(&placing)) return *error;
    const PlacedFrame& placed = std::get<PlacedFrame>(placing);
    const FormFrame& frame = placed.frame;
    const std::optional<AffineTransform> frameToPicture = placed.fit.transform.Inverse();
    if (!frameToPicture) return PreparationProblem::MarksNotFound;

    FrameImage image = WarpToFrame(reduced, placed.fit.transform);
    FlattenPaper(image, frame);
    BoxMeasures boxes(image, reduced);
    const InkLevels levels = ChooseInkLevels(boxes, frame);

    PreparedSheet prepared;
    prepared.canvas = BringOutInk(boxes, image, frame, levels, background, prepared.inDoubt);
    prepared.offPicture = FindPlacesOffPicture(image, frame);
    prepared.strayInk = FindStrayInk(image, frame, levels);
    prepared.layout = frame.layout;
    prepared.pictureToCanvas = placed.fit.transform;
    prepared.facts = DescribeSheet(placed, *frameToPicture, reduced, levels);
    return prepared;
}

}  // namespace marksheet
