// A full-size picture reduced to about two pixels per canvas pixel, the size the preparation works
// at: made from a decoded picture or row by row as a decoder gives rows, so a large scan need not be
// held whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "picture/Picture.h"
#include "picture/PictureRows.h"
#include "prepare/FormFrame.h"

namespace marksheet {

/// Memory for levels that a resize leaves as it is rather than clearing: a plane is written whole
/// after it is sized (a photo's plane, sized again for each photo, would otherwise be cleared each time).
template <class T>
struct LeftAsItIs : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = LeftAsItIs<U>;
    };
    LeftAsItIs() = default;
    template <class U>
    LeftAsItIs(const LeftAsItIs<U>&) noexcept {}
    template <class U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Arguments>
    void construct(U* place, Arguments&&... arguments) {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
};
using LevelPlane = std::vector<std::uint8_t, LeftAsItIs<std::uint8_t>>;

struct ReducedPicture {
    int sourceWidth = 0, sourceHeight = 0;  ///< the full picture's size
    int factor = 1;                         ///< picture pixels per reduced pixel, each way
    int width = 0, height = 0;              ///< reduced size: the whole blocks of factor x factor pixels
    LevelPlane lightest;                    ///< per block, the mean of each pixel's lightest channel
    LevelPlane red;                         ///< per block, the mean of the red channel
};

/// The reduction for a frame: about two reduced pixels per canvas pixel, never enlarging.
int ReductionFactor(const FormFrame& frame);
/// The same for a page shown at this many picture pixels per canvas pixel.
int ReductionFactorFor(double picturePerCanvas);
/// The reduction for a picture of a whole page: for the frame its size suggests, or for the first
/// other frame when it suggests none.
int PageReductionFactor(int pictureWidth, int pictureHeight);

/// Builds a reduced picture from source rows given top first.
class PictureReducer {
public:
    PictureReducer(int sourceWidth, int sourceHeight, int factor);
    /// Row y of the source (sourceWidth values, 0x00BBGGRR; the top byte is ignored).
    void AddRow(int y, const CanvasColour* row);
    /// The same row given as its pixels' lightest channels and reds (sourceWidth each), as a picture
    /// kept whole has them already: the same reduced picture as from AddRow.
    void AddLevelsRow(int y, const std::uint8_t* lightest, const std::uint8_t* red);
    /// Row v of the reduced picture (width values each), once its block row is done.
    const std::uint8_t* LightestRow(int v) const {
        return reduced.lightest.data() + static_cast<std::size_t>(v) * reduced.width;
    }
    const std::uint8_t* RedRow(int v) const {
        return reduced.red.data() + static_cast<std::size_t>(v) * reduced.width;
    }
    int Height() const { return reduced.height; }
    /// At factor 1, only this part of the picture is given (rows within it, columns within it): the
    /// rest of the reduced picture reads black.
    void OnlyPart(const PicturePart& given) {
        if (reduced.factor == 1) part = given;
    }
    ReducedPicture Take();

private:
    void AddRowBySums(int y, const CanvasColour* row);

    ReducedPicture reduced;
    // Reduced rows filled so far: a picture kept whole may have been given planes used before, whose
    // rows no decoded row reached are cleared when it is taken.
    int filledRows = 0;
    std::optional<PicturePart> part;
    // Per reduced column, the sums of the block row being gathered: both in one value (the lightest
    // channels' sum in the low half, the reds' in the high) while a block's sums fit in 16 bits.
    std::vector<std::uint32_t> sums;
    // Per source pixel of a row: lightest | red << 16 (at factor 2 with AVX2, the first row of a block
    // row as it came).
    std::vector<std::uint32_t> lightAndRed;
    // Blocks too large for 16-bit sums: each sum on its own.
    std::vector<std::uint32_t> lightestSums, redSums;
    std::vector<std::uint8_t> lightRow, redRow;
    // Rows given as levels: per source column, its sums down the block row gathered so far.
    std::vector<std::uint16_t> lightestColumns, redColumns;
};

