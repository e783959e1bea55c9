// Damaged answer sheets: filling with real inks, the scanner's geometry and its picture faults.
#include "tests/accuracy/SheetDamage.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

#include "form/FormPaper.h"
#include "tests/accuracy/SheetPhoto.h"
#include "tests/form/FormRoundTrip.h"
#include "tools/form/FormPainter.h"

namespace marksheet {

namespace {

// Every corner mark and every box stays at least this far inside the scanned picture: what the
// scanner cut off can be read by nobody, and is no test of the reader. On A4 the side marks lie only
// 6.5 and 8 mm inside the paper and the last row of boxes 4 mm above its lower edge, so wide shifts
// are drawn in the directions that keep them.
constexpr double KeepInsideMm = 2.0;
// An erased answer keeps this share of its ink's darkness: faint, well lighter than the marks.
constexpr double ErasedDarkness = 0.25;

struct InkColour {
    int r, g, b;
};

// How one box's ink is laid down.
struct InkStyle {
    InkColour colour;
    bool grain = false;  ///< pencil: uneven, with paper showing through
};

InkStyle StyleFor(InkKind ink, int level, std::mt19937& random) {
    switch (ink) {
        case InkKind::Black:
            return {.colour = {0, 0, 0}};
        case InkKind::Grey:
            return {.colour = {level, level, level}};
        case InkKind::Blue: {
            // Ballpoint blue as scanners see it: red lowest, blue highest.
            std::uniform_int_distribution<int> red(25, 60), green(45, 80), blue(130, 175);
            return {.colour = {red(random), green(random), blue(random)}};
        }
        case InkKind::Pencil:
        case InkKind::Mixed:
            return {.colour = {level, level, level + 4}, .grain = true};
    }
    return {.colour = {0, 0, 0}};
}

// The lighter trace an eraser leaves of a style.
InkStyle Erased(InkStyle style) {
    auto fade = [](int c) { return static_cast<int>(std::lround(255 - (255 - c) * ErasedDarkness)); };
    style.colour = {fade(style.colour.r), fade(style.colour.g), fade(style.colour.b)};
    return style;
}

// Ink over paper and print: each channel multiplies (ink absorbs light; it never lightens).
void Absorb(QRgb& pixel, int r, int g, int b) {
    pixel = qRgb(qRed(pixel) * r / 255, qGreen(pixel) * g / 255, qBlue(pixel) * b / 255);
}

// Fills the part of a box a hurried hand covers: a blob in the middle, the left part or the lower
// part, `coverage` of its area. Pencil varies per pixel and leaves about one pixel in six unmarked.
void FillBox(QImage& image, const QRectF& box, double coverage, const InkStyle& style, std::mt19937& random) {
    QRectF part = box;
    if (coverage < 1.0) {
        switch (random() % 3) {
            case 0: {
                const double side = std::sqrt(coverage);
                const QSizeF size(box.width() * side, box.height() * side);
                part = QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
                break;
            }
            case 1:
                part.setWidth(box.width() * coverage);
                break;
            default:
                part.setTop(box.bottom() - box.height() * coverage);
                break;
        }
    }
    std::normal_distribution<double> grain(0, 22);
    std::uniform_int_distribution<int> gap(0, 5);
    const int x0 = std::max(0, static_cast<int>(std::floor(part.left())));
    const int x1 = std::min(image.width() - 1, static_cast<int>(std::ceil(part.right())));
    const int y0 = std::max(0, static_cast<int>(std::floor(part.top())));
    const int y1 = std::min(image.height() - 1, static_cast<int>(std::ceil(part.bottom())));
    for (int y = y0; y <= y1; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = x0; x <= x1; ++x) {
            // Share of the pixel inside the part, so edges are antialiased as a scanner sees them.
            const double cover =
                std::clamp(std::min(x + 1.0, part.right()) - std::max<double>(x, part.left()), 0.0, 1.0) *
                std::clamp(std::min(y + 1.0, part.bottom()) - std::max<double>(y, part.top()), 0.0, 1.0);
            if (cover <= 0) continue;
            double r = style.colour.r, g = style.colour.g, b = style.colour.b;
            if (style.grain) {
                if (gap(random) == 0) continue;
                const double d = grain(random);
                r += d, g += d, b += d;
            }
            auto mix = [cover](double c) {
                return static_cast<int>(std::lround(std::clamp(255 - (255 - c) * cover, 0.0, 255.0)));
            };
            Absorb(line[x], mix(r), mix(g), mix(b));
        }
    }
}

QRectF PictureRect(const FormLayout& layout, const CanvasArea& area) {
    return QRectF(QPointF(layout.ToPictureX(area.left), layout.ToPictureY(area.top)),
                  QPointF(layout.ToPictureX(area.right), layout.ToPictureY(area.bottom)));
}

// ---- How paper, printers, copiers and scanners fail ----
//
// Light is multiplied: a shadow lets less light reach the paper and everything on it, toner and ink
// absorb part of what reaches them. Missing toner lightens what was printed toward the paper.

struct PixelRange {
    int x0, x1, y0, y1;
};
PixelRange Clip(const QImage& image, double x0, double y0, double x1, double y1) {
    return {std::max(0, static_cast<int>(std::floor(x0))), std::min(image.width() - 1, static_cast<int>(std::ceil(x1))),
            std::max(0, static_cast<int>(std::floor(y0))), std::min(image.height() - 1, static_cast<int>(std::ceil(y1)))};
}

void Dim(QRgb& p, double light) {
    light = std::clamp(light, 0.0, 1.0);
    p = qRgb(static_cast<int>(qRed(p) * light), static_cast<int>(qGreen(p) * light),
             static_cast<int>(qBlue(p) * light));
}

// Light over the whole picture through a function of the pixel's place (a shadow, a fold).
template <typename LightAt>
void Shade(QImage& image, LightAt lightAt) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double light = lightAt(x + 0.5, y + 0.5);
            if (light < 1) Dim(line[x], light);
        }
    }
}

double Smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Distance from one of the picture's sides, inward: 0 left, 1 top, 2 right, 3 bottom.
double FromSide(const QImage& image, int side, double x, double y) {
    switch (side) {
        case 0:
            return x;
        case 1:
            return y;
        case 2:
            return image.width() - x;
        default:
            return image.height() - y;
    }
}

// A sheet lifted off the glass along one side (a fold, a book's spine, a curled edge): the light
// falls off softly toward that side, darkness at the edge itself.
void SoftShadow(QImage& image, double darkness, double perMm, std::mt19937& random) {
    std::uniform_real_distribution<double> width(25, 50);
    const int side = static_cast<int>(random() % 4);
    const double reach = width(random) * perMm;
    Shade(image, [&](double x, double y) {
        const double d = FromSide(image, side, x, y);
        if (d >= reach) return 1.0;
        const double t = 1 - d / reach;
        return 1 - darkness * t * t;
    });
}

// A hard-edged shadow over part of the page (a scanner lid left open, a hand, a ruler): a straight
// edge slightly aslant, blurred by a millimetre or so, a little darker toward the side it covers.
void SharpShadow(QImage& image, double darkness, double perMm, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    const int side = static_cast<int>(random() % 4);
    const double across = (side % 2 == 0) ? image.width() : image.height();
    const double along = (side % 2 == 0) ? image.height() : image.width();
    const double depth = (0.15 + 0.3 * unit(random)) * across;
    const double slope = std::tan((unit(random) - 0.5) * 0.5);  // up to about 14 degrees
    const double softness = (0.3 + 1.2 * unit(random)) * perMm;
    Shade(image, [&](double x, double y) {
        const double d = FromSide(image, side, x, y);
        const double a = (side % 2 == 0) ? y : x;
        const double edge = depth + slope * (a - along / 2);
        const double inside = Smoothstep(-softness, softness, edge - d);
        return 1 - inside * darkness * (0.85 + 0.15 * std::clamp(1 - d / std::max(edge, 1.0), 0.0, 1.0));
    });
}

