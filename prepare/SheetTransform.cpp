// Least-squares affine fit and the sheet's pose read off a transform.
#include "SheetTransform.h"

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

std::optional<AffineFit> FitAffine(std::span<const PlanePoint> from, std::span<const PlanePoint> to) {
    const std::size_t n = from.size();
    if (n < 3 || to.size() != n) return std::nullopt;
    // Centred on the source points' mean, the normal equations split into a 2 x 2 system per row.
    PlanePoint mean{}, meanTo{};
    for (std::size_t i = 0; i < n; ++i) {
        mean.x += from[i].x / n;
        mean.y += from[i].y / n;
        meanTo.x += to[i].x / n;
        meanTo.y += to[i].y / n;
    }
    double sxx = 0, sxy = 0, syy = 0, sxu = 0, syu = 0, sxv = 0, syv = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = from[i].x - mean.x, y = from[i].y - mean.y;
        const double u = to[i].x - meanTo.x, v = to[i].y - meanTo.y;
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
    AffineFit fit;
    AffineTransform& t = fit.transform;
    t.a = (sxu * syy - syu * sxy) / det;
    t.b = (syu * sxx - sxu * sxy) / det;
    t.d = (sxv * syy - syv * sxy) / det;
    t.e = (syv * sxx - sxv * sxy) / det;
    t.c = meanTo.x - t.a * mean.x - t.b * mean.y;
    t.f = meanTo.y - t.d * mean.x - t.e * mean.y;
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const PlanePoint p = t.Apply(from[i]);
        squares += (p.x - to[i].x) * (p.x - to[i].x) + (p.y - to[i].y) * (p.y - to[i].y);
    }
    fit.residual = std::sqrt(squares / n);
    return fit;
}

std::optional<AffineFit> FitSimilarity(std::span<const PlanePoint> from, std::span<const PlanePoint> to) {
    const std::size_t n = from.size();
    if (n < 2 || to.size() != n) return std::nullopt;
    PlanePoint mean{}, meanTo{};
    for (std::size_t i = 0; i < n; ++i) {
        mean.x += from[i].x / n;
        mean.y += from[i].y / n;
        meanTo.x += to[i].x / n;
        meanTo.y += to[i].y / n;
    }
    // to - meanTo = [p -q; q p] (from - mean): p and q by least squares.
    double spread = 0, sp = 0, sq = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = from[i].x - mean.x, y = from[i].y - mean.y;
        const double u = to[i].x - meanTo.x, v = to[i].y - meanTo.y;
        spread += x * x + y * y;
        sp += x * u + y * v;
        sq += x * v - y * u;
    }
    if (!(spread > 1e-12)) return std::nullopt;
    AffineFit fit;
    AffineTransform& t = fit.transform;
    t.a = t.e = sp / spread;
    t.d = sq / spread;
    t.b = -t.d;
    t.c = meanTo.x - t.a * mean.x - t.b * mean.y;
    t.f = meanTo.y - t.d * mean.x - t.e * mean.y;
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const PlanePoint p = t.Apply(from[i]);
        squares += (p.x - to[i].x) * (p.x - to[i].x) + (p.y - to[i].y) * (p.y - to[i].y);
    }
    fit.residual = std::sqrt(squares / n);
    return fit;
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
