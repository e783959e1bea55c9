// Least-squares affine fit and the sheet's pose read off a transform.
#include "prepare/SheetTransform.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace marksheet {

std::optional<AffineTransform> AffineTransform::Inverse() const {
    const double det = a * e - b * d;
    if (!(std::abs(det) > 1e-12)) return std::nullopt;
    AffineTransform inv;
    inv.a = e / det;
    inv.b = -b / det;
    inv.d = -d / det;
    inv.e = a / det;
    inv.c = -(inv.a * c + inv.b * f);
    inv.f = -(inv.d * c + inv.e * f);
    return inv;
}

namespace {

struct Means {
    PlanePoint from, to;
};
Means MeansOf(std::span<const PlanePoint> from, std::span<const PlanePoint> to) {
    const double n = static_cast<double>(from.size());
    Means m{};
    for (std::size_t i = 0; i < from.size(); ++i) {
        m.from.x += from[i].x / n;
        m.from.y += from[i].y / n;
        m.to.x += to[i].x / n;
        m.to.y += to[i].y / n;
    }
    return m;
}

// The fit's translation from the means, and how far (root mean square) the points land off.
AffineFit Finish(AffineTransform t, const Means& m, std::span<const PlanePoint> from,
                 std::span<const PlanePoint> to) {
    t.c = m.to.x - t.a * m.from.x - t.b * m.from.y;
    t.f = m.to.y - t.d * m.from.x - t.e * m.from.y;
    double squares = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const PlanePoint p = t.Apply(from[i]);
        squares += (p.x - to[i].x) * (p.x - to[i].x) + (p.y - to[i].y) * (p.y - to[i].y);
    }
    return {.transform = t, .residual = std::sqrt(squares / static_cast<double>(from.size()))};
}

}  // namespace

std::optional<AffineFit> FitAffine(std::span<const PlanePoint> from, std::span<const PlanePoint> to) {
    const std::size_t n = from.size();
    if (n < 3 || to.size() != n) return std::nullopt;
    // Centred on the source points' mean, the normal equations split into a 2 x 2 system per row.
    const Means m = MeansOf(from, to);
    double sxx = 0, sxy = 0, syy = 0, sxu = 0, syu = 0, sxv = 0, syv = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = from[i].x - m.from.x, y = from[i].y - m.from.y;
        const double u = to[i].x - m.to.x, v = to[i].y - m.to.y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
        sxu += x * u;
        syu += y * u;
        sxv += x * v;
        syv += y * v;
    }
    const double det = sxx * syy - sxy * sxy;
    // Points on one line leave one direction of the plane undetermined.
    if (!(det > 1e-9 * (sxx * syy + 1e-300))) return std::nullopt;
    AffineTransform t;
    t.a = (sxu * syy - syu * sxy) / det;
    t.b = (syu * sxx - sxu * sxy) / det;
    t.d = (sxv * syy - syv * sxy) / det;
    t.e = (syv * sxx - sxv * sxy) / det;
    return Finish(t, m, from, to);
}

std::optional<AffineFit> FitSimilarity(std::span<const PlanePoint> from, std::span<const PlanePoint> to) {
    const std::size_t n = from.size();
    if (n < 2 || to.size() != n) return std::nullopt;
    const Means m = MeansOf(from, to);
    // to - meanTo = [p -q; q p] (from - mean): p and q by least squares.
    double spread = 0, sp = 0, sq = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = from[i].x - m.from.x, y = from[i].y - m.from.y;
        const double u = to[i].x - m.to.x, v = to[i].y - m.to.y;
        spread += x * x + y * y;
        sp += x * u + y * v;
        sq += x * v - y * u;
    }
    if (!(spread > 1e-12)) return std::nullopt;
    AffineTransform t;
    t.a = t.e = sp / spread;
    t.d = sq / spread;
    t.b = -t.d;
    return Finish(t, m, from, to);
}

std::optional<ProjectiveTransform> ProjectiveTransform::Inverse() const {
    if (IsAffine()) {
        const std::optional<AffineTransform> inverse = AffinePart().Inverse();
        if (!inverse) return std::nullopt;
        return FromAffine(*inverse);
    }
    // The adjugate of [a b c; d e f; g h 1], scaled so that its last element is 1.
    const double A = e - f * h, B = c * h - b, C = b * f - c * e;
    const double D = f * g - d, E = a - c * g, F = c * d - a * f;
    const double G = d * h - e * g, H = b * g - a * h, I = a * e - b * d;
    const double det = a * A + b * D + c * G;
    if (!(std::abs(det) > 1e-12) || !(std::abs(I) > 1e-12 * (std::abs(det) + 1e-300))) return std::nullopt;
    return ProjectiveTransform{.a = A / I, .b = B / I, .c = C / I, .d = D / I, .e = E / I, .f = F / I, .g = G / I,
                               .h = H / I};
}

