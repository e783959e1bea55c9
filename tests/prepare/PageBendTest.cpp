// A photographed page's bend between its corner marks, fitted to its filled boxes: drawn pages whose
// boxes lie off the view by a known bend, a flat page, and pages whose boxes cannot say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "prepare/PreparationSteps.h"

namespace marksheet {
namespace {

// A page at 150 dpi filling its picture, seen through a lens with a barrel of `barrel` (a point at
// the page's corner drawn that share nearer the middle) or shifted off the view by `sag` canvas pixels
// down at the page's middle; the view fitted through the four corner marks as drawn.
struct DrawnPage {
    FormFrame frame;
    PlacedFrame placed;
    ReducedPicture picture;
    // Where a canvas point of the page truly lies in the picture.
    PlanePoint Seen(PlanePoint c) const {
        const FormLayout& l = frame.layout;
        const double u = (c.x - CanvasWidth / 2.0) / (CanvasWidth / 2.0), v = (c.y - CanvasHeight / 2.0) / (CanvasHeight / 2.0);
        const double pull = 1 - barrel * (u * u + v * v) / 2;
        return {l.ToPictureX(CanvasWidth / 2.0 + (c.x - CanvasWidth / 2.0) * pull),
                l.ToPictureY(CanvasHeight / 2.0 + (c.y - CanvasHeight / 2.0) * pull + sag * (1 - v * v))};
    }
    double barrel = 0, sag = 0;
};

PlanePoint CentreOf(const CanvasArea& a) {
    return {(a.left + a.right) / 2, (a.top + a.bottom) / 2};
}

// Draws one filled box per question (the option drawn from a fixed seed) and one per number column,
// `covered` of each box inked in its middle.
DrawnPage Draw(double barrel, double sag = 0, double covered = 1, int questions = QuestionCount) {
    DrawnPage d;
    d.barrel = barrel, d.sag = sag;
    d.frame = *FrameForPaper(A4Paper(150));
    const FormLayout& layout = d.frame.layout;
    const int width = static_cast<int>(std::lround(layout.placement.width * layout.pixelsPerCanvasX));
    const int height = static_cast<int>(std::lround(layout.placement.height * layout.pixelsPerCanvasY));
    d.picture = {.sourceWidth = width, .sourceHeight = height, .factor = 1, .width = width, .height = height,
                 .lightest = LevelPlane(static_cast<std::size_t>(width) * height, 240), .red = {}};
    const auto fill = [&](const CanvasArea& box, double share) {
        const PlanePoint centre = d.Seen(CentreOf(box));
        const double side = std::sqrt(share);
        const double halfW = box.Width() * layout.pixelsPerCanvasX * side / 2, halfH = box.Height() * layout.pixelsPerCanvasY * side / 2;
        for (int y = std::max(0, static_cast<int>(std::lround(centre.y - halfH)));
             y < std::min(height, static_cast<int>(std::lround(centre.y + halfH))); ++y)
            for (int x = std::max(0, static_cast<int>(std::lround(centre.x - halfW)));
                 x < std::min(width, static_cast<int>(std::lround(centre.x + halfW))); ++x)
                d.picture.lightest[static_cast<std::size_t>(y) * width + x] = 30;
    };
    std::mt19937 random(5);
    for (int c = 1; c <= NumberColumns; ++c) fill(layout.number.Box(c, 1 + static_cast<int>(random() % NumberRows)), covered);
    for (int q = 1; q <= questions; ++q)
        fill(layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, 2 + static_cast<int>(random() % 5))), covered);
    std::array<PlanePoint, CornerMarkCount> places, seen;
    for (int m = 0; m < CornerMarkCount; ++m) {
        fill(d.frame.marks[static_cast<std::size_t>(m)], 1);
        places[static_cast<std::size_t>(m)] = CentreOf(d.frame.marks[static_cast<std::size_t>(m)]);
        seen[static_cast<std::size_t>(m)] = d.Seen(places[static_cast<std::size_t>(m)]);
    }
    d.placed = PlacedFrame{.frame = d.frame, .pictureToCanvas = *ProjectiveThroughFour(seen, places),
                           .marks = CornerMarkCount, .photographed = true};
    return d;
}

TEST(PageBend, FollowsALensBarrelBetweenTheMarks) {
    for (const double covered : {1.0, 0.55}) {
        const DrawnPage d = Draw(0.03, 0, covered);
        const std::optional<PageBend> bend = FitPageBend(d.placed, d.picture);
        ASSERT_TRUE(bend) << "covered " << covered;
        // Each box's centre: where the view alone puts it, and where the bend then carries it.
        double worst = 0, before = 0;
        ForEachBox(d.frame, [&](const CanvasArea& box) {
            const PlanePoint truth = CentreOf(box);
            const PlanePoint viewed = d.placed.pictureToCanvas.Apply(d.Seen(truth));
            const PlanePoint bent = bend->Apply(viewed);
            before = std::max(before, std::hypot(viewed.x - truth.x, viewed.y - truth.y));
            worst = std::max(worst, std::hypot(bent.x - truth.x, bent.y - truth.y));
        });
        EXPECT_GT(before, 1.5) << "the view alone misplaces boxes";
        EXPECT_LT(worst, 0.75) << "covered " << covered;  // of a row ten canvas pixels high
        // Undo takes a canvas point back to where the view has it.
        const PlanePoint p{150, 300};
        const PlanePoint back = bend->Apply(bend->Undo(p));
        EXPECT_NEAR(back.x, p.x, 0.01);
        EXPECT_NEAR(back.y, p.y, 0.01);
    }
}

TEST(PageBend, NoneForAFlatPageOrOneWhoseBoxesCannotSay) {
    // Flat: the view is right, and a fit would only follow the blobs' noise.
    const DrawnPage flat = Draw(0);
    EXPECT_FALSE(FitPageBend(flat.placed, flat.picture));
    // Four questions answered: too few boxes to say how the page bends.
    const DrawnPage few = Draw(0.03, 0, 1, 4);
    EXPECT_FALSE(FitPageBend(few.placed, few.picture));
    // A bend of more than a third of a row is no page's: left to the view (whose misplaced boxes the
    // reading then doubts) rather than snapped onto the next row.
    const DrawnPage sag = Draw(0, 6);
    EXPECT_FALSE(FitPageBend(sag.placed, sag.picture));
}

}  // namespace
}  // namespace marksheet
