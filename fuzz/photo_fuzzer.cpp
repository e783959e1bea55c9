// Fuzzes the formats phones write, alone and quickly: a JPEG's EXIF Orientation read by our own walk
// over its markers and TIFF entries and the picture turned upright by it, HEIC/HEIF through libheif (AV1
// pictures refused), WebP through libwebp; each decoded whole at full size, then at half size and in
// part for rows that ask so when it is a JPEG (its scaled and cropped decode, through its turn upright).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "picture/Orientation.h"
#include "picture/Picture.h"
#include "picture/PictureRows.h"

namespace {

// Rows that ask for half size or for a part, and check what they are given: the sizes asked, a part
// that holds the one asked within the picture, its rows only, top first. Each row is a buffer of its
// own width, so that a decoder writing past it is caught.
class AskingRows final : public marksheet::PictureRows {
public:
    AskingRows(int smaller, bool part) : smaller(smaller), askPart(part) {}
    int SmallerBy(int, int) override { return smaller; }
    std::optional<marksheet::PicturePart> WantedPart(int width, int height) override {
        if (!askPart) return std::nullopt;
        wanted = marksheet::PicturePart{width / 3, height / 4, width / 3 + (width + 2) / 3, height / 4 + (height + 1) / 2};
        return wanted;
    }
    void DecodedPart(const marksheet::PicturePart& part) override {
        if (!wanted || part.left > wanted->left || part.top > wanted->top || part.right < wanted->right ||
            part.bottom < wanted->bottom || part.left < 0 || part.top < 0 || part.right > width ||
            part.bottom > height)
            __builtin_trap();
        given = part;
    }
    void Begin(int w, int h) override {
        if (!marksheet::PictureSizeAllowed(w, h)) __builtin_trap();
        width = w, height = h;
        row.assign(static_cast<std::size_t>(w), 0);
    }
    marksheet::CanvasColour* RowBuffer(int y) override {
        if (y < 0 || y >= height || y <= last || (given && (y < given->top || y >= given->bottom))) __builtin_trap();
        return row.data();
    }
    void RowDone(int y) override { last = y; }

private:
    int smaller;
    bool askPart;
    std::optional<marksheet::PicturePart> wanted, given;
    int width = 0, height = 0, last = -1;
    std::vector<marksheet::CanvasColour> row;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const marksheet::PictureOrientation orientation = marksheet::JpegExifOrientation(bytes);
    if (orientation < 1 || orientation > 8) __builtin_trap();
    const marksheet::DecodeResult decoded = marksheet::DecodePicture(bytes, 0x00EFEFEF);
    if (const auto* picture = std::get_if<marksheet::Picture>(&decoded)) {
        // A picture is whole, within the limits, and its pixels carry no stray top byte.
        if (!marksheet::PictureSizeAllowed(picture->width, picture->height) ||
            picture->pixels.size() != static_cast<std::size_t>(picture->width) * picture->height)
            __builtin_trap();
        for (const marksheet::CanvasColour pixel : picture->pixels)
            if ((static_cast<std::uint32_t>(pixel) >> 24) != 0) __builtin_trap();
    }
    // Only a JPEG's decoder answers such rows: the other formats would only be decoded whole again.
    if (marksheet::DetectPictureFormat(bytes) == marksheet::PictureFormat::Jpeg)
        for (const auto& [smaller, part] : {std::pair{2, false}, std::pair{1, true}}) {
            AskingRows rows(smaller, part);
            (void)marksheet::DecodePictureRows(bytes, 0x00EFEFEF, rows);
        }
    return 0;
}