// A sheet folded and flattened again: a thin dark crease, a shadow falling from it to one side and a
// fainter one to the other.
void FoldShadow(QImage& image, double darkness, double perMm, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    const bool across = random() % 3 != 0;  // most folds run across the page
    const double length = across ? image.height() : image.width();
    const double at = (0.3 + 0.4 * unit(random)) * length;
    const double slope = (unit(random) - 0.5) * 0.04;
    const double crease = (0.15 + 0.2 * unit(random)) * perMm;
    const double fall = (3 + 6 * unit(random)) * perMm;
    const double sign = random() % 2 ? 1 : -1;
    Shade(image, [&](double x, double y) {
        const double along = across ? x : y, place = across ? y : x;
        const double d = sign * (place - (at + slope * (along - (across ? image.width() : image.height()) / 2.0)));
        double light = 1;
        if (std::abs(d) < crease) light *= 1 - 0.6 * darkness;
        light *= d >= 0 ? 1 - darkness * std::exp(-d / fall) : 1 - 0.35 * darkness * std::exp(d / (fall / 2));
        return light;
    });
}

// A small round spot of toner or ink, antialiased at its rim.
void Spot(QImage& image, double cx, double cy, double radius, int level) {
    const PixelRange r = Clip(image, cx - radius - 1, cy - radius - 1, cx + radius + 1, cy + radius + 1);
    for (int y = r.y0; y <= r.y1; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.x0; x <= r.x1; ++x) {
            const double cover = std::clamp(radius + 0.5 - std::hypot(x + 0.5 - cx, y + 0.5 - cy), 0.0, 1.0);
            if (cover > 0) Dim(line[x], 1 - cover * (1 - level / 255.0));
        }
    }
}

// Clouds of toner specks (a dirty drum, a worn copier): within each cloud, specks of a tenth of a
// millimetre or two cover `density` of the paper at its middle, thinning toward its rim; a few larger
// flecks among them.
void TonerSpeckle(QImage& image, const FormLayout& layout, double density, double perMm, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    const QRectF page = PictureRect(layout, layout.printable);
    const int clouds = 2 + static_cast<int>(random() % 3);
    for (int c = 0; c < clouds; ++c) {
        const double cx = page.left() + unit(random) * page.width(), cy = page.top() + unit(random) * page.height();
        const double rx = (15 + 30 * unit(random)) * perMm, ry = (15 + 30 * unit(random)) * perMm;
        const double meanRadius = 0.08 * perMm;
        const double specks = density * M_PI * rx * ry * 0.5 / (M_PI * meanRadius * meanRadius);
        for (int i = 0; i < static_cast<int>(specks); ++i) {
            // Uniform in the ellipse, kept with the cloud's falloff.
            const double a = 2 * M_PI * unit(random), rr = std::sqrt(unit(random));
            if (unit(random) > 1 - rr * rr) continue;
            const double radius = std::max(0.45, (0.04 + 0.08 * unit(random)) * perMm);
            Spot(image, cx + rx * rr * std::cos(a), cy + ry * rr * std::sin(a), radius,
                 static_cast<int>(20 + 90 * unit(random)));
        }
        for (int i = 0; i < 3; ++i) {
            const double a = 2 * M_PI * unit(random), rr = std::sqrt(unit(random));
            Spot(image, cx + rx * rr * std::cos(a), cy + ry * rr * std::sin(a), (0.12 + 0.12 * unit(random)) * perMm,
                 static_cast<int>(20 + 60 * unit(random)));
        }
    }
}

// Streaks of a starved toner cartridge: bands along the feed direction (and some across) where the
// printed dark is thin, each crossing one of the corner marks.
void LowInkStreaks(QImage& image, const FormLayout& layout, int count, double perMm, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    const std::array<CanvasArea, 4> marks{layout.number.topLeftMark, layout.number.bottomRightMark,
                                          layout.answer.topLeftMark, layout.answer.bottomRightMark};
    const int first = static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
        const QRectF mark = PictureRect(layout, marks[static_cast<std::size_t>((first + i) % 4)]);
        const bool alongFeed = random() % 3 != 0;
        const double width = (0.3 + 0.6 * unit(random)) * perMm;
        const double keep = 0.15 + 0.3 * unit(random);  // share of the toner left in the streak
        const double centre = alongFeed ? mark.left() + (0.25 + 0.5 * unit(random)) * mark.width()
                                        : mark.top() + (0.25 + 0.5 * unit(random)) * mark.height();
        const double from = centre - width / 2, to = centre + width / 2;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const double p = alongFeed ? x + 0.5 : y + 0.5;
                if (p < from - 1 || p > to + 1) {
                    if (alongFeed) {
                        if (x > to + 1) break;
                        continue;
                    }
                    break;
                }
                const double cover = std::clamp(std::min(p + 0.5, to) - std::max(p - 0.5, from), 0.0, 1.0);
                const double k = 1 - cover * (1 - keep);
                auto lift = [k](int v) { return static_cast<int>(std::lround(255 - (255 - v) * k)); };
                line[x] = qRgb(lift(qRed(line[x])), lift(qGreen(line[x])), lift(qBlue(line[x])));
            }
        }
    }
}

// Dark lines along the feed direction from a dirty roller or a speck on the scanner's glass, some
// running right along a column of boxes; their darkness wavers a little along their length.
void RollerStripes(QImage& scan, const FormLayout& layout, const QTransform& toScan, int count, double perMm,
                   std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < count; ++i) {
        double x;
        if (i % 2 == 0) {
            const int q = 1 + static_cast<int>(random() % QuestionCount);
            const CanvasArea box = layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, 2));
            x = toScan.map(PictureRect(layout, box).center()).x() + (unit(random) - 0.5) * 0.8 * perMm;
        } else {
            x = (0.05 + 0.9 * unit(random)) * scan.width();
        }
        const double width = (0.08 + 0.25 * unit(random)) * perMm;
        const double light = 0.35 + 0.4 * unit(random);
        const double wave = 2 * M_PI / ((40 + 80 * unit(random)) * perMm), phase = 2 * M_PI * unit(random);
        const PixelRange r = Clip(scan, x - width / 2 - 1, 0, x + width / 2 + 1, scan.height() - 1);
        for (int y = r.y0; y <= r.y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(scan.scanLine(y));
            const double here = std::clamp(light + 0.1 * std::sin(wave * y + phase), 0.0, 1.0);
            for (int px = r.x0; px <= r.x1; ++px) {
                const double cover =
                    std::clamp(std::min(px + 1.0, x + width / 2) - std::max<double>(px, x - width / 2), 0.0, 1.0);
                if (cover > 0) Dim(line[px], 1 - cover * (1 - here));
            }
        }
    }
}

