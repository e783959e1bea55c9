// Least-squares affine fit and the sheet's pose read off a transform.
#include "prepare/SheetTransform.h"

#include <cmath>
#include <numbers>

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
