// A phone photographing a filled sheet: the camera's geometry, the desk, the light and the sensor.
//
// The picture is made by mapping: every picture pixel is traced back through the lens's barrel and
// the camera's homography onto the plane the page lies in, and shows the page there (sampled from the
// flat page, drawn at least as finely as the picture shows it and softened so that it does not alias)
// or the desk. The light is multiplied in on the way; blur, smear and noise follow, as in a camera.
#include "tests/accuracy/SheetPhoto.h"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "form/FormPaper.h"
#include "tests/support/ExifJpeg.h"
#include "tools/form/FormPainter.h"

namespace marksheet {

Homography Homography::Inverse() const {
    const auto& a = m;
    const double c00 = a[4] * a[8] - a[5] * a[7], c01 = a[5] * a[6] - a[3] * a[8], c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    Homography inv;
    inv.m = {c00 / det,
             (a[2] * a[7] - a[1] * a[8]) / det,
             (a[1] * a[5] - a[2] * a[4]) / det,
             c01 / det,
             (a[0] * a[8] - a[2] * a[6]) / det,
             (a[2] * a[3] - a[0] * a[5]) / det,
             c02 / det,
             (a[1] * a[6] - a[0] * a[7]) / det,
             (a[0] * a[4] - a[1] * a[3]) / det};
    return inv;
}

namespace {

constexpr double Degree = M_PI / 180;
// A phone's main camera: about 26 mm in 35 mm terms, 79 degrees across the diagonal.
constexpr double FocalPerLongSide = 0.75;
// Within the ranges the page's edge stays this share of the frame's short side inside the frame.
constexpr double FrameMargin = 0.02;

double Smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The page's outline: points along its four edges (an edge bows under the barrel).
std::vector<QPointF> PageOutline() {
    std::vector<QPointF> points;
    constexpr int Steps = 16;
    for (int i = 0; i < Steps; ++i) {
        const double t = static_cast<double>(i) / Steps;
        points.emplace_back(t * PhotoPageWidthMm, 0);
        points.emplace_back(PhotoPageWidthMm, t * PhotoPageHeightMm);
        points.emplace_back((1 - t) * PhotoPageWidthMm, PhotoPageHeightMm);
        points.emplace_back(0, (1 - t) * PhotoPageHeightMm);
    }
    return points;
}

}  // namespace

PhotoCamera::PhotoCamera(const PhotoDamage& recipe) : photo(recipe) {
    const int longSide = std::max(photo.width, photo.height), shortSide = std::min(photo.width, photo.height);
    size = photo.landscape ? QSize(longSide, shortSide) : QSize(shortSide, longSide);
    focal = FocalPerLongSide * longSide;

    // The lens: the distorted radius over the undistorted one, tabled by the distorted radius squared
    // (the frame's corner at 1).
    const double k = photo.barrel;
    for (std::size_t i = 0; i < unbarrel.size(); ++i) {
        const double rd = std::sqrt(static_cast<double>(i) / (unbarrel.size() - 1));
        double ru = rd;
        for (int step = 0; step < 8; ++step) ru -= (ru * (1 - k * ru * ru) - rd) / (1 - 3 * k * ru * ru);
        unbarrel[i] = static_cast<float>(rd > 0 ? ru / rd : 1.0);
    }

    // The camera's axes: the page leans by the pitch about an axis in its own plane (across the side
    // the camera leans toward), then turns in the picture's plane.
    const double phi = photo.pitchToward * Degree, theta = photo.pitch * Degree, gamma = photo.turn * Degree;
    const double ax = std::cos(phi), ay = std::sin(phi);
    const double c = std::cos(theta), s = std::sin(theta), v = 1 - c;
    const std::array<double, 9> tilt{c + ax * ax * v, ax * ay * v, ay * s,  //
                                     ax * ay * v, c + ay * ay * v, -ax * s,  //
                                     -ay * s, ax * s, c};
    const double cg = std::cos(gamma), sg = std::sin(gamma);
    const std::array<double, 9> spin{cg, -sg, 0, sg, cg, 0, 0, 0, 1};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) {
            double sum = 0;
            for (int i = 0; i < 3; ++i) sum += spin[r * 3 + i] * tilt[i * 3 + col];
            rotation[static_cast<std::size_t>(r * 3 + col)] = sum;
        }