ReducedPicture ReducePicture(const Picture& picture, int factor);

/// A reduced picture given back when done with: its thread keeps the memory of its planes (of the
/// largest given back, up to MaxKeptPlaneBytes) for the next picture kept whole, since memory fresh from
/// the system comes cleared, a pass over a photo's pixels that costs about as much as filling them.
void KeepPlanesForReuse(ReducedPicture&& picture);

/// A reduced picture reduced further, k x k of its pixels to one: from a picture kept at factor 1, the
/// same as reducing its source rows at factor k.
ReducedPicture ReduceFurther(const ReducedPicture& picture, int k);

/// A picture's rows reduced for the preparation (PageReductionFactor) as a decoder gives them, so the
/// full-size picture is never held. Given other rows to hand them on to (a canvas's own), the decoder
/// writes into those and each row is reduced on its way: one decode serves both, and the reduced
/// picture is the same as from a decode of its own.
class ReducingRows final : public PictureRows {
public:
    /// reduceIf: when given, a picture of a size it refuses is not reduced (its rows still go on).
    /// factor: picture pixels a reduced pixel; 0 for the page's own (PageReductionFactor).
    explicit ReducingRows(PictureRows* handOn = nullptr, bool (*reduceIf)(int width, int height) = nullptr,
                          int factor = 0)
        : handOn(handOn), reduceIf(reduceIf), factor(factor) {}
    int SmallerBy(int width, int height) override;
    void Begin(int width, int height) override;
    CanvasColour* RowBuffer(int y) override;
    void RowDone(int y) override;
    // The reduction ignores the top byte; whoever takes the rows on may want it.
    bool KeepsTopByte() const override { return handOn && handOn->KeepsTopByte(); }
    CanvasColour* WholeBuffer() override { return handOn ? handOn->WholeBuffer() : nullptr; }
    /// The reduced picture after the last row; nullopt when no picture began or it was not reduced.
    std::optional<ReducedPicture> Take();
    /// Also keeps a picture of the size keepIf accepts whole (factor 1: each pixel's lightest channel
    /// and red), for a photographed page that needs it finer than its page's reduction.
    void KeepWholeWhen(bool (*keepIf)(int width, int height)) { keepWholeIf = keepIf; }
    /// Only `part` of the picture is needed, where the decoder can give a part at less cost: with a
    /// factor of 1 and no half size, the rest of the reduced picture then reads black.
    void OnlyPart(const PicturePart& needed) { wanted = needed; }
    std::optional<PicturePart> WantedPart(int width, int height) override;
    void DecodedPart(const PicturePart& given) override;
    /// The picture kept whole; nullopt when none was.
    std::optional<ReducedPicture> TakeWhole();
    /// Takes a picture of the size halfIf accepts at half its size, where the decoder can make it so
    /// at less cost (SmallerBy): the reduced pictures are then made of the half-size rows, each
    /// pixel two of the picture's each way (the page's reduction at an even factor, the picture
    /// kept whole at factor 2), in the full picture's units as ever. The rows handed on are the
    /// half-size ones.
    void HalveWhen(bool (*halfIf)(int width, int height)) { halveIf = halfIf; }
    /// The size of the picture the rows stand for, whatever size the decoder gave them at; {0, 0}
    /// before Begin.
    std::pair<int, int> SourceSize() const { return source; }

private:
    PictureRows* handOn;
    bool (*reduceIf)(int, int);
    int factor;
    bool (*keepWholeIf)(int, int) = nullptr;
    bool (*halveIf)(int, int) = nullptr;
    int smaller = 1;  // source pixels a decoded pixel, each way
    std::pair<int, int> source{0, 0};
    std::optional<PicturePart> wanted;
    std::optional<PictureReducer> reducer, whole;
    std::vector<CanvasColour> row;
    CanvasColour* current = nullptr;
};

}  // namespace marksheet
