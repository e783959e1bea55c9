// Damaged answer sheets: filling with real inks, the scanner's geometry and its picture faults.
#include "tests/accuracy/SheetDamage.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "tests/form/FormRoundTrip.h"
#include "tools/form/FormPainter.h"

namespace marksheet {

namespace {

constexpr double MillimetresPerInch = 25.4;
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

// Two passes of a box blur of the given radius: close to a Gaussian, as a scanner's optics blur.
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
    for (int twice = 0; twice < 2; ++twice) {
        pass([&](int y, int x) -> QRgb& { return reinterpret_cast<QRgb*>(image.scanLine(y))[x]; }, w, h);
        pass([&](int x, int y) -> QRgb& { return reinterpret_cast<QRgb*>(image.scanLine(y))[x]; }, h, w);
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

QImage RenderDamagedSheet(const SheetCase& sheetCase, FormFill* fillOut, std::vector<ErasedAnswer>* erased) {
    const Damage& d = sheetCase.damage;
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(d.dpi)));
    const FormFill fill = RandomFill(sheetCase.seed);
    if (fillOut) *fillOut = fill;
    std::mt19937 random(sheetCase.seed * 7919u + 17u);

    QImage form = RenderForm(layout, FormFill{});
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
    Blur(scan, static_cast<int>(std::lround(d.blurMm * d.dpi / MillimetresPerInch)));
    return scan;
}

DamagedSheet MakeDamagedSheet(const SheetCase& sheetCase) {
    DamagedSheet sheet;
    const QImage scan = RenderDamagedSheet(sheetCase, &sheet.fill, &sheet.erased);
    if (sheetCase.damage.jpegQuality > 0) {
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

    // Random damage inside every range at once.
    void AddCombinations(int copies) {
        std::mt19937 random(seed * 31u);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < copies; ++i) {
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
            d.rotation = -3 + 6 * unit(random);
            d.upsideDown = random() % 4 == 0;
            d.scale = 0.93 + 0.10 * unit(random);
            const double shift = 10 * unit(random);
            d.blurMm = random() % 2 == 0 ? 0 : 0.1 + 0.2 * unit(random);
            d.jpegQuality = random() % 2 == 0 ? 60 : 90;
            d.dpi = std::array{150.0, 200.0, 300.0}[random() % 3];
            PlaceShift(d, shift, &random);
            cases.push_back({.kind = "combined",
                             .level = "random, within every range",
                             .withinRange = true,
                             .seed = seed++,
                             .damage = d});
        }
    }

    std::vector<SheetCase> cases;

private:
    // A shift of the given length, its direction drawn until the marks and boxes stay on the picture
    // (with the case's scale and turn). Directions are drawn from the case's seed.
    void PlaceShift(Damage& d, double length, std::mt19937* random = nullptr) {
        std::mt19937 own(seed * 131u + 7u);
        std::mt19937& r = random ? *random : own;
        const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(d.dpi)));
        const QSize size(layout.paper.width, layout.paper.height);
        std::uniform_real_distribution<double> angle(0, 2 * M_PI);
        // 40 directions at each length; a mix of turn and scale that leaves no room for the full
        // length (only among the random mixes) gets a shorter one.
        for (int attempt = 0; attempt < 400; ++attempt) {
            const double a = angle(r);
            const double shortened = length * (1 - 0.1 * (attempt / 40));
            d.shiftXMm = shortened * std::cos(a);
            d.shiftYMm = shortened * std::sin(a);
            if (FormStaysOnPicture(layout, ScanTransform(size, d, d.shiftXMm, d.shiftYMm))) return;
        }
        d.shiftXMm = 0;
        d.shiftYMm = 0;
    }

    unsigned seed;
};

Damage Inked(InkKind ink, int level = 20) {
    Damage d;
    d.ink = ink;
    d.inkLevel = level;
    return d;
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
    return list.cases;
}

std::vector<SheetCase> RandomCases(int count, unsigned seed) {
    CaseList list(seed);
    list.AddCombinations(count);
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