    // Fitting: the distance that gives the page its share, then the sideways step that puts it where
    // asked in the room the frame leaves; a page too large for the frame at its turn is made smaller.
    const double margin = FrameMargin * std::min(size.width(), size.height());
    const std::vector<QPointF> outline = PageOutline();
    auto bounds = [&] {
        double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
        for (const QPointF& p : outline)
            if (const auto q = Project(p)) {
                left = std::min(left, q->x()), right = std::max(right, q->x());
                top = std::min(top, q->y()), bottom = std::max(bottom, q->y());
            }
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    };
    double distance = focal * PhotoPageHeightMm / (photo.pageShare * longSide), dx = 0, dy = 0;
    double target = photo.pageShare;
    auto settle = [&] {
        for (int step = 0; step < 8; ++step) {
            Aim(distance, dx * distance, dy * distance);
            distance *= LongSideShare() / target;
        }
        Aim(distance, dx * distance, dy * distance);
    };
    for (int attempt = 0; attempt < 30; ++attempt) {
        dx = dy = 0;
        settle();
        const QRectF box = bounds();
        const double fitX = (size.width() - 2 * margin) / box.width(), fitY = (size.height() - 2 * margin) / box.height();
        if (fitX < 1 || fitY < 1) {
            target *= std::min(fitX, fitY) * 0.995;
            continue;
        }
        // Where the page's projected centre goes; dx, dy are the camera's step per unit of distance.
        const QPointF centre = *Project(QPointF(PhotoPageWidthMm / 2, PhotoPageHeightMm / 2));
        double u = margin + (centre.x() - box.left()) + std::clamp(photo.placeX, 0.0, 1.0) * (size.width() - 2 * margin - box.width());
        const double w = margin + (centre.y() - box.top()) + std::clamp(photo.placeY, 0.0, 1.0) * (size.height() - 2 * margin - box.height());
        if (photo.outside > 0) u += margin + photo.outside * box.width() + (size.width() - 2 * margin - box.width()) * (1 - std::clamp(photo.placeX, 0.0, 1.0));
        dx = (u - size.width() / 2.0) / focal;
        dy = (w - size.height() / 2.0) / focal;
        settle();
        if (photo.outside > 0) break;
        // Off the axis the page looks a little different: step it back inside the margin, or, when it
        // no longer fits there, make it a little smaller.
        bool inside = false;
        for (int step = 0; step < 8 && !inside; ++step) {
            const QRectF now = bounds();
            double ox = 0, oy = 0;
            if (now.left() < margin) ox = margin - now.left();
            if (now.right() > size.width() - margin) ox += size.width() - margin - now.right();
            if (now.top() < margin) oy = margin - now.top();
            if (now.bottom() > size.height() - margin) oy += size.height() - margin - now.bottom();
            inside = ox == 0 && oy == 0;
            dx += ox / focal;
            dy += oy / focal;
            if (!inside) settle();
        }
        if (inside) break;
        target *= 0.97;
    }
    share = LongSideShare();

    leastScale = 1e9;
    mostScale = 0;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
            const QPointF p(PhotoPageWidthMm * i / 4, PhotoPageHeightMm * j / 4);
            const QPointF here = p + QPointF(i == 4 ? -1 : 0, j == 4 ? -1 : 0);
            const auto a = Project(here), b = Project(here + QPointF(1, 0)), d = Project(here + QPointF(0, 1));
            if (!a || !b || !d) continue;
            for (const double scale : {std::hypot(b->x() - a->x(), b->y() - a->y()), std::hypot(d->x() - a->x(), d->y() - a->y())}) {
                leastScale = std::min(leastScale, scale);
                mostScale = std::max(mostScale, scale);
            }
        }
}