// Strokes laid over the filled sheet with a multiplying pen: ink and highlighter both darken what
// lies under them and never hide it.
void Stroke(QImage& image, const QPainterPath& path, QColor colour, double width) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// Stray thin pen strokes across the answer grid: a slip, a crossed-out note, a teacher's tick.
void PenStrokes(QImage& image, const FormLayout& layout, int count, double perMm, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    const QRectF grid = PictureRect(layout, layout.answer.PrintedArea()).united(PictureRect(layout, layout.number.PrintedArea()));
    auto inside = [&] { return QPointF(grid.left() + unit(random) * grid.width(), grid.top() + unit(random) * grid.height()); };
    for (int i = 0; i < count; ++i) {
        const QPointF a = inside();
        const double angle = 2 * M_PI * unit(random), length = (20 + 60 * unit(random)) * perMm;
        const QPointF b = a + QPointF(std::cos(angle) * length, std::sin(angle) * length);
        const QPointF bend = (a + b) / 2 + QPointF((unit(random) - 0.5) * length * 0.4, (unit(random) - 0.5) * length * 0.4);
        QPainterPath path(a);
        path.quadTo(bend, b);
        const QColor ink = random() % 2 ? QColor(35, 35, 40) : QColor(40, 60, 165);
        Stroke(image, path, ink, (0.25 + 0.25 * unit(random)) * perMm);
    }
}

// Highlighter over the sheet: broad translucent strokes along a row of boxes or down a column.
void Highlighter(QImage& image, const FormLayout& layout, int count, double perMm, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    static const std::array<QColor, 5> colours{QColor(255, 242, 90), QColor(255, 160, 205), QColor(160, 245, 140),
                                               QColor(255, 195, 100), QColor(155, 215, 255)};
    for (int i = 0; i < count; ++i) {
        const int q = 1 + static_cast<int>(random() % QuestionCount);
        const QPointF box = PictureRect(
            layout, layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, 2 + static_cast<int>(random() % 5)))).center();
        const double length = (30 + 70 * unit(random)) * perMm;
        const double tilt = (unit(random) - 0.5) * 0.07;
        const bool along = random() % 3 != 0;
        const QPointF step = along ? QPointF(std::cos(tilt), std::sin(tilt)) : QPointF(std::sin(tilt), std::cos(tilt));
        QPainterPath path(box - step * length * unit(random));
        path.lineTo(path.currentPosition() + step * length);
        Stroke(image, path, colours[random() % colours.size()], (3.5 + 2.5 * unit(random)) * perMm);
    }
}

// A photocopier's own curve: greys pushed darker, the paper a shade grey.
void CopierCurve(QImage& image) {
    std::array<int, 256> curve;
    for (int v = 0; v < 256; ++v) curve[static_cast<std::size_t>(v)] = static_cast<int>(std::lround(245 * std::pow(v / 255.0, 1.35)));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(curve[static_cast<std::size_t>(qRed(line[x]))], curve[static_cast<std::size_t>(qGreen(line[x]))],
                           curve[static_cast<std::size_t>(qBlue(line[x]))]);
    }
}

// The scanner's view of the paper: about the page centre, scaled, turned, then moved.
QTransform ScanTransform(const QSize& size, const Damage& d, double shiftX, double shiftY) {
    const double perMm = d.dpi / MillimetresPerInch;
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    QTransform t;
    t.translate(centre.x() + shiftX * perMm, centre.y() + shiftY * perMm);
    t.rotate(d.rotation + (d.upsideDown ? 180.0 : 0.0));
    t.scale(d.scale, d.scale);
    t.translate(-centre.x(), -centre.y());
    return t;
}

// True when every corner mark and both printed grids land wholly on the picture, KeepInsideMm
// inside its edges.
bool FormStaysOnPicture(const FormLayout& layout, const QTransform& t) {
    const double margin = KeepInsideMm * layout.paper.dpi / MillimetresPerInch;
    const QRectF inside(margin, margin, layout.paper.width - 2 * margin, layout.paper.height - 2 * margin);
    for (const GridForm* grid : {&layout.number, &layout.answer})
        for (const CanvasArea& area : {grid->topLeftMark, grid->bottomRightMark, grid->PrintedArea()}) {
            const QRectF r = PictureRect(layout, area);
            for (const QPointF& p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
                if (!inside.contains(t.map(p))) return false;
        }
    return true;
}

}  // namespace

void Blur(QImage& image, int radius) {
    if (radius <= 0) return;
    const int w = image.width(), h = image.height();
    std::vector<int> sums(static_cast<std::size_t>(std::max(w, h)) * 3);
    auto pass = [&](auto at, int length, int lines) {
        std::vector<QRgb> copy(static_cast<std::size_t>(length));
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < length; ++i) copy[static_cast<std::size_t>(i)] = at(line, i);
            int r = 0, g = 0, b = 0, n = 0;
            // Running sums over [i - radius, i + radius], clipped at the ends.
            for (int i = 0; i < std::min(radius, length); ++i) {
                const QRgb p = copy[static_cast<std::size_t>(i)];
                r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
            }
            for (int i = 0; i < length; ++i) {
                if (i + radius < length) {
                    const QRgb p = copy[static_cast<std::size_t>(i + radius)];
                    r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
                }
                if (i - radius - 1 >= 0) {
                    const QRgb p = copy[static_cast<std::size_t>(i - radius - 1)];
                    r -= qRed(p), g -= qGreen(p), b -= qBlue(p), --n;
                }
                at(line, i) = qRgb(r / n, g / n, b / n);
            }
        }
    };
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    for (int twice = 0; twice < 2; ++twice) {
        pass([&](int y, int x) -> QRgb& { return bits[y * stride + x]; }, w, h);
        pass([&](int x, int y) -> QRgb& { return bits[y * stride + x]; }, h, w);
    }
}

QImage ScanOf(const QImage& page, const Damage& damage) {
    QImage scan(page.size(), QImage::Format_RGB32);
    scan.fill(Qt::white);
    {
        QPainter painter(&scan);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setTransform(ScanTransform(page.size(), damage, damage.shiftXMm, damage.shiftYMm));
        painter.drawImage(QPointF(0, 0), page);
    }
    Blur(scan, static_cast<int>(std::lround(damage.blurMm * damage.dpi / MillimetresPerInch)));
    return scan;
}

