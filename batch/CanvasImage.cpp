// A canvas snapshot, a straightened view and a sheet as read, as Qt images.
#include "batch/CanvasImage.h"

#include "base/Colour.h"
#include "canvas/SheetCanvas.h"

namespace marksheet {

// Colours are stored row by row, so pixel (x, y) sits at y times CanvasWidth plus x. Each colour
// is split into its three channels and written into that row's scan line.
QImage CanvasImage(const std::vector<CanvasColour>& pixels) {
    QImage image(CanvasWidth, CanvasHeight, QImage::Format_RGB32);
    for (int y = 0; y < CanvasHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < CanvasWidth; ++x) {
            const CanvasColour c = pixels[static_cast<std::size_t>(y) * CanvasWidth + x];
            line[x] =
                qRgb(static_cast<int>(RedOf(c)), static_cast<int>(GreenOf(c)), static_cast<int>(BlueOf(c)));
        }
    }
    return image;
}

// The same conversion with the view's own width and height. The index is y times view.width plus
// x, so `pixels` must hold width times height colours.
QImage StraightViewImage(const StraightView& view) {
    QImage image(view.width, view.height, QImage::Format_RGB32);
    for (int y = 0; y < view.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < view.width; ++x) {
            const CanvasColour c = view.pixels[static_cast<std::size_t>(y) * view.width + x];
            line[x] =
                qRgb(static_cast<int>(RedOf(c)), static_cast<int>(GreenOf(c)), static_cast<int>(BlueOf(c)));
        }
    }
    return image;
}

// Without a usable view, the canvas is converted as it is. Otherwise the readers' marks are first
// drawn into the caller's *view with PenColour, which changes that view, and only then is it
// converted, so the marks appear in the image.
QImage SheetAsRead(const std::vector<CanvasColour>& canvas, StraightView* view) {
    if (view == nullptr || view->Empty()) return CanvasImage(canvas);
    DrawReadersMarks(*view, canvas, PenColour);
    return StraightViewImage(*view);
}

}  // namespace marksheet
