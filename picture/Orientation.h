// How a camera says its picture is to be turned (the EXIF Orientation tag of a JPEG), and rows turned
// upright on their way to their taker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "picture/PictureRows.h"

namespace marksheet {

/// The eight ways a stored picture may lie, by their EXIF Orientation values: 1 upright, 2 mirrored
/// left to right, 3 upside down, 4 mirrored top to bottom, 5 mirrored along the main diagonal, 6 to be
/// turned a quarter clockwise, 7 mirrored along the other diagonal, 8 to be turned a quarter
/// counter-clockwise.
using PictureOrientation = int;
inline constexpr PictureOrientation UprightOrientation = 1;

/// The Orientation (0x0112) of a JPEG's EXIF block (APP1 "Exif\0\0", IFD0), or UprightOrientation when
/// there is none or it is not one of the eight values. Every count and offset is checked against the
/// bytes; nothing here trusts them.
PictureOrientation JpegExifOrientation(std::span<const std::uint8_t> jpeg);

/// Stands between a decoder and the rows' taker: takes the stored picture's rows and, on Finish, gives
/// the taker the upright picture's rows, top first. The stored picture is kept whole in between, as a
/// quarter turn needs every stored row before its first upright row. Sizes are those of the stored
/// picture to Begin and of the upright one to the taker; the limits hold for both alike.
class UprightRows final : public PictureRows {
public:
    UprightRows(PictureOrientation orientation, PictureRows& taker);
    /// As the taker would take the upright picture: its part carried onto the stored picture, and
    /// back.
    int SmallerBy(int width, int height) override;
    std::optional<PicturePart> WantedPart(int width, int height) override;
    void DecodedPart(const PicturePart& part) override;
    void Begin(int width, int height) override;
    CanvasColour* RowBuffer(int y) override;
    void RowDone(int) override {}
    bool KeepsTopByte() const override { return taker.KeepsTopByte(); }
    /// Hands the upright rows to the taker; only after the decoder gave every stored row.
    void Finish();

private:
    struct Walk {
        std::ptrdiff_t first, step;
    };
    Walk RowWalk(int y) const;

    // Let go of as it was taken: a large picture (largeBytes, on large pages) is kept for the thread's
    // next one.
    struct Release {
        std::size_t largeBytes;  // 0 for a small one
        void operator()(CanvasColour* pixels) const;
    };

    PictureOrientation orientation;
    PictureRows& taker;
    int width = 0;
    int height = 0;
    std::unique_ptr<CanvasColour[], Release> stored;
    std::optional<PicturePart> part;  // the upright part decoded, when only a part was
};

}  // namespace marksheet
