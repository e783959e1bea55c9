// The corner-mark finder on drawn pages: turned, scaled, shifted, upside down, a mark missing, and
// decoys (filled boxes, a black bar, a digit) that must never be taken for a mark.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <numbers>

#include "prepare/MarkFinder.h"
#include "tests/prepare/DamagedSheets.h"

namespace marksheet {
namespace {

// Sets the resolution for drawing the page and for turning millimetres into pixels: at 100 dpi one
// millimetre is 100 / 25.4 ≈ 3.94 pixels.
constexpr double Dpi = 100;

const FormLayout& Layout() {
    // Computes the A4 layout on the first call and shares it with every case. std::get throws if
    // ComputeFormLayout yields anything other than a FormLayout, which fails the test rather than
    // drawing a wrong page.
    static const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(Dpi)));
    return layout;
}

// Where a point of the undisturbed page lands on the disturbed picture (as DamageSheet moves it).
PlanePoint Moved(PlanePoint p, const Damage& d, double width, double height) {
    // Converts the rotation from degrees to radians and the shifts from millimetres to pixels,
    // using the same Dpi as the drawn page.
    const double perMm = Dpi / 25.4, turn = d.rotation * std::numbers::pi / 180;
    const double cx = width / 2, cy = height / 2;
    // Scales about the picture's centre, then turns, then shifts. With rotation 180, scale 1 and
    // no shift, (cx + 10, cy) lands at (cx − 10, cy).
    const double x = (p.x - cx) * d.scale, y = (p.y - cy) * d.scale;
    return {cx + d.shiftXMm * perMm + x * std::cos(turn) - y * std::sin(turn),
            cy + d.shiftYMm * perMm + x * std::sin(turn) + y * std::cos(turn)};
}

// Finds the mark's centre in canvas units, then maps it into the undisturbed picture's pixels.
PlanePoint MarkCentreOnPage(const CanvasArea& a) {
    const FormLayout& l = Layout();
    return {l.ToPictureX((a.left + a.right) / 2), l.ToPictureY((a.top + a.bottom) / 2)};
}

// MarkRemoved, DigitForMark, BoxForMark and BlankPage each leave a mark absent, and their cases
// expect no result.
enum class Decoy { None, FilledBoxes, BlackBar, Digit, MarkRemoved, DigitForMark, BoxForMark, BlankPage };

struct FinderCase {
    const char* name;
    Damage damage;
    Decoy decoy = Decoy::None;
    // Whether FindCornerMarks must return a value at all; the count in marks is checked only when
    // it does.
    bool found = true;
    int marks = 4;  // a mark turned or shifted off the picture's edge is missing, not guessed
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const FinderCase& c, std::ostream* os) {
    *os << c.name;
}

QImage DrawPage(Decoy decoy) {
    const FormLayout& l = Layout();
    FormFill fill;
    // Only FilledBoxes inks anything: nine number digits and 100 answers of C. Every other decoy
    // starts from an empty form.
    if (decoy == Decoy::FilledBoxes) fill = {"012345678", std::string(100, 'C')};
    std::vector<FilledBox> boxes = BoxesOf(fill, QColor(0, 0, 0));
    QImage page = DrawFilledForm(l, boxes);
    // Whitens the whole drawn form, so no mark, grid or box is left.
    if (decoy == Decoy::BlankPage) page.fill(Qt::white);
    QPainter painter(&page);
    auto rect = [&](const CanvasArea& a) {
        return QRectF(QPointF(l.ToPictureX(a.left), l.ToPictureY(a.top)),
                      QPointF(l.ToPictureX(a.right), l.ToPictureY(a.bottom)));
    };
    // Every decoy is placed relative to the number grid's bottom-right mark.
    const CanvasArea mark = l.number.bottomRightMark;
    switch (decoy) {
        case Decoy::BlackBar:
            // A thick bar beside the number grid, as wide as a mark is high.
            painter.fillRect(rect({mark.left - 60, mark.top + 20, mark.left - 10, mark.bottom + 20}),
                             Qt::black);
            break;
        case Decoy::Digit: {
            QFont font("DejaVu Sans");
            font.setPixelSize(40);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(rect({mark.left - 40, mark.top - 10, mark.left - 10, mark.bottom + 10}),
                             Qt::AlignCenter, "8");
            break;
        }
        case Decoy::MarkRemoved:
        case Decoy::DigitForMark:
        case Decoy::BoxForMark: {
            // Widens the white patch by 2 pixels on each side, so no anti-aliased rim of the mark
            // survives to be found.
            painter.fillRect(rect(mark).adjusted(-2, -2, 2, 2), Qt::white);
            if (decoy == Decoy::DigitForMark) {
                QFont font("DejaVu Sans");
                // Sizes the glyph at 1.3 times the mark's height, so the digit is at least as
                // large as the mark it replaces.
                font.setPixelSize(static_cast<int>(rect(mark).height() * 1.3));
                font.setBold(true);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(rect(mark).adjusted(-4, -4, 4, 4), Qt::AlignCenter, "4");
            }
            if (decoy == Decoy::BoxForMark) {
                // A filled answer box where the mark belongs: solid, but of a box's size.
                const CanvasArea box = l.answer.Box(1, 2);
                // Centres the box on the mark's own centre, so only its size and shape can tell it
                // apart from a mark.
                const double cx = (mark.left + mark.right) / 2, cy = (mark.top + mark.bottom) / 2;
                painter.fillRect(rect({cx - box.Width() / 2, cy - box.Height() / 2, cx + box.Width() / 2,
                                       cy + box.Height() / 2}),
                                 Qt::black);
            }
            break;
        }
        default:
            break;
    }
    // Ends painting before the image is returned, so every drawn decoy is in the returned page.
    painter.end();
    return page;
}

