// Phone photos stored as the sensor saw them, with an EXIF Orientation saying how to turn them: every
// one of the eight values gives the upright page, an untagged picture and value 1 go through untouched,
// and a damaged EXIF block is no reason to turn or to refuse the picture. A HEIC says the same in its
// own boxes (a turn and a mirror), which are honoured alike.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTransform>
#include <libheif/heif.h>

#include "picture/Orientation.h"
#include "picture/Picture.h"
#include "tests/picture/DecodeTestSupport.h"
#include "tests/support/ExifJpeg.h"

namespace marksheet::testing {
namespace {

QImage ToImage(const Picture& picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const CanvasColour c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            image.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
    return image;
}

std::vector<std::uint8_t> EncodeJpeg(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return {data.begin(), data.end()};
}

std::vector<std::uint8_t> WithOrientation(const std::vector<std::uint8_t>& jpeg, int orientation,
                                          bool bigEndian = false) {
    return Tagged(jpeg, ExifBlock(bigEndian, {{0x010F, 2, 1, 0},
                                              {0x0112, 3, 1, static_cast<std::uint32_t>(orientation)}}));
}

// How a camera stores an upright page for each Orientation value, and how a viewer turns it back,
// both written with Qt's own turning and mirroring.
using Turn = QImage (*)(const QImage&);
QImage AsItIs(const QImage& i) {
    return i;
}
QImage MirroredLeftToRight(const QImage& i) {
    return i.mirrored(true, false);
}
QImage MirroredTopToBottom(const QImage& i) {
    return i.mirrored(false, true);
}
QImage UpsideDown(const QImage& i) {
    return i.transformed(QTransform().rotate(180));
}
QImage QuarterClockwise(const QImage& i) {
    return i.transformed(QTransform().rotate(90));
}
QImage QuarterCounterClockwise(const QImage& i) {
    return i.transformed(QTransform().rotate(-90));
}
QImage AlongMainDiagonal(const QImage& i) {
    return MirroredLeftToRight(QuarterClockwise(i));
}
QImage AlongOtherDiagonal(const QImage& i) {
    return MirroredTopToBottom(QuarterClockwise(i));
}

struct StoredWay {
    int orientation;
    const char* how;
    Turn store;
    Turn undo;
};
const StoredWay StoredWays[] = {
    {1, "as it is", AsItIs, AsItIs},
    {2, "mirrored left to right", MirroredLeftToRight, MirroredLeftToRight},
    {3, "upside down", UpsideDown, UpsideDown},
    {4, "mirrored top to bottom", MirroredTopToBottom, MirroredTopToBottom},
    {5, "mirrored along the main diagonal", AlongMainDiagonal, AlongMainDiagonal},
    {6, "turned a quarter counter-clockwise", QuarterCounterClockwise, QuarterClockwise},
    {7, "mirrored along the other diagonal", AlongOtherDiagonal, AlongOtherDiagonal},
    {8, "turned a quarter clockwise", QuarterClockwise, QuarterCounterClockwise},
};

Picture Decoded(const std::vector<std::uint8_t>& bytes, const std::string& what) {
    return DecodeOrFail(bytes, TestBackground, what);
}

std::vector<std::uint8_t> SheetJpeg() {
    return ReadFixture(SamplesDir() / "sheet-formats" / "sheet.jpg");
}

TEST(ExifOrientation, EveryValueGivesTheUprightPage) {
    const QImage upright = ToImage(Decoded(ReadFixture(SamplesDir() / "sheet-formats" / "sheet.png"), "png"));
    ASSERT_EQ(upright.size(), QSize(80, 100));
    for (const StoredWay& way : StoredWays) {
        const std::vector<std::uint8_t> stored = EncodeJpeg(way.store(upright));
        // The stored JPEG's own (lossy) pixels turned back by Qt: the tagged picture must be exactly these.
        const QImage expected = way.undo(ToImage(Decoded(stored, "untagged")));
        ASSERT_EQ(expected.size(), QSize(80, 100));
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::to_string(way.orientation) + ": stored " + way.how +
                         (bigEndian ? ", MM" : ", II"));
            const Picture turned = Decoded(WithOrientation(stored, way.orientation, bigEndian), "tagged");
            ASSERT_EQ(turned.width, 80);
            ASSERT_EQ(turned.height, 100);
            EXPECT_TRUE(ToImage(turned) == expected);
        }
    }
}

