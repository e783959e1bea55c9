// Pages photographed on a desk: the page anywhere in a larger picture, at any turn and a camera's
// slant, read exactly through the batch reader's sheet reading; a page too small in its picture or
// with a mark outside it flagged, never read wrong in silence.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <cmath>
#include <random>

#include "batch/ReadSheet.h"
#include "batch/ResultFormat.h"
#include "tests/prepare/DamagedSheets.h"
#include "tools/form/FormPainter.h"

namespace marksheet {
namespace {

enum class Desk { DarkWood, WhiteTable, RuledNotebook };

struct PhotoCase {
    const char* name;
    int width = 2000, height = 1500;  // the picture
    // Where the page's top-left, top-right, bottom-right and bottom-left corners land, as shares of
    // the picture's width and height.
    std::array<QPointF, 4> corners;
    Desk desk = Desk::DarkWood;
    bool exact = true;      // false: beyond what a photo may be, must be flagged instead
    const char* says = "";  // a warning the flag must carry
    // The lens's barrel: a point at the picture's corner drawn this share nearer its centre, others by
    // the square of their distance.
    double barrel = 0;
    double covered = 1;     // of each filled box, by the ink
    bool wipeMark = false;  // the answer grid's bottom-right mark wiped out whole, as a copier's streak does
};
void PrintTo(const PhotoCase& c, std::ostream* os) {
    *os << c.name;
}

FormFill Fill(unsigned seed) {
    std::mt19937 random(seed);
    FormFill fill;
    for (int i = 0; i < NumberColumns; ++i) fill.number += static_cast<char>('0' + random() % 10);
    for (int q = 0; q < 60; ++q) fill.answers += random() % 6 == 0 ? '.' : "ABCDE"[random() % 5];
    fill.answers.resize(QuestionCount, '.');
    return fill;
}

// A desk of the kind, its grain or rules drawn at random from a fixed seed.
QImage DeskPicture(int width, int height, Desk desk) {
    QImage picture(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (desk) {
        case Desk::DarkWood:
            picture.fill(QColor(105, 72, 45));
            // Grain: long dark streaks across the desk, a few pixels wide.
            for (int i = 0; i < 120; ++i) {
                const double y = random() % height;
                painter.setPen(QPen(QColor(70, 45, 28), 1 + random() % 4));
                painter.drawLine(QPointF(0, y), QPointF(width, y + static_cast<int>(random() % 60) - 30));
            }
            break;
        case Desk::WhiteTable:
            picture.fill(QColor(232, 230, 226));
            break;
        case Desk::RuledNotebook:
            picture.fill(QColor(245, 245, 240));
            painter.setPen(QPen(QColor(120, 150, 200), 2));
            for (int y = 40; y < height; y += 36) painter.drawLine(0, y, width, y);
            // Handwriting on the notebook: short dark strokes and small filled blots.
            painter.setPen(QPen(QColor(20, 20, 60), 3));
            for (int i = 0; i < 300; ++i) {
                const QPointF at(random() % width, random() % height);
                painter.drawLine(
                    at, at + QPointF(static_cast<int>(random() % 30), static_cast<int>(random() % 20) - 10));
            }
            painter.setBrush(QColor(20, 20, 60));
            for (int i = 0; i < 40; ++i) painter.drawRect(QRectF(random() % width, random() % height, 9, 9));
            break;
    }
    return picture;
}

// The page as the camera saw it: drawn through the view onto the desk, then with the light falling
// off toward the picture's corners.
QImage Photograph(const QImage& page, const PhotoCase& c) {
    QImage picture = DeskPicture(c.width, c.height, c.desk);
    QPolygonF from(QRectF(0, 0, page.width(), page.height())), to;
    for (const QPointF& share : c.corners) to << QPointF(share.x() * c.width, share.y() * c.height);
    from.removeLast();  // QPolygonF(QRectF) closes its polygon: its four corners are wanted
    QTransform view;
    if (!QTransform::quadToQuad(from, to, view)) return picture;
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(view);
        painter.drawImage(QPointF(0, 0), page);
    }
    const double cx = c.width / 2.0, cy = c.height / 2.0, reach = std::hypot(cx, cy);
    if (c.barrel > 0) {
        // Each picture pixel shows the flat view's point a little farther out (nearest pixel).
        const QImage flat = picture;
        for (int y = 0; y < c.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < c.width; ++x) {
                const double r2 = (std::pow(x + 0.5 - cx, 2) + std::pow(y + 0.5 - cy, 2)) / (reach * reach);
                const double out = 1 + c.barrel * r2;
                const int sx = static_cast<int>(cx + (x + 0.5 - cx) * out),
                          sy = static_cast<int>(cy + (y + 0.5 - cy) * out);
                row[x] = flat.valid(sx, sy) ? flat.pixel(sx, sy) : qRgb(0, 0, 0);
            }
        }
    }
    for (int y = 0; y < c.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < c.width; ++x) {
            const double light = 1 - 0.3 * std::pow(std::hypot(x - cx, y - cy) / reach, 2);
            const QRgb p = row[x];
            row[x] = qRgb(static_cast<int>(qRed(p) * light), static_cast<int>(qGreen(p) * light),
                          static_cast<int>(qBlue(p) * light));
        }
    }
    return picture;
}

