// The sheet canvas: live pixel reads and drawings, picture replacement and repainting, all under one lock.
#include "canvas/SheetCanvas.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>

namespace marksheet {

namespace {

// Bounding box of two rectangles. An empty side gives back the other side unchanged, so a default
// CanvasRect can start a box that grows pixel by pixel. For example, {2,3,1,1} united with
// {5,1,1,1} gives left 2, top 1, right 6 and bottom 4, which is {2,1,4,3}.
CanvasRect Unite(CanvasRect a, CanvasRect b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// Intersection with the 400 x 500 canvas; no overlap gives the default empty rectangle. For
// example, {-5,10,20,5} becomes left 0, right 15, which is {0,10,15,5}.
CanvasRect ClipToCanvas(CanvasRect r) {
    const int left = std::max(r.x, 0);
    const int top = std::max(r.y, 0);
    const int right = std::min(r.x + r.width, CanvasWidth);
    const int bottom = std::min(r.y + r.height, CanvasHeight);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

// A decoded picture's rows made into the picture as shown: kept as they come when the picture
// fits, else shrunk keeping dark as they come.
class ShownPictureRows final : public PictureRows {
public:
    // Must come before any RowBuffer call. When the placement keeps the source size, rows are
    // stored straight into one whole-picture buffer. Otherwise a shrink is made together with a
    // single row buffer of source width, which every row reuses.
    void Begin(int width, int height) override {
        placement = PlacePicture(width, height, CanvasWidth, CanvasHeight);
        size = {width, height};
        sourceWidth = width;
        if (placement.width == width && placement.height == height) {
            whole.resize(static_cast<std::size_t>(width) * height);
        } else {
            shrink.emplace(width, height, placement.width, placement.height);
            row.resize(static_cast<std::size_t>(width));
        }
    }
    // When shrinking, every row is written into the same buffer, so RowDone must hand it to AddRow
    // before the next row is asked for. Without a shrink, row y goes straight to its own offset in
    // whole.
    CanvasColour* RowBuffer(int y) override {
        return shrink ? row.data() : &whole[static_cast<std::size_t>(y) * sourceWidth];
    }
    void RowDone(int y) override {
        if (shrink) shrink->AddRow(y, row.data());
    }
    bool KeepsTopByte() const override { return !shrink; }
    CanvasColour* WholeBuffer() override { return shrink ? nullptr : whole.data(); }
    // Moves the pixels out, so it yields them only once. With a shrink it returns the shown
    // pixels; without one it returns the source rows unchanged.
    std::vector<CanvasColour> Take() { return shrink ? shrink->Take() : std::move(whole); }

    PicturePlacement placement;
    std::pair<int, int> size{0, 0};

private:
    int sourceWidth = 0;
    std::vector<CanvasColour> whole;
    std::optional<DarkKeepingShrink> shrink;
    std::vector<CanvasColour> row;
};

}  // namespace

// pending starts as the whole canvas, so the first Repaint paints every pixel.
SheetCanvas::SheetCanvas(CanvasColour background)
    : background(background),
      pixels(static_cast<std::size_t>(CanvasWidth) * CanvasHeight, background),
      pending(WholeCanvas) {}

// The bounds check needs no lock; off-canvas reads give NoPixelColour.
CanvasColour SheetCanvas::ReadPixel(int x, int y) {
    if (!Inside(x, y)) return NoPixelColour;
    std::lock_guard guard(lock);
    return At(x, y);
}

void SheetCanvas::DrawPoint(int x, int y, CanvasColour colour) {
    if (!Inside(x, y)) return;
    {
        std::lock_guard guard(lock);
        At(x, y) = colour;
    }
    // Notify runs after the pixel lock is released, so a change listener that reads pixels back
    // does not block on it.
    Notify({x, y, 1, 1});
}

CanvasRect SheetCanvas::DrawDottedLineLocked(int x1, int y1, int x2, int y2) {
    // Only horizontal and vertical lines occur on a sheet; a slanted line steps along its longer
    // axis (a simple DDA), keeping the same dotted pattern.
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    // The longer axis sets the number of pixels. For example, (0,0) to (4,0) gives 4 steps, i =
    // 0..3; with a run and gap of 1 each, odd i are skipped, so x = 0 and 2 are painted. Equal
    // endpoints give 0 steps, an empty box, and no notification.
    const int steps = std::max(std::abs(dx), std::abs(dy));
    CanvasRect changed;
    for (int i = 0; i < steps; ++i) {                   // the end pixel is not part of the line
        if (i % (DotRun + DotGap) >= DotRun) continue;  // a gap keeps what it showed
        // The 64-bit product keeps dx * i from overflowing for far-off coordinates; the division
        // truncates toward zero.
        const int x = x1 + static_cast<int>(static_cast<std::int64_t>(dx) * i / steps);
        const int y = y1 + static_cast<int>(static_cast<std::int64_t>(dy) * i / steps);
        // Off-canvas steps are skipped but still advance the dotted pattern.
        if (!Inside(x, y)) continue;
        At(x, y) = PenColour;
        changed = Unite(changed, {x, y, 1, 1});
    }
    return changed;
}

void SheetCanvas::DrawLine(int x1, int y1, int x2, int y2) {
    CanvasRect changed;
    {
        std::lock_guard guard(lock);
        changed = DrawDottedLineLocked(x1, y1, x2, y2);
    }
    Notify(changed);
}

void SheetCanvas::DrawRectangle(int x1, int y1, int x2, int y2) {
    const int left = std::min(x1, x2);
    // x2 and y2 are exclusive. For example, (10,10) to (14,13) gives columns 10..13 and rows
    // 10..12. Equal x or equal y coordinates draw nothing.
    const int right = std::max(x1, x2) - 1;
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2) - 1;
    if (right < left || bottom < top) return;
    CanvasRect changed;
    {
        std::lock_guard guard(lock);
        // One dotted path clockwise from the top-left corner, so the pattern runs on around it.
        int step = 0;
        // step counts every pixel of the path, including off-canvas ones, so the dots keep their
        // phase around the corners.
        auto plot = [&](int x, int y) {
            if (step++ % (DotRun + DotGap) >= DotRun || !Inside(x, y)) return;
            At(x, y) = PenColour;
            changed = Unite(changed, {x, y, 1, 1});
        };
        if (left == right || top == bottom) {  // a one-pixel-wide box is a single run
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x) plot(x, y);
        } else {
            // Each side stops one short of the next corner, so every corner is plotted once. For
            // the box 10..13 x 10..12, the path is 3 + 2 + 3 + 2 = 10 pixels, and steps 0, 2, 4, 6
            // and 8 are painted.
            for (int x = left; x < right; ++x) plot(x, top);
            for (int y = top; y < bottom; ++y) plot(right, y);
            for (int x = right; x > left; --x) plot(x, bottom);
            for (int y = bottom; y > top; --y) plot(left, y);
        }
    }
    Notify(changed);
}

void SheetCanvas::SetPicture(std::span<const std::uint8_t> bytes) {
    {
        std::lock_guard guard(lock);
        // ClearPictureLocked resets lastError first, so the error set below, if any, is the only
        // one left.
        ClearPictureLocked();
        try {
            pictureBytes.assign(bytes.begin(), bytes.end());
            // Decoding waits for the next Repaint.
            decoded = false;
        } catch (const std::bad_alloc&) {
            // No memory for the copy: no picture, as for any picture that cannot be decoded.
            pictureBytes.clear();
            // decoded is true so that Repaint does not try to decode the emptied bytes.
            decoded = true;
            lastError = DecodeProblem::OutOfMemory;
        }
    }
    // The repaint listener is called outside the pixel lock, under the listener lock only.
    std::lock_guard guard(listenerLock);
    if (repaintListener) repaintListener(WholeCanvas);
}

void SheetCanvas::Invalidate(CanvasRect area) {
    area = ClipToCanvas(area);
    if (area.IsEmpty()) return;
    {
        std::lock_guard guard(lock);
        // pending stays one bounding box, so two small far-apart areas repaint everything between
        // them.
        pending = Unite(pending, area);
    }
    std::lock_guard guard(listenerLock);
    if (repaintListener) repaintListener(area);
}

void SheetCanvas::DecodeLocked() {
    // Set first, so a picture that fails is not decoded again on every repaint.
    decoded = true;
    // Scans come as JPEG above all, often several million pixels: every format is decoded row by row
    // straight into the shown size, so a large picture is never held whole.
    ShownPictureRows rows;
    std::optional<DecodeProblem> error;
    try {
        error = DecodePictureRows(pictureBytes, background, rows);
        // placement, pictureSize and shownPicture change only on success.
        if (!error) {
            placement = rows.placement;
            pictureSize = rows.size;
            shownPicture = rows.Take();
        }
    } catch (const std::bad_alloc&) {
        // The decoders report their own lack of memory; this is the shrink's. Either way no picture,
        // never the end of the program: this runs inside the window's paint event.
        error = DecodeProblem::OutOfMemory;
    }
    if (error) {
        // A picture that cannot be decoded is discarded until the next SetPicture.
        lastError = *error;
        shownPicture.clear();
        shownPicture.shrink_to_fit();
        pictureBytes.clear();
        pictureBytes.shrink_to_fit();
    }
}

// Leaves decoded to the callers and leaves the pixels as they are: old drawings stay until the
// pending whole-canvas repaint.
void SheetCanvas::ClearPictureLocked() {
    pictureBytes.clear();
    pictureBytes.shrink_to_fit();
    shownPicture.clear();
    shownPicture.shrink_to_fit();
    lastError.reset();
    pending = WholeCanvas;
}

// A recorded error comes first; then a missing shown picture reads as Empty; only then is the
// placement returned.
PictureLoad SheetCanvas::Outcome() const {
    std::lock_guard guard(lock);
    if (lastError) return *lastError;
    if (shownPicture.empty()) return DecodeProblem::Empty;
    return placement;
}

PictureLoad SheetCanvas::LoadPicture(std::span<const std::uint8_t> bytes) {
    SetPicture(bytes);
    Repaint();
    return Outcome();
}

PictureLoad SheetCanvas::LoadPictureRows(const RowDecoder& decode) {
    {
        std::lock_guard guard(lock);
        ClearPictureLocked();
        // decoded is true so that Repaint does not call DecodeLocked on the emptied bytes.
        decoded = true;
    }
    // Decoded outside the lock: the canvas shows its background meanwhile, as after SetPicture.
    ShownPictureRows rows;
    std::optional<DecodeProblem> error;
    try {
        error = decode(rows);
        // A decoder that reports success without ever calling Begin leaves size at zero, which is
        // taken as Empty.
        if (!error && rows.size.first <= 0) error = DecodeProblem::Empty;
    } catch (const std::bad_alloc&) {
        error = DecodeProblem::OutOfMemory;
    }
    {
        std::lock_guard guard(lock);
        // On failure shownPicture is already empty from ClearPictureLocked, so the canvas shows
        // background only.
        if (error) {
            lastError = *error;
        } else {
            placement = rows.placement;
            pictureSize = rows.size;
            shownPicture = rows.Take();
        }
    }
    {
        std::lock_guard guard(listenerLock);
        if (repaintListener) repaintListener(WholeCanvas);
    }
    Repaint();
    return Outcome();
}

PictureLoad SheetCanvas::LoadDecodedPicture(const Picture& picture) {
    {
        std::lock_guard guard(lock);
        ClearPictureLocked();
        decoded = true;
        // A width or height at or below zero gives Empty; any other size outside the limits gives
        // TooLarge.
        if (!PictureSizeAllowed(picture.width, picture.height)) {
            lastError =
                picture.width <= 0 || picture.height <= 0 ? DecodeProblem::Empty : DecodeProblem::TooLarge;
        } else if (picture.pixels.size() !=
                   static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
            lastError = DecodeProblem::Corrupt;
        } else {
            try {
                // The same placement and shrink as for decoded bytes (ShownPictureRows).
                ShownPictureRows rows;
                rows.Begin(picture.width, picture.height);
                for (int y = 0; y < picture.height; ++y) {
                    const CanvasColour* in = &picture.pixels[static_cast<std::size_t>(y) * picture.width];
                    // Each source row is fed through RowBuffer and RowDone exactly as a decoder
                    // would feed it, so the shrink and the result match LoadPicture's.
                    std::copy(in, in + picture.width, rows.RowBuffer(y));
                    rows.RowDone(y);
                }
                placement = rows.placement;
                pictureSize = rows.size;
                shownPicture = rows.Take();
            } catch (const std::bad_alloc&) {
                // Keeps Outcome from reporting a placement after a failed shrink.
                shownPicture.clear();
                lastError = DecodeProblem::OutOfMemory;
            }
        }
    }
    {
        std::lock_guard guard(listenerLock);
        if (repaintListener) repaintListener(WholeCanvas);
    }
    Repaint();
    return Outcome();
}

void SheetCanvas::LoadCanvasImage(std::span<const CanvasColour> image) {
    {
        std::lock_guard guard(lock);
        ClearPictureLocked();
        decoded = true;
        // An image of any other size leaves shownPicture empty with no error recorded, so only
        // background is painted.
        if (image.size() == static_cast<std::size_t>(CanvasWidth) * CanvasHeight) {
            shownPicture.assign(image.begin(), image.end());
            placement = {0, 0, CanvasWidth, CanvasHeight};
            pictureSize = {CanvasWidth, CanvasHeight};
        }
    }
    {
        std::lock_guard guard(listenerLock);
        if (repaintListener) repaintListener(WholeCanvas);
    }
    Repaint();
}

CanvasRect SheetCanvas::Repaint() {
    CanvasRect area;
    {
        std::lock_guard guard(lock);
        // pending is taken and reset under the lock, so an area invalidated later waits for the
        // next Repaint.
        area = ClipToCanvas(pending);
        pending = {};
        // Returns without notifying when nothing was pending.
        if (area.IsEmpty()) return {};
        if (!decoded) DecodeLocked();
        const bool hasPicture = !shownPicture.empty();
        const int areaRight = area.x + area.width;
        for (int y = area.y; y < area.y + area.height; ++y) {
            CanvasColour* row = &At(0, y);
            const int py = y - placement.y;
            // Each row is background, then the picture's part of it, then background again.
            int pictureLeft = areaRight, pictureRight = areaRight;
            if (hasPicture && py >= 0 && py < placement.height) {
                // Clamping cuts the picture's columns to the area. For example, placement x 50 and
                // width 300 with area x 0 and width 100 give 50..100: background over 0..50 and
                // picture columns 0..49 over 50..100. With area x 360, both bounds clamp to 360,
                // so no picture is drawn.
                pictureLeft = std::clamp(placement.x, area.x, areaRight);
                pictureRight = std::clamp(placement.x + placement.width, pictureLeft, areaRight);
            }
            std::fill(row + area.x, row + pictureLeft, background);
            if (pictureRight > pictureLeft) {
                // shownPicture rows are placement.width wide; pictureLeft - placement.x is the
                // first column inside the area.
                const CanvasColour* source = &shownPicture[static_cast<std::size_t>(py) * placement.width +
                                                           (pictureLeft - placement.x)];
                std::copy(source, source + (pictureRight - pictureLeft), row + pictureLeft);
            }
            std::fill(row + pictureRight, row + areaRight, background);
        }
    }
    Notify(area);
    return area;
}

bool SheetCanvas::RepaintPending() const {
    std::lock_guard guard(lock);
    return !pending.IsEmpty();
}

// Checks shownPicture rather than pictureSize, which can keep the size of an earlier picture.
std::optional<std::pair<int, int>> SheetCanvas::DecodedPictureSize() const {
    std::lock_guard guard(lock);
    if (shownPicture.empty()) return std::nullopt;
    return pictureSize;
}

std::optional<PicturePlacement> SheetCanvas::Placement() const {
    std::lock_guard guard(lock);
    if (shownPicture.empty()) return std::nullopt;
    return placement;
}

std::vector<CanvasColour> SheetCanvas::Snapshot() const {
    std::lock_guard guard(lock);
    return pixels;
}

// out matches the clipped area, so it can be smaller than asked, or empty when the area misses the
// canvas. It is resized before the lock is taken.
void SheetCanvas::CopyArea(CanvasRect area, std::vector<CanvasColour>& out) const {
    area = ClipToCanvas(area);
    out.resize(static_cast<std::size_t>(std::max(area.width, 0)) * std::max(area.height, 0));
    std::lock_guard guard(lock);
    for (int y = 0; y < area.height; ++y) {
        const CanvasColour* row = &pixels[static_cast<std::size_t>(area.y + y) * CanvasWidth + area.x];
        std::copy(row, row + area.width, out.begin() + static_cast<std::ptrdiff_t>(y) * area.width);
    }
}

void SheetCanvas::SetChangeListener(ChangeListener listener) {
    std::lock_guard guard(listenerLock);
    // Replacing a listener under listenerLock waits for any call to the old one to finish.
    changeListener = std::move(listener);
}

void SheetCanvas::SetRepaintListener(RepaintListener listener) {
    std::lock_guard guard(listenerLock);
    repaintListener = std::move(listener);
}

void SheetCanvas::Notify(CanvasRect changed) {
    // Empty boxes, such as a line drawn wholly off the canvas, produce no call.
    if (changed.IsEmpty()) return;
    std::lock_guard guard(listenerLock);
    if (changeListener) changeListener(changed);
}

}  // namespace marksheet
