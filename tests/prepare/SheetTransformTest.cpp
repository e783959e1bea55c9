// The transform fit: known transforms recovered from the four marks, the residual of marks that do
// not agree, and the sheet's pose read off a transform.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "prepare/SheetTransform.h"

namespace marksheet {
namespace {

// Four marks in form units with no three on one line, so each fit below is determined; four points
// give eight equations against the affine fit's six unknowns, so exact data must leave a zero
// residual.
const std::vector<PlanePoint> Marks{{220, 52}, {368, 140}, {52, 160}, {360, 470}};

struct KnownTransform {
    const char* name;
    // Six coefficients in the order Turned fills them: a, b, d and e take the scaled turn, c and f
    // the shift.
    AffineTransform transform;
};

class AffineFitCases : public testing::TestWithParam<KnownTransform> {};

TEST_P(AffineFitCases, RecoversTheTransformFromFourMarksWithNoResidual) {
    const AffineTransform& t = GetParam().transform;
    std::vector<PlanePoint> moved;
    for (PlanePoint p : Marks) moved.push_back(t.Apply(p));
    const auto fit = FitAffine(Marks, moved);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->residual, 0, 1e-9);
    // The linear part is held to 1e-9, while c and f are held to 1e-6 because they run into the
    // thousands (1650, 2340), so the same relative rounding is larger in them.
    for (double v :
         {fit->transform.a - t.a, fit->transform.b - t.b, fit->transform.d - t.d, fit->transform.e - t.e})
        EXPECT_NEAR(v, 0, 1e-9);
    EXPECT_NEAR(fit->transform.c, t.c, 1e-6);
    EXPECT_NEAR(fit->transform.f, t.f, 1e-6);
    // The round trip goes through the fit's inverse at a point far outside the marks, where an
    // error in the inverse would grow.
    const auto back = fit->transform.Inverse();
    ASSERT_TRUE(back);
    const PlanePoint p = back->Apply(t.Apply({123, 456}));
    EXPECT_NEAR(p.x, 123, 1e-9);
    EXPECT_NEAR(p.y, 456, 1e-9);
}

// With 180 degrees and scale 4.7, cos gives a = e = -4.7, and b and d come out near 1e-16, not
// exactly zero.
AffineTransform Turned(double degrees, double scale, double dx, double dy) {
    const double r = degrees * std::numbers::pi / 180;
    return {scale * std::cos(r), -scale * std::sin(r), dx, scale * std::sin(r), scale * std::cos(r), dy};
}

// The sheared case has b = 0.1 but d = -0.05, so it is no turn-and-scale and needs the full
// six-coefficient fit.
INSTANTIATE_TEST_SUITE_P(
    Known, AffineFitCases,
    testing::Values(KnownTransform{"identity", {}},
                    KnownTransform{"turned_scaled_shifted", Turned(3, 4.6, 100, -40)},
                    KnownTransform{"upside_down", Turned(180, 4.7, 1650, 2340)},
                    KnownTransform{"sheared_and_squashed", {4.5, 0.1, 12, -0.05, 4.3, 7}}),
    [](const testing::TestParamInfo<KnownTransform>& info) { return std::string(info.param.name); });

// A camera's view of a page: a slant toward one side and a turn, as homographies carry them.
struct KnownView {
    const char* name;
    ProjectiveTransform transform;
};

class ProjectiveFitCases : public testing::TestWithParam<KnownView> {};

// A homography has eight unknowns, and the four marks give exactly eight equations, so the fit
// through them must leave no residual.
TEST_P(ProjectiveFitCases, RecoversTheViewFromFourMarksAndEveryPointOfTheFormFromMany) {
    const ProjectiveTransform& t = GetParam().transform;
    std::vector<PlanePoint> moved;
    for (PlanePoint p : Marks) moved.push_back(t.Apply(p));
    const auto exact = FitProjective(Marks, moved);
    ASSERT_TRUE(exact);
    EXPECT_NEAR(exact->residual, 0, 1e-6);
    // A grid of points over the whole form, as printed boxes give them.
    std::vector<PlanePoint> grid, seen;
    // Rows 20 to 480 in steps of 23 and columns 20 to 362 in steps of 19 give 21 by 19, or 399
    // points.
    for (int y = 20; y <= 480; y += 23)
        for (int x = 20; x <= 380; x += 19) {
            grid.push_back({static_cast<double>(x), static_cast<double>(y)});
            seen.push_back(t.Apply(grid.back()));
        }
    // Worked out directly through the four marks, the same view.
    const std::array<PlanePoint, 4> four{Marks[0], Marks[1], Marks[2], Marks[3]};
    const std::array<PlanePoint, 4> fourSeen{moved[0], moved[1], moved[2], moved[3]};
    // The exact solution through four pairs is checked across the whole grid, not only at the four
    // marks it was built from.
    const auto direct = ProjectiveThroughFour(four, fourSeen);
    ASSERT_TRUE(direct);
    for (PlanePoint p : grid) {
        ASSERT_NEAR(direct->Apply(p).x, t.Apply(p).x, 1e-4);
        ASSERT_NEAR(direct->Apply(p).y, t.Apply(p).y, 1e-4);
    }
    // A least-squares fit over all 399 noiseless points must also be exact.
    const auto many = FitProjective(grid, seen);
    ASSERT_TRUE(many);
    EXPECT_NEAR(many->residual, 0, 1e-6);
    for (const auto& fit : {*exact, *many})
        for (PlanePoint p : grid) {
            const PlanePoint want = t.Apply(p), got = fit.transform.Apply(p);
            ASSERT_NEAR(got.x, want.x, 1e-4) << p.x << "," << p.y;
            ASSERT_NEAR(got.y, want.y, 1e-4) << p.x << "," << p.y;
        }
    const auto back = t.Inverse();
    ASSERT_TRUE(back);
    const PlanePoint p = back->Apply(t.Apply({123, 456}));
    EXPECT_NEAR(p.x, 123, 1e-7);
    EXPECT_NEAR(p.y, 456, 1e-7);
    // To first order around a point, the local affine transform moves a step as the view does.
    const AffineTransform local = t.LocalAffine({200, 250});
    const PlanePoint step = t.Apply({200.01, 250.02}), approx = local.Apply({200.01, 250.02});
    EXPECT_NEAR(step.x, approx.x, 1e-5);
    EXPECT_NEAR(step.y, approx.y, 1e-5);
}

// The bottom row g, h is kept to ten-thousandths because it multiplies form coordinates of several
// hundred.
ProjectiveTransform Slanted(double degrees, double scale, double dx, double dy, double g, double h) {
    ProjectiveTransform t = ProjectiveTransform::FromAffine(Turned(degrees, scale, dx, dy));
    t.g = g, t.h = h;
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Known, ProjectiveFitCases,
    testing::Values(KnownView{"affine", ProjectiveTransform::FromAffine(Turned(3, 4.6, 100, -40))},
                    KnownView{"far_edge_at_the_top", Slanted(0, 6, 1200, 400, 0, -0.0006)},
                    KnownView{"turned_a_quarter_and_slanted_sideways", Slanted(90, 5.5, 3000, 300, 0.0005, 0.0002)},
                    KnownView{"upside_down_and_slanted", Slanted(183, 4, 2600, 2900, -0.0003, 0.0004)}),
    [](const testing::TestParamInfo<KnownView>& info) { return std::string(info.param.name); });

// EXPECT_EQ rather than EXPECT_NEAR: the projective form of an affine transform must give
// bit-for-bit the same points and the same inverse.
TEST(ProjectiveFit, AnAffineTransformIsCarriedExactlyAsItsAffineSelf) {
    const AffineTransform a = Turned(1.3, 4.7, 30, 20);
    const ProjectiveTransform p = ProjectiveTransform::FromAffine(a);
    for (PlanePoint q : Marks) {
        EXPECT_EQ(p.Apply(q).x, a.Apply(q).x);
        EXPECT_EQ(p.Apply(q).y, a.Apply(q).y);
        EXPECT_EQ(p.Inverse()->Apply(q).x, a.Inverse()->Apply(q).x);
    }
}

TEST(AffineFit, ResidualMeasuresAMarkOutOfPlace) {
    const AffineTransform t = Turned(1, 4.7, 30, 20);
    std::vector<PlanePoint> moved;
    for (PlanePoint p : Marks) moved.push_back(t.Apply(p));
    moved[1].x += 8;  // one mark 8 units off
    const auto fit = FitAffine(Marks, moved);
    ASSERT_TRUE(fit);
    // Four points, six unknowns: the error is spread, not absorbed.
    EXPECT_GT(fit->residual, 1);
    EXPECT_LT(fit->residual, 8);
}

// Two points cannot fix six unknowns, and collinear points leave the direction across the line
// open. Two equal points give no direction for a similarity, so each fit returns empty.
TEST(AffineFit, RefusesTooFewOrCollinearPoints) {
    const std::vector<PlanePoint> two{{0, 0}, {1, 1}};
    EXPECT_FALSE(FitAffine(two, two));
    const std::vector<PlanePoint> line{{0, 0}, {1, 1}, {2, 2}, {5, 5}};
    EXPECT_FALSE(FitAffine(line, line));
    const std::vector<PlanePoint> same{{3, 3}, {3, 3}};
    EXPECT_FALSE(FitSimilarity(same, same));
}

// A similarity has four unknowns (turn, scale and two shifts), so two marks fix it; it is then
// checked at a third mark it never saw.
TEST(SimilarityFit, RecoversATurnAndScaleFromTwoMarks) {
    const AffineTransform t = Turned(-2.5, 0.21, 23, 1);
    const std::vector<PlanePoint> from{Marks[0], Marks[2]};
    const std::vector<PlanePoint> to{t.Apply(Marks[0]), t.Apply(Marks[2])};
    const auto fit = FitSimilarity(from, to);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->residual, 0, 1e-9);
    const PlanePoint p = fit->transform.Apply(Marks[3]);
    const PlanePoint want = t.Apply(Marks[3]);
    EXPECT_NEAR(p.x, want.x, 1e-9);
    EXPECT_NEAR(p.y, want.y, 1e-9);
}

