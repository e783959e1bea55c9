// A phone photographing a filled answer sheet on a desk: a pinhole camera in 3-D above the page, its
// lens's barrel, the desk around the page, the room's light and the camera's own faults.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <array>
#include <optional>

#include "tests/accuracy/SheetDamage.h"

namespace marksheet {

/// The A4 page the camera looks at, in millimetres; page points are measured from its top-left
/// corner, x to the right and y down.
inline constexpr double PhotoPageWidthMm = 210, PhotoPageHeightMm = 297;

/// A plane-to-plane projective map (page millimetres to picture pixels, or back).
struct Homography {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};  ///< row by row
    /// The mapped point; nullopt when it lies at or behind the camera's horizon.
    std::optional<QPointF> Map(QPointF p) const {
        const double w = m[6] * p.x() + m[7] * p.y() + m[8];
        if (w <= 1e-12) return std::nullopt;
        return QPointF((m[0] * p.x() + m[1] * p.y() + m[2]) / w, (m[3] * p.x() + m[4] * p.y() + m[5]) / w);
    }
    Homography Inverse() const;
};

/// The least share of the picture's long side a photographed page's long side takes within the
/// ranges (35%), less what the camera's fitting may leave it short.
inline constexpr double LeastPhotoPageShare = 0.35 - 0.005;

/// Where the camera stands: the page's place in the upright picture, from the photo's recipe. The
/// page is fitted to the frame as asked (its long side pageShare of the picture's long side, placed
/// placeX, placeY in the room left) and, when that much page cannot fit at its turn and pitch, made
/// smaller until it does.
class PhotoCamera {
public:
    explicit PhotoCamera(const PhotoDamage& photo);

    /// The upright picture's size.
    QSize PictureSize() const { return size; }
    /// A page point (millimetres) in the upright picture (pixels, continuous: pixel (x, y) covers
    /// [x, x + 1) x [y, y + 1)), through the lens's barrel; nullopt behind the camera's horizon.
    std::optional<QPointF> Project(QPointF pageMm) const;
    /// The page point a picture point shows, the barrel undone; nullopt beyond the horizon.
    std::optional<QPointF> PageAt(QPointF picture) const;
    /// The two halves of PageAt: the barrel undone, and the pinhole's picture back onto the page.
    QPointF Unbarrel(QPointF picture) const;
    const Homography& PinholeToPage() const { return toPage; }
    bool HasBarrel() const { return photo.barrel != 0; }
    /// The page's long side as a share of the picture's long side, as the page was placed.
    double PageShare() const { return share; }
    /// Picture pixels per page millimetre: the least and the most over the page.
    double LeastScale() const { return leastScale; }
    double MostScale() const { return mostScale; }

private:
    // The pinhole's picture of a page point, and the barrel laid over a pinhole point and undone.
    std::optional<QPointF> Pinhole(QPointF pageMm) const;
    QPointF Barrel(QPointF pinhole) const;
    double LongSideShare() const;
    void Aim(double distance, double dx, double dy);

    PhotoDamage photo;
    QSize size;
    double focal = 0;
    std::array<double, 9> rotation{};  ///< page axes to the camera's, row by row
    Homography toPicture, toPage;
    double share = 0, leastScale = 0, mostScale = 0;
    std::array<float, 1025> unbarrel{};  ///< undistorted over distorted radius, by squared distorted radius
};

/// The photo of a flat page drawn at pageDpi (the filled, damaged paper, edge to edge), upright, before
/// encoding. The desk, the shadow and the noise fall where seed says.
QImage Photograph(const QImage& page, double pageDpi, const PhotoDamage& photo, unsigned seed);

/// The file the phone writes: the picture turned as the photo is stored and its EXIF Orientation.
QByteArray EncodePhoto(const QImage& upright, const PhotoDamage& photo, int jpegQuality);

/// The resolution to draw the page at for its photo: about as many page pixels as the picture gives the
/// page (where it shows it largest and smallest, on average), and never below 150 dpi.
double PhotoPageDpi(const PhotoCamera& camera);

/// Two passes of a box blur of the given radius: close to a Gaussian, as optics blur.
void Blur(QImage& image, int radius);

}  // namespace marksheet
