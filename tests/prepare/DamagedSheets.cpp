// Filled forms in any ink, disturbed as printing and scanning would.
#include "tests/prepare/DamagedSheets.h"

#include <QPainter>

#include "tools/form/FormPainter.h"

namespace marksheet {

// Digit boxes use column = position from 1 and row = digit + 1, so "305" gives (1,4), (2,1),
// (3,6). Answers outside A..E, such as '.', get no box, and A maps to option row 2.
std::vector<FilledBox> BoxesOf(const FormFill& fill, QColor ink, double covered) {
    std::vector<FilledBox> boxes;
    for (std::size_t c = 0; c < fill.number.size(); ++c)
        boxes.push_back({true, static_cast<int>(c) + 1, fill.number[c] - '0' + 1, ink, covered});
    for (std::size_t q = 0; q < fill.answers.size(); ++q) {
        const char a = fill.answers[q];
        if (a < 'A' || a > 'E') continue;
        const int question = static_cast<int>(q) + 1;
        boxes.push_back(
            {false, AnswerGridColumn(question), AnswerGridRow(question, a - 'A' + 2), ink, covered});
    }
    return boxes;
}

// Only the box's width is scaled by `covered`, measured from its left edge; the full height is
// always filled, and canvas units are converted to picture pixels.
QImage DrawFilledForm(const FormLayout& layout, const std::vector<FilledBox>& boxes) {
    QImage image = RenderForm(layout, FormFill{});
    QPainter painter(&image);
    for (const FilledBox& b : boxes) {
        const GridForm& grid = b.numberGrid ? layout.number : layout.answer;
        const CanvasArea a = grid.Box(b.column, b.row);
        const QRectF r(
            QPointF(layout.ToPictureX(a.left), layout.ToPictureY(a.top)),
            QPointF(layout.ToPictureX(a.left + a.Width() * b.covered), layout.ToPictureY(a.bottom)));
        painter.fillRect(r, b.ink);
    }
    // The painter is ended so all painting is finished before the image is returned.
    painter.end();
    return image;
}

QImage DamageSheet(const QImage& sheet, Damage damage, double dpi) {
    // `damage` is a copy, so whatever dpi the caller put in it is replaced by the sheet's dpi, and
    // the caller's value stays unchanged.
    damage.dpi = dpi;
    return ScanOf(sheet, damage);
}

Picture ToPicture(const QImage& image) {
    // Converting first makes every scanline a row of QRgb words; red lands in the low byte, so
    // qRgb(0x11, 0x22, 0x33) becomes 0x332211.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    Picture picture{rgb.width(), rgb.height(), {}};
    picture.pixels.resize(static_cast<std::size_t>(rgb.width()) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            picture.pixels[static_cast<std::size_t>(y) * rgb.width() + x] =
                static_cast<CanvasColour>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
        }
    }
    return picture;
}

}  // namespace marksheet