void PhotoCamera::Aim(double distance, double dx, double dy) {
    const auto& r = rotation;
    // The camera's view of page point (x, y): R (x - cx, y - cy, 0) + (dx, dy, distance).
    const double cx = PhotoPageWidthMm / 2, cy = PhotoPageHeightMm / 2;
    const std::array<double, 3> t{dx - r[0] * cx - r[1] * cy, dy - r[3] * cx - r[4] * cy, distance - r[6] * cx - r[7] * cy};
    const double px = size.width() / 2.0, py = size.height() / 2.0;
    toPicture.m = {focal * r[0] + px * r[6], focal * r[1] + px * r[7], focal * t[0] + px * t[2],
                   focal * r[3] + py * r[6], focal * r[4] + py * r[7], focal * t[1] + py * t[2],
                   r[6], r[7], t[2]};
    toPage = toPicture.Inverse();
}

double PhotoCamera::LongSideShare() const {
    double sum = 0;
    for (const double x : {0.0, PhotoPageWidthMm}) {
        const auto a = Project(QPointF(x, 0)), b = Project(QPointF(x, PhotoPageHeightMm));
        if (!a || !b) return 1;
        sum += std::hypot(b->x() - a->x(), b->y() - a->y());
    }
    return sum / 2 / std::max(size.width(), size.height());
}

std::optional<QPointF> PhotoCamera::Pinhole(QPointF pageMm) const {
    return toPicture.Map(pageMm);
}

QPointF PhotoCamera::Barrel(QPointF p) const {
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const double halfDiagonal2 = (size.width() * double(size.width()) + size.height() * double(size.height())) / 4;
    const QPointF v = p - centre;
    const double r2 = (v.x() * v.x() + v.y() * v.y()) / halfDiagonal2;
    return centre + v * (1 - photo.barrel * r2);
}

QPointF PhotoCamera::Unbarrel(QPointF p) const {
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const double halfDiagonal2 = (size.width() * double(size.width()) + size.height() * double(size.height())) / 4;
    const QPointF v = p - centre;
    const double r2 = (v.x() * v.x() + v.y() * v.y()) / halfDiagonal2;
    const double at = std::min(r2, 1.0) * (unbarrel.size() - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(at), unbarrel.size() - 2);
    const double f = at - i;
    double ratio = unbarrel[i] * (1 - f) + unbarrel[i + 1] * f;
    if (r2 > 1) {  // beyond the frame's corner: solved as it comes
        const double rd = std::sqrt(r2);
        double ru = rd;
        for (int step = 0; step < 8; ++step) ru -= (ru * (1 - photo.barrel * ru * ru) - rd) / (1 - 3 * photo.barrel * ru * ru);
        ratio = ru / rd;
    }
    return centre + v * ratio;
}

std::optional<QPointF> PhotoCamera::Project(QPointF pageMm) const {
    const auto p = Pinhole(pageMm);
    if (!p) return std::nullopt;
    return Barrel(*p);
}

std::optional<QPointF> PhotoCamera::PageAt(QPointF picture) const {
    return toPage.Map(Unbarrel(picture));
}

double PhotoPageDpi(const PhotoCamera& camera) {
    return std::clamp((camera.LeastScale() + camera.MostScale()) / 2 * MillimetresPerInch, 150.0, 450.0);
}