std::span<const std::uint8_t> Bytes(const QByteArray& b) {
    return {reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())};
}

class PhotographedPageCases : public testing::TestWithParam<PhotoCase> {};

TEST_P(PhotographedPageCases, ReadExactlyOrFlagged) {
    const PhotoCase& c = GetParam();
    const FormFill fill = Fill(11);
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(150)));
    QImage page =
        DrawFilledForm(layout, BoxesOf(fill, Qt::black, c.covered)).convertToFormat(QImage::Format_RGB32);
    if (c.wipeMark) {
        const CanvasArea& mark = layout.answer.bottomRightMark;
        QPainter painter(&page);
        painter.fillRect(QRectF(QPointF(layout.ToPictureX(mark.left), layout.ToPictureY(mark.top)),
                                QPointF(layout.ToPictureX(mark.right), layout.ToPictureY(mark.bottom)))
                             .adjusted(-3, -3, 3, 3),
                         Qt::white);
    }
    const QByteArray jpeg = EncodeJpeg(Photograph(page, c), 90);
    const SheetResult r = ReadSheet(SheetBytes{c.name, Bytes(jpeg)}, {.prepare = PrepareMode::Auto});
    ASSERT_EQ(r.status, SheetStatus::Ok);
    const ExpectedReading expected = ExpectReading(fill);
    if (c.exact) {
        EXPECT_TRUE(r.prepared);
        EXPECT_EQ(r.number, expected.number) << WarningList(r);
        EXPECT_EQ(r.answers, expected.answers) << WarningList(r);
        // An exact reading may still carry what a person should look at (a mark not found).
        EXPECT_EQ(WarningList(r), c.says);
    } else {
        EXPECT_NE(WarningList(r), "") << "read as " << r.number << " " << r.answers;
        EXPECT_NE(WarningList(r).find(c.says), std::string::npos) << WarningList(r);
    }
}

// Corner places (shares of the picture) for a page whose long side takes `share` of the picture's
// height, turned by `degrees` about the picture's centre, its far (top) edge narrowed by `slant`.
std::array<QPointF, 4> View(double width, double height, double share, double degrees, double slant = 0,
                            QPointF centre = {0.5, 0.5}) {
    const double h = share * height, w = h * 210 / 297;
    const std::array<QPointF, 4> flat{QPointF(-w / 2 * (1 - slant), -h / 2),
                                      QPointF(w / 2 * (1 - slant), -h / 2), QPointF(w / 2, h / 2),
                                      QPointF(-w / 2, h / 2)};
    const double r = degrees * M_PI / 180;
    std::array<QPointF, 4> shares;
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF p = flat[i];
        const QPointF turned(p.x() * std::cos(r) - p.y() * std::sin(r),
                             p.x() * std::sin(r) + p.y() * std::cos(r));
        shares[i] = QPointF(centre.x() + turned.x() / width, centre.y() + turned.y() / height);
    }
    return shares;
}

