// The straightened view: a sheet scanned turned, shifted, scaled or upside down comes back straight,
// each spot of the paper where the form puts it, in its own colour.
#include <gtest/gtest.h>

#include <QPainter>
#include <cstring>

#include "prepare/SheetPreparation.h"
#include "prepare/StraightView.h"
#include "tests/prepare/DamagedSheets.h"

namespace marksheet {
namespace {

// Red squares printed at these places of the page (millimetres): near two opposite corners, where a
// wrong turn or scale moves them most, and in the name field. Red stays out of the readers' way (the
// preparation judges the red channel) and cannot be taken for anything the form prints.
struct Spot {
    double xMm, yMm;
};
constexpr Spot Spots[] = {{25, 30}, {185, 275}, {60, 70}};
constexpr double SpotMm = 4;

struct ViewCase {
    const char* name;
    Damage damage;
    double dpi;
};
void PrintTo(const ViewCase& c, std::ostream* os) {
    *os << c.name;
}

ViewSource HeldColours(const Picture& picture) {
    ViewSourceRows rows;
    rows.Begin(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(rows.RowBuffer(y), picture.pixels.data() + static_cast<std::size_t>(y) * picture.width,
                    sizeof(CanvasColour) * static_cast<std::size_t>(picture.width));
        rows.RowDone(y);
    }
    return *rows.Take();
}

// The centre of the red pixels within a window of the view around a point.
std::optional<PlanePoint> RedCentre(const StraightView& view, PlanePoint around, int reach) {
    double sx = 0, sy = 0, n = 0;
    for (int y = std::max(0, static_cast<int>(around.y) - reach);
         y < std::min(view.height, static_cast<int>(around.y) + reach); ++y)
        for (int x = std::max(0, static_cast<int>(around.x) - reach);
             x < std::min(view.width, static_cast<int>(around.x) + reach); ++x) {
            const CanvasColour c = view.pixels[static_cast<std::size_t>(y) * view.width + x];
            const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            if (r > 180 && g < 90 && b < 90) sx += x + 0.5, sy += y + 0.5, ++n;
        }
    if (n == 0) return std::nullopt;
    return PlanePoint{sx / n, sy / n};
}

class StraightViewCases : public testing::TestWithParam<ViewCase> {};

TEST_P(StraightViewCases, PutsEachSpotOfThePaperWhereTheFormPutsIt) {
    const ViewCase& c = GetParam();
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(c.dpi)));
    QImage page = DrawFilledForm(layout, {});
    {
        QPainter painter(&page);
        const double perMm = c.dpi / 25.4;
        for (const Spot& s : Spots)
            painter.fillRect(QRectF((s.xMm - SpotMm / 2) * perMm, (s.yMm - SpotMm / 2) * perMm,
                                    SpotMm * perMm, SpotMm * perMm),
                             QColor(230, 20, 20));
    }
    const Picture picture = ToPicture(DamageSheet(page, c.damage, c.dpi));
    const PreparationResult result = PrepareSheet(picture, 0x00EFEFEF);
    ASSERT_TRUE(std::holds_alternative<PreparedSheet>(result));
    const PreparedSheet& sheet = std::get<PreparedSheet>(result);

    const StraightView view = RenderStraightView(HeldColours(picture), sheet.pictureToCanvas, sheet.layout);
    // A4 at the view's resolution.
    EXPECT_EQ(view.width, 1240);
    EXPECT_EQ(view.height, 1754);
    ASSERT_EQ(view.pixels.size(), static_cast<std::size_t>(view.width) * view.height);
    const double viewPerMm = StraightViewDpi / 25.4;
    for (const Spot& s : Spots) {
        const PlanePoint expected{s.xMm * viewPerMm, s.yMm * viewPerMm};
        const std::optional<PlanePoint> found = RedCentre(view, expected, 40);
        ASSERT_TRUE(found) << "spot at " << s.xMm << ", " << s.yMm << " mm";
        EXPECT_NEAR(found->x, expected.x, 2) << "spot at " << s.xMm << ", " << s.yMm << " mm";
        EXPECT_NEAR(found->y, expected.y, 2) << "spot at " << s.xMm << ", " << s.yMm << " mm";
    }
    // The canvas's coordinates carried onto the view land on the same place: a grid drawn from the
    // readers' canvas lies on the boxes of the view.
    const CanvasArea box = layout.answer.Box(1, 2);
    const PlanePoint onView = view.FromCanvas({box.left, box.top});
    EXPECT_NEAR(onView.x, layout.ToPictureX(box.left) * StraightViewDpi / c.dpi, 1);
    EXPECT_NEAR(onView.y, layout.ToPictureY(box.top) * StraightViewDpi / c.dpi, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, StraightViewCases,
    testing::Values(ViewCase{"turned_4_degrees", {.rotation = 4}, 150},
                    ViewCase{"turned_back_and_shifted_at_300_dpi",
                             {.rotation = -2.5, .shiftXMm = 4, .shiftYMm = -3},
                             300},
                    ViewCase{"scaled_down_at_200_dpi", {.rotation = 1, .scale = 0.96}, 200},
                    ViewCase{"upside_down", {.rotation = 1.5, .upsideDown = true}, 150}),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST(StraightView, LeavesThePaperWhiteWhereThePictureShowsNone) {
    // A picture of the page's top half alone: the view's lower half has nothing to show.
    ViewSource half{.sourceWidth = 100,
                    .sourceHeight = 100,
                    .factor = 1,
                    .width = 100,
                    .height = 100,
                    .pixels = std::vector<CanvasColour>(100 * 100, 0x00000000)};
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(150)));
    // The picture's pixels laid over the top-left of the page, one picture pixel per page pixel.
    AffineTransform pictureToCanvas{.a = 1 / layout.pixelsPerCanvasX,
                                    .b = 0,
                                    .c = static_cast<double>(layout.placement.x),
                                    .d = 0,
                                    .e = 1 / layout.pixelsPerCanvasY,
                                    .f = static_cast<double>(layout.placement.y)};
    const StraightView view = RenderStraightView(half, ProjectiveTransform::FromAffine(pictureToCanvas), layout);
    ASSERT_EQ(view.width, 1240);
    EXPECT_EQ(view.pixels[static_cast<std::size_t>(50) * view.width + 50], 0x00000000u);
    EXPECT_EQ(view.pixels[static_cast<std::size_t>(150) * view.width + 50], 0x00FFFFFFu);
    EXPECT_EQ(view.pixels[static_cast<std::size_t>(50) * view.width + 150], 0x00FFFFFFu);
}

TEST(StraightView, HeldPictureIsTheMeanOfEachBlock) {
    // A picture twice the view's shortest side is held at half size; the odd column is dropped.
    const int width = 2 * 1240 + 1;
    ViewSourceRows rows;
    rows.Begin(width, 2 * 1240);
    for (int y = 0; y < 4; ++y) {
        CanvasColour* row = rows.RowBuffer(y);
        for (int x = 0; x < width; ++x) row[x] = (x + y) % 2 ? 0x00FF0000 : 0x000000FF;  // blue, red
        rows.RowDone(y);
    }
    const std::optional<ViewSource> held = rows.Take();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->factor, 2);
    EXPECT_EQ(held->width, 1240);
    // Each block: two red, two blue pixels.
    EXPECT_EQ(held->pixels[0], 0x00800080u);
    EXPECT_EQ(held->pixels[static_cast<std::size_t>(held->width) + 5], 0x00800080u);
}

}  // namespace
}  // namespace marksheet
