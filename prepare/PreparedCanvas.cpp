// Painting the prepared canvas the readers read: the page white, every printed box black or white
// as judged, the corner marks printed anew, the background around the page.
#include <algorithm>
#include <optional>
#include <vector>

#include "prepare/PreparationSteps.h"

namespace marksheet {

namespace {

constexpr CanvasColour InkColour = 0x00000000;
constexpr CanvasColour PaperColour = 0x00FFFFFF;

// The canvas with the page white where the form's frame puts it and background around it.
Plane<CanvasColour> BlankPage(const FormFrame& frame, CanvasColour background) {
    Plane<CanvasColour> canvas = CanvasPlane(background);
    const PicturePlacement& page = frame.layout.placement;
    for (int y = std::max(0, page.y); y < std::min(CanvasHeight, page.y + page.height); ++y)
        for (int x = std::max(0, page.x); x < std::min(CanvasWidth, page.x + page.width); ++x)
            canvas.At(x, y) = PaperColour;
    return canvas;
}

// A box black or white all over where the picture covers it, as the canvas shows a box printed in
// ink: a small or off-centre mark inside it darkens wherever the readers may sample the box.
void PaintBox(Plane<CanvasColour>& canvas, const FrameImage& image, const CanvasArea& box,
              const FormFrame& frame, bool inked) {
    const PixelSpan s = ShownOnCanvas(box, frame);
    for (int y = std::max(0, s.y0); y <= std::min(CanvasHeight - 1, s.y1); ++y)
        for (int x = std::max(0, s.x0); x <= std::min(CanvasWidth - 1, s.x1); ++x)
            if (image.covered.At(x, y)) canvas.At(x, y) = inked ? InkColour : PaperColour;
}

// Every printed box decided whole, a number column or a question at a time. The readers look at a
// box through a sample or two; pixel by pixel, the gap a pencil's grain leaves or the uncovered half
// of a hurried mark can lie just there and an answer the box plainly holds would read blank, while a
// dark fleck of a rubbed-out answer could read as a mark.
void PaintBoxes(Plane<CanvasColour>& canvas, BoxMeasures& boxes, const FrameImage& image,
                const FormFrame& frame, const InkLevels& levels, std::vector<BoxInDoubt>& inDoubt) {
    std::vector<CanvasArea> group;
    std::vector<bool> doubtful;
    // firstRow: the grid row of the group's first box.
    auto paint = [&](BoxInDoubt place, int firstRow) {
        const std::vector<std::optional<bool>> inked = InkedBoxes(boxes, group, levels, doubtful);
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (inked[i]) PaintBox(canvas, image, group[i], frame, *inked[i]);
            if (doubtful[i]) {
                place.row = firstRow + static_cast<int>(i);
                inDoubt.push_back(place);
            }
        }
    };
    for (int c = 1; c <= NumberColumns; ++c) {
        group.clear();
        for (int r = 1; r <= NumberRows; ++r) group.push_back(frame.layout.number.Box(c, r));
        paint({.column = c}, 1);
    }
    for (int q = 1; q <= QuestionCount; ++q) {
        group.clear();
        for (int k = 2; k <= AnswerOptionRows; ++k)
            group.push_back(frame.layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, k)));
        paint({.question = q}, 2);
    }
}

// The corner marks, printed anew where the form puts them, as the canvas shows a mark printed exactly.
void PaintMarks(Plane<CanvasColour>& canvas, const FormFrame& frame) {
    for (const CanvasArea& mark : frame.marks) {
        const auto [x0, y0, x1, y1] = ShownOnCanvas(mark, frame);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (InsideCanvas(x, y)) canvas.At(x, y) = InkColour;
    }
}

}  // namespace

std::vector<CanvasColour> BringOutInk(BoxMeasures& boxes, const FrameImage& image, const FormFrame& frame,
                                      const InkLevels& levels, CanvasColour background,
                                      std::vector<BoxInDoubt>& inDoubt) {
    Plane<CanvasColour> canvas = BlankPage(frame, background);
    PaintBoxes(canvas, boxes, image, frame, levels, inDoubt);
    PaintMarks(canvas, frame);
    return std::move(canvas).Take();
}

}  // namespace marksheet
