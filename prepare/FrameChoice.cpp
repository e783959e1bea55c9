// Choosing the frame a page is read in: the frames its size suggests, its corner marks looked for in
// each, and the frame they fit best kept with the fit that carries the picture onto it.
#include <optional>
#include <vector>

#include "prepare/MarkFinder.h"
#include "prepare/PreparationSteps.h"

namespace marksheet {

namespace {

// Marks that fit each other this badly (millimetres, root mean square) were not printed together.
constexpr double MaxResidualMm = 1.5;
// Marks that fit an A4 or Letter frame this well (millimetres) settle which form the page is: a fit
// in the right frame lies within a few hundredths, one in a frame laid out otherwise (the few
// resolutions that lay the marks out differently) a millimetre or so off.
constexpr double SettledResidualMm = 0.1;

// All four marks, lying as the form prints them to a tenth of a millimetre.
bool Settled(const PlacedFrame& placed) {
    return placed.marks == CornerMarkCount && placed.residualMm <= SettledResidualMm;
}

// More marks fit better whatever their residual (two marks fit any pose exactly); among as many, the
// smaller residual.
bool Beats(const PlacedFrame& placed, const std::optional<PlacedFrame>& other) {
    return !other || placed.marks > other->marks ||
           (placed.marks == other->marks && placed.residualMm < other->residualMm);
}

std::optional<PlacedFrame> PlaceInFrame(const std::vector<MarkCandidate>& candidates,
                                        const ReducedPicture& reduced, const FormFrame& frame) {
    const std::optional<FoundMarks> marks =
        FindCornerMarks(candidates, reduced.sourceWidth, reduced.sourceHeight, frame);
    if (!marks) return std::nullopt;
    std::vector<PlanePoint> found, places;
    for (int m = 0; m < CornerMarkCount; ++m) {
        if (!marks->found[static_cast<std::size_t>(m)]) continue;
        const CanvasArea& a = frame.marks[static_cast<std::size_t>(m)];
        found.push_back(marks->centres[static_cast<std::size_t>(m)]);
        places.push_back({(a.left + a.right) / 2, (a.top + a.bottom) / 2});
    }
    // Four marks fix an affine transform with one point to spare; with a mark off the picture the
    // sheet is taken to be printed and scanned at one scale both ways.
    const std::optional<AffineFit> fit =
        found.size() == CornerMarkCount ? FitAffine(found, places) : FitSimilarity(found, places);
    if (!fit || !fit->transform.Inverse()) return std::nullopt;
    const double residualMm = fit->residual * frame.picturePerCanvas / frame.PicturePerMillimetre();
    if (residualMm > MaxResidualMm) return std::nullopt;
    return PlacedFrame{.frame = frame,
                       .pictureToCanvas = ProjectiveTransform::FromAffine(fit->transform),
                       .residualMm = residualMm,
                       .marks = static_cast<int>(found.size())};
}

// The best placing among the frames, tried in turn; firstKnown: the first frame is an A4 or Letter
// page, which settles it when its marks lie as printed.
void PlaceAmong(const std::vector<FormFrame>& frames, bool firstKnown,
                const std::vector<MarkCandidate>& candidates, const ReducedPicture& reduced,
                std::optional<PlacedFrame>& placed) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::optional<PlacedFrame> tried = PlaceInFrame(candidates, reduced, frames[i]);
        if (tried && Beats(*tried, placed)) placed = std::move(tried);
        if (i == 0 && firstKnown && placed && Settled(*placed)) break;
    }
}

}  // namespace

std::variant<PlacedFrame, PreparationProblem> PlaceSheet(const ReducedPicture& reduced) {
    const int width = reduced.sourceWidth, height = reduced.sourceHeight;
    // The frame the picture's size suggests first, then the others it may show.
    std::vector<FormFrame> frames;
    bool firstKnown = false;
    if (std::optional<FormFrame> first = FrameForPage(width, height)) {
        firstKnown = first->layout.paper.name == A4Paper(first->layout.paper.dpi).name ||
                     first->layout.paper.name == LetterPaper(first->layout.paper.dpi).name;
        frames.push_back(std::move(*first));
    }
    for (FormFrame& other : OtherFramesForPage(width, height)) frames.push_back(std::move(other));
    if (frames.empty()) return PreparationProblem::NoFormFits;

    // An A4 or Letter page whose marks lie as its frame has them, to a tenth of a millimetre, settles
    // it. Otherwise every frame is tried and the one the marks fit best is kept: a frame laid out for
    // another page can fit them to a few hundredths of a millimetre more and still misplace boxes.
    std::optional<PlacedFrame> placed;
    PlaceAmong(frames, firstKnown, FindMarkCandidates(reduced, frames), reduced, placed);
    // A page photographed on a desk: anywhere in the picture, at any turn and slant. A picture of no
    // paper's shape whose marks lie nowhere a scan puts them is most likely a photo: looked at as one
    // before its marks are looked for again mended.
    // Marks found but fitting each other less closely than printed marks do, in such a picture, are a
    // camera's slant: a turn and scales alone misplace the far boxes, which the camera's view does not.
    bool photoTried = false;
    if ((!placed || !Settled(*placed)) && !firstKnown) {
        if (std::optional<PlacedFrame> photo = PlacePhotographedPage(reduced)) placed = std::move(photo);
        photoTried = true;
    }
    // Marks crossed by a printer's light streaks or dusted with toner: looked for again, mended, unless
    // all four were found lying as printed. A streak that splits a mark leaves a part that passes for
    // it, its centre off by a fraction of the mark; marks a streak broke up leave two others that fit
    // some pose exactly, however wrong.
    if (!placed || !Settled(*placed))
        PlaceAmong(frames, firstKnown, FindMarkCandidates(reduced, frames, {}, true), reduced, placed);
    if (!placed && !photoTried) placed = PlacePhotographedPage(reduced);
    if (!placed) return PreparationProblem::MarksNotFound;
    return std::move(*placed);
}

}  // namespace marksheet