AffineTransform ProjectiveTransform::LocalAffine(PlanePoint p) const {
    const double u = a * p.x + b * p.y + c, v = d * p.x + e * p.y + f, w = g * p.x + h * p.y + 1;
    AffineTransform t;
    t.a = (a * w - u * g) / (w * w);
    t.b = (b * w - u * h) / (w * w);
    t.d = (d * w - v * g) / (w * w);
    t.e = (e * w - v * h) / (w * w);
    const PlanePoint at = Apply(p);
    t.c = at.x - t.a * p.x - t.b * p.y;
    t.f = at.y - t.d * p.x - t.e * p.y;
    return t;
}

namespace {

// Points moved to their mean and scaled to a mean distance of sqrt(2) from it, and the move.
struct Normalised {
    std::vector<PlanePoint> points;
    PlanePoint mean;
    double scale = 1;
};
std::optional<Normalised> Normalise(std::span<const PlanePoint> points) {
    Normalised n;
    const double count = static_cast<double>(points.size());
    for (const PlanePoint& p : points) n.mean.x += p.x / count, n.mean.y += p.y / count;
    double distance = 0;
    for (const PlanePoint& p : points) distance += std::hypot(p.x - n.mean.x, p.y - n.mean.y) / count;
    if (!(distance > 1e-12)) return std::nullopt;
    n.scale = std::numbers::sqrt2 / distance;
    for (const PlanePoint& p : points) n.points.push_back({(p.x - n.mean.x) * n.scale, (p.y - n.mean.y) * n.scale});
    return n;
}

// Solves the 8 x 8 system m x = r in place by elimination with partial pivoting; false when singular.
bool Solve8(std::array<std::array<double, 9>, 8>& m) {
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 8; ++row)
            if (std::abs(m[row][col]) > std::abs(m[pivot][col])) pivot = row;
        if (!(std::abs(m[pivot][col]) > 1e-12)) return false;
        std::swap(m[col], m[pivot]);
        for (int row = 0; row < 8; ++row) {
            if (row == col) continue;
            const double factor = m[row][col] / m[col][col];
            for (int k = col; k < 9; ++k) m[row][k] -= factor * m[col][k];
        }
    }
    for (int row = 0; row < 8; ++row) m[row][8] /= m[row][row];
    return true;
}

}  // namespace

std::optional<ProjectiveFit> FitProjective(std::span<const PlanePoint> from, std::span<const PlanePoint> to) {
    if (from.size() < 4 || to.size() != from.size()) return std::nullopt;
    const std::optional<Normalised> nf = Normalise(from), nt = Normalise(to);
    if (!nf || !nt) return std::nullopt;
    // Each pair gives two equations linear in the eight unknowns (to's w multiplied out):
    //   a x + b y + c - g x u - h y u = u,  d x + e y + f - g x v - h y v = v.
    // Their normal equations, solved for the least-squares set.
    std::array<std::array<double, 9>, 8> normal{};
    for (std::size_t i = 0; i < from.size(); ++i) {
        const double x = nf->points[i].x, y = nf->points[i].y, u = nt->points[i].x, v = nt->points[i].y;
        const std::array<std::array<double, 9>, 2> rows{{{x, y, 1, 0, 0, 0, -x * u, -y * u, u},
                                                          {0, 0, 0, x, y, 1, -x * v, -y * v, v}}};
        for (const auto& row : rows)
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < 9; ++k) normal[j][k] += row[j] * row[k];
    }
    if (!Solve8(normal)) return std::nullopt;
    // Undo the normalisations: to = T^-1 H S from, with S and T the moves of from and to.
    const ProjectiveTransform hn{.a = normal[0][8], .b = normal[1][8], .c = normal[2][8], .d = normal[3][8],
                                 .e = normal[4][8], .f = normal[5][8], .g = normal[6][8], .h = normal[7][8]};
    const double s = nf->scale, mx = nf->mean.x, my = nf->mean.y;
    // H S: the columns for x and y scaled by s, the constant column gains -s (mean) of them.
    std::array<double, 9> m{hn.a * s, hn.b * s, hn.c - s * (hn.a * mx + hn.b * my),
                            hn.d * s, hn.e * s, hn.f - s * (hn.d * mx + hn.e * my),
                            hn.g * s, hn.h * s, 1 - s * (hn.g * mx + hn.h * my)};
    // T^-1 (x / t + mean for to's first two rows).
    const double t = nt->scale;
    for (int k = 0; k < 3; ++k) {
        m[k] = m[k] / t + nt->mean.x * m[6 + k];
        m[3 + k] = m[3 + k] / t + nt->mean.y * m[6 + k];
    }
    if (!(std::abs(m[8]) > 1e-12)) return std::nullopt;
    ProjectiveFit fit;
    fit.transform = {.a = m[0] / m[8], .b = m[1] / m[8], .c = m[2] / m[8], .d = m[3] / m[8],
                     .e = m[4] / m[8], .f = m[5] / m[8], .g = m[6] / m[8], .h = m[7] / m[8]};
    double squares = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const PlanePoint p = fit.transform.Apply(from[i]);
        squares += (p.x - to[i].x) * (p.x - to[i].x) + (p.y - to[i].y) * (p.y - to[i].y);
    }
    fit.residual = std::sqrt(squares / static_cast<double>(from.size()));
    return fit;
}