QImage RenderDamagedSheet(const SheetCase& sheetCase, FormFill* fillOut, std::vector<ErasedAnswer>* erased) {
    if (sheetCase.damage.photo) {
        // The page as it lies on the desk, filled and with its paper's faults, drawn as finely as the
        // camera sees it, then photographed.
        const PhotoDamage& photo = *sheetCase.damage.photo;
        SheetCase flat = sheetCase;
        flat.damage.photo.reset();
        flat.damage.dpi = PhotoPageDpi(PhotoCamera(photo));
        const QImage page = RenderDamagedSheet(flat, fillOut, erased);
        return Photograph(page, flat.damage.dpi, photo, sheetCase.seed);
    }
    const Damage& d = sheetCase.damage;
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(d.dpi)));
    const FormFill fill = RandomFill(sheetCase.seed);
    if (fillOut) *fillOut = fill;
    std::mt19937 random(sheetCase.seed * 7919u + 17u);

    const PaperFaults& faults = d.faults;
    const double perMm = d.dpi / MillimetresPerInch;
    // The faults draw from a generator of their own: a sheet's fill is the same with or without them.
    std::mt19937 faultRandom(sheetCase.seed * 104729u + 3u);

    QImage form = RenderForm(layout, FormFill{});
    if (faults.lowInkStreaks > 0 && !faults.copied) LowInkStreaks(form, layout, faults.lowInkStreaks, perMm, faultRandom);
    const InkStyle main = StyleFor(d.ink, d.inkLevel, random);
    const InkStyle pen = StyleFor(InkKind::Black, 0, random);
    for (int column = 1; column <= NumberColumns; ++column) {
        const int digit = fill.number[static_cast<std::size_t>(column - 1)] - '0';
        FillBox(form, PictureRect(layout, layout.number.Box(column, digit + 1)), d.coverage, main, random);
    }
    std::vector<int> answered;
    for (int q = 1; q <= QuestionCount; ++q) {
        const char letter = fill.answers[static_cast<std::size_t>(q - 1)];
        if (letter == '.') continue;
        answered.push_back(q);
        const bool inPen = d.ink == InkKind::Mixed && random() % 2 == 0;
        const CanvasArea box = layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, letter - 'A' + 2));
        FillBox(form, PictureRect(layout, box), d.coverage, inPen ? pen : main, random);
    }
    // Changed answers: the first choice, in another row of the same question, rubbed out to a trace.
    std::shuffle(answered.begin(), answered.end(), random);
    for (int i = 0; i < d.erased && i < static_cast<int>(answered.size()); ++i) {
        const int q = answered[static_cast<std::size_t>(i)];
        const int letter = fill.answers[static_cast<std::size_t>(q - 1)] - 'A';
        const int first = (letter + 1 + static_cast<int>(random() % 4)) % 5;
        const CanvasArea box = layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, first + 2));
        FillBox(form, PictureRect(layout, box), 1.0, Erased(main), random);
        if (erased) erased->push_back({.question = q, .letter = static_cast<char>('A' + first)});
    }

    if (faults.penStrokes > 0) PenStrokes(form, layout, faults.penStrokes, perMm, faultRandom);
    if (faults.highlighter > 0) Highlighter(form, layout, faults.highlighter, perMm, faultRandom);
    if (faults.copied) {
        CopierCurve(form);
        Blur(form, std::max(1, static_cast<int>(std::lround(0.08 * perMm))));
        if (faults.lowInkStreaks > 0) LowInkStreaks(form, layout, faults.lowInkStreaks, perMm, faultRandom);
    }
    if (faults.speckle > 0) TonerSpeckle(form, layout, faults.speckle, perMm, faultRandom);

    QImage scan(form.size(), QImage::Format_RGB32);
    scan.fill(Qt::white);
    scan.setDotsPerMeterX(form.dotsPerMeterX());
    scan.setDotsPerMeterY(form.dotsPerMeterY());
    {
        QPainter painter(&scan);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setTransform(ScanTransform(form.size(), d, d.shiftXMm, d.shiftYMm));
        painter.drawImage(QPointF(0, 0), form);
    }
    if (faults.softShadow > 0) SoftShadow(scan, faults.softShadow, perMm, faultRandom);
    if (faults.sharpShadow > 0) SharpShadow(scan, faults.sharpShadow, perMm, faultRandom);
    if (faults.foldShadow > 0) FoldShadow(scan, faults.foldShadow, perMm, faultRandom);
    if (faults.rollerStripes > 0)
        RollerStripes(scan, layout, ScanTransform(form.size(), d, d.shiftXMm, d.shiftYMm), faults.rollerStripes, perMm,
                      faultRandom);
    Blur(scan, static_cast<int>(std::lround(d.blurMm * d.dpi / MillimetresPerInch)));
    return scan;
}

DamagedSheet MakeDamagedSheet(const SheetCase& sheetCase) {
    DamagedSheet sheet;
    const QImage scan = RenderDamagedSheet(sheetCase, &sheet.fill, &sheet.erased);
    if (sheetCase.damage.photo) {
        sheet.bytes = EncodePhoto(scan, *sheetCase.damage.photo, sheetCase.damage.jpegQuality);
        sheet.extension = "jpg";
    } else if (sheetCase.damage.jpegQuality > 0) {
        sheet.bytes = EncodeJpeg(scan, sheetCase.damage.jpegQuality);
        sheet.extension = "jpg";
    } else {
        sheet.bytes = EncodePng(scan);
        sheet.extension = "png";
    }
    return sheet;
}

namespace {

// Builds the sets: each added case gets the next seed, so a set is the same on every run.
class CaseList {
public:
    explicit CaseList(unsigned firstSeed) : seed(firstSeed) {}

    void Add(const std::string& kind, const std::string& level, Damage d, int copies, bool within = true) {
        for (int i = 0; i < copies; ++i) {
            Damage one = d;
            // Alternate the direction of a turn, and find a shift direction that keeps the form on the
            // picture.
            if (i % 2 == 1) one.rotation = -one.rotation;
            const double shift = std::hypot(d.shiftXMm, d.shiftYMm);
            if (within && shift > 0) PlaceShift(one, shift);
            cases.push_back(
                {.kind = kind, .level = level, .withinRange = within, .seed = seed++, .damage = one});
        }
    }

    // Paper faults on sheets of every ink the readers met (black pen, pencil, blue ballpoint),
    // scanned at 200 and 300 dpi by turns; a turn alternates its direction.
    void AddFaults(const std::string& kind, const std::string& level, Damage d, int copies) {
        for (int i = 0; i < copies; ++i) {
            Damage one = d;
            switch (i % 3) {
                case 0:
                    one.ink = InkKind::Black;
                    break;
                case 1:
                    one.ink = InkKind::Pencil, one.inkLevel = 130;
                    break;
                default:
                    one.ink = InkKind::Blue;
                    break;
            }
            one.dpi = i % 2 == 0 ? 200 : 300;
            if (i % 2 == 1) one.rotation = -one.rotation;
            cases.push_back({.kind = kind, .level = level, .withinRange = true, .seed = seed++, .damage = one});
        }
    }

    // Random damage inside every range at once; with faults, one to three paper faults at random
    // strengths within theirs on top.
    // faultShare: the share of the mixes that get paper faults (0 none, 1 all).
    void AddCombinations(int copies, double faultShare = 0) {
        std::mt19937 random(seed * 31u);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < copies; ++i) {
            Damage d = RandomFill(random);
            d.rotation = -3 + 6 * unit(random);
            d.upsideDown = random() % 4 == 0;
            d.scale = 0.93 + 0.10 * unit(random);
            const double shift = 10 * unit(random);
            d.blurMm = random() % 2 == 0 ? 0 : 0.1 + 0.2 * unit(random);
            d.jpegQuality = random() % 2 == 0 ? 60 : 90;
            d.dpi = std::array{150.0, 200.0, 300.0}[random() % 3];
            // A turn and a scale that leave no room on the picture for some box, whatever the shift,
            // make a scan nobody reads: eased towards a straight print (by a generator of their own,
            // so the other mixes keep their draws) until the form fits.
            std::mt19937 easing(seed * 977u + static_cast<unsigned>(i));
            for (int eased = 0; !PlaceShift(d, shift, eased == 0 ? &random : &easing) && eased < 20; ++eased) {
                d.rotation *= 0.85;
                d.scale = 1 + (d.scale - 1) * 0.85;
            }
            const bool withFaults = faultShare >= 1 || (faultShare > 0 && unit(random) < faultShare);
            if (withFaults) d.faults = RandomFaults(random);
            cases.push_back({.kind = "combined",
                             .level = withFaults ? "random, with paper faults" : "random, within every range",
                             .withinRange = true,
                             .seed = seed++,
                             .damage = d});
        }
    }

