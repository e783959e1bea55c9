// The one way every decoder hands out a picture: its size, then its rows, top first.
#pragma once

#include <optional>

#include "base/Canvas.h"

namespace marksheet {

/// A part of a picture: columns left to right, rows top to bottom (the ends not included).
struct PicturePart {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PicturePart&) const = default;
};

/// Takes a picture's rows as a decoder makes them, so that a large scan need not be held whole.
class PictureRows {
public:
    virtual ~PictureRows() = default;
    /// Asked once, before Begin, by a decoder that can make the picture smaller as it decodes, at less
    /// cost than decoding it whole (a JPEG's scaled decode): how many times smaller, each way, these
    /// rows take a picture of this size: 1 for the picture as it is, else 2. Begin then gets the smaller
    /// size, each side halved and rounded up, and each row stands for two of the picture.
    virtual int SmallerBy(int /*width*/, int /*height*/) { return 1; }
    /// Asked once, before Begin, by a decoder that can decode part of a picture at less cost than all
    /// of it (a JPEG's rows above the part skipped, its columns cropped): the part these rows need of a
    /// picture of this size, nullopt for all of it. A decoder that gives a part says which after Begin
    /// (DecodedPart: the part asked for, or more), then gives only its rows, each holding the part's
    /// columns at their own places in the row; whatever else RowBuffer's row holds is undefined.
    virtual std::optional<PicturePart> WantedPart(int /*width*/, int /*height*/) { return std::nullopt; }
    virtual void DecodedPart(const PicturePart& /*part*/) {}
    /// The picture's size (within the size limits), once, before any row.
    virtual void Begin(int width, int height) = 0;
    /// Where the decoder writes row y (width values); rows come top first, each followed by RowDone.
    virtual CanvasColour* RowBuffer(int y) = 0;
    virtual void RowDone(int y) = 0;
    /// False when the rows' top bytes are never looked at (a shrink takes red, green and blue
    /// only): the decoder may then leave them as its library wrote them.
    virtual bool KeepsTopByte() const { return true; }
    /// The whole picture's storage (width * height values, row y at y * width) when these rows keep
    /// the picture whole, else nullptr. A library that only decodes whole pictures writes there
    /// rather than into a second buffer of its own. Valid after Begin.
    virtual CanvasColour* WholeBuffer() { return nullptr; }
};

}  // namespace marksheet