namespace {

// The transform carrying the unit square's corners (0, 0), (1, 0), (1, 1), (0, 1) onto q[0..3].
std::optional<ProjectiveTransform> SquareOnto(std::span<const PlanePoint, 4> q) {
    const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, dx3 = q[0].x - q[1].x + q[2].x - q[3].x;
    const double dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y, dy3 = q[0].y - q[1].y + q[2].y - q[3].y;
    const double det = dx1 * dy2 - dx2 * dy1;
    if (!(std::abs(det) > 1e-12)) return std::nullopt;
    const double g = (dx3 * dy2 - dx2 * dy3) / det, h = (dx1 * dy3 - dx3 * dy1) / det;
    return ProjectiveTransform{.a = q[1].x - q[0].x + g * q[1].x,
                               .b = q[3].x - q[0].x + h * q[3].x,
                               .c = q[0].x,
                               .d = q[1].y - q[0].y + g * q[1].y,
                               .e = q[3].y - q[0].y + h * q[3].y,
                               .f = q[0].y,
                               .g = g,
                               .h = h};
}

// after(before(p)) as one transform; nullopt when it sends the origin to infinity.
std::optional<ProjectiveTransform> Composed(const ProjectiveTransform& after, const ProjectiveTransform& before) {
    const double m[3][3] = {{after.a, after.b, after.c}, {after.d, after.e, after.f}, {after.g, after.h, 1}};
    const double n[3][3] = {{before.a, before.b, before.c}, {before.d, before.e, before.f}, {before.g, before.h, 1}};
    double r[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += m[i][k] * n[k][j];
    if (!(std::abs(r[2][2]) > 1e-12)) return std::nullopt;
    return ProjectiveTransform{.a = r[0][0] / r[2][2], .b = r[0][1] / r[2][2], .c = r[0][2] / r[2][2],
                               .d = r[1][0] / r[2][2], .e = r[1][1] / r[2][2], .f = r[1][2] / r[2][2],
                               .g = r[2][0] / r[2][2], .h = r[2][1] / r[2][2]};
}

}  // namespace

std::optional<ProjectiveTransform> ProjectiveThroughFour(std::span<const PlanePoint, 4> from,
                                                         std::span<const PlanePoint, 4> to) {
    return ProjectiveFromFour(from).Onto(to);
}

ProjectiveFromFour::ProjectiveFromFour(std::span<const PlanePoint, 4> from) {
    if (const std::optional<ProjectiveTransform> squareToFrom = SquareOnto(from))
        fromToSquare = squareToFrom->Inverse();
}

std::optional<ProjectiveTransform> ProjectiveFromFour::Onto(std::span<const PlanePoint, 4> to) const {
    if (!fromToSquare) return std::nullopt;
    const std::optional<ProjectiveTransform> squareToTo = SquareOnto(to);
    if (!squareToTo) return std::nullopt;
    return Composed(*squareToTo, *fromToSquare);
}

SheetPose DescribePose(const AffineTransform& frameToPicture, double picturePerCanvas, PlanePoint frameCentre,
                       PlanePoint pictureCentre) {
    const AffineTransform& t = frameToPicture;
    SheetPose pose;
    // The frame's x axis lands along (a, d) in the picture, its y axis along (b, e).
    const double turn = std::atan2(t.d, t.a) * 180 / std::numbers::pi;
    pose.upsideDown = std::abs(turn) > 90;
    pose.rotationDegrees = pose.upsideDown ? (turn > 0 ? turn - 180 : turn + 180) : turn;
    pose.scaleX = std::hypot(t.a, t.d) / picturePerCanvas;
    pose.scaleY = std::hypot(t.b, t.e) / picturePerCanvas;
    const PlanePoint centre = t.Apply(frameCentre);
    pose.shiftX = centre.x - pictureCentre.x;
    pose.shiftY = centre.y - pictureCentre.y;
    return pose;
}

}  // namespace marksheet
