// The affine transform that carries a scanned picture onto the form's canvas frame, fitted by
// least squares from point pairs, and what it says about the sheet (rotation, scale, shift).
#pragma once

#include <optional>
#include <span>

namespace marksheet {

struct PlanePoint {
    double x = 0, y = 0;
};

/// to = (a * from.x + b * from.y + c, d * from.x + e * from.y + f).
struct AffineTransform {
    double a = 1, b = 0, c = 0;
    double d = 0, e = 1, f = 0;

    PlanePoint Apply(PlanePoint p) const { return {a * p.x + b * p.y + c, d * p.x + e * p.y + f}; }
    /// The inverse; nullopt when the transform squashes the plane onto a line.
    std::optional<AffineTransform> Inverse() const;
};

/// to = ((a x + b y + c) / w, (d x + e y + f) / w), w = g x + h y + 1: how a camera sees a flat page
/// (a homography). With g = h = 0 it is the affine transform a..f, and carries every point exactly
/// where that one does.
struct ProjectiveTransform {
    double a = 1, b = 0, c = 0;
    double d = 0, e = 1, f = 0;
    double g = 0, h = 0;

    static ProjectiveTransform FromAffine(const AffineTransform& t) {
        return {.a = t.a, .b = t.b, .c = t.c, .d = t.d, .e = t.e, .f = t.f, .g = 0, .h = 0};
    }
    bool IsAffine() const { return g == 0 && h == 0; }
    /// a..f alone: the transform itself when IsAffine().
    AffineTransform AffinePart() const { return {.a = a, .b = b, .c = c, .d = d, .e = e, .f = f}; }
    PlanePoint Apply(PlanePoint p) const {
        const double w = g * p.x + h * p.y + 1;
        return {(a * p.x + b * p.y + c) / w, (d * p.x + e * p.y + f) / w};
    }
    /// The inverse; nullopt when the transform squashes the plane onto a line.
    std::optional<ProjectiveTransform> Inverse() const;
    /// The affine transform that agrees with this one to first order around p: how it turns and
    /// stretches the plane there.
    AffineTransform LocalAffine(PlanePoint p) const;
};

/// The least-squares affine transform carrying each from[i] onto to[i] (at least 3 pairs, not
/// all on one line), and the root mean square distance, in the units of `to`, between the carried
/// points and their targets.
struct AffineFit {
    AffineTransform transform;
    double residual = 0;
};
std::optional<AffineFit> FitAffine(std::span<const PlanePoint> from, std::span<const PlanePoint> to);

/// The least-squares similarity (turn, one scale, shift) carrying each from[i] onto to[i], from at
/// least 2 distinct pairs, as an affine transform, with the same residual.
std::optional<AffineFit> FitSimilarity(std::span<const PlanePoint> from, std::span<const PlanePoint> to);

/// The projective transform carrying each from[i] onto to[i], from at least 4 pairs no three of the
/// first four on one line: exact through 4, least squares (of the linearised equations, on points
/// normalised to their spread) through more; the residual as above.
struct ProjectiveFit {
    ProjectiveTransform transform;
    double residual = 0;
};
std::optional<ProjectiveFit> FitProjective(std::span<const PlanePoint> from, std::span<const PlanePoint> to);

/// The projective transform carrying four points exactly onto four others (no three of either on one
/// line), worked out directly rather than by a fit: the cheap form for trying many sets of four.
std::optional<ProjectiveTransform> ProjectiveThroughFour(std::span<const PlanePoint, 4> from,
                                                         std::span<const PlanePoint, 4> to);

/// The same from four fixed points onto any four, their own part worked out once: the same transforms
/// as ProjectiveThroughFour gives, for a search that tries many sets of four against one form.
class ProjectiveFromFour {
public:
    explicit ProjectiveFromFour(std::span<const PlanePoint, 4> from);
    std::optional<ProjectiveTransform> Onto(std::span<const PlanePoint, 4> to) const;

private:
    std::optional<ProjectiveTransform> fromToSquare;
};

/// How a sheet lies in its picture, read off the transform from the frame to the picture.
struct SheetPose {
    double rotationDegrees = 0;     ///< the sheet's turn (clockwise positive, as y points down), -90..90
    bool upsideDown = false;        ///< turned a further half turn
    double scaleX = 1, scaleY = 1;  ///< printed size against the form's, across and down the sheet
    double shiftX = 0, shiftY = 0;  ///< how far the form's centre lies from the picture's, picture pixels
};

/// frameToPicture maps canvas-frame points onto the picture; picturePerCanvas is the frame's nominal
/// scale; frameCentre and pictureCentre are the two centres compared for the shift.
SheetPose DescribePose(const AffineTransform& frameToPicture, double picturePerCanvas, PlanePoint frameCentre,
                       PlanePoint pictureCentre);

}  // namespace marksheet
