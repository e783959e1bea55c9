// Pictures through Qt's image reader, the format named by our own detection, handed out row by row.
#include "picture/QtImageDecoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "base/Colour.h"

namespace marksheet {

namespace {

DecodeProblem ReasonFor(QImageReader::ImageReaderError error) {
    switch (error) {
        case QImageReader::UnsupportedFormatError:
            return DecodeProblem::UnsupportedVariant;
        case QImageReader::DeviceError:
            return DecodeProblem::Truncated;
        default:
            return DecodeProblem::Corrupt;
    }
}

}  // namespace

std::optional<DecodeProblem> DecodeWithQt(std::span<const std::uint8_t> bytes, const QByteArray& patched,
                                        const char* name, CanvasColour background, PictureRows& rows) {
    // The reader works on the caller's bytes in place; nothing is copied unless patched.
    const QByteArray data = !patched.isEmpty()
                                ? patched
                                : QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return DecodeProblem::Corrupt;
    QImageReader reader(&buffer, name);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(QtAllocationLimitMegabytes);
    // No canRead() here: Qt's icon reader answers no for some cursors that it then reads well, and
    // our own first-bytes detection has already named the format.

    // Ask the header's size first, so a giant picture is refused before any pixel memory exists.
    const QSize announced = reader.size();
    if (announced.isValid() && !PictureSizeAllowed(announced.width(), announced.height()))
        return DecodeProblem::TooLarge;

    // Qt's BMP reader leaves the pixels that an RLE picture skips (deltas, early end of line or
    // picture) as whatever the fresh buffer held, so the same file would show differently from run
    // to run. It reuses an image of the right size and format, so hand it one already cleared:
    // skipped pixels then take the first palette colour, every time.
    QImage image;
    const QImage::Format announcedFormat = reader.imageFormat();
    if (announced.isValid() && announcedFormat != QImage::Format_Invalid) {
        image = QImage(announced, announcedFormat);
        if (!image.isNull()) image.fill(0);
    }
    if (!reader.read(&image) || image.isNull()) return ReasonFor(reader.error());
    if (!PictureSizeAllowed(image.width(), image.height())) return DecodeProblem::TooLarge;

    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return DecodeProblem::OutOfMemory;  // no memory for the conversion
    const int width = image.width();
    const int height = image.height();
    rows.Begin(width, height);
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        CanvasColour* out = rows.RowBuffer(y);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = in[x];
            // Transparent icon pixels show the background.
            out[x] = OverBackground(static_cast<std::uint32_t>(qRed(pixel)),
                                    static_cast<std::uint32_t>(qGreen(pixel)),
                                    static_cast<std::uint32_t>(qBlue(pixel)),
                                    static_cast<std::uint32_t>(qAlpha(pixel)), background);
        }
        rows.RowDone(y);
    }
    return std::nullopt;
}

}  // namespace marksheet
