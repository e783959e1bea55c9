// Telling a picture's format by its first bytes, and handing it to that format's decoder.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "picture/Decoders.h"
#include "picture/Orientation.h"

namespace marksheet {

namespace {

// Rows written straight into a whole picture.
class WholePicture final : public PictureRows {
public:
    void Begin(int width, int height) override {
        picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        picture.width = width;
        picture.height = height;
    }
    CanvasColour* RowBuffer(int y) override {
        return &picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width)];
    }
    void RowDone(int) override {}
    CanvasColour* WholeBuffer() override { return picture.pixels.data(); }
    Picture picture;
};

// A phone stores its sensor's rows as they came and says in the EXIF block how to turn them; the
// picture is handed on upright. Without the tag (or with value 1) the rows go straight through.
std::optional<DecodeProblem> DecodeJpegUpright(std::span<const std::uint8_t> bytes, PictureRows& rows) {
    const PictureOrientation orientation = JpegExifOrientation(bytes);
    if (orientation == UprightOrientation) return DecodeJpegRows(bytes, rows);
    UprightRows upright(orientation, rows);
    if (const auto error = DecodeJpegRows(bytes, upright)) return error;
    upright.Finish();
    return std::nullopt;
}

std::optional<DecodeProblem> DecodeByFormat(std::span<const std::uint8_t> bytes, CanvasColour background,
                                          PictureRows& rows) {
    if (bytes.empty()) return DecodeProblem::Empty;
    if (bytes.size() < 8) return DecodeProblem::TooShort;
    switch (const PictureFormat format = DetectPictureFormat(bytes)) {
        case PictureFormat::Jpeg:
            return DecodeJpegUpright(bytes, rows);
        case PictureFormat::Png:
            return DecodePngRows(bytes, background, rows);
        case PictureFormat::Pcx8:
        case PictureFormat::Pcx1:
            return DecodePcxRows(bytes, rows);
        case PictureFormat::Bmp:
            return DecodeBmpRows(bytes, background, rows);
        case PictureFormat::Gif:
            return DecodeGifRows(bytes, background, rows);
        case PictureFormat::Ico:
        case PictureFormat::Cur:
            return DecodeIconRows(bytes, format, background, rows);
        case PictureFormat::Heif:
            return DecodeHeifRows(bytes, background, rows);
        case PictureFormat::Webp:
            return DecodeWebpRows(bytes, background, rows);
        case PictureFormat::Unknown:
            break;
    }
    return DecodeProblem::UnknownFormat;
}

// An ISO base media file whose first box is its file type, naming a HEIF still-picture brand as its
// main brand or among the compatible ones within the bytes we have. (Checked before the
// icon's test: a file type box of 256 bytes begins 00 00 01 00 like an icon, which no real icon of
// 29,798 pictures is.)
bool IsHeif(std::span<const std::uint8_t> b) {
    if (b.size() < 12 || std::memcmp(b.data() + 4, "ftyp", 4) != 0) return false;
    const std::size_t boxSize = (std::size_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    if (boxSize < 16) return false;
    static constexpr const char* Brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
    const auto known = [&](std::size_t at) {
        for (const char* brand : Brands)
            if (std::memcmp(b.data() + at, brand, 4) == 0) return true;
        return false;
    };
    // AVIF names the general still-picture brand among its compatible ones, but its pictures are AV1.
    if (std::memcmp(b.data() + 8, "avi", 3) == 0) return false;
    if (known(8)) return true;
    // After the main brand (8) and its version (12) come the compatible brands.
    for (std::size_t at = 16; at + 4 <= std::min(boxSize, b.size()); at += 4)
        if (known(at)) return true;
    return false;
}

// The limits in words, made from the constants themselves.
std::string TooLargeMessage() {
    return "the picture is too large (over " + std::to_string(MaxPictureSide) + " pixels on a side or " +
           std::to_string(MaxPicturePixels / 1'000'000) + " million pixels)";
}

}  // namespace