    // Photos: each copy leans toward another side and lies elsewhere in the frame.
    void AddPhotos(const std::string& kind, const std::string& level, Damage d, int copies, bool within = true) {
        for (int i = 0; i < copies; ++i) {
            Damage one = d;
            PhotoDamage& photo = *one.photo;
            photo.pitchToward = std::fmod(photo.pitchToward + 137.5 * i, 360.0);
            if (i % 2 == 1) {
                photo.placeX = 1 - photo.placeX;
                photo.placeY = 1 - photo.placeY;
            }
            cases.push_back({.kind = kind, .level = level, .withinRange = within, .seed = seed++, .damage = one});
        }
    }

    // Random photos inside every range at once; faultShare of them with paper faults on the page too.
    // They draw from a generator of their own: the scans' mixes keep their draws.
    void AddPhotoMixes(int copies, double faultShare) {
        std::mt19937 random(seed * 7717u + 5u);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < copies; ++i) {
            Damage d = RandomFill(random);
            PhotoDamage p;
            p.pitch = 25 * unit(random);
            p.pitchToward = 360 * unit(random);
            // A third of the photos square to the frame (give or take a few degrees), the rest at any turn.
            p.turn = random() % 3 == 0 ? 90.0 * static_cast<double>(random() % 4) + (unit(random) - 0.5) * 6
                                       : 360 * unit(random);
            // Mostly held the way that gives the page the most room.
            const bool sideways = std::abs(std::sin(p.turn * M_PI / 180)) > 0.7;
            p.landscape = random() % 5 == 0 ? !sideways : sideways;
            p.pageShare = 0.35 + 0.55 * unit(random);
            p.placeX = unit(random);
            p.placeY = unit(random);
            p.barrel = random() % 2 == 0 ? 0.02 * unit(random) : 0;
            p.desk = static_cast<Desk>(random() % 5);
            p.falloff = random() % 2 == 0 ? 0.4 * unit(random) : 0;
            p.warmth = random() % 3 == 0 ? unit(random) : 0;
            p.vignetting = random() % 2 == 0 ? 0.4 * unit(random) : 0;
            p.shadow = random() % 3 == 0 ? 0.15 + 0.3 * unit(random) : 0;
            p.noise = random() % 2 == 0 ? 1 + 5 * unit(random) : 0;
            p.defocusPx = random() % 3 == 0 ? 3 * unit(random) : 0;
            if (random() % 4 == 0) {
                p.motionPx = 1 + 5 * unit(random);
                p.motionAngle = 180 * unit(random);
            }
            // The sensor's pixels are landscape: a portrait picture may be stored turned, with its tag.
            if (!p.landscape) p.storage = static_cast<PhotoStorage>(random() % 3);
            d.jpegQuality = 70 + static_cast<int>(random() % 26);
            const bool withFaults = unit(random) < faultShare;
            if (withFaults) d.faults = RandomFaults(random);
            d.photo = p;
            // A page that leans and turns so that it fits the frame only smaller than the least share
            // asked of a photo is made smaller by the camera's fitting: such a photo lies beyond the
            // ranges, and is counted there.
            const bool withinShares = PhotoCamera(p).PageShare() >= LeastPhotoPageShare;
            std::string level = withFaults ? "random, with paper faults" : "random, within every range";
            if (!withinShares) level = "random, the page smaller than its range";
            cases.push_back({.kind = "photo combined",
                             .level = level,
                             .withinRange = withinShares,
                             .seed = seed++,
                             .damage = d});
        }
    }

    std::vector<SheetCase> cases;

private:
    // A random ink and how the candidate filled and erased with it.
    static Damage RandomFill(std::mt19937& random) {
        std::uniform_real_distribution<double> unit(0, 1);
        Damage d;
        switch (random() % 5) {
            case 0:
                d.ink = InkKind::Black;
                break;
            case 1:
                d.ink = InkKind::Grey, d.inkLevel = 60 + static_cast<int>(random() % 101);
                break;
            case 2:
                d.ink = InkKind::Blue;
                break;
            case 3:
                d.ink = InkKind::Pencil, d.inkLevel = 90 + static_cast<int>(random() % 61);
                break;
            default:
                d.ink = InkKind::Mixed, d.inkLevel = 90 + static_cast<int>(random() % 61);
                break;
        }
        d.coverage = 0.5 + 0.5 * unit(random);
        d.erased = static_cast<int>(random() % 4);
        return d;
    }

    static PaperFaults RandomFaults(std::mt19937& random) {
        std::uniform_real_distribution<double> unit(0, 1);
        PaperFaults f;
        const int count = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i) {
            switch (random() % 9) {
                case 0:
                    f.softShadow = 0.15 + 0.35 * unit(random);
                    break;
                case 1:
                    f.sharpShadow = 0.15 + 0.3 * unit(random);
                    break;
                case 2:
                    f.foldShadow = 0.15 + 0.2 * unit(random);
                    break;
                case 3:
                    f.speckle = 0.01 + 0.09 * unit(random);
                    break;
                case 4:
                    f.rollerStripes = 1 + static_cast<int>(random() % 3);
                    break;
                case 5:
                    f.lowInkStreaks = 1 + static_cast<int>(random() % 2);
                    break;
                case 6:
                    f.penStrokes = 1 + static_cast<int>(random() % 4);
                    break;
                case 7:
                    f.highlighter = 1 + static_cast<int>(random() % 4);
                    break;
                default:
                    f.copied = true;
                    f.speckle = std::max(f.speckle, 0.01 + 0.04 * unit(random));
                    break;
            }
        }
        return f;
    }

    // A shift of the given length, its direction drawn until the marks and boxes stay on the picture
    // (with the case's scale and turn). Directions are drawn from the case's seed. False when no shift
    // keeps them on it (the shift is then none).
    bool PlaceShift(Damage& d, double length, std::mt19937* random = nullptr) {
        std::mt19937 own(seed * 131u + 7u);
        std::mt19937& r = random ? *random : own;
        const FormLayout& layout = LayoutAt(d.dpi);
        const QSize size(layout.paper.width, layout.paper.height);
        std::uniform_real_distribution<double> angle(0, 2 * M_PI);
        // 40 directions at each length; a mix of turn and scale that leaves no room for the full
        // length (only among the random mixes) gets a shorter one.
        for (int attempt = 0; attempt < 400; ++attempt) {
            const double a = angle(r);
            const double shortened = length * (1 - 0.1 * (attempt / 40));
            d.shiftXMm = shortened * std::cos(a);
            d.shiftYMm = shortened * std::sin(a);
            if (FormStaysOnPicture(layout, ScanTransform(size, d, d.shiftXMm, d.shiftYMm))) return true;
        }
        d.shiftXMm = 0;
        d.shiftYMm = 0;
        return FormStaysOnPicture(layout, ScanTransform(size, d, 0, 0));
    }

    // The A4 form at a resolution, laid out once for the whole list: laying it out is the costly part
    // of drawing a shift, and a list has only a few resolutions.
    const FormLayout& LayoutAt(double dpi) {
        auto found = layouts.find(dpi);
        if (found == layouts.end())
            found = layouts.emplace(dpi, std::get<FormLayout>(ComputeFormLayout(A4Paper(dpi)))).first;
        return found->second;
    }

    unsigned seed;
    std::map<double, FormLayout> layouts;
};

Damage Inked(InkKind ink, int level = 20) {
    Damage d;
    d.ink = ink;
    d.inkLevel = level;
    return d;
}

}  // namespace