// An upside-down sheet reports its turn from the half turn: 180 gives 0 and 178.5 gives -1.5.
TEST(SheetPose, ReadsTurnScaleShiftAndHalfTurnOffTheTransform) {
    struct Row {
        double degrees, scale, shiftX, shiftY;
        bool upsideDown;
        double reportedTurn;
    };
    for (const Row& row : {Row{2, 0.95, 10, -5, false, 2}, Row{-4, 1.03, 0, 0, false, -4},
                           Row{180, 1, 3, 4, true, 0}, Row{178.5, 0.97, -6, 2, true, -1.5}}) {
        // Frame to picture: turn and scale about the frame centre, then onto the picture centre.
        const double k = 4.7;
        const PlanePoint frameCentre{200, 250}, pictureCentre{827, 1169};
        AffineTransform t = Turned(row.degrees, row.scale * k, 0, 0);
        const PlanePoint c = t.Apply(frameCentre);
        // The shift is placed after the turn so that the frame centre lands on the picture centre
        // plus the row's shift. For the first row, that is (837, 1164).
        t.c = pictureCentre.x + row.shiftX - c.x;
        t.f = pictureCentre.y + row.shiftY - c.y;
        // The pose divides out k, so a scale of 0.95 times 4.7 is reported as 0.95.
        const SheetPose pose = DescribePose(t, k, frameCentre, pictureCentre);
        EXPECT_EQ(pose.upsideDown, row.upsideDown) << row.degrees;
        EXPECT_NEAR(pose.rotationDegrees, row.reportedTurn, 1e-9) << row.degrees;
        EXPECT_NEAR(pose.scaleX, row.scale, 1e-9);
        EXPECT_NEAR(pose.scaleY, row.scale, 1e-9);
        EXPECT_NEAR(pose.shiftX, row.shiftX, 1e-9);
        EXPECT_NEAR(pose.shiftY, row.shiftY, 1e-9);
    }
}

}  // namespace
}  // namespace marksheet
