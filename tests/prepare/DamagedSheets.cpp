// Filled forms in any ink, disturbed as printing and scanning would.
#include "tests/prepare/DamagedSheets.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>

#include "tools/form/FormPainter.h"

namespace marksheet {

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
    painter.end();
    return image;
}

QImage DamageSheet(const QImage& sheet, const Damage& damage, double dpi) {
    QImage out(sheet.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QPointF centre(sheet.width() / 2.0, sheet.height() / 2.0);
    const double perMm = dpi / 25.4;
    painter.translate(centre + QPointF(damage.shiftXMm * perMm, damage.shiftYMm * perMm));
    painter.rotate(damage.turnDegrees);
    painter.scale(damage.scale, damage.scale);
    painter.translate(-centre);
    painter.drawImage(QPointF(0, 0), sheet);
    painter.end();
    if (damage.blurRadius <= 0) return out;
    // A separable box blur, as a scanner slightly out of focus.
    const int r = damage.blurRadius, w = out.width(), h = out.height();
    std::vector<QRgb> from(static_cast<std::size_t>(w) * h), to(from.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(out.constScanLine(y)), w,
                    &from[static_cast<std::size_t>(y) * w]);
    auto pass = [&](std::vector<QRgb>& src, std::vector<QRgb>& dst, int step, int length, int lines,
                    int lineStep) {
        for (int l = 0; l < lines; ++l) {
            const std::size_t base = static_cast<std::size_t>(l) * lineStep;
            for (int i = 0; i < length; ++i) {
                int rs = 0, gs = 0, bs = 0, n = 0;
                for (int d = -r; d <= r; ++d) {
                    const int j = std::clamp(i + d, 0, length - 1);
                    const QRgb p = src[base + static_cast<std::size_t>(j) * step];
                    rs += qRed(p), gs += qGreen(p), bs += qBlue(p), ++n;
                }
                dst[base + static_cast<std::size_t>(i) * step] = qRgb(rs / n, gs / n, bs / n);
            }
        }
    };
    pass(from, to, 1, w, h, w);
    pass(to, from, w, h, w, 1);
    for (int y = 0; y < h; ++y)
        std::copy_n(&from[static_cast<std::size_t>(y) * w], w, reinterpret_cast<QRgb*>(out.scanLine(y)));
    return out;
}

Picture ToPicture(const QImage& image) {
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