namespace {

// The faults of real paper, each alone (8 sheets a level: black, pencil and blue ink, 200 and 300
// dpi), two whole pipelines, and random mixes with them. Appended after the earlier rows, so those
// keep their seeds and sheets.
void AddPaperFaults(CaseList& list) {
    const int n = 8;
    auto with = [](auto set) {
        Damage d;
        set(d.faults);
        return d;
    };
    for (int percent : {30, 50})
        list.AddFaults("soft shadow", std::to_string(percent) + "% at the edge",
                       with([&](PaperFaults& f) { f.softShadow = percent / 100.0; }), n);
    for (int percent : {30, 45})
        list.AddFaults("sharp shadow", std::to_string(percent) + "%",
                       with([&](PaperFaults& f) { f.sharpShadow = percent / 100.0; }), n);
    list.AddFaults("fold", "crease and shadow 35%", with([](PaperFaults& f) { f.foldShadow = 0.35; }), n);
    for (int percent : {2, 5, 10})
        list.AddFaults("toner speckle", std::to_string(percent) + "% in clouds",
                       with([&](PaperFaults& f) { f.speckle = percent / 100.0; }), n);
    list.AddFaults("roller stripes", "3 lines", with([](PaperFaults& f) { f.rollerStripes = 3; }), n);
    list.AddFaults("low-ink streaks", "2, across marks", with([](PaperFaults& f) { f.lowInkStreaks = 2; }), n);
    list.AddFaults("stray pen strokes", "4", with([](PaperFaults& f) { f.penStrokes = 4; }), n);
    list.AddFaults("highlighter", "4 strokes", with([](PaperFaults& f) { f.highlighter = 4; }), n);
    {
        // A school copier: its curve and blur, low-ink streaks over the marks and the answers, speckle;
        // the copy scanned a degree aslant, JPEG 60.
        Damage d = with([](PaperFaults& f) {
            f.copied = true;
            f.lowInkStreaks = 2;
            f.speckle = 0.04;
        });
        d.rotation = 1;
        d.jpegQuality = 60;
        list.AddFaults("photocopier", "streaks, speckle 4%, 1 deg", d, n);
        // A sheet feeder: roller stripes, a soft shadow from the stack, light speckle, 1.5 degrees.
        d = with([](PaperFaults& f) {
            f.rollerStripes = 2;
            f.softShadow = 0.3;
            f.speckle = 0.02;
        });
        d.rotation = 1.5;
        d.jpegQuality = 60;
        list.AddFaults("sheet feeder", "stripes, shadow, speckle 2%, 1.5 deg", d, n);
    }
    list.AddCombinations(30, 1);
}

// A phone held nearly straight over the page on a wooden desk, the page two thirds of the picture:
// the photo each row changes one thing of.
Damage Photographed(const std::function<void(PhotoDamage&, Damage&)>& change = {}) {
    Damage d;
    PhotoDamage photo{.pitch = 6, .pitchToward = 30, .turn = 2, .pageShare = 0.65, .placeX = 0.4, .placeY = 0.55};
    if (change) change(photo, d);
    d.photo = photo;
    return d;
}

std::string Percent(double share) {
    return std::to_string(static_cast<int>(std::lround(share * 100))) + "%";
}

// Phone photos at 12 MP, each fault alone at the far end of its range (two sheets a level, leaning
// and lying differently), a few together, random mixes, and photos beyond the ranges. Appended after
// the scans, so those keep their seeds and sheets.
void AddPhotos(CaseList& list) {
    const int n = 2;
    for (int degrees : {0, 10, 20, 25})
        list.AddPhotos("photo pitch", std::to_string(degrees) + " deg",
                       Photographed([&](PhotoDamage& p, Damage&) { p.pitch = degrees; }), n);
    // Square to the frame: a page turned a quarter is a phone held sideways.
    for (int degrees : {0, 90, 180, 270})
        list.AddPhotos("photo turn", std::to_string(degrees) + " deg", Photographed([&](PhotoDamage& p, Damage&) {
                           p.turn = degrees;
                           p.landscape = degrees % 180 != 0;
                       }),
                       n);
    for (int degrees : {17, 45, 138, 213, 304})
        list.AddPhotos("photo turn", std::to_string(degrees) + " deg",
                       Photographed([&](PhotoDamage& p, Damage&) { p.turn = degrees; }), 1);
    for (double share : {0.35, 0.5, 0.7, 0.9})
        list.AddPhotos("photo page share", Percent(share),
                       Photographed([&](PhotoDamage& p, Damage&) { p.pageShare = share; }), n);
    const std::pair<Desk, const char*> desks[] = {{Desk::Wood, "wood"},
                                                  {Desk::DarkTable, "dark table"},
                                                  {Desk::WhiteTable, "white table"},
                                                  {Desk::Notebook, "ruled notebook"},
                                                  {Desk::PrintedPage, "printed page under the sheet"}};
    for (const auto& [desk, name] : desks)
        list.AddPhotos("photo desk", name, Photographed([&](PhotoDamage& p, Damage&) { p.desk = desk; }), n);
    list.AddPhotos("photo light", "falloff 40%", Photographed([](PhotoDamage& p, Damage&) { p.falloff = 0.4; }), n);
    list.AddPhotos("photo light", "warm cast (tungsten)", Photographed([](PhotoDamage& p, Damage&) { p.warmth = 1; }), n);
    list.AddPhotos("photo light", "hand or phone shadow 45%", Photographed([](PhotoDamage& p, Damage&) { p.shadow = 0.45; }), n);
    list.AddPhotos("photo light", "vignetting 40%", Photographed([](PhotoDamage& p, Damage&) { p.vignetting = 0.4; }), n);
    list.AddPhotos("photo camera", "noise 6 levels", Photographed([](PhotoDamage& p, Damage&) { p.noise = 6; }), n);
    list.AddPhotos("photo camera", "defocus 3 px", Photographed([](PhotoDamage& p, Damage&) { p.defocusPx = 3; }), n);
    list.AddPhotos("photo camera", "motion blur 6 px", Photographed([](PhotoDamage& p, Damage&) {
                       p.motionPx = 6;
                       p.motionAngle = 30;
                   }),
                   n);
    list.AddPhotos("photo camera", "JPEG 70", Photographed([](PhotoDamage&, Damage& d) { d.jpegQuality = 70; }), n);
    list.AddPhotos("photo storage", "EXIF 6",
                   Photographed([](PhotoDamage& p, Damage&) { p.storage = PhotoStorage::ExifTurned6; }), n);
    list.AddPhotos("photo storage", "EXIF 8",
                   Photographed([](PhotoDamage& p, Damage&) { p.storage = PhotoStorage::ExifTurned8; }), n);
    for (double barrel : {0.01, 0.02})
        list.AddPhotos("photo lens", "barrel " + Percent(barrel),
                       Photographed([&](PhotoDamage& p, Damage&) { p.barrel = barrel; }), n);
    list.AddPhotos("photo ink", "pencil 130", Photographed([](PhotoDamage&, Damage& d) {
                       d.ink = InkKind::Pencil;
                       d.inkLevel = 130;
                   }),
                   n);
    list.AddPhotos("photo combined", "sideways, 25 deg, barrel 2%, warm, falloff, noise, JPEG 75",
                   Photographed([](PhotoDamage& p, Damage& d) {
                       p.landscape = true;
                       p.turn = 272;
                       p.pitch = 25;
                       p.barrel = 0.02;
                       p.warmth = 0.8;
                       p.falloff = 0.3;
                       p.noise = 4;
                       d.jpegQuality = 75;
                   }),
                   n);
    list.AddPhotos("photo combined", "small on a notebook, shadow, vignetting, defocus, EXIF 6, pencil",
                   Photographed([](PhotoDamage& p, Damage& d) {
                       p.pageShare = 0.35;
                       p.desk = Desk::Notebook;
                       p.shadow = 0.4;
                       p.vignetting = 0.3;
                       p.defocusPx = 2;
                       p.storage = PhotoStorage::ExifTurned6;
                       d.ink = InkKind::Pencil;
                       d.inkLevel = 120;
                   }),
                   n);
    list.AddPhotoMixes(4, 0.25);
    list.AddPhotos("photo beyond range", "a corner mark outside the frame", Photographed([](PhotoDamage& p, Damage&) {
                       p.pageShare = 0.8;
                       p.outside = 0.12;
                   }),
                   n, false);
    list.AddPhotos("photo beyond range", "motion blur 25 px", Photographed([](PhotoDamage& p, Damage&) {
                       p.motionPx = 25;
                       p.motionAngle = 70;
                   }),
                   n, false);
    list.AddPhotos("photo beyond range", "page a fifth of the frame",
                   Photographed([](PhotoDamage& p, Damage&) { p.pageShare = 0.2; }), n, false);
}

}  // namespace