class MarkFinderCases : public testing::TestWithParam<FinderCase> {};

TEST_P(MarkFinderCases, FindsTheFourMarksWhereTheyLieOrNone) {
    const FinderCase& c = GetParam();
    // Draws, damages and decodes the page, then derives the expected frame from the decoded
    // picture's size alone.
    const QImage picture = DamageSheet(DrawPage(c.decoy), c.damage, Dpi);
    const Picture decoded = ToPicture(picture);
    const std::optional<FormFrame> frame = FrameForPage(decoded.width, decoded.height);
    ASSERT_TRUE(frame);
    const std::optional<FoundMarks> marks = FindCornerMarks(decoded, *frame);
    // Compares presence with found, so a case expecting no marks fails if the finder returns even
    // a partial set.
    ASSERT_EQ(marks.has_value(), c.found);
    if (!marks) return;
    EXPECT_EQ(marks->Count(), c.marks);
    // At 100 dpi this is about 1.97 pixels.
    const double tolerance = 0.5 * Dpi / 25.4;  // half a millimetre
    for (int m = 0; m < CornerMarkCount; ++m) {
        // A mark reported missing has no centre to check, so only found marks are compared.
        if (!marks->found[static_cast<std::size_t>(m)]) continue;
        // The expected centre is the mark's place on the undisturbed page, moved by the same
        // damage the picture received.
        const PlanePoint want = Moved(MarkCentreOnPage(frame->marks[static_cast<std::size_t>(m)]), c.damage,
                                      decoded.width, decoded.height);
        const PlanePoint got = marks->centres[static_cast<std::size_t>(m)];
        EXPECT_NEAR(got.x, want.x, tolerance) << "mark " << m;
        EXPECT_NEAR(got.y, want.y, tolerance) << "mark " << m;
    }
}

// Cases with fewer than four marks lose a mark past the picture's edge. The last few lie beyond
// what the finder accepts and expect no result.
INSTANTIATE_TEST_SUITE_P(
    DrawnPages, MarkFinderCases,
    testing::Values(
        FinderCase{"straight", {}}, FinderCase{"turned_4_5_clockwise", {.rotation = 4.5}},
        FinderCase{"turned_4_5_anticlockwise", {.rotation = -4.5}, Decoy::None, true, 3},
        FinderCase{"upside_down", {.rotation = 180}},
        FinderCase{"upside_down_and_turned_3", {.rotation = 183}},
        FinderCase{"printed_at_91_percent", {.scale = 0.91}},
        FinderCase{"printed_at_104_percent", {.scale = 1.04}},
        FinderCase{"shifted_12_mm_left_and_8_up", {.shiftXMm = -12, .shiftYMm = -8}, Decoy::None, true, 3},
        FinderCase{"shifted_12_mm_right_and_8_down", {.shiftXMm = 12, .shiftYMm = 8}, Decoy::None, true, 2},
        FinderCase{"shifted_4_mm_and_turned_3", {.rotation = 3, .shiftXMm = 4, .shiftYMm = 4}},
        FinderCase{"blurred_turned_scaled", {.rotation = -2, .scale = 0.95, .blurMm = 0.3}},
        FinderCase{"every_box_filled", {}, Decoy::FilledBoxes},
        FinderCase{"black_bar_beside_a_mark", {.rotation = 1}, Decoy::BlackBar},
        FinderCase{"digit_beside_a_mark", {}, Decoy::Digit},
        FinderCase{"mark_torn_off", {}, Decoy::MarkRemoved, false},
        FinderCase{"digit_where_a_mark_belongs", {}, Decoy::DigitForMark, false},
        FinderCase{"filled_box_where_a_mark_belongs", {}, Decoy::BoxForMark, false},
        FinderCase{"blank_page", {}, Decoy::BlankPage, false},
        FinderCase{"turned_9_degrees", {.rotation = 9}, Decoy::None, false},
        FinderCase{"printed_at_84_percent", {.scale = 0.84}, Decoy::None, false}),
    [](const testing::TestParamInfo<FinderCase>& info) { return std::string(info.param.name); });

// A sheet shifted past its printed rim loses a mark off the picture's edge: the other three still
// place it, and the fourth is reported missing, not guessed from a blob.
TEST(MarkFinder, AMarkShiftedOffThePictureLeavesThree) {
    // A 9 mm shift right is about 35 pixels at 100 dpi.
    const Damage shift{.shiftXMm = 9};
    const Picture decoded = ToPicture(DamageSheet(DrawPage(Decoy::None), shift, Dpi));
    const std::optional<FormFrame> frame = FrameForPage(decoded.width, decoded.height);
    ASSERT_TRUE(frame);
    const std::optional<FoundMarks> marks = FindCornerMarks(decoded, *frame);
    ASSERT_TRUE(marks);
    // Requires at least two marks found and fewer than all of them.
    EXPECT_GE(marks->Count(), 2);
    EXPECT_LT(marks->Count(), CornerMarkCount);
    // The shift is to the right, so the left-hand number mark stays on the picture and must be
    // found.
    EXPECT_TRUE(marks->found[static_cast<int>(GridCorner::NumberTopLeft)]);
}

}  // namespace
}  // namespace marksheet