std::string_view DecodeProblemName(DecodeProblem error) {
    switch (error) {
        case DecodeProblem::Empty:
            return "Empty";
        case DecodeProblem::TooShort:
            return "TooShort";
        case DecodeProblem::UnknownFormat:
            return "UnknownFormat";
        case DecodeProblem::Truncated:
            return "Truncated";
        case DecodeProblem::Corrupt:
            return "Corrupt";
        case DecodeProblem::TooLarge:
            return "TooLarge";
        case DecodeProblem::UnsupportedColourSpace:
            return "UnsupportedColourSpace";
        case DecodeProblem::UnsupportedVariant:
            return "UnsupportedVariant";
        case DecodeProblem::OutOfMemory:
            return "OutOfMemory";
    }
    return "Unknown";
}

std::string_view DecodeProblemMessage(DecodeProblem error) {
    switch (error) {
        case DecodeProblem::Empty:
            return "the file is empty";
        case DecodeProblem::TooShort:
            return "too short to be a picture";
        case DecodeProblem::UnknownFormat:
            return "not a picture format the reader knows (BMP, JPEG, PNG, ICO, CUR, GIF, PCX, HEIC/HEIF, "
                   "WebP)";
        case DecodeProblem::Truncated:
            return "the picture breaks off";
        case DecodeProblem::Corrupt:
            return "the picture data is damaged";
        case DecodeProblem::TooLarge: {
            static const std::string message = TooLargeMessage();
            return message;
        }
        case DecodeProblem::UnsupportedColourSpace:
            return "the picture's colour space is not grey or RGB";
        case DecodeProblem::UnsupportedVariant:
            return "a variant of the format that the reader does not show";
        case DecodeProblem::OutOfMemory:
            return "not enough memory to decode the picture";
    }
    return "unknown error";
}

PictureFormat DetectPictureFormat(std::span<const std::uint8_t> b) {
    if (b.size() < 8) return PictureFormat::Unknown;
    if (b[0] == 0x42 && b[1] == 0x4D) return PictureFormat::Bmp;
    if (b[0] == 0xFF && b[1] == 0xD8) return PictureFormat::Jpeg;
    if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47) return PictureFormat::Png;
    if (IsHeif(b)) return PictureFormat::Heif;
    if (b[0] == 0x00 && b[1] == 0x00) {
        const int kind = b[2] | (b[3] << 8);
        const int count = b[4] | (b[5] << 8);
        if (kind == 1 && count > 0) return PictureFormat::Ico;
        if (kind == 2 && count > 0) return PictureFormat::Cur;
    }
    if (b[0] == 0x47 && b[1] == 0x49 && b[2] == 0x46 && b[3] == 0x38 && (b[4] == 0x37 || b[4] == 0x39) &&
        b[5] == 0x61)
        return PictureFormat::Gif;
    if (b[0] == 0x0A && b[1] <= 5 && b[2] == 0x01 && b[3] == 0x08) return PictureFormat::Pcx8;
    if (b[0] == 0x0A && b[1] == 0x03 && b[2] == 0x01 && b[3] == 0x01) return PictureFormat::Pcx1;
    if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
        return PictureFormat::Webp;
    return PictureFormat::Unknown;
}

std::optional<DecodeProblem> DecodePictureRows(std::span<const std::uint8_t> bytes, CanvasColour background,
                                             PictureRows& rows) {
    // Every allocation a decoder makes is within the limits, but the machine may still have less: that
    // is no picture, never the end of the program (the window decodes inside its paint event).
    try {
        return DecodeByFormat(bytes, background, rows);
    } catch (const std::bad_alloc&) {
        return DecodeProblem::OutOfMemory;
    }
}

DecodeResult DecodePicture(std::span<const std::uint8_t> bytes, CanvasColour background) {
    WholePicture whole;
    if (const auto error = DecodePictureRows(bytes, background, whole)) return *error;
    return std::move(whole.picture);
}

}  // namespace marksheet
