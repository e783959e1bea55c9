// The damage generator's phone photos: the page lands where the camera model puts it, a photo
// stored sideways with its EXIF Orientation is the same picture as one stored upright, and the sets'
// photos keep within their ranges (or, beyond them, really leave them).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTransform>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <variant>

#include "form/FormLayout.h"
#include "form/FormPaper.h"
#include "picture/Picture.h"
#include "tests/accuracy/SheetDamage.h"
#include "tests/accuracy/SheetPhoto.h"

namespace marksheet {
namespace {

// A small picture keeps the tests quick; the geometry is the same at any size.
PhotoDamage SmallPhoto() {
    PhotoDamage photo;
    photo.width = 2000;
    photo.height = 1500;
    return photo;
}

SheetCase PhotoCase(const PhotoDamage& photo, unsigned seed = 77) {
    SheetCase c{.kind = "photo", .level = "test", .seed = seed, .damage = {}};
    c.damage.photo = photo;
    return c;
}

struct MarkSpot {
    QPointF centreMm;
    double sideMm;
};

// The form's four corner marks, as drawn on the page the camera photographs.
std::array<MarkSpot, 4> CornerMarks(double dpi) {
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(dpi)));
    const double perMm = dpi / MillimetresPerInch;
    std::array<MarkSpot, 4> marks;
    std::size_t i = 0;
    for (const GridForm* grid : {&layout.number, &layout.answer})
        for (const CanvasArea& area : {grid->topLeftMark, grid->bottomRightMark}) {
            const double left = layout.ToPictureX(area.left), right = layout.ToPictureX(area.right);
            const double top = layout.ToPictureY(area.top), bottom = layout.ToPictureY(area.bottom);
            marks[i++] = {QPointF((left + right) / 2, (top + bottom) / 2) / perMm, (right - left) / perMm};
        }
    return marks;
}

double Luminance(QRgb p) {
    return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
}

// The centre of the dark blob around a point: darkness below mid-grey, weighted, in a square window.
std::optional<QPointF> DarkCentre(const QImage& image, QPointF around, double halfWindow) {
    double sum = 0, sx = 0, sy = 0;
    const int x0 = std::max(0, static_cast<int>(around.x() - halfWindow));
    const int x1 = std::min(image.width() - 1, static_cast<int>(around.x() + halfWindow));
    const int y0 = std::max(0, static_cast<int>(around.y() - halfWindow));
    const int y1 = std::min(image.height() - 1, static_cast<int>(around.y() + halfWindow));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dark = std::max(0.0, 126 - Luminance(image.pixel(x, y)));
            sum += dark;
            sx += dark * (x + 0.5);
            sy += dark * (y + 0.5);
        }
    if (sum <= 0) return std::nullopt;
    return QPointF(sx / sum, sy / sum);
}

TEST(SheetPhotos, CornerMarksLandWhereTheCameraPutsThem) {
    struct Pose {
        const char* name;
        double pitch, toward, turn, share, barrel;
        bool landscape;
    };
    const Pose poses[] = {
        {"straight above", 0, 0, 0, 0.7, 0, false},
        {"leaning 25 deg, turned 33, barrel 2%", 25, 70, 33, 0.8, 0.02, false},
        {"held sideways, leaning 20 deg", 20, 200, 90, 0.5, 0, true},
        {"upside down, page filling the frame, barrel 1%", 15, 310, 180, 0.9, 0.01, false},
        {"small, at an odd angle, placed in a corner", 12, 135, 250, 0.35, 0.015, true},
    };
    for (const Pose& pose : poses) {
        SCOPED_TRACE(pose.name);
        PhotoDamage photo = SmallPhoto();
        photo.pitch = pose.pitch;
        photo.pitchToward = pose.toward;
        photo.turn = pose.turn;
        photo.pageShare = pose.share;
        photo.barrel = pose.barrel;
        photo.landscape = pose.landscape;
        photo.placeX = 0.15;
        photo.placeY = 0.8;
        const PhotoCamera camera(photo);
        const QImage picture = RenderDamagedSheet(PhotoCase(photo));
        ASSERT_EQ(picture.size(), camera.PictureSize());
        for (const MarkSpot& mark : CornerMarks(PhotoPageDpi(camera))) {
            const auto expected = camera.Project(mark.centreMm);
            ASSERT_TRUE(expected);
            const double side = mark.sideMm * camera.MostScale();
            const auto found = DarkCentre(picture, *expected, 0.5 * side + 3);
            ASSERT_TRUE(found) << "no mark near " << expected->x() << "," << expected->y();
            EXPECT_NEAR(found->x(), expected->x(), 1.0) << "mark side " << side << " px";
            EXPECT_NEAR(found->y(), expected->y(), 1.0) << "mark side " << side << " px";
            // And the camera's way back finds the mark's centre on the page.
            const auto back = camera.PageAt(*expected);
            ASSERT_TRUE(back);
            EXPECT_NEAR(back->x(), mark.centreMm.x(), 0.01);
            EXPECT_NEAR(back->y(), mark.centreMm.y(), 0.01);
        }
    }
}