INSTANTIATE_TEST_SUITE_P(
    OnADesk, PhotographedPageCases,
    testing::Values(
        PhotoCase{"upright_page_in_a_landscape_picture", 2000, 1500, View(2000, 1500, 0.9, 1.5)},
        PhotoCase{"camera_held_sideways_page_turned_90", 2000, 1500, View(2000, 1500, 0.95, 90),
                  Desk::WhiteTable},
        PhotoCase{"page_turned_270_on_a_notebook", 2000, 1500, View(2000, 1500, 0.9, 270),
                  Desk::RuledNotebook},
        PhotoCase{"upside_down_in_a_portrait_picture", 1500, 2000, View(1500, 2000, 0.85, 180.5)},
        PhotoCase{"turned_33_degrees", 2000, 2000, View(2000, 2000, 0.75, 33), Desk::WhiteTable},
        PhotoCase{"slanted_far_edge_a_fifth_narrower", 1500, 2000, View(1500, 2000, 0.85, -2, 0.2)},
        PhotoCase{"slanted_and_turned_on_a_notebook", 2000, 2000, View(2000, 2000, 0.8, 140, 0.15),
                  Desk::RuledNotebook},
        PhotoCase{"page_at_two_fifths_off_centre", 3000, 4000, View(3000, 4000, 0.42, 12, 0.05, {0.35, 0.6})},
        // A lens's barrel bends the page between its corner marks; the boxes filled in part.
        PhotoCase{"barrel_of_two_percent", 2000, 1500, View(2000, 1500, 0.95, 90), Desk::WhiteTable, true, "",
                  0.02, 0.6},
        PhotoCase{"barrel_off_centre_and_slanted", 2000, 2000, View(2000, 2000, 0.75, 8, 0.1, {0.42, 0.55}),
                  Desk::DarkWood, true, "", 0.025, 0.6},
        // A hand that fills each box by a third: on a photo, a third measures down to a fifth, counted
        // against the sheet's own marks. A quarter is too little to tell from a stray line: flagged.
        PhotoCase{"boxes_filled_a_third", 2000, 1500, View(2000, 1500, 0.8, 94, 0.1), Desk::WhiteTable, true,
                  "", 0.015, 0.3},
        PhotoCase{"boxes_filled_a_quarter", 2000, 1500, View(2000, 1500, 0.8, 94, 0.1), Desk::WhiteTable,
                  false, "weak_mark", 0.015, 0.25},
        // Beyond: a page a fifth of the picture (its boxes a few pixels), and one with a corner mark
        // outside the picture.
        PhotoCase{"page_a_fifth_of_the_picture", 3000, 4000, View(3000, 4000, 0.2, 4), Desk::DarkWood, false},
        // A mark outside the picture: the page is placed on the other three and its boxes, and flagged
        // for the mark and the boxes off the picture.
        PhotoCase{"a_mark_outside_the_picture", 1500, 2000, View(1500, 2000, 0.95, 0, 0, {0.5, 0.35}),
                  Desk::DarkWood, false, "corner_missing:number_top_left"},
        // A mark wiped out whole: read on the other three and the filled boxes, the mark named.
        PhotoCase{.name = "a_mark_wiped_out",
                  .width = 2000,
                  .height = 1500,
                  .corners = View(2000, 1500, 0.85, 93, 0.12),
                  .desk = Desk::WhiteTable,
                  .says = "corner_missing:answer_bottom_right",
                  .wipeMark = true},
        // Found, but its far side has fewer than two pixels a canvas pixel: its boxes are not judged.
        PhotoCase{"page_too_small_in_a_small_picture", 1200, 1600, View(1200, 1600, 0.4, 3, 0.1),
                  Desk::WhiteTable, false, "photo_too_small"}),
    [](const testing::TestParamInfo<PhotoCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marksheet