std::vector<SheetCase> AccuracyCases() {
    CaseList list(1000);
    const int n = 6;
    list.Add("clean", "black, 200 dpi", Damage{}, n);
    for (int level : {60, 100, 130, 160})
        list.Add("grey ink", std::to_string(level), Inked(InkKind::Grey, level), n);
    list.Add("blue ballpoint", "-", Inked(InkKind::Blue), n);
    for (int level : {100, 140}) list.Add("pencil", std::to_string(level), Inked(InkKind::Pencil, level), n);
    for (double coverage : {0.75, 0.5}) {
        Damage d;
        d.coverage = coverage;
        list.Add("box covered", std::to_string(static_cast<int>(coverage * 100)) + "%", d, n);
    }
    {
        Damage d = Inked(InkKind::Pencil, 120);
        d.erased = 3;
        list.Add("erased answers", "3, pencil 120", d, n);
        d = Inked(InkKind::Black);
        d.erased = 3;
        list.Add("erased answers", "3, black", d, n);
    }
    list.Add("pen and pencil", "black + pencil 130", Inked(InkKind::Mixed, 130), n);
    for (double degrees : {1.0, 2.0, 3.0}) {
        Damage d;
        d.rotation = degrees;
        char level[32];
        std::snprintf(level, sizeof level, "+-%g deg", degrees);
        list.Add("rotation", level, d, n);
    }
    {
        Damage d;
        d.upsideDown = true;
        list.Add("upside down", "180 deg", d, n);
    }
    for (double scale : {0.93, 0.95, 0.97, 1.03}) {
        Damage d;
        d.scale = scale;
        list.Add("scale", std::to_string(static_cast<int>(std::lround(scale * 100))) + "%", d, n);
    }
    for (double mm : {5.0, 10.0}) {
        Damage d;
        d.shiftYMm = mm;
        list.Add("shift", std::to_string(static_cast<int>(mm)) + " mm", d, n);
    }
    for (double mm : {0.15, 0.3}) {
        Damage d;
        d.blurMm = mm;
        char level[32];
        std::snprintf(level, sizeof level, "%g mm", mm);
        list.Add("blur", level, d, n);
    }
    {
        Damage d;
        d.jpegQuality = 60;
        list.Add("JPEG", "quality 60", d, n);
    }
    for (double dpi : {150.0, 300.0}) {
        Damage d;
        d.dpi = dpi;
        list.Add("resolution", std::to_string(static_cast<int>(dpi)) + " dpi", d, n);
    }
    {
        // Everything at its far end at once.
        Damage d = Inked(InkKind::Pencil, 150);
        d.coverage = 0.5;
        d.erased = 2;
        d.rotation = 3;
        d.scale = 0.93;
        d.shiftYMm = 10;
        d.blurMm = 0.3;
        d.jpegQuality = 60;
        d.dpi = 150;
        list.Add("combined", "all at far end", d, n);
    }
    list.AddCombinations(30);
    {
        Damage d;
        d.rotation = 8;
        list.Add("beyond range", "rotation 8 deg", d, n, false);
        d = Damage{};
        d.scale = 0.85;
        list.Add("beyond range", "scale 85%", d, n, false);
    }
    AddPaperFaults(list);
    AddPhotos(list);
    return list.cases;
}

std::vector<SheetCase> RandomCases(int count, unsigned seed) {
    // Sets from different seeds share no sheet: each seed's cases take seeds of their own.
    CaseList list(seed * 100003u);
    list.AddCombinations(count, 0.5);
    return list.cases;
}

std::vector<SheetCase> RandomPhotoCases(int count, unsigned seed) {
    CaseList list(seed * 100019u + 7u);
    list.AddPhotoMixes(count, 0.25);
    return list.cases;
}