namespace {

// Smooth random values over the plane, tiling every 64 units.
class ValueNoise {
public:
    explicit ValueNoise(std::mt19937& random) {
        std::uniform_real_distribution<float> unit(0, 1);
        for (float& v : values) v = unit(random);
    }
    double At(double x, double y) const {
        const double fx = std::floor(x), fy = std::floor(y);
        const double tx = Smooth(x - fx), ty = Smooth(y - fy);
        const int ix = static_cast<int>(fx) & 63, iy = static_cast<int>(fy) & 63;
        auto v = [&](int dx, int dy) { return values[static_cast<std::size_t>(((iy + dy) & 63) * 64 + ((ix + dx) & 63))]; };
        return (v(0, 0) * (1 - tx) + v(1, 0) * tx) * (1 - ty) + (v(0, 1) * (1 - tx) + v(1, 1) * tx) * ty;
    }

private:
    static double Smooth(double t) { return t * t * (3 - 2 * t); }
    std::array<float, 64 * 64> values;
};

struct Colour {
    double r, g, b;
    Colour operator*(double k) const { return {r * k, g * k, b * k}; }
};
Colour Mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A rectangle lying on the desk's plane, turned about its centre: page millimetres to its own.
struct LyingSheet {
    QPointF centre;
    double cosine = 1, sine = 0;
    double halfWidth = 0, halfHeight = 0;
    QPointF Local(double x, double y) const {
        const double dx = x - centre.x(), dy = y - centre.y();
        return {dx * cosine + dy * sine, -dx * sine + dy * cosine};
    }
    bool Holds(QPointF local) const { return std::abs(local.x()) < halfWidth && std::abs(local.y()) < halfHeight; }
};

// What the desk shows at a point of its plane (page millimetres), as reflectance 0..255.
class DeskLook {
public:
    DeskLook(Desk kind, std::mt19937& random) : kind(kind), grain(random), stain(random) {
        std::uniform_real_distribution<double> unit(0, 1);
        const double angle = (unit(random) - 0.5) * M_PI;
        along = {std::cos(angle), std::sin(angle)};
        plank = 90 + 60 * unit(random);
        // The notebook lies under the sheet, a little off and aslant; the other page partly under it.
        const double tilt = (unit(random) - 0.5) * 20 * Degree;
        under = {.centre = QPointF(105 + (unit(random) - 0.5) * 60, 148.5 + (unit(random) - 0.5) * 50),
                 .cosine = std::cos(tilt),
                 .sine = std::sin(tilt),
                 .halfWidth = 120,
                 .halfHeight = 160};
        if (kind == Desk::PrintedPage) {
            const double turn = (unit(random) - 0.5) * 40 * Degree;
            const double side = unit(random) * 2 * M_PI;
            under = {.centre = QPointF(105 + std::cos(side) * (120 + 40 * unit(random)),
                                       148.5 + std::sin(side) * (150 + 40 * unit(random))),
                     .cosine = std::cos(turn),
                     .sine = std::sin(turn),
                     .halfWidth = 105,
                     .halfHeight = 148.5};
            // Lines of words: each line its run of word lengths, in millimetres.
            for (double y = -125; y < 130; y += 6.5) {
                std::vector<std::pair<double, double>> line;
                double x = -85 + (unit(random) < 0.15 ? 8 : 0);
                const double end = unit(random) < 0.2 ? -85 + 170 * unit(random) : 85;
                while (x < end) {
                    const double length = 4 + 20 * unit(random);
                    line.emplace_back(x, std::min(x + length, end));
                    x += length + 2.5;
                }
                words.push_back(std::move(line));
            }
        }
    }

    Colour At(double x, double y) const {
        switch (kind) {
            case Desk::Wood:
                return Wood(x, y);
            case Desk::DarkTable:
                return Dark(x, y);
            case Desk::WhiteTable: {
                const double k = 0.94 + 0.08 * stain.At(x / 90, y / 90);
                return Colour{226, 226, 221} * k;
            }
            case Desk::Notebook: {
                const QPointF p = under.Local(x, y);
                if (!under.Holds(p)) return Dark(x, y);
                const Colour paper{240, 237, 226};
                const double fromTop = p.y() + under.halfHeight;
                double ink = 0;
                if (fromTop > 28) {
                    const double d = std::abs(std::fmod(fromTop - 28, 8.0) - 4.0);
                    ink = Smoothstep(4.0 - 0.35, 4.0 - 0.1, d) * 0.6;
                }
                const double margin = std::abs(p.x() + under.halfWidth - 32);
                if (margin < 0.4) return Mix(paper, Colour{222, 110, 110}, 0.8);
                return Mix(paper, Colour{150, 180, 225}, ink);
            }
            case Desk::PrintedPage: {
                const QPointF p = under.Local(x, y);
                if (!under.Holds(p)) return Wood(x, y);
                const Colour paper{246, 246, 243};
                const double row = (p.y() + 125) / 6.5;
                const int index = static_cast<int>(std::floor(row));
                if (index < 0 || index >= static_cast<int>(words.size()) || (row - index) * 6.5 > 2.4) return paper;
                for (const auto& [from, to] : words[static_cast<std::size_t>(index)])
                    if (p.x() >= from && p.x() < to) {
                        // Letters: thin strokes, a little over half a millimetre apart.
                        const double stroke = std::fmod(p.x() - from, 0.7) < 0.3 ? 1.0 : 0.2;
                        return Mix(paper, Colour{35, 35, 38}, 0.8 * stroke);
                    }
                return paper;
            }
        }
        return {128, 128, 128};
    }

private:
    Colour Dark(double x, double y) const { return Colour{48, 45, 43} * (0.8 + 0.4 * stain.At(x / 70, y / 70)); }