// A phone photo's size: the stored picture is then held apart from a small one's (on large pages),
// and a quarter turn gathers its rows in bands that do not divide its height.
TEST(ExifOrientation, ALargePictureTurnsAsASmallOneDoes) {
    QImage upright(1203, 1901, QImage::Format_RGB32);
    for (int y = 0; y < upright.height(); ++y)
        for (int x = 0; x < upright.width(); ++x)
            upright.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x + y) & 255));
    for (const StoredWay& way : StoredWays) {
        if (way.orientation != 6 && way.orientation != 8 && way.orientation != 3) continue;
        SCOPED_TRACE(std::to_string(way.orientation) + ": stored " + way.how);
        const std::vector<std::uint8_t> stored = EncodeJpeg(way.store(upright));
        const QImage expected = way.undo(ToImage(Decoded(stored, "untagged")));
        const Picture turned = Decoded(WithOrientation(stored, way.orientation, false), "tagged");
        ASSERT_EQ(turned.width, 1203);
        ASSERT_EQ(turned.height, 1901);
        EXPECT_TRUE(ToImage(turned) == expected);
    }
}

// A HEIC of the picture as stored, its own boxes saying how to show it (the EXIF values' meanings):
// written by libheif's HEVC encoder.
std::vector<std::uint8_t> EncodeHeic(const QImage& stored, int orientation) {
    std::vector<std::uint8_t> bytes;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    const auto done = [&] {
        heif_encoding_options_free(options);
        if (image) heif_image_release(image);
        if (encoder) heif_encoder_release(encoder);
        heif_context_free(context);
    };
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok ||
        heif_image_create(stored.width(), stored.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)
                .code != heif_error_Ok ||
        heif_image_add_plane(image, heif_channel_interleaved, stored.width(), stored.height(), 8).code != heif_error_Ok) {
        done();
        ADD_FAILURE() << "libheif cannot encode HEVC here";
        return bytes;
    }
    heif_encoder_set_lossy_quality(encoder, 95);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x) {
            const QRgb c = stored.pixel(x, y);
            std::uint8_t* p = plane + static_cast<std::ptrdiff_t>(y) * stride + 3 * x;
            p[0] = static_cast<std::uint8_t>(qRed(c)), p[1] = static_cast<std::uint8_t>(qGreen(c)),
            p[2] = static_cast<std::uint8_t>(qBlue(c));
        }
    options->image_orientation = static_cast<heif_orientation>(orientation);
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(userdata);
        out->insert(out->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    if (heif_context_encode_image(context, image, encoder, options, nullptr).code != heif_error_Ok ||
        heif_context_write(context, &writer, &bytes).code != heif_error_Ok)
        ADD_FAILURE() << "libheif cannot write the HEIC";
    done();
    return bytes;
}

TEST(HeifOrientation, EveryTurnAndMirrorGivesTheUprightPage) {
    const QImage upright = ToImage(Decoded(ReadFixture(SamplesDir() / "sheet-formats" / "sheet.png"), "png"));
    ASSERT_EQ(upright.size(), QSize(80, 100));
    for (const StoredWay& way : StoredWays) {
        SCOPED_TRACE(std::to_string(way.orientation) + ": stored " + way.how);
        const QImage stored = way.store(upright);
        // The same coded picture shown as stored, turned back by Qt: the HEIC's own turn must give these
        // pixels exactly.
        const QImage expected = way.undo(ToImage(Decoded(EncodeHeic(stored, 1), "as stored")));
        ASSERT_EQ(expected.size(), QSize(80, 100));
        const Picture turned = Decoded(EncodeHeic(stored, way.orientation), "turned by its boxes");
        ASSERT_EQ(turned.width, 80);
        ASSERT_EQ(turned.height, 100);
        EXPECT_TRUE(ToImage(turned) == expected);
    }
}