std::vector<SheetCase> TestCases() {
    CaseList list(5000);
    list.Add("clean", "black, 200 dpi", Damage{}, 1);
    list.Add("grey ink", "160", Inked(InkKind::Grey, 160), 1);
    list.Add("grey ink", "60", Inked(InkKind::Grey, 60), 1);
    list.Add("blue ballpoint", "-", Inked(InkKind::Blue), 1);
    list.Add("pencil", "140", Inked(InkKind::Pencil, 140), 1);
    {
        Damage d;
        d.coverage = 0.5;
        list.Add("box covered", "50%", d, 1);
        d = Inked(InkKind::Pencil, 120);
        d.erased = 3;
        list.Add("erased answers", "3, pencil 120", d, 1);
    }
    list.Add("pen and pencil", "black + pencil 130", Inked(InkKind::Mixed, 130), 1);
    {
        Damage d;
        d.rotation = 3;
        list.Add("rotation", "+-3 deg", d, 2);
        d = Damage{};
        d.upsideDown = true;
        d.dpi = 150;
        list.Add("upside down", "180 deg, 150 dpi", d, 1);
        d = Damage{};
        d.scale = 0.93;
        list.Add("scale", "93%", d, 1);
        d.scale = 1.03;
        list.Add("scale", "103%", d, 1);
        d = Damage{};
        d.shiftYMm = 10;
        list.Add("shift", "10 mm", d, 1);
        d = Damage{};
        d.blurMm = 0.3;
        d.jpegQuality = 60;
        list.Add("blur and JPEG", "0.3 mm, quality 60", d, 1);
        d = Inked(InkKind::Pencil, 150);
        d.coverage = 0.5;
        d.erased = 2;
        d.rotation = 3;
        d.scale = 0.93;
        d.shiftYMm = 10;
        d.blurMm = 0.3;
        d.jpegQuality = 60;
        d.dpi = 150;
        list.Add("combined", "all at far end", d, 1);
    }
    {
        Damage d;
        d.rotation = 8;
        d.dpi = 150;
        list.Add("beyond range", "rotation 8 deg", d, 1, false);
        d = Damage{};
        d.scale = 0.85;
        d.dpi = 150;
        list.Add("beyond range", "scale 85%", d, 1, false);
    }
    {
        // Paper faults at the far end of their ranges, in pencil, blue and black by turns.
        auto faulty = [](InkKind ink, double dpi, auto set) {
            Damage d = Inked(ink, 130);
            d.dpi = dpi;
            set(d.faults);
            return d;
        };
        list.Add("soft shadow", "50% at the edge", faulty(InkKind::Pencil, 300, [](PaperFaults& f) { f.softShadow = 0.5; }), 1);
        list.Add("sharp shadow", "45%", faulty(InkKind::Blue, 200, [](PaperFaults& f) { f.sharpShadow = 0.45; }), 1);
        list.Add("fold", "crease and shadow 35%", faulty(InkKind::Pencil, 200, [](PaperFaults& f) { f.foldShadow = 0.35; }), 1);
        list.Add("toner speckle", "10% in clouds", faulty(InkKind::Pencil, 200, [](PaperFaults& f) { f.speckle = 0.1; }), 1);
        list.Add("roller stripes", "3 lines", faulty(InkKind::Black, 300, [](PaperFaults& f) { f.rollerStripes = 3; }), 1);
        list.Add("low-ink streaks", "2, across marks", faulty(InkKind::Black, 200, [](PaperFaults& f) { f.lowInkStreaks = 2; }), 1);
        list.Add("stray pen strokes", "4", faulty(InkKind::Pencil, 300, [](PaperFaults& f) { f.penStrokes = 4; }), 1);
        list.Add("highlighter", "4 strokes", faulty(InkKind::Blue, 200, [](PaperFaults& f) { f.highlighter = 4; }), 1);
        Damage d = faulty(InkKind::Pencil, 200, [](PaperFaults& f) {
            f.copied = true;
            f.lowInkStreaks = 2;
            f.speckle = 0.04;
        });
        d.rotation = 1;
        d.jpegQuality = 60;
        list.Add("photocopier", "streaks, speckle 4%, 1 deg", d, 1);
    }
    // Sheets that once read wrong, each written out as what was done to it: its seed (the fill, and
    // where its faults fall) and its damage, so that no change to how the sets are drawn makes other
    // sheets of them. Found among random mixes; what each showed is in its name.
    const SheetCase onceWrong[] = {
        // A copy whose low-ink streak runs down through the answer grid's top-left mark, splitting it;
        // its larger part passed for the mark: answers 41, 64 and 86 read blank without a word.
        {.kind = "once read wrong",
         .level = "copier streak splits a corner mark, pencil",
         .seed = 1100049,
         .damage =
             {.ink = InkKind::Pencil,
              .inkLevel = 115,
              .coverage = 0.5548,
              .erased = 1,
              .rotation = -1.046,
              .scale = 1.0198,
              .shiftXMm = 0.536,
              .shiftYMm = -2.877,
              .blurMm = 0.1335,
              .jpegQuality = 90,
              .dpi = 300,
              .faults = {.lowInkStreaks = 1, .speckle = 0.0481, .copied = true, .sharpShadow = 0.2242}}},
        // The same mark split by a streak of the printer's starved cartridge, the sheet fed upside down
        // at 150 dpi: answers 63, 64 and 81 read blank without a word.
        {.kind = "once read wrong",
         .level = "printer streak splits a corner mark, upside down",
         .seed = 1100379,
         .damage = {.ink = InkKind::Mixed,
                    .inkLevel = 112,
                    .coverage = 0.6902,
                    .erased = 3,
                    .rotation = 2.2989,
                    .upsideDown = true,
                    .scale = 0.975,
                    .shiftXMm = 0.7218,
                    .shiftYMm = 1.8125,
                    .jpegQuality = 60,
                    .dpi = 150,
                    .faults = {.lowInkStreaks = 1, .rollerStripes = 1}}},
        // Once more upside down, with a soft shadow and two roller stripes: answers 41, 62, 63, 82 and
        // 83 read blank without a word.
        {.kind = "once read wrong",
         .level = "printer streak splits a corner mark, shadow and stripes",
         .seed = 1100462,
         .damage = {.coverage = 0.7179,
                    .rotation = -1.3618,
                    .upsideDown = true,
                    .scale = 1.003,
                    .shiftXMm = -0.1703,
                    .shiftYMm = 7.3027,
                    .jpegQuality = 90,
                    .dpi = 300,
                    .faults = {.lowInkStreaks = 1, .softShadow = 0.2432, .rollerStripes = 2}}},
        // Four highlighter strokes over a pencil sheet: a green one whose round end lies on the empty
        // box B of question 40 (a tie with its answer A) and a blue one down question 13's column over
        // its filled box (its answer read blank).
        {.kind = "once read wrong",
         .level = "highlighter ends on an empty box",
         .seed = 1311,
         .damage = {.ink = InkKind::Pencil, .inkLevel = 130, .dpi = 300, .faults = {.highlighter = 4}}},
        // A photocopy with a low-ink streak through the answer grid's bottom-right mark, speckle and a
        // roller stripe: the marks came apart and the two left fitted a pose 9% too large, 63 answers
        // read wrong with no warning but stray ink in blocks 6 and 18.
        {.kind = "once read wrong",
         .level = "copier streak breaks the corner marks up",
         .seed = 3100529,
         .damage = {.ink = InkKind::Grey,
                    .inkLevel = 72,
                    .coverage = 0.6727,
                    .erased = 2,
                    .rotation = -1.9516,
                    .scale = 0.9733,
                    .shiftXMm = 1.8108,
                    .shiftYMm = -7.2439,
                    .jpegQuality = 90,
                    .dpi = 300,
                    .faults = {.lowInkStreaks = 1, .speckle = 0.0341, .copied = true, .rollerStripes = 1}}},
    };
    list.cases.insert(list.cases.end(), std::begin(onceWrong), std::end(onceWrong));
    // Phone photos at 3 MP (the fixed set's are 12 MP): two far ends within the ranges, and two
    // beyond them that must be flagged.
    const auto small = [](const std::function<void(PhotoDamage&, Damage&)>& change) {
        return Photographed([&](PhotoDamage& p, Damage& d) {
            p.width = 2000, p.height = 1500;
            change(p, d);
        });
    };
    list.AddPhotos("photo", "sideways, 20 deg, notebook, falloff, EXIF 8",
                   small([](PhotoDamage& p, Damage&) {
                       p.landscape = true, p.turn = 268, p.pitch = 20, p.pageShare = 0.85;
                       p.desk = Desk::Notebook, p.falloff = 0.35, p.storage = PhotoStorage::ExifTurned8;
                   }),
                   1);
    list.AddPhotos("photo", "pencil, barrel 2%, warm, shadow, turned 140",
                   small([](PhotoDamage& p, Damage& d) {
                       d.ink = InkKind::Pencil, d.inkLevel = 130;
                       p.turn = 140, p.pitch = 12, p.pageShare = 0.8, p.barrel = 0.02, p.warmth = 0.8,
                       p.shadow = 0.4, p.desk = Desk::WhiteTable;
                   }),
                   1);
    list.AddPhotos("photo beyond range", "a 12 px smear at 3 MP",
                   small([](PhotoDamage& p, Damage&) { p.pageShare = 0.8, p.motionPx = 12, p.motionAngle = 30; }), 1,
                   false);
    list.AddPhotos("photo beyond range", "page a fifth of the frame",
                   small([](PhotoDamage& p, Damage&) { p.pageShare = 0.2; }), 1, false);
    return list.cases;
}

std::string CaseFileName(std::size_t index, const SheetCase& sheetCase, const char* extension) {
    std::string slug;
    for (char c : sheetCase.kind + " " + sheetCase.level) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03zu-", index);
    return prefix + slug + "." + extension;
}

}  // namespace marksheet