    Colour Wood(double x, double y) const {
        const double a = x * along.x() + y * along.y(), b = -x * along.y() + y * along.x() + 1000;
        const double board = std::floor(b / plank);
        const double tone = 0.85 + 0.3 * stain.At(board * 7.3, 3.1);
        const double at = a + board * 311;
        // The year rings: a smoothed triangle wave across the grain, wavering along it.
        const double phase = (b + 6 * grain.At(at / 70, b / 18)) / 2.2;
        const double tri = 4 * std::abs(phase - std::floor(phase) - 0.5) - 1;
        const double rings = tri * (1.5 - 0.5 * tri * tri);
        const double fibre = grain.At(at / 4, b / 0.5);
        double k = tone * (0.82 + 0.08 * rings + 0.12 * fibre);
        if (b - board * plank < 0.7) k *= 0.45;  // the gap between two boards
        return Colour{158, 106, 66} * k;
    }

    Desk kind;
    ValueNoise grain, stain;
    QPointF along;
    double plank = 120;
    LyingSheet under;
    std::vector<std::vector<std::pair<double, double>>> words;
};

// The soft shadow of a hand reaching in from one side of the frame, or of the phone held above the
// page: its light at a picture point.
class SoftShadow {
public:
    SoftShadow(double darkness, QSize size, std::mt19937& random) : darkness(darkness) {
        std::uniform_real_distribution<double> unit(0, 1);
        const double shortSide = std::min(size.width(), size.height());
        softness = (0.05 + 0.05 * unit(random)) * shortSide;
        if (random() % 3 != 0) {
            // A hand and forearm: from beyond one side in to a quarter to a half of the frame.
            const int side = static_cast<int>(random() % 4);
            const double along = 0.2 + 0.6 * unit(random), reach = 0.25 + 0.2 * unit(random);
            const double w = size.width(), h = size.height();
            const std::array<QPointF, 4> outsidePoint{QPointF(-0.3 * w, along * h), QPointF(along * w, -0.3 * h),
                                                      QPointF(1.3 * w, along * h), QPointF(along * w, 1.3 * h)};
            const std::array<QPointF, 4> inwards{QPointF(1, 0), QPointF(0, 1), QPointF(-1, 0), QPointF(0, -1)};
            const QPointF side0 = outsidePoint[static_cast<std::size_t>(side)];
            const QPointF dir = inwards[static_cast<std::size_t>(side)];
            from = side0;
            to = side0 + dir * (0.3 * (side % 2 == 0 ? w : h) + reach * (side % 2 == 0 ? w : h));
            to += QPointF(dir.y(), dir.x()) * (unit(random) - 0.5) * 0.2 * shortSide;
            radius = (0.07 + 0.05 * unit(random)) * shortSide;
        } else {
            // The phone: a short, broad shape over the middle of the frame.
            const QPointF c(size.width() * (0.3 + 0.4 * unit(random)), size.height() * (0.3 + 0.4 * unit(random)));
            const double angle = unit(random) * M_PI;
            const QPointF half = QPointF(std::cos(angle), std::sin(angle)) * 0.12 * shortSide;
            from = c - half;
            to = c + half;
            radius = 0.1 * shortSide;
        }
    }
    double LightAt(double x, double y) const {
        const QPointF d = to - from, p = QPointF(x, y) - from;
        const double t = std::clamp(QPointF::dotProduct(p, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
        const QPointF off = p - d * t;
        const double distance = std::hypot(off.x(), off.y()) - radius;
        return 1 - darkness * (1 - Smoothstep(-softness, softness, distance));
    }

private:
    double darkness;
    QPointF from, to;
    double radius = 0, softness = 1;
};

// A fast generator for the sensor's noise: a normal deviate from four uniform ones.
class NoiseSource {
public:
    explicit NoiseSource(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double Normal() {
        double sum = 0;
        for (int i = 0; i < 4; ++i) sum += static_cast<double>(Next() >> 40) / static_cast<double>(1ull << 24);
        return (sum - 2) * 1.7320508;
    }

private:
    std::uint64_t Next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ull;
    }
    std::uint64_t state;
};

// The smear of a hand moving while the shutter is open: the picture averaged along a short line.
void Smear(QImage& image, double length, double angleDegrees) {
    const int samples = std::max(2, static_cast<int>(std::ceil(length)) + 1);
    std::vector<QPoint> offsets;
    for (int i = 0; i < samples; ++i) {
        const double t = -length / 2 + length * i / (samples - 1);
        offsets.emplace_back(static_cast<int>(std::lround(t * std::cos(angleDegrees * Degree))),
                             static_cast<int>(std::lround(t * std::sin(angleDegrees * Degree))));
    }
    const QImage source = image.copy();
    const int w = image.width(), h = image.height();
    std::vector<int> sums(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (const QPoint& o : offsets) {
            const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(std::clamp(y + o.y(), 0, h - 1)));
            for (int x = 0; x < w; ++x) {
                const QRgb p = line[std::clamp(x + o.x(), 0, w - 1)];
                sums[static_cast<std::size_t>(x) * 3] += qRed(p);
                sums[static_cast<std::size_t>(x) * 3 + 1] += qGreen(p);
                sums[static_cast<std::size_t>(x) * 3 + 2] += qBlue(p);
            }
        }
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int n = static_cast<int>(offsets.size());
        for (int x = 0; x < w; ++x)
            out[x] = qRgb(sums[static_cast<std::size_t>(x) * 3] / n, sums[static_cast<std::size_t>(x) * 3 + 1] / n,
                          sums[static_cast<std::size_t>(x) * 3 + 2] / n);
    }
}

// Shot noise: stronger in the light than in the dark, a little of it shared by the three channels.
void SensorNoise(QImage& image, double sigma, std::uint64_t seed) {
    NoiseSource source(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const double shared = 0.5 * source.Normal();
            auto noisy = [&](int v) {
                const double s = sigma * std::sqrt(0.3 + 0.7 * v / 128.0);
                return std::clamp(static_cast<int>(std::lround(v + s * (shared + 0.85 * source.Normal()))), 0, 255);
            };
            line[x] = qRgb(noisy(qRed(p)), noisy(qGreen(p)), noisy(qBlue(p)));
        }
    }
}

// The camera's tone: paper under good light a little below white, black lifted by the lens's flare.
constexpr double PhotoBlack = 14, PhotoWhite = 238;

}  // namespace