// What must not turn a picture, nor stop it from showing: no tag, value 1, and EXIF blocks damaged in
// the ways files are (values out of range, wrong types, counts and offsets pointing past the block).
TEST(ExifOrientation, UntaggedUprightAndDamagedBlocksLeaveThePictureAsDecoded) {
    const std::vector<std::uint8_t> jpeg = SheetJpeg();
    const Picture plain = Decoded(jpeg, "untagged");
    ASSERT_EQ(plain.width, 80);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> block;
    };
    const std::vector<Case> cases = {
        {"value 1", ExifBlock(false, {{0x0112, 3, 1, 1}})},
        {"value 0", ExifBlock(false, {{0x0112, 3, 1, 0}})},
        {"value 9", ExifBlock(true, {{0x0112, 3, 1, 9}})},
        {"a text instead of a number", ExifBlock(false, {{0x0112, 2, 1, 6}})},
        {"a count of two", ExifBlock(false, {{0x0112, 3, 2, 6}})},
        {"the IFD beyond the block", ExifBlock(false, {{0x0112, 3, 1, 6}}, 0xFFFFFFF0u)},
        {"the IFD at the block's last byte", ExifBlock(false, {{0x0112, 3, 1, 6}}, 23)},
        {"more entries declared than written", ExifBlock(false, {{0x010F, 2, 1, 0}}, 8, 65535)},
        {"no TIFF byte order",
         [] {
             auto b = ExifBlock(false, {{0x0112, 3, 1, 6}});
             b[10] = 'X';
             return b;
         }()},
        {"a block cut inside its entry",
         [] {
             auto b = ExifBlock(false, {{0x0112, 3, 1, 6}});
             b.resize(b.size() - 10);
             b[3] = static_cast<std::uint8_t>(b.size() - 2);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult result = DecodePicture(Tagged(jpeg, c.block), TestBackground);
        ASSERT_TRUE(std::holds_alternative<Picture>(result))
            << DecodeProblemName(std::get<DecodeProblem>(result));
        const Picture& shown = std::get<Picture>(result);
        EXPECT_EQ(shown.width, plain.width);
        EXPECT_EQ(shown.height, plain.height);
        EXPECT_TRUE(shown.pixels == plain.pixels);
    }
}

TEST(ExifOrientation, TheWalkOverTheSegmentsStaysInsideTheFile) {
    for (const std::size_t length : {std::size_t{4}, std::size_t{5}, std::size_t{12}, std::size_t{20}}) {
        std::vector<std::uint8_t> bytes = ExifBlock(false, {{0x0112, 3, 1, 6}});
        bytes.insert(bytes.begin(), {0xFF, 0xD8});
        bytes[4] = 0x7F;  // a segment claiming far more than the file holds
        bytes.resize(length);
        EXPECT_EQ(JpegExifOrientation(bytes), UprightOrientation) << length << " bytes";
    }
    // Markers without a length and fill bytes before the EXIF block are walked over.
    std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xFF, 0xD0};
    const auto block = ExifBlock(true, {{0x0112, 3, 1, 8}});
    bytes.insert(bytes.end(), block.begin(), block.end());
    EXPECT_EQ(JpegExifOrientation(bytes), 8);
}

// A sideways phone photo that breaks off is no picture, like any other, and the rows' taker is handed
// no rows of it.
TEST(ExifOrientation, ATurnedPictureThatBreaksOffIsTruncated) {
    std::vector<std::uint8_t> bytes = WithOrientation(SheetJpeg(), 6);
    bytes.resize(bytes.size() * 2 / 3);
    const DecodeResult result = DecodePicture(bytes, TestBackground);
    ASSERT_TRUE(std::holds_alternative<DecodeProblem>(result));
    EXPECT_EQ(std::get<DecodeProblem>(result), DecodeProblem::Truncated);
}

}  // namespace
}  // namespace marksheet::testing
