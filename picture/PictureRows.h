// The one way every decoder hands out a picture: its size, then its rows, top first.
#pragma once

#include "base/Canvas.h"

namespace marksheet {

/// Takes a picture's rows as a decoder makes them, so that a large scan need not be held whole.
class PictureRows {
public:
    virtual ~PictureRows() = default;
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