QImage Photograph(const QImage& flatPage, double pageDpi, const PhotoDamage& photo, unsigned seed) {
    const PhotoCamera camera(photo);
    std::mt19937 random(seed * 15485863u + 11u);
    std::uniform_real_distribution<double> unit(0, 1);
    const DeskLook desk(photo.desk, random);
    const SoftShadow shadow(photo.shadow, camera.PictureSize(), random);
    const double fallDirection = unit(random) * 2 * M_PI;

    // The page softened to the picture's sampling: where the page is drawn much finer than the picture
    // shows it, several page pixels fall in one picture pixel and sampling one of them would alias.
    const double perMm = pageDpi / MillimetresPerInch;
    QImage page = flatPage.convertToFormat(QImage::Format_RGB32);
    if (const double finer = perMm / camera.LeastScale(); finer > 1.5) Blur(page, static_cast<int>(std::lround(finer / 2)));
    const int pw = page.width(), ph = page.height();
    const double edgeScale = (camera.LeastScale() + camera.MostScale()) / 2;

    const QSize size = camera.PictureSize();
    QImage picture(size, QImage::Format_RGB32);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const double halfDiagonal2 = (size.width() * double(size.width()) + size.height() * double(size.height())) / 4;
    const Colour cast{1.0, 1 - 0.10 * photo.warmth, 1 - 0.32 * photo.warmth};
    const double fx = std::cos(fallDirection), fy = std::sin(fallDirection);
    const double fallReach = 0.5 * (PhotoPageWidthMm * std::abs(fx) + PhotoPageHeightMm * std::abs(fy));

    const Homography& toPage = camera.PinholeToPage();
    const bool barrel = camera.HasBarrel();
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QPointF at(x + 0.5, y + 0.5);
            const auto onPlane = toPage.Map(barrel ? camera.Unbarrel(at) : at);
            Colour seen{40, 38, 36};
            double light = 1;
            if (onPlane) {
                const double px = onPlane->x(), py = onPlane->y();
                const double inside =
                    std::min(std::min(px, PhotoPageWidthMm - px), std::min(py, PhotoPageHeightMm - py));
                const double cover = std::clamp(inside * edgeScale + 0.5, 0.0, 1.0);
                if (cover > 0) {
                    const double sx = std::clamp(px * perMm - 0.5, 0.0, pw - 1.001);
                    const double sy = std::clamp(py * perMm - 0.5, 0.0, ph - 1.001);
                    const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
                    const double tx = sx - ix, ty = sy - iy;
                    const auto* row0 = reinterpret_cast<const QRgb*>(page.constScanLine(iy));
                    const auto* row1 = reinterpret_cast<const QRgb*>(page.constScanLine(std::min(iy + 1, ph - 1)));
                    const int ix1 = std::min(ix + 1, pw - 1);
                    auto bilinear = [&](auto channel) {
                        return (channel(row0[ix]) * (1 - tx) + channel(row0[ix1]) * tx) * (1 - ty) +
                               (channel(row1[ix]) * (1 - tx) + channel(row1[ix1]) * tx) * ty;
                    };
                    seen = {bilinear([](QRgb p) { return double(qRed(p)); }),
                            bilinear([](QRgb p) { return double(qGreen(p)); }),
                            bilinear([](QRgb p) { return double(qBlue(p)); })};
                }
                if (cover < 1) seen = Mix(desk.At(px, py), seen, cover);
                if (photo.falloff > 0) {
                    const double t = std::clamp(((px - PhotoPageWidthMm / 2) * fx + (py - PhotoPageHeightMm / 2) * fy) / fallReach, -1.6, 1.6);
                    light *= std::max(0.2, 1 - photo.falloff * (t + 1) / 2);
                }
            }
            if (photo.shadow > 0) light *= shadow.LightAt(at.x(), at.y());
            if (photo.vignetting > 0) {
                const double r2 = ((at.x() - centre.x()) * (at.x() - centre.x()) + (at.y() - centre.y()) * (at.y() - centre.y())) / halfDiagonal2;
                light *= 1 - photo.vignetting * (0.5 * r2 + 0.5 * r2 * r2);
            }
            auto tone = [&](double reflectance, double gain) {
                return std::min(255, static_cast<int>(PhotoBlack + (PhotoWhite - PhotoBlack) * reflectance / 255 * light * gain + 0.5));
            };
            line[x] = qRgb(tone(seen.r, cast.r), tone(seen.g, cast.g), tone(seen.b, cast.b));
        }
    }
    Blur(picture, static_cast<int>(std::lround(photo.defocusPx)));
    if (photo.motionPx >= 1) Smear(picture, photo.motionPx, photo.motionAngle);
    if (photo.noise > 0) SensorNoise(picture, photo.noise, random());
    return picture;
}

QByteArray EncodePhoto(const QImage& upright, const PhotoDamage& photo, int jpegQuality) {
    switch (photo.storage) {
        case PhotoStorage::Upright:
            break;
        case PhotoStorage::ExifTurned6:
            return testing::Tagged(EncodeJpeg(upright.transformed(QTransform().rotate(-90)), jpegQuality),
                                   testing::OrientationBlock(6));
        case PhotoStorage::ExifTurned8:
            return testing::Tagged(EncodeJpeg(upright.transformed(QTransform().rotate(90)), jpegQuality),
                                   testing::OrientationBlock(8));
    }
    return EncodeJpeg(upright, jpegQuality);
}

}  // namespace marksheet
