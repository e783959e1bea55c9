// The sheet canvas: the one place where the sheet's pixels exist, shared by the window, the workers
// and the batch reader. It keeps its own 400 x 500 image; every operation is atomic under one lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "canvas/DarkKeepingShrink.h"
#include "form/PictureLayout.h"
#include "picture/Picture.h"
#include "recognition/SheetSurface.h"

namespace marksheet {

/// A rectangle of canvas pixels: x, y of its top-left pixel, width and height.
struct CanvasRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

inline constexpr CanvasRect WholeCanvas{0, 0, CanvasWidth, CanvasHeight};

/// The canvas pen's colour: pure green.
inline constexpr CanvasColour PenColour = 0x0000FF00;

/// The dotted pen: along every line, starting at the line's own start pixel, DotRun pixels
/// are painted, then DotGap pixels are left as they were, and so on.
inline constexpr int DotRun = 1;
inline constexpr int DotGap = 1;

/// What loading a picture gave: where it is shown, or why it gave no picture.
using PictureLoad = std::variant<PicturePlacement, DecodeProblem>;

class SheetCanvas final : public SheetSurface {
public:
    /// Told, on whatever thread drew, which pixels changed and need showing (no repaint implied).
    using ChangeListener = std::function<void(CanvasRect)>;
    /// Told, on whatever thread asked, that an area must be repainted (the owner then calls Repaint).
    using RepaintListener = std::function<void(CanvasRect)>;

    /// background: the colour of the area the picture does not cover and of the PNG alpha mix.
    explicit SheetCanvas(CanvasColour background);

    CanvasColour ReadPixel(int x, int y) override;
    void DrawPoint(int x, int y, CanvasColour colour) override;
    void DrawLine(int x1, int y1, int x2, int y2) override;
    void DrawRectangle(int x1, int y1, int x2, int y2) override;

    /// Copies the bytes as the new picture, drops the decoded picture and marks the whole
    /// canvas for repainting. Neither checks nor decodes; reads until the repaint return the old
    /// picture with its drawings.
    void SetPicture(std::span<const std::uint8_t> bytes);

    /// For callers without a window: SetPicture and Repaint in one, with the outcome.
    PictureLoad LoadPicture(std::span<const std::uint8_t> bytes);

    /// An already decoded full-size picture (a page of a document, say) placed and shrunk exactly as
    /// LoadPicture would place and shrink the same pixels, then repainted. A picture outside the size
    /// limits gives TooLarge, one whose pixels do not match its size Corrupt (the canvas is then
    /// background only).
    PictureLoad LoadDecodedPicture(const Picture& picture);

    /// Decodes a picture's rows, top first, into the PictureRows it is handed; the reason when they give
    /// no picture.
    using RowDecoder = std::function<std::optional<DecodeProblem>(PictureRows&)>;

    /// A picture whose rows come from elsewhere (a page of a document, say), placed and shrunk as they
    /// come, exactly as LoadPicture places and shrinks the same pixels, then repainted: a large page is
    /// never held whole. A decoder's failure leaves the canvas background only.
    PictureLoad LoadPictureRows(const RowDecoder& decode);

    /// A ready CanvasWidth x CanvasHeight image (a prepared scan) shown as the whole canvas, drawings
    /// cleared, repainted at once. An image of another size leaves the canvas background only.
    void LoadCanvasImage(std::span<const CanvasColour> image);

    /// Marks an area for repainting (the windowing system needs it shown anew).
    void Invalidate(CanvasRect area);

    /// Repaints the pending area (decoding the picture if it is not yet decoded): the picture and the
    /// background are restored there and drawings there are gone; drawings elsewhere stay.
    /// Returns the area repainted (empty when nothing was pending).
    CanvasRect Repaint();

    /// True when an area is waiting to be repainted.
    bool RepaintPending() const;

    /// Where the current decoded picture is shown; nullopt without a picture.
    std::optional<PicturePlacement> Placement() const;

    /// The decoded picture's own size (before the shrink); nullopt without a picture. A canvas image
    /// counts as a picture of the canvas's size.
    std::optional<std::pair<int, int>> DecodedPictureSize() const;

    CanvasColour Background() const { return background; }

    /// Copies the shown pixels (400 x 500, row by row) for display or saving.
    std::vector<CanvasColour> Snapshot() const;
    /// Copies the pixels of one area into out (area.width * area.height values).
    void CopyArea(CanvasRect area, std::vector<CanvasColour>& out) const;

    void SetChangeListener(ChangeListener listener);
    void SetRepaintListener(RepaintListener listener);

private:
    static bool Inside(int x, int y) { return x >= 0 && x < CanvasWidth && y >= 0 && y < CanvasHeight; }
    CanvasColour& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * CanvasWidth + x]; }
    // Paints the dotted pattern over the covered pixels of a horizontal or vertical run; returns the
    // changed box. Caller holds the lock.
    CanvasRect DrawDottedLineLocked(int x1, int y1, int x2, int y2);
    void DecodeLocked();
    // Drops the picture and its bytes, marking the whole canvas for repainting. Caller holds the lock.
    void ClearPictureLocked();
    PictureLoad Outcome() const;
    void Notify(CanvasRect changed);

    const CanvasColour background;
    mutable std::mutex lock;
    std::vector<CanvasColour> pixels;        // the shown canvas
    std::vector<std::uint8_t> pictureBytes;  // encoded picture, empty for none
    bool decoded = false;                    // shown picture made from pictureBytes
    std::vector<CanvasColour> shownPicture;  // the decoded picture, shrunk to its shown size
    PicturePlacement placement;
    std::pair<int, int> pictureSize{0, 0};  // the decoded picture's own width and height
    std::optional<DecodeProblem> lastError;
    CanvasRect pending;  // area waiting to be repainted (bounding box)

    std::mutex listenerLock;
    ChangeListener changeListener;
    RepaintListener repaintListener;
};

}  // namespace marksheet