// 0x00BBGGRR per pixel; the mean difference of two pictures of one size, per channel.
double MeanDifference(const Picture& a, const Picture& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            sum += std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) - static_cast<int>((b.pixels[i] >> shift) & 0xFF));
    return sum / (3.0 * static_cast<double>(a.pixels.size()));
}

Picture Decoded(const QByteArray& bytes) {
    const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    DecodeResult result = DecodePicture(data, 0x00FFFFFF);
    EXPECT_TRUE(std::holds_alternative<Picture>(result));
    return std::holds_alternative<Picture>(result) ? std::get<Picture>(std::move(result)) : Picture{};
}

TEST(SheetPhotos, StoredTurnedWithItsExifOrientationDecodesToTheUprightPicture) {
    PhotoDamage photo = SmallPhoto();
    photo.pitch = 12;
    photo.turn = 8;
    photo.noise = 3;
    const Picture upright = Decoded(MakeDamagedSheet(PhotoCase(photo)).bytes);
    ASSERT_EQ(upright.width, 1500);
    ASSERT_EQ(upright.height, 2000);
    Picture halfTurned = upright;
    std::reverse(halfTurned.pixels.begin(), halfTurned.pixels.end());
    for (const PhotoStorage storage : {PhotoStorage::ExifTurned6, PhotoStorage::ExifTurned8}) {
        SCOPED_TRACE(storage == PhotoStorage::ExifTurned6 ? "EXIF 6" : "EXIF 8");
        photo.storage = storage;
        const DamagedSheet sheet = MakeDamagedSheet(PhotoCase(photo));
        // The file holds the sensor's landscape pixels...
        QBuffer buffer;
        buffer.setData(sheet.bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(false);
        EXPECT_EQ(reader.size(), QSize(2000, 1500));
        // ...and the picture layer turns them upright: the same picture, but for the JPEG's own losses.
        const Picture turned = Decoded(sheet.bytes);
        ASSERT_EQ(turned.width, upright.width);
        ASSERT_EQ(turned.height, upright.height);
        EXPECT_LT(MeanDifference(turned, upright), 2.0);
        EXPECT_GT(MeanDifference(turned, halfTurned), 20.0);
    }
}

// Every within-range photo of the fixed set and of random mixes keeps its page and every corner mark
// inside the frame, within the ranges of pose and page share; the beyond-range rows leave them.
TEST(SheetPhotos, TheSetsKeepTheirRangesAndTheBeyondRowsLeaveThem) {
    std::vector<SheetCase> cases = AccuracyCases();
    const std::vector<SheetCase> mixes = RandomPhotoCases(150, 3);
    cases.insert(cases.end(), mixes.begin(), mixes.end());
    int photos = 0, outside = 0, small = 0, smeared = 0;
    for (const SheetCase& c : cases) {
        if (!c.damage.photo) continue;
        ++photos;
        SCOPED_TRACE(c.kind + ", " + c.level + ", seed " + std::to_string(c.seed));
        const PhotoDamage& p = *c.damage.photo;
        const PhotoCamera camera(p);
        const QRectF frame(QPointF(0, 0), QSizeF(camera.PictureSize()));
        bool marksInside = true;
        for (const MarkSpot& mark : CornerMarks(PhotoPageDpi(camera)))
            for (const double dx : {-0.5, 0.5})
                for (const double dy : {-0.5, 0.5}) {
                    const auto at = camera.Project(mark.centreMm + QPointF(dx, dy) * mark.sideMm);
                    marksInside = marksInside && at && frame.contains(*at);
                }
        if (c.withinRange) {
            EXPECT_TRUE(marksInside);
            for (const QPointF corner : {QPointF(0, 0), QPointF(PhotoPageWidthMm, PhotoPageHeightMm)}) {
                const auto at = camera.Project(corner);
                EXPECT_TRUE(at && frame.contains(*at));
            }
            EXPECT_LE(p.pitch, 25);
            EXPECT_GE(camera.PageShare(), LeastPhotoPageShare);
            EXPECT_LE(camera.PageShare(), 0.9 + 0.005);
            EXPECT_LT(p.motionPx, 25);
            EXPECT_GE(c.damage.jpegQuality, 70);
            EXPECT_LE(c.damage.jpegQuality, 95);
            if (p.storage != PhotoStorage::Upright) {
                EXPECT_FALSE(p.landscape) << "the sensor's pixels are landscape";
            }
        } else {
            outside += !marksInside;
            small += camera.PageShare() < 0.25;
            smeared += p.motionPx >= 25;
        }
    }
    EXPECT_GT(photos, 150) << "the fixed set holds photos";
    EXPECT_EQ(outside, 2);
    EXPECT_EQ(small, 2);
    EXPECT_EQ(smeared, 2);
}

}  // namespace
}  // namespace marksheet
